/*
 * Holds the scheme, host and port of the account's server and decides whether a URL is on it.
 * Scheme and host compare in lower case and a missing port counts as the scheme's default, so all
 * three must match. text renders the origin for messages, and path turns a server's href into the
 * path kept for the account.
 */
#include "sync/DavOrigin.h"

namespace {

int portOf(const QUrl &url, const QString &scheme)
{
    // Any scheme other than http or https has no default, so a URL of such a scheme without an
    // explicit port gets -1.
    return url.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1);
}

} // namespace

DavOrigin::DavOrigin(const QUrl &account)
    : m_account(account.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment))
    , m_scheme(account.scheme().toLower())
    , m_host(account.host().toLower())
    , m_port(portOf(account, m_scheme))
{
}

bool DavOrigin::contains(const QUrl &url) const
{
    // A default-constructed origin contains no URL.
    if (isNull() || !url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == m_scheme && url.host().toLower() == m_host && portOf(url, scheme) == m_port;
}

QString DavOrigin::text() const
{
    QUrl url;
    url.setScheme(m_scheme);
    url.setHost(m_host);
    // A default port is left out, so https on 443 shows no port.
    if (m_port != portOf(url, m_scheme))
        url.setPort(m_port);
    return url.toString();
}

std::optional<QString> DavOrigin::path(const QUrl &base, const QString &href) const
{
    const QUrl url = base.resolved(QUrl(href));
    if (!contains(url))
        return std::nullopt;
    return url.toString(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveFragment | QUrl::FullyEncoded);
}
