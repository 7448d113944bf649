/*
 * Reads the reminder rows once, of every task or only of those due in a range, packs each row's
 * time text into one byte buffer and each distinct type text into a shared list, then sorts the
 * rows by task, time text and key. alarmsOf sorts the asked task ids beside their places, walks
 * them along those rows and hands each task's run of rows to alarmOf, which picks the row that
 * becomes that task's alarm.
 */
#include "ical/AlarmIndex.h"

#include "store/Connection.h"
#include "store/DateText.h"
#include "store/ReminderStore.h"
#include "store/Statement.h"

#include <QSet>

#include <algorithm>
#include <string_view>

namespace {

// Every reminder row, or those of the tasks due in the range; in no order:
// sorted here by task, cheaper than asking SQLite to sort the joined rows.
const QString reminderQuery =
    QStringLiteral("SELECT TaskId, ReminderId, ReminderType, ReminderDateTime FROM ReminderMaster");
const QString reminderInRangeQuery = QStringLiteral(
    "SELECT r.TaskId, r.ReminderId, r.ReminderType, r.ReminderDateTime FROM ReminderMaster r"
    " INNER JOIN TaskMaster t ON t.TaskId = r.TaskId WHERE t.DueDate BETWEEN ? AND ?");
const QString snoozedQuery = QStringLiteral("SELECT ReminderId FROM ReminderSnoozed");

// Indexes into the select lists of both queries, which name the same four columns in the same
// order.
enum Column { TaskId, ReminderId, ReminderType, ReminderDateTime };

// Types are looked up among the first few texts seen; any others (a file
// written by hand) each get their own copy.
constexpr size_t typesLookedUp = 16;

std::string_view view(QByteArrayView bytes)
{
    return std::string_view(bytes.data(), size_t(bytes.size()));
}

} // namespace

// NOW is kept in the stored text form, so each row's time can be compared with it byte by byte
// without being parsed.
AlarmIndex::AlarmIndex(Connection &connection, const QDate &from, const QDate &to, const QDateTime &now)
    : m_now(DateText::toStored(now).toUtf8())
{
    QSet<qint64> snoozed;
    if (ReminderStore::hasSnoozeMarks(connection)) {
        Statement marks(connection.handle(), snoozedQuery);
        while (marks.step())
            snoozed.insert(marks.value(0).toLongLong());
    }
    // If either date is invalid, every reminder row is read.
    const bool inRange = from.isValid() && to.isValid();
    Statement rows(connection.handle(), inRange ? reminderInRangeQuery : reminderQuery);
    if (inRange)
        rows.bind({DateText::toStored(from), DateText::toStored(to)});
    std::vector<QByteArray> typeTexts; // the texts of m_types' first entries
    while (rows.step()) {
        Row row{};
        row.task = rows.value(TaskId).toLongLong();
        row.id = rows.value(ReminderId).toLongLong();
        row.snoozed = snoozed.contains(row.id);

        // A text field's bytes are taken as they are, and any other field is turned to text. A
        // null field stays empty, so it sorts first and never parses.
        const Statement::Field at = rows.field(ReminderDateTime);
        const QByteArray atText =
            at.isText || at.isNull ? QByteArray() : rows.value(ReminderDateTime).toString().toUtf8();
        // Each row's time is the slice [atOffset, atOffset + atSize) of m_times. With 32 bytes
        // already held and a 16-byte text, these are 32 and 16.
        row.atOffset = quint32(m_times.size());
        m_times.append(at.isText ? at.utf8 : QByteArrayView(atText));
        row.atSize = quint32(m_times.size()) - row.atOffset;

        const Statement::Field type = rows.field(ReminderType);
        const auto sameText = [&](const QByteArray &text) { return view(text) == view(type.utf8); };
        const auto known =
            type.isText ? std::find_if(typeTexts.cbegin(), typeTexts.cend(), sameText) : typeTexts.cend();
        if (known != typeTexts.cend()) {
            row.type = quint32(known - typeTexts.cbegin());
        } else {
            row.type = quint32(m_types.size());
            m_types.push_back(type.isText ? QString::fromUtf8(type.utf8.data(), type.utf8.size())
                                          : rows.value(ReminderType).toString());
            // typeTexts grows only while its entries are still m_types' first ones, one for one,
            // and only up to typesLookedUp of them, so a found index is also the index in m_types.
            // After the first non-text type, nothing more is added.
            if (type.isText && typeTexts.size() == m_types.size() - 1 && typeTexts.size() < typesLookedUp)
                typeTexts.emplace_back(type.utf8.data(), type.utf8.size());
        }
        m_rows.push_back(row);
    }
    std::sort(m_rows.begin(), m_rows.end(), [this](const Row &a, const Row &b) { return lessThan(a, b); });
}

bool AlarmIndex::lessThan(const Row &a, const Row &b) const
{
    if (a.task != b.task)
        return a.task < b.task;
    // Texts compare as bytes; when two times are equal, the key keeps the order fixed.
    const int byTime = view(at(a)).compare(view(at(b)));
    return byTime != 0 ? byTime < 0 : a.id < b.id;
}

std::vector<std::optional<VtodoAlarm>> AlarmIndex::alarmsOf(const std::vector<qint64> &taskIds) const
{
    std::vector<std::pair<qint64, size_t>> byKey; // each task with its place in TASKIDS
    byKey.reserve(taskIds.size());
    for (size_t i = 0; i < taskIds.size(); ++i)
        byKey.emplace_back(taskIds[i], i);
    std::sort(byKey.begin(), byKey.end());
    std::vector<std::optional<VtodoAlarm>> alarms(taskIds.size());
    RowIt first = m_rows.cbegin();
    for (const auto &[taskId, place] : byKey) {
        // FIRST never moves back, so the whole walk passes each row and each asked task once.
        while (first != m_rows.cend() && first->task < taskId)
            ++first;
        RowIt end = first;
        while (end != m_rows.cend() && end->task == taskId)
            ++end;
        if (end != first)
            alarms[place] = alarmOf(first, end);
    }
    return alarms;
}

std::optional<VtodoAlarm> AlarmIndex::alarmOf(RowIt first, RowIt end) const
{
    const std::string_view now = view(m_now);
    const Row *chosen = nullptr;
    QDateTime when;
    for (auto it = first; it != end; ++it) {
        // Rows run from the earliest text, so the first one at or after now is the next to come,
        // and an equal time counts as ahead. With now at 10:00 and rows at 09:00, 10:00 and 11:00,
        // the 10:00 row is chosen. A row whose text does not parse is passed over.
        if (view(at(*it)) >= now && (when = DateText::parseStoredUtf8(at(*it))).isValid()) {
            chosen = &*it;
            break;
        }
    }
    for (auto it = end; !chosen && it != first;) {
        --it;
        if ((when = DateText::parseStoredUtf8(at(*it))).isValid())
            chosen = &*it;
    }
    if (!chosen)
        return std::nullopt;
    VtodoAlarm alarm{when, m_types[chosen->type], chosen->snoozed, {}};
    // The chain's time comes from the latest row that is not itself snoozed and parses; if there
    // is none, chainAt stays empty.
    if (alarm.snoozed) {
        for (auto it = end; it != first;) {
            --it;
            const QDateTime chain = it->snoozed ? QDateTime() : DateText::parseStoredUtf8(at(*it));
            if (chain.isValid()) {
                alarm.chainAt = chain;
                break;
            }
        }
    }
    return alarm;
}
