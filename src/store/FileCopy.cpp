#include "store/FileCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <filesystem>
#include <system_error>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace FileCopy {

namespace {

constexpr QFileDevice::Permissions everyoneBits = QFileDevice::ReadOwner | QFileDevice::WriteOwner
    | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
    | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

} // namespace

QFileDevice::Permissions modeFor(const QString &source)
{
    const QFileInfo file(source);
    if (source.isEmpty() || !file.exists())
        return QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    return file.permissions() & everyoneBits;
}

std::optional<Failure> replace(const QString &from, const QString &to, QFileDevice::Permissions mode)
{
    QFile source(from);
    if (!source.open(QIODevice::ReadOnly))
        return Failure{true, source.errorString()};
    const QFileInfo target(to);
    // A temporary file is made for its owner alone: nobody else can open it
    // while it fills, before it gets MODE.
    QTemporaryFile scratch(target.absoluteDir().filePath(target.fileName() + QStringLiteral(".XXXXXX")));
    if (!scratch.open())
        return Failure{false, scratch.errorString()};
    QByteArray chunk;
    while (!(chunk = source.read(1 << 20)).isEmpty()) {
        if (scratch.write(chunk) != chunk.size())
            return Failure{false, scratch.errorString()};
    }
    if (source.error() != QFileDevice::NoError)
        return Failure{true, source.errorString()};
    if (!scratch.flush())
        return Failure{false, scratch.errorString()};
#ifdef Q_OS_UNIX
    // On the disk before it takes the place of the earlier file.
    if (::fsync(scratch.handle()) != 0)
        return Failure{false, QStringLiteral("the copy could not be written to the disk")};
#endif
    scratch.close();
    if (!QFile::setPermissions(scratch.fileName(), mode))
        return Failure{false, QStringLiteral("its permissions could not be set")};
    // Replaces an earlier file in one step, which QFile::rename never does.
    std::error_code error;
    std::filesystem::rename(QFileInfo(scratch.fileName()).filesystemFilePath(), target.filesystemFilePath(), error);
    if (error)
        return Failure{false, QString::fromLocal8Bit(error.message())};
    scratch.setAutoRemove(false);
    return std::nullopt;
}

} // namespace FileCopy
