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
    const int extended = db ? sqlite3_extended_errcode(db) : code;
    const char *message = db ? sqlite3_errmsg(db) : sqlite3_errstr(code);
    return DbError(extended ? extended : code, QString::fromUtf8(message));
}
