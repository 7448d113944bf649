#pragma once

#include "sync/CalDavTypes.h"

#include <functional>

class DavTransport;

// Finds the task lists of an account from a server address: the context
// path (RFC 6764 /.well-known/caldav when only a host is given), the
// current-user-principal, its calendar-home-set and the calendars there
// that take VTODO.
namespace CalDavDiscovery {

void run(DavTransport &transport, const QUrl &server, std::function<void(const Discovery &)> done);

} // namespace CalDavDiscovery
