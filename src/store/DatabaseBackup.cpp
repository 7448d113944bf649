#include "store/DatabaseBackup.h"

#include "store/Connection.h"
#include "store/DbError.h"
#include "store/FileCopy.h"
#include "store/Schema.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <sqlite3.h>

namespace DatabaseBackup {

namespace {

constexpr int pagesPerStep = 256;
// A lock held by another connection gets this many short waits before the
// copy gives up; everything runs on one thread, so a long wait helps nobody.
constexpr int busyRetries = 20;
constexpr int busyWaitMs = 50;

QString native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Copies the whole main database of FROM over the main database of TO.
void copyDatabase(sqlite3 *from, sqlite3 *to)
{
    sqlite3_backup *backup = sqlite3_backup_init(to, "main", from, "main");
    if (!backup)
        throw DbError::fromHandle(to, sqlite3_errcode(to));
    int rc = SQLITE_OK;
    int retries = 0;
    while (true) {
        rc = sqlite3_backup_step(backup, pagesPerStep);
        if (rc == SQLITE_OK)
            continue;
        if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && retries++ < busyRetries) {
            sqlite3_sleep(busyWaitMs);
            continue;
        }
        break;
    }
    // Finishing rolls back whatever an unfinished copy wrote to TO.
    const int finished = sqlite3_backup_finish(backup);
    if (rc != SQLITE_DONE)
        throw DbError(rc, QString::fromUtf8(sqlite3_errstr(rc)));
    if (finished != SQLITE_OK)
        throw DbError::fromHandle(to, finished);
}

// An empty database file in SCRATCH, open for writing.
Connection scratchDatabase(const QTemporaryDir &scratch)
{
    if (!scratch.isValid())
        throw DbError(SQLITE_CANTOPEN, QStringLiteral("Cannot make a scratch folder: ") + scratch.errorString());
    const QString path = scratch.filePath(QStringLiteral("copy.db"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        throw DbError(SQLITE_CANTOPEN, QStringLiteral("Cannot write %1: %2").arg(native(path), file.errorString()));
    file.close();
    return Connection::open(path);
}

// Puts the bytes of FROM, a closed file, at TO in one step, as open to
// others as the live database behind LIVE and no more.
void replaceFile(const Connection &live, const QString &from, const QString &to)
{
    const char *livePath = sqlite3_db_filename(live.handle(), "main");
    const QFileDevice::Permissions mode = FileCopy::modeFor(livePath ? QString::fromUtf8(livePath) : QString());
    if (const std::optional<FileCopy::Failure> failure = FileCopy::replace(from, to, mode)) {
        if (failure->reading)
            throw DbError(SQLITE_IOERR, QStringLiteral("Cannot read %1: %2").arg(native(from), failure->why));
        throw DbError(SQLITE_CANTOPEN, QStringLiteral("Cannot write %1: %2").arg(native(to), failure->why));
    }
}

} // namespace

QString backupFileName(const QString &chosen)
{
    return chosen + QStringLiteral(".snb");
}

QString restoreFileName(const QString &chosen)
{
    return chosen.left(std::max<qsizetype>(0, chosen.size() - 3)) + QStringLiteral("snb");
}

void backup(Connection &live, const QString &target)
{
    // The copy is made whole beside the target's back and only then put in
    // place, so a failure leaves an earlier file of that name as it was.
    QTemporaryDir scratch;
    Connection copy = scratchDatabase(scratch);
    copyDatabase(live.handle(), copy.handle());
    const QString copyPath = scratch.filePath(QStringLiteral("copy.db"));
    copy.close();
    replaceFile(live, copyPath, target);
}

Connection openDayloomDatabase(const QString &path)
{
    try {
        Connection connection = Connection::openReadOnly(path);
        const ResultSet check = connection.query(QStringLiteral("PRAGMA quick_check"));
        if (check.rowCount() != 1 || check.value(0, 0).toString() != QLatin1String("ok"))
            throw DbError(SQLITE_CORRUPT, QStringLiteral("the file is damaged"));
        Schema::check(connection);
        return connection;
    } catch (const DbError &error) {
        throw DbError(error.code(), QStringLiteral("%1 is not a Dayloom database (%2).")
                                        .arg(native(path), error.description()));
    }
}

bool isDayloomDatabase(const QString &path)
{
    try {
        openDayloomDatabase(path);
        return true;
    } catch (const DbError &) {
        return false;
    }
}

qint64 taskCount(Connection &connection)
{
    return connection.query(QStringLiteral("SELECT COUNT(*) FROM TaskMaster")).value(0, 0).toLongLong();
}

qint64 taskCountIn(const QString &path)
{
    Connection chosen = openDayloomDatabase(path);
    return taskCount(chosen);
}

void restore(Connection &live, const QString &source, const QString &safetyCopy)
{
    const QString nothingRestored = QStringLiteral(" Nothing was restored.");
    // The source is read into a scratch copy first: the safety copy may be
    // the very file chosen, and the live database takes nothing unchecked.
    QTemporaryDir scratch;
    Connection copy;
    try {
        Connection chosen = openDayloomDatabase(source);
        copy = scratchDatabase(scratch);
        copyDatabase(chosen.handle(), copy.handle());
    } catch (const DbError &error) {
        throw DbError(error.code(), error.description() + nothingRestored);
    }
    try {
        backup(live, safetyCopy);
    } catch (const DbError &error) {
        throw DbError(error.code(), QStringLiteral("The safety copy could not be written: ") + error.description()
                                        + nothingRestored);
    }
    try {
        copyDatabase(copy.handle(), live.handle());
    } catch (const DbError &error) {
        throw DbError(error.code(), QStringLiteral("The restore failed and the database was left as it was: ")
                                        + error.description());
    }
}

} // namespace DatabaseBackup
