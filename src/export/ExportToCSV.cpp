#include "export/ExportToCSV.h"

#include "platform/Clock.h"
#include "platform/DatePicker.h"
#include "platform/Dialogs.h"
#include "platform/EventGuard.h"
#include "platform/FileOps.h"
#include "platform/PictureButton.h"
#include "platform/WindowPlacement.h"
#include "store/DbError.h"
#include "store/TaskExport.h"

#include <QCloseEvent>
#include <QDateEdit>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>

namespace {

constexpr int twips = 15;
constexpr int fieldHeight = 375;
const QColor windowColour(205, 223, 243);

template<typename T>
T *placed(T *control, int left, int top, int width, int height)
{
    control->setGeometry(left / twips, top / twips, width / twips, height / twips);
    return control;
}

QFont arial(bool bold)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(8.25);
    font.setBold(bold);
    return font;
}

void caption(const QString &text, int left, int top, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(arial(true));
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    label->move(left / twips, top / twips);
    label->adjustSize();
    // As tall as the date field beside it, so both texts share a line.
    label->resize(label->width(), fieldHeight / twips);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

} // namespace

ExportToCSV::ExportToCSV(AppContext &context, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_context(context)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Export Task"));
    setFixedSize(4905 / twips, 3345 / twips);
    m_background = QPixmap(size());
    m_background.fill(windowColour);
    QPainter painter(&m_background);
    QSvgRenderer(QStringLiteral(":/assets/export_background.svg"))
        .render(&painter, QRectF(QPointF(0, 0), QSizeF(size())));
    buildControls();
}

void ExportToCSV::buildControls()
{
    caption(QStringLiteral("From "), 1200, 960, this);
    txtFrom = placed(new QDateEdit(this), 1800, 960, 1575, fieldHeight);
    caption(QStringLiteral("To"), 1200, 1440, this);
    txtTo = placed(new QDateEdit(this), 1800, 1440, 1575, fieldHeight);
    for (QDateEdit *picker : {txtFrom, txtTo}) {
        DatePicker::setUp(picker);
        picker->setFont(arial(false));
    }
    btnExport = placed(new PictureButton(QStringLiteral(":/assets/btn_export_csv.svg"), QString(), this),
                       1800, 1920, 1575, 480);
    connect(btnExport, &QAbstractButton::clicked, this, [this] { guarded([this] { btnExport_Click(); }); });
}

void ExportToCSV::guarded(const std::function<void()> &body)
{
    EventGuard::run(m_context, body);
}

void ExportToCSV::Form_Load()
{
    WindowPlacement::centreOnScreen(this);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, windowColour);
    setPalette(colours);
    const QDate today = m_context.clock.today();
    txtFrom->setDate(today);
    txtTo->setDate(today);
    m_connection = Connection::openProgramDatabase(m_context.programDir);
}

void ExportToCSV::btnExport_Click()
{
    const QDate from = txtFrom->date();
    const QDate to = txtTo->date();
    if (from > to) {
        m_context.dialogs.message(QStringLiteral("To date is not less than From date"), QStringLiteral("Error!"));
        txtFrom->setFocus();
        return;
    }
    const std::optional<QString> path = m_context.dialogs.saveFile(
        {QStringLiteral("Save File"), QStringLiteral("CSV File (*.csv)"), QStringLiteral("C:"), true});
    if (!path)
        return;
    // A failure is shown and the window stays open, so the user can try
    // another file name.
    try {
        FileOps::writeReplacing(*path, TaskExport::file(m_connection, from, to));
    } catch (const FileError &error) {
        m_context.dialogs.message(QStringLiteral("The tasks could not be exported.\n\n") + error.description());
        return;
    } catch (const DbError &error) {
        m_context.dialogs.message(QStringLiteral("The tasks could not be exported.\n\n") + error.description());
        return;
    }
    close();
}

void ExportToCSV::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_background);
}

void ExportToCSV::closeEvent(QCloseEvent *event)
{
    m_connection.close();
    event->accept();
}
