/*
 * The export window: the user picks a From and a To date and a format, and the tasks due in that
 * range are written to a CSV or iCalendar file named through a save dialog. The constructor paints
 * the background once and builds the controls, and Form_Load centres the window, sets both dates
 * to today and opens the window's own connection to the program database. btnExport_Click reads
 * the tasks through that connection, asks for the file name and writes the file. closeEvent closes
 * the connection, and the window is deleted on close.
 */
#include "export/ExportToCSV.h"

#include "platform/Clock.h"
#include "platform/DatePicker.h"
#include "platform/Dialogs.h"
#include "platform/EventGuard.h"
#include "platform/FileOps.h"
#include "platform/PictureButton.h"
#include "platform/WindowPlacement.h"
#include "ical/IcsExport.h"
#include "store/DateText.h"
#include "store/DbError.h"
#include "store/TaskExport.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>

namespace {

// Positions and sizes below are given in twips, fifteen to a pixel; placed and caption divide by
// this, so 1800 twips becomes a left edge at 120 px.
constexpr int twips = 15;
// 375 / 15 gives fields and captions 25 px of height.
constexpr int fieldHeight = 375;
const QColor windowColour(205, 223, 243);
const QString csvSuffix = QStringLiteral("csv");
const QString icsSuffix = QStringLiteral("ics");

// What each entry of the format choice writes.
struct Format
{
    QString name;
    QString filter;
    QString suffix;
    QString picture; // of the export button
};
// The entries follow the order of cboFormat's items, so index 0 is CSV and index 1 is iCalendar;
// every lookup bounds the index to 0..1, so -1 (no selection) reads as CSV.
const Format formats[] = {
    {QStringLiteral("CSV"), QStringLiteral("CSV File (*.csv)"), csvSuffix, QStringLiteral(":/assets/btn_export_csv.svg")},
    {QStringLiteral("iCalendar (.ics)"), QStringLiteral("iCalendar File (*.ics)"), icsSuffix,
     QStringLiteral(":/assets/btn_export_ics.svg")},
};

// Returns the control it was given, so a control can be made, placed and stored in one statement.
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

// PATH, or PATH with SUFFIX when its name has no extension.
QString withSuffix(const QString &path, const QString &suffix)
{
    if (!QFileInfo(path).suffix().isEmpty())
        return path;
    // "tasks" becomes "tasks.csv", "tasks." becomes "tasks.csv" with no second dot, and
    // "tasks.txt" is left as it is.
    return path + (path.endsWith(QLatin1Char('.')) ? QString() : QStringLiteral(".")) + suffix;
}

// What a finished export says.
QString writtenText(qint64 tasks, const QString &path)
{
    // One task is said in the singular; zero never reaches here, because btnExport_Click stops
    // first.
    const QString count = tasks == 1 ? QStringLiteral("1 task") : QStringLiteral("%1 tasks").arg(tasks);
    return QStringLiteral("%1 written to %2.").arg(count, QDir::toNativeSeparators(path));
}

QString nothingDueText(const QDate &from, const QDate &to)
{
    // A one-day range reads "on" that day; otherwise "between" both dates.
    const QString range = from == to ? QStringLiteral("on %1").arg(DateText::pickerText(from))
                                     : QStringLiteral("between %1 and %2")
                                           .arg(DateText::pickerText(from), DateText::pickerText(to));
    return QStringLiteral("No task is due %1; nothing was written.").arg(range);
}

} // namespace

ExportToCSV::ExportToCSV(AppContext &context, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_context(context)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Export Task"));
    // 4905 × 3345 twips gives a fixed 327 × 223 px window.
    setFixedSize(4905 / twips, 3345 / twips);
    // The colour fills the pixmap first, so it shows where the picture leaves areas uncovered;
    // paintEvent only copies the pixmap.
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
    caption(QStringLiteral("As"), 1200, 1920, this);
    cboFormat = placed(new QComboBox(this), 1800, 1920, 1575, fieldHeight);
    cboFormat->setFont(arial(false));
    for (const Format &format : formats)
        cboFormat->addItem(format.name);
    // The button starts with the CSV picture, matching the first format entry; the connection
    // below swaps the picture whenever the format changes.
    btnExport = placed(new PictureButton(QStringLiteral(":/assets/btn_export_csv.svg"), QString(),
                                         m_context.artworkFolder, this),
                       1800, 2400, 1575, 480);
    connect(cboFormat, &QComboBox::currentIndexChanged, this, [this](int index) {
        btnExport->setPicture(formats[qBound(0, index, 1)].picture);
    });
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
    // btnExport_Click reads through this connection, and closeEvent closes it.
    m_connection = Connection::openProgramDatabase(m_context.programDir);
}

void ExportToCSV::btnExport_Click()
{
    const QDate from = txtFrom->date();
    const QDate to = txtTo->date();
    // Equal dates pass, giving a single-day export; only a From later than To is refused.
    if (from > to) {
        m_context.dialogs.message(QStringLiteral("To date is not less than From date"), QStringLiteral("Error!"));
        txtFrom->setFocus();
        return;
    }
    // Read before the dialog: a range without tasks is said at once, and no
    // statement stays open while the dialog runs.
    const Format &format = formats[qBound(0, cboFormat->currentIndex(), 1)];
    // The format is told apart by its suffix, not by its entry's position.
    const bool ics = format.suffix == icsSuffix;
    TaskExport::File file;
    try {
        if (ics) {
            // The calendar is given the clock's present time and the present UTC time together
            // with the range.
            const IcsExport::File calendar = IcsExport::file(m_connection, IcsExport::Range{from, to},
                                                             m_context.clock.now(), QDateTime::currentDateTimeUtc());
            file.bytes = calendar.bytes;
            file.tasks = calendar.tasks;
        } else {
            file = TaskExport::file(m_connection, from, to);
        }
    } catch (const DbError &error) {
        m_context.dialogs.message(QStringLiteral("The tasks could not be exported.\n\n") + error.description());
        return;
    }
    // With nothing to write the save dialog never opens, so no empty file can be made.
    if (file.tasks == 0) {
        m_context.dialogs.message(nothingDueText(from, to));
        return;
    }
    const std::optional<QString> chosen = m_context.dialogs.saveFile(
        {QStringLiteral("Save File"), format.filter, QStringLiteral("C:"), true, format.suffix});
    if (!chosen)
        return;
    // The suffix is added after the dialog, so the final name can differ from the one the dialog
    // checked.
    const QString path = withSuffix(*chosen, format.suffix);
    // The dialog asked about the name it was given, not about this one.
    if (path != *chosen && FileOps::exists(path)
        && m_context.dialogs.question({QDir::toNativeSeparators(path) + QStringLiteral(" already exists. Replace it?"),
                                       {QStringLiteral("Replace"), QStringLiteral("Cancel")},
                                       QStringLiteral("Cancel"), QStringLiteral("Cancel")})
            != QLatin1String("Replace"))
        return;
    // A failure is shown and the window stays open, so the user can try
    // another file name.
    try {
        // FileError is the only failure caught here, and the message leaves the window open for
        // another try.
        FileOps::writeReplacing(path, file.bytes);
    } catch (const FileError &error) {
        m_context.dialogs.message(QStringLiteral("The tasks could not be exported.\n\n") + error.description());
        return;
    }
    m_context.dialogs.message(writtenText(file.tasks, path));
    // The window closes only after a successful write.
    close();
}

void ExportToCSV::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_background);
}

void ExportToCSV::closeEvent(QCloseEvent *event)
{
    // The connection is closed before the close is accepted.
    m_connection.close();
    event->accept();
}
