#include "sync/CalDavDiscovery.h"

#include "sync/DavBodies.h"
#include "sync/DavHref.h"
#include "sync/DavTransport.h"
#include "sync/Multistatus.h"
#include "sync/ServerUrl.h"

#include <memory>

namespace {

constexpr int maxRedirects = 5;

const QByteArray propfind = QByteArrayLiteral("PROPFIND");

// One discovery in progress; it keeps itself alive through the callbacks.
struct Walk : std::enable_shared_from_this<Walk>
{
    DavTransport &transport;
    QUrl server;
    std::function<void(const Discovery &)> done;
    Discovery result;
    bool triedGivenUrl = false;

    Walk(DavTransport &t, QUrl s, std::function<void(const Discovery &)> d)
        : transport(t)
        , server(std::move(s))
        , done(std::move(d))
    {
    }

    void fail(const DavError &error)
    {
        result.error = error;
        done(result);
    }

    void start()
    {
        const QString path = server.path();
        if (path.isEmpty() || path == QStringLiteral("/"))
            findPrincipal(server.resolved(QUrl(QStringLiteral("/.well-known/caldav"))), 0);
        else
            findPrincipalAtGivenUrl();
    }

    void findPrincipalAtGivenUrl()
    {
        triedGivenUrl = true;
        findPrincipal(server, 0);
    }

    void findPrincipal(const QUrl &at, int redirects)
    {
        auto self = shared_from_this();
        transport.send(propfind, at,
                       {{QByteArrayLiteral("Content-Type"), DavTransport::xmlType}, {QByteArrayLiteral("Depth"), "0"}},
                       DavBodies::propfindPrincipal(), [self, at, redirects](const DavAnswer &answer) {
                           self->principalAnswer(at, redirects, answer);
                       });
    }

    void principalAnswer(const QUrl &at, int redirects, const DavAnswer &answer)
    {
        if (!answer.error.ok())
            return fail(answer.error);
        if (answer.status >= 300 && answer.status < 400 && !answer.location.isEmpty()) {
            const QUrl next = DavHref::resolved(at, answer.location);
            // Credentials go to the address the user gave, not elsewhere.
            if (next.host() != server.host() || next.port() != server.port() || next.scheme() != server.scheme())
                return fail(DavError::make(DavError::Refused,
                                           QStringLiteral("The server sends Dayloom on to another address, %1; enter "
                                                          "that address as the server if you trust it.")
                                               .arg(next.toDisplayString())));
            if (redirects >= maxRedirects)
                return fail(DavError::make(DavError::Http,
                                           QStringLiteral("The server at %1 redirects too often.").arg(server.host())));
            return findPrincipal(next, redirects + 1);
        }
        if (answer.status == 401)
            return fail(DavError::fromStatus(answer.status, answer.reason, QStringLiteral("the account")));
        if (answer.status != 207) {
            // No well-known entry: the address as given may still be the context.
            if (!triedGivenUrl)
                return findPrincipalAtGivenUrl();
            return fail(DavError::fromStatus(answer.status, answer.reason,
                                             QStringLiteral("finding the account at %1").arg(at.toDisplayString())));
        }
        const Multistatus parsed = Multistatus::parse(answer.body);
        if (!parsed.error.isEmpty())
            return fail(DavError::make(DavError::MalformedXml,
                                       QStringLiteral("The server's answer about the account could not be read: %1.")
                                           .arg(parsed.error)));
        QString principal;
        for (const DavResponse &response : parsed.responses)
            if (!response.principalHref.isEmpty())
                principal = response.principalHref;
        // Without the property, the context path stands for the principal.
        result.principal = principal.isEmpty() ? at : DavHref::resolved(at, principal);
        findHome();
    }

    void findHome()
    {
        auto self = shared_from_this();
        transport.multistatus(propfind, result.principal, "0", DavBodies::propfindCalendarHome(),
                              QStringLiteral("finding the calendars of the account"),
                              [self](const DavError &error, const Multistatus &parsed, const DavAnswer &) {
                                  if (!error.ok())
                                      return self->fail(error);
                                  QString home;
                                  for (const DavResponse &response : parsed.responses)
                                      if (!response.calendarHomeHref.isEmpty())
                                          home = response.calendarHomeHref;
                                  if (home.isEmpty())
                                      return self->fail(DavError::make(
                                          DavError::NotFound,
                                          QStringLiteral("The server names no calendars for this account; it may not "
                                                         "be a CalDAV server.")));
                                  self->result.calendarHome = DavHref::resolved(self->result.principal, home);
                                  self->listCollections();
                              });
    }

    void listCollections()
    {
        auto self = shared_from_this();
        transport.multistatus(propfind, result.calendarHome, "1", DavBodies::propfindCollections(),
                              QStringLiteral("listing the calendars"),
                              [self](const DavError &error, const Multistatus &parsed, const DavAnswer &) {
                                  if (!error.ok())
                                      return self->fail(error);
                                  self->keepTaskLists(parsed);
                                  self->done(self->result);
                              });
    }

    void keepTaskLists(const Multistatus &parsed)
    {
        const QString home = DavHref::key(result.calendarHome.path(QUrl::FullyEncoded));
        for (const DavResponse &response : parsed.responses) {
            if (!response.isCalendar || DavHref::key(response.href) == home)
                continue;
            // No component set means every component (RFC 4791, 5.2.3).
            if (response.hasComponentSet && !response.components.contains(QStringLiteral("VTODO")))
                continue;
            result.lists << TaskList{response.href, response.displayName};
        }
    }
};

} // namespace

namespace CalDavDiscovery {

void run(DavTransport &transport, const QUrl &server, std::function<void(const Discovery &)> done)
{
    std::make_shared<Walk>(transport, server, std::move(done))->start();
}

} // namespace CalDavDiscovery
