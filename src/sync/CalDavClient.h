#pragma once

#include "sync/CalDavTypes.h"
#include "sync/DavTransport.h"

#include <QObject>
#include <functional>

// The CalDAV operations a two-way sync of tasks needs, over one account.
// Every operation is asynchronous: its callback runs later from the event
// loop, once, with an error or the result. Hrefs are paths on the server:
// one a server names on another scheme, host or port fails the operation,
// and nothing is ever sent there.
class CalDavClient : public QObject
{
    Q_OBJECT
public:
    explicit CalDavClient(QObject *parent = nullptr);

    // The password is only kept in memory.
    void setAccount(const QUrl &server, const QString &user, const QString &password);
    void setTimeoutMs(int ms) { m_transport.setTimeoutMs(ms); }
    // The certificates the user accepted, "host:port" to SHA-256 fingerprint
    // (as TrustedCertificateStore keeps them); any other certificate that
    // fails the system's checks ends a request with a Certificate error.
    void setTrustedCertificates(const QHash<QString, QString> &serverToSha256)
    {
        m_transport.setTrustedCertificates(serverToSha256);
    }
    QUrl server() const { return m_server; }
    // Where the account's requests may go.
    const DavOrigin &origin() const { return m_transport.origin(); }

    void discover(std::function<void(const Discovery &)> done);
    // A new calendar for tasks only, under CALENDARHOME.
    void makeList(const QUrl &calendarHome, const QString &displayName, std::function<void(const CreatedList &)> done);
    // Changes in LIST since SYNCTOKEN (empty: the first time); KNOWN is what
    // the last sync left, by href and etag.
    void changesSince(const QString &list, const QString &syncToken, const KnownVersions &known,
                      std::function<void(const Changes &)> done);
    // The objects of HREFS in LIST, in one calendar-multiget; those the
    // server did not send are either gone (404) or not delivered.
    void fetch(const QString &list, const QStringList &hrefs, std::function<void(const FetchedObjects &)> done);
    // Stores a new object; fails with PreconditionFailed when HREF exists.
    void putNew(const QString &href, const QString &calendarData, std::function<void(const Stored &)> done);
    // Replaces the object still at version ETAG; PreconditionFailed otherwise.
    void putChange(const QString &href, const QString &etag, const QString &calendarData,
                   std::function<void(const Stored &)> done);
    // Deletes the object still at version ETAG; PreconditionFailed otherwise.
    void remove(const QString &href, const QString &etag, std::function<void(const DavError &)> done);

    // The href for a new object named NAME (such as its UID) in LIST.
    static QString objectHref(const QString &list, const QString &name);

private:
    QUrl url(const QString &href) const;
    FetchedObjects fetched(const QUrl &list, const QStringList &hrefs, const DavError &error,
                           const Multistatus &parsed) const;
    void put(const QString &href, const QByteArray &condition, const QByteArray &value, const QString &calendarData,
             std::function<void(const Stored &)> done);
    void fetchEtag(const QString &href, std::function<void(const Stored &)> done);

    DavTransport m_transport;
    QUrl m_server;
};
