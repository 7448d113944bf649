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
#include <QSet>

#include <algorithm>

namespace {

const QString taskQuery = QStringLiteral(
    "SELECT t.TaskId, t.Subject, t.Notes, t.DueDate, t.StartDate, c.Category, s.Status, t.Reminder,"
    " i.Uid, i.LastModified"
    " FROM TaskMaster t INNER JOIN CategoryMaster c ON c.CategoryId = t.CategoryId"
    " INNER JOIN StatusMaster s ON s.StatusId = t.StatusId"
    " LEFT JOIN TaskIdentity i ON i.TaskId = t.TaskId%1 ORDER BY t.DueDate, t.TaskId");
// Every reminder row, or those of the tasks due in the range; in no order:
// a task has few rows, sorted here, cheaper than sorting them all.
const QString reminderQuery = QStringLiteral(
    "SELECT TaskId, ReminderId, ReminderType, ReminderDateTime FROM ReminderMaster");
const QString reminderInRangeQuery = QStringLiteral(
    "SELECT r.TaskId, r.ReminderId, r.ReminderType, r.ReminderDateTime FROM ReminderMaster r"
    " INNER JOIN TaskMaster t ON t.TaskId = r.TaskId WHERE t.DueDate BETWEEN ? AND ?");
const QString snoozedQuery = QStringLiteral("SELECT ReminderId FROM ReminderSnoozed");

struct ReminderRow
{
    QString at; // as stored: the text sorts as the time does
    qint64 id = 0;
    QString type;
    bool snoozed = false;

    bool operator<(const ReminderRow &other) const
    {
        return at != other.at ? at < other.at : id < other.id;
    }
};

// The row that comes next at NOW (a snoozed copy too), or the latest one
// when none lies ahead; for a snoozed copy also the chain's latest row.
// Rows whose text is not a date and time are passed over.
std::optional<VtodoAlarm> alarmOf(std::vector<ReminderRow> &rows, const QString &now)
{
    std::sort(rows.begin(), rows.end());
    const auto valid = [](const ReminderRow &row) { return DateText::parseStored(row.at); };
    const ReminderRow *chosen = nullptr;
    QDateTime at;
    for (const ReminderRow &row : rows) {
        if (row.at >= now && (at = valid(row)).isValid()) {
            chosen = &row;
            break;
        }
    }
    for (auto it = rows.rbegin(); !chosen && it != rows.rend(); ++it) {
        if ((at = valid(*it)).isValid())
            chosen = &*it;
    }
    if (!chosen)
        return std::nullopt;
    VtodoAlarm alarm{at, chosen->type, chosen->snoozed, {}};
    if (alarm.snoozed) {
        for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
            if (!it->snoozed && valid(*it).isValid()) {
                alarm.chainAt = valid(*it);
                break;
            }
        }
    }
    return alarm;
}

} // namespace

namespace IcsExport {

namespace {

// Hands each task to EACH as it is read: the file is built without a copy
// of every task held beside the calendar's tree.
template<typename Each>
void forEachTask(Connection &connection, const std::optional<Range> &range, const QDateTime &now, Each each)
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
    QSet<qint64> snoozed;
    if (ReminderStore::hasSnoozeMarks(connection)) {
        const ResultSet marks = connection.query(snoozedQuery);
        for (int r = 0; r < marks.rowCount(); ++r)
            snoozed.insert(marks.value(r, 0).toLongLong());
    }
    const ResultSet reminders = connection.query(range ? reminderInRangeQuery : reminderQuery, params);
    QHash<qint64, std::vector<ReminderRow>> byTask;
    for (int r = 0; r < reminders.rowCount(); ++r) {
        const qint64 id = reminders.value(r, 1).toLongLong();
        byTask[reminders.value(r, 0).toLongLong()].push_back(
            {reminders.value(r, 3).toString(), id, reminders.value(r, 2).toString(), snoozed.contains(id)});
    }
    const QString nowText = DateText::toStored(now);

    for (int r = 0; r < rows.rowCount(); ++r) {
        VtodoTask task;
        const qint64 taskId = rows.value(r, 0).toLongLong();
        task.taskId = taskId;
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
            const auto found = byTask.find(taskId);
            if (found != byTask.end())
                task.alarm = alarmOf(*found, nowText);
        }
        each(task);
    }
}

IcalComponentPtr newCalendar()
{
    IcalComponentPtr calendar(icalcomponent_new_vcalendar());
    const QByteArray prodId = QByteArrayLiteral("-//Dayloom//Dayloom ") + QByteArray(AppIdentity::version)
        + QByteArrayLiteral("//EN");
    icalcomponent_add_property(calendar.get(), icalproperty_new_prodid(prodId.constData()));
    icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
    return calendar;
}

VtodoMapping::WriteContext writeContext(const QDateTime &stamp)
{
    VtodoMapping::WriteContext context;
    context.stamp = stamp;
    context.icalStamp = icaltime_from_timet_with_zone(static_cast<time_t>(stamp.toSecsSinceEpoch()), 0,
                                                      icaltimezone_get_utc_timezone());
    return context;
}

QByteArray printed(icalcomponent *calendar)
{
    char *text = icalcomponent_as_ical_string_r(calendar);
    QByteArray bytes(text);
    icalmemory_free_buffer(text);
    return bytes;
}

} // namespace

std::vector<VtodoTask> tasks(Connection &connection, const std::optional<Range> &range, const QDateTime &now)
{
    std::vector<VtodoTask> result;
    forEachTask(connection, range, now, [&](VtodoTask &task) { result.push_back(std::move(task)); });
    return result;
}

QByteArray calendar(const std::vector<VtodoTask> &tasks, const QDateTime &stamp)
{
    IcalComponentPtr calendar = newCalendar();
    const VtodoMapping::WriteContext context = writeContext(stamp);
    for (const VtodoTask &task : tasks)
        icalcomponent_add_component(calendar.get(), VtodoMapping::toVtodo(task, context));
    return printed(calendar.get());
}

File file(Connection &connection, const std::optional<Range> &range, const QDateTime &now, const QDateTime &stamp)
{
    IcalComponentPtr calendar = newCalendar();
    const VtodoMapping::WriteContext context = writeContext(stamp);
    qint64 count = 0;
    forEachTask(connection, range, now, [&](const VtodoTask &task) {
        icalcomponent_add_component(calendar.get(), VtodoMapping::toVtodo(task, context));
        ++count;
    });
    return {printed(calendar.get()), count};
}

} // namespace IcsExport
