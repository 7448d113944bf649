/*
 * Reads a WebDAV multistatus body with QXmlStreamReader by descending through it: parse reads the
 * root and hands each DAV:response to readResponse, which hands each propstat to readPropstat,
 * which reads its prop into a scratch DavResponse with readProp and copies what it found only when
 * that propstat's status is 200. Each reader consumes its element up to the end tag, so the
 * caller's readNextStartElement loop picks up at the next sibling. Any XML error, or a response
 * without an href, leaves an error text and no responses. DavXmlError::names checks whether a
 * DAV:error body names a given condition among its direct children.
 */
#include "sync/Multistatus.h"

#include <QXmlStreamReader>

namespace {

// Compares namespace URI and local name, so whatever prefix the server chose ("D:", "d:" or none)
// matches alike.
bool is(const QXmlStreamReader &xml, const QString &ns, QStringView name)
{
    return xml.namespaceUri() == ns && xml.name() == name;
}

// "HTTP/1.1 404 Not Found" → 404.
int statusCode(const QString &line)
{
    // simplified() collapses repeated whitespace, so "HTTP/1.1  404 Not Found" still has "404" as
    // its second word; a line with one word or a non-numeric second word gives 0.
    const QStringList parts = line.simplified().split(QLatin1Char(' '));
    return parts.size() >= 2 ? parts.at(1).toInt() : 0;
}

// The first DAV:href inside the current element, which is then read to its end.
QString innerHref(QXmlStreamReader &xml)
{
    QString href;
    while (xml.readNextStartElement()) {
        // Hrefs after the first, and all other children, are skipped; the loop ends at the current
        // element's end tag.
        if (href.isEmpty() && is(xml, DavNs::dav, u"href"))
            href = xml.readElementText().trimmed();
        else
            xml.skipCurrentElement();
    }
    return href;
}

void readProp(QXmlStreamReader &xml, DavResponse &into)
{
    while (xml.readNextStartElement()) {
        if (is(xml, DavNs::dav, u"getetag")) {
            into.hasEtag = true;
            into.etag = xml.readElementText().trimmed();
        } else if (is(xml, DavNs::caldav, u"calendar-data")) {
            into.hasCalendarData = true;
            into.calendarData = xml.readElementText();
        } else if (is(xml, DavNs::dav, u"displayname")) {
            into.displayName = xml.readElementText().trimmed();
        } else if (is(xml, DavNs::dav, u"sync-token")) {
            into.syncToken = xml.readElementText().trimmed();
        } else if (is(xml, DavNs::dav, u"resourcetype")) {
            // The children of resourcetype are empty markers; each one, known or not, is skipped
            // after it is looked at.
            while (xml.readNextStartElement()) {
                if (is(xml, DavNs::dav, u"collection"))
                    into.isCollection = true;
                else if (is(xml, DavNs::caldav, u"calendar"))
                    into.isCalendar = true;
                xml.skipCurrentElement();
            }
        } else if (is(xml, DavNs::caldav, u"supported-calendar-component-set")) {
            into.hasComponentSet = true;
            while (xml.readNextStartElement()) {
                if (is(xml, DavNs::caldav, u"comp"))
                    into.components << xml.attributes().value(QStringLiteral("name")).toString().toUpper();
                xml.skipCurrentElement();
            }
        } else if (is(xml, DavNs::dav, u"current-user-principal")) {
            into.principalHref = innerHref(xml);
        } else if (is(xml, DavNs::caldav, u"calendar-home-set")) {
            into.calendarHomeHref = innerHref(xml);
        } else {
            // Unknown properties are skipped whole, so nested elements are not mistaken for
            // properties.
            xml.skipCurrentElement();
        }
    }
}

void readPropstat(QXmlStreamReader &xml, DavResponse &into)
{
    // The status may come before or after the prop.
    DavResponse found;
    int status = 0;
    while (xml.readNextStartElement()) {
        if (is(xml, DavNs::dav, u"prop"))
            readProp(xml, found);
        else if (is(xml, DavNs::dav, u"status"))
            status = statusCode(xml.readElementText());
        else
            xml.skipCurrentElement();
    }
    // Recorded before the 200 check, so a 404 propstat still reaches the caller; when several
    // propstats name calendar-data, the last one wins.
    if (found.hasCalendarData)
        into.calendarDataStatus = status;
    // A missing or unreadable status is 0 and drops the propstat, as any non-200 status does.
    if (status != 200)
        return;
    // Flags are OR'd so that a later propstat cannot undo an earlier one; values are overwritten
    // only when the later propstat carried them, so an empty display name does not clear an
    // earlier one.
    into.hasEtag = into.hasEtag || found.hasEtag;
    if (found.hasEtag)
        into.etag = found.etag;
    if (found.hasCalendarData) {
        into.hasCalendarData = true;
        into.calendarData = found.calendarData;
    }
    if (!found.displayName.isEmpty())
        into.displayName = found.displayName;
    into.isCollection = into.isCollection || found.isCollection;
    into.isCalendar = into.isCalendar || found.isCalendar;
    if (found.hasComponentSet) {
        into.hasComponentSet = true;
        into.components = found.components;
    }
    if (!found.syncToken.isEmpty())
        into.syncToken = found.syncToken;
    if (!found.principalHref.isEmpty())
        into.principalHref = found.principalHref;
    if (!found.calendarHomeHref.isEmpty())
        into.calendarHomeHref = found.calendarHomeHref;
}

DavResponse readResponse(QXmlStreamReader &xml)
{
    DavResponse response;
    while (xml.readNextStartElement()) {
        if (is(xml, DavNs::dav, u"href"))
            response.href = xml.readElementText().trimmed();
        else if (is(xml, DavNs::dav, u"status"))
            response.status = statusCode(xml.readElementText());
        else if (is(xml, DavNs::dav, u"propstat"))
            readPropstat(xml, response);
        else
            xml.skipCurrentElement();
    }
    return response;
}

} // namespace

Multistatus Multistatus::parse(const QByteArray &text)
{
    Multistatus result;
    QXmlStreamReader xml(text);
    // An empty text leaves no start element and no reader error, hence its own message.
    if (!xml.readNextStartElement()) {
        result.error = xml.hasError() ? xml.errorString() : QStringLiteral("the answer is empty");
    } else if (!is(xml, DavNs::dav, u"multistatus")) {
        result.error = QStringLiteral("the answer is not a WebDAV multistatus");
    } else {
        while (xml.readNextStartElement()) {
            if (is(xml, DavNs::dav, u"response")) {
                result.responses << readResponse(xml);
            } else if (is(xml, DavNs::dav, u"sync-token")) {
                result.hasSyncToken = true;
                result.syncToken = xml.readElementText().trimmed();
            } else {
                xml.skipCurrentElement();
            }
        }
        // Anything after the root element must still be well formed.
        while (!xml.atEnd() && !xml.hasError())
            xml.readNext();
    }
    if (result.error.isEmpty() && xml.hasError()) {
        QString why = xml.errorString();
        while (why.endsWith(QLatin1Char('.')))
            why.chop(1);
        result.error = QStringLiteral("%1 (line %2)").arg(why, QString::number(xml.lineNumber()));
    }
    // Responses read before an error are dropped, so callers never act on part of an answer.
    if (!result.error.isEmpty())
        result.responses.clear();
    for (const DavResponse &response : std::as_const(result.responses)) {
        if (response.href.isEmpty()) {
            result.error = QStringLiteral("a response without its href");
            result.responses.clear();
            break;
        }
    }
    return result;
}

namespace DavXmlError {

bool names(const QByteArray &body, const QString &condition)
{
    QXmlStreamReader xml(body);
    // Only the direct children of DAV:error are compared; a condition nested deeper is skipped
    // with its parent.
    if (!xml.readNextStartElement() || !is(xml, DavNs::dav, u"error"))
        return false;
    while (xml.readNextStartElement()) {
        if (is(xml, DavNs::dav, condition))
            return true;
        xml.skipCurrentElement();
    }
    return false;
}

} // namespace DavXmlError
