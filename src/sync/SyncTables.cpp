/*
 * Creates the three sync tables and their two triggers where any is missing, and adds
 * IntervalMinutes to an older SyncAccount. Deleting a SyncTask row copies its href, tag and synced
 * copy into SyncRemoved, and inserting a row with that href removes the copy, so a deleted task
 * stays known by href.
 */
#include "sync/SyncTables.h"

#include "store/Connection.h"
#include "store/Transaction.h"

namespace {

const QStringList &names()
{
    static const QStringList tables = {QStringLiteral("SyncAccount"), QStringLiteral("SyncTask"),
                                       QStringLiteral("SyncRemoved")};
    return tables;
}

const QStringList &createStatements()
{
    // CHECK (AccountId = 1) allows at most one account row per file.
    static const QStringList statements = {
        QStringLiteral("CREATE TABLE IF NOT EXISTS SyncAccount (AccountId INTEGER PRIMARY KEY CHECK (AccountId = 1),"
                       " ServerUrl TEXT NOT NULL, UserName TEXT NOT NULL, ListHref TEXT, ListName TEXT,"
                       " SyncToken TEXT, LastSyncTime TEXT, LastSyncResult TEXT, IntervalMinutes INTEGER)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS SyncTask (TaskId INTEGER PRIMARY KEY, Href TEXT NOT NULL UNIQUE,"
                       " ETag TEXT, SyncedCopy TEXT)"),
        QStringLiteral("CREATE TABLE IF NOT EXISTS SyncRemoved (Href TEXT PRIMARY KEY, ETag TEXT, SyncedCopy TEXT)"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS SyncTask_Removed AFTER DELETE ON SyncTask BEGIN"
                       " INSERT OR REPLACE INTO SyncRemoved (Href, ETag, SyncedCopy)"
                       " VALUES (old.Href, old.ETag, old.SyncedCopy); END"),
        QStringLiteral("CREATE TRIGGER IF NOT EXISTS SyncTask_Back AFTER INSERT ON SyncTask BEGIN"
                       " DELETE FROM SyncRemoved WHERE Href = new.Href; END"),
    };
    return statements;
}

} // namespace

namespace SyncTables {

void ensure(Connection &connection)
{
    // Three tables plus two triggers give a count of five when all are present.
    const ResultSet present = connection.query(
        QStringLiteral("SELECT count(*) FROM sqlite_master WHERE (type = 'table' AND name IN (?, ?, ?))"
                       " OR (type = 'trigger' AND name IN ('SyncTask_Removed', 'SyncTask_Back'))"),
        {names()[0], names()[1], names()[2]});
    const auto hasInterval = [&connection] {
        return !connection
                    .query(QStringLiteral("SELECT 1 FROM pragma_table_info('SyncAccount') WHERE name = 'IntervalMinutes'"))
                    .isEmpty();
    };
    // Example: a file with all five objects but no IntervalMinutes counts five, yet hasInterval
    // fails, so it is brought up to date.
    if (present.value(0, 0).toInt() == int(names().size()) + 2 && hasInterval())
        return;
    // IF NOT EXISTS leaves present objects alone, and the transaction keeps a failure from leaving
    // half the schema behind.
    Transaction transaction(connection);
    for (const QString &statement : createStatements())
        connection.execute(statement);
    // A file from before the interval was kept.
    if (!hasInterval())
        connection.execute(QStringLiteral("ALTER TABLE SyncAccount ADD COLUMN IntervalMinutes INTEGER"));
    transaction.commit();
}

} // namespace SyncTables
