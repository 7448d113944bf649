#pragma once

#include "platform/WholeCharacterValidator.h"

#include <QString>

class QLineEdit;

// Holds what the user types, pastes or drops into a line edit to a number
// of characters, while a longer text that the program sets (one stored by
// an earlier version or another program) is shown whole, so that a save
// gives it back unchanged. At or over the limit the user can only delete or
// replace; an addition that does not fit is cut where it was added, and one
// of which nothing fits is refused, keeping the edit's undo steps.
class LineLengthLimit : public WholeCharacterValidator
{
    Q_OBJECT
public:
    // Set on EDIT, which owns it.
    LineLengthLimit(QLineEdit *edit, int maxLength);

    int maxLength() const { return m_maxLength; }

    State validate(QString &input, int &pos) const override;

private:
    QLineEdit *m_edit;
    int m_maxLength;
    // The text as it was before the change being validated.
    QString m_before;
};
