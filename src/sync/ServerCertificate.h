#pragma once

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

class QSslCertificate;
class QSslError;

// A server's certificate that did not pass the checks against the system's
// certificates, as the user sees it before deciding to accept it for that
// server. An acceptance holds for this one certificate: a new one is asked
// about again.
struct ServerCertificate
{
    QString server;       // host:port, what an acceptance is kept under
    QString sha256;       // of the server's own certificate, "AB:CD:..."
    QString subject;      // whom it was issued to
    QString issuer;       // who issued it
    QDateTime expires;
    QStringList problems; // what the checks found, in plain words, each once

    static ServerCertificate describe(const QString &server, const QSslCertificate &certificate,
                                      const QList<QSslError> &errors);
    // The SHA-256 digest of the certificate's DER form, as colon-separated
    // upper-case hex (the form `openssl x509 -fingerprint -sha256` shows).
    static QString fingerprint(const QSslCertificate &certificate);
};
