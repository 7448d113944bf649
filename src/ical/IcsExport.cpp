#include "ical/IcsExport.h"

#include "ical/AlarmIndex.h"
#include "ical/CalendarText.h"
#include "ical/VtodoMapping.h"
#include "platform/AppIdentity.h"
#include "store/Connection.h"
#include "store/DateText.h"
#include "store/TaskIdentity.h"
#include "store/Transaction.h"

#include <algorithm>
#include <map>
#include <string>
#include <string_view>

namespace {

const QString taskQuery = QStringLiteral(
    "SELECT t.TaskId, t.Subject, t.Notes, t.DueDate, t.StartDate, c.Category, s.Status, t.Reminder,"
    " i.Uid, i.LastModified"
    " FROM TaskMaster t NOT INDEXED INNER JOIN CategoryMaster c ON c.CategoryId = t.CategoryId"
    " INNER JOIN StatusMaster s ON s.StatusId = t.StatusId"
    " LEFT JOIN TaskIdentity i ON i.TaskId = t.TaskId%1");

enum Column { TaskId, Subject, Notes, DueDate, StartDate, Category, Status, Reminder, Uid, LastModified };

// A column as a text, as QVariant::toString() gives it, without the QVariant.
QString text(const ResultSet &rows, int row, int column)
{
    if (!rows.isText(row, column))
        return rows.value(row, column).toString();
    const QByteArrayView utf8 = rows.utf8(row, column);
    return QString::fromUtf8(utf8.data(), utf8.size());
}

// The texts many rows share (category and status names), each made once.
class SharedTexts
{
public:
    QString of(const ResultSet &rows, int row, int column)
    {
        if (!rows.isText(row, column))
            return text(rows, row, column);
        const QByteArrayView utf8 = rows.utf8(row, column);
        const std::string_view key(utf8.data(), size_t(utf8.size()));
        auto found = m_texts.find(key);
        if (found == m_texts.end())
            found = m_texts.emplace(std::string(key), text(rows, row, column)).first;
        return found->second;
    }

private:
    std::map<std::string, QString, std::less<>> m_texts;
};

// The last change's time, the usual form read without a text of its own.
QDateTime lastModified(const ResultSet &rows, int row)
{
    constexpr qsizetype written = 20; // yyyy-MM-ddTHH:mm:ssZ
    const QByteArrayView utf8 = rows.isText(row, LastModified) ? rows.utf8(row, LastModified) : QByteArrayView();
    if (utf8.size() != written)
        return TaskIdentity::parseStored(text(rows, row, LastModified));
    char16_t wide[written];
    for (qsizetype i = 0; i < written; ++i)
        wide[i] = static_cast<unsigned char>(utf8[i]);
    if (std::any_of(wide, wide + written, [](char16_t c) { return c >= 0x80; }))
        return TaskIdentity::parseStored(text(rows, row, LastModified));
    return TaskIdentity::parseStored(QString::fromRawData(reinterpret_cast<const QChar *>(wide), written));
}

// A stored date, read from its bytes; a number or nothing is no date.
QDate date(const ResultSet &rows, int row, int column)
{
    return rows.isText(row, column) ? DateText::parseStoredUtf8(rows.utf8(row, column)).date() : QDate();
}

struct Placed
{
    std::string_view dueText; // as stored; empty for a task without a due date
    qint64 taskId;
    int row;
    QDate due; // null: none
};

// The rows that become tasks, by due date, then key, as ORDER BY
// t.DueDate IS NULL, t.DueDate, t.TaskId gives them (a due date is text,
// compared byte by byte; tasks without one come last); rows whose due date
// is stored but no date are left out. Sorted here: SQLite's sorter would
// copy every row, notes and all.
std::vector<Placed> placedRows(const ResultSet &rows)
{
    std::vector<Placed> placed;
    placed.reserve(size_t(rows.rowCount()));
    for (int r = 0; r < rows.rowCount(); ++r) {
        const qint64 taskId = rows.value(r, TaskId).toLongLong();
        if (rows.isNull(r, DueDate)) {
            placed.push_back({std::string_view(), taskId, r, QDate()});
            continue;
        }
        const QDate due = date(rows, r, DueDate);
        if (!due.isValid())
            continue;
        const QByteArrayView text = rows.utf8(r, DueDate);
        placed.push_back({std::string_view(text.data(), size_t(text.size())), taskId, r, due});
    }
    std::sort(placed.begin(), placed.end(), [](const Placed &a, const Placed &b) {
        if (a.due.isValid() != b.due.isValid())
            return a.due.isValid();
        const int byDue = a.dueText.compare(b.dueText);
        return byDue != 0 ? byDue < 0 : a.taskId < b.taskId;
    });
    return placed;
}

} // namespace

namespace IcsExport {

namespace {

// Whether ROWS, read without a range, hold every task and each has its
// identity: then there is none to give, and nothing to write.
bool allIdentified(Connection &connection, const ResultSet &rows)
{
    for (int r = 0; r < rows.rowCount(); ++r) {
        if (rows.isNull(r, Uid))
            return false;
    }
    const ResultSet count = connection.query(QStringLiteral("SELECT count(*) FROM TaskMaster"));
    return rows.rowCount() == count.value(0, 0).toLongLong();
}

// Tells EXPECT how many tasks may come, then hands each task to EACH in
// turn: the file is built without a copy of every task held at once.
template<typename Expect, typename Each>
void forEachTask(Connection &connection, const std::optional<Range> &range, const QDateTime &now, Expect expect,
                 Each each)
{
    TaskIdentity::ensure(connection);
    QVariantList params;
    if (range)
        params << DateText::toStored(range->from) << DateText::toStored(range->to);
    const QString where = range ? QStringLiteral(" WHERE t.DueDate BETWEEN ? AND ?") : QString();
    const QString query = taskQuery.arg(where);
    // Read whole, as the reminder rows are: the file is unlocked again
    // before the text is built, so a window can write meanwhile.
    ResultSet rows;
    if (!range)
        rows = connection.query(query);
    if (range || !allIdentified(connection, rows)) {
        Transaction transaction(connection);
        TaskIdentity::assignMissing(connection);
        transaction.commit();
        rows = connection.query(query, params);
    }
    const AlarmIndex alarms(connection, range ? range->from : QDate(), range ? range->to : QDate(), now);
    const std::vector<Placed> placed = placedRows(rows);
    expect(int(placed.size()));
    std::vector<qint64> reminded; // the tasks whose reminder is on, in order
    for (const Placed &place : placed) {
        if (rows.isText(place.row, Reminder) && rows.utf8(place.row, Reminder) == QByteArrayView("On"))
            reminded.push_back(place.taskId);
    }
    std::vector<std::optional<VtodoAlarm>> alarmOf = alarms.alarmsOf(reminded);
    auto nextAlarm = alarmOf.begin();
    SharedTexts shared;

    for (const Placed &place : placed) {
        const int r = place.row;
        VtodoTask task;
        task.dueDate = place.due;
        task.taskId = place.taskId;
        task.subject = text(rows, r, Subject);
        if (!rows.isNull(r, Notes)) {
            task.notes = text(rows, r, Notes);
            if (task.notes.isNull())
                task.notes = QStringLiteral("");
        }
        task.startDate = date(rows, r, StartDate);
        task.category = shared.of(rows, r, Category);
        task.status = shared.of(rows, r, Status);
        task.uid = text(rows, r, Uid);
        task.lastModified = lastModified(rows, r);
        if (rows.isText(r, Reminder) && rows.utf8(r, Reminder) == QByteArrayView("On"))
            task.alarm = std::move(*nextAlarm++);
        each(task);
    }
}

QByteArray product()
{
    return QByteArrayLiteral("-//Dayloom//Dayloom ") + QByteArray(AppIdentity::version) + QByteArrayLiteral("//EN");
}

VtodoMapping::WriteContext writeContext(const QDateTime &stamp)
{
    VtodoMapping::WriteContext context;
    context.stamp = stamp;
    context.icalStamp = icaltime_from_timet_with_zone(static_cast<time_t>(stamp.toSecsSinceEpoch()), 0,
                                                      icaltimezone_get_utc_timezone());
    return context;
}

} // namespace

std::vector<VtodoTask> tasks(Connection &connection, const std::optional<Range> &range, const QDateTime &now)
{
    std::vector<VtodoTask> result;
    forEachTask(
        connection, range, now, [&](int count) { result.reserve(size_t(count)); },
        [&](VtodoTask &task) { result.push_back(std::move(task)); });
    return result;
}

QByteArray calendar(const std::vector<VtodoTask> &tasks, const QDateTime &stamp)
{
    CalendarText text(product());
    text.reserve(qsizetype(tasks.size()));
    const VtodoMapping::WriteContext context = writeContext(stamp);
    for (const VtodoTask &task : tasks)
        text.add(VtodoMapping::toVtodo(task, context));
    return text.finish();
}

File file(Connection &connection, const std::optional<Range> &range, const QDateTime &now, const QDateTime &stamp)
{
    CalendarText text(product());
    const VtodoMapping::WriteContext context = writeContext(stamp);
    qint64 count = 0;
    forEachTask(connection, range, now, [&](int expected) { text.reserve(expected); }, [&](const VtodoTask &task) {
        text.add(VtodoMapping::toVtodo(task, context));
        ++count;
    });
    return {text.finish(), count};
}

} // namespace IcsExport
