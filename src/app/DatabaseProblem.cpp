/*
 * Turns an SQLite error from loading the task file into a Cause, by reading the error codes
 * together with the present state of the file and its folder. That Cause then becomes text for the
 * user. The constructor fixes every field once, including the cause; statement, advice and details
 * only read them. isDamaged singles out the causes where the file exists but its content is wrong.
 */
#include "app/DatabaseProblem.h"

#include "store/DbError.h"

#include <QDir>
#include <QFileInfo>
#include <sqlite3.h>

namespace {

using Cause = DatabaseProblem::Cause;

bool folderWritable(const QFileInfo &file)
{
    // The file's folder must be writable as well as the file itself, since SQLite writes its
    // journal beside the database.
    return QFileInfo(file.absolutePath()).isWritable();
}

Cause causeOf(const DbError &error, const QFileInfo &file)
{
    // The switch uses the primary code; the extended code() is compared only inside the
    // SQLITE_READONLY case, to tell a refused folder or a moved file from a read-only file.
    switch (error.primaryCode()) {
    case SQLITE_NOTADB:
        return Cause::NotADatabase;
    case SQLITE_CORRUPT:
        return Cause::Corrupt;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return Cause::InUse;
    case SQLITE_FULL:
        return Cause::DiskFull;
    case SQLITE_IOERR:
        return Cause::DiskError;
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return Cause::NoPermission;
    case SQLITE_ERROR:
        // SQLITE_ERROR covers many faults, so only the message text tells a missing table or
        // column apart; these checks depend on SQLite's wording of those messages.
        if (error.description().startsWith(QLatin1String("no such table")))
            return Cause::TableMissing;
        if (error.description().startsWith(QLatin1String("no such column")))
            return Cause::ColumnMissing;
        return Cause::Other;
    case SQLITE_READONLY:
        // SQLite says "readonly database" also when only the folder refuses
        // the journal file beside it.
        if (error.code() == SQLITE_READONLY_DIRECTORY)
            return Cause::FolderReadOnly;
        // A database file moved while open is not read as a permission problem.
        if (error.code() == SQLITE_READONLY_DBMOVED)
            return Cause::Other;
        // A writable file in an unwritable folder means the journal cannot be created; otherwise
        // the file itself is blamed.
        if (file.isWritable() && !folderWritable(file))
            return Cause::FolderReadOnly;
        return Cause::FileReadOnly;
    case SQLITE_CANTOPEN:
        // Checked in order: missing, a folder at the path, an unreadable file, an unwritable
        // folder. The first match wins, and anything left over is Other.
        if (!file.exists())
            return Cause::Missing;
        if (file.isDir())
            return Cause::IsFolder;
        if (!file.isReadable())
            return Cause::NoPermission;
        if (!folderWritable(file))
            return Cause::FolderReadOnly;
        return Cause::Other;
    default:
        return Cause::Other;
    }
}

} // namespace

// Paths are kept absolute, with native separators, for display. The cause is worked out here from
// the file as it is at construction time.
DatabaseProblem::DatabaseProblem(const DbError &error, const QString &databasePath)
    : m_path(QDir::toNativeSeparators(QFileInfo(databasePath).absoluteFilePath()))
    , m_folder(QDir::toNativeSeparators(QFileInfo(databasePath).absolutePath()))
    , m_code(error.code())
    , m_description(error.description())
    , m_cause(causeOf(error, QFileInfo(databasePath)))
{
}

// Missing is not among these, so a caller must test for it separately when deciding whether a
// safety copy can be used.
bool DatabaseProblem::isDamaged() const
{
    switch (m_cause) {
    case Cause::NotADatabase:
    case Cause::Corrupt:
    case Cause::TableMissing:
    case Cause::ColumnMissing:
        return true;
    default:
        return false;
    }
}

QString DatabaseProblem::statement() const
{
    // Every statement starts with "The task file" and the full path; Other falls through to the
    // generic "could not be opened".
    const QString file = QStringLiteral("The task file ") + m_path;
    switch (m_cause) {
    case Cause::Missing:
        return file + QStringLiteral(" is missing.");
    case Cause::NotADatabase:
        return file + QStringLiteral(" is damaged (it is not a database file).");
    case Cause::Corrupt:
        return file + QStringLiteral(" is damaged (part of it is unreadable).");
    case Cause::TableMissing:
        return file + QStringLiteral(" is damaged (a table is missing).");
    case Cause::ColumnMissing:
        return file + QStringLiteral(" is damaged (a column of a table is missing).");
    case Cause::InUse:
        return file + QStringLiteral(" is in use by another program.");
    case Cause::FileReadOnly:
        return file + QStringLiteral(" is read-only.");
    case Cause::FolderReadOnly:
        return file + QStringLiteral(" cannot be changed: its folder is read-only, so SQLite cannot write its "
                                     "journal file there.");
    case Cause::NoPermission:
        return file + QStringLiteral(" cannot be opened: your user account is not allowed to read it.");
    case Cause::IsFolder:
        return file + QStringLiteral(" is a folder, not a file.");
    case Cause::DiskFull:
        return file + QStringLiteral(" cannot be changed: the disk is full.");
    case Cause::DiskError:
        return file + QStringLiteral(" could not be read: the disk reported an error.");
    case Cause::Other:
        break;
    }
    return file + QStringLiteral(" could not be opened.");
}

QString DatabaseProblem::advice() const
{
    // Every piece of advice starts with "No file was changed."; causes not listed, including the
    // damaged ones, only suggest starting again.
    const QString unchanged = QStringLiteral("No file was changed. ");
    switch (m_cause) {
    case Cause::InUse:
        return unchanged + QStringLiteral("Close the other program (it may be Dayloom, started twice) and start "
                                          "Dayloom again.");
    case Cause::FileReadOnly:
        return unchanged + QStringLiteral("Allow changes to the file (clear its read-only setting) and start "
                                          "Dayloom again.");
    case Cause::FolderReadOnly:
        return unchanged + QStringLiteral("Allow changes in the folder %1 and start Dayloom again.")
                               .arg(m_folder);
    case Cause::NoPermission:
        return unchanged + QStringLiteral("Allow your user account to read and change it, and start Dayloom "
                                          "again.");
    case Cause::IsFolder:
        return unchanged + QStringLiteral("Move or rename that folder and start Dayloom again.");
    case Cause::DiskFull:
        return unchanged + QStringLiteral("Free some space on the disk and start Dayloom again.");
    case Cause::DiskError:
        return unchanged + QStringLiteral("Check the disk and start Dayloom again.");
    default:
        return unchanged + QStringLiteral("Start Dayloom again.");
    }
}

QString DatabaseProblem::details() const
{
    // For example, code 26 with the description "file is not a database" gives "SQLite error 26:
    // file is not a database".
    return QStringLiteral("SQLite error %1: %2").arg(m_code).arg(m_description);
}
