#include "reminders/frmReminder.h"

#include "platform/AppContext.h"
#include "platform/Clock.h"
#include "platform/EventGuard.h"
#include "platform/PictureButton.h"
#include "platform/WindowPlacement.h"
#include "store/DateText.h"
#include "store/ReminderSchedule.h"
#include "store/ReminderStore.h"
#include "store/Sql.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QPainter>
#include <QSvgRenderer>
#include <cmath>

namespace {

const QColor windowColour(205, 223, 243);
const QColor valueColour(185, 212, 239);

QFont arial(bool bold)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(8.25);
    font.setBold(bold);
    return font;
}

// Positions come in twips; 15 to a pixel.
constexpr int px(int twips)
{
    return twips / 15;
}

void caption(const QString &text, int x, int y, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(arial(true));
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    label->move(px(x), px(y));
    label->adjustSize();
}

QLabel *valueLabel(int x, int y, int width, int height, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setGeometry(px(x), px(y), px(width), px(height));
    label->setFont(arial(false));
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Task texts are shown as typed, never read as markup.
    label->setTextFormat(Qt::PlainText);
    label->setAutoFillBackground(true);
    return label;
}

qint64 wholeKey(double key)
{
    return std::llround(key);
}

// "dd-MMM-yyyy", or nothing for a value that is not a date.
QString dateLabelText(const QVariant &stored)
{
    const QDate date = DateText::parseStoredDate(stored.toString());
    return date.isValid() ? DateText::pickerText(date) : QString();
}

} // namespace

frmReminder::frmReminder(AppContext &context, const DueReminderRecord &due, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_context(context)
    , m_handedOver(due)
{
    setWindowTitle(QStringLiteral("Reminder"));
    setFixedSize(clientWidth, clientHeight);
    QSvgRenderer renderer(QStringLiteral(":/assets/reminder_background.svg"));
    m_background = QPixmap(size());
    m_background.fill(windowColour);
    QPainter painter(&m_background);
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size())));
    buildControls();
}

frmReminder::~frmReminder() = default;

void frmReminder::buildControls()
{
    caption(QStringLiteral("Subject"), 120, 840, this);
    lblTask = valueLabel(1080, 840, 4935, 495, this);
    lblTask->setWordWrap(true);
    caption(QStringLiteral("Due Date"), 120, 1680, this);
    lblDueDate = valueLabel(1080, 1680, 1695, 255, this);
    caption(QStringLiteral("Category"), 3120, 1680, this);
    lblCategory = valueLabel(4200, 1680, 1815, 255, this);
    caption(QStringLiteral("Start Date"), 120, 2280, this);
    lblStartDate = valueLabel(1080, 2280, 1695, 255, this);
    caption(QStringLiteral("Status"), 3120, 2280, this);
    lblStatus = valueLabel(4200, 2280, 1815, 255, this);
    caption(QStringLiteral("Notes"), 120, 2640, this);
    lblNotes = valueLabel(120, 2880, 5895, 615, this);
    lblNotes->setWordWrap(true);

    cmbSnooze = new QComboBox(this);
    // The row sits clear of the bottom edge, the buttons side by side.
    cmbSnooze->setGeometry(px(120), px(3780), px(2460), px(330));
    cmbSnooze->setFont(arial(false));
    Image1 = new PictureButton(QStringLiteral(":/assets/btn_snooze.svg"), QString(), this);
    Image1->setGeometry(px(2670), px(3720), px(1725), px(480));
    Image2 = new PictureButton(QStringLiteral(":/assets/btn_dismiss.svg"), QString(), this);
    Image2->setGeometry(px(4425), px(3720), px(1725), px(480));

    connect(Image1, &QAbstractButton::clicked, this, [this] { guarded([this] { Image1_Click(); }); });
    connect(Image2, &QAbstractButton::clicked, this, [this] { guarded([this] { Image2_Click(); }); });
}

void frmReminder::guarded(const std::function<void()> &body)
{
    EventGuard::run(m_context, body);
}

void frmReminder::Form_Load()
{
    QPalette colours = palette();
    colours.setColor(QPalette::Window, windowColour);
    setPalette(colours);
    for (QLabel *label : {lblTask, lblDueDate, lblCategory, lblStartDate, lblStatus, lblNotes}) {
        QPalette labelColours = label->palette();
        labelColours.setColor(QPalette::Window, valueColour);
        label->setPalette(labelColours);
    }
    WindowPlacement::centreOnScreen(this);

    const DueReminderRecord &due = m_handedOver;
    m_taskKey = due.ReminderTaskId;
    m_reminderKey = due.ReminderId;
    m_reminderType = due.ReminderType;
    m_dueDateTime = due.ReminderDateTime;

    m_connection = Connection::openProgramDatabase(m_context.programDir);
    ShowTask();
    FillSnoozeList();
    RescheduleReminder(m_taskKey, m_reminderType, m_dueDateTime, 0);
}

void frmReminder::ShowTask()
{
    const ResultSet task = m_connection.query(Sql::taskDetailQuery, {wholeKey(m_taskKey)});
    if (task.isEmpty())
        return;
    lblTask->setText(task.value(0, QStringLiteral("Subject")).toString());
    lblDueDate->setText(dateLabelText(task.value(0, QStringLiteral("DueDate"))));
    lblStartDate->setText(dateLabelText(task.value(0, QStringLiteral("StartDate"))));
    lblCategory->setText(task.value(0, QStringLiteral("Category")).toString());
    lblStatus->setText(task.value(0, QStringLiteral("Status")).toString());
    const QString notes = task.value(0, QStringLiteral("Notes")).toString();
    if (!notes.isEmpty())
        lblNotes->setText(notes);
}

void frmReminder::FillSnoozeList()
{
    cmbSnooze->addItems(ReminderSchedule::snoozeEntries());
    cmbSnooze->setCurrentIndex(0);
}

void frmReminder::RescheduleReminder(double taskKey, const QString &reminderType, const QDateTime &dueDateTime,
                                     int mode)
{
    const QString snoozeText = mode != 0 ? cmbSnooze->currentText() : QString();
    ReminderStore::reschedule(m_connection, wholeKey(taskKey), reminderType, dueDateTime, mode, snoozeText,
                              m_context.clock.now());
}

void frmReminder::Image1_Click()
{
    RescheduleReminder(m_taskKey, m_reminderType, m_dueDateTime, 1);
    close();
}

void frmReminder::Image2_Click()
{
    ReminderStore::dismiss(m_connection, wholeKey(m_taskKey));
    close();
}

void frmReminder::closeEvent(QCloseEvent *event)
{
    event->accept();
    if (m_unloaded)
        return;
    m_unloaded = true;
    guarded([this] { Form_Unload(); });
    // Also after a failure above: the file is not held by a closed window.
    m_connection.close();
}

void frmReminder::Form_Unload()
{
    // Without its connection the window cannot know what it wrote.
    const TaskChange change = m_connection.isOpen()
        ? TaskChange{TaskChange::Kind::Updated, {wholeKey(m_taskKey)}}
        : TaskChange::reloaded();
    m_connection.close();
    emit closed(change);
}

void frmReminder::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_background);
}
