/*
 * Shows a text box's length against its limit, recoloured from the limit on, and keeps its right
 * edge and top where they were placed while its width follows the text. Both public constructors
 * delegate to the private one, which fixes the limit and the starting colours, and then hook the
 * edit's textChanged to setLength. setLength recolours, rewrites the text, refits, and emits
 * resized only when the size changed. For a line edit, resized moves the counter into the edit and
 * reserves its width plus the gap in the edit's right text margin.
 */
#include "platform/LengthCounter.h"

#include "platform/PlainTextBox.h"

#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

// Room between the counter and the edit's text and frame.
constexpr int gap = 4;

} // namespace

LengthCounter::LengthCounter(int maxLength, QWidget *parent)
    : QLabel(parent)
    , m_maxLength(maxLength)
    , m_normal(palette().color(QPalette::WindowText))
    , m_atLimit(m_normal)
{
    // Clicks go to what lies under it, the edit it sits in.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setTextFormat(Qt::PlainText);
}

LengthCounter::LengthCounter(QLineEdit *edit, int maxLength)
    : LengthCounter(maxLength, edit)
{
    setFont(edit->font());
    connect(edit, &QLineEdit::textChanged, this, [this, edit] { setLength(edit->text().size()); });
    connect(this, &LengthCounter::resized, edit, [this, edit] {
        // Centred vertically: an edit 30 high with a counter 16 high gives a top of 7.
        placeRightAt(edit->width() - gap, (edit->height() - height()) / 2);
        edit->setTextMargins(0, 0, width() + gap, 0);
    });
    setLength(edit->text().size());
}

LengthCounter::LengthCounter(QPlainTextEdit *edit, int maxLength, QWidget *parent)
    : LengthCounter(maxLength, parent)
{
    setFont(edit->font());
    connect(edit, &QPlainTextEdit::textChanged, this, [this, edit] { setLength(PlainTextBox::text(edit).size()); });
    setLength(PlainTextBox::text(edit).size());
}

void LengthCounter::setColours(const QColor &normal, const QColor &atLimit)
{
    m_normal = normal;
    m_atLimit = atLimit;
    setLength(m_length);
}

void LengthCounter::placeRightAt(int right, int top)
{
    m_right = right;
    m_top = top;
    fit();
}

void LengthCounter::setLength(qsizetype length)
{
    m_length = length;
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, atLimit() ? m_atLimit : m_normal);
    setPalette(colours);
    const QSize before = size();
    setText(QString::number(length) + QLatin1Char('/') + QString::number(m_maxLength));
    fit();
    if (size() != before)
        emit resized();
}

void LengthCounter::fit()
{
    adjustSize();
    move(m_right - width(), m_top);
}
