#include "sync/CalDavClient.h"

#include "sync/CalDavChanges.h"
#include "sync/CalDavDiscovery.h"
#include "sync/DavBodies.h"
#include "sync/DavHref.h"
#include "sync/Multistatus.h"

#include <QSet>
#include <QTimer>
#include <QUuid>

namespace {

const QByteArray calendarType = QByteArrayLiteral("text/calendar; charset=utf-8");

} // namespace

CalDavClient::CalDavClient(QObject *parent)
    : QObject(parent)
    , m_transport(this)
{
}

void CalDavClient::setAccount(const QUrl &server, const QString &user, const QString &password)
{
    m_server = server;
    m_transport.setCredentials(user, password);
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
    const QString href = path + QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1Char('/');
    m_transport.send(QByteArrayLiteral("MKCALENDAR"), url(href), {{QByteArrayLiteral("Content-Type"), DavTransport::xmlType}},
                     DavBodies::mkcalendarForTasks(displayName), [done, href, displayName](const DavAnswer &answer) {
                         CreatedList created;
                         created.error = answer.error;
                         if (created.error.ok() && answer.status != 201)
                             created.error = DavError::fromStatus(answer.status, answer.reason,
                                                                  QStringLiteral("making the task list"));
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

void CalDavClient::fetch(const QString &list, const QStringList &hrefs, std::function<void(const FetchedObjects &)> done)
{
    if (hrefs.isEmpty()) {
        QTimer::singleShot(0, this, [done] { done(FetchedObjects{}); });
        return;
    }
    m_transport.multistatus(
        QByteArrayLiteral("REPORT"), url(list), "1", DavBodies::calendarMultiget(hrefs), QStringLiteral("fetching tasks"),
        [done, hrefs](const DavError &error, const Multistatus &parsed, const DavAnswer &) {
            FetchedObjects fetched;
            fetched.error = error;
            if (error.ok()) {
                QSet<QString> answered;
                for (const DavResponse &response : parsed.responses) {
                    answered.insert(DavHref::key(response.href));
                    if (response.status == 0 && response.hasCalendarData)
                        fetched.objects << CalendarObject{response.href, response.etag, response.calendarData};
                    else
                        fetched.missing << response.href;
                }
                for (const QString &href : hrefs)
                    if (!answered.contains(DavHref::key(href)))
                        fetched.missing << href;
            }
            done(fetched);
        });
}

void CalDavClient::putNew(const QString &href, const QString &calendarData, std::function<void(const Stored &)> done)
{
    put(href, QByteArrayLiteral("If-None-Match"), QByteArrayLiteral("*"), calendarData, std::move(done));
}

void CalDavClient::putChange(const QString &href, const QString &etag, const QString &calendarData,
                             std::function<void(const Stored &)> done)
{
    put(href, QByteArrayLiteral("If-Match"), etag.toLatin1(), calendarData, std::move(done));
}

void CalDavClient::put(const QString &href, const QByteArray &condition, const QByteArray &value,
                       const QString &calendarData, std::function<void(const Stored &)> done)
{
    m_transport.send(QByteArrayLiteral("PUT"), url(href),
                     {{QByteArrayLiteral("Content-Type"), calendarType}, {condition, value}}, calendarData.toUtf8(),
                     [this, href, done](const DavAnswer &answer) {
                         Stored stored;
                         stored.error = answer.error;
                         if (stored.error.ok() && answer.status != 200 && answer.status != 201 && answer.status != 204)
                             stored.error = DavError::fromStatus(answer.status, answer.reason,
                                                                 QStringLiteral("storing the task"));
                         if (!stored.error.ok() || !answer.etag.isEmpty()) {
                             stored.etag = answer.etag;
                             return done(stored);
                         }
                         // The server named no version: ask for it.
                         fetchEtag(href, done);
                     });
}

void CalDavClient::fetchEtag(const QString &href, std::function<void(const Stored &)> done)
{
    m_transport.multistatus(QByteArrayLiteral("PROPFIND"), url(href), "0", DavBodies::propfindEtag(),
                            QStringLiteral("reading the stored task's version"),
                            [done](const DavError &error, const Multistatus &parsed, const DavAnswer &) {
                                Stored stored;
                                stored.error = error;
                                for (const DavResponse &response : parsed.responses)
                                    if (response.hasEtag)
                                        stored.etag = response.etag;
                                if (stored.error.ok() && stored.etag.isEmpty())
                                    stored.error = DavError::make(
                                        DavError::MalformedXml,
                                        QStringLiteral("The server stored the task but names no version of it."));
                                done(stored);
                            });
}

void CalDavClient::remove(const QString &href, const QString &etag, std::function<void(const DavError &)> done)
{
    m_transport.send(QByteArrayLiteral("DELETE"), url(href), {{QByteArrayLiteral("If-Match"), etag.toLatin1()}}, {},
                     [done](const DavAnswer &answer) {
                         DavError error = answer.error;
                         if (error.ok() && answer.status != 200 && answer.status != 204)
                             error = DavError::fromStatus(answer.status, answer.reason,
                                                          QStringLiteral("deleting the task"));
                         done(error);
                     });
}
