#!/usr/bin/env bash
# The reminder window under a window manager (Openbox) with a desktop
# notification service (a stand-in on a private session bus): two reminders
# that came due while the program was closed, a one-off and a daily one,
# open at the start, marked missed; each stays above other windows and asks
# for attention, a desktop notification names each task, and "Snooze all 2"
# under the SNOOZE button of the window in front, wholly inside it, writes a
# snoozed copy of each five minutes after the click.
# Usage: reminder_window.sh BIN_DIR OUTPUT_DIR
set -euo pipefail
bin=$(cd "$1" && pwd)
out=$(mkdir -p "$2" && cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
chmod 700 "$work"
trap 'rm -rf "$work"' EXIT
cp "$bin/dayloom" "$work/"
db=$work/TaskDetails.mdb
"$bin/dayloom-newdb" "$db" >/dev/null
today=$(date +%F)
# Due half an hour ago; the last run examined the minutes until two hours ago.
due=$(date -d '-30 minutes' '+%F %H:%M:00')
last=$(date -d '-2 hours' '+%F %H:%M:00')
sqlite3 "$db" <<SQL
INSERT INTO TaskMaster (Subject, StartDate, DueDate, CategoryId, StatusId, Notes, Reminder) VALUES
 ('Renew the passport', '$today 00:00:00', '$today 00:00:00', 2, 4, 'Photos first', 'On'),
 ('Water the plants', '$today 00:00:00', '$today 00:00:00', 3, 1, NULL, 'On');
INSERT INTO ReminderMaster (TaskId, ReminderType, ReminderDateTime) VALUES (1, 'Once', '$due'), (2, 'Daily', '$due');
CREATE TABLE ReminderPollState (Id INTEGER PRIMARY KEY, LastExamined TEXT);
INSERT INTO ReminderPollState VALUES (1, '$last');
SQL

cat >"$work/session.sh" <<SH
set -u
fail() { echo "FAILED: \$*"; import -window root "$out/reminder-failed.png" 2>/dev/null; exit 1; }
pids=()
trap 'for p in "\${pids[@]}"; do kill \$p 2>/dev/null; done' EXIT
log=$work/notifications.jsonl
/usr/bin/python3 "$here/notification_service.py" "\$log" & pids+=(\$!)
for i in \$(seq 1 50); do
  gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.NameHasOwner org.freedesktop.Notifications 2>/dev/null | grep -q true && break
  sleep 0.2
done
openbox --sm-disable >/dev/null 2>&1 & openbox=\$!; pids+=(\$openbox)
# Openbox is ready once it names its check window (xprop says "no such atom on any window" before).
for i in \$(seq 1 150); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id #" && break; sleep 0.2; done
xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id #" || fail "Openbox did not start"

"$work/dayloom" >"$work/dayloom.log" 2>&1 & dayloom=\$!; pids+=(\$dayloom)
# A start on a loaded machine may take a while.
windows=
for i in \$(seq 1 300); do
  windows=\$(xdotool search --onlyvisible --name '^Reminder\$' 2>/dev/null | paste -sd ' ')
  [ \$(wc -w <<<"\$windows") -eq 2 ] && break
  kill -0 \$dayloom 2>/dev/null || break
  sleep 0.2
done
if [ \$(wc -w <<<"\$windows") -ne 2 ]; then
  cat "$work/dayloom.log"
  kill -0 \$dayloom 2>/dev/null || echo "the program ended"
  kill -0 \$openbox 2>/dev/null || echo "openbox ended"
  echo "windows named Reminder, mapped or not: \$(xdotool search --name '^Reminder\$' 2>/dev/null | paste -sd ' ')"
  fail "two reminder windows did not open at the start (\$windows)"
fi
sleep 1
import -window root "$out/reminder-missed.png"
for w in \$windows; do
  state=\$(xprop -id "\$w" _NET_WM_STATE)
  echo "\$state"
  grep -q _NET_WM_STATE_ABOVE <<<"\$state" || fail "the reminder window is not kept above: \$state"
  grep -q _NET_WM_STATE_DEMANDS_ATTENTION <<<"\$state" || fail "the reminder window does not ask for attention: \$state"
  # With a row for "Snooze all" and "Dismiss all" under the buttons.
  size=\$(xwininfo -id "\$w" | awk '/Width:/ { w = \$2 } /Height:/ { h = \$2 } END { print w "x" h }')
  [ "\$size" = 415x330 ] || fail "the reminder window is \$size, not 415x330"
done
# The windows fan out down and to the right; the last one is in front.
front=\$(for w in \$windows; do
  eval "\$(xdotool getwindowgeometry --shell "\$w")"
  echo "\$((X + Y)) \$w"
done | sort -n | tail -n 1 | awk '{ print \$2 }')
import -window "\$front" "$out/reminder-in-front.png"

for i in \$(seq 1 25); do [ "\$(wc -l <"\$log" 2>/dev/null || echo 0)" -ge 2 ] && break; sleep 0.2; done
cat "\$log"
/usr/bin/python3 - "\$log" "${due:11:5}" <<'PY' || fail "the notifications do not name the tasks"
import datetime, json, sys
calls = [json.loads(line) for line in open(sys.argv[1])]
assert len(calls) == 2, calls
hhmm = datetime.datetime.strptime(sys.argv[2], "%H:%M").strftime("%I:%M %p")
assert sorted(n["summary"] for n in calls) == ["Renew the passport", "Water the plants"], calls
for n in calls:
    assert n["app_name"] == "Dayloom", n
    assert n["body"].startswith("Missed: due ") and n["body"].endswith(hhmm), n
PY

# "Snooze all 2", at the bottom edge of the window in front: a snoozed copy
# of each reminder five minutes after the click, and both windows close.
before=\$(date +%s)
xdotool mousemove --window "\$front" 235 308 click 1
for w in \$windows; do
  for i in \$(seq 1 25); do xwininfo -id "\$w" 2>/dev/null | grep -q IsViewable || break; sleep 0.2; done
  xwininfo -id "\$w" 2>/dev/null | grep -q IsViewable && fail "Snooze all did not close every reminder window"
done
after=\$(date +%s)
rows=\$(sqlite3 -cmd '.timeout 3000' "$db" "SELECT r.TaskId || '|' || r.ReminderType || '|' || r.ReminderDateTime
  FROM ReminderMaster r JOIN ReminderSnoozed z ON z.ReminderId = r.ReminderId ORDER BY r.TaskId" | paste -sd ' ' -)
ok=no
for t in \$before \$after; do
  snoozed=\$(date -d "@\$((t / 60 * 60 + 300))" '+%F %H:%M:00')
  [ "\$rows" = "1|Once|\$snoozed 2|Daily|\$snoozed" ] && ok=yes
done
[ \$ok = yes ] || fail "snoozed copies after Snooze all: \$rows"
echo "reminder windows checked"
SH

# The window's settings go to a folder of this run, not the user's.
XDG_RUNTIME_DIR=$work XDG_CONFIG_HOME=$work/config dbus-run-session -- "$(dirname "$0")/with_xvfb.sh" bash "$work/session.sh"
