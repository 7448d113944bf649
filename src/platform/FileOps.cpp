/*
 * Wraps copying, writing and deleting files so that each failure throws a FileError whose
 * description names the operation, the path in native separators and the reason. exists is true
 * for a file and false for a folder or a missing path.
 */
#include "platform/FileOps.h"

#include "store/FileCopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace FileOps {

namespace {

constexpr int fileNotFound = 53;
constexpr int permissionDenied = 70;
constexpr int pathAccessError = 75;

[[noreturn]] void fail(int number, const QString &what, const QString &path, const QString &why)
{
    throw FileError(number, QStringLiteral("%1 %2: %3").arg(what, QDir::toNativeSeparators(path), why));
}

} // namespace

bool exists(const QString &path)
{
    return QFileInfo(path).isFile();
}

void copyReplacing(const QString &from, const QString &to)
{
    if (!QFileInfo::exists(from))
        fail(fileNotFound, QStringLiteral("File not found:"), from, QStringLiteral("it does not exist"));
    // FileCopy reports whether reading FROM or writing TO failed, which decides both the number
    // and the path named.
    if (const std::optional<FileCopy::Failure> failure = FileCopy::replace(from, to, FileCopy::modeFor(from))) {
        if (failure->reading)
            fail(permissionDenied, QStringLiteral("Cannot read"), from, failure->why);
        fail(pathAccessError, QStringLiteral("Cannot write"), to, failure->why);
    }
}

void writeReplacing(const QString &path, const QByteArray &bytes)
{
    QSaveFile target(path);
    // A folder that takes no new files still lets an existing file be rewritten.
    target.setDirectWriteFallback(true);
    if (!target.open(QIODevice::WriteOnly))
        fail(pathAccessError, QStringLiteral("Cannot write"), path, target.errorString());
    // A short write fails as well; without a commit the temporary file is discarded and the old
    // file stays.
    if (target.write(bytes) != bytes.size() || !target.commit())
        fail(pathAccessError, QStringLiteral("Cannot write"), path, target.errorString());
}

void removeForced(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return;
    // Owner write permission is added first so that a read-only file can still be removed; only
    // the removal's result is checked.
    file.setPermissions(file.permissions() | QFileDevice::WriteOwner);
    if (!file.remove())
        fail(pathAccessError, QStringLiteral("Cannot delete"), path, file.errorString());
}

} // namespace FileOps
