#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

// The version a server gives an object (ETag) goes back to it in If-Match:
// only a well-formed entity-tag may, or a server could write a header of
// its own into the next request.
namespace EntityTag {

// An optional W/ and a quoted string of visible characters other than the
// quote, each one byte (RFC 9110, 8.8.3): '"xyzzy"', 'W/"1"', '""'.
inline bool isValid(QStringView text)
{
    QStringView tag = text;
    if (tag.startsWith(u"W/"))
        tag = tag.mid(2);
    if (tag.size() < 2 || !tag.startsWith(u'"') || !tag.endsWith(u'"'))
        return false;
    for (const QChar c : tag.mid(1, tag.size() - 2)) {
        const char16_t u = c.unicode();
        if (!(u == 0x21 || (u >= 0x23 && u <= 0x7e) || (u >= 0x80 && u <= 0xff)))
            return false;
    }
    return true;
}

// As a header value: the bytes it came as.
inline QByteArray header(const QString &tag)
{
    return tag.toLatin1();
}

} // namespace EntityTag
