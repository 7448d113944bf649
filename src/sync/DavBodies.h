#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// The XML bodies of the CalDAV client's requests, written with an XML
// writer so that hrefs, tokens and names are escaped.
namespace DavBodies {

QByteArray propfindPrincipal();
QByteArray propfindCalendarHome();
// Resource type, display name and component set of collections.
QByteArray propfindCollections();
QByteArray propfindEtag();
QByteArray mkcalendarForTasks(const QString &displayName);
QByteArray syncCollection(const QString &syncToken);
QByteArray calendarMultiget(const QStringList &hrefs);

} // namespace DavBodies
