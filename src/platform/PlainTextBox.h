#pragma once

#include <QString>

class QPlainTextEdit;

// The text of a multi-line box as the user put it there. Line breaks come
// back as LF; every other character, a no-break space or a line separator
// included, comes back as it is (QPlainTextEdit::toPlainText turns those
// into a blank and an LF).
namespace PlainTextBox {

QString text(const QPlainTextEdit *box);

} // namespace PlainTextBox
