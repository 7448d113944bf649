#pragma once

#include <QString>
#include <QUrl>

// Which server addresses Dayloom talks to: https:// anywhere, plain http://
// only to this computer, where nothing crosses a network.
namespace ServerUrl {

bool isLoopback(const QUrl &url);
// Where the user gives the user name and the password: the Sync window's
// fields or the command line's options.
enum class Credentials { Fields, CommandLine };
// Whether URL holds a user name or a password, which never belong in an
// address: it is kept in the file and shown.
bool hasUserInfo(const QUrl &url);
// Empty when URL may be used; otherwise why not, in plain words. A refusal
// never repeats a password; one for user information says where the user
// name and the password go instead.
QString refusal(const QUrl &url, Credentials where = Credentials::Fields);
// "host:port" of URL, the port written out even where it is the scheme's
// usual one: the name a server's accepted certificate is kept under.
QString hostAndPort(const QUrl &url);

} // namespace ServerUrl
