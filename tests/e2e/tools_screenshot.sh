#!/usr/bin/env bash
# Starts the real dayloom on a virtual X server, opens the Tools window from
# the main window and the export window from the Tools window, checks that
# each is mapped, and photographs both.
# Usage: tools_screenshot.sh BIN_DIR OUTPUT_DIR
set -euo pipefail
bin=$(cd "$1" && pwd)
out=$(mkdir -p "$2" && cd "$2" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$bin/dayloom" "$work/"
"$bin/dayloom-newdb" "$work/TaskDetails.mdb" >/dev/null

cat >"$work/session.sh" <<SH
set -e
wait_for() {
  for i in \$(seq 1 50); do
    w=\$(xdotool search --onlyvisible --name "\$1" 2>/dev/null | head -n 1)
    if [ -n "\$w" ]; then echo "\$w"; return 0; fi
    sleep 0.2
  done
  echo "window \$1 was not mapped" >&2
  return 1
}
"$work/dayloom" &
pid=\$!
trap 'kill \$pid 2>/dev/null || true' EXIT
main=\$(wait_for '^Dayloom\$')
sleep 0.5
eval \$(xdotool getwindowgeometry --shell \$main)
xdotool mousemove \$((X + 533)) \$((Y + 436)) click 1
tools=\$(wait_for '^Tools\$')
sleep 0.5
import -window "\$tools" "$out/tools-window.png"
eval \$(xdotool getwindowgeometry --shell \$tools)
xdotool mousemove \$((X + 270)) \$((Y + 229)) click 1
export=\$(wait_for '^Export Task\$')
sleep 0.5
import -window "\$export" "$out/export-window.png"
SH
# The window's settings go to a folder of this run, not the user's.
XDG_RUNTIME_DIR=$work XDG_CONFIG_HOME=$work/config "$(dirname "$0")/with_xvfb.sh" bash "$work/session.sh"
test -s "$out/tools-window.png"
test -s "$out/export-window.png"
echo "screenshots: $out/tools-window.png $out/export-window.png"
