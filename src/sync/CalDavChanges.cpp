/*
 * Finds what changed in one CalDAV collection since the last sync. run gives a shared Query the
 * caller's callback and starts a sync-collection REPORT with the stored token. A refused token, or
 * a 5xx, leads to one listing from scratch; a server without sync-collection leads to a Depth 1
 * PROPFIND whose etags are compared with the known versions. A listing cut short (507 on the
 * collection itself) goes on from its new token for up to maxRounds rounds. Every callback holds a
 * shared pointer to the Query, which keeps it alive between answers.
 */
#include "sync/CalDavChanges.h"

#include "sync/DavBodies.h"
#include "sync/DavHref.h"
#include "sync/DavText.h"
#include "sync/DavTransport.h"
#include "sync/EntityTag.h"
#include "sync/Multistatus.h"

#include <QLoggingCategory>
#include <QSet>
#include <memory>
#include <optional>

// At QtWarningMsg by default, the qCDebug lines below show only when this category is enabled.
Q_LOGGING_CATEGORY(lcChanges, "dayloom.sync.changes", QtWarningMsg)

namespace {

constexpr DavRequest request = DavRequest::ListChanges;
// Rounds of a list that the server cuts short, at the most.
constexpr int maxRounds = 100;

// Owned only through shared pointers held by pending callbacks; shared_from_this needs it to be
// made by make_shared.
struct Query : std::enable_shared_from_this<Query>
{
    DavTransport &transport;
    QUrl list;
    KnownVersions known;
    std::function<void(const Changes &)> done;
    Changes result;
    // What the sync-collection answers said so far, by href key.
    bool fromScratch = false;
    // Keyed by href key, so one object under two spellings of its href counts once across rounds.
    QHash<QString, ObjectVersion> current;
    QHash<QString, QString> removed;
    int rounds = 0;

    Query(DavTransport &t, QUrl l, KnownVersions k, std::function<void(const Changes &)> d)
        : transport(t)
        , list(std::move(l))
        , known(std::move(k))
        , done(std::move(d))
    {
    }

    bool isListItself(const QString &href) const
    {
        // The collection's own response is told apart by comparing keys of its path and of the
        // href.
        return DavHref::key(href) == DavHref::key(list.path(QUrl::FullyEncoded));
    }

    void syncCollection(const QString &token)
    {
        // An empty token starts a listing from scratch; clearing drops what earlier rounds under a
        // refused token gathered.
        if (token.isEmpty()) {
            fromScratch = true;
            current.clear();
            removed.clear();
        }
        auto self = shared_from_this();
        transport.send(request, QByteArrayLiteral("REPORT"), list,
                       {{QByteArrayLiteral("Content-Type"), DavTransport::xmlType}, {QByteArrayLiteral("Depth"), "0"}},
                       DavBodies::syncCollection(token),
                       [self, token](const DavAnswer &answer) { self->syncAnswer(token, answer); });
    }

    void syncAnswer(const QString &token, const DavAnswer &answer)
    {
        if (!answer.error.ok())
            return fail(answer.error);
        const int status = answer.status;
        if (status == 207)
            return readSync(answer);
        // A token counts as refused only on 403 or 409 whose body names the valid-sync-token
        // precondition.
        const bool tokenRefused = (status == 403 || status == 409)
            && DavXmlError::names(answer.body, QStringLiteral("valid-sync-token"));
        // Some servers fail with 5xx on a token they no longer know instead
        // of naming the precondition; a listing from scratch tells which.
        if (!token.isEmpty() && !result.fullResync && (tokenRefused || status >= 500)) {
            qCDebug(lcChanges) << "token refused with" << status << "- listing the whole collection";
            // Set before retrying, so the condition above lets a refused token cause one retry
            // only: with token "x", a 501 retries with no token, and a second 501 then falls to
            // the etag listing.
            result.fullResync = true;
            return syncCollection(QString());
        }
        // These statuses read as no sync-collection support; any other status fails the query.
        if (status == 400 || status == 403 || status == 405 || status == 415 || status == 501) {
            qCDebug(lcChanges) << "no sync-collection (" << status << ") - comparing etags";
            return etagListing();
        }
        fail(DavError::fromStatus(status, answer.reason, request));
    }

    void readSync(const DavAnswer &answer)
    {
        // A body that does not parse fails the query rather than falling back.
        const Multistatus parsed = Multistatus::parse(answer.body);
        if (!parsed.error.isEmpty())
            return fail(DavError::malformed(request, parsed.error, answer.status));
        // An answer without a token is no sync-collection answer.
        if (!parsed.hasSyncToken || parsed.syncToken.isEmpty())
            return etagListing();
        bool truncated = false;
        for (const DavResponse &response : parsed.responses) {
            const std::optional<QString> href = objectHref(response);
            // objectHref has already called fail, so this only stops the loop.
            if (!href)
                return;
            const QString key = DavHref::key(*href);
            if (isListItself(*href)) {
                // Only the collection's own response says whether the list was cut short.
                truncated = response.status == 507;
            } else if (response.status == 404) {
                // A 404 means gone since the token; dropping it from current covers an object
                // changed in one round and deleted in a later one.
                current.remove(key);
                removed.insert(key, *href);
            } else if (response.hasEtag && !response.isCollection) {
                if (!EntityTag::isValid(response.etag))
                    return fail(badEtag(response));
                current.insert(key, ObjectVersion{*href, response.etag});
                removed.remove(key);
            }
        }
        // A list cut short goes on from the token that came with it.
        if (truncated && ++rounds < maxRounds)
            return syncCollection(parsed.syncToken);
        result.method = Changes::Method::SyncCollection;
        result.syncToken = parsed.syncToken;
        result.moreToCome = truncated;
        // A listing from scratch names everything present, so comparing it with the known versions
        // gives both changed and removed.
        if (fromScratch) {
            CalDavChanges::compare(current.values(), known, result);
            // Only a whole listing tells what is gone.
            if (truncated)
                result.removed.clear();
        } else {
            // From a token, the answer names changes directly.
            result.changed = current.values();
            result.removed = removed.values();
        }
        done(result);
    }

    void etagListing()
    {
        result.method = Changes::Method::EtagListing;
        // No token is kept, so the next run starts again with an empty token.
        result.syncToken.clear();
        auto self = shared_from_this();
        // Depth 1 lists the getetag of each member of the collection.
        transport.multistatus(request, QByteArrayLiteral("PROPFIND"), list, "1", DavBodies::propfindEtag(),
                              [self](const DavError &error, const Multistatus &parsed, const DavAnswer &) {
                                  if (!error.ok())
                                      return self->fail(error);
                                  self->readListing(parsed);
                              });
    }

    void readListing(const Multistatus &parsed)
    {
        QList<ObjectVersion> listed;
        bool truncated = false;
        for (const DavResponse &response : parsed.responses) {
            const std::optional<QString> href = objectHref(response);
            if (!href)
                return;
            if (isListItself(*href)) {
                truncated = truncated || response.status == 507;
            } else if (!response.isCollection && response.hasEtag) {
                if (!EntityTag::isValid(response.etag))
                    return fail(badEtag(response));
                listed << ObjectVersion{*href, response.etag};
            }
        }
        // Known objects absent from the listing become removed, e.g. known {A:1, B:2} and listed
        // {A:1, C:3} give changed [C] and removed [B].
        CalDavChanges::compare(listed, known, result);
        // Only a whole listing tells what is gone.
        if (truncated)
            result.removed.clear();
        done(result);
    }

    // The href of RESPONSE as kept, a path on the account's server; or the
    // query fails naming it.
    std::optional<QString> objectHref(const DavResponse &response)
    {
        // Any href that is not on the account's origin fails the whole query, not just that
        // response.
        const std::optional<QString> href = transport.origin().path(list, response.href);
        if (!href)
            fail(DavError::offOrigin(request, response.href, transport.origin().text()));
        return href;
    }

    static DavError badEtag(const DavResponse &response)
    {
        // The etag is shown cut to 80 characters.
        return DavError::malformed(request, QStringLiteral("the ETag %1 of %2 is not a valid entity tag")
                                                .arg(DavText::shown(response.etag, 80), DavText::shown(response.href)));
    }

    void fail(const DavError &error)
    {
        // A fresh Changes, so no partial changes or fullResync go out with the error.
        Changes failed;
        failed.error = error;
        done(failed);
    }
};

} // namespace

namespace CalDavChanges {

void run(DavTransport &transport, const QUrl &list, const QString &syncToken, const KnownVersions &known,
         std::function<void(const Changes &)> done)
{
    // The temporary shared pointer goes away after this call; the callback of the pending request
    // keeps the Query alive.
    std::make_shared<Query>(transport, list, known, std::move(done))->syncCollection(syncToken);
}

void compare(const QList<ObjectVersion> &listing, const KnownVersions &known, Changes &into)
{
    // Known hrefs are reduced to keys so they match listed hrefs by key, not by spelling.
    QHash<QString, QString> knownByKey;
    for (auto it = known.cbegin(); it != known.cend(); ++it)
        knownByKey.insert(DavHref::key(it.key()), it.value());
    QSet<QString> listed;
    for (const ObjectVersion &object : listing) {
        const QString key = DavHref::key(object.href);
        listed.insert(key);
        const auto was = knownByKey.constFind(key);
        // Changed when the object was not known or its etag differs.
        if (was == knownByKey.cend() || *was != object.etag)
            into.changed << object;
    }
    // Removed entries carry the known href as stored, not its key.
    for (auto it = known.cbegin(); it != known.cend(); ++it)
        if (!listed.contains(DavHref::key(it.key())))
            into.removed << it.key();
}

} // namespace CalDavChanges
