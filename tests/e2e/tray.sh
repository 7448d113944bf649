#!/usr/bin/env bash
# Starts the real dayloom with -m on a virtual X server with trayer as the
# tray host, checks that only the tray icon shows, double-clicks the icon,
# checks that the main window comes back and the icon goes, and photographs
# the window.
# Usage: tray.sh BIN_DIR OUTPUT_PNG
set -euo pipefail
bin=$(cd "$1" && pwd)
out=$2
work=$(mktemp -d)
chmod 700 "$work"
trap 'rm -rf "$work"' EXIT
cp "$bin/dayloom" "$work/"
"$bin/dayloom-newdb" "$work/TaskDetails.mdb" >/dev/null
today=$(date +%F)
soon=$(date -d '+3 days' +%F)
sqlite3 "$work/TaskDetails.mdb" <<SQL
INSERT INTO TaskMaster (Subject, StartDate, DueDate, CategoryId, StatusId, Notes, Reminder) VALUES
 ('Quarterly report', '$today 00:00:00', '$soon 00:00:00', 2, 2, NULL, 'On');
INSERT INTO ReminderMaster (TaskId, ReminderType, ReminderDateTime) VALUES (1, 'Daily', '$soon 09:00:00');
SQL

cat >"$work/session.sh" <<SH
set -eu
fail() { echo "\$*"; exit 1; }
# The top-level window of NAME and CLASS, as xwininfo lists it.
toplevel() { xwininfo -root -children | awk -v want="\$1" 'index(\$0, want) { print \$1; exit }'; }
viewable() { xwininfo -id "\$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
# dayloom's window inside the tray host's panel, if any.
tray_icon() { xwininfo -tree -id "\$panel" | awk '/"Dayloom"/ { print \$1; exit }'; }

trayer --edge top --align right --widthtype pixel --width 120 --height 24 --SetDockType true \
  --expand false >/dev/null 2>&1 &
trayer_pid=\$!
owned=no
for i in \$(seq 1 50); do
  if "$bin/dayloom-trayprobe" 2>/dev/null; then owned=yes; break; fi
  sleep 0.2
done
[ \$owned = yes ] || fail "trayer never took the tray selection"
panel=\$(toplevel '"panel": ("panel" "trayer")')
[ -n "\$panel" ] || fail "trayer's panel is missing"

"$work/dayloom" -m &
pid=\$!
trap 'kill \$pid \$trayer_pid 2>/dev/null || true' EXIT
icon=
for i in \$(seq 1 50); do
  icon=\$(tray_icon)
  [ -n "\$icon" ] && viewable "\$icon" && break
  sleep 0.2
done
[ -n "\$icon" ] || fail "no tray icon appeared"
main=\$(toplevel '"Dayloom": ("dayloom" "Dayloom")  677x512')
if [ -n "\$main" ] && viewable "\$main"; then fail "the main window is mapped while in the tray"; fi

xdotool mousemove --window "\$icon" 8 8 click --repeat 2 --delay 80 1
for i in \$(seq 1 50); do
  main=\$(toplevel '"Dayloom": ("dayloom" "Dayloom")  677x512')
  [ -n "\$main" ] && viewable "\$main" && break
  sleep 0.2
done
[ -n "\$main" ] && viewable "\$main" || fail "the double click did not bring the main window back"
for i in \$(seq 1 25); do
  [ -z "\$(tray_icon)" ] || ! viewable "\$(tray_icon)" && break
  sleep 0.2
done
[ -z "\$(tray_icon)" ] || ! viewable "\$(tray_icon)" || fail "the tray icon stayed after the restore"
sleep 0.5
import -window "\$main" "$out"
SH
mkdir -p "$(dirname "$out")"
rm -f "$out"
# The window's settings go to a folder of this run, not the user's.
XDG_RUNTIME_DIR=$work XDG_CONFIG_HOME=$work/config "$(dirname "$0")/with_xvfb.sh" bash "$work/session.sh"
test -s "$out"
echo "screenshot: $out"
