#!/usr/bin/env bash
# Message box titles under a window manager (Openbox): a box titled "Error!"
# with a short text ("Enter status", from SAVE TASK with no status chosen)
# shows its whole title, not "E…!". The title as Openbox draws it is found
# by photographing the title bar with the title and with a blank one; the
# pixels that differ are the title's. The same title on the wide main window
# gives the width of the whole title.
# Usage: message_titles.sh BIN_DIR OUTPUT_DIR
set -euo pipefail
bin=$(cd "$1" && pwd)
out=$(mkdir -p "$2" && cd "$2" && pwd)
work=$(mktemp -d)
chmod 700 "$work"
trap 'rm -rf "$work"' EXIT
cp "$bin/dayloom" "$work/"
"$bin/dayloom-newdb" "$work/TaskDetails.mdb" >/dev/null

cat >"$work/session.sh" <<SH
set -u
fail() { echo "FAILED: \$*"; import -window root "$out/message-title-failed.png" 2>/dev/null; exit 1; }
pids=()
trap 'for p in "\${pids[@]}"; do kill \$p 2>/dev/null; done' EXIT
openbox --sm-disable >/dev/null 2>&1 & pids+=(\$!)
# Openbox is ready once it names its check window.
for i in \$(seq 1 150); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id #" && break; sleep 0.2; done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id #" || fail "Openbox did not start"

wait_window() { # NAME: the visible window of that name, waiting up to 60 s
  local id="" i
  for i in \$(seq 1 300); do
    id=\$(xdotool search --onlyvisible --name "\$1" 2>/dev/null | head -n 1) || true
    [ -n "\$id" ] && { echo "\$id"; return 0; }
    sleep 0.2
  done
  return 1
}
set_title() { xprop -id "\$1" -f _NET_WM_NAME 8u -set _NET_WM_NAME "\$2"; sleep 0.5; }
# The width of TITLE as Openbox draws it in WINDOW's title bar; the window
# keeps the title NAME afterwards.
drawn_title_width() { # WINDOW TITLE NAME
  local l r t b x y w bar
  read -r l r t b < <(xprop -id "\$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,/ /g')
  x=\$(xwininfo -id "\$1" | awk '/Absolute upper-left X/ { print \$4 }')
  y=\$(xwininfo -id "\$1" | awk '/Absolute upper-left Y/ { print \$4 }')
  w=\$(xwininfo -id "\$1" | awk '/Width:/ { print \$2 }')
  bar="\$((w + l + r))x\$t+\$((x - l))+\$((y - t))"
  set_title "\$1" "\$2"
  import -window root -crop "\$bar" +repage "$work/with.png"
  set_title "\$1" " "
  import -window root -crop "\$bar" +repage "$work/without.png"
  set_title "\$1" "\$3"
  convert "$work/with.png" "$work/without.png" -compose difference -composite -colorspace gray \
    -threshold 10% -format '%@' info: | sed 's/x.*//'
}

"$work/dayloom" >"$work/dayloom.log" 2>&1 & pids+=(\$!)
main=\$(wait_window '^Dayloom\$') || { cat "$work/dayloom.log"; fail "the main window did not appear"; }
sleep 1
whole=\$(drawn_title_width "\$main" 'Error!' Dayloom)
echo "\"Error!\" on the main window: \$whole px"
[ "\$whole" -gt 10 ] 2>/dev/null || fail "no title found on the main window (\$whole)"

click() { xdotool mousemove --window "\$main" "\$1" "\$2" click 1; sleep 0.3; }
click 584 336 # ADD TASK: the focus goes to the subject
xdotool type --delay 25 "Title check"
click 115 406 # the category list opens; type to pick
xdotool type --delay 25 Work
xdotool key Return
sleep 0.3
click 584 400 # SAVE TASK: no status chosen
box=\$(wait_window '^Error!\$') || fail "no box titled Error! appeared"
sleep 0.5
shown=\$(drawn_title_width "\$box" 'Error!' 'Error!')
width=\$(xwininfo -id "\$box" | awk '/Width:/ { print \$2 }')
echo "\"Error!\" on the \$width px wide box: \$shown px"
import -frame -window "\$box" "$out/message-error-title.png" 2>/dev/null ||
  import -window root "$out/message-error-title.png"
[ "\$shown" -ge "\$((whole - 1))" ] 2>/dev/null ||
  fail "the box titled Error! (\$width px wide) shows \$shown px of its title, the whole title takes \$whole px"
echo "message box titles checked"
SH

XDG_RUNTIME_DIR=$work XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=xcb \
  "$(dirname "$0")/with_xvfb.sh" bash "$work/session.sh"
