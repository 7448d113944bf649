#pragma once

#include <QString>
#include <QUrl>
#include <optional>

// The scheme, host and port of the account's server: the only place the
// password, the tasks and any request of the account go. A server's href
// naming another scheme, host or port (an http:// one from an https://
// account too) is none of the account's.
class DavOrigin
{
public:
    DavOrigin() = default; // holds nothing
    explicit DavOrigin(const QUrl &account);

    bool isNull() const { return m_host.isEmpty(); }
    bool contains(const QUrl &url) const;
    // An href as kept for the account (a path, or an absolute URL written
    // by an earlier version), resolved against the account's server.
    bool holds(const QString &href) const { return contains(resolved(href)); }
    QUrl resolved(const QString &href) const { return m_account.resolved(QUrl(href)); }
    // "https://dav.example.org" or "http://127.0.0.1:5232", for messages.
    QString text() const;

    // HREF from an answer to a request at BASE, as it is kept: its path
    // (and query) on this server; nothing when it names another server.
    std::optional<QString> path(const QUrl &base, const QString &href) const;

private:
    QUrl m_account;
    QString m_scheme;
    QString m_host;
    int m_port = -1;
};
