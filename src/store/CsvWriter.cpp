#include "store/CsvWriter.h"

namespace CsvWriter {

namespace {

const QString lineEnd = QStringLiteral("\r\n");

bool needsQuotes(const QString &text)
{
    for (const QChar c : text) {
        if (c == QLatin1Char(',') || c == QLatin1Char('"') || c == QLatin1Char('\n') || c == QLatin1Char('\r'))
            return true;
    }
    return false;
}

} // namespace

QString field(const QString &text)
{
    if (!needsQuotes(text))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString line(const QStringList &fields)
{
    QString text;
    for (qsizetype i = 0; i < fields.size(); ++i) {
        if (i > 0)
            text += QLatin1Char(',');
        text += field(fields[i]);
    }
    return text;
}

QByteArray document(const QStringList &header, const QList<QStringList> &rows)
{
    QString text = line(header) + lineEnd;
    for (const QStringList &row : rows)
        text += line(row) + lineEnd;
    text += lineEnd;
    return text.toUtf8();
}

} // namespace CsvWriter
