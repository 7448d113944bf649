#include "platform/PlainTextBox.h"

#include <QPlainTextEdit>
#include <QTextDocument>

namespace PlainTextBox {

QString text(const QPlainTextEdit *box)
{
    // Each line break is a paragraph separator in the document.
    QString text = box->document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

} // namespace PlainTextBox
