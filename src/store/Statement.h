#pragma once

#include "store/ResultSet.h"

#include <QByteArrayView>
#include <QVariant>

#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// One prepared statement, finalized when it goes out of scope. A text
// holding more than one statement is refused; values only enter by binding.
class Statement
{
public:
    Statement(sqlite3 *db, const QString &sql);
    ~Statement();
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;

    void bind(const QVariantList &params);
    // Steps once; true while a row is available.
    bool step();
    // Runs to the end and gathers every row.
    ResultSet readAll();
    void reset();

    // The current row, for callers that step themselves.
    struct Field
    {
        bool isNull = true;
        bool isText = false;
        QByteArrayView utf8; // a text's bytes as stored, valid until the next step
    };
    Field field(int column) const;
    // Any column as readAll() gives it.
    QVariant value(int column) const { return columnValue(column); }

    sqlite3_stmt *handle() const { return m_stmt; }

private:
    void check(int rc) const;
    void bindText(int at, const QString &text);
    QVariant columnValue(int column) const;

    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
    std::vector<QByteArray> m_texts; // the bound texts, by parameter
};
