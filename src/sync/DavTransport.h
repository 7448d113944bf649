#pragma once

#include "sync/DavError.h"
#include "sync/DavOrigin.h"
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
// at all (refused address, network, time-out, an answer too large); an HTTP
// status that is not success is left to the caller, who knows what was asked.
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
// authentication and a time-out for the whole exchange, to the account's
// server only: a request for any other scheme, host or port is not sent at
// all, so neither the password nor a task can go there whatever a server
// answered. Redirects are not followed here: the caller decides. No answer
// is read beyond maxAnswerBytes. HTTPS is checked against the system's
// certificates; a certificate that fails is let through only when it is the
// very one the user accepted for that server, and otherwise ends the
// request with a Certificate error describing it.
class DavTransport : public QObject
{
    Q_OBJECT
public:
    using Headers = QList<std::pair<QByteArray, QByteArray>>;
    using Done = std::function<void(const DavAnswer &)>;

    // Far more than a calendar-multiget of ten thousand tasks.
    static constexpr qint64 maxAnswerBytes = 64 * 1024 * 1024;

    explicit DavTransport(QObject *parent = nullptr);
    // Requests still under way end without their callbacks.
    ~DavTransport() override;

    // The server whose origin every request must be on, and its user.
    void setAccount(const QUrl &server, const QString &user, const QString &password);
    const DavOrigin &origin() const { return m_origin; }
    void setTimeoutMs(int ms) { m_timeoutMs = ms; }
    int timeoutMs() const { return m_timeoutMs; }
    // The certificates the user accepted: "host:port" (ServerUrl::hostAndPort)
    // to the SHA-256 fingerprint of that server's own certificate.
    void setTrustedCertificates(const QHash<QString, QString> &serverToSha256) { m_trusted = serverToSha256; }

    // DONE always runs later from the event loop, never inside send().
    // REQUEST names what is asked in messages.
    void send(DavRequest request, const QByteArray &verb, const QUrl &url, const Headers &headers,
              const QByteArray &body, Done done);

    // A request whose answer must be a 207 Multi-Status: any other status,
    // or a text that cannot be read, comes back as the error.
    using MultistatusDone = std::function<void(const DavError &, const Multistatus &, const DavAnswer &)>;
    void multistatus(DavRequest request, const QByteArray &verb, const QUrl &url, const QByteArray &depth,
                     const QByteArray &body, MultistatusDone done);

    static const QByteArray xmlType;

private:
    struct Outcome;
    void refuseLater(const DavError &error, const Done &done);
    void checkCertificate(class QNetworkReply *reply, const QUrl &url, const QList<class QSslError> &errors,
                          Outcome &outcome) const;
    void finish(class QNetworkReply *reply, Outcome &outcome, DavRequest request, const QUrl &url,
                const Done &done);

    QNetworkAccessManager m_network;
    DavOrigin m_origin;
    QByteArray m_authorization;
    QHash<QString, QString> m_trusted;
    int m_timeoutMs = 30000;
};
