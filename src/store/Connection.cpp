#include "store/Connection.h"

#include "store/DbError.h"
#include "store/Statement.h"

#include <QDir>
#include <sqlite3.h>

QString DatabaseFiles::databasePath(const QString &programDir)
{
    return QDir(programDir).filePath(database);
}

namespace {

// ucase(text): full Unicode upper-casing, as names are compared in the windows.
void ucaseFunction(sqlite3_context *context, int, sqlite3_value **argv)
{
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(argv[0]));
    const QByteArray upper = QString::fromUtf8(text, sqlite3_value_bytes(argv[0])).toUpper().toUtf8();
    sqlite3_result_text(context, upper.constData(), int(upper.size()), SQLITE_TRANSIENT);
}

} // namespace

Connection Connection::open(const QString &path)
{
    return open(path, SQLITE_OPEN_READWRITE);
}

Connection Connection::openReadOnly(const QString &path)
{
    return open(path, SQLITE_OPEN_READONLY);
}

Connection Connection::open(const QString &path, int flags)
{
    sqlite3 *db = nullptr;
    const QByteArray name = QDir::toNativeSeparators(path).toUtf8();
    // A connection is only ever used by the thread that opened it, so it
    // needs no lock of its own around every call (multi-thread mode).
    const int rc = sqlite3_open_v2(name.constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    Connection connection(db);
    if (rc != SQLITE_OK)
        throw DbError::fromHandle(db, rc);
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, busyTimeoutMs);
    const int frc = sqlite3_create_function_v2(db, "ucase", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC,
                                               nullptr, ucaseFunction, nullptr, nullptr, nullptr);
    if (frc != SQLITE_OK)
        throw DbError::fromHandle(db, frc);
    // A file that is not a database opens without complaint; this read finds out.
    connection.query(QStringLiteral("PRAGMA schema_version"));
    if ((flags & SQLITE_OPEN_READWRITE) && sqlite3_db_readonly(db, "main") == 1)
        throw DbError(SQLITE_READONLY, QStringLiteral("the database file cannot be written: %1").arg(QDir::toNativeSeparators(path)));
    return connection;
}

Connection::Connection(Connection &&other) noexcept
    : m_db(std::exchange(other.m_db, nullptr))
    , m_statements(std::move(other.m_statements))
{
    other.m_statements.clear();
}

Connection &Connection::operator=(Connection &&other) noexcept
{
    if (this != &other) {
        close();
        m_db = std::exchange(other.m_db, nullptr);
        m_statements = std::move(other.m_statements);
        other.m_statements.clear();
    }
    return *this;
}

Connection::~Connection()
{
    close();
}

void Connection::close()
{
    // Every statement is finalized before the connection closes.
    m_statements.clear();
    if (m_db) {
        sqlite3_close_v2(m_db);
        m_db = nullptr;
    }
}

Statement &Connection::prepared(const QString &sql)
{
    if (!m_db)
        throw DbError(SQLITE_MISUSE, QStringLiteral("the connection is closed"));
    const auto found = m_statements.find(sql);
    if (found != m_statements.end())
        return *found->second;
    // Texts built per call (a list of keys) must not pile up.
    constexpr size_t kept = 64;
    if (m_statements.size() >= kept)
        m_statements.clear();
    auto statement = std::make_unique<Statement>(m_db, sql);
    return *m_statements.emplace(sql, std::move(statement)).first->second;
}

ResultSet Connection::query(const QString &sql, const QVariantList &params)
{
    Statement &statement = prepared(sql);
    statement.bind(params);
    // readAll() steps to the end and resets, also when it fails.
    return statement.readAll();
}

int Connection::execute(const QString &sql, const QVariantList &params)
{
    Statement &statement = prepared(sql);
    statement.bind(params);
    while (statement.step()) {
    }
    statement.reset();
    return sqlite3_changes(m_db);
}

bool Connection::inTransaction() const
{
    return m_db && sqlite3_get_autocommit(m_db) == 0;
}

qint64 Connection::lastInsertRowId() const
{
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}
