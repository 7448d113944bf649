#!/usr/bin/env bash
# Starts the real dayloom on a virtual X server over a small database, checks
# that its main window is mapped, and photographs it.
# Usage: screenshot.sh BIN_DIR OUTPUT_PNG
set -euo pipefail
bin=$(cd "$1" && pwd)
out=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp "$bin/dayloom" "$work/"
"$bin/dayloom-newdb" "$work/TaskDetails.mdb" >/dev/null
today=$(date +%F)
ago=$(date -d '-2 days' +%F)
soon=$(date -d '+3 days' +%F)
later=$(date -d '+9 days' +%F)
sqlite3 "$work/TaskDetails.mdb" <<SQL
INSERT INTO TaskMaster (Subject, StartDate, DueDate, CategoryId, StatusId, Notes, Reminder) VALUES
 ('Renew passport', '$ago 00:00:00', '$ago 00:00:00', 1, 2, 'Photos at the shop first', 'Off'),
 ('Quarterly report', '$today 00:00:00', '$soon 00:00:00', 2, 2, NULL, 'On'),
 ('Buy paint for the hall', '$today 00:00:00', '$today 00:00:00', 3, 1, NULL, 'Off'),
 ('Dentist', '$today 00:00:00', '$later 00:00:00', 1, 5, NULL, 'Off');
INSERT INTO ReminderMaster (TaskId, ReminderType, ReminderDateTime) VALUES (2, 'Daily', '$soon 09:00:00');
SQL

cat >"$work/session.sh" <<SH
set -e
"$work/dayloom" &
pid=\$!
for i in \$(seq 1 50); do
  if xdotool search --onlyvisible --name '^Dayloom\$' >/dev/null 2>&1; then break; fi
  sleep 0.2
done
win=\$(xdotool search --onlyvisible --name '^Dayloom\$' | head -n 1)
if [ -z "\$win" ]; then echo "the main window was not mapped"; kill \$pid; exit 1; fi
sleep 1
import -window "\$win" "$out"
kill \$pid
wait \$pid || true
SH
mkdir -p "$(dirname "$out")"
# The window's settings go to a folder of this run, not the user's.
XDG_RUNTIME_DIR=$work XDG_CONFIG_HOME=$work/config "$(dirname "$0")/with_xvfb.sh" bash "$work/session.sh"
test -s "$out"
echo "screenshot: $out"
