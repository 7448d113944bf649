#include "store/TaskExport.h"

#include "store/Connection.h"
#include "store/CsvWriter.h"
#include "store/DateText.h"
#include "store/Sql.h"
#include "store/Statement.h"

#include <QHash>
#include <algorithm>
#include <cstring>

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

// ASCII without a comma, a quote or a line break, and not read as a formula.
bool isPlain(QByteArrayView utf8)
{
    if (!utf8.isEmpty() && CsvWriter::startsFormula(static_cast<unsigned char>(utf8.front())))
        return false;
    for (const char c : utf8) {
        if (static_cast<unsigned char>(c) >= 0x80 || c == ',' || c == '"' || c == '\n' || c == '\r')
            return false;
    }
    return true;
}

// Appends to a byte array with one bounds check per piece: the file is
// made of millions of short pieces, and QByteArray's own append costs a
// call and several checks for each.
class ByteSink
{
public:
    explicit ByteSink(QByteArray &out)
        : m_out(out)
        , m_used(out.size())
    {
    }
    ByteSink(const ByteSink &) = delete;
    ByteSink &operator=(const ByteSink &) = delete;
    // The array ends at the last byte appended.
    ~ByteSink() { m_out.resize(m_used); }

    void append(QByteArrayView bytes)
    {
        if (bytes.isEmpty())
            return;
        if (m_room - m_used < bytes.size())
            grow(bytes.size());
        std::memcpy(m_at + m_used, bytes.data(), size_t(bytes.size()));
        m_used += bytes.size();
    }
    void append(char c) { append(QByteArrayView(&c, 1)); }

private:
    void grow(qsizetype size)
    {
        // Bytes past m_used are left as they are: resize does not clear them.
        m_out.resize(std::max(m_used + size, 2 * m_room + 65536));
        m_room = m_out.size();
        m_at = m_out.data();
    }

    QByteArray &m_out;
    qsizetype m_used;
    qsizetype m_room = 0;
    char *m_at = nullptr;
};

// The rows are read and written as they are stepped: a million tasks need
// no copy of the result and no text of the whole file in UTF-16.
class ExportLines
{
public:
    explicit ExportLines(ByteSink &out)
        : m_out(out)
    {
    }

    void append(const Statement &row)
    {
        appendDate(row, DueDate);
        m_out.append(',');
        appendText(row, Subject);
        m_out.append(',');
        appendDate(row, StartDate);
        m_out.append(',');
        appendText(row, Category);
        m_out.append(',');
        appendText(row, Status);
        m_out.append(',');
        appendText(row, Notes);
        m_out.append(lineEnd);
        ++m_lines;
    }

    qint64 lines() const { return m_lines; }

private:
    // Dates repeat across many tasks: each distinct stored text is converted
    // once. Due dates come in order, so mostly equal the row before.
    void appendDate(const Statement &row, int column)
    {
        const Statement::Field field = row.field(column);
        if (!field.isText) {
            appendField(dateText(row.value(column)).toUtf8());
            return;
        }
        Dates &dates = column == DueDate ? m_dueDates : m_startDates;
        if (dates.last == dates.known.constEnd() || dates.last.key() != field.utf8) {
            dates.last = dates.known.constFind(QByteArray::fromRawData(field.utf8.data(), field.utf8.size()));
            if (dates.last == dates.known.constEnd()) {
                QByteArray text;
                CsvWriter::appendField(text, dateText(QString::fromUtf8(field.utf8)).toUtf8());
                dates.last = dates.known.insert(field.utf8.toByteArray(), text);
            }
        }
        m_out.append(dates.last.value());
    }

    void appendText(const Statement &row, int column)
    {
        const Statement::Field field = row.field(column);
        // Most texts are plain ASCII with nothing to quote or guard:
        // one look at each byte, then they go out as they are.
        if (field.isText && isPlain(field.utf8)) {
            m_out.append(field.utf8);
            return;
        }
        QByteArrayView text;
        QByteArray owned;
        if (field.isText) {
            text = cleanUtf8(field.utf8, m_scratch);
        } else if (!field.isNull) {
            owned = row.value(column).toString().toUtf8();
            text = owned;
        }
        appendField(text);
    }

    void appendField(QByteArrayView text)
    {
        m_field.clear();
        CsvWriter::appendField(m_field, text);
        m_out.append(m_field);
    }

    struct Dates
    {
        QHash<QByteArray, QByteArray> known;
        QHash<QByteArray, QByteArray>::const_iterator last = known.constEnd();
    };
    ByteSink &m_out;
    Dates m_dueDates;
    Dates m_startDates;
    QByteArray m_scratch;
    QByteArray m_field;
    qint64 m_lines = 0;
};

} // namespace

const QStringList &header()
{
    static const QStringList names = {QStringLiteral("Due Date"), QStringLiteral("Subject"),
                                      QStringLiteral("Start Date"), QStringLiteral("Category"),
                                      QStringLiteral("Status"), QStringLiteral("Notes")};
    return names;
}

File file(Connection &connection, const QDate &from, const QDate &to)
{
    File result;
    QByteArray &out = result.bytes;
    out = CsvWriter::byteOrderMark.toByteArray() + CsvWriter::line(header()).toUtf8() + lineEnd;
    Statement statement(connection.handle(), Sql::taskExportQuery);
    statement.bind({from, to});
    {
        ByteSink sink(out);
        ExportLines lines(sink);
        // Each line ends in its own CRLF, the last one too, and nothing
        // follows it: a second line end would read as an empty record.
        while (statement.step())
            lines.append(statement);
        result.tasks = lines.lines();
    }
    statement.reset();
    return result;
}

} // namespace TaskExport
