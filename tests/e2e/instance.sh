#!/usr/bin/env bash
# The real dayloom as an installed program meets it: --help and --version
# without a display; a first start in an empty home makes the task file in
# the data folder; a second start hands over to the first (which comes back
# from the taskbar) and ends; a second start with -m only ends; a start after
# the first was killed runs; two portable folders run side by side.
# Usage: instance.sh BIN_DIR ARTIFACT_DIR
set -euo pipefail
bin=$(cd "$1" && pwd)
out=$(mkdir -p "$2" && cd "$2" && pwd)
work=$(mktemp -d)
chmod 700 "$work"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/installed" "$work/home" "$work/portable-a" "$work/portable-b"
cp "$bin/dayloom" "$work/installed/"
for f in portable-a portable-b; do
  cp "$bin/dayloom" "$work/$f/"
  "$bin/dayloom-newdb" "$work/$f/TaskDetails.mdb" >/dev/null
done

fail() { echo "FAILED: $*"; exit 1; }
help=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$work/installed/dayloom" --help) || fail "--help without a display"
grep -q -- '-m' <<<"$help" || fail "--help says nothing of -m"
version=$(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM= "$work/installed/dayloom" --version) || fail "--version"
grep -Eq '^Dayloom [0-9]' <<<"$version" || fail "--version printed: $version"
[ ! -e "$work/home/.local" ] || fail "--help or --version wrote into the home folder"

cat >"$work/session.sh" <<SH
set -u
fail() {
  echo "FAILED: \$*"
  import -window root "$out/instance-failed.png" 2>/dev/null
  for p in "\${pids[@]}"; do kill -0 \$p 2>/dev/null && echo "process \$p still runs" || echo "process \$p has ended"; done
  for p in "\${pids[@]}"; do
    for w in \$(xdotool search --pid \$p 2>/dev/null); do
      xwininfo -id \$w | grep -E 'Window id|Map State|Absolute|Width|Height'; xprop -id \$w _NET_WM_STATE WM_STATE
    done
  done
  # Where a program that shows nothing is waiting.
  if command -v gdb >/dev/null; then
    for p in "\${pids[@]}"; do
      kill -0 \$p 2>/dev/null && timeout 60 gdb -batch -p \$p -ex 'thread apply all bt 25' 2>/dev/null | grep -E '^(#|Thread)'
    done
  fi
  echo "--- what the programs printed:"; cat "$work/dayloom.log" "$work/openbox.log" 2>/dev/null
  exit 1
}
export HOME="$work/home" XDG_DATA_HOME="$work/home/data" XDG_CONFIG_HOME="$work/home/config"
pids=()
trap 'for p in "\${pids[@]}"; do kill -9 \$p 2>/dev/null; done' EXIT
# The viewable main windows of the program with pid \$1.
windows_of() { xdotool search --all --onlyvisible --pid "\$1" --name '^Dayloom\$' 2>/dev/null; }
# Up to a minute: a loaded machine (a parallel suite, a sanitized build) is slow to show a window.
wait_window() {
  for i in \$(seq 1 300); do
    w=\$(windows_of "\$1" | head -n 1)
    [ -n "\$w" ] && { echo "\$w"; return 0; }
    sleep 0.2
  done
  return 1
}
# Runs a start that must end by itself; its status in \$status.
run_ending() {
  timeout 20 "\$@"
  status=\$?
}

openbox >"$work/openbox.log" 2>&1 & pids+=(\$!)
# Openbox is ready once it names its check window (xprop says "no such atom on any window" before).
for i in \$(seq 1 150); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id #" && break; sleep 0.2; done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id #" || fail "Openbox did not start: \$(cat "$work/openbox.log" 2>/dev/null)"

# First start in an empty home: the task file is made in the data folder.
"$work/installed/dayloom" >>"$work/dayloom.log" 2>&1 & first=\$!; pids+=(\$first)
w=\$(wait_window \$first) || fail "the first start showed no window"
[ -f "$work/home/data/Dayloom/TaskDetails.mdb" ] || fail "no task file in \\\$XDG_DATA_HOME/Dayloom"
[ -z "\$(ls "$work/installed" | grep -v '^dayloom\$')" ] || fail "files were made beside the installed program"

# A second start brings the first back from the taskbar and ends.
xdotool windowminimize "\$w"
for i in \$(seq 1 25); do xwininfo -id "\$w" | grep -q IsViewable || break; sleep 0.2; done
run_ending "$work/installed/dayloom"
[ \$status -eq 0 ] || fail "the second start ended with \$status"
kill -0 \$first 2>/dev/null || fail "the first program ended"
for i in \$(seq 1 50); do xwininfo -id "\$w" | grep -q IsViewable && break; sleep 0.2; done
xwininfo -id "\$w" | grep -q IsViewable || fail "the first program's window did not come back"
[ "\$(pgrep -c -f "^$work/installed/dayloom")" -eq 1 ] || fail "more than one program runs"
import -window "\$w" "$out/instance-front.png"

# With -m the second start only ends: the window stays as it is.
xdotool windowminimize "\$w"
for i in \$(seq 1 25); do xwininfo -id "\$w" | grep -q IsViewable || break; sleep 0.2; done
run_ending "$work/installed/dayloom" -m
[ \$status -eq 0 ] || fail "the second start with -m ended with \$status"
sleep 1
xwininfo -id "\$w" | grep -q IsViewable && fail "a second start with -m brought the window back"

# Killed, it leaves its socket behind: the next start still runs.
kill -9 \$first
wait \$first 2>/dev/null
"$work/installed/dayloom" >>"$work/dayloom.log" 2>&1 & again=\$!; pids+=(\$again)
wait_window \$again >/dev/null || fail "no window after the first program was killed"

# Two portable folders are two task files: both run.
"$work/portable-a/dayloom" >>"$work/dayloom.log" 2>&1 & a=\$!; pids+=(\$a)
"$work/portable-b/dayloom" >>"$work/dayloom.log" 2>&1 & b=\$!; pids+=(\$b)
wait_window \$a >/dev/null || fail "the first portable program showed no window"
wait_window \$b >/dev/null || fail "the second portable program showed no window"
kill -0 \$again || fail "a portable start ended the installed one"
echo "all starts behaved"
SH
XDG_RUNTIME_DIR=$work "$(dirname "$0")/with_xvfb.sh" bash "$work/session.sh"
