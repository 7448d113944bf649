#pragma once

#include <QString>
#include <QUrl>

// Hrefs as servers send them: absolute paths, percent-encoded in their own way.
namespace DavHref {

inline QUrl resolved(const QUrl &base, const QString &href)
{
    return base.resolved(QUrl(href));
}

// The same resource whatever the encoding and trailing slash: for comparing.
inline QString key(const QString &href)
{
    QString path = QUrl(href).path(QUrl::FullyDecoded);
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace DavHref
