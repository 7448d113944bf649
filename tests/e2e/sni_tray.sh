#!/usr/bin/env bash
# The real dayloom on a desktop whose tray speaks StatusNotifierItem over
# D-Bus (Plasma, GNOME with AppIndicator, Cinnamon, XFCE's plugin): a private
# session bus with a stand-in watcher, Openbox as the window manager. A single
# Activate brings the window back from the tray; the icon's menu, read over
# com.canonical.dbusmenu, shows the window, switches the autostart entry on,
# opens the Sync window and ends the program.
# Usage: sni_tray.sh BIN_DIR ARTIFACT_DIR
set -euo pipefail
bin=$(cd "$1" && pwd)
out=$(mkdir -p "$2" && cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
chmod 700 "$work"
trap 'rm -rf "$work"' EXIT
cp "$bin/dayloom" "$work/"
"$bin/dayloom-newdb" "$work/TaskDetails.mdb" >/dev/null
mkdir -p "$work/home"

cat >"$work/session.sh" <<SH
set -u
fail() {
  echo "FAILED: \$*"
  import -window root "$out/sni-tray-failed.png" 2>/dev/null
  echo "--- items the watcher saw:"; cat "$work/items" 2>/dev/null
  echo "--- what Dayloom printed:"; cat "$work/dayloom.log" 2>/dev/null
  exit 1
}
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_DATA_HOME="$work/home/data"
pids=()
trap 'for p in "\${pids[@]}"; do kill \$p 2>/dev/null; done' EXIT
shown() { [ -n "\$(xdotool search --all --onlyvisible --pid "\$1" --name '^Dayloom\$' 2>/dev/null | head -n 1)" ]; }
wait_shown() { for i in \$(seq 1 100); do shown "\$1" && return 0; sleep 0.2; done; return 1; }
# The newest item the watcher knows, as "service path".
item() { tail -n 1 "$work/items" 2>/dev/null; }
wait_item() {
  local before=\$1
  for i in \$(seq 1 100); do
    [ "\$(items_count)" -gt "\$before" ] && return 0
    sleep 0.2
  done
  return 1
}
# A minimise sent while the window manager is still mapping the window is
# lost; asks again, a few times, until the window has left the screen.
minimise() {
  for attempt in 1 2 3 4 5; do
    w=\$(xdotool search --all --onlyvisible --pid "\$1" --name '^Dayloom\$' | head -n 1)
    [ -z "\$w" ] && return 0
    xdotool windowminimize "\$w"
    for i in \$(seq 1 10); do shown "\$1" || return 0; sleep 0.2; done
  done
  return 1
}
items_count() { if [ -f "$work/items" ]; then wc -l <"$work/items"; else echo 0; fi; }
call() { local svc path; read -r svc path <<<"\$(item)"; gdbus call --session --dest "\$svc" --object-path "\$1" --method "\$2" -- "\${@:3}"; }
item_call() { local svc path; read -r svc path <<<"\$(item)"; gdbus call --session --dest "\$svc" --object-path "\$path" --method "\$@"; }
# The dbusmenu id of the entry labelled \$1.
menu_id() {
  local menu; menu=\$(item_call org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem Menu | grep -o "'/[^']*'" | tr -d "'")
  call "\$menu" com.canonical.dbusmenu.GetLayout 0 -1 '@as []' >"$work/layout"
  /usr/bin/python3 - "\$1" "$work/layout" <<'PY'
import re, sys
label, text = sys.argv[1], open(sys.argv[2], encoding="utf-8").read()
for m in re.finditer(r"\((\d+), \{([^}]*)\}", text):
    if re.search(r"'label': <'" + re.escape(label) + r"'>", m.group(2)):
        print(m.group(1)); break
PY
}
click_entry() {
  local menu id; id=\$(menu_id "\$1"); [ -n "\$id" ] || fail "the tray menu has no entry \"\$1\": \$(cat "$work/layout")"
  menu=\$(item_call org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem Menu | grep -o "'/[^']*'" | tr -d "'")
  call "\$menu" com.canonical.dbusmenu.Event "\$id" clicked '<int32 0>' 0 >/dev/null || fail "the menu did not take the click on \"\$1\""
}

openbox >"$work/openbox.log" 2>&1 & pids+=(\$!)
# Openbox is ready once it names its check window (xprop says "no such atom on any window" before).
for i in \$(seq 1 150); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id #" && break; sleep 0.2; done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id #" || fail "Openbox did not start on \$DISPLAY: \$(cat "$work/openbox.log" 2>/dev/null) \$(xprop -root >/dev/null 2>&1 && echo '(the display answers)' || echo '(the display does not answer)') \$(ls -la /tmp/.X11-unix/)"
/usr/bin/python3 "$here/sni_watcher.py" "$work/items" "$work/ready" & pids+=(\$!)
for i in \$(seq 1 50); do [ -f "$work/ready" ] && break; sleep 0.2; done
[ -f "$work/ready" ] || fail "the stand-in watcher did not start"

"$work/dayloom" -m >>"$work/dayloom.log" 2>&1 & app=\$!; pids+=(\$app)
wait_item 0 || fail "Dayloom registered no StatusNotifierItem"
shown \$app && fail "the main window is shown while in the tray"

# A single activation, as a click on these trays sends, restores the window.
item_call org.kde.StatusNotifierItem.Activate 0 0 >/dev/null || fail "Activate was refused"
wait_shown \$app || fail "Activate did not bring the main window back"
import -window root "$out/sni-tray-restored.png"

# Minimised again, the icon is back; "Show Dayloom" in its menu restores.
n=\$(items_count)
minimise \$app || fail "minimising did not send the window to the tray"
wait_item "\$n" || fail "no tray icon after minimising"
labels=\$(menu_id "Show Dayloom" >/dev/null; grep -o "'label': <'[^']*'>" "$work/layout" | sed "s/'label': <'//; s/'>//" | paste -sd '|')
[ "\$labels" = "Show Dayloom|Sync…|Start with the desktop|Exit" ] || fail "the tray menu reads: \$labels"
click_entry "Show Dayloom"
wait_shown \$app || fail "\"Show Dayloom\" did not bring the main window back"

# "Start with the desktop" writes the autostart entry; "Exit" ends the program.
n=\$(items_count)
minimise \$app || fail "the second minimise did not send the window to the tray"
wait_item "\$n" || fail "no tray icon after the second minimise"
# From the tray, "Sync…" opens the Sync window; it stays open, and Exit still ends the program.
click_entry "Sync…"
for i in \$(seq 1 100); do
  sync=\$(xdotool search --all --onlyvisible --pid \$app --name '^Sync\$' 2>/dev/null | head -n 1)
  [ -n "\$sync" ] && break; sleep 0.2
done
[ -n "\$sync" ] || fail "\"Sync…\" showed no Sync window"
import -window root "$out/sni-tray-sync.png"
shown \$app && fail "\"Sync…\" brought the main window back"
click_entry "Start with the desktop"
entry="$work/home/config/autostart/org.dayloom.Dayloom.desktop"
for i in \$(seq 1 25); do [ -f "\$entry" ] && break; sleep 0.2; done
grep -qx 'Exec="$work/dayloom" -m' "\$entry" || fail "no autostart entry starting Dayloom with -m: \$(cat "\$entry" 2>/dev/null)"
# The entry's check mark follows the file.
menu_id "Start with the desktop" >/dev/null
grep -q "'label': <'Start with the desktop'>, [^}]*'toggle-state': <1>" "$work/layout" \\
  || grep -q "'toggle-state': <1>[^}]*'label': <'Start with the desktop'>" "$work/layout" \\
  || fail "the menu does not show \"Start with the desktop\" checked: \$(cat "$work/layout")"
click_entry "Exit"
for i in \$(seq 1 50); do kill -0 \$app 2>/dev/null || break; sleep 0.2; done
kill -0 \$app 2>/dev/null && fail "Exit did not end the program"
wait \$app || fail "Dayloom ended with status \$?"
echo "StatusNotifierItem tray: activate, menu and exit work"
SH
XDG_RUNTIME_DIR=$work "$(dirname "$0")/with_xvfb.sh" dbus-run-session -- bash ${DAYLOOM_E2E_TRACE:+-x} "$work/session.sh"
