/*
 * Talks to one CalDAV account through m_transport, resolving hrefs against m_server. Each
 * operation reports through a callback; where it fails before sending anything, the callback is
 * queued with a zero-delay timer, so done never runs before the call returns. New tasks are stored
 * with If-None-Match and changes with If-Match on their etag; when a PUT answer carries no ETag, a
 * Depth 0 PROPFIND reads it. fetch uses calendar-multiget and sorts each asked href into
 * delivered, missing or undelivered.
 */
#include "sync/CalDavClient.h"

#include "sync/CalDavChanges.h"
#include "sync/CalDavDiscovery.h"
#include "sync/DavBodies.h"
#include "sync/DavHref.h"
#include "sync/DavText.h"
#include "sync/EntityTag.h"
#include "sync/Multistatus.h"

#include <QHash>
#include <QTimer>
#include <QUuid>

namespace {

const QByteArray calendarType = QByteArrayLiteral("text/calendar; charset=utf-8");

DavError unusableEtag(DavRequest request, const QString &etag)
{
    // Refused before any request, so a bad stored etag never reaches the server.
    return DavError::make(DavError::Refused,
                          QStringLiteral("Dayloom sent nothing when %1: the version kept for the task, %2, is not a "
                                         "valid entity tag.")
                              .arg(DavError::doing(request), DavText::shown(etag, 80)));
}

} // namespace

CalDavClient::CalDavClient(QObject *parent)
    : QObject(parent)
    , m_transport(this)
{
}

void CalDavClient::setAccount(const QUrl &server, const QString &user, const QString &password)
{
    // Kept for url(), which resolves every href against this server.
    m_server = server;
    m_transport.setAccount(server, user, password);
}

QUrl CalDavClient::url(const QString &href) const
{
    return DavHref::resolved(m_server, href);
}

QString CalDavClient::objectHref(const QString &list, const QString &name)
{
    QString base = list;
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    // E.g. list "/cal/tasks" and name "a b" give "/cal/tasks/a%20b.ics"; a list ending in a slash
    // gets no second one.
    return base + QString::fromLatin1(QUrl::toPercentEncoding(name)) + QStringLiteral(".ics");
}

void CalDavClient::discover(std::function<void(const Discovery &)> done)
{
    CalDavDiscovery::run(m_transport, m_server, std::move(done));
}

void CalDavClient::makeList(const QUrl &calendarHome, const QString &displayName,
                            std::function<void(const CreatedList &)> done)
{
    QString path = calendarHome.path(QUrl::FullyEncoded);
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    // E.g. home path "/dav/home" gives "/dav/home/<new UUID>/", a fresh collection name each call.
    const QString href = path + QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1Char('/');
    // At the home as found: the transport refuses a home on another server.
    QUrl target = calendarHome;
    target.setPath(href, QUrl::TolerantMode);
    m_transport.send(DavRequest::MakeList, QByteArrayLiteral("MKCALENDAR"), target,
                     {{QByteArrayLiteral("Content-Type"), DavTransport::xmlType}},
                     DavBodies::mkcalendarForTasks(displayName), [done, href, displayName](const DavAnswer &answer) {
                         CreatedList created;
                         created.error = answer.error;
                         // Only 201 counts as created; a 200 or any other status becomes an error.
                         if (created.error.ok() && answer.status != 201)
                             created.error =
                                 DavError::fromStatus(answer.status, answer.reason, DavRequest::MakeList);
                         if (created.error.ok())
                             created.list = TaskList{href, displayName};
                         done(created);
                     });
}

void CalDavClient::changesSince(const QString &list, const QString &syncToken, const KnownVersions &known,
                                std::function<void(const Changes &)> done)
{
    CalDavChanges::run(m_transport, url(list), syncToken, known, std::move(done));
}

void CalDavClient::fetch(const QString &list, const QStringList &hrefs,
                         std::function<void(const FetchedObjects &)> done)
{
    // Nothing is sent for an empty list; done is queued on the event loop, as for a real answer.
    if (hrefs.isEmpty()) {
        QTimer::singleShot(0, this, [done] { done(FetchedObjects{}); });
        return;
    }
    const QUrl listUrl = url(list);
    m_transport.multistatus(
        DavRequest::FetchTasks, QByteArrayLiteral("REPORT"), listUrl, "1", DavBodies::calendarMultiget(hrefs),
        [this, done, hrefs, listUrl](const DavError &error, const Multistatus &parsed, const DavAnswer &) {
            // Captures this, so the client must outlive the request.
            done(fetched(listUrl, hrefs, error, parsed));
        });
}

// Each href asked for comes back once: delivered, gone (a 404, and only a
// 404), or not delivered; responses for anything else are no answer.
FetchedObjects CalDavClient::fetched(const QUrl &list, const QStringList &hrefs, const DavError &error,
                                     const Multistatus &parsed) const
{
    FetchedObjects fetched;
    fetched.error = error;
    if (!error.ok())
        return fetched;
    // Hrefs asked twice collapse to one entry, the later spelling kept.
    QHash<QString, QString> asked; // href key to the href asked for
    for (const QString &href : hrefs)
        asked.insert(DavHref::key(href), href);
    for (const DavResponse &response : parsed.responses) {
        const std::optional<QString> href = m_transport.origin().path(list, response.href);
        // One response off the origin fails the whole fetch and drops objects already gathered.
        if (!href) {
            fetched.error =
                DavError::offOrigin(DavRequest::FetchTasks, response.href, m_transport.origin().text());
            return fetched;
        }
        const QString key = DavHref::key(*href);
        // Hrefs not asked, or already answered and removed from asked, are skipped, so a second
        // response for the same href is ignored.
        if (!asked.contains(key))
            continue;
        asked.remove(key);
        if (response.status == 0 && response.hasCalendarData) {
            // A missing ETag is accepted; an invalid one fails the whole fetch.
            if (response.hasEtag && !EntityTag::isValid(response.etag)) {
                fetched.error = DavError::malformed(DavRequest::FetchTasks,
                                                    QStringLiteral("the ETag %1 of %2 is not a valid entity tag")
                                                        .arg(DavText::shown(response.etag, 80), *href));
                return fetched;
            }
            fetched.objects << CalendarObject{*href, response.etag, response.calendarData};
        } else if (response.status == 404 || (response.status == 0 && response.calendarDataStatus == 404)) {
            // Gone only on a 404 of the response or of its calendar-data property.
            fetched.missing << *href;
        } else {
            // Any other outcome, e.g. a 403 or a response without calendar data, is undelivered.
            fetched.undelivered << *href;
        }
    }
    // Hrefs with no response at all: asked [a, b, c] with a delivered and b a 404 gives objects
    // [a], missing [b], undelivered [c].
    for (const QString &href : std::as_const(asked))
        fetched.undelivered << href;
    return fetched;
}

void CalDavClient::putNew(const QString &href, const QString &calendarData, std::function<void(const Stored &)> done)
{
    // With If-None-Match "*" the server must refuse to overwrite an existing object.
    put(href, QByteArrayLiteral("If-None-Match"), QByteArrayLiteral("*"), calendarData, std::move(done));
}

void CalDavClient::putChange(const QString &href, const QString &etag, const QString &calendarData,
                             std::function<void(const Stored &)> done)
{
    // An invalid stored etag fails without sending; done is queued so it still runs after this
    // call returns.
    if (!EntityTag::isValid(etag)) {
        const DavError refused = unusableEtag(DavRequest::StoreTask, etag);
        QTimer::singleShot(0, this, [done, refused] { done(Stored{refused, {}}); });
        return;
    }
    put(href, QByteArrayLiteral("If-Match"), EntityTag::header(etag), calendarData, std::move(done));
}

void CalDavClient::put(const QString &href, const QByteArray &condition, const QByteArray &value,
                       const QString &calendarData, std::function<void(const Stored &)> done)
{
    m_transport.send(DavRequest::StoreTask, QByteArrayLiteral("PUT"), url(href),
                     {{QByteArrayLiteral("Content-Type"), calendarType}, {condition, value}}, calendarData.toUtf8(),
                     [this, href, done](const DavAnswer &answer) {
                         Stored stored;
                         stored.error = answer.error;
                         // 200, 201 and 204 all count as stored; anything else becomes an error by
                         // status.
                         if (stored.error.ok() && answer.status != 200 && answer.status != 201 && answer.status != 204)
                             stored.error = DavError::fromStatus(answer.status, answer.reason, DavRequest::StoreTask);
                         // An empty ETag header is allowed here and leads to the PROPFIND below;
                         // only a non-empty invalid one fails.
                         if (stored.error.ok() && !answer.etag.isEmpty() && !EntityTag::isValid(answer.etag))
                             stored.error = DavError::malformed(
                                 DavRequest::StoreTask, QStringLiteral("its ETag header %1 is not a valid entity tag")
                                                            .arg(DavText::shown(answer.etag, 80)),
                                 answer.status);
                         if (!stored.error.ok() || !answer.etag.isEmpty()) {
                             // On error the etag is cleared, so callers never get one with a
                             // failure.
                             stored.etag = stored.error.ok() ? answer.etag : QString();
                             return done(stored);
                         }
                         // The server named no version: ask for it.
                         fetchEtag(href, done);
                     });
}

void CalDavClient::fetchEtag(const QString &href, std::function<void(const Stored &)> done)
{
    // Depth 0 asks about the object itself only.
    m_transport.multistatus(DavRequest::ReadVersion, QByteArrayLiteral("PROPFIND"), url(href), "0",
                            DavBodies::propfindEtag(),
                            [done](const DavError &error, const Multistatus &parsed, const DavAnswer &) {
                                Stored stored;
                                stored.error = error;
                                // Where several responses carry an etag, the last one wins.
                                for (const DavResponse &response : parsed.responses)
                                    if (response.hasEtag)
                                        stored.etag = response.etag;
                                // No etag at all, or an invalid one, makes the answer malformed.
                                if (stored.error.ok() && !EntityTag::isValid(stored.etag))
                                    stored.error = DavError::malformed(
                                        DavRequest::ReadVersion,
                                        stored.etag.isEmpty()
                                            ? QStringLiteral("it names no version of the task")
                                            : QStringLiteral("the ETag %1 is not a valid entity tag")
                                                  .arg(DavText::shown(stored.etag, 80)));
                                if (!stored.error.ok())
                                    stored.etag.clear();
                                done(stored);
                            });
}

void CalDavClient::remove(const QString &href, const QString &etag, std::function<void(const DavError &)> done)
{
    if (!EntityTag::isValid(etag)) {
        const DavError refused = unusableEtag(DavRequest::DeleteTask, etag);
        QTimer::singleShot(0, this, [done, refused] { done(refused); });
        return;
    }
    m_transport.send(DavRequest::DeleteTask, QByteArrayLiteral("DELETE"), url(href),
                     {{QByteArrayLiteral("If-Match"), EntityTag::header(etag)}}, {}, [done](const DavAnswer &answer) {
                         DavError error = answer.error;
                         // Only 200 and 204 count as deleted; e.g. a 404 or 412 becomes an error
                         // by status.
                         if (error.ok() && answer.status != 200 && answer.status != 204)
                             error = DavError::fromStatus(answer.status, answer.reason, DavRequest::DeleteTask);
                         done(error);
                     });
}
