#pragma once

#include <QDateTime>
#include <QString>
#include <optional>

class Connection;

// The CalDAV account and chosen task list of this database. The password is
// not here: it lives in the system's keychain.
struct SyncAccount
{
    QString serverUrl;
    QString userName;
    QString listHref;
    QString listName;
    QString syncToken;      // empty: none yet, or the server keeps none
    QDateTime lastSyncTime; // wall clock, as DateText keeps it; invalid: never synced
    QString lastSyncResult; // in plain words, as shown to the user
    int intervalMinutes = defaultIntervalMinutes;

    static constexpr int defaultIntervalMinutes = 15;
    static constexpr int longestIntervalMinutes = 24 * 60;
};

namespace SyncAccountStore {

std::optional<SyncAccount> read(Connection &connection);
// Sets the account; the sync state of a different server, user or list is
// dropped with it, since its hrefs and tokens mean nothing elsewhere.
void write(Connection &connection, const SyncAccount &account);
// After a sync: the token to use next time, when, and how it went.
void recordSync(Connection &connection, const QString &syncToken, const QDateTime &when, const QString &result);
// The next sync is a first sync: it matches tasks by UID and sends no
// deletions. For a file put back from a backup or a safety copy, whose
// sync state may be older than the server's.
void startOver(Connection &connection);
// No account any more; every task's sync state goes with it.
void forget(Connection &connection);

} // namespace SyncAccountStore
