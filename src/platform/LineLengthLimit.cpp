#include "platform/LineLengthLimit.h"

#include <QLineEdit>
#include <algorithm>

LineLengthLimit::LineLengthLimit(QLineEdit *edit, int maxLength)
    : WholeCharacterValidator(edit)
    , m_edit(edit)
    , m_maxLength(maxLength)
    , m_before(edit->text())
{
    edit->setValidator(this);
    connect(edit, &QLineEdit::textChanged, this, [this](const QString &text) { m_before = text; });
}

QValidator::State LineLengthLimit::validate(QString &input, int &pos) const
{
    WholeCharacterValidator::validate(input, pos);
    // setText clears the modified flag: the program's text is taken whole.
    if (!m_edit->isModified())
        return Acceptable;
    const qsizetype allowed = std::max<qsizetype>(m_maxLength, m_before.size());
    const qsizetype excess = input.size() - allowed;
    if (excess <= 0)
        return Acceptable;

    // The addition lies between what the text kept at its start and its end.
    const qsizetype common = std::min(input.size(), m_before.size());
    qsizetype head = 0;
    while (head < common && input[head] == m_before[head])
        ++head;
    qsizetype tail = 0;
    while (tail < common - head && input[input.size() - 1 - tail] == m_before[m_before.size() - 1 - tail])
        ++tail;
    const qsizetype end = input.size() - tail;
    qsizetype start = end - excess;
    // Never keep half of a character that takes two code units.
    if (start > 0 && input[start - 1].isHighSurrogate())
        --start;
    input.remove(start, end - start);
    if (input == m_before)
        return Invalid;
    pos = int(start);
    return Acceptable;
}
