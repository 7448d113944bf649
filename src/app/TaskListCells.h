#pragma once

#include "app/TaskFilter.h"
#include "platform/FlexGridCells.h"
#include "store/ResultSet.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QDate>
#include <QHash>
#include <QSet>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

// The task grid's cells: the header texts in row 0, then the tasks that the
// filter lets through in the chosen order, then empty rows up to the grid's
// last one. Overdue tasks are yellow, completed ones muted and struck
// through, the others white, and only where the value is not null; every
// body row is striped by its parity. Texts are made when the grid asks for
// them.
//
// Tasks come in whole from the list query, and one by one afterwards as they
// are saved or deleted; each change says where the shown rows moved, so that
// the grid updates only those.
class TaskListCells final : public FlexGridCells
{
public:
    // Columns of the list query: due date, subject, category, status,
    // reminder, key.
    static constexpr int keyColumn = 5;
    static const QColor overdueText;
    static const QColor completedText;

    TaskListCells(const QStringList &headers, const QDate &today);

    // Every task of TASKS, which come by due date (none last), then key;
    // overdue before TODAY.
    void reset(const ResultSet &tasks, const QDate &today);

    // The shown order: by COLUMN of the grid, then by key. Text columns
    // follow the user's locale without regard to case; the others compare
    // as SQLite does, except that tasks without a due date come last both
    // ways in a due-date sort.
    void setSort(int column, bool ascending);
    int sortColumn() const { return m_sortColumn; }
    bool sortAscending() const { return m_ascending; }

    // The notes of every task by key, read when the filter first needs them.
    using NotesReader = std::function<QHash<qint64, QString>()>;
    void setFilter(const TaskFilter &filter, const NotesReader &notes);
    void setShowCompleted(bool show);

    // Where the shown rows changed: a row left at REMOVEDAT and one came in
    // at INSERTEDAT (0-based among the shown tasks; -1 for none).
    struct Change
    {
        int removedAt = -1;
        int insertedAt = -1;
    };
    // Row ROW of ROWS (the list query's columns, then the notes) is added
    // or replaces the task of its key.
    Change put(const ResultSet &rows, int row = 0);
    Change remove(qint64 key);
    // Every row of ROWS as put() takes them, at once: the shown order is
    // made afresh instead of row by row.
    void putAll(const ResultSet &rows);

    // Task KEY stays shown whatever the filter and the Show completed choice
    // say, until either changes or the list is read afresh: a task just saved
    // does not vanish under the user's eyes.
    void keepShown(qint64 key);

    int shownCount() const { return int(m_shown.size()); }
    // The shown position of task KEY; -1 when it is not shown.
    int shownIndexOf(qint64 key) const;
    qint64 shownKey(int index) const { return m_entries[size_t(m_shown[size_t(index)])].key; }
    // Tasks listed, shown or not.
    int taskCount() const { return m_taskCount; }

    QString text(int row, int col) const override;
    QRgb foreColor(int row, int col) const override;
    QRgb backColor(int row, int col) const override;
    bool struckOut(int row, int col) const override;

private:
    struct Entry
    {
        qint64 key = 0;
        int row = 0;      // in the base result, or in the own rows
        bool own = false; // from m_own instead of m_base
        bool removed = false;
        bool completed = false;
        quint32 due = 0; // index of its due date's text
    };
    const ResultSet &source(const Entry &e) const { return e.own ? m_own : m_base; }
    const Entry *shownEntry(int row) const;
    bool isTaskCell(int row, int col) const;
    Entry makeEntry(const ResultSet &rs, int row, bool own);
    quint32 dueIndex(const ResultSet &rs, int row);
    bool visible(int entry);
    // Takes task KEY out of the list; where it was shown.
    Change take(qint64 key);
    // Appends row ROW of ROWS as an own entry; its index.
    int append(const ResultSet &rows, int row);
    const QString &folded(int entry);
    void foldAll();
    // Whether entry A comes before entry B.
    bool before(int a, int b);
    const QCollatorSortKey &sortKey(int entry);
    void rebuildShown();
    int findEntry(qint64 key) const;

    QStringList m_headers;
    QDate m_today;
    ResultSet m_base;
    ResultSet m_own;
    std::vector<Entry> m_entries;
    std::vector<int> m_shown;
    int m_taskCount = 0;

    std::vector<QString> m_dueTexts;
    std::vector<bool> m_overdue; // per due text
    QHash<QByteArray, quint32> m_knownDue;

    int m_sortColumn = 0;
    bool m_ascending = true;
    QCollator m_collator;
    std::vector<std::optional<QCollatorSortKey>> m_keys;

    TaskFilter m_filter;
    NotesReader m_notes;
    bool m_showCompleted = true;
    QSet<qint64> m_kept;
    // Per entry: subject, notes and category folded; filled on first use.
    std::vector<QString> m_folded;
};
