#include "store/Transaction.h"

#include "store/Connection.h"

#include <sqlite3.h>

Transaction::Transaction(Connection &connection)
    : m_connection(connection)
{
    // IMMEDIATE takes the write lock now, so a busy file fails before any write.
    m_connection.execute(QStringLiteral("BEGIN IMMEDIATE"));
}

Transaction::~Transaction()
{
    if (!m_done && m_connection.handle())
        sqlite3_exec(m_connection.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

void Transaction::commit()
{
    m_connection.execute(QStringLiteral("COMMIT"));
    m_done = true;
}
