#!/usr/bin/env bash
# The reminder window under a window manager (Openbox) with a desktop
# notification service (a stand-in on a private session bus): a reminder
# that came due while the program was closed opens at the start, marked
# missed; it stays above other windows and asks for attention, a desktop
# notification names its task, and its SNOOZE button, wholly inside the
# window, writes a snoozed copy five minutes after the click.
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
 ('Renew the passport', '$today 00:00:00', '$today 00:00:00', 2, 4, 'Photos first', 'On');
INSERT INTO ReminderMaster (TaskId, ReminderType, ReminderDateTime) VALUES (1, 'Once', '$due');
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
w=
for i in \$(seq 1 300); do
  w=\$(xdotool search --onlyvisible --name '^Reminder\$' 2>/dev/null | head -n 1)
  [ -n "\$w" ] && break
  kill -0 \$dayloom 2>/dev/null || break
  sleep 0.2
done
if [ -z "\$w" ]; then
  cat "$work/dayloom.log"
  kill -0 \$dayloom 2>/dev/null || echo "the program ended"
  kill -0 \$openbox 2>/dev/null || echo "openbox ended"
  echo "windows named Reminder, mapped or not: \$(xdotool search --name '^Reminder\$' 2>/dev/null | paste -sd ' ')"
  fail "no reminder window opened at the start"
fi
sleep 1
import -window root "$out/reminder-missed.png"
state=\$(xprop -id "\$w" _NET_WM_STATE)
echo "\$state"
grep -q _NET_WM_STATE_ABOVE <<<"\$state" || fail "the reminder window is not kept above: \$state"
grep -q _NET_WM_STATE_DEMANDS_ATTENTION <<<"\$state" || fail "the reminder window does not ask for attention: \$state"
size=\$(xwininfo -id "\$w" | awk '/Width:/ { w = \$2 } /Height:/ { h = \$2 } END { print w "x" h }')
[ "\$size" = 415x300 ] || fail "the reminder window is \$size, not 415x300"

for i in \$(seq 1 25); do [ -s "\$log" ] && break; sleep 0.2; done
[ -s "\$log" ] || fail "no desktop notification was sent"
cat "\$log"
/usr/bin/python3 - "\$log" "${due:11:5}" <<'PY' || fail "the notification does not name the task"
import datetime, json, sys
calls = [json.loads(line) for line in open(sys.argv[1])]
assert len(calls) == 1, calls
n = calls[0]
hhmm = datetime.datetime.strptime(sys.argv[2], "%H:%M").strftime("%I:%M %p")
assert n["app_name"] == "Dayloom", n
assert n["summary"] == "Renew the passport", n
assert n["body"].startswith("Missed: due ") and n["body"].endswith(hhmm), n
PY

# SNOOZE, at the window's bottom edge: a snoozed copy five minutes after the click.
before=\$(date +%s)
xdotool mousemove --window "\$w" 241 272 click 1
for i in \$(seq 1 25); do xwininfo -id "\$w" 2>/dev/null | grep -q IsViewable || break; sleep 0.2; done
xwininfo -id "\$w" 2>/dev/null | grep -q IsViewable && fail "SNOOZE did not close the window"
after=\$(date +%s)
rows=\$(sqlite3 -cmd '.timeout 3000' "$db" "SELECT r.ReminderType || '|' || r.ReminderDateTime || '|' ||
  (z.ReminderId IS NOT NULL) FROM ReminderMaster r LEFT JOIN ReminderSnoozed z ON z.ReminderId = r.ReminderId
  ORDER BY r.ReminderId" | paste -sd ' ' -)
ok=no
for t in \$before \$after; do
  [ "\$rows" = "Once|$due|0 Once|\$(date -d "@\$((t / 60 * 60 + 300))" '+%F %H:%M:00')|1" ] && ok=yes
done
[ \$ok = yes ] || fail "rows after the snooze: \$rows"
echo "reminder window checked"
SH

# The window's settings go to a folder of this run, not the user's.
XDG_RUNTIME_DIR=$work XDG_CONFIG_HOME=$work/config dbus-run-session -- "$(dirname "$0")/with_xvfb.sh" bash "$work/session.sh"
