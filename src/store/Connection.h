#pragma once

#include "store/ResultSet.h"
#include "store/Statement.h"

#include <QString>
#include <QVariantList>
#include <memory>
#include <unordered_map>

struct sqlite3;

// The database file's name and its safety copy kept beside it.
namespace DatabaseFiles {
inline const QString database = QStringLiteral("TaskDetails.mdb");
inline const QString safetyCopy = QStringLiteral("TaskDetails_backup.snb");
QString databasePath(const QString &programDir);
} // namespace DatabaseFiles

// An open connection to the database file, closed when it goes out of scope.
// Opening never creates the file and fails at once for a file that is not a
// database or cannot be written.
class Connection
{
public:
    static Connection open(const QString &path);
    // Opens for reading only: the file is never changed, and a read-only
    // file (a backup on a read-only medium) opens too.
    static Connection openReadOnly(const QString &path);
    static Connection openProgramDatabase(const QString &programDir)
    {
        return open(DatabaseFiles::databasePath(programDir));
    }

    Connection() = default;
    Connection(Connection &&other) noexcept;
    Connection &operator=(Connection &&other) noexcept;
    Connection(const Connection &) = delete;
    Connection &operator=(const Connection &) = delete;
    ~Connection();

    // Each text is prepared once and kept (reset, holding no lock) for the
    // next time: the reminder tick, the list and the writes repeat theirs.
    ResultSet query(const QString &sql, const QVariantList &params = {});
    // Runs a statement that returns no rows; gives the number of rows changed.
    int execute(const QString &sql, const QVariantList &params = {});
    qint64 lastInsertRowId() const;

    bool isOpen() const { return m_db != nullptr; }
    // Whether a transaction is open on this connection.
    bool inTransaction() const;
    sqlite3 *handle() const { return m_db; }
    void close();

    // Short, so that a locked file fails fast instead of freezing a window.
    static constexpr int busyTimeoutMs = 250;

private:
    static Connection open(const QString &path, int flags);
    explicit Connection(sqlite3 *db)
        : m_db(db)
    {
    }
    Statement &prepared(const QString &sql);

    sqlite3 *m_db = nullptr;
    std::unordered_map<QString, std::unique_ptr<Statement>> m_statements;
};
