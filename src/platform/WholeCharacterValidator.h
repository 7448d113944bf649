#pragma once

#include <QValidator>

// Keeps a line edit free of half characters. A line edit's maximum length
// counts UTF-16 code units, so text cut at the maximum can keep the first
// half of a character that takes two (an emoji, say); that half is dropped,
// and with it the character, which did not fit.
class WholeCharacterValidator : public QValidator
{
    Q_OBJECT
public:
    using QValidator::QValidator;

    State validate(QString &input, int &pos) const override;
};
