#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QStringList>

// Comma-separated text as spreadsheets read it back: UTF-8 without a
// byte-order mark, CRLF line ends, and a field quoted (inner quotes doubled)
// only when it holds a comma, a double quote or a line break.
namespace CsvWriter {

QString field(const QString &text);
// The same on UTF-8 text, appended to OUT.
void appendField(QByteArray &out, QByteArrayView utf8);
QString line(const QStringList &fields);

} // namespace CsvWriter
