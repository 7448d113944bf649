/*
 * Draws a ring around whichever listed control has the keyboard focus. The application's
 * focusChanged signal drives follow, which climbs from the focused widget until it meets a listed
 * control or a sibling of the marker. It then covers that control's geometry, grown by the ring
 * width on every side, and raises itself above it. An event filter on the controls places it again
 * when the marked one moves or resizes.
 */
#include "platform/FocusMarker.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>

namespace {
constexpr int ring = 2;
}

FocusMarker::FocusMarker(const QList<QWidget *> &controls, QWidget *parent)
    : QWidget(parent)
    , m_controls(controls)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    hide();
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) { follow(now); });
    for (QWidget *control : std::as_const(m_controls))
        control->installEventFilter(this);
}

void FocusMarker::follow(QWidget *focused)
{
    // A combo box's text field has the focus for the box.
    while (focused && !m_controls.contains(focused) && focused->parentWidget() != parentWidget())
        focused = focused->parentWidget();
    m_marked = m_controls.contains(focused) ? focused : nullptr;
    if (!m_marked) {
        hide();
        return;
    }
    setGeometry(m_marked->geometry().adjusted(-ring, -ring, ring, ring));
    raise();
    show();
    update();
}

bool FocusMarker::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_marked && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        follow(m_marked);
    return QWidget::eventFilter(watched, event);
}

void FocusMarker::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setPen(QPen(QColor(255, 214, 64), ring));
    // The pen is centred on the path, so the rectangle is inset by half the pen width and all 2
    // pixels of the ring fall inside the widget.
    painter.drawRect(QRectF(rect()).adjusted(ring / 2.0, ring / 2.0, -ring / 2.0, -ring / 2.0));
}
