/*
 * Builds the XML bodies of the client's PROPFIND, MKCALENDAR and REPORT requests. Each public
 * function goes through written, which opens the document, declares the DAV and CalDAV namespaces
 * with the prefixes d and c, lets a lambda write the root element and its children, then closes
 * the document. The writer escapes element text, so hrefs, tokens and display names go in as
 * given.
 */
#include "sync/DavBodies.h"

#include "sync/Multistatus.h"

#include <QXmlStreamWriter>
#include <functional>

namespace {

// The namespace declarations are written before any element, so they land on the root element the
// body lambda starts.
QByteArray written(const std::function<void(QXmlStreamWriter &)> &body)
{
    QByteArray text;
    QXmlStreamWriter xml(&text);
    xml.writeStartDocument();
    xml.writeNamespace(DavNs::dav, QStringLiteral("d"));
    xml.writeNamespace(DavNs::caldav, QStringLiteral("c"));
    body(xml);
    xml.writeEndDocument();
    return text;
}

// Each (namespace, name) pair becomes one empty element inside prop, asking the server for that
// property without a value.
QByteArray propfind(const QList<std::pair<QString, QString>> &properties)
{
    return written([&](QXmlStreamWriter &xml) {
        xml.writeStartElement(DavNs::dav, QStringLiteral("propfind"));
        xml.writeStartElement(DavNs::dav, QStringLiteral("prop"));
        for (const auto &[ns, name] : properties)
            xml.writeEmptyElement(ns, name);
        // Closes prop, then propfind.
        xml.writeEndElement();
        xml.writeEndElement();
    });
}

} // namespace

namespace DavBodies {

QByteArray propfindPrincipal()
{
    return propfind({{DavNs::dav, QStringLiteral("current-user-principal")}});
}

QByteArray propfindCalendarHome()
{
    return propfind({{DavNs::caldav, QStringLiteral("calendar-home-set")}});
}

QByteArray propfindCollections()
{
    // Enough for discovery to tell calendars apart and to keep only those that take VTODO.
    return propfind({{DavNs::dav, QStringLiteral("resourcetype")},
                     {DavNs::dav, QStringLiteral("displayname")},
                     {DavNs::caldav, QStringLiteral("supported-calendar-component-set")}});
}

QByteArray propfindEtag()
{
    // Asks for the resource type next to the etag, so collections can be told apart from objects
    // in the answer.
    return propfind({{DavNs::dav, QStringLiteral("resourcetype")}, {DavNs::dav, QStringLiteral("getetag")}});
}

QByteArray mkcalendarForTasks(const QString &displayName)
{
    return written([&](QXmlStreamWriter &xml) {
        // Creates the calendar with its display name and a component set naming VTODO alone, so
        // the new collection takes tasks only.
        xml.writeStartElement(DavNs::caldav, QStringLiteral("mkcalendar"));
        xml.writeStartElement(DavNs::dav, QStringLiteral("set"));
        xml.writeStartElement(DavNs::dav, QStringLiteral("prop"));
        xml.writeTextElement(DavNs::dav, QStringLiteral("displayname"), displayName);
        xml.writeStartElement(DavNs::caldav, QStringLiteral("supported-calendar-component-set"));
        xml.writeEmptyElement(DavNs::caldav, QStringLiteral("comp"));
        // The attribute goes on the comp element just written, since an empty element stays open
        // for attributes until the next write.
        xml.writeAttribute(QStringLiteral("name"), QStringLiteral("VTODO"));
        // Closes, in order, the component set, prop, set and mkcalendar.
        xml.writeEndElement();
        xml.writeEndElement();
        xml.writeEndElement();
        xml.writeEndElement();
    });
}

QByteArray syncCollection(const QString &syncToken)
{
    return written([&](QXmlStreamWriter &xml) {
        xml.writeStartElement(DavNs::dav, QStringLiteral("sync-collection"));
        // An empty token still writes an empty sync-token element, which under RFC 6578 asks for
        // the initial full listing.
        xml.writeTextElement(DavNs::dav, QStringLiteral("sync-token"), syncToken);
        // Level 1 reports only the collection's direct members.
        xml.writeTextElement(DavNs::dav, QStringLiteral("sync-level"), QStringLiteral("1"));
        xml.writeStartElement(DavNs::dav, QStringLiteral("prop"));
        xml.writeEmptyElement(DavNs::dav, QStringLiteral("getetag"));
        xml.writeEndElement();
        xml.writeEndElement();
    });
}

QByteArray calendarMultiget(const QStringList &hrefs)
{
    return written([&](QXmlStreamWriter &xml) {
        xml.writeStartElement(DavNs::caldav, QStringLiteral("calendar-multiget"));
        xml.writeStartElement(DavNs::dav, QStringLiteral("prop"));
        xml.writeEmptyElement(DavNs::dav, QStringLiteral("getetag"));
        xml.writeEmptyElement(DavNs::caldav, QStringLiteral("calendar-data"));
        xml.writeEndElement();
        // Each href becomes its own href element after prop; an empty list yields a multiget that
        // names no objects.
        for (const QString &href : hrefs)
            xml.writeTextElement(DavNs::dav, QStringLiteral("href"), href);
        xml.writeEndElement();
    });
}

} // namespace DavBodies
