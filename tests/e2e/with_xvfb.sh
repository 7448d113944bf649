#!/usr/bin/env bash
# Runs a command on a virtual X server of its own (1024x768, 24 bits). Xvfb
# picks a free display itself, so runs started at the same time, here or in
# another checkout, never share one (xvfb-run -a can hand two runs one number).
# -noreset: otherwise the server starts over whenever its last client leaves,
# and a client connecting just then is turned away.
# Usage: with_xvfb.sh COMMAND [ARG...]
set -uo pipefail
tmp=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$tmp/display" >"$tmp/log" 2>&1 &
xvfb=$!
trap 'kill $xvfb 2>/dev/null; wait $xvfb 2>/dev/null; rm -rf "$tmp"' EXIT
for i in $(seq 1 100); do
  grep -q . "$tmp/display" && break
  kill -0 $xvfb 2>/dev/null || break
  sleep 0.1
done
display=$(head -n 1 "$tmp/display")
if [ -z "$display" ]; then
  echo "Xvfb did not start: $(cat "$tmp/log")" >&2
  exit 1
fi
# The number comes as the server starts listening; make sure it answers.
for i in $(seq 1 100); do
  xprop -display ":$display" -root >/dev/null 2>&1 && break
  sleep 0.1
done
if ! xprop -display ":$display" -root >/dev/null 2>&1; then
  echo "Xvfb on :$display does not answer$(kill -0 $xvfb 2>/dev/null || echo ' (it has ended)'): $(cat "$tmp/log")" >&2
  exit 1
fi
DISPLAY=":$display" "$@"
