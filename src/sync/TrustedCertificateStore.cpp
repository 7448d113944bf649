/*
 * Keeps the server certificate fingerprints the user accepted in the SyncTrustedCertificate table,
 * one row per server. read only queries, and returns an empty hash when the table does not exist.
 * accept first creates the table through ensureTable, then upserts, so a second accept for the
 * same server replaces the stored fingerprint.
 */
#include "sync/TrustedCertificateStore.h"

#include "store/Connection.h"
#include "store/Transaction.h"

namespace {

// Checks sqlite_master first, so the transaction is opened only when the table is missing.
void ensureTable(Connection &connection)
{
    const ResultSet present = connection.query(
        QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'SyncTrustedCertificate'"));
    if (!present.isEmpty())
        return;
    Transaction transaction(connection);
    connection.execute(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS SyncTrustedCertificate (Server TEXT PRIMARY KEY, Sha256 TEXT NOT NULL)"));
    transaction.commit();
}

} // namespace

namespace TrustedCertificateStore {

QHash<QString, QString> read(Connection &connection)
{
    // Reading never writes: without the table nothing was accepted.
    if (connection.query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table'"
                                        " AND name = 'SyncTrustedCertificate'"))
            .isEmpty())
        return {};
    const ResultSet rs = connection.query(QStringLiteral("SELECT Server, Sha256 FROM SyncTrustedCertificate"));
    QHash<QString, QString> trusted;
    // Column 0 becomes the key and column 1 its fingerprint. The primary key keeps the keys
    // distinct.
    for (int row = 0; row < rs.rowCount(); ++row)
        trusted.insert(rs.value(row, 0).toString(), rs.value(row, 1).toString());
    return trusted;
}

void accept(Connection &connection, const QString &server, const QString &sha256)
{
    ensureTable(connection);
    connection.execute(QStringLiteral("INSERT INTO SyncTrustedCertificate (Server, Sha256) VALUES (?, ?)"
                                      " ON CONFLICT (Server) DO UPDATE SET Sha256 = excluded.Sha256"),
                       {server, sha256});
}

} // namespace TrustedCertificateStore
