#include "platform/PictureButton.h"

#include <QKeyEvent>
#include <QPainter>

PictureButton::PictureButton(const QString &svgResource, const QString &toolTip, QWidget *parent)
    : QAbstractButton(parent)
    , m_renderer(svgResource)
{
    setToolTip(toolTip);
    setCursor(Qt::PointingHandCursor);
    // Reached by Tab, not taken by a click.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
}

QSize PictureButton::sizeHint() const
{
    return m_renderer.defaultSize();
}

void PictureButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF area = rect();
    if (isDown())
        area.translate(1, 1);
    m_renderer.render(&painter, area);
    if (underMouse() && isEnabled()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, isDown() ? 20 : 40));
        painter.drawRoundedRect(area.adjusted(1, 1, -1, -1), 5, 5);
    }
    if (hasFocus()) {
        painter.setPen(QPen(QColor(255, 214, 64), 2, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(area.adjusted(2, 2, -2, -2), 5, 5);
    }
}

void PictureButton::keyPressEvent(QKeyEvent *event)
{
    // Enter presses a focused picture button as Space does.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void PictureButton::setPicture(const QString &svgResource)
{
    m_renderer.load(svgResource);
    update();
}
