#include "store/ReminderStore.h"

#include "store/Connection.h"
#include "store/DateText.h"
#include "store/ReminderSchedule.h"
#include "store/Sql.h"
#include "store/Transaction.h"


namespace {

// ?1 task, ?2 type, ?3 time: only for a task that still exists.
const QString addRow = QStringLiteral(
    "INSERT INTO ReminderMaster (TaskId, ReminderType, ReminderDateTime)"
    " SELECT ?1, ?2, ?3 WHERE EXISTS (SELECT 1 FROM TaskMaster WHERE TaskId = ?1)");

// The same, and only when the very row is not there yet.
const QString addOccurrence = addRow
    + QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM ReminderMaster"
                     " WHERE TaskId = ?1 AND ReminderType = ?2 AND ReminderDateTime = ?3)");

const QString deleteTaskReminders = QStringLiteral("DELETE FROM ReminderMaster WHERE TaskId = ?");
const QString switchReminderOff = QStringLiteral("UPDATE TaskMaster SET Reminder = 'Off' WHERE TaskId = ?");

// The latest row of every chain of a task whose reminder is on, where that
// row lies before ?6. A chain's time of day is the text after the date.
const QString staleChains = QStringLiteral(
    "SELECT r.TaskId, r.ReminderType, MAX(r.ReminderDateTime) FROM ReminderMaster r"
    " INNER JOIN TaskMaster t ON t.TaskId = r.TaskId"
    " WHERE t.Reminder = 'On' AND r.ReminderType IN (?1, ?2, ?3, ?4) AND r.ReminderDateTime IS NOT NULL"
    " GROUP BY r.TaskId, r.ReminderType, substr(r.ReminderDateTime, 12)"
    " HAVING MAX(r.ReminderDateTime) < ?5");

QVariant storedOrNull(const std::optional<QDateTime> &value)
{
    return value && value->isValid() ? QVariant(DateText::toStored(*value)) : QVariant();
}

} // namespace

namespace ReminderStore {

std::vector<DueReminderRow> dueBetween(Connection &connection, const QDateTime &from, const QDateTime &until)
{
    const ResultSet rs = connection.query(Sql::dueRemindersQuery, {DateText::toStored(from), DateText::toStored(until)});
    std::vector<DueReminderRow> rows;
    rows.reserve(size_t(rs.rowCount()));
    for (int r = 0; r < rs.rowCount(); ++r) {
        rows.push_back({rs.value(r, 0).toLongLong(), rs.value(r, 1).toLongLong(), rs.value(r, 2).toString(),
                        DateText::parseStored(rs.value(r, 3).toString())});
    }
    return rows;
}

bool reschedule(Connection &connection, qint64 taskId, const QString &type, const QDateTime &fired, int mode,
                const QString &snoozeText, const QDateTime &now)
{
    const std::optional<QDateTime> due = ReminderSchedule::rescheduledTime(type, fired, mode, snoozeText, now);
    return connection.execute(mode == 0 ? addOccurrence : addRow, {taskId, type, storedOrNull(due)}) > 0;
}

void dismiss(Connection &connection, qint64 taskId)
{
    Transaction transaction(connection);
    connection.execute(deleteTaskReminders, {taskId});
    connection.execute(switchReminderOff, {taskId});
    transaction.commit();
}

int catchUpChains(Connection &connection, const QDateTime &lastExamined)
{
    const QDateTime until = ReminderSchedule::minuteOf(lastExamined).addSecs(60);
    const QStringList &types = ReminderSchedule::recurringTypes();
    Transaction transaction(connection);
    const ResultSet chains =
        connection.query(staleChains, {types[0], types[1], types[2], types[3], DateText::toStored(until)});
    int added = 0;
    for (int r = 0; r < chains.rowCount(); ++r) {
        const QString type = chains.value(r, 1).toString();
        const QDateTime tail = DateText::parseStored(chains.value(r, 2).toString());
        const std::optional<QDateTime> next = ReminderSchedule::firstOccurrenceFrom(type, tail, until);
        if (!next)
            continue;
        added += connection.execute(addOccurrence, {chains.value(r, 0), type, DateText::toStored(*next)});
    }
    transaction.commit();
    return added;
}

} // namespace ReminderStore
