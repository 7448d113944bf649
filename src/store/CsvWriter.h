#pragma once

#include <QByteArray>
#include <QList>
#include <QStringList>

// Comma-separated text as spreadsheets read it back: UTF-8 without a
// byte-order mark, CRLF line ends, and a field quoted (inner quotes doubled)
// only when it holds a comma, a double quote or a line break.
namespace CsvWriter {

QString field(const QString &text);
QString line(const QStringList &fields);
// The header line, one line per row, and one more line end after the last.
QByteArray document(const QStringList &header, const QList<QStringList> &rows);

} // namespace CsvWriter
