/*
 * Wraps SQLite failures in a runtime_error that keeps the result code and a description, with a
 * note added for two read-only cases.
 */
#include "store/DbError.h"

#include <sqlite3.h>

DbError::DbError(int code, const QString &description)
    : std::runtime_error(description.toStdString())
    , m_code(code)
    , m_description(description)
{
}

DbError DbError::fromHandle(sqlite3 *db, int code)
{
    // Without a handle, CODE alone supplies the code and SQLite's generic text for it.
    const int extended = db ? sqlite3_extended_errcode(db) : code;
    const char *message = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    QString description = QString::fromUtf8(message);
    // The engine's words blame the database file, which may well be writable.
    if (extended == SQLITE_READONLY_DIRECTORY)
        description += QStringLiteral(" (the folder that holds it allows no new files)");
    else if (extended == SQLITE_READONLY_DBMOVED)
        description += QStringLiteral(" (the file was moved, deleted or replaced after it was opened)");
    return DbError(extended ? extended : code, description);
}
