#include "ical/VtodoWriter.h"

#include "store/Connection.h"
#include "store/DateText.h"
#include "store/ReminderStore.h"
#include "store/TaskIdentity.h"
#include "store/TaskWriter.h"
#include "store/Transaction.h"

#include <QUuid>

namespace {

const QString categoryByName = QStringLiteral(
    "SELECT CategoryId FROM CategoryMaster WHERE ucase(Category) = ucase(?) ORDER BY CategoryId LIMIT 1");
const QString addCategory = QStringLiteral("INSERT INTO CategoryMaster (Category) VALUES (?)");
const QString statusQuery = QStringLiteral("SELECT StatusId, Status FROM StatusMaster ORDER BY StatusId");
const QString addReminder = QStringLiteral(
    "INSERT INTO ReminderMaster (TaskId, ReminderType, ReminderDateTime) VALUES (?, ?, ?)");
const QString markSnoozed = QStringLiteral("INSERT OR IGNORE INTO ReminderSnoozed (ReminderId) VALUES (?)");
const QString setNotes = QStringLiteral("UPDATE TaskMaster SET Notes = ? WHERE TaskId = ?");
const QString reminderOn = QStringLiteral("UPDATE TaskMaster SET Reminder = 'On' WHERE TaskId = ?");

} // namespace

VtodoWriter::VtodoWriter(Connection &connection)
    : m_connection(connection)
{
    const ResultSet statuses = connection.query(statusQuery);
    for (int r = 0; r < statuses.rowCount(); ++r)
        m_statuses.insert(statuses.value(r, 1).toString(), statuses.value(r, 0).toInt());
}

// The status's key, or Not Started's: the program never adds statuses.
std::optional<int> VtodoWriter::statusId(const QString &name) const
{
    const auto found = m_statuses.constFind(name);
    if (found != m_statuses.constEnd())
        return *found;
    const auto fallback = m_statuses.constFind(QStringLiteral("Not Started"));
    if (fallback != m_statuses.constEnd())
        return *fallback;
    return std::nullopt;
}

// Matched as the Tools window compares names; made when missing.
int VtodoWriter::categoryId(const QString &name)
{
    // As written first: without an upper-case copy of every task's category.
    const auto same = m_categoriesAsWritten.constFind(name);
    if (same != m_categoriesAsWritten.constEnd())
        return *same;
    const QString key = name.toUpper();
    const auto known = m_categories.constFind(key);
    if (known != m_categories.constEnd()) {
        m_categoriesAsWritten.insert(name, *known);
        return *known;
    }
    const ResultSet found = m_connection.query(categoryByName, {name});
    int id = 0;
    if (!found.isEmpty()) {
        id = found.value(0, 0).toInt();
    } else {
        m_connection.execute(addCategory, {name});
        id = int(m_connection.lastInsertRowId());
        m_categoriesAdded << name;
    }
    m_categories.insert(key, id);
    m_categoriesAsWritten.insert(name, id);
    return id;
}

std::optional<qint64> VtodoWriter::write(const VtodoTask &task, std::optional<qint64> existing)
{
    const std::optional<int> status = statusId(task.status);
    if (!status)
        return std::nullopt;
    // Whole or not at all: inside the caller's transaction that is the
    // caller's to roll back, without a savepoint for every task.
    std::optional<Transaction> own;
    if (!m_connection.inTransaction())
        own.emplace(m_connection);
    TaskRecord record;
    record.subject = task.subject;
    record.notes = task.notes;
    record.dueDate = task.dueDate;
    // A task without a start starts when it is due; without either date it
    // has neither.
    record.startDate = task.startDate.isValid() ? task.startDate : task.dueDate;
    record.statusId = *status;
    record.categoryId = categoryId(task.category);

    qint64 taskId = 0;
    if (existing) {
        taskId = *existing;
        TaskWriter::update(m_connection, taskId, record);
    } else {
        if (!m_identityTable) {
            TaskIdentity::ensure(m_connection);
            m_identityTable = true;
        }
        // Written with its flag at once; the alarm's rows follow below. The
        // identity comes last, so nothing touches it on the way.
        record.reminder = task.alarm.has_value();
        taskId = TaskWriter::insertRow(m_connection, record);
    }
    // Blank notes as they were: the editor's save stores them as none.
    if (!task.notes.isNull() && task.notes.trimmed().isEmpty())
        m_connection.execute(setNotes, {task.notes, taskId});
    if (task.alarm)
        writeAlarm(taskId, *task.alarm, !existing);
    const QString uid = task.uid.isEmpty() ? QUuid::createUuid().toString(QUuid::WithoutBraces) : task.uid;
    // The VTODO's time: both sides then hold the same version of the task.
    const QDateTime modified = task.lastModified.isValid() ? task.lastModified : QDateTime::currentDateTimeUtc();
    TaskIdentity::set(m_connection, taskId, uid, modified);
    if (own)
        own->commit();
    return taskId;
}

void VtodoWriter::writeAlarm(qint64 taskId, const VtodoAlarm &alarm, bool flagSet)
{
    if (alarm.snoozed) {
        if (alarm.chainAt.isValid())
            m_connection.execute(addReminder, {taskId, alarm.type, DateText::toStored(alarm.chainAt)});
        if (!m_snoozeTables) {
            ReminderStore::ensureTables(m_connection);
            m_snoozeTables = true;
        }
        m_connection.execute(addReminder, {taskId, alarm.type, DateText::toStored(alarm.at)});
        m_connection.execute(markSnoozed, {m_connection.lastInsertRowId()});
    } else {
        m_connection.execute(addReminder, {taskId, alarm.type, DateText::toStored(alarm.at)});
    }
    if (!flagSet)
        m_connection.execute(reminderOn, {taskId});
}
