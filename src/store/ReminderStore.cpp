/*
 * Reads and writes reminder rows in ReminderMaster, using two side tables that it creates on
 * demand: ReminderSnoozed marks the rows that are snoozed copies rather than chain members, and
 * ReminderPollState holds one row, Id 1, with the last minute examined. Statements that name
 * ReminderSnoozed are chosen or skipped through hasSnoozeMarks, so a database without that table
 * still works. Times come from ReminderSchedule and are bound as stored text, and the
 * multi-statement writes run inside a Transaction.
 */
#include "store/ReminderStore.h"

#include "store/Connection.h"
#include "store/DateText.h"
#include "store/ReminderSchedule.h"
#include "store/Sql.h"
#include "store/Transaction.h"

#include <QMap>
#include <algorithm>
#include <tuple>

namespace {

const QString createSnoozed = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS ReminderSnoozed (ReminderId INTEGER PRIMARY KEY)");
const QString createPollState = QStringLiteral(
    "CREATE TABLE IF NOT EXISTS ReminderPollState (Id INTEGER PRIMARY KEY, LastExamined TEXT)");
// Bound with a table name, it returns a row only when the table exists, so code can check a side
// table before a statement names it, since SQLite cannot prepare a statement on a missing table.
const QString tableExists = QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?");
const QString readLastExamined = QStringLiteral("SELECT LastExamined FROM ReminderPollState WHERE Id = 1");
// INSERT OR REPLACE on the fixed Id 1 keeps the table at a single row.
const QString writeLastExamined = QStringLiteral(
    "INSERT OR REPLACE INTO ReminderPollState (Id, LastExamined) VALUES (1, ?)");

// ?1 task, ?2 type, ?3 time: only for a task that still exists.
const QString addRow = QStringLiteral(
    "INSERT INTO ReminderMaster (TaskId, ReminderType, ReminderDateTime)"
    " SELECT ?1, ?2, ?3 WHERE EXISTS (SELECT 1 FROM TaskMaster WHERE TaskId = ?1)");

// The same, and only when the very row is not there yet.
const QString addOccurrence = addRow
    + QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM ReminderMaster"
                     " WHERE TaskId = ?1 AND ReminderType = ?2 AND ReminderDateTime = ?3)");

// OR IGNORE makes marking an id that is already marked do nothing.
const QString markSnoozed = QStringLiteral("INSERT OR IGNORE INTO ReminderSnoozed (ReminderId) VALUES (?)");
// The ids are found through the task's ReminderMaster rows, so this must run before those rows are
// deleted.
const QString unmarkTaskRows = QStringLiteral(
    "DELETE FROM ReminderSnoozed WHERE ReminderId IN (SELECT ReminderId FROM ReminderMaster WHERE TaskId = ?)");
const QString deleteTaskReminders = QStringLiteral("DELETE FROM ReminderMaster WHERE TaskId = ?");
const QString switchReminderOff = QStringLiteral("UPDATE TaskMaster SET Reminder = 'Off' WHERE TaskId = ?");

// A task whose status is "Completed" never reminds.
const QString notCompleted = QStringLiteral(
    " NOT EXISTS (SELECT 1 FROM TaskMaster t INNER JOIN StatusMaster s ON s.StatusId = t.StatusId"
    " WHERE t.TaskId = r.TaskId AND s.Status = 'Completed')");

// The latest row of every chain of a task whose reminder is on, where that
// row lies before ?5. A chain's time of day is the text after the date.
const QString staleChainsSelect = QStringLiteral(
    "SELECT r.TaskId, r.ReminderType, MAX(r.ReminderDateTime) FROM ReminderMaster r"
    " INNER JOIN TaskMaster t ON t.TaskId = r.TaskId"
    " WHERE t.Reminder = 'On' AND r.ReminderType IN (?1, ?2, ?3, ?4) AND r.ReminderDateTime IS NOT NULL AND")
    + notCompleted + QStringLiteral("%1 GROUP BY r.TaskId, r.ReminderType, substr(r.ReminderDateTime, 12)"
                                    " HAVING MAX(r.ReminderDateTime) < ?5");
// Snoozed copies are no chains.
const QString staleChains = staleChainsSelect.arg(
    QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM ReminderSnoozed z WHERE z.ReminderId = r.ReminderId)"));
// Both variants group by substr(ReminderDateTime, 12), which for "2024-03-07 09:00:00" is
// "09:00:00", so one task's daily reminders at two times of day form two chains. This variant has
// no snooze filter and serves a database without ReminderSnoozed.
const QString staleChainsUnmarked = staleChainsSelect.arg(QString());

QVariant storedOrNull(const std::optional<QDateTime> &value)
{
    // An absent or invalid time binds as SQL NULL instead of text.
    return value && value->isValid() ? QVariant(DateText::toStored(*value)) : QVariant();
}

bool dueBefore(const DueReminderRow &a, const DueReminderRow &b)
{
    // Ties on due time are broken by id, which gives a fixed order for the sort and for choosing a
    // chain's latest row.
    return std::tie(a.dueAt, a.reminderId) < std::tie(b.dueAt, b.reminderId);
}

} // namespace

namespace ReminderStore {

void ensureTables(Connection &connection)
{
    // CREATE TABLE IF NOT EXISTS makes a repeated call change nothing.
    Transaction transaction(connection);
    connection.execute(createSnoozed);
    connection.execute(createPollState);
    transaction.commit();
}

bool hasSnoozeMarks(Connection &connection)
{
    return !connection.query(tableExists, {QStringLiteral("ReminderSnoozed")}).isEmpty();
}

std::optional<QDateTime> lastExamined(Connection &connection)
{
    // A missing poll table, a missing row and text that does not parse all give nothing.
    if (connection.query(tableExists, {QStringLiteral("ReminderPollState")}).isEmpty())
        return std::nullopt;
    const ResultSet rs = connection.query(readLastExamined);
    if (rs.isEmpty())
        return std::nullopt;
    const QDateTime minute = DateText::parseStored(rs.value(0, 0).toString());
    return minute.isValid() ? std::optional<QDateTime>(minute) : std::nullopt;
}

void setLastExamined(Connection &connection, const QDateTime &minute)
{
    // The seconds are dropped before storing, so what lastExamined reads back is a whole minute.
    connection.execute(writeLastExamined, {DateText::toStored(ReminderSchedule::minuteOf(minute))});
}

std::vector<DueReminderRow> dueBetween(Connection &connection, const QDateTime &from, const QDateTime &until)
{
    // The Unmarked query is used when the ReminderSnoozed table does not exist.
    const ResultSet rs = connection.query(hasSnoozeMarks(connection) ? Sql::dueRemindersQuery
                                                                     : Sql::dueRemindersQueryUnmarked,
                                          {DateText::toStored(from), DateText::toStored(until)});
    std::vector<DueReminderRow> rows;
    rows.reserve(size_t(rs.rowCount()));
    for (int r = 0; r < rs.rowCount(); ++r) {
        // Due text that does not parse gives an invalid dueAt, which missedBetween reports as a
        // row of its own.
        rows.push_back({rs.value(r, 0).toLongLong(), rs.value(r, 1).toLongLong(), rs.value(r, 2).toString(),
                        DateText::parseStored(rs.value(r, 3).toString()), rs.value(r, 4).toInt() != 0});
    }
    return rows;
}

std::vector<DueReminderRow> missedBetween(Connection &connection, const QDateTime &from, const QDateTime &until)
{
    std::vector<DueReminderRow> missed;
    // The latest row of each chain, by task, type and time of day.
    QMap<std::tuple<qint64, QString, QTime>, DueReminderRow> chains;
    for (const DueReminderRow &row : dueBetween(connection, from, until)) {
        // Snoozed copies, undated rows and one-off types are each reported as found; only
        // recurring rows are folded into chains.
        if (row.snoozed || !row.dueAt.isValid() || !ReminderSchedule::recurs(row.type)) {
            missed.push_back(row);
            continue;
        }
        // Task, type and time of day identify a chain, as in staleChainsSelect, so a daily 09:00
        // reminder and a daily 18:00 reminder of one task stay separate.
        const auto key = std::make_tuple(row.taskId, row.type, row.dueAt.time());
        const auto known = chains.constFind(key);
        if (known == chains.cend() || dueBefore(*known, row))
            chains.insert(key, row);
    }
    for (DueReminderRow chain : std::as_const(chains)) {
        // Each chain is reported once, at its last occurrence before UNTIL: a Daily 09:00 chain
        // whose latest row is 3 Jan, with UNTIL at 6 Jan 10:00, is reported at 6 Jan 09:00.
        // value_or keeps the row's own time when no occurrence lies before UNTIL.
        chain.dueAt = ReminderSchedule::latestOccurrenceBefore(chain.type, chain.dueAt, until).value_or(chain.dueAt);
        missed.push_back(chain);
    }
    // Chains come out of the map in key order, so this sort puts every row in due order.
    std::sort(missed.begin(), missed.end(), dueBefore);
    return missed;
}

bool reschedule(Connection &connection, qint64 taskId, const QString &type, const QDateTime &fired, int mode,
                const QString &snoozeText, const QDateTime &now)
{
    const std::optional<QDateTime> due = ReminderSchedule::rescheduledTime(type, fired, mode, snoozeText, now);
    // Mode 0 is a single statement run without a transaction. It returns false when no step
    // applies or when that very row already exists, so repeating it for the same fired time adds
    // nothing.
    if (mode == 0)
        return due && connection.execute(addOccurrence, {taskId, type, storedOrNull(due)}) > 0;
    Transaction transaction(connection);
    // The snooze table must exist before markSnoozed names it.
    ensureTables(connection);
    const bool added = connection.execute(addRow, {taskId, type, storedOrNull(due)}) > 0;
    // lastInsertRowId is read only when addRow inserted and before any other insert, because a
    // skipped insert leaves it pointing at an earlier row.
    if (added)
        connection.execute(markSnoozed, {connection.lastInsertRowId()});
    transaction.commit();
    return added;
}

void dismiss(Connection &connection, qint64 taskId)
{
    Transaction transaction(connection);
    // Without the table there are no marks to remove, and unmarkTaskRows could not be prepared.
    if (hasSnoozeMarks(connection))
        connection.execute(unmarkTaskRows, {taskId});
    connection.execute(deleteTaskReminders, {taskId});
    connection.execute(switchReminderOff, {taskId});
    transaction.commit();
}

int catchUpChains(Connection &connection, const QDateTime &lastExamined)
{
    // UNTIL is the start of the minute after LASTEXAMINED: 10:15:42 gives 10:16:00, so a row due
    // in the examined minute counts as stale and its chain moves past it.
    const QDateTime until = ReminderSchedule::minuteOf(lastExamined).addSecs(60);
    const QStringList &types = ReminderSchedule::recurringTypes();
    Transaction transaction(connection);
    // The four recurring types bind ?1 to ?4, which relies on recurringTypes holding exactly four
    // entries, and UNTIL binds ?5.
    const ResultSet chains = connection.query(hasSnoozeMarks(connection) ? staleChains : staleChainsUnmarked,
                                              {types[0], types[1], types[2], types[3], DateText::toStored(until)});
    int added = 0;
    for (int r = 0; r < chains.rowCount(); ++r) {
        const QString type = chains.value(r, 1).toString();
        const QDateTime tail = DateText::parseStored(chains.value(r, 2).toString());
        const std::optional<QDateTime> next = ReminderSchedule::firstOccurrenceFrom(type, tail, until);
        if (!next)
            continue;
        // addOccurrence skips a row that is already present and one whose task no longer exists,
        // so ADDED counts only the rows actually written.
        added += connection.execute(addOccurrence, {chains.value(r, 0), type, DateText::toStored(*next)});
    }
    transaction.commit();
    return added;
}

} // namespace ReminderStore
