/*
 * Removes tasks together with every row that hangs off them, and can put them back. capture()
 * copies into a Snapshot the rows of TaskMaster, of each other table with a TaskId column, and of
 * each table with a ReminderId column (reached through the tasks' ReminderMaster rows). remove()
 * deletes those same rows, and restore() inserts a snapshot's rows again. Tables and columns are
 * found from the file's schema on each call, so tables this code never names are included. taken()
 * lists tasks whose unique values are now held by other rows, and without() drops such tasks from
 * a snapshot before a restore.
 */
#include "store/TaskRows.h"

#include "store/Connection.h"
#include "store/DbError.h"
#include "store/Transaction.h"

#include <algorithm>
#include <QHash>
#include <QSet>
#include <optional>

namespace {

// Well below every SQLite build's limit on bound values.
constexpr qsizetype keysPerStatement = 500;

const QString taskTable = QStringLiteral("TaskMaster");
const QString reminderTable = QStringLiteral("ReminderMaster");

// Names come from the file's schema, never from the user; quoted all the same.
QString quoted(const QString &name)
{
    // Doubling each quote and wrapping the whole name in double quotes makes any name an
    // identifier; a"b becomes "a""b".
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

QStringList columnsOf(Connection &connection, const QString &table)
{
    const ResultSet info = connection.query(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table});
    QStringList columns;
    for (int r = 0; r < info.rowCount(); ++r)
        columns << info.value(r, 0).toString();
    return columns;
}

QStringList tablesWithColumn(Connection &connection, const QString &column, const QStringList &except)
{
    // The LIKE escapes the underscore, which would otherwise match any character, so only names
    // that really start with "sqlite_" are skipped. Column names match without regard to case, and
    // ORDER BY fixes the order in which tables are handled.
    const ResultSet tables = connection.query(QStringLiteral(
        "SELECT m.name FROM sqlite_master m WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"
        " AND EXISTS (SELECT 1 FROM pragma_table_info(m.name) c WHERE c.name = ? COLLATE NOCASE)"
        " ORDER BY m.name"),
        {column});
    QStringList names;
    for (int r = 0; r < tables.rowCount(); ++r) {
        const QString name = tables.value(r, 0).toString();
        // The EXCEPT list holds tables handled elsewhere, so a table with both a TaskId and a
        // ReminderId column is captured and deleted only once.
        if (!except.contains(name, Qt::CaseInsensitive))
            names << name;
    }
    return names;
}

// Gives COUNT comma-separated placeholders: 3 gives "?, ?, ?", and 0 gives an empty string.
QString marks(qsizetype count)
{
    QString text;
    for (qsizetype i = 0; i < count; ++i)
        text += i == 0 ? QStringLiteral("?") : QStringLiteral(", ?");
    return text;
}

// Runs SQLPREFIX "IN (...)" over KEYS in slices.
template<typename Each>
void inSlices(const QList<qint64> &keys, Each each)
{
    // 1200 keys run as three statements of 500, 500 and 200 keys, and an empty list runs none.
    for (qsizetype from = 0; from < keys.size(); from += keysPerStatement) {
        QVariantList values;
        for (const qint64 key : keys.mid(from, keysPerStatement))
            values << key;
        each(marks(values.size()), values);
    }
}

void captureTable(Connection &connection, TaskRows::Snapshot &snapshot, const QString &table, const QString &keyColumn,
                  const QList<qint64> &keys)
{
    // Columns are read first, and the SELECT lists them in that order, so each captured row lines
    // up with the names.
    TaskRows::Table rows{table, columnsOf(connection, table), {}};
    QString select;
    for (const QString &column : std::as_const(rows.columns))
        select += (select.isEmpty() ? QString() : QStringLiteral(", ")) + quoted(column);
    inSlices(keys, [&](const QString &in, const QVariantList &values) {
        const ResultSet rs = connection.query(QStringLiteral("SELECT ") + select + QStringLiteral(" FROM ")
                                                  + quoted(table) + QStringLiteral(" WHERE ") + quoted(keyColumn)
                                                  + QStringLiteral(" IN (") + in + QLatin1Char(')'),
                                              values);
        // Rows from every slice go into one Table, so each table appears once in the snapshot
        // however many keys there are.
        for (int r = 0; r < rs.rowCount(); ++r) {
            QVariantList row;
            for (int c = 0; c < rs.columnCount(); ++c)
                row << rs.value(r, c);
            rows.rows << row;
        }
    });
    snapshot.tables << rows;
}

// Tables keyed by ReminderId have no TaskId to match, so their rows are found through the reminder
// ids of the given tasks.
QList<qint64> reminderIdsOf(Connection &connection, const QList<qint64> &taskIds)
{
    QList<qint64> ids;
    inSlices(taskIds, [&](const QString &in, const QVariantList &values) {
        const ResultSet rs = connection.query(
            QStringLiteral("SELECT ReminderId FROM ReminderMaster WHERE TaskId IN (") + in + QLatin1Char(')'), values);
        for (int r = 0; r < rs.rowCount(); ++r)
            ids << rs.value(r, 0).toLongLong();
    });
    return ids;
}

void deleteWhereIn(Connection &connection, const QString &table, const QString &keyColumn, const QList<qint64> &keys)
{
    inSlices(keys, [&](const QString &in, const QVariantList &values) {
        connection.execute(QStringLiteral("DELETE FROM ") + quoted(table) + QStringLiteral(" WHERE ")
                               + quoted(keyColumn) + QStringLiteral(" IN (") + in + QLatin1Char(')'),
                           values);
    });
}

// The columns of TABLE that hold a value no two rows may share: a primary
// key or a unique index of one column.
QStringList uniqueColumns(Connection &connection, const QString &table)
{
    // A primary key over several columns is left out, because each column is checked on its own
    // below.
    QStringList columns;
    const ResultSet keys =
        connection.query(QStringLiteral("SELECT name FROM pragma_table_info(?) WHERE pk > 0"), {table});
    if (keys.rowCount() == 1)
        columns << keys.value(0, 0).toString();
    const ResultSet indexes =
        connection.query(QStringLiteral("SELECT name FROM pragma_index_list(?) WHERE \"unique\" = 1"), {table});
    for (int r = 0; r < indexes.rowCount(); ++r) {
        const ResultSet parts =
            connection.query(QStringLiteral("SELECT name FROM pragma_index_info(?)"), {indexes.value(r, 0)});
        if (parts.rowCount() == 1 && !columns.contains(parts.value(0, 0).toString(), Qt::CaseInsensitive))
            columns << parts.value(0, 0).toString();
    }
    return columns;
}

// The task each reminder row of SNAPSHOT belongs to.
QHash<QString, qint64> reminderTasks(const TaskRows::Snapshot &snapshot)
{
    // The keys are reminder ids as text, the same form taskOfRow() uses to look them up.
    QHash<QString, qint64> tasks;
    for (const TaskRows::Table &table : snapshot.tables) {
        if (table.name.compare(reminderTable, Qt::CaseInsensitive) != 0)
            continue;
        const qsizetype reminder = table.columns.indexOf(QStringLiteral("ReminderId"));
        const qsizetype task = table.columns.indexOf(QStringLiteral("TaskId"));
        for (const QVariantList &row : table.rows)
            tasks.insert(row.value(reminder).toString(), row.value(task).toLongLong());
    }
    return tasks;
}

// The task a row of TABLE belongs to: by its TaskId, or by its reminder row.
std::optional<qint64> taskOfRow(const TaskRows::Table &table, const QVariantList &row,
                                const QHash<QString, qint64> &reminderTasks)
{
    // A row with a TaskId column gives its task directly; any other row is traced through its
    // ReminderId to a captured ReminderMaster row.
    const qsizetype task = table.columns.indexOf(QStringLiteral("TaskId"));
    if (task >= 0)
        return row.value(task).toLongLong();
    const qsizetype reminder = table.columns.indexOf(QStringLiteral("ReminderId"));
    const auto found = reminderTasks.constFind(row.value(reminder).toString());
    // A row with neither column, or one whose reminder is not in the snapshot, belongs to no task.
    return reminder >= 0 && found != reminderTasks.cend() ? std::optional<qint64>(*found) : std::nullopt;
}

} // namespace

namespace TaskRows {

QStringList tablesByTask(Connection &connection)
{
    // TaskMaster is excluded because capture() and remove() handle it separately.
    return tablesWithColumn(connection, QStringLiteral("TaskId"), {taskTable});
}

QStringList tablesByReminder(Connection &connection)
{
    // ReminderMaster has a TaskId column, so it falls under tablesByTask() and is excluded here
    // along with TaskMaster.
    return tablesWithColumn(connection, QStringLiteral("ReminderId"), tablesByTask(connection) << taskTable);
}

Snapshot capture(Connection &connection, const QList<qint64> &taskIds)
{
    Snapshot snapshot;
    snapshot.taskIds = taskIds;
    // The ids are kept even when the snapshot is empty, so it still records what was asked for.
    if (taskIds.isEmpty())
        return snapshot;
    captureTable(connection, snapshot, taskTable, QStringLiteral("TaskId"), taskIds);
    for (const QString &table : tablesByTask(connection))
        captureTable(connection, snapshot, table, QStringLiteral("TaskId"), taskIds);
    const QStringList byReminder = tablesByReminder(connection);
    if (!byReminder.isEmpty()) {
        // The reminder ids are read from ReminderMaster as it stands, so the ReminderId tables
        // hold the rows of these tasks' reminders.
        const QList<qint64> reminderIds = reminderIdsOf(connection, taskIds);
        for (const QString &table : byReminder)
            captureTable(connection, snapshot, table, QStringLiteral("ReminderId"), reminderIds);
    }
    return snapshot;
}

void remove(Connection &connection, const QList<qint64> &taskIds)
{
    if (taskIds.isEmpty())
        return;
    // Every delete runs inside one Transaction, which is committed only after the last table.
    Transaction transaction(connection);
    // ReminderId tables go first: their rows are found through ReminderMaster, and
    // ReminderMaster's rows are deleted with the other TaskId tables below.
    const QStringList byReminder = tablesByReminder(connection);
    if (!byReminder.isEmpty()) {
        const QList<qint64> reminderIds = reminderIdsOf(connection, taskIds);
        for (const QString &table : byReminder)
            deleteWhereIn(connection, table, QStringLiteral("ReminderId"), reminderIds);
    }
    deleteWhereIn(connection, taskTable, QStringLiteral("TaskId"), taskIds);
    for (const QString &table : tablesByTask(connection))
        deleteWhereIn(connection, table, QStringLiteral("TaskId"), taskIds);
    transaction.commit();
}

void restore(Connection &connection, const Snapshot &snapshot)
{
    // Tables are refilled in the order they were captured: TaskMaster, then the TaskId tables,
    // then the ReminderId tables.
    Transaction transaction(connection);
    for (const Table &table : snapshot.tables) {
        QString columns;
        for (const QString &column : table.columns)
            columns += (columns.isEmpty() ? QString() : QStringLiteral(", ")) + quoted(column);
        const QString insert = QStringLiteral("INSERT INTO ") + quoted(table.name) + QStringLiteral(" (") + columns
            + QStringLiteral(") VALUES (") + marks(table.columns.size()) + QLatin1Char(')');
        for (const QVariantList &row : table.rows)
            connection.execute(insert, row);
    }
    transaction.commit();
}

QList<qint64> taken(Connection &connection, const Snapshot &snapshot)
{
    const QHash<QString, qint64> byReminder = reminderTasks(snapshot);
    QSet<qint64> tasks;
    for (const Table &table : snapshot.tables) {
        // For each single-column unique column of each captured table, this asks which captured
        // values already exist in that table now.
        for (const QString &column : uniqueColumns(connection, table.name)) {
            const qsizetype at = table.columns.indexOf(column);
            if (at < 0)
                continue;
            // The values present now, asked for in slices.
            QSet<QString> present;
            // Values are sent in slices, like keys elsewhere, to stay within the limit on bound
            // values per statement.
            for (qsizetype from = 0; from < table.rows.size(); from += keysPerStatement) {
                QVariantList values;
                for (const QVariantList &row : table.rows.mid(from, keysPerStatement))
                    values << row.value(at);
                const ResultSet rs = connection.query(QStringLiteral("SELECT ") + quoted(column)
                                                          + QStringLiteral(" FROM ") + quoted(table.name)
                                                          + QStringLiteral(" WHERE ") + quoted(column)
                                                          + QStringLiteral(" IN (") + marks(values.size())
                                                          + QLatin1Char(')'),
                                                      values);
                for (int r = 0; r < rs.rowCount(); ++r)
                    present.insert(rs.value(r, 0).toString());
            }
            for (const QVariantList &row : table.rows) {
                // Values are compared as text. Nulls are skipped, since SQLite lets any number of
                // rows hold null in a unique column.
                if (!row.value(at).isNull() && present.contains(row.value(at).toString())) {
                    if (const std::optional<qint64> task = taskOfRow(table, row, byReminder))
                        tasks.insert(*task);
                }
            }
        }
    }
    // The list is sorted so callers always see the same order.
    QList<qint64> list = tasks.values();
    std::sort(list.begin(), list.end());
    return list;
}

// The snapshot is taken by value, so the caller's copy is left unchanged.
Snapshot without(Snapshot snapshot, const QList<qint64> &taskIds)
{
    if (taskIds.isEmpty())
        return snapshot;
    const QSet<qint64> gone(taskIds.cbegin(), taskIds.cend());
    const QHash<QString, qint64> byReminder = reminderTasks(snapshot);
    for (Table &table : snapshot.tables) {
        // byReminder is built before any row is dropped, so a ReminderId row is still traced to
        // its task even when its ReminderMaster row goes in the same pass.
        table.rows.removeIf([&](const QVariantList &row) {
            const std::optional<qint64> task = taskOfRow(table, row, byReminder);
            return task && gone.contains(*task);
        });
    }
    // The ids are dropped as well, so the result names only the tasks it still holds.
    snapshot.taskIds.removeIf([&](qint64 id) { return gone.contains(id); });
    return snapshot;
}

} // namespace TaskRows
