#include "app/DatabaseRecovery.h"

#include "platform/FileOps.h"
#include "store/Connection.h"
#include "store/DbError.h"
#include "store/Schema.h"

#include <QDir>
#include <sqlite3.h>

namespace DatabaseRecovery {

namespace {

bool isGoodDatabase(const QString &path)
{
    try {
        Connection connection = Connection::open(path);
        Schema::check(connection);
        const ResultSet check = connection.query(QStringLiteral("PRAGMA quick_check"));
        return check.rowCount() == 1 && check.value(0, 0).toString() == QLatin1String("ok");
    } catch (const DbError &) {
        return false;
    }
}

QString paragraph(const QString &first, const QString &second)
{
    return first + QStringLiteral("\n\n") + second;
}

// Swaps the damaged database with its safety copy through the scratch file.
// Each copy replaces its target in one step, so a failing step leaves the
// files as they were; the good copy is never given up.
QString swapWithSafetyCopy(const DbError &error, const QDir &dir)
{
    const QString database = dir.filePath(DatabaseFiles::database);
    const QString safety = dir.filePath(DatabaseFiles::safetyCopy);
    const QString scratch = dir.filePath(DatabaseFiles::scratch);
    const auto dropScratch = [&scratch] {
        try {
            FileOps::removeForced(scratch);
        } catch (const FileError &) {
        }
    };
    try {
        FileOps::copyReplacing(safety, scratch);
    } catch (const FileError &e) {
        dropScratch();
        return paragraph(error.description(), e.description());
    }
    try {
        FileOps::copyReplacing(database, safety);
    } catch (const FileError &e) {
        dropScratch();
        return paragraph(error.description(), e.description());
    }
    try {
        FileOps::copyReplacing(scratch, database);
    } catch (const FileError &e) {
        try {
            // Put the good copy back where it was.
            FileOps::copyReplacing(scratch, safety);
        } catch (const FileError &) {
            return paragraph(error.description(),
                             e.description() + QStringLiteral("\nThe good copy was kept as ")
                                 + QDir::toNativeSeparators(scratch) + QLatin1Char('.'));
        }
        dropScratch();
        return paragraph(error.description(), e.description());
    }
    dropScratch();
    return error.description();
}

} // namespace

Cause classify(const DbError &error, const QString &programDir)
{
    switch (error.primaryCode()) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return Cause::Damaged;
    case SQLITE_ERROR:
        if (error.description().startsWith(QLatin1String("no such table"))
            || error.description().startsWith(QLatin1String("no such column")))
            return Cause::Damaged;
        return Cause::Unusable;
    case SQLITE_CANTOPEN:
        return FileOps::exists(DatabaseFiles::databasePath(programDir)) ? Cause::Unusable : Cause::Missing;
    default:
        return Cause::Unusable;
    }
}

QString recover(const DbError &error, const QString &programDir)
{
    const QDir dir(programDir);
    const QString safety = dir.filePath(DatabaseFiles::safetyCopy);
    const bool haveSafetyCopy = FileOps::exists(safety);
    const QString noSafetyCopy = QStringLiteral("There is no safety copy (%1), so no file was changed.")
                                     .arg(DatabaseFiles::safetyCopy);

    switch (classify(error, programDir)) {
    case Cause::Unusable:
        if (error.primaryCode() == SQLITE_BUSY || error.primaryCode() == SQLITE_LOCKED)
            return paragraph(error.description(),
                             QStringLiteral("%1 is in use by another program. No file was changed; close that "
                                            "program and start Dayloom again.")
                                 .arg(DatabaseFiles::database));
        return paragraph(error.description(),
                         QStringLiteral("%1 cannot be opened for writing. No file was changed.")
                             .arg(DatabaseFiles::database));
    case Cause::Missing:
        if (!haveSafetyCopy)
            return paragraph(error.description(), noSafetyCopy);
        try {
            FileOps::copyReplacing(safety, DatabaseFiles::databasePath(programDir));
        } catch (const FileError &e) {
            return paragraph(error.description(), e.description());
        }
        return paragraph(error.description(),
                         QStringLiteral("%1 was missing and has been put back from the safety copy %2. "
                                        "Start Dayloom again.")
                             .arg(DatabaseFiles::database, DatabaseFiles::safetyCopy));
    case Cause::Damaged:
        if (!haveSafetyCopy)
            return paragraph(error.description(), noSafetyCopy);
        if (!isGoodDatabase(safety))
            return paragraph(error.description(),
                             QStringLiteral("The safety copy (%1) is damaged too, so no file was changed.")
                                 .arg(DatabaseFiles::safetyCopy));
        return swapWithSafetyCopy(error, dir);
    }
    return error.description();
}

} // namespace DatabaseRecovery
