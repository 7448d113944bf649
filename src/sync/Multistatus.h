#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// A WebDAV 207 Multi-Status answer read namespace-aware, with the properties
// the CalDAV client asks for. Properties count only from a propstat whose
// status is 200.
struct DavResponse
{
    QString href;
    int status = 0; // the response's own status (a removed member), 0 when none

    bool hasEtag = false;
    QString etag;
    bool hasCalendarData = false;
    QString calendarData;
    // The status of the propstat that names calendar-data, whatever it is:
    // 404 says the object is not there, 403 or 507 only that it did not come.
    int calendarDataStatus = 0;
    QString displayName;
    bool isCollection = false;
    bool isCalendar = false;
    bool hasComponentSet = false;
    QStringList components; // supported-calendar-component-set, e.g. "VTODO"
    QString syncToken;
    QString principalHref;
    QString calendarHomeHref;
};

struct Multistatus
{
    QList<DavResponse> responses;
    bool hasSyncToken = false;
    QString syncToken;
    QString error; // why the text could not be read; empty when it could

    static Multistatus parse(const QByteArray &xml);
};

namespace DavXmlError {
// True when BODY is a DAV:error naming CONDITION (a DAV: element), such as
// "valid-sync-token".
bool names(const QByteArray &body, const QString &condition);
} // namespace DavXmlError

// The WebDAV and CalDAV namespaces.
namespace DavNs {
inline const QString dav = QStringLiteral("DAV:");
inline const QString caldav = QStringLiteral("urn:ietf:params:xml:ns:caldav");
} // namespace DavNs
