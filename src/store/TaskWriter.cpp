/*
 * Writes task rows and their reminder rows. insert and update each open a Transaction, so when a
 * caller already has one open they run as a savepoint inside it; insertRow opens none. update
 * turns the chosen parts into a single UPDATE by pairing taskValues, columnParts and columnNames
 * by index, then adjusts reminder rows only when the reminder is among those parts. remove reads
 * the snapshot and deletes inside one transaction, so what it returns is exactly what was deleted.
 */
#include "store/TaskWriter.h"

#include "store/Connection.h"
#include "store/DateText.h"
#include "store/ReminderStore.h"
#include "store/ReminderTime.h"
#include "store/TaskIdentity.h"
#include "store/TaskRows.h"
#include "store/Transaction.h"

#include <stdexcept>

namespace {

// The column order here is the order of taskValues, columnParts and columnNames; updateParts pairs
// them by index, so all four must change together.
const QString insertTask = QStringLiteral(
    "INSERT INTO TaskMaster (Subject, DueDate, StartDate, StatusId, CategoryId, Notes, Reminder)"
    " VALUES (?, ?, ?, ?, ?, ?, ?)");
const QString taskExists = QStringLiteral("SELECT 1 FROM TaskMaster WHERE TaskId = ?");
const QString insertReminder = QStringLiteral(
    "INSERT INTO ReminderMaster (TaskId, ReminderDateTime, ReminderType) VALUES (?, ?, ?)");
// The latest reminder by time, and by the larger ReminderId when two share a time, so update
// always picks one row.
const QString latestReminderRow = QStringLiteral(
    "SELECT ReminderId FROM ReminderMaster WHERE TaskId = ?"
    " ORDER BY ReminderDateTime DESC, ReminderId DESC LIMIT 1");
// The TaskId condition keeps the move to a row of this task even if the ReminderId were stale.
const QString moveReminder = QStringLiteral(
    "UPDATE ReminderMaster SET ReminderDateTime = ?, ReminderType = ? WHERE ReminderId = ? AND TaskId = ?");
const QString deleteReminders = QStringLiteral("DELETE FROM ReminderMaster WHERE TaskId = ?");
const QString unmarkSnoozed = QStringLiteral("DELETE FROM ReminderSnoozed WHERE ReminderId = ?");

QVariant notesValue(const QString &notes)
{
    // Whitespace-only notes become null, e.g. "  " is stored as null, while " a " is stored with
    // its spaces.
    return notes.trimmed().isEmpty() ? QVariant() : QVariant(notes);
}

QString reminderFlag(bool on)
{
    return on ? QStringLiteral("On") : QStringLiteral("Off");
}

QVariantList taskValues(const TaskRecord &task)
{
    return {task.subject, task.dueDate, task.startDate, task.statusId, task.categoryId, notesValue(task.notes),
            reminderFlag(task.reminder)};
}

// The part each column of insertTask belongs to, in its order.
constexpr TaskPart columnParts[] = {TaskPart::Subject,  TaskPart::DueDate, TaskPart::StartDate, TaskPart::Status,
                                    TaskPart::Category, TaskPart::Notes,   TaskPart::Reminder};
const QString columnNames[] = {QStringLiteral("Subject"),    QStringLiteral("DueDate"),  QStringLiteral("StartDate"),
                               QStringLiteral("StatusId"),   QStringLiteral("CategoryId"), QStringLiteral("Notes"),
                               QStringLiteral("Reminder")};

// Sets the columns of PARTS alone, so that what another program or a sync
// wrote to the others stays. False when the task does not exist.
bool updateParts(Connection &connection, qint64 taskId, const TaskRecord &task, TaskParts parts)
{
    // With parts Subject and Notes, columns becomes "Subject = ?, Notes = ?" and values {subject,
    // notes or null, taskId}.
    const QVariantList all = taskValues(task);
    QString columns;
    QVariantList values;
    for (qsizetype i = 0; i < all.size(); ++i) {
        if (!(parts & columnParts[i]))
            continue;
        columns += (columns.isEmpty() ? QString() : QStringLiteral(", ")) + columnNames[i] + QStringLiteral(" = ?");
        values << all[i];
    }
    values << taskId;
    // With no column to set there is no UPDATE to report a missing row, so existence is checked on
    // its own.
    if (columns.isEmpty())
        return !connection.query(taskExists, {taskId}).isEmpty();
    // A count of zero means no row has this TaskId, which the caller reports as a deleted task.
    return connection.execute(QStringLiteral("UPDATE TaskMaster SET ") + columns + QStringLiteral(" WHERE TaskId = ?"),
                              values)
        > 0;
}

// Reminders fall on whole minutes, and never on midnight itself.
QVariant reminderAtValue(const TaskRecord &task)
{
    // Seconds and milliseconds are dropped before savedMinute, e.g. 09:30:45 becomes 09:30; the
    // date is kept as given.
    const QTime time = task.reminderAt.time();
    const QTime minute = ReminderTime::savedMinute(QTime(time.hour(), time.minute()));
    return DateText::toStored(DateText::wallClock(task.reminderAt.date(), minute));
}

} // namespace

namespace TaskWriter {

qint64 insert(Connection &connection, const TaskRecord &task)
{
    Transaction transaction(connection);
    connection.execute(insertTask, taskValues(task));
    // Read right after the task insert, before TaskIdentity writes anything.
    const qint64 taskId = connection.lastInsertRowId();
    TaskIdentity::ensure(connection);
    TaskIdentity::assign(connection, taskId);
    // The reminder row is added only when the task keeps a reminder; otherwise the Reminder flag
    // alone records "Off".
    if (task.reminder)
        connection.execute(insertReminder, {taskId, reminderAtValue(task), task.reminderType});
    transaction.commit();
    return taskId;
}

qint64 insertRow(Connection &connection, const TaskRecord &task)
{
    // No Transaction here: an exception goes straight to the caller, whose transaction must roll
    // back.
    connection.execute(insertTask, taskValues(task));
    return connection.lastInsertRowId();
}

void update(Connection &connection, qint64 taskId, const TaskRecord &task, TaskParts parts)
{
    Transaction transaction(connection);
    // Throwing here leaves the Transaction uncommitted, so its destructor rolls back and nothing
    // is written.
    if (!updateParts(connection, taskId, task, parts))
        throw std::runtime_error("The task no longer exists; it may have been deleted meanwhile.");
    // Without the reminder part, the reminder rows stay as they are, even when the record's
    // reminder fields differ.
    if (!(parts & TaskPart::Reminder)) {
        transaction.commit();
        return;
    }
    if (task.reminder) {
        // Only the latest row moves; any older reminder rows of the task stay unchanged.
        const ResultSet latest = connection.query(latestReminderRow, {taskId});
        if (latest.isEmpty())
            connection.execute(insertReminder, {taskId, reminderAtValue(task), task.reminderType});
        else {
            // Column 0 of the result is the ReminderId of that latest row.
            connection.execute(moveReminder, {reminderAtValue(task), task.reminderType, latest.value(0, 0), taskId});
            // The row the user set is the chain's, even where it was a snoozed copy.
            if (ReminderStore::hasSnoozeMarks(connection))
                connection.execute(unmarkSnoozed, {latest.value(0, 0)});
        }
    } else {
        // Turning the reminder off deletes every reminder row of the task, not just the latest.
        connection.execute(deleteReminders, {taskId});
    }
    transaction.commit();
}

TaskRows::Snapshot remove(Connection &connection, const QList<qint64> &taskIds)
{
    Transaction transaction(connection);
    // Captured before the delete in the same transaction; if the delete throws, the rollback
    // undoes both and no snapshot is returned.
    TaskRows::Snapshot removed = TaskRows::capture(connection, taskIds);
    TaskRows::remove(connection, taskIds);
    transaction.commit();
    return removed;
}

} // namespace TaskWriter
