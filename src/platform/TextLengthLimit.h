#pragma once

#include <QObject>

class QPlainTextEdit;

// Holds a multi-line text box to at most a number of characters, as a
// single-line box's maximum length does: typed, pasted or dropped text
// beyond the limit is cut where it was added, and the rest stays.
class TextLengthLimit : public QObject
{
    Q_OBJECT
public:
    // Owned by EDIT.
    TextLengthLimit(QPlainTextEdit *edit, int maxLength);

    int maxLength() const { return m_maxLength; }

private:
    void onContentsChange(int position, int charsRemoved, int charsAdded);
    void enforce();

    QPlainTextEdit *m_edit;
    int m_maxLength;
    int m_addedEnd = -1;
    bool m_cutting = false;
};
