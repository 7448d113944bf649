/*
 * Keeps the single sync account row (AccountId 1). It clears the per-task sync state whenever that
 * state stops meaning anything: a new server, user or list, a start-over, or forgetting the
 * account. Steps that touch several tables run in one Transaction, so they land together or not at
 * all.
 */
#include "sync/SyncAccountStore.h"

#include "store/Connection.h"
#include "store/DateText.h"
#include "store/Transaction.h"
#include "sync/SyncTables.h"

namespace {

// A null QString becomes a NULL column, while an empty but non-null one is stored as empty text.
QVariant textOrNull(const QString &text)
{
    return text.isNull() ? QVariant() : QVariant(text);
}

// Every caller runs this inside an open Transaction, so the account change and the dropped state
// commit together.
void dropTaskState(Connection &connection)
{
    // The trigger keeps deletions for the server; these are not deletions.
    connection.execute(QStringLiteral("DELETE FROM SyncTask"));
    connection.execute(QStringLiteral("DELETE FROM SyncRemoved"));
}

} // namespace

namespace SyncAccountStore {

std::optional<SyncAccount> read(Connection &connection)
{
    // Reading never writes: a file that never synced keeps its tables.
    if (connection.query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'SyncAccount'"))
            .isEmpty())
        return std::nullopt;
    SyncTables::ensure(connection);
    const ResultSet rs = connection.query(
        QStringLiteral("SELECT ServerUrl, UserName, ListHref, ListName, SyncToken, LastSyncTime, LastSyncResult,"
                       " IntervalMinutes FROM SyncAccount WHERE AccountId = 1"));
    if (rs.isEmpty())
        return std::nullopt;
    SyncAccount account;
    account.serverUrl = rs.value(0, 0).toString();
    account.userName = rs.value(0, 1).toString();
    account.listHref = rs.value(0, 2).toString();
    account.listName = rs.value(0, 3).toString();
    account.syncToken = rs.value(0, 4).toString();
    // A NULL LastSyncTime leaves lastSyncTime invalid, which the struct reads as never synced.
    if (!rs.isNull(0, 5))
        account.lastSyncTime = DateText::parseStored(rs.value(0, 5).toString());
    account.lastSyncResult = rs.value(0, 6).toString();
    // Nonsense from another program falls back to the default.
    const int interval = rs.value(0, 7).toInt();
    // A stored 0, a negative number, non-numeric text (toInt gives 0) or anything above 1440 keeps
    // the default of 15.
    if (interval >= 1 && interval <= SyncAccount::longestIntervalMinutes)
        account.intervalMinutes = interval;
    return account;
}

void write(Connection &connection, const SyncAccount &account)
{
    SyncTables::ensure(connection);
    Transaction transaction(connection);
    // Read inside the transaction, so the comparison and the upsert see the same row; with no
    // earlier account nothing is dropped.
    const std::optional<SyncAccount> before = read(connection);
    if (before
        && (before->serverUrl != account.serverUrl || before->userName != account.userName
            || before->listHref != account.listHref))
        dropTaskState(connection);
    // An upsert on AccountId 1, so this write never adds a second row. Null strings and an invalid
    // time go in as NULL.
    connection.execute(
        QStringLiteral("INSERT INTO SyncAccount (AccountId, ServerUrl, UserName, ListHref, ListName, SyncToken,"
                       " LastSyncTime, LastSyncResult, IntervalMinutes) VALUES (1, ?, ?, ?, ?, ?, ?, ?, ?)"
                       " ON CONFLICT (AccountId) DO UPDATE SET ServerUrl = excluded.ServerUrl,"
                       " UserName = excluded.UserName, ListHref = excluded.ListHref, ListName = excluded.ListName,"
                       " SyncToken = excluded.SyncToken, LastSyncTime = excluded.LastSyncTime,"
                       " LastSyncResult = excluded.LastSyncResult, IntervalMinutes = excluded.IntervalMinutes"),
        {account.serverUrl, account.userName, textOrNull(account.listHref), textOrNull(account.listName),
         textOrNull(account.syncToken),
         account.lastSyncTime.isValid() ? QVariant(DateText::toStored(account.lastSyncTime)) : QVariant(),
         textOrNull(account.lastSyncResult), account.intervalMinutes});
    transaction.commit();
}

void recordSync(Connection &connection, const QString &syncToken, const QDateTime &when, const QString &result)
{
    SyncTables::ensure(connection);
    // Touches only the token, time and result columns, and changes nothing when there is no
    // account row. A null token is stored as NULL, but the result always as text.
    connection.execute(QStringLiteral("UPDATE SyncAccount SET SyncToken = ?, LastSyncTime = ?, LastSyncResult = ?"
                                      " WHERE AccountId = 1"),
                       {textOrNull(syncToken), DateText::toStored(when), result});
}

void startOver(Connection &connection)
{
    // A file that never synced has no state to start over, and stays as it is.
    if (!read(connection))
        return;
    // Reached only with an account row present, since read also returns nothing for a table that
    // lacks the row.
    Transaction transaction(connection);
    // With the token cleared and SyncTask emptied, the engine sees an empty SyncTask table and
    // treats the next sync as a first one, listing everything.
    connection.execute(QStringLiteral("UPDATE SyncAccount SET SyncToken = NULL"));
    dropTaskState(connection);
    transaction.commit();
}

void forget(Connection &connection)
{
    // ensure runs first, so forgetting also works on a file whose sync tables were never created.
    SyncTables::ensure(connection);
    Transaction transaction(connection);
    connection.execute(QStringLiteral("DELETE FROM SyncAccount"));
    dropTaskState(connection);
    transaction.commit();
}

} // namespace SyncAccountStore
