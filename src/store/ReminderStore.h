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
};

// The reminder writes and reads of the poll and the reminder window. No
// window code: each takes a connection and plain values.
namespace ReminderStore {

// The rows due at or after FROM and before UNTIL, by due time then key.
std::vector<DueReminderRow> dueBetween(Connection &connection, const QDateTime &from, const QDateTime &until);

// Adds the next occurrence (mode 0) or a snoozed copy (any other mode) of a
// fired reminder: the type unchanged, the time from ReminderSchedule, or no
// time when no step applies. Adds nothing for a task that no longer exists,
// nor a next occurrence that is already there (two windows of one fired
// minute would otherwise double the chain every day). True when a row was
// added.
bool reschedule(Connection &connection, qint64 taskId, const QString &type, const QDateTime &fired, int mode,
                const QString &snoozeText, const QDateTime &now);

// Removes every reminder row of the task and switches its reminder off, in
// one transaction.
void dismiss(Connection &connection, qint64 taskId);

// Gives every chain (one task, one recurring type, one time of day) of a
// task whose reminder is "On", whose latest row lies at or before the minute
// LASTEXAMINED, one new row: its first occurrence after that minute. Returns
// the number of rows added; all of them or none.
int catchUpChains(Connection &connection, const QDateTime &lastExamined);

} // namespace ReminderStore
