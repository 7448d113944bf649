/*
 * Finds the folder for this user's single-instance sockets and says why a folder cannot be
 * trusted. locate tries $XDG_RUNTIME_DIR first; when that is unset or fails problemWith, it makes
 * and checks a folder of its own under the generic cache folder. Outside Unix both functions
 * return empty results: no folder and no problem.
 */
#include "platform/SocketFolder.h"

#include "platform/AppIdentity.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace SocketFolder {

QString problemWith(const QString &folder)
{
#ifdef Q_OS_UNIX
    const QString name = QDir::toNativeSeparators(folder);
    if (!QDir::isAbsolutePath(folder))
        return QStringLiteral("The folder \"%1\" is not an absolute path.").arg(name);
    const QFileInfo info(folder);
    if (info.isSymLink())
        return QStringLiteral("The folder %1 is a symbolic link.").arg(name);
    if (!info.isDir())
        return QStringLiteral("%1 is not a folder.").arg(name);
    // The effective user ID is compared, so the owner must match the identity the process runs as.
    if (info.ownerId() != ::geteuid())
        return QStringLiteral("The folder %1 belongs to another user.").arg(name);
    // Any group or other bit fails the check; mode 0750, for example, is rejected.
    constexpr QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup
        | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    if (info.permissions() & others)
        return QStringLiteral("Other users may enter the folder %1.").arg(name);
    return {};
#else
    Q_UNUSED(folder);
    return {};
#endif
}

Found locate()
{
#ifdef Q_OS_UNIX
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // A runtime folder that fails the checks is skipped without a word, and the cache folder is
    // tried instead.
    if (!runtime.isEmpty() && problemWith(runtime).isEmpty())
        return {runtime, {}};
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        return {{}, QStringLiteral("This user has no cache folder.")};
    const QString own = QDir(cache).filePath(QLatin1String(AppIdentity::name) + QStringLiteral("/instances"));
    // Made for the user alone from the start; one already there must be so too.
    QDir().mkpath(QFileInfo(own).absolutePath());
    QDir().mkdir(own, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString problem = problemWith(own);
    if (!problem.isEmpty())
        return {{}, problem};
    return {own, {}};
#else
    return {};
#endif
}

} // namespace SocketFolder
