#include "platform/PictureButton.h"

#include "platform/ArtworkCache.h"

#include <QFile>
#include <QKeyEvent>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QResource>
#include <cmath>

namespace {

// The painter as this widget's own painter starts: its font, colours,
// direction and resolution, which the artwork's texts may take up.
void startLikeWidget(QPainter &painter, QImage &image, const QWidget &widget)
{
    image.setDotsPerMeterX(qRound(widget.logicalDpiX() / 0.0254));
    image.setDotsPerMeterY(qRound(widget.logicalDpiY() / 0.0254));
    painter.begin(&image);
    painter.setFont(widget.font());
    painter.setPen(widget.palette().color(widget.foregroundRole()));
    painter.setBackground(widget.palette().brush(widget.backgroundRole()));
    painter.setLayoutDirection(widget.layoutDirection());
}

} // namespace

PictureButton::PictureButton(const QString &svgResource, const QString &toolTip, const QString &artworkFolder,
                             QWidget *parent)
    : QAbstractButton(parent)
    , m_resource(svgResource)
    , m_folder(artworkFolder)
{
    setToolTip(toolTip);
    setCursor(Qt::PointingHandCursor);
    // Reached by Tab, not taken by a click.
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
}

PictureButton::~PictureButton() = default;

QSvgRenderer &PictureButton::renderer() const
{
    if (!m_renderer)
        m_renderer = std::make_unique<QSvgRenderer>(m_resource);
    return *m_renderer;
}

QSize PictureButton::sizeHint() const
{
    return renderer().defaultSize();
}

// Copies in the picture drawn over the pixels now under the button, kept
// from an earlier paint or start. Only where this paint fills the whole
// button on an image one pixel per point; elsewhere the artwork is drawn.
bool PictureButton::drawKept(QPainter &painter, const QRegion &region, const QRectF &area)
{
    if (m_folder.isEmpty() || !(QRegion(rect()) - region).isEmpty())
        return false;
    QPaintEngine *engine = painter.paintEngine();
    QPaintDevice *device = engine ? engine->paintDevice() : nullptr;
    const QTransform toDevice = painter.deviceTransform();
    if (!device || device->devType() != QInternal::Image || toDevice.type() > QTransform::TxTranslate
        || toDevice.dx() != std::round(toDevice.dx()) || toDevice.dy() != std::round(toDevice.dy()))
        return false;
    const QImage &target = *static_cast<QImage *>(device);
    const QRect onTarget = rect().translated(int(toDevice.dx()), int(toDevice.dy()));
    if (target.devicePixelRatio() != 1 || !target.rect().contains(onTarget))
        return false;
    const QImage under = target.copy(onTarget);
    const QByteArray how = QStringLiteral("|%1,%2|%3|%4|%5")
                               .arg(area.x())
                               .arg(area.y())
                               .arg(font().toString())
                               .arg(logicalDpiX())
                               .arg(logicalDpiY())
                               .toUtf8();
    const QByteArray where = QStringLiteral("%1,%2").arg(onTarget.x()).arg(onTarget.y()).toLatin1();
    if (m_kept.isNull() || m_keptHow != how || m_keptWhere != where || m_keptUnder != under) {
        // A compiled-in picture is named by its stored bytes, which need no unpacking.
        const QResource resource(m_resource);
        QByteArray what;
        if (resource.isValid() && resource.data()) {
            what = QByteArray(reinterpret_cast<const char *>(resource.data()), resource.size());
        } else {
            QFile svg(m_resource);
            if (!svg.open(QIODevice::ReadOnly))
                return false;
            what = svg.readAll();
        }
        // Only the first picture is looked up and kept: what the next start
        // shows. A resize or a press draws anew without the folder.
        const QString folder = m_kept.isNull() ? m_folder : QString();
        m_kept = ArtworkCache(folder).drawnOver(what + how, where, under, [&](QImage &image) {
            // Drawn where it lies on the target: gradients and glyphs land a
            // shade differently at another offset.
            QImage room(onTarget.right() + 1, onTarget.bottom() + 1, image.format());
            {
                QPainter copy(&room);
                copy.setCompositionMode(QPainter::CompositionMode_Source);
                copy.drawImage(onTarget.topLeft(), image);
            }
            QPainter over;
            startLikeWidget(over, room, *this);
            over.translate(onTarget.topLeft());
            over.setClipRect(rect());
            over.setRenderHint(QPainter::Antialiasing);
            renderer().render(&over, area);
            over.end();
            image = room.copy(onTarget);
        });
        m_keptHow = how;
        m_keptWhere = where;
        m_keptUnder = under;
    }
    painter.save();
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QPoint(0, 0), m_kept);
    painter.restore();
    return true;
}

void PictureButton::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QRectF area = rect();
    if (isDown())
        area.translate(1, 1);
    if (!drawKept(painter, event->region(), area))
        renderer().render(&painter, area);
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
    m_resource = svgResource;
    m_renderer.reset();
    m_kept = QImage();
    update();
}
