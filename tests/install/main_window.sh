#!/usr/bin/env bash
# Runs inside an X session: starts the unpacked package's dayloom and waits
# for its main window ("Dayloom", 677x512, viewable); checks that the window's
# X class is the desktop entry's StartupWMClass and that the first start made
# the database in the per-user data folder, not beside the program; then stops
# the program by its pid.
# Usage: main_window.sh ROOT APP_ID FAILED_PNG
set -euo pipefail
root=$1
id=$2
failed_png=$3
bin=$root/usr/bin
programs_before=$(ls -A "$bin")

"$bin/dayloom" &
pid=$!
stop() {
  kill "$pid" 2>/dev/null || return 0
  for _ in $(seq 1 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
trap stop EXIT
fail() {
  echo "FAIL: $*" >&2
  import -window root "$failed_png" 2>/dev/null && echo "the screen: $failed_png" >&2
  exit 1
}

# Up to 30 s, and over as soon as the program ends.
win=""
for _ in $(seq 1 150); do
  if ! kill -0 "$pid" 2>/dev/null; then
    status=0
    wait "$pid" || status=$?
    fail "dayloom ended with status $status before showing its main window"
  fi
  for w in $(xdotool search --onlyvisible --name '^Dayloom$' 2>/dev/null); do
    info=$(xwininfo -id "$w" 2>/dev/null) || continue
    if grep -q 'Map State: IsViewable' <<<"$info" && grep -q 'Width: 677$' <<<"$info" &&
       grep -q 'Height: 512$' <<<"$info"; then
      win=$w
      break 2
    fi
  done
  sleep 0.2
done
if [ -z "$win" ]; then
  fail "no main window (\"Dayloom\", 677x512) within 30 s; the windows:
$(xwininfo -root -children | grep '^ *0x')"
fi

window_pid=$(xprop -id "$win" _NET_WM_PID | sed -n 's/^_NET_WM_PID(CARDINAL) = //p')
[ "$window_pid" = "$pid" ] || fail "the window belongs to process $window_pid, not to dayloom ($pid)"
wm_class=$(xprop -id "$win" WM_CLASS | sed -n 's/^WM_CLASS(STRING) = "[^"]*", "\([^"]*\)"$/\1/p')
startup_class=$(sed -n 's/^StartupWMClass=//p' "$root/usr/share/applications/$id.desktop")
[ "$wm_class" = "$startup_class" ] ||
  fail "the window's class is \"$wm_class\", the desktop entry's StartupWMClass \"$startup_class\""

[ -f "$XDG_DATA_HOME/Dayloom/TaskDetails.mdb" ] || fail "no database in $XDG_DATA_HOME/Dayloom"
[ "$(ls -A "$bin")" = "$programs_before" ] || fail "dayloom wrote beside itself: $(ls -A "$bin")"
echo "main window $win of dayloom ($pid), class $wm_class"
