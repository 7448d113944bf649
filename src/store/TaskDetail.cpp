/*
 * Reads one task as it is stored now. The first query gives the task row with its category and
 * status names, and the dates in it go through DateText. A second query, run only when the
 * reminder flag is on, gives the task's latest reminder row. When the first query finds nothing,
 * there is no task to give.
 */
#include "store/TaskDetail.h"

#include "store/Connection.h"
#include "store/DateText.h"
#include "store/Sql.h"

std::optional<TaskDetail> TaskDetail::read(Connection &connection, qint64 taskId)
{
    const ResultSet rs = connection.query(Sql::taskDetailQuery, {taskId});
    if (rs.isEmpty())
        return std::nullopt;
    TaskDetail task;
    task.subject = rs.value(0, QStringLiteral("Subject")).toString();
    task.dueDate = DateText::parseStoredDate(rs.value(0, QStringLiteral("DueDate")).toString());
    task.startDate = DateText::parseStoredDate(rs.value(0, QStringLiteral("StartDate")).toString());
    task.categoryId = rs.value(0, QStringLiteral("CategoryId")).toInt();
    task.category = rs.value(0, QStringLiteral("Category")).toString();
    task.statusId = rs.value(0, QStringLiteral("StatusId")).toInt();
    task.status = rs.value(0, QStringLiteral("Status")).toString();
    task.notes = rs.value(0, QStringLiteral("Notes")).toString();
    // Any other text, or null, leaves the reminder off and skips the second query.
    task.reminder = rs.value(0, QStringLiteral("Reminder")).toString() == QLatin1String("On");
    if (task.reminder) {
        const ResultSet latest = connection.query(Sql::latestReminderQuery, {taskId});
        if (!latest.isEmpty()) {
            task.reminderAt = DateText::parseStored(latest.value(0, QStringLiteral("ReminderDateTime")).toString());
            task.reminderType = latest.value(0, QStringLiteral("ReminderType")).toString();
        }
    }
    return task;
}
