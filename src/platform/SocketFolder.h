#pragma once

#include <QString>

// The folder for this user's single-instance sockets: one that only this
// user can enter, so that no other user can put a socket where a start
// looks for its running program. $XDG_RUNTIME_DIR when it is such a folder;
// otherwise a folder of Dayloom's own in the user's cache folder, made for
// the user alone and checked the same way. Never the shared temporary folder.
// Where sockets are named pipes (Windows), no folder is needed.
namespace SocketFolder {

struct Found
{
    QString path;    // empty: no folder can be trusted, or none is needed
    QString problem; // why none can be trusted, in plain words
};

Found locate();

// Empty when FOLDER is a folder, not a link, that this user owns and nobody
// else may enter (mode 0700); otherwise why not, in plain words.
QString problemWith(const QString &folder);

} // namespace SocketFolder
