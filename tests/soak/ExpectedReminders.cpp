/*
 * Models, apart from the store code, which reminder rows the soak test expects. Rows sit in a
 * vector: fire returns the rows due within a window in time order and appends each recurring row's
 * next occurrence, catchUp moves the latest row of each chain past a given time, dismiss drops a
 * task's rows, and rows gives sorted text to compare. Tasks in m_completed take no part in fire or
 * catchUp, and catchUp considers only tasks in m_on.
 */
#include "ExpectedReminders.h"

#include <QMap>
#include <algorithm>
#include <tuple>

namespace {

// Clamps DAY to the month's length: day 31 into April gives 30 April, and 29 February into a
// non-leap year gives 28 February.
QDate clampedDate(int year, int month, int day)
{
    return QDate(year, month, std::min(day, QDate(year, month, 1).daysInMonth()));
}

} // namespace

// Keeps FROM's time of day and returns UTC. Monthly from 31 January gives the last day of
// February, and the chain then stays on that day, so the next step is 28 or 29 March. Any other
// type gives nullopt, which marks the row as not recurring.
std::optional<QDateTime> ExpectedReminders::step(const QString &type, const QDateTime &from)
{
    const QDate d = from.date();
    QDate next;
    if (type == QLatin1String("Daily"))
        next = d.addDays(1);
    else if (type == QLatin1String("Weekly"))
        next = d.addDays(7);
    else if (type == QLatin1String("Monthly"))
        next = d.month() == 12 ? clampedDate(d.year() + 1, 1, d.day()) : clampedDate(d.year(), d.month() + 1, d.day());
    else if (type == QLatin1String("Yearly"))
        next = clampedDate(d.year() + 1, d.month(), d.day());
    else
        return std::nullopt;
    return QDateTime(next, from.time(), Qt::UTC);
}

QString ExpectedReminders::text(const Row &row)
{
    const QString due = row.due.isValid() ? row.due.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QStringLiteral("null");
    return QStringLiteral("%1|%2|%3").arg(row.task).arg(row.type, due);
}

void ExpectedReminders::add(const Row &row)
{
    m_rows.push_back(row);
}

bool ExpectedReminders::contains(const Row &row) const
{
    return std::any_of(m_rows.begin(), m_rows.end(), [&row](const Row &r) {
        // A row without a valid time never matches, so such rows are never treated as duplicates.
        return r.task == row.task && r.type == row.type && r.due.isValid() && r.due == row.due;
    });
}

void ExpectedReminders::addNextOccurrence(const Row &row, const QDateTime &next)
{
    const Row added{row.task, row.type, next};
    if (!contains(added))
        m_rows.push_back(added);
}

std::vector<ExpectedReminders::Row> ExpectedReminders::fire(const QDateTime &from, const QDateTime &to)
{
    std::vector<Row> due;
    for (const Row &row : m_rows) {
        // Both ends of the window are inclusive.
        if (row.due.isValid() && row.due >= from && row.due <= to && !m_completed.contains(row.task))
            due.push_back(row);
    }
    std::stable_sort(due.begin(), due.end(), [](const Row &a, const Row &b) { return a.due < b.due; });
    for (const Row &row : due) {
        // A snoozed row fires but starts no next occurrence, and contains keeps an occurrence that
        // is already listed from being added twice.
        if (const std::optional<QDateTime> next = step(row.type, row.due); next && !row.snoozed)
            addNextOccurrence(row, *next);
    }
    return due;
}

void ExpectedReminders::catchUp(const QDateTime &until)
{
    // The latest row of every chain, by task, type and time of day.
    QMap<std::tuple<qint64, QString, QTime>, Row> latest;
    for (const Row &row : m_rows) {
        if (!row.due.isValid() || row.snoozed || !m_on.contains(row.task) || m_completed.contains(row.task)
            || !step(row.type, row.due))
            continue;
        const auto key = std::make_tuple(row.task, row.type, row.due.time());
        auto it = latest.find(key);
        if (it == latest.end() || it->due < row.due)
            latest.insert(key, row);
    }
    // Steps each tail forward to the first occurrence at or after UNTIL; a tail already at or past
    // UNTIL is left as it is. For example, a Daily tail at 1 January 08:00 with UNTIL at 3 January
    // 09:00 steps through 2 and 3 January and adds 4 January 08:00.
    for (const Row &tail : std::as_const(latest)) {
        if (tail.due >= until)
            continue;
        QDateTime next = *step(tail.type, tail.due);
        while (next < until)
            next = *step(tail.type, next);
        addNextOccurrence(tail, next);
    }
}

void ExpectedReminders::dismiss(qint64 task)
{
    m_rows.erase(std::remove_if(m_rows.begin(), m_rows.end(), [task](const Row &r) { return r.task == task; }),
                 m_rows.end());
    m_on.remove(task);
}

QStringList ExpectedReminders::rows() const
{
    QStringList list;
    for (const Row &row : m_rows)
        list << text(row);
    list.sort();
    return list;
}
