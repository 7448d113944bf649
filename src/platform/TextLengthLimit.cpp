#include "platform/TextLengthLimit.h"

#include "platform/PlainTextBox.h"

#include <QPlainTextEdit>
#include <QScopedValueRollback>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

TextLengthLimit::TextLengthLimit(QPlainTextEdit *edit, int maxLength)
    : QObject(edit)
    , m_edit(edit)
    , m_maxLength(maxLength)
    , m_length(PlainTextBox::text(edit).size())
{
    connect(edit->document(), &QTextDocument::contentsChange, this, &TextLengthLimit::onContentsChange);
    connect(edit, &QPlainTextEdit::textChanged, this, &TextLengthLimit::enforce);
}

void TextLengthLimit::showWhole(const QString &text)
{
    {
        const QScopedValueRollback<bool> whole(m_cutting, true);
        m_edit->setPlainText(text);
    }
    m_length = PlainTextBox::text(m_edit).size();
    m_addedEnd = -1;
}

void TextLengthLimit::onContentsChange(int position, int, int charsAdded)
{
    // Where the latest addition ends; the cut is made just before it, once
    // the document has finished changing.
    m_addedEnd = charsAdded > 0 ? position + charsAdded : -1;
}

void TextLengthLimit::enforce()
{
    if (m_cutting)
        return;
    const QString text = PlainTextBox::text(m_edit);
    // A text over the limit may shrink, never grow.
    const qsizetype excess = text.size() - std::max<qsizetype>(m_maxLength, m_length);
    if (excess <= 0) {
        m_length = text.size();
        return;
    }
    qsizetype end = text.size();
    if (m_addedEnd >= excess && m_addedEnd <= text.size())
        end = m_addedEnd;
    qsizetype start = end - excess;
    // Never leave half of a character that takes two code units.
    if (start > 0 && text[start - 1].isHighSurrogate())
        --start;

    {
        const QScopedValueRollback<bool> cutting(m_cutting, true);
        QTextCursor cursor(m_edit->document());
        cursor.setPosition(int(start));
        cursor.setPosition(int(end), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    m_length = PlainTextBox::text(m_edit).size();
    m_addedEnd = -1;
}
