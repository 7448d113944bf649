#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QStringList>

// Comma-separated text as spreadsheets read it back: UTF-8 after a
// byte-order mark, CRLF line ends, and a field quoted (inner quotes doubled)
// only when it holds a comma, a double quote or a line break. A field that
// a spreadsheet would run as a formula starts with an apostrophe.
namespace CsvWriter {

// What the file starts with: spreadsheet programs on Windows read the
// text as UTF-8 only after it.
inline constexpr QByteArrayView byteOrderMark("\xEF\xBB\xBF");

// True for =, +, -, @, a tab or a carriage return: a field starting with
// one of them is read as a formula.
bool startsFormula(char16_t first);

QString field(const QString &text);
// The same on UTF-8 text, appended to OUT.
void appendField(QByteArray &out, QByteArrayView utf8);
QString line(const QStringList &fields);

} // namespace CsvWriter
