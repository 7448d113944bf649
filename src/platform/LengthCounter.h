#pragma once

#include <QColor>
#include <QLabel>

class QLineEdit;
class QPlainTextEdit;

// How much of its limit a text box holds, "12/50", in a colour of its own
// from the limit on: a refused key has a visible reason. It keeps its right
// edge where it was placed and takes the width its text needs.
class LengthCounter : public QLabel
{
    Q_OBJECT
public:
    // Counts EDIT's text and sits inside it at its right end; the edit's
    // text stops short of it.
    LengthCounter(QLineEdit *edit, int maxLength);
    // Counts EDIT's text; PARENT places it with placeRightAt.
    LengthCounter(QPlainTextEdit *edit, int maxLength, QWidget *parent);

    void setColours(const QColor &normal, const QColor &atLimit);
    // Its right edge at RIGHT, its top at TOP.
    void placeRightAt(int right, int top);

    qsizetype length() const { return m_length; }
    int maxLength() const { return m_maxLength; }
    bool atLimit() const { return m_length >= m_maxLength; }

signals:
    // Its size changed with its text.
    void resized();

private:
    LengthCounter(int maxLength, QWidget *parent);
    void setLength(qsizetype length);
    void fit();

    int m_maxLength;
    qsizetype m_length = 0;
    QColor m_normal;
    QColor m_atLimit;
    int m_right = 0;
    int m_top = 0;
};
