/*
 * Builds a new database file without ever writing at the target path until the file is complete.
 * create checks that the path is free and its folder exists, then makes an empty scratch file
 * beside it. fill lays down the schema, the numbered statuses and the starting categories in that
 * file, and create then renames it into place. The scratch file is given up for removal only after
 * the rename succeeds, so a throw anywhere before that leaves no new file at PATH.
 */
#include "newdb/NewDatabase.h"

#include "store/Connection.h"
#include "store/DbError.h"
#include "store/Schema.h"
#include "store/Transaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <sqlite3.h>

namespace NewDatabase {

const QStringList &statuses()
{
    // Order matters: fill numbers these from 1 in this order, so Not Started gets StatusId 1 and
    // Completed gets 5.
    static const QStringList names = {QStringLiteral("Not Started"), QStringLiteral("In Progress"),
                                      QStringLiteral("Waiting"), QStringLiteral("Deferred"),
                                      QStringLiteral("Completed")};
    return names;
}

const QStringList &startingCategories()
{
    static const QStringList names = {QStringLiteral("Personal"), QStringLiteral("Work"),
                                      QStringLiteral("Home"), QStringLiteral("Errands")};
    return names;
}

namespace {

void fill(const QString &path)
{
    sqlite3 *raw = nullptr;
    const QByteArray name = path.toUtf8();
    // A first open with the C library, allowed to create the file, closed again at once.
    const int rc = sqlite3_open_v2(name.constData(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // The error is built from the handle before sqlite3_close_v2 releases it, and the handle
        // is closed even though the open failed.
        const DbError error = DbError::fromHandle(raw, rc);
        sqlite3_close_v2(raw);
        throw error;
    }
    sqlite3_close_v2(raw);
    Connection connection = Connection::open(path);
    // Schema and rows go in one transaction, committed only after the last insert.
    Transaction transaction(connection);
    for (const QString &statement : Schema::createStatements())
        connection.execute(statement);
    // StatusIds are given explicitly, while categories take whatever key the table assigns.
    int id = 1;
    for (const QString &status : statuses())
        connection.execute(QStringLiteral("INSERT INTO StatusMaster (StatusId, Status) VALUES (?, ?)"), {id++, status});
    for (const QString &category : startingCategories())
        connection.execute(QStringLiteral("INSERT INTO CategoryMaster (Category) VALUES (?)"), {category});
    transaction.commit();
}

} // namespace

void create(const QString &path)
{
    const QFileInfo target(path);
    // A dangling symlink does not count as existing for QFileInfo::exists, hence the second test.
    if (target.exists() || target.isSymLink())
        throw DbError(SQLITE_CANTOPEN, QStringLiteral("%1 already exists; it was left as it is").arg(path));
    if (!target.absoluteDir().exists())
        throw DbError(SQLITE_CANTOPEN, QStringLiteral("the folder of %1 does not exist").arg(path));

    // The scratch file sits in the target's own folder, so the final rename stays within one
    // folder; XXXXXX becomes a unique suffix.
    QTemporaryFile scratch(target.absolutePath() + QStringLiteral("/.newdb-XXXXXX"));
    if (!scratch.open())
        throw DbError(SQLITE_CANTOPEN, QStringLiteral("cannot write in the folder of %1: %2").arg(path, scratch.errorString()));
    // Closed before fill, which opens it again by name.
    scratch.close();
    fill(scratch.fileName());
    // rename() never replaces an existing file, so a file made meanwhile stays untouched.
    if (!QFile::rename(scratch.fileName(), target.absoluteFilePath()))
        throw DbError(SQLITE_CANTOPEN, QStringLiteral("%1 already exists or cannot be written; it was left as it is").arg(path));
    // Automatic removal is turned off only now; until this point the QTemporaryFile deletes the
    // scratch file when a throw unwinds it.
    scratch.setAutoRemove(false);
}

} // namespace NewDatabase
