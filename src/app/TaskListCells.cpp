/*
 * Supplies text and colours for a task grid whose row 0 holds headers and whose row r shows entry
 * m_shown[r-1]. reset() takes the list query's rows as a base set. put() and putAll() copy their
 * first six columns into a separate own row set and mark older entries removed rather than erasing
 * them, so entry indices stay valid for the caches kept beside the entries. Due dates are
 * formatted once per distinct stored value, and filter texts and collation keys are built on first
 * need. rebuildShown() recomputes which entries show, and in what order, after each filter or sort
 * change.
 */
#include "app/TaskListCells.h"

#include "platform/FlexGrid.h"
#include "store/DateText.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace {

// Foreground of ordinary cells; rows alternate between the two backgrounds below.
const QRgb normalText = FlexGrid::cellColor(QColor(255, 255, 255));
const QRgb evenRow = FlexGrid::cellColor(QColor(30, 89, 156));
const QRgb oddRow = FlexGrid::cellColor(QColor(43, 97, 157));

constexpr int dueColumn = 0;
constexpr int subjectColumn = 1;
constexpr int categoryColumn = 2;
constexpr int statusColumn = 3;
// Columns shown in the grid and copied into own rows; a row given to put() may carry notes after
// them.
constexpr int listColumns = 6;
constexpr int notesColumn = 6; // in a row handed to put()

bool isTextColumn(int column)
{
    return column == subjectColumn || column == categoryColumn || column == statusColumn;
}

// SQLite's order of stored values: null, numbers, texts (by their bytes), blobs.
int storageRank(const QVariant &value)
{
    if (value.isNull())
        return 0;
    // Integers and reals share rank 1 so they compare by value; any other type, such as a blob,
    // ranks last.
    switch (value.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Double: return 1;
    case QMetaType::QString: return 2;
    default: return 3;
    }
}

// Orders one cell of two row sets: two texts by their UTF-8 bytes, other values by storage rank,
// two nulls as equal, numbers as doubles, and texts or blobs of equal rank by bytes.
int compareStored(const ResultSet &a, int rowA, const ResultSet &b, int rowB, int column)
{
    if (a.isText(rowA, column) && b.isText(rowB, column)) {
        const QByteArrayView x = a.utf8(rowA, column);
        const QByteArrayView y = b.utf8(rowB, column);
        const int common = std::memcmp(x.data(), y.data(), size_t(std::min(x.size(), y.size())));
        // When the common bytes are equal, the longer text sorts later, so "ab" comes before
        // "abc"; the result is -1, 0 or 1.
        return common != 0 ? common : int(x.size() > y.size()) - int(x.size() < y.size());
    }
    const QVariant x = a.value(rowA, column);
    const QVariant y = b.value(rowB, column);
    const int rankX = storageRank(x);
    const int rankY = storageRank(y);
    if (rankX != rankY || rankX == 0)
        return rankX - rankY;
    if (rankX == 1) {
        const double dx = x.toDouble();
        const double dy = y.toDouble();
        return int(dx > dy) - int(dx < dy);
    }
    const QByteArray bx = rankX == 2 ? x.toString().toUtf8() : x.toByteArray();
    const QByteArray by = rankY == 2 ? y.toString().toUtf8() : y.toByteArray();
    return bx.compare(by);
}

// Copies a cell keeping its storage class, so compareStored sees own rows just as it sees base
// rows.
void appendCell(ResultSet &to, const ResultSet &from, int row, int column)
{
    if (from.isText(row, column)) {
        to.appendText(from.utf8(row, column));
        return;
    }
    const QVariant value = from.value(row, column);
    if (value.isNull())
        to.appendNull();
    else if (value.typeId() == QMetaType::LongLong)
        to.appendInteger(value.toLongLong());
    else if (value.typeId() == QMetaType::Double)
        to.appendReal(value.toDouble());
    else
        to.appendBlob(value.toByteArray());
}

} // namespace

const QColor TaskListCells::overdueText(255, 255, 0);
const QColor TaskListCells::completedText(150, 170, 200);

TaskListCells::TaskListCells(const QStringList &headers, const QDate &today)
    : m_headers(headers)
    , m_today(today)
{
    // Case-insensitive, so "apple" and "Apple" sort as equal text.
    m_collator.setCaseSensitivity(Qt::CaseInsensitive);
}

// Returns the index shared by m_dueTexts and m_overdue for this row's due date.
quint32 TaskListCells::dueIndex(const ResultSet &rs, int row)
{
    // Due dates repeat across many tasks: each distinct one is read and
    // written out once, found by its stored bytes.
    QByteArray converted;
    // converted holds the bytes when the value is not text, and must outlive this view.
    QByteArrayView stored;
    // A due date stored as anything but text is shown as its text.
    if (rs.isText(row, dueColumn)) {
        stored = rs.utf8(row, dueColumn);
    } else {
        converted = rs.value(row, dueColumn).toString().toUtf8();
        stored = converted;
    }
    // fromRawData wraps the view without copying for the lookup; the key inserted below is a real
    // copy.
    const auto found = m_knownDue.constFind(QByteArray::fromRawData(stored.data(), stored.size()));
    if (found != m_knownDue.constEnd())
        return found.value();
    const QString text = QString::fromUtf8(stored);
    const QDateTime when = DateText::parseStored(text);
    const auto due = quint32(m_dueTexts.size());
    // A parsed date reads as its US text plus weekday; one that does not parse is shown as stored
    // and never counts as overdue.
    m_dueTexts.push_back(when.isValid()
                             ? DateText::usText(when) + QStringLiteral(", ") + DateText::weekdayAbbreviation(when.date())
                             : text);
    // Only the date is compared, so a task due earlier today is not overdue.
    m_overdue.push_back(when.isValid() && when.date() < m_today);
    m_knownDue.insert(stored.toByteArray(), due);
    return due;
}

TaskListCells::Entry TaskListCells::makeEntry(const ResultSet &rs, int row, bool own)
{
    // Only the exact status text "Completed" marks a task completed; other texts and non-text
    // values do not.
    static const QByteArrayView completed("Completed");
    Entry e;
    e.key = rs.value(row, keyColumn).toLongLong();
    e.row = row;
    e.own = own;
    e.completed = rs.columnCount() > statusColumn && rs.isText(row, statusColumn)
        && rs.utf8(row, statusColumn) == completed;
    e.due = dueIndex(rs, row);
    return e;
}

void TaskListCells::reset(const ResultSet &tasks, const QDate &today)
{
    m_today = today;
    m_dueTexts.clear();
    m_overdue.clear();
    m_knownDue.clear();
    m_base = tasks;
    // Own rows start empty, with the first six column names.
    m_own = ResultSet(tasks.columns().mid(0, listColumns));
    m_entries.clear();
    m_keys.clear();
    m_folded.clear();
    m_kept.clear();
    // Without a key column no entry can be made, so the list stays empty.
    const int taskRows = tasks.columnCount() > keyColumn ? tasks.rowCount() : 0;
    m_entries.reserve(size_t(taskRows));
    // The list comes by due date, so a row mostly has the due date of the
    // row before.
    QByteArrayView lastDue;
    for (int r = 0; r < taskRows; ++r) {
        const QByteArrayView stored = tasks.isText(r, dueColumn) ? tasks.utf8(r, dueColumn) : QByteArrayView();
        // A text due date equal to the previous row's reuses that entry's due index and own flag;
        // only key, row and completed are read anew. Non-text dates always go through makeEntry.
        if (r > 0 && !stored.isNull() && stored == lastDue) {
            Entry e = m_entries.back();
            e.key = tasks.value(r, keyColumn).toLongLong();
            e.row = r;
            e.completed = tasks.isText(r, statusColumn) && tasks.utf8(r, statusColumn) == QByteArrayView("Completed");
            m_entries.push_back(e);
        } else {
            m_entries.push_back(makeEntry(tasks, r, false));
        }
        lastDue = stored;
    }
    m_taskCount = taskRows;
    rebuildShown();
}

void TaskListCells::rebuildShown()
{
    m_shown.clear();
    m_shown.reserve(m_entries.size());
    // With no filter and completed tasks shown, every entry not removed is shown without a call to
    // visible().
    const bool all = m_filter.isEmpty() && m_showCompleted;
    for (int i = 0; i < int(m_entries.size()); ++i) {
        if (!m_entries[size_t(i)].removed && (all || visible(i)))
            m_shown.push_back(i);
    }
    // The list query's order is the default one; own rows are sorted in.
    const bool listOrder = m_sortColumn == dueColumn && m_ascending
        && std::none_of(m_entries.cbegin(), m_entries.cend(), [](const Entry &e) { return e.own; });
    if (!listOrder && isTextColumn(m_sortColumn)) {
        // before() for a text column, with every key made first: the sort
        // compares keys some two million times at 100,000 tasks.
        for (const int i : m_shown)
            sortKey(i);
        const auto &keys = m_keys;
        const auto &entries = m_entries;
        const bool ascending = m_ascending;
        // Equal texts fall back to the key ascending in both directions, so ties keep a fixed
        // order.
        std::sort(m_shown.begin(), m_shown.end(), [&keys, &entries, ascending](int a, int b) {
            const int order = keys[size_t(a)]->compare(*keys[size_t(b)]);
            if (order != 0)
                return ascending ? order < 0 : order > 0;
            return entries[size_t(a)].key < entries[size_t(b)].key;
        });
    } else if (!listOrder) {
        // Due and other non-text columns sort through before().
        std::sort(m_shown.begin(), m_shown.end(), [this](int a, int b) { return before(a, b); });
    }
}

void TaskListCells::setSort(int column, bool ascending)
{
    // Columns outside the shown ones are ignored, and the order stays as it was.
    if (column < 0 || column >= listColumns)
        return;
    // Keys hold the sorted column's text, so they are dropped only when the column changes;
    // reversing the direction reuses them.
    if (column != m_sortColumn)
        m_keys.clear();
    m_sortColumn = column;
    m_ascending = ascending;
    rebuildShown();
}

void TaskListCells::setFilter(const TaskFilter &filter, const NotesReader &notes)
{
    // Tasks held visible under the old filter lose that hold when the filter changes.
    if (!(filter == m_filter))
        m_kept.clear();
    m_filter = filter;
    m_notes = notes;
    rebuildShown();
}

void TaskListCells::setShowCompleted(bool show)
{
    if (show != m_showCompleted)
        m_kept.clear();
    m_showCompleted = show;
    rebuildShown();
}

bool TaskListCells::visible(int entry)
{
    const Entry &e = m_entries[size_t(entry)];
    if (e.removed)
        return false;
    // A held task shows even when it is completed and completed tasks are hidden, or when it fails
    // the filter.
    if (m_kept.contains(e.key))
        return true;
    if (!m_showCompleted && e.completed)
        return false;
    return m_filter.isEmpty() || m_filter.matches(folded(entry));
}

void TaskListCells::foldAll()
{
    const QHash<qint64, QString> notes = m_notes ? m_notes() : QHash<qint64, QString>();
    m_folded.clear();
    m_folded.reserve(m_entries.size());
    for (const Entry &e : m_entries) {
        const ResultSet &rs = source(e);
        // Subject, notes and category are joined by newlines; filter words never hold blanks, so
        // no match runs from one part into the next.
        m_folded.push_back(TaskFilter::fold(rs.value(e.row, subjectColumn).toString() + QLatin1Char('\n')
                                            + notes.value(e.key) + QLatin1Char('\n')
                                            + rs.value(e.row, categoryColumn).toString()));
    }
}

const QString &TaskListCells::folded(int entry)
{
    // Built for every entry at once, on the first need after entries grew without a folded text.
    if (m_folded.size() != m_entries.size())
        foldAll();
    return m_folded[size_t(entry)];
}

const QCollatorSortKey &TaskListCells::sortKey(int entry)
{
    // Grows with empty slots; each key is made on first request and then kept.
    if (m_keys.size() < m_entries.size())
        m_keys.resize(m_entries.size());
    std::optional<QCollatorSortKey> &key = m_keys[size_t(entry)];
    if (!key) {
        const Entry &e = m_entries[size_t(entry)];
        const ResultSet &rows = source(e);
        key.emplace(m_collator.sortKey(rows.isText(e.row, m_sortColumn)
                                           ? QString::fromUtf8(rows.utf8(e.row, m_sortColumn))
                                           : rows.value(e.row, m_sortColumn).toString()));
    }
    return *key;
}

bool TaskListCells::before(int a, int b)
{
    const Entry &x = m_entries[size_t(a)];
    const Entry &y = m_entries[size_t(b)];
    // Tasks without a due date come after the dated ones, whichever way the
    // dates go, as the list query gives them.
    if (m_sortColumn == dueColumn) {
        const bool xUndated = source(x).isNull(x.row, dueColumn);
        const bool yUndated = source(y).isNull(y.row, dueColumn);
        if (xUndated != yUndated)
            return yUndated;
    }
    int order = 0;
    if (isTextColumn(m_sortColumn))
        order = sortKey(a).compare(sortKey(b));
    else
        order = compareStored(source(x), x.row, source(y), y.row, m_sortColumn);
    if (order != 0)
        return m_ascending ? order < 0 : order > 0;
    // Equal values order by key ascending in either direction.
    return x.key < y.key;
}

int TaskListCells::findEntry(qint64 key) const
{
    // Searches from the end, because a key's newest entry is the last one appended; removed
    // entries are skipped.
    for (int i = int(m_entries.size()) - 1; i >= 0; --i) {
        const Entry &e = m_entries[size_t(i)];
        if (e.key == key && !e.removed)
            return i;
    }
    return -1;
}

int TaskListCells::shownIndexOf(qint64 key) const
{
    const auto found = std::find_if(m_shown.cbegin(), m_shown.cend(),
                                    [this, key](int i) { return m_entries[size_t(i)].key == key; });
    return found == m_shown.cend() ? -1 : int(found - m_shown.cbegin());
}

TaskListCells::Change TaskListCells::take(qint64 key)
{
    Change change;
    const int entry = findEntry(key);
    if (entry < 0)
        return change;
    change.removedAt = shownIndexOf(key);
    // removedAt stays -1 when the task was hidden, so no grid row needs removing.
    if (change.removedAt >= 0)
        m_shown.erase(m_shown.begin() + change.removedAt);
    // The entry is marked rather than erased, so indices held in m_shown and the caches stay
    // valid.
    m_entries[size_t(entry)].removed = true;
    --m_taskCount;
    return change;
}

TaskListCells::Change TaskListCells::remove(qint64 key)
{
    // A removed task loses any hold, so if it is put back it is filtered normally.
    m_kept.remove(key);
    return take(key);
}

int TaskListCells::append(const ResultSet &rows, int row)
{
    for (int c = 0; c < listColumns; ++c)
        appendCell(m_own, rows, row, c);
    m_entries.push_back(makeEntry(m_own, m_own.rowCount() - 1, true));
    ++m_taskCount;
    // Folded texts, once made, are kept for every entry.
    if (m_folded.size() + 1 == m_entries.size()) {
        // Notes come from column 6 of ROWS when that column exists, not from the notes reader.
        const QString notes = rows.columnCount() > notesColumn ? rows.value(row, notesColumn).toString() : QString();
        m_folded.push_back(TaskFilter::fold(rows.value(row, subjectColumn).toString() + QLatin1Char('\n') + notes
                                            + QLatin1Char('\n') + rows.value(row, categoryColumn).toString()));
    }
    return int(m_entries.size()) - 1;
}

TaskListCells::Change TaskListCells::put(const ResultSet &rows, int row)
{
    // Out-of-range rows, or rows without a key column, change nothing and give an empty Change.
    if (row < 0 || row >= rows.rowCount() || rows.columnCount() <= keyColumn)
        return {};
    Change change = take(rows.value(row, keyColumn).toLongLong());
    const int entry = append(rows, row);
    // When the filter now hides the task, only its removal is reported.
    if (!visible(entry))
        return change;
    // Binary search by before() places the entry in sort order; insertedAt is its 0-based shown
    // index, one less than its grid row.
    const auto at = std::lower_bound(m_shown.begin(), m_shown.end(), entry,
                                     [this](int a, int b) { return before(a, b); });
    change.insertedAt = int(at - m_shown.begin());
    m_shown.insert(at, entry);
    return change;
}

void TaskListCells::putAll(const ResultSet &rows)
{
    if (rows.columnCount() <= keyColumn)
        return;
    QSet<qint64> keys;
    keys.reserve(rows.rowCount());
    for (int r = 0; r < rows.rowCount(); ++r)
        keys.insert(rows.value(r, keyColumn).toLongLong());
    // One pass over the list instead of a search per row.
    for (Entry &e : m_entries) {
        if (!e.removed && keys.contains(e.key)) {
            e.removed = true;
            --m_taskCount;
        }
    }
    // All rows are appended, then the shown list is rebuilt once instead of inserting entries one
    // by one.
    for (int r = 0; r < rows.rowCount(); ++r)
        append(rows, r);
    rebuildShown();
}

void TaskListCells::keepShown(qint64 key)
{
    m_kept.insert(key);
}

const TaskListCells::Entry *TaskListCells::shownEntry(int row) const
{
    // Grid row 1 is the first shown entry; row 0 and rows past the end give no entry.
    if (row < 1 || row > int(m_shown.size()))
        return nullptr;
    return &m_entries[size_t(m_shown[size_t(row - 1)])];
}

bool TaskListCells::isTaskCell(int row, int col) const
{
    const Entry *e = shownEntry(row);
    // Null cells count as empty: no text and colour 0.
    return e && col < listColumns && !source(*e).isNull(e->row, col);
}

QString TaskListCells::text(int row, int col) const
{
    if (row == 0)
        return col < m_headers.size() ? m_headers[col] : QString();
    if (!isTaskCell(row, col))
        return QString();
    const Entry *e = shownEntry(row);
    return col == dueColumn ? m_dueTexts[e->due] : source(*e).value(e->row, col).toString();
}

QRgb TaskListCells::foreColor(int row, int col) const
{
    if (!isTaskCell(row, col))
        return 0;
    const Entry *e = shownEntry(row);
    // Completed wins over overdue.
    if (e->completed)
        return FlexGrid::cellColor(completedText);
    return m_overdue[e->due] ? FlexGrid::cellColor(overdueText) : normalText;
}

bool TaskListCells::struckOut(int row, int col) const
{
    const Entry *e = shownEntry(row);
    return e && e->completed && isTaskCell(row, col);
}

QRgb TaskListCells::backColor(int row, int col) const
{
    if (row < 1 || col >= listColumns)
        return 0;
    // Even grid rows take one blue and odd rows the other; the header row gets 0.
    return row % 2 == 0 ? evenRow : oddRow;
}
