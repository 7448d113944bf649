/*
 * Checks the kept list href, and each known task's href and version tag, before a sync uses them.
 * A list outside the account's server only returns a problem, with nothing changed. The first bad
 * task entry, in the map's order, starts the per-task state over and returns its problem with a
 * note saying so.
 */
#include "sync/SyncStateGuard.h"

#include "sync/DavOrigin.h"
#include "sync/DavText.h"
#include "sync/EntityTag.h"
#include "sync/SyncAccountStore.h"

namespace {

const QString startedOver =
    QStringLiteral(" This file's sync starts over: the next sync matches the tasks on both sides by their UID.");

} // namespace

namespace SyncStateGuard {

QString check(Connection &connection, const SyncAccount &account, const KnownVersions &known,
              const DavOrigin &origin)
{
    // Checked first and without starting over, as the remedy is choosing the list again.
    if (!origin.holds(account.listHref))
        return QStringLiteral("The task list kept for this file, %1, is not on the account's server %2; Dayloom sends "
                              "nothing there. Choose the task list again in the Sync window.")
            .arg(DavText::shown(account.listHref), origin.text());
    for (auto it = known.cbegin(); it != known.cend(); ++it) {
        const QString &href = it.key();
        const QString &etag = it.value();
        QString problem;
        if (!origin.holds(href))
            problem = QStringLiteral("The sync state of this file names %1, which is not on the account's server "
                                     "%2; Dayloom sends nothing there.")
                          .arg(DavText::shown(href), origin.text());
        else if (!etag.isEmpty() && !EntityTag::isValid(etag))
            problem = QStringLiteral("The sync state of this file holds a version tag that is not valid, %1; "
                                     "Dayloom does not send it.")
                          .arg(DavText::shown(etag, 80));
        if (!problem.isEmpty()) {
            SyncAccountStore::startOver(connection);
            // Only the first problem found is reported; the rest of the map is not looked at.
            return problem + startedOver;
        }
    }
    return {};
}

} // namespace SyncStateGuard
