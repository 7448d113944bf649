#include "store/TaskRows.h"

#include "store/Connection.h"
#include "store/DbError.h"
#include "store/Transaction.h"

namespace {

// Well below every SQLite build's limit on bound values.
constexpr qsizetype keysPerStatement = 500;

const QString taskTable = QStringLiteral("TaskMaster");
const QString reminderTable = QStringLiteral("ReminderMaster");

// Names come from the file's schema, never from the user; quoted all the same.
QString quoted(const QString &name)
{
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
    const ResultSet tables = connection.query(QStringLiteral(
        "SELECT m.name FROM sqlite_master m WHERE m.type = 'table' AND m.name NOT LIKE 'sqlite\\_%' ESCAPE '\\'"
        " AND EXISTS (SELECT 1 FROM pragma_table_info(m.name) c WHERE c.name = ? COLLATE NOCASE)"
        " ORDER BY m.name"),
        {column});
    QStringList names;
    for (int r = 0; r < tables.rowCount(); ++r) {
        const QString name = tables.value(r, 0).toString();
        if (!except.contains(name, Qt::CaseInsensitive))
            names << name;
    }
    return names;
}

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
    TaskRows::Table rows{table, columnsOf(connection, table), {}};
    QString select;
    for (const QString &column : std::as_const(rows.columns))
        select += (select.isEmpty() ? QString() : QStringLiteral(", ")) + quoted(column);
    inSlices(keys, [&](const QString &in, const QVariantList &values) {
        const ResultSet rs = connection.query(QStringLiteral("SELECT ") + select + QStringLiteral(" FROM ")
                                                  + quoted(table) + QStringLiteral(" WHERE ") + quoted(keyColumn)
                                                  + QStringLiteral(" IN (") + in + QLatin1Char(')'),
                                              values);
        for (int r = 0; r < rs.rowCount(); ++r) {
            QVariantList row;
            for (int c = 0; c < rs.columnCount(); ++c)
                row << rs.value(r, c);
            rows.rows << row;
        }
    });
    snapshot.tables << rows;
}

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

} // namespace

namespace TaskRows {

QStringList tablesByTask(Connection &connection)
{
    return tablesWithColumn(connection, QStringLiteral("TaskId"), {taskTable});
}

QStringList tablesByReminder(Connection &connection)
{
    return tablesWithColumn(connection, QStringLiteral("ReminderId"), tablesByTask(connection) << taskTable);
}

Snapshot capture(Connection &connection, const QList<qint64> &taskIds)
{
    Snapshot snapshot;
    snapshot.taskIds = taskIds;
    if (taskIds.isEmpty())
        return snapshot;
    captureTable(connection, snapshot, taskTable, QStringLiteral("TaskId"), taskIds);
    for (const QString &table : tablesByTask(connection))
        captureTable(connection, snapshot, table, QStringLiteral("TaskId"), taskIds);
    const QStringList byReminder = tablesByReminder(connection);
    if (!byReminder.isEmpty()) {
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
    Transaction transaction(connection);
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

} // namespace TaskRows
