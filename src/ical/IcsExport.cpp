#include "ical/IcsExport.h"

#include "ical/IcalPtr.h"
#include "ical/VtodoMapping.h"
#include "platform/AppIdentity.h"
#include "store/Connection.h"
#include "store/DateText.h"
#include "store/ReminderStore.h"
#include "store/TaskIdentity.h"
#include "store/Transaction.h"

#include <QHash>

namespace {

const QString taskQuery = QStringLiteral(
    "SELECT t.TaskId, t.Subject, t.Notes, t.DueDate, t.StartDate, c.Category, s.Status, t.Reminder,"
    " i.Uid, i.LastModified"
    " FROM TaskMaster t INNER JOIN CategoryMaster c ON c.CategoryId = t.CategoryId"
    " INNER JOIN StatusMaster s ON s.StatusId = t.StatusId"
    " LEFT JOIN TaskIdentity i ON i.TaskId = t.TaskId%1 ORDER BY t.DueDate, t.TaskId");
const QString reminderQuery = QStringLiteral(
    "SELECT r.TaskId, r.ReminderType, r.ReminderDateTime, %1 FROM ReminderMaster r"
    " INNER JOIN TaskMaster t ON t.TaskId = r.TaskId WHERE t.Reminder = 'On'%2"
    " ORDER BY r.TaskId, r.ReminderDateTime, r.ReminderId");
const QString inRange = QStringLiteral(" AND t.DueDate BETWEEN ? AND ?");

struct ReminderRow
{
    QString type;
    QDateTime at;
    bool snoozed = false;
};

// The row that comes next at NOW (a snoozed copy too), or the latest one
// when none lies ahead; for a snoozed copy also the chain's latest row.
std::optional<VtodoAlarm> alarmOf(const std::vector<ReminderRow> &rows, const QDateTime &now)
{
    const ReminderRow *chosen = nullptr;
    for (const ReminderRow &row : rows) {
        if (row.at >= now) {
            chosen = &row;
            break;
        }
    }
    if (!chosen && !rows.empty())
        chosen = &rows.back();
    if (!chosen)
        return std::nullopt;
    VtodoAlarm alarm{chosen->at, chosen->type, chosen->snoozed, {}};
    if (alarm.snoozed) {
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
            if (!it->snoozed) {
                alarm.chainAt = it->at;
                break;
            }
        }
    }
    return alarm;
}

} // namespace

namespace IcsExport {

std::vector<VtodoTask> tasks(Connection &connection, const std::optional<Range> &range, const QDateTime &now)
{
    {
        Transaction transaction(connection);
        TaskIdentity::ensure(connection);
        TaskIdentity::assignMissing(connection);
        transaction.commit();
    }
    QVariantList params;
    if (range)
        params << DateText::toStored(range->from) << DateText::toStored(range->to);
    const QString where = range ? QStringLiteral(" WHERE t.DueDate BETWEEN ? AND ?") : QString();
    const ResultSet rows = connection.query(taskQuery.arg(where), params);
    const bool marks = ReminderStore::hasSnoozeMarks(connection);
    const ResultSet reminders = connection.query(
        reminderQuery.arg(marks ? QStringLiteral("EXISTS (SELECT 1 FROM ReminderSnoozed z"
                                                 " WHERE z.ReminderId = r.ReminderId)")
                                : QStringLiteral("0"),
                          range ? inRange : QString()),
        params);
    QHash<qint64, std::vector<ReminderRow>> byTask;
    for (int r = 0; r < reminders.rowCount(); ++r) {
        const QDateTime at = DateText::parseStored(reminders.value(r, 2).toString());
        if (at.isValid())
            byTask[reminders.value(r, 0).toLongLong()].push_back(
                {reminders.value(r, 1).toString(), at, reminders.value(r, 3).toInt() != 0});
    }

    std::vector<VtodoTask> result;
    result.reserve(size_t(rows.rowCount()));
    for (int r = 0; r < rows.rowCount(); ++r) {
        VtodoTask task;
        const qint64 taskId = rows.value(r, 0).toLongLong();
        task.subject = rows.value(r, 1).toString();
        const QVariant notes = rows.value(r, 2);
        task.notes = notes.isNull() ? QString() : notes.toString();
        if (!notes.isNull() && task.notes.isNull())
            task.notes = QStringLiteral("");
        task.dueDate = DateText::parseStoredDate(rows.value(r, 3).toString());
        if (!task.dueDate.isValid())
            continue; // nothing to place it on
        task.startDate = DateText::parseStoredDate(rows.value(r, 4).toString());
        task.category = rows.value(r, 5).toString();
        task.status = rows.value(r, 6).toString();
        task.uid = rows.value(r, 8).toString();
        task.lastModified = TaskIdentity::parseStored(rows.value(r, 9).toString());
        if (rows.value(r, 7).toString() == QLatin1String("On")) {
            const auto found = byTask.constFind(taskId);
            if (found != byTask.constEnd())
                task.alarm = alarmOf(*found, now);
        }
        result.push_back(std::move(task));
    }
    return result;
}

QByteArray calendar(const std::vector<VtodoTask> &tasks, const QDateTime &stamp)
{
    IcalComponentPtr calendar(icalcomponent_new_vcalendar());
    const QByteArray prodId = QByteArrayLiteral("-//Dayloom//Dayloom ") + QByteArray(AppIdentity::version)
        + QByteArrayLiteral("//EN");
    icalcomponent_add_property(calendar.get(), icalproperty_new_prodid(prodId.constData()));
    icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
    const VtodoMapping::WriteContext context{stamp};
    for (const VtodoTask &task : tasks)
        icalcomponent_add_component(calendar.get(), VtodoMapping::toVtodo(task, context));
    char *text = icalcomponent_as_ical_string_r(calendar.get());
    QByteArray bytes(text);
    icalmemory_free_buffer(text);
    return bytes;
}

File file(Connection &connection, const std::optional<Range> &range, const QDateTime &now, const QDateTime &stamp)
{
    const std::vector<VtodoTask> found = tasks(connection, range, now);
    return {calendar(found, stamp), qint64(found.size())};
}

} // namespace IcsExport
