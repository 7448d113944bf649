/*
 * Decides whether a server URL may be used and gives the host:port under which its certificate is
 * kept. refusal checks for user information first, then validity, then the scheme, and lets plain
 * http through only for loopback hosts.
 */
#include "sync/ServerUrl.h"

#include <QHostAddress>

namespace ServerUrl {

bool isLoopback(const QUrl &url)
{
    const QString host = url.host();
    // The name localhost is matched as text. Any other host counts only if it parses as a literal
    // loopback IP address, since nothing is looked up.
    if (host.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

bool hasUserInfo(const QUrl &url)
{
    return !url.userName().isEmpty() || !url.password().isEmpty();
}

QString refusal(const QUrl &url, Credentials where)
{
    // Checked first, so an address with user information always gets this message, whatever else
    // is wrong with it.
    if (hasUserInfo(url)) {
        const QString instead = where == Credentials::CommandLine
            ? QStringLiteral("give the address without them, the user name with --user and the password on "
                             "standard input with --password-stdin.")
            : QStringLiteral("type the address without them, and the user name and the password in their own "
                             "fields.");
        return QStringLiteral("A server address may not hold a user name or a password: ") + instead;
    }
    if (!url.isValid() || url.host().isEmpty())
        return QStringLiteral("\"%1\" is not a server address.").arg(url.toDisplayString());
    const QString scheme = url.scheme().toLower();
    if (scheme == QStringLiteral("https"))
        return {};
    if (scheme == QStringLiteral("http")) {
        if (isLoopback(url))
            return {};
        return QStringLiteral("Dayloom sends passwords and tasks only over an encrypted connection: use https:// "
                              "for %1 (plain http:// is accepted only for this computer).")
            .arg(url.host());
    }
    return QStringLiteral("\"%1\" is not an https:// address.").arg(url.toDisplayString());
}

QString hostAndPort(const QUrl &url)
{
    const QString host = url.host().toLower();
    const int port = url.port(url.scheme().toLower() == QStringLiteral("http") ? 80 : 443);
    // IPv6 hosts contain colons and are bracketed, so ::1 on port 443 becomes [::1]:443, and the
    // port stays the part after the last colon.
    const QString name = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return name + QLatin1Char(':') + QString::number(port);
}

} // namespace ServerUrl
