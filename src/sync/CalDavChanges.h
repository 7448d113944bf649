#pragma once

#include "sync/CalDavTypes.h"

#include <functional>

class DavTransport;

// What changed in a task list since the last sync: through sync-collection
// (RFC 6578) with the stored token; by comparing a getetag listing with the
// versions known from the last sync where the server keeps no token; and by
// that same comparison over the whole list when the token is no longer valid.
namespace CalDavChanges {

void run(DavTransport &transport, const QUrl &list, const QString &syncToken, const KnownVersions &known,
         std::function<void(const Changes &)> done);

// Compares a whole listing with the known versions.
void compare(const QList<ObjectVersion> &listing, const KnownVersions &known, Changes &into);

} // namespace CalDavChanges
