#pragma once

#include <QHash>
#include <QString>

class Connection;

// The server certificates the user accepted although they failed the
// system's checks (a self-signed server, say), one per server: "host:port"
// to the SHA-256 fingerprint of that server's own certificate. They belong
// to the database, like the account. Kept in a table of its own,
//   SyncTrustedCertificate(Server TEXT PRIMARY KEY, Sha256 TEXT NOT NULL)
// made in a transaction when missing.
namespace TrustedCertificateStore {

QHash<QString, QString> read(Connection &connection);
// Accepts the certificate with fingerprint SHA256 for SERVER, in place of
// any accepted for it before.
void accept(Connection &connection, const QString &server, const QString &sha256);

} // namespace TrustedCertificateStore
