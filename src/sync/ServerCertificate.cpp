/*
 * Turns a certificate and the TLS errors reported for it into a ServerCertificate the user can
 * judge. Its SHA-256 fingerprint is the identity that an acceptance is tied to.
 */
#include "sync/ServerCertificate.h"

#include "sync/DavText.h"

#include <QCryptographicHash>
#include <QSslCertificate>
#include <QSslError>

ServerCertificate ServerCertificate::describe(const QString &server, const QSslCertificate &certificate,
                                              const QList<QSslError> &errors)
{
    ServerCertificate described;
    described.server = server;
    // A null certificate leaves the fingerprint, the names and the expiry empty, so only the
    // server and the problems are filled in.
    if (!certificate.isNull()) {
        described.sha256 = fingerprint(certificate);
        // The server chose these names: shown as plain text only.
        described.subject = DavText::shown(certificate.subjectDisplayName());
        described.issuer = DavText::shown(certificate.issuerDisplayName());
        described.expires = certificate.expiryDate();
    }
    for (const QSslError &error : errors) {
        // The same fault may be reported for each certificate of the chain.
        const QString text = error.errorString();
        if (!described.problems.contains(text))
            described.problems << text;
    }
    return described;
}

QString ServerCertificate::fingerprint(const QSslCertificate &certificate)
{
    if (certificate.isNull())
        return {};
    // The digest is written as hex with a colon between bytes, then upper-cased, so 32 digest
    // bytes give 64 digits and 31 colons, 95 characters in all.
    return QString::fromLatin1(certificate.digest(QCryptographicHash::Sha256).toHex(':').toUpper());
}
