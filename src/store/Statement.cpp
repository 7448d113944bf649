/*
 * Wraps one SQLite prepared statement: the constructor compiles exactly one SQL statement, bind
 * sets every parameter from a QVariant list, and rows are read either all at once by readAll into
 * a ResultSet or one at a time by step with field and value. Texts are bound without SQLite
 * copying them, their UTF-8 bytes kept in m_texts. Once stepped, the statement must be reset, by
 * readAll, by a failing step or by reset, before bind is called again; bound values survive a
 * reset.
 */
#include "store/Statement.h"

#include "store/DateText.h"
#include "store/DbError.h"

#include <QDate>
#include <QDateTime>
#include <QScopeGuard>
#include <sqlite3.h>

Statement::Statement(sqlite3 *db, const QString &sql)
    : m_db(db)
{
    const QByteArray text = sql.toUtf8();
    const char *tail = nullptr;
    const int rc = sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &m_stmt, &tail);
    if (rc != SQLITE_OK)
        throw DbError::fromHandle(m_db, rc);
    // SQLite compiles a text holding only blanks or comments to no statement while still returning
    // SQLITE_OK, so that case is caught here.
    if (!m_stmt)
        throw DbError(SQLITE_MISUSE, QStringLiteral("empty statement"));
    // Anything after the first statement other than blanks and semicolons refuses the whole text,
    // a trailing comment included: 'SELECT 1; ' passes, 'SELECT 1; SELECT 2' throws. The statement
    // is finalized here because a constructor that throws runs no destructor.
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
    // m_texts is destroyed only after this body, so no bound text is freed while the statement can
    // still read it.
    sqlite3_finalize(m_stmt);
}

void Statement::check(int rc) const
{
    if (rc != SQLITE_OK)
        throw DbError::fromHandle(m_db, rc);
}

void Statement::bind(const QVariantList &params)
{
    // The count is the highest parameter number, so a query using ?1 and ?2 takes exactly two
    // values; one too few or too many throws before anything is bound.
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
        // A date not given (a task without a due date) is stored as none.
        case QMetaType::QDate:
            if (v.toDate().isValid())
                bindText(at, DateText::toStored(v.toDate()));
            else
                check(sqlite3_bind_null(m_stmt, at));
            break;
        case QMetaType::QDateTime:
            if (v.toDateTime().isValid())
                bindText(at, DateText::toStored(v.toDateTime()));
            else
                check(sqlite3_bind_null(m_stmt, at));
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = v.toByteArray();
            check(sqlite3_bind_blob64(m_stmt, at, bytes.constData(), sqlite3_uint64(bytes.size()), SQLITE_TRANSIENT));
            break;
        }
        // Any other type, a QString among them, binds its toString() text, and a null one binds
        // NULL.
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
    // Kept here until the next value is bound in its place, so that SQLite
    // need not copy it: an import binds several texts per row.
    QByteArray utf8 = text.toUtf8();
    // Moving the QByteArray into m_texts, and growing m_texts, moves the array object but not its
    // bytes, so the pointer SQLite was given stays valid. Parameter 3 is slot 2.
    check(sqlite3_bind_text(m_stmt, at, utf8.constData(), int(utf8.size()), SQLITE_STATIC));
    if (m_texts.size() < size_t(at))
        m_texts.resize(size_t(at));
    m_texts[size_t(at - 1)] = std::move(utf8);
}

bool Statement::step()
{
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW)
        return true;
    if (rc == SQLITE_DONE)
        return false;
    // The error is read from the handle before the reset so its message is the failing step's; the
    // reset then lets the statement be rebound or run again.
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

ResultSet Statement::readAll()
{
    // Names are read before the first step, so a query with no rows still gives a ResultSet with
    // its columns.
    const int columns = sqlite3_column_count(m_stmt);
    QStringList names;
    names.reserve(columns);
    for (int c = 0; c < columns; ++c)
        names << QString::fromUtf8(sqlite3_column_name(m_stmt, c));
    ResultSet result(std::move(names));
    // Reset also when reading fails, so that no read stays open behind it.
    const auto resetAtEnd = qScopeGuard([this] { sqlite3_reset(m_stmt); });
    // Cells go in row by row, the order in which ResultSet::append advances m_column; since the
    // reset keeps the bindings, calling readAll again reruns the same query.
    while (step()) {
        for (int c = 0; c < columns; ++c) {
            // One call for the column's value, which the value calls then
            // read directly; the statement belongs to this thread alone.
            sqlite3_value *value = sqlite3_column_value(m_stmt, c);
            switch (sqlite3_value_type(value)) {
            case SQLITE_INTEGER:
                result.appendInteger(sqlite3_value_int64(value));
                break;
            case SQLITE_FLOAT:
                result.appendReal(sqlite3_value_double(value));
                break;
            case SQLITE_TEXT:
                result.appendText(QByteArrayView(reinterpret_cast<const char *>(sqlite3_value_text(value)),
                                                 sqlite3_value_bytes(value)));
                break;
            case SQLITE_BLOB:
                result.appendBlob(QByteArrayView(static_cast<const char *>(sqlite3_value_blob(value)),
                                                 sqlite3_value_bytes(value)));
                break;
            default:
                result.appendNull();
            }
        }
    }
    return result;
}

Statement::Field Statement::field(int column) const
{
    // One call for the value, which the value calls then read directly.
    sqlite3_value *value = sqlite3_column_value(m_stmt, column);
    // Only NULL and text are told apart: an integer, float or blob gives isNull false, isText
    // false and an empty utf8, so a caller needing their values uses value().
    Field field;
    switch (sqlite3_value_type(value)) {
    case SQLITE_NULL:
        break;
    case SQLITE_TEXT:
        field.isNull = false;
        field.isText = true;
        field.utf8 = QByteArrayView(reinterpret_cast<const char *>(sqlite3_value_text(value)),
                                    sqlite3_value_bytes(value));
        break;
    default:
        field.isNull = false;
    }
    return field;
}

void Statement::reset()
{
    // Bound values stay, so the next step runs the same query from its start.
    sqlite3_reset(m_stmt);
}
