#pragma once

#include "sync/DavError.h"
#include "sync/Multistatus.h"

#include <QByteArray>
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
// to another address unchecked.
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
    void finish(class QNetworkReply *reply, bool timedOut, const QUrl &url, const Done &done);

    QNetworkAccessManager m_network;
    QByteArray m_authorization;
    int m_timeoutMs = 30000;
};
