#pragma once

#include <QString>
#include <stdexcept>

struct sqlite3;

// A failure of the database layer: the extended result code and the
// engine's own description.
class DbError : public std::runtime_error
{
public:
    DbError(int code, const QString &description);

    // Builds the error from the connection's last failure.
    static DbError fromHandle(sqlite3 *db, int code);

    int code() const noexcept { return m_code; }
    int primaryCode() const noexcept { return m_code & 0xff; }
    const QString &description() const noexcept { return m_description; }

private:
    int m_code;
    QString m_description;
};
