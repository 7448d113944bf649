#include "store/Transaction.h"

#include "store/Connection.h"

#include <sqlite3.h>

namespace {

const QString savepoint = QStringLiteral("SAVEPOINT inner_write");
const QString releaseSavepoint = QStringLiteral("RELEASE inner_write");

} // namespace

Transaction::Transaction(Connection &connection)
    : m_connection(connection)
    , m_nested(sqlite3_get_autocommit(connection.handle()) == 0)
{
    // Inside a caller's transaction, a savepoint: the caller's commit or
    // rollback decides. Otherwise IMMEDIATE takes the write lock now, so a
    // busy file fails before any write.
    m_connection.execute(m_nested ? savepoint : QStringLiteral("BEGIN IMMEDIATE"));
}

Transaction::~Transaction()
{
    if (m_done || !m_connection.handle())
        return;
    if (m_nested) {
        sqlite3_exec(m_connection.handle(), "ROLLBACK TO inner_write", nullptr, nullptr, nullptr);
        sqlite3_exec(m_connection.handle(), "RELEASE inner_write", nullptr, nullptr, nullptr);
    } else {
        sqlite3_exec(m_connection.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
}

void Transaction::commit()
{
    m_connection.execute(m_nested ? releaseSavepoint : QStringLiteral("COMMIT"));
    m_done = true;
}
