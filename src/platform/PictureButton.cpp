#include "platform/PictureButton.h"

#include <QPainter>

PictureButton::PictureButton(const QString &svgResource, const QString &toolTip, QWidget *parent)
    : QAbstractButton(parent)
    , m_renderer(svgResource)
{
    setToolTip(toolTip);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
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
}

void PictureButton::setPicture(const QString &svgResource)
{
    m_renderer.load(svgResource);
    update();
}
