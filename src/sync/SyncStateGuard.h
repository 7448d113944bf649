#pragma once

#include "sync/CalDavTypes.h"

#include <QString>

class Connection;
class DavOrigin;
struct SyncAccount;

// What a sync is about to use from the file: the task list and each task's
// href on the account's server, and versions that can go into a request.
// Anything else (an href of another server or a version tag with control
// characters, as an earlier Dayloom kept what a server told it) is never
// used: the list must be chosen again; per-task state is started over, so
// that the next sync matches the tasks on both sides by UID.
namespace SyncStateGuard {

// Empty when the sync may go on; otherwise why not, in plain words. KNOWN
// is what the file keeps of each task, by href.
QString check(Connection &connection, const SyncAccount &account, const KnownVersions &known,
              const DavOrigin &origin);

} // namespace SyncStateGuard
