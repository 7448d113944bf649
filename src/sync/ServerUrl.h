#pragma once

#include <QString>
#include <QUrl>

// Which server addresses Dayloom talks to: https:// anywhere, plain http://
// only to this computer, where nothing crosses a network.
namespace ServerUrl {

bool isLoopback(const QUrl &url);
// Empty when URL may be used; otherwise why not, in plain words.
QString refusal(const QUrl &url);
// "host:port" of URL, the port written out even where it is the scheme's
// usual one: the name a server's accepted certificate is kept under.
QString hostAndPort(const QUrl &url);

} // namespace ServerUrl
