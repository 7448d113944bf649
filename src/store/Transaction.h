#pragma once

class Connection;

// Runs a group of writes as one: rolled back when it goes out of scope
// without commit(). Inside another transaction on the same connection it
// joins that one (as a savepoint), so store functions can be grouped into
// one larger write. Never throws from its destructor.
class Transaction
{
public:
    explicit Transaction(Connection &connection);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;

    void commit();

private:
    Connection &m_connection;
    bool m_nested = false;
    bool m_done = false;
};
