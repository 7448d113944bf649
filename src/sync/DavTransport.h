#pragma once

#include "sync/DavError.h"
#include "sync/Multistatus.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>
#include <functional>
#include <utility>

// What came back for one request. An error here is one of getting an answer
// at all (refused address, network, time-out); an HTTP status that is not
// success is left to the caller, who knows what was asked.
struct DavAnswer
{
    DavError error;
    int status = 0;
    QString reason;
    QByteArray body;
    QString etag;     // the ETag header, as sent
    QString location; // the Location header, as sent
};

// Sends one WebDAV request at a time per call, asynchronously, with basic
// authentication and a time-out for the whole exchange. Redirects are not
// followed here: the caller decides, so that credentials never follow one
// to another address unchecked. HTTPS is checked against the system's
// certificates; a certificate that fails is let through only when it is the
// very one the user accepted for that server, and otherwise ends the
// request with a Certificate error describing it.
class DavTransport : public QObject
{
    Q_OBJECT
public:
    using Headers = QList<std::pair<QByteArray, QByteArray>>;
    using Done = std::function<void(const DavAnswer &)>;

    explicit DavTransport(QObject *parent = nullptr);
    // Requests still under way end without their callbacks.
    ~DavTransport() override;

    void setCredentials(const QString &user, const QString &password);
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    int timeoutMs() const { return m_timeoutMs; }
    // The certificates the user accepted: "host:port" (ServerUrl::hostAndPort)
    // to the SHA-256 fingerprint of that server's own certificate.
    void setTrustedCertificates(const QHash<QString, QString> &serverToSha256) { m_trusted = serverToSha256; }

    // DONE always runs later from the event loop, never inside send().
    void send(const QByteArray &verb, const QUrl &url, const Headers &headers, const QByteArray &body, Done done);

    // A request whose answer must be a 207 Multi-Status: any other status,
    // or a text that cannot be read, comes back as the error. WHAT names the
    // request in messages.
    using MultistatusDone = std::function<void(const DavError &, const Multistatus &, const DavAnswer &)>;
    void multistatus(const QByteArray &verb, const QUrl &url, const QByteArray &depth, const QByteArray &body,
                     const QString &what, MultistatusDone done);

    static const QByteArray xmlType;

private:
    struct Outcome;
    void checkCertificate(class QNetworkReply *reply, const QUrl &url, const QList<class QSslError> &errors,
                          Outcome &outcome) const;
    void finish(class QNetworkReply *reply, const Outcome &outcome, const QUrl &url, const Done &done);

    QNetworkAccessManager m_network;
    QByteArray m_authorization;
    QHash<QString, QString> m_trusted;
    int m_timeoutMs = 30000;
};
