/*
 * Finds an account's task lists from a server address through a chain of PROPFIND requests: the
 * context path, the current-user-principal there, that principal's calendar home, then a Depth 1
 * listing of the home. A Walk, owned by shared pointers that each pending callback captures,
 * carries the growing result from step to step. Each step starts the next only from its own
 * callback, so the order is fixed. Every href a server names is resolved and checked against the
 * transport's origin before it is used or kept. A failing step reports through fail and ends the
 * walk.
 */
#include "sync/CalDavDiscovery.h"

#include "sync/DavBodies.h"
#include "sync/DavHref.h"
#include "sync/DavText.h"
#include "sync/DavTransport.h"
#include "sync/Multistatus.h"

#include <memory>
#include <optional>

namespace {

// Followed redirects are counted from 0 and checked before following, so five redirects are
// followed and a sixth redirect answer fails the discovery.
constexpr int maxRedirects = 5;

const QByteArray propfind = QByteArrayLiteral("PROPFIND");

// One discovery in progress; it keeps itself alive through the callbacks.
struct Walk : std::enable_shared_from_this<Walk>
{
    // Held by reference across asynchronous callbacks, so the transport has to outlive every Walk
    // started on it.
    DavTransport &transport;
    QUrl server;
    std::function<void(const Discovery &)> done;
    Discovery result;
    // Set whenever the given address itself is asked, so the fallback from the well-known entry
    // happens at most once and a non-207 at the given address fails instead of looping.
    bool triedGivenUrl = false;

    Walk(DavTransport &t, QUrl s, std::function<void(const Discovery &)> d)
        : transport(t)
        , server(std::move(s))
        , done(std::move(d))
    {
    }

    void fail(const DavError &error)
    {
        // Cleared first so that a principal or home found before the failure is not reported next
        // to the error.
        result = Discovery{};
        result.error = error;
        done(result);
    }

    // HREF of an answer to REQUEST at BASE, on the account's server; or
    // the discovery fails naming it.
    std::optional<QUrl> onOrigin(DavRequest request, const QUrl &base, const QString &href)
    {
        if (transport.origin().contains(base.resolved(QUrl(href))))
            return base.resolved(QUrl(href));
        fail(DavError::offOrigin(request, href, transport.origin().text()));
        return std::nullopt;
    }

    void start()
    {
        const QString path = server.path();
        // Only a bare host (empty path or "/") goes to the well-known entry; any other path is
        // asked directly, and the well-known entry is then never tried.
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
        // Depth 0 asks for the property of this one resource only; the captured self keeps the
        // Walk alive until the answer arrives.
        transport.send(DavRequest::FindAccount, propfind, at,
                       {{QByteArrayLiteral("Content-Type"), DavTransport::xmlType}, {QByteArrayLiteral("Depth"), "0"}},
                       DavBodies::propfindPrincipal(), [self, at, redirects](const DavAnswer &answer) {
                           self->principalAnswer(at, redirects, answer);
                       });
    }

    void principalAnswer(const QUrl &at, int redirects, const DavAnswer &answer)
    {
        // Transport failures (network, time-out, certificate, size) end the walk as they are.
        if (!answer.error.ok())
            return fail(answer.error);
        // A 3xx without a Location header is not followed; it falls through to the non-207 branch
        // below.
        if (answer.status >= 300 && answer.status < 400 && !answer.location.isEmpty()) {
            // Location is resolved against the URL just asked, which after a redirect is no longer
            // the server address.
            const QUrl next = DavHref::resolved(at, answer.location);
            // Credentials go to the address the user gave, not elsewhere.
            if (!transport.origin().contains(next))
                return fail(DavError::make(DavError::Refused,
                                           QStringLiteral("The server sends Dayloom on to another address, %1; enter "
                                                          "that address as the server if you trust it.")
                                               .arg(DavText::shown(next.toDisplayString()))));
            if (redirects >= maxRedirects)
                return fail(DavError::make(DavError::Http,
                                           QStringLiteral("The server at %1 redirects too often.").arg(server.host())));
            return findPrincipal(next, redirects + 1);
        }
        // A 401 fails at once instead of trying the given address, so a rejected password is
        // reported as such.
        if (answer.status == 401)
            return fail(DavError::fromStatus(answer.status, answer.reason, DavRequest::FindAccount));
        if (answer.status != 207) {
            // No well-known entry: the address as given may still be the context.
            if (!triedGivenUrl)
                return findPrincipalAtGivenUrl();
            // Reached only after the given address was asked, whether first or as the fallback.
            return fail(DavError::fromStatus(answer.status, answer.reason, DavRequest::FindAccount));
        }
        const Multistatus parsed = Multistatus::parse(answer.body);
        if (!parsed.error.isEmpty())
            return fail(DavError::malformed(DavRequest::FindAccount, parsed.error));
        QString principal;
        // When several responses carry a principal, the last one wins.
        for (const DavResponse &response : parsed.responses)
            if (!response.principalHref.isEmpty())
                principal = response.principalHref;
        // Without the property, the context path stands for the principal.
        if (principal.isEmpty()) {
            // AT is the URL that answered, after any redirects, not necessarily the address the
            // user gave.
            result.principal = at;
        } else {
            const std::optional<QUrl> url = onOrigin(DavRequest::FindAccount, at, principal);
            if (!url)
                return;
            result.principal = *url;
        }
        findHome();
    }

    void findHome()
    {
        auto self = shared_from_this();
        // Depth 0 at the principal asks for calendar-home-set only.
        transport.multistatus(DavRequest::FindCalendars, propfind, result.principal, "0",
                              DavBodies::propfindCalendarHome(),
                              [self](const DavError &error, const Multistatus &parsed, const DavAnswer &) {
                                  if (!error.ok())
                                      return self->fail(error);
                                  QString home;
                                  for (const DavResponse &response : parsed.responses)
                                      if (!response.calendarHomeHref.isEmpty())
                                          home = response.calendarHomeHref;
                                  // A principal without a calendar home fails as NotFound, since
                                  // there is nowhere to list calendars.
                                  if (home.isEmpty())
                                      return self->fail(DavError::make(
                                          DavError::NotFound,
                                          QStringLiteral("The server names no calendars for this account; it may not "
                                                         "be a CalDAV server.")));
                                  const std::optional<QUrl> url =
                                      self->onOrigin(DavRequest::FindCalendars, self->result.principal, home);
                                  if (!url)
                                      return;
                                  self->result.calendarHome = *url;
                                  self->listCollections();
                              });
    }

    void listCollections()
    {
        auto self = shared_from_this();
        // Depth 1 returns the home itself and each direct member, with type, name and component
        // set.
        transport.multistatus(DavRequest::ListCalendars, propfind, result.calendarHome, "1",
                              DavBodies::propfindCollections(),
                              [self](const DavError &error, const Multistatus &parsed, const DavAnswer &) {
                                  if (!error.ok())
                                      return self->fail(error);
                                  // When keepTaskLists returns false it has already called fail,
                                  // so done is not called a second time.
                                  if (self->keepTaskLists(parsed))
                                      self->done(self->result);
                              });
    }

    // False when a list is not on the account's server: then the discovery failed.
    bool keepTaskLists(const Multistatus &parsed)
    {
        // The home's own key, to drop its entry from the Depth 1 listing.
        const QString home = DavHref::key(result.calendarHome.path(QUrl::FullyEncoded));
        for (const DavResponse &response : parsed.responses) {
            if (!response.isCalendar)
                continue;
            // No component set means every component (RFC 4791, 5.2.3).
            if (response.hasComponentSet && !response.components.contains(QStringLiteral("VTODO")))
                continue;
            // Kept as a path on the account's server, never as another's URL.
            const std::optional<QString> href = transport.origin().path(result.calendarHome, response.href);
            // One list off the origin fails the whole discovery; fail also drops the lists already
            // kept.
            if (!href) {
                fail(DavError::offOrigin(DavRequest::ListCalendars, response.href, transport.origin().text()));
                return false;
            }
            // Keys compare decoded paths without trailing slashes, so "/cal/" and "/cal", or "%40"
            // and "@", count as the home.
            if (DavHref::key(*href) == home)
                continue;
            result.lists << TaskList{*href, DavText::shown(response.displayName)};
        }
        return true;
    }
};

} // namespace

namespace CalDavDiscovery {

void run(DavTransport &transport, const QUrl &server, std::function<void(const Discovery &)> done)
{
    // make_shared is needed because the steps call shared_from_this; this temporary pointer ends
    // here, and the copies captured by pending callbacks keep the Walk alive.
    std::make_shared<Walk>(transport, server, std::move(done))->start();
}

} // namespace CalDavDiscovery
