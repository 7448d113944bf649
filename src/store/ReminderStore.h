#pragma once

#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

class Connection;

// One ReminderMaster row that has come due.
struct DueReminderRow
{
    qint64 reminderId = 0;
    qint64 taskId = 0;
    QString type;
    QDateTime dueAt; // invalid when the stored text is not a date and time
    // A snoozed copy: it fires once and writes no next occurrence.
    bool snoozed = false;
};

// The reminder writes and reads of the poll and the reminder window. No
// window code: each takes a connection and plain values.
//
// Two tables of the program's own sit beside ReminderMaster, made when
// missing: ReminderSnoozed lists the ReminderId of every snoozed copy (a
// row not listed there belongs to a chain, as every row of an older file
// does), and ReminderPollState keeps the last minute the poll examined.
namespace ReminderStore {

// Makes the two tables when they are missing. Joins the caller's
// transaction. Only paths that write anyway call it: reading a file never
// changes it, and a file in a folder without write permission still reminds.
void ensureTables(Connection &connection);
// Whether the file has ReminderSnoozed; where it has none, no row is a
// snoozed copy.
bool hasSnoozeMarks(Connection &connection);

// The last minute the poll examined, as stored; none in a file that has
// never been polled by this version.
std::optional<QDateTime> lastExamined(Connection &connection);
// Stores MINUTE as the last one examined. Joins the caller's transaction.
void setLastExamined(Connection &connection, const QDateTime &minute);

// The rows due at or after FROM and before UNTIL, by due time then key.
// Rows of a completed task are left out: it never reminds.
std::vector<DueReminderRow> dueBetween(Connection &connection, const QDateTime &from, const QDateTime &until);

// What the rows due at or after FROM and before UNTIL come to when nobody
// saw them: each one-off row (a snoozed copy, a type that does not recur)
// as it is, and each chain (one task, one recurring type, one time of day)
// once, due at its latest occurrence before UNTIL. By due time then key.
std::vector<DueReminderRow> missedBetween(Connection &connection, const QDateTime &from, const QDateTime &until);

// Adds the next occurrence (mode 0) or a snoozed copy (any other mode) of a
// fired reminder, the type unchanged. The next occurrence steps from the
// fired time by the type; nothing is added when the type does not recur. A
// snoozed copy is due the snooze list's amount after the current minute and
// is marked as one. Adds nothing for a task that no longer exists, nor a
// next occurrence that is already there (two windows of one fired minute
// would otherwise double the chain every day). True when a row was added.
bool reschedule(Connection &connection, qint64 taskId, const QString &type, const QDateTime &fired, int mode,
                const QString &snoozeText, const QDateTime &now);

// Removes every reminder row of the task and switches its reminder off, in
// one transaction.
void dismiss(Connection &connection, qint64 taskId);

// Gives every chain of a task whose reminder is "On" and that is not
// completed, whose latest row lies at or before the minute LASTEXAMINED,
// one new row: its first occurrence after that minute. Snoozed copies are
// no chains. Returns the number of rows added; all of them or none.
int catchUpChains(Connection &connection, const QDateTime &lastExamined);

} // namespace ReminderStore
