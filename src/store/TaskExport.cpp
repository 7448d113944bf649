#include "store/TaskExport.h"

#include "store/Connection.h"
#include "store/CsvWriter.h"
#include "store/DateText.h"
#include "store/Sql.h"

namespace TaskExport {

namespace {

enum Column { DueDate, Subject, StartDate, Notes, Category, Status };

QString dateField(const QVariant &value)
{
    if (value.isNull())
        return QString();
    const QString stored = value.toString();
    const QDateTime when = DateText::parseStored(stored);
    return when.isValid() ? DateText::usText(when) : stored;
}

QString textField(const QVariant &value)
{
    return value.isNull() ? QString() : value.toString();
}

} // namespace

const QStringList &header()
{
    static const QStringList names = {QStringLiteral("Due Date"), QStringLiteral("Subject"),
                                      QStringLiteral("Start Date"), QStringLiteral("Category"),
                                      QStringLiteral("Status"), QStringLiteral("Notes")};
    return names;
}

ResultSet query(Connection &connection, const QDate &from, const QDate &to)
{
    return connection.query(Sql::taskExportQuery, {from, to});
}

QList<QStringList> rows(const ResultSet &tasks)
{
    QList<QStringList> lines;
    lines.reserve(tasks.rowCount());
    for (int r = 0; r < tasks.rowCount(); ++r) {
        lines.append({dateField(tasks.value(r, DueDate)), textField(tasks.value(r, Subject)),
                      dateField(tasks.value(r, StartDate)), textField(tasks.value(r, Category)),
                      textField(tasks.value(r, Status)),
                      textField(tasks.value(r, Notes)).replace(QLatin1Char(','), QLatin1Char(' '))});
    }
    return lines;
}

QByteArray file(Connection &connection, const QDate &from, const QDate &to)
{
    return CsvWriter::document(header(), rows(query(connection, from, to)));
}

} // namespace TaskExport
