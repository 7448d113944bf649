#include "app/frmHelp.h"

#include "platform/WindowPlacement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QRegularExpression>

namespace {

const QColor paper(245, 249, 255);
constexpr int margin = 18;
constexpr int gap = 6;

// Breaks TEXT into lines no wider than WIDTH: after a space or a folder
// separator where it can, anywhere else where it must, so that a long path
// is shown whole. Joined again without the line breaks it is TEXT.
QString wrapped(const QString &text, const QFontMetrics &metrics, int width)
{
    QStringList lines;
    QString rest = text;
    while (rest.size() > 1 && metrics.horizontalAdvance(rest) > width) {
        qsizetype fit = 1;
        while (fit < rest.size() && metrics.horizontalAdvance(rest.left(fit + 1)) <= width)
            ++fit;
        qsizetype cut = fit;
        for (qsizetype i = fit; i > fit / 2; --i) {
            const QChar c = rest.at(i - 1);
            if (c == QLatin1Char(' ') || c == QLatin1Char('/') || c == QLatin1Char('\\')) {
                cut = i;
                break;
            }
        }
        lines << rest.left(cut);
        rest = rest.mid(cut);
    }
    lines << rest;
    return lines.join(QLatin1Char('\n'));
}

// Draws the help text: lines in capitals are headings.
QPixmap drawHelpPicture()
{
    QPixmap picture(frmHelp::pictureWidth, frmHelp::pictureHeight);
    picture.fill(paper);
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

frmHelp::frmHelp(const QString &databasePath, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , lblDatabase(new QLabel(this))
    , m_picture(drawHelpPicture())
{
    setWindowTitle(QStringLiteral("Dayloom Help"));

    // Below the picture, so it never hides help text; selectable, so the
    // path can be copied.
    QFont body(QStringLiteral("Arial"));
    body.setPixelSize(12);
    lblDatabase->setFont(body);
    lblDatabase->setStyleSheet(QStringLiteral("color: rgb(30, 30, 40); background: transparent;"));
    lblDatabase->setTextFormat(Qt::PlainText);
    lblDatabase->setTextInteractionFlags(Qt::TextSelectableByMouse);
    const QString line = QStringLiteral("Your tasks are kept in ")
        + QDir::toNativeSeparators(QFileInfo(databasePath).absoluteFilePath());
    lblDatabase->setText(wrapped(line, lblDatabase->fontMetrics(), pictureWidth - 2 * margin));
    lblDatabase->move(margin, pictureHeight + gap);
    lblDatabase->adjustSize();

    setFixedSize(pictureWidth, pictureHeight + lblDatabase->height() + 2 * gap);
    WindowPlacement::centreOnScreen(this);
}

void frmHelp::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), paper);
    painter.drawPixmap(0, 0, m_picture);
}
