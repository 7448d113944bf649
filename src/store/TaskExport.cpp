#include "store/TaskExport.h"

#include "store/Connection.h"
#include "store/CsvWriter.h"
#include "store/DateText.h"
#include "store/Sql.h"
#include "store/Statement.h"

#include <QHash>

namespace TaskExport {

namespace {

enum Column { DueDate, Subject, StartDate, Notes, Category, Status };

const QByteArray lineEnd = QByteArrayLiteral("\r\n");

// A date field from the stored value: the US text form, or the value as it
// is when it is not a stored date.
QString dateText(const QVariant &value)
{
    if (value.isNull())
        return QString();
    const QString stored = value.toString();
    const QDateTime when = DateText::parseStored(stored);
    return when.isValid() ? DateText::usText(when) : stored;
}

// UTF-8 as a QString would give it back: a sequence that is not UTF-8 turns
// into replacement characters. Plain ASCII, by far the most common, stays
// as it is without a conversion.
QByteArrayView cleanUtf8(QByteArrayView utf8, QByteArray &scratch)
{
    for (const char c : utf8) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            scratch = QString::fromUtf8(utf8).toUtf8();
            return scratch;
        }
    }
    return utf8;
}

// The rows are read and written as they are stepped: a million tasks need
// no copy of the result and no text of the whole file in UTF-16.
class ExportLines
{
public:
    explicit ExportLines(QByteArray &out)
        : m_out(out)
    {
    }

    void append(const Statement &row)
    {
        appendDate(row, DueDate);
        m_out.append(',');
        appendText(row, Subject, false);
        m_out.append(',');
        appendDate(row, StartDate);
        m_out.append(',');
        appendText(row, Category, false);
        m_out.append(',');
        appendText(row, Status, false);
        m_out.append(',');
        appendText(row, Notes, true);
        m_out.append(lineEnd);
    }

private:
    // Dates repeat across many tasks: each distinct stored text is converted once.
    void appendDate(const Statement &row, int column)
    {
        if (!row.isText(column)) {
            CsvWriter::appendField(m_out, dateText(row.value(column)).toUtf8());
            return;
        }
        const QByteArrayView stored = row.utf8(column);
        auto known = m_dates.constFind(QByteArray::fromRawData(stored.data(), stored.size()));
        if (known == m_dates.constEnd()) {
            QByteArray field;
            CsvWriter::appendField(field, dateText(QString::fromUtf8(stored)).toUtf8());
            known = m_dates.insert(stored.toByteArray(), field);
        }
        m_out.append(known.value());
    }

    void appendText(const Statement &row, int column, bool commasToBlanks)
    {
        QByteArrayView text;
        QByteArray owned;
        if (row.isText(column)) {
            text = cleanUtf8(row.utf8(column), m_scratch);
        } else if (!row.isNull(column)) {
            owned = row.value(column).toString().toUtf8();
            text = owned;
        }
        if (commasToBlanks && text.contains(',')) {
            QByteArray blanked = text.toByteArray();
            blanked.replace(',', ' ');
            owned = std::move(blanked);
            text = owned;
        }
        CsvWriter::appendField(m_out, text);
    }

    QByteArray &m_out;
    QHash<QByteArray, QByteArray> m_dates;
    QByteArray m_scratch;
};

} // namespace

const QStringList &header()
{
    static const QStringList names = {QStringLiteral("Due Date"), QStringLiteral("Subject"),
                                      QStringLiteral("Start Date"), QStringLiteral("Category"),
                                      QStringLiteral("Status"), QStringLiteral("Notes")};
    return names;
}

QByteArray file(Connection &connection, const QDate &from, const QDate &to)
{
    QByteArray out = CsvWriter::line(header()).toUtf8() + lineEnd;
    Statement statement(connection.handle(), Sql::taskExportQuery);
    statement.bind({from, to});
    ExportLines lines(out);
    while (statement.step())
        lines.append(statement);
    statement.reset();
    out.append(lineEnd);
    return out;
}

} // namespace TaskExport
