/*
 * Reads and writes the per-task sync state in the SyncTask and SyncRemoved tables through a
 * Connection, and the lookups and writes first call SyncTables::ensure. All lookups share one
 * SELECT prefix and one row-to-struct conversion, so byTask, byHref and all read the same columns
 * in the same order. known merges href and ETag pairs from both tables. forgetTask and forgetHref
 * clear both tables inside one Transaction, so a task's state and its pending server deletion go
 * together. forUndo filters a deletion snapshot against SyncRemoved before an undo puts it back.
 */
#include "sync/SyncTaskStore.h"

#include "store/Connection.h"
#include "store/Transaction.h"
#include "sync/SyncTables.h"

namespace {

// tasks() reads these columns by index: 0 TaskId, 1 Href, 2 ETag, 3 SyncedCopy. Callers append
// their own WHERE or ORDER BY clause.
const QString selectTasks = QStringLiteral("SELECT TaskId, Href, ETag, SyncedCopy FROM SyncTask");

// Builds one SyncedTask per result row, in row order. An empty result gives an empty list.
QList<SyncedTask> tasks(const ResultSet &rs)
{
    QList<SyncedTask> list;
    for (int r = 0; r < rs.rowCount(); ++r)
        list << SyncedTask{rs.value(r, 0).toLongLong(), rs.value(r, 1).toString(), rs.value(r, 2).toString(),
                           rs.value(r, 3).toString()};
    return list;
}

// Keeps only the first row when several match, and gives nullopt when none do.
std::optional<SyncedTask> first(const ResultSet &rs)
{
    const QList<SyncedTask> list = tasks(rs);
    return list.isEmpty() ? std::nullopt : std::optional<SyncedTask>(list.first());
}

} // namespace

namespace SyncTaskStore {

std::optional<SyncedTask> byTask(Connection &connection, qint64 taskId)
{
    SyncTables::ensure(connection);
    return first(connection.query(selectTasks + QStringLiteral(" WHERE TaskId = ?"), {taskId}));
}

std::optional<SyncedTask> byHref(Connection &connection, const QString &href)
{
    SyncTables::ensure(connection);
    return first(connection.query(selectTasks + QStringLiteral(" WHERE Href = ?"), {href}));
}

QList<SyncedTask> all(Connection &connection)
{
    SyncTables::ensure(connection);
    return tasks(connection.query(selectTasks + QStringLiteral(" ORDER BY TaskId")));
}

// Live tasks are inserted before removed ones, so both kinds of href count as known versions.
KnownVersions known(Connection &connection)
{
    KnownVersions versions;
    for (const SyncedTask &task : all(connection))
        versions.insert(task.href, task.etag);
    for (const RemovedTask &task : removed(connection))
        versions.insert(task.href, task.etag);
    return versions;
}

void put(Connection &connection, const SyncedTask &task)
{
    SyncTables::ensure(connection);
    // An upsert, not a replace: a replace would delete first and leave a
    // deletion behind for the server.
    connection.execute(QStringLiteral("INSERT INTO SyncTask (TaskId, Href, ETag, SyncedCopy) VALUES (?, ?, ?, ?)"
                                      " ON CONFLICT (TaskId) DO UPDATE SET Href = excluded.Href,"
                                      " ETag = excluded.ETag, SyncedCopy = excluded.SyncedCopy"),
                       {task.taskId, task.href, task.etag, task.syncedCopy});
}

// Reads the href before the SyncTask row goes, because the SyncRemoved row can only be found by
// href. With no SyncTask row for the id, SyncRemoved is left untouched.
void forgetTask(Connection &connection, qint64 taskId)
{
    SyncTables::ensure(connection);
    Transaction transaction(connection);
    const std::optional<SyncedTask> task = byTask(connection, taskId);
    connection.execute(QStringLiteral("DELETE FROM SyncTask WHERE TaskId = ?"), {taskId});
    if (task)
        connection.execute(QStringLiteral("DELETE FROM SyncRemoved WHERE Href = ?"), {task->href});
    transaction.commit();
}

QList<RemovedTask> removed(Connection &connection)
{
    SyncTables::ensure(connection);
    // Ordered by Href, so callers see the pending deletions in a stable order.
    const ResultSet rs = connection.query(QStringLiteral("SELECT Href, ETag, SyncedCopy FROM SyncRemoved ORDER BY Href"));
    QList<RemovedTask> list;
    for (int r = 0; r < rs.rowCount(); ++r)
        list << RemovedTask{rs.value(r, 0).toString(), rs.value(r, 1).toString(), rs.value(r, 2).toString()};
    return list;
}

void forgetRemoved(Connection &connection, const QString &href)
{
    SyncTables::ensure(connection);
    connection.execute(QStringLiteral("DELETE FROM SyncRemoved WHERE Href = ?"), {href});
}

// Needs no lookup, unlike forgetTask, because both tables carry Href.
void forgetHref(Connection &connection, const QString &href)
{
    SyncTables::ensure(connection);
    Transaction transaction(connection);
    connection.execute(QStringLiteral("DELETE FROM SyncTask WHERE Href = ?"), {href});
    connection.execute(QStringLiteral("DELETE FROM SyncRemoved WHERE Href = ?"), {href});
    transaction.commit();
}

bool isEmpty(Connection &connection)
{
    SyncTables::ensure(connection);
    // UNION ALL with LIMIT 1 stops at the first row from either table, so an empty result means
    // both tables are empty.
    return connection.query(QStringLiteral("SELECT 1 FROM SyncTask UNION ALL SELECT 1 FROM SyncRemoved LIMIT 1"))
        .isEmpty();
}

// Edits the copy passed in. A table named SyncTask in any letter case keeps only the rows whose
// href still has a SyncRemoved entry, meaning their deletion has not been sent. Example: rows with
// hrefs a and b, and SyncRemoved holding only a, leave just row a. Tables with other names pass
// through unchanged.
TaskRows::Snapshot forUndo(Connection &connection, TaskRows::Snapshot deleted)
{
    for (TaskRows::Table &table : deleted.tables) {
        if (table.name.compare(QLatin1String("SyncTask"), Qt::CaseInsensitive) != 0)
            continue;
        const qsizetype href = table.columns.indexOf(QStringLiteral("Href"));
        // A SyncTask table without an Href column is left whole.
        if (href < 0)
            continue;
        table.rows.removeIf([&](const QVariantList &row) {
            return connection.query(QStringLiteral("SELECT 1 FROM SyncRemoved WHERE Href = ?"), {row.value(href)})
                       .rowCount() == 0;
        });
    }
    return deleted;
}

} // namespace SyncTaskStore
