#pragma once

#include <QObject>

class QPlainTextEdit;

// Holds a multi-line text box to at most a number of characters, as a
// LineLengthLimit does a line edit: typed, pasted or dropped text beyond
// the limit is cut where it was added, and the rest stays. A longer text
// shown through showWhole stays whole; it can shrink but not grow.
class TextLengthLimit : public QObject
{
    Q_OBJECT
public:
    // Owned by EDIT.
    TextLengthLimit(QPlainTextEdit *edit, int maxLength);

    int maxLength() const { return m_maxLength; }
    // Puts TEXT into the box whole, also past the limit: a stored text is
    // shown, and saved back, as it is.
    void showWhole(const QString &text);

private:
    void onContentsChange(int position, int charsRemoved, int charsAdded);
    void enforce();

    QPlainTextEdit *m_edit;
    int m_maxLength;
    // The length the text had after the last change.
    qsizetype m_length = 0;
    int m_addedEnd = -1;
    bool m_cutting = false;
};
