#include "app/frmHelp.h"

#include "platform/WindowPlacement.h"

#include <QFile>
#include <QPainter>
#include <QRegularExpression>

namespace {

// Draws the help text: lines in capitals are headings.
QPixmap drawHelpPicture()
{
    QPixmap picture(frmHelp::pictureWidth, frmHelp::pictureHeight);
    picture.fill(QColor(245, 249, 255));
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::TextAntialiasing);
    QLinearGradient band(0, 0, 0, 44);
    band.setColorAt(0, QColor(30, 110, 196));
    band.setColorAt(1, QColor(10, 88, 169));
    painter.fillRect(0, 0, frmHelp::pictureWidth, 44, band);
    QFont title(QStringLiteral("Arial"));
    title.setPixelSize(20);
    title.setBold(true);
    painter.setFont(title);
    painter.setPen(Qt::white);
    painter.drawText(QRect(16, 0, frmHelp::pictureWidth - 32, 44), Qt::AlignVCenter, QStringLiteral("Dayloom Help"));

    QFile file(QStringLiteral(":/assets/help.txt"));
    file.open(QIODevice::ReadOnly | QIODevice::Text);
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    QFont heading(QStringLiteral("Arial"));
    heading.setPixelSize(12);
    heading.setBold(true);
    QFont body(QStringLiteral("Arial"));
    body.setPixelSize(12);
    int y = 58;
    for (const QString &line : lines) {
        const bool isHeading = !line.isEmpty() && line == line.toUpper() && line.contains(QRegularExpression(QStringLiteral("[A-Z]")));
        painter.setFont(isHeading ? heading : body);
        painter.setPen(isHeading ? QColor(10, 88, 169) : QColor(30, 30, 40));
        painter.drawText(QPoint(18, y), line);
        y += 14;
    }
    return picture;
}

} // namespace

frmHelp::frmHelp(QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_picture(drawHelpPicture())
{
    setWindowTitle(QStringLiteral("Norvik Task Manager Help Text"));
    setFixedSize(pictureWidth, pictureHeight);
    WindowPlacement::centreOnScreen(this);
}

void frmHelp::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_picture);
}
