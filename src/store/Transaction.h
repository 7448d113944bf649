#pragma once

class Connection;

// Runs a group of writes as one: rolled back when it goes out of scope
// without commit(). Never throws from its destructor.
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
    bool m_done = false;
};
