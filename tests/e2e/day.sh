#!/usr/bin/env bash
# A whole day of a user with the real dayloom on a virtual X server, with
# trayer as the tray host: start in the tray with -m, restore by a double
# click on the icon, add two tasks with a reminder in the coming minute by
# typing and clicking, wait for both reminders (at most about two minutes;
# they open within 5 s of their minute), snooze one and dismiss the other,
# add a category in the Tools window, back up, change a category, restore
# (answering its question), export a CSV and close. Then start again ten minutes later (under faketime,
# ten times as fast from there): a reminder due while the program was closed
# opens as missed; its snooze fires and, closed, adds no occurrence. After
# every step the database and the files are checked, and a screenshot is kept.
# Usage: day.sh BIN_DIR OUTPUT_DIR
set -eEuo pipefail

if [ "${1:-}" != --session ]; then
  bin=$(cd "$1" && pwd)
  out=$(mkdir -p "$2" && cd "$2" && pwd)
  command -v faketime >/dev/null || { echo "missing faketime" >&2; exit 1; }
  for tool in dayloom dayloom-newdb dayloom-trayprobe dayloom-closewindow; do
    [ -x "$bin/$tool" ] || { echo "missing $bin/$tool" >&2; exit 1; }
  done
  work=$(mktemp -d)
  chmod 700 "$work"
  trap 'rm -rf "$work"' EXIT
  mkdir -p "$work/prog" "$work/home/backups" "$work/home/exports"
  cp "$bin/dayloom" "$work/prog/"
  "$bin/dayloom-newdb" "$work/prog/TaskDetails.mdb" >/dev/null
  rm -f "$out"/day-*.png
  # The file dialogs open in the home folder; keep them away from the real one.
  HOME=$work/home XDG_RUNTIME_DIR=$work QT_QPA_PLATFORM=xcb \
    "$(dirname "$0")/with_xvfb.sh" bash "$0" --session "$bin" "$work" "$out"
  exit
fi

bin=$2
work=$3
out=$4
prog=$work/prog
db=$prog/TaskDetails.mdb
step_name="setting up"
step_no=0
begun=$(date +%s)
pids=()

cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
}
trap cleanup EXIT

shot_root() { import -window root "$out/$1" 2>/dev/null || true; }
fail() {
  echo "FAILED at step $step_no ($step_name): $*" >&2
  shot_root day-failed.png
  echo "screen at the failure: $out/day-failed.png" >&2
  exit 1
}
trap 'fail "command failed (line $LINENO): $BASH_COMMAND"' ERR
step() {
  step_no=$((step_no + 1))
  step_name=$1
  echo "step $step_no at $(($(date +%s) - begun)) s: $step_name"
}

# SQL against the program's database (or another file), waiting briefly
# when the program holds its write lock.
q() { sqlite3 -batch -cmd '.timeout 3000' "${2:-$db}" "$1"; }
expect_eq() { # WHAT EXPECTED ACTUAL
  [ "$2" = "$3" ] || fail "$1: expected [$2], found [$3]"
}
# The rows of a database file, without the last minute the reminder poll
# examined, which each tick rewrites.
rows_of() { q .dump "$1" | grep -v '^INSERT INTO ReminderPollState '; }
same_content() { # two database files hold the same rows
  [ "$(rows_of "$1")" = "$(rows_of "$2")" ]
}

# The visible top-level window whose name matches NAME, waiting up to SECONDS.
# A search can die of an X error when a window closes while it runs (the file
# dialog just answered, say), so it is tried again until the time is up.
wait_window() {
  local id="" deadline=$((SECONDS + $2))
  while [ -z "$id" ] && [ "$SECONDS" -lt "$deadline" ]; do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1) || true
    [ -n "$id" ] || sleep 0.2
  done
  [ -n "$id" ] || fail "no window named $1 appeared within $2 s"
  echo "$id"
}
visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null || true; }
wait_gone() { # NAME SECONDS
  local i
  for i in $(seq 1 $(($2 * 5))); do
    [ -z "$(visible "$1")" ] && return 0
    sleep 0.2
  done
  fail "window $1 stayed open for $2 s"
}
wait_count() { # NAME COUNT SECONDS
  local i n
  for i in $(seq 1 $(($3 * 5))); do
    n=$(visible "$1" | wc -l)
    [ "$n" -eq "$2" ] && return 0
    sleep 0.2
  done
  fail "expected $2 windows named $1 within $3 s, found $n"
}
# A click at X,Y inside window WIN (client coordinates; no window manager
# adds a frame).
click_at() {
  local X Y WIDTH HEIGHT SCREEN WINDOW
  eval "$(xdotool getwindowgeometry --shell "$1")"
  xdotool mousemove $((X + $2)) $((Y + $3)) click 1
  sleep 0.3
}
type_text() { xdotool type --delay 25 "$1"; sleep 0.2; }
viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'; }
# Answers a file dialog with PATH; a Return may first close the name
# completer's list, so it is repeated while the dialog stays.
answer_file_dialog() { # DIALOG PATH
  xdotool windowfocus --sync "$1" 2>/dev/null || true
  xdotool key ctrl+a
  type_text "$2"
  local i j
  for i in 1 2 3; do
    xdotool key Return
    for j in $(seq 1 10); do
      viewable "$1" || return 0
      sleep 0.2
    done
  done
  fail "the file dialog did not take $2"
}
# The program's message boxes: OK only, titled "Dayloom" like the main
# window, which is left out by its id.
message_boxes() { visible '^Dayloom$' | grep -vx "${main:-none}" || true; }
# The program's message box, waiting up to 10 s for it; a screenshot of it
# is kept, and it has the keyboard.
message_box() { # SCREENSHOT
  local box="" deadline=$((SECONDS + 10))
  while [ -z "$box" ] && [ "$SECONDS" -lt "$deadline" ]; do
    box=$(message_boxes | head -n 1) || true
    [ -n "$box" ] || sleep 0.2
  done
  [ -n "$box" ] || fail "no message box appeared within 10 s"
  sleep 0.3
  import -window "$box" "$out/$1"
  xdotool windowfocus --sync "$box" 2>/dev/null || true
  echo "$box"
}
# Confirms the program's message box, keeping a screenshot of it.
confirm_message() { # SCREENSHOT
  local i
  message_box "$1" >/dev/null
  xdotool key Return
  for i in $(seq 1 25); do
    [ -z "$(message_boxes)" ] && return 0
    sleep 0.2
  done
  fail "the message box stayed open for 5 s"
}
# Answers the program's question with the button beside the default one
# (Cancel has the focus; Tab moves it to the other button), keeping a
# screenshot of the question.
answer_with_other_button() { # SCREENSHOT
  local box i
  box=$(message_box "$1")
  xdotool key Tab space
  for i in $(seq 1 25); do
    viewable "$box" || return 0
    sleep 0.2
  done
  fail "the question stayed open for 5 s"
}
# How many rows of the main window's grid show text: white or yellow glyphs
# on the blue rows, counted as bands of pixel lines.
grid_rows_with_text() {
  local shot=$work/grid.png
  import -window "$main" "$shot"
  convert "$shot" -crop 640x208+10+98 +repage -fuzz 12% -fill white -opaque yellow -fill black +opaque white \
    -colorspace gray -scale '1x208!' -depth 8 txt:- |
    awk 'NR > 1 { split($2, v, /[(,)]/); on = (v[2] + 0 > 0); if (on && !prev) bands++; prev = on }
         END { print bands + 0 }'
}
expect_grid_rows() {
  expect_eq "task rows the grid shows" "$1" "$(grid_rows_with_text)"
}
program_files() { ls -A "$prog" | LC_ALL=C sort | paste -sd ' ' -; }
reminder_rows() { # TASKID: its rows as "type|time", by time
  q "SELECT ReminderType || '|' || ifnull(ReminderDateTime, 'null') FROM ReminderMaster
     WHERE TaskId = $1 ORDER BY ReminderDateTime, ReminderId" | paste -sd ' ' -
}

# The run must not cross midnight: "today" is the due date of the new tasks
# and the default range of the export.
if [ "$(date +%H%M)" -ge 2355 ]; then
  echo "waiting for midnight to pass"
  while [ "$(date +%H)" = 23 ]; do sleep 5; done
fi

# ---------------------------------------------------------------------------

# Closes the main window: the program ends with status 0 and leaves the file whole.
close_main_and_expect_clean_end() {
  "$bin/dayloom-closewindow" "$main"
  local status=
  for i in $(seq 1 50); do
    if ! kill -0 "$dayloom_pid" 2>/dev/null; then
      wait "$dayloom_pid" && status=0 || status=$?
      break
    fi
    sleep 0.2
  done
  [ -n "$status" ] || fail "the program did not end after its main window was closed"
  expect_eq "exit status" 0 "$status"
  expect_eq "integrity at the end" ok "$(q 'PRAGMA integrity_check')"
}

step "start with -m into the tray"
trayer --edge top --align right --widthtype pixel --width 120 --height 24 --SetDockType true \
  --expand false >/dev/null 2>&1 &
pids+=($!)
owned=no
for i in $(seq 1 50); do
  if "$bin/dayloom-trayprobe" 2>/dev/null; then owned=yes; break; fi
  sleep 0.2
done
[ $owned = yes ] || fail "trayer never took the tray selection"
panel=$(xwininfo -root -children | awk '/"panel": \("panel" "trayer"\)/ { print $1; exit }')
[ -n "$panel" ] || fail "trayer's panel is missing"
tray_icon() { xwininfo -tree -id "$panel" | awk '/"Dayloom"/ { print $1; exit }'; }

started=$(date +%s)
"$prog/dayloom" -m >"$work/dayloom.log" 2>&1 &
dayloom_pid=$!
pids+=($dayloom_pid)
icon=
for i in $(seq 1 50); do
  icon=$(tray_icon)
  [ -n "$icon" ] && viewable "$icon" && break
  sleep 0.2
done
[ -n "$icon" ] && viewable "$icon" || fail "no tray icon appeared"
[ -z "$(visible '^Dayloom$')" ] || fail "the main window is mapped while the program is in the tray"
expect_eq "tasks in a new database" 0 "$(q 'SELECT COUNT(*) FROM TaskMaster')"
expect_eq "files in the program folder" "TaskDetails.mdb dayloom" "$(program_files)"
shot_root day-01-tray.png

# ---------------------------------------------------------------------------
step "restore by a double click on the tray icon"
xdotool mousemove --window "$icon" 8 8 click --repeat 2 --delay 80 1
main=$(wait_window '^Dayloom$' 10)
for i in $(seq 1 25); do
  { [ -z "$(tray_icon)" ] || ! viewable "$(tray_icon)"; } && break
  sleep 0.2
done
{ [ -z "$(tray_icon)" ] || ! viewable "$(tray_icon)"; } || fail "the tray icon stayed after the restore"
sleep 0.5
import -window "$main" "$out/day-02-restored.png"
expect_grid_rows 0

# ---------------------------------------------------------------------------
step "add two tasks with a reminder in the coming minute"
# The timer ticks as each minute begins. Both reminders share the first
# minute that leaves 20 s for typing.
now=$(date +%s)
tick=$(( (now + 20 + 59) / 60 * 60 ))
due_epoch=$tick
due_time=$(date -d "@$due_epoch" '+%-I:%M %p')
due_stored=$(date -d "@$due_epoch" '+%F %H:%M:00')
today=$(date +%F)
echo "reminders due at $due_time"
add_task() { # SUBJECT CATEGORY STATUS NOTES
  click_at "$main" 584 336 # ADD TASK: the editor empties, the focus goes to the subject
  type_text "$1"
  click_at "$main" 115 406 # the category list opens; type to pick
  type_text "$2"
  xdotool key Return
  click_at "$main" 115 431
  type_text "$3"
  xdotool key Return
  if [ -n "$4" ]; then
    click_at "$main" 360 380
    type_text "$4"
  fi
  click_at "$main" 175 432 # Reminder: its date becomes the due date, today
  click_at "$main" 370 435
  xdotool key ctrl+a
  type_text "$due_time"
}
add_task "Pay the electricity bill" Work "In Progress" "Account 4471, due Friday"
import -window "$main" "$out/day-03-task-typed.png"
click_at "$main" 584 400 # SAVE TASK
add_task "Water the plants" Home "Not Started" ""
click_at "$main" 584 400
sleep 0.5
[ "$(date +%s)" -lt "$tick" ] || fail "typing took so long that the tick due to fire the reminders came before the saves"
expect_eq "saved tasks" \
  "1|Pay the electricity bill|$today 00:00:00|$today 00:00:00|Work|In Progress|Account 4471, due Friday|On
2|Water the plants|$today 00:00:00|$today 00:00:00|Home|Not Started||On" \
  "$(q "SELECT t.TaskId, Subject, StartDate, DueDate, Category, Status, ifnull(Notes, ''), Reminder
        FROM TaskMaster t JOIN CategoryMaster c ON c.CategoryId = t.CategoryId
        JOIN StatusMaster s ON s.StatusId = t.StatusId ORDER BY t.TaskId")"
expect_eq "reminder of task 1" "Daily|$due_stored" "$(reminder_rows 1)"
expect_eq "reminder of task 2" "Daily|$due_stored" "$(reminder_rows 2)"
expect_grid_rows 2
import -window "$main" "$out/day-04-tasks-saved.png"

# ---------------------------------------------------------------------------
step "both reminders come due"
wait_secs=$(( tick - $(date +%s) + 15 ))
echo "waiting up to $wait_secs s for the reminder windows"
wait_window '^Reminder$' "$wait_secs" >/dev/null
late_ms=$(( $(date +%s%N) / 1000000 - due_epoch * 1000 ))
echo "the reminders opened $late_ms ms after their minute began"
[ "$late_ms" -le 5000 ] || fail "the reminders opened $late_ms ms after their minute began"
wait_count '^Reminder$' 2 5
sleep 0.5
shot_root day-05-reminders.png
next_day=$(date -d "@$((due_epoch + 86400))" '+%F %H:%M:00')
expect_eq "rows of task 1 after firing" "Daily|$due_stored Daily|$next_day" "$(reminder_rows 1)"
expect_eq "rows of task 2 after firing" "Daily|$due_stored Daily|$next_day" "$(reminder_rows 2)"
# The windows of one tick open in the order of their rows and fan out down
# and to the right: the upper left one is the first task's.
read -r first second < <(for w in $(visible '^Reminder$'); do
  eval "$(xdotool getwindowgeometry --shell "$w")"
  echo "$((X + Y)) $w"
done | sort -n | awk '{ print $2 }' | paste -sd ' ' -)

# ---------------------------------------------------------------------------
step "snooze the first reminder"
xdotool windowraise "$first"
sleep 0.3
clicked=$(date +%s)
click_at "$first" 241 272 # SNOOZE, with "5 minutes" chosen
wait_count '^Reminder$' 1 5
# Five minutes after the minute of the click.
snoozed=$(date -d "@$((clicked / 60 * 60 + 300))" '+%F %H:%M:00')
if [ "$(reminder_rows 1)" != "Daily|$due_stored Daily|$snoozed Daily|$next_day" ]; then
  snoozed=$(date -d "@$(($(date +%s) / 60 * 60 + 300))" '+%F %H:%M:00')
fi
expect_eq "rows of task 1 after the snooze" "Daily|$due_stored Daily|$snoozed Daily|$next_day" "$(reminder_rows 1)"
expect_eq "the snoozed copy is marked as one" 1 "$(q "SELECT COUNT(*) FROM ReminderSnoozed z
  JOIN ReminderMaster r ON r.ReminderId = z.ReminderId WHERE r.TaskId = 1 AND r.ReminderDateTime = '$snoozed'")"
expect_eq "reminder flag of task 1" On "$(q 'SELECT Reminder FROM TaskMaster WHERE TaskId = 1')"

# ---------------------------------------------------------------------------
step "dismiss the other reminder"
xdotool windowraise "$second"
sleep 0.3
click_at "$second" 353 272 # DISMISS
wait_gone '^Reminder$' 5
expect_eq "rows of task 2 after the dismiss" "" "$(reminder_rows 2)"
expect_eq "reminder flag of task 2" Off "$(q 'SELECT Reminder FROM TaskMaster WHERE TaskId = 2')"
expect_eq "rows of task 1 after the dismiss" "Daily|$due_stored Daily|$snoozed Daily|$next_day" "$(reminder_rows 1)"
expect_grid_rows 2
import -window "$main" "$out/day-06-after-reminders.png"

# ---------------------------------------------------------------------------
step "add a category in the Tools window"
click_at "$main" 533 436
tools=$(wait_window '^Tools$' 10)
click_at "$tools" 100 90
type_text "Garden"
click_at "$tools" 25 56 # Add Category
expect_eq "categories" "Personal Work Home Errands Garden" \
  "$(q 'SELECT Category FROM CategoryMaster ORDER BY CategoryId' | paste -sd ' ' -)"
import -window "$tools" "$out/day-07-category.png"

# ---------------------------------------------------------------------------
step "back up"
click_at "$tools" 54 229
dialog=$(wait_window '^Save File$' 10)
backup=$work/home/backups/day
answer_file_dialog "$dialog" "$backup"
confirm_message day-08-backup-done.png
wait_gone '^Tools$' 5
[ -s "$backup.snb" ] || fail "no backup file $backup.snb"
expect_eq "integrity of the backup" ok "$(q 'PRAGMA integrity_check' "$backup.snb")"
same_content "$backup.snb" "$db" || fail "the backup does not hold the database's rows"

# ---------------------------------------------------------------------------
step "restore"
click_at "$main" 533 436
tools=$(wait_window '^Tools$' 10)
click_at "$tools" 100 90
type_text "Scratch"
click_at "$tools" 25 56
expect_eq "category added after the backup" 1 "$(q "SELECT COUNT(*) FROM CategoryMaster WHERE Category = 'Scratch'")"
click_at "$tools" 163 229
dialog=$(wait_window '^Open$' 10)
answer_file_dialog "$dialog" "$backup.snb"
answer_with_other_button day-09-restore-question.png # Restore
confirm_message day-09-restore-done.png
wait_gone '^Tools$' 5
same_content "$backup.snb" "$db" || fail "the database does not hold the backup's rows after the restore"
expect_eq "integrity after the restore" ok "$(q 'PRAGMA integrity_check')"
safety=$prog/TaskDetails_backup.snb
[ -s "$safety" ] || fail "no safety copy $safety"
expect_eq "category in the safety copy" 1 "$(q "SELECT COUNT(*) FROM CategoryMaster WHERE Category = 'Scratch'" "$safety")"
expect_grid_rows 2
import -window "$main" "$out/day-10-restored.png"

# ---------------------------------------------------------------------------
step "export a CSV"
click_at "$main" 533 436
tools=$(wait_window '^Tools$' 10)
click_at "$tools" 270 229
export_window=$(wait_window '^Export Task$' 10)
sleep 0.3
import -window "$export_window" "$out/day-11-export.png"
click_at "$export_window" 160 176 # Export to CSV (below the format choice), From and To both today
dialog=$(wait_window '^Save File$' 10)
csv=$work/home/exports/day.csv
answer_file_dialog "$dialog" "$csv"
confirm_message day-11-exported.png
wait_gone '^Export Task$' 5
[ -f "$csv" ] || fail "no CSV file $csv"
us_today=$(date '+%-m/%-d/%Y')
printf -v expected '%s\r\n' "Due Date,Subject,Start Date,Category,Status,Notes" \
  "$us_today,Pay the electricity bill,$us_today,Work,In Progress,\"Account 4471, due Friday\"" \
  "$us_today,Water the plants,$us_today,Home,Not Started,"
expected=$'\xEF\xBB\xBF'$expected
cmp -s "$csv" <(printf '%s' "$expected") || {
  echo "expected:" >&2; printf '%s' "$expected" | od -c | head -20 >&2
  echo "found:" >&2; od -c "$csv" | head -20 >&2
  fail "the CSV file differs"
}
[ -n "$(visible '^Tools$')" ] || fail "the Tools window closed with the export window"

# ---------------------------------------------------------------------------
step "close"
"$bin/dayloom-closewindow" "$tools"
wait_gone '^Tools$' 5
close_main_and_expect_clean_end
expect_eq "files in the program folder" "TaskDetails.mdb TaskDetails_backup.snb dayloom" "$(program_files)"
expect_eq "tasks at the end" 2 "$(q 'SELECT COUNT(*) FROM TaskMaster')"
expect_eq "reminder rows at the end" 3 "$(q 'SELECT COUNT(*) FROM ReminderMaster')"
[ -s "$work/dayloom.log" ] && { echo "the program wrote:" >&2; cat "$work/dayloom.log" >&2; }
shot_root day-12-closed.png

# ---------------------------------------------------------------------------
step "a reminder missed while closed opens at the next start"
last=$(q 'SELECT LastExamined FROM ReminderPollState WHERE Id = 1')
[ -n "$last" ] || fail "the last minute the poll examined was not stored"
# The program comes back ten minutes later; meanwhile a one-off reminder of
# the second task came due.
back=$(( $(date +%s) + 600 ))
missed=$(date -d "@$(( ($(date +%s) + 300) / 60 * 60 ))" '+%F %H:%M:00')
q "UPDATE TaskMaster SET Reminder = 'On' WHERE TaskId = 2;
   INSERT INTO ReminderMaster (TaskId, ReminderType, ReminderDateTime) VALUES (2, 'Once', '$missed')"
# Every one-off row due after the stored minute and before the start shows:
# this one, and the first task's snoozed copy if it had not come yet.
shown=$(q "SELECT COUNT(*) FROM ReminderMaster WHERE ReminderDateTime > '$last'
           AND ReminderDateTime < '$(date -d "@$back" '+%F %H:%M:00')'")
rows_before=$(q 'SELECT COUNT(*) FROM ReminderMaster')
# A sanitized program under faketime: libfaketime comes first in the link order.
ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}verify_asan_link_order=0 \
  faketime -f '+10m x10' "$prog/dayloom" >>"$work/dayloom.log" 2>&1 &
dayloom_pid=$!
pids+=($dayloom_pid)
main=$(wait_window '^Dayloom$' 30)
wait_count '^Reminder$' "$shown" 10
sleep 0.5
shot_root day-13-missed.png
expect_eq "rows after the missed windows opened" "$rows_before" "$(q 'SELECT COUNT(*) FROM ReminderMaster')"

# ---------------------------------------------------------------------------
step "the snooze of a missed reminder fires once"
read -r first rest < <(for w in $(visible '^Reminder$'); do
  eval "$(xdotool getwindowgeometry --shell "$w")"
  echo "$((X + Y)) $w"
done | sort -n | awk '{ print $2 }' | paste -sd ' ' -)
for w in ${rest:-}; do "$bin/dayloom-closewindow" "$w"; done
wait_count '^Reminder$' 1 5
click_at "$first" 241 272 # SNOOZE, "5 minutes": about 30 s at ten times the speed
wait_gone '^Reminder$' 5
rows_snoozed=$(q 'SELECT COUNT(*) FROM ReminderMaster')
expect_eq "rows after the snooze" $((rows_before + 1)) "$rows_snoozed"
expect_eq "the snoozed copy is marked as one" 1 \
  "$(q 'SELECT COUNT(*) FROM ReminderSnoozed WHERE ReminderId = (SELECT MAX(ReminderId) FROM ReminderMaster)')"
copy=$(wait_window '^Reminder$' 60)
sleep 0.5
shot_root day-14-snooze-fired.png
"$bin/dayloom-closewindow" "$copy"
wait_gone '^Reminder$' 5
sleep 1
expect_eq "rows after the snoozed copy fired and closed" "$rows_snoozed" "$(q 'SELECT COUNT(*) FROM ReminderMaster')"
close_main_and_expect_clean_end
echo "a whole day passed; screenshots: $out/day-*.png"
