#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <optional>

// When a reminder comes next: the pure date arithmetic of rescheduling.
// Every value is a wall-clock time (DateText::wallClock), so a daily 09:00
// reminder stays at 09:00 across a daylight-saving change and "8 hours" from
// 20:00 is 04:00 on the wall clock.
namespace ReminderSchedule {

// "Daily", "Weekly", "Monthly", "Yearly".
const QStringList &recurringTypes();
// Whether TYPE is one of them ("Once" and anything else fire once).
bool recurs(const QString &type);
// The snooze list's entries, in their order: "5 minutes" .. "8 hours".
const QStringList &snoozeEntries();

// The minute VALUE lies in: its seconds and milliseconds dropped.
QDateTime minuteOf(const QDateTime &value);

// One step of a recurring type from FROM: days keep the time of day; months
// and years keep the day, clamped to the target month's last day. Nothing for
// any other type, an invalid FROM, or a step past the end of the date range.
std::optional<QDateTime> nextOccurrence(const QString &type, const QDateTime &from);

// The length of a snooze entry, exact text only.
std::optional<int> snoozeMinutes(const QString &entry);

// A snoozed copy is due MINUTES after the current minute: after the click,
// however long the window waited for it.
QDateTime snoozedTime(int minutes, const QDateTime &now);

// The time of the row a reschedule writes: mode 0 steps by TYPE, any other
// mode by SNOOZETEXT. Nothing when no step applies.
std::optional<QDateTime> rescheduledTime(const QString &type, const QDateTime &fired, int mode,
                                         const QString &snoozeText, const QDateTime &now);

// The first occurrence of a chain at or after UNTIL, stepped from its tail
// TAIL with the same arithmetic (so a month-end clamp sticks). Nothing when
// TYPE does not recur or TAIL is invalid.
std::optional<QDateTime> firstOccurrenceFrom(const QString &type, const QDateTime &tail, const QDateTime &until);

// The last occurrence of a chain before UNTIL, stepped from TAIL (itself
// when the next step is not before UNTIL or TYPE does not recur). Nothing
// when TAIL is invalid or not before UNTIL.
std::optional<QDateTime> latestOccurrenceBefore(const QString &type, const QDateTime &tail, const QDateTime &until);

} // namespace ReminderSchedule
