#include "store/Statement.h"

#include "store/DateText.h"
#include "store/DbError.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <cstring>
#include <vector>
#include <sqlite3.h>

Statement::Statement(sqlite3 *db, const QString &sql)
    : m_db(db)
{
    const QByteArray text = sql.toUtf8();
    const char *tail = nullptr;
    const int rc = sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &m_stmt, &tail);
    if (rc != SQLITE_OK)
        throw DbError::fromHandle(m_db, rc);
    if (!m_stmt)
        throw DbError(SQLITE_MISUSE, QStringLiteral("empty statement"));
    for (const char *p = tail; p && *p; ++p) {
        if (!QChar::isSpace(uchar(*p)) && *p != ';') {
            sqlite3_finalize(m_stmt);
            m_stmt = nullptr;
            throw DbError(SQLITE_MISUSE, QStringLiteral("more than one statement in one text"));
        }
    }
}

Statement::~Statement()
{
    sqlite3_finalize(m_stmt);
}

void Statement::check(int rc) const
{
    if (rc != SQLITE_OK)
        throw DbError::fromHandle(m_db, rc);
}

void Statement::bind(const QVariantList &params)
{
    if (params.size() != sqlite3_bind_parameter_count(m_stmt))
        throw DbError(SQLITE_RANGE, QStringLiteral("wrong number of bound values"));
    for (int i = 0; i < params.size(); ++i) {
        const QVariant &v = params[i];
        const int at = i + 1;
        switch (v.typeId()) {
        case QMetaType::UnknownType:
        case QMetaType::Nullptr:
            check(sqlite3_bind_null(m_stmt, at));
            break;
        case QMetaType::Bool:
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::Long:
        case QMetaType::LongLong:
        case QMetaType::Short:
            check(sqlite3_bind_int64(m_stmt, at, v.toLongLong()));
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            check(sqlite3_bind_double(m_stmt, at, v.toDouble()));
            break;
        case QMetaType::QDate:
            bindText(at, DateText::toStored(v.toDate()));
            break;
        case QMetaType::QDateTime:
            bindText(at, DateText::toStored(v.toDateTime()));
            break;
        default:
            if (v.isNull())
                check(sqlite3_bind_null(m_stmt, at));
            else
                bindText(at, v.toString());
        }
    }
}

void Statement::bindText(int at, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    check(sqlite3_bind_text(m_stmt, at, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT));
}

bool Statement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    const DbError error = DbError::fromHandle(m_db, rc);
    sqlite3_reset(m_stmt);
    throw error;
}

QVariant Statement::columnValue(int column) const
{
    switch (sqlite3_column_type(m_stmt, column)) {
    case SQLITE_INTEGER:
        return QVariant(qint64(sqlite3_column_int64(m_stmt, column)));
    case SQLITE_FLOAT:
        return QVariant(sqlite3_column_double(m_stmt, column));
    case SQLITE_TEXT: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
        return QVariant(QString::fromUtf8(text, sqlite3_column_bytes(m_stmt, column)));
    }
    case SQLITE_BLOB: {
        const auto *data = static_cast<const char *>(sqlite3_column_blob(m_stmt, column));
        return QVariant(QByteArray(data, sqlite3_column_bytes(m_stmt, column)));
    }
    default:
        return QVariant();
    }
}

namespace {

// Gives one shared QString per distinct text of a column, as long as the
// column repeats itself (categories, statuses, flags, dates): fewer
// conversions and allocations, and far less memory for a large result. A
// column of mostly distinct texts is let go after a while.
class ColumnTexts
{
public:
    QString text(QByteArrayView utf8)
    {
        if (!m_sharing)
            return QString::fromUtf8(utf8);
        // A sorted column repeats the text of the row before.
        if (m_last && same(*m_last, utf8))
            return m_last->text;
        const Entry *entry = find(utf8);
        if (!entry) {
            QString text = QString::fromUtf8(utf8);
            if (m_few.size() + m_many.size() >= maxDistinct) {
                m_sharing = false;
                m_last = nullptr;
                m_few.clear();
                m_many.clear();
                return text;
            }
            entry = add(utf8, std::move(text));
        }
        m_last = entry;
        return entry->text;
    }

private:
    struct Entry
    {
        QByteArray utf8;
        QString text;
    };
    static bool same(const Entry &entry, QByteArrayView utf8)
    {
        return entry.utf8.size() == utf8.size()
            && std::memcmp(entry.utf8.constData(), utf8.data(), size_t(utf8.size())) == 0;
    }
    // A few distinct texts (flags, statuses, categories) are found fastest
    // by looking at each; more go into a hash table.
    const Entry *find(QByteArrayView utf8) const
    {
        for (const Entry &entry : m_few) {
            if (same(entry, utf8))
                return &entry;
        }
        const auto found = m_many.constFind(QByteArray::fromRawData(utf8.data(), utf8.size()));
        return found == m_many.constEnd() ? nullptr : &found.value();
    }
    const Entry *add(QByteArrayView utf8, QString text)
    {
        if (m_few.size() < fewDistinct) {
            m_few.push_back({utf8.toByteArray(), std::move(text)});
            return &m_few.back();
        }
        const QByteArray key = utf8.toByteArray();
        return &m_many.insert(key, {key, std::move(text)}).value();
    }

    static constexpr size_t fewDistinct = 16;
    static constexpr size_t maxDistinct = 4096;
    // Reserved, so that entries never move while m_last points at one.
    std::vector<Entry> m_few = [] {
        std::vector<Entry> few;
        few.reserve(fewDistinct);
        return few;
    }();
    // Entries of a QHash move when it grows: m_last is set anew after each add.
    QHash<QByteArray, Entry> m_many;
    const Entry *m_last = nullptr;
    bool m_sharing = true;
};

} // namespace

ResultSet Statement::readAll()
{
    const int columns = sqlite3_column_count(m_stmt);
    QStringList names;
    names.reserve(columns);
    for (int c = 0; c < columns; ++c)
        names << QString::fromUtf8(sqlite3_column_name(m_stmt, c));
    auto texts = std::vector<ColumnTexts>(size_t(columns));
    ResultSet result(std::move(names));
    while (step()) {
        for (int c = 0; c < columns; ++c) {
            // One call for the column's value, which the value calls then
            // read directly; the statement belongs to this thread alone.
            sqlite3_value *value = sqlite3_column_value(m_stmt, c);
            switch (sqlite3_value_type(value)) {
            case SQLITE_TEXT: {
                const auto *text = reinterpret_cast<const char *>(sqlite3_value_text(value));
                result.append(texts[size_t(c)].text(QByteArrayView(text, sqlite3_value_bytes(value))));
                break;
            }
            case SQLITE_INTEGER:
                result.append(qint64(sqlite3_value_int64(value)));
                break;
            default:
                result.append(columnValue(c));
            }
        }
    }
    sqlite3_reset(m_stmt);
    return result;
}

bool Statement::isNull(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_NULL;
}

bool Statement::isText(int column) const
{
    return sqlite3_column_type(m_stmt, column) == SQLITE_TEXT;
}

QByteArrayView Statement::utf8(int column) const
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
    return QByteArrayView(text, sqlite3_column_bytes(m_stmt, column));
}

void Statement::reset()
{
    sqlite3_reset(m_stmt);
}
