/*
 * The window shown for one due reminder: it shows the task's details from the program database and
 * snoozes or dismisses that reminder, alone or, through signals, along with every other open
 * reminder window. The constructor only draws the fixed layout. Form_Load copies the handed-over
 * record, opens the window's own connection, fills the labels and the snooze list and, for a
 * reminder shown at its time, reschedules it with mode 0. Closing marks the window unloaded,
 * closes the connection and reports through closed which task may have changed; after that, snooze
 * and dismiss do nothing.
 */
#include "reminders/frmReminder.h"

#include "platform/AppContext.h"
#include "platform/Clock.h"
#include "platform/DesktopNotifier.h"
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
#include <QKeyEvent>
#include <QPainter>
#include <QPushButton>
#include <QSvgRenderer>
#include <QTimer>
#include <QWindow>
#include <QLocale>
#include <cmath>

namespace {

// windowColour fills the window and whatever the background picture leaves uncovered; valueColour
// is the fill behind the six value labels, set in Form_Load.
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
    // Integer division drops remainders: 840 twips give 56 pixels, and 1725 give 115.
    return twips / 15;
}

void caption(const QString &text, int x, int y, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(arial(true));
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    label->move(px(x), px(y));
    // Only a position is given, so adjustSize sizes the caption to its text.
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
    // Without this, the Window colour that Form_Load puts into the label's palette would not be
    // painted behind the text.
    label->setAutoFillBackground(true);
    return label;
}

qint64 wholeKey(double key)
{
    // Keys arrive as doubles; rounding to the nearest whole number turns 41.9999 into 42 rather
    // than truncating it to 41.
    return std::llround(key);
}

// "dd-MMM-yyyy", or nothing for a value that is not a date.
QString dateLabelText(const QVariant &stored)
{
    const QDate date = DateText::parseStoredDate(stored.toString());
    return date.isValid() ? DateText::pickerText(date) : QString();
}

QString clockText(const QTime &time)
{
    // A fixed English locale gives the same AM/PM wording whatever the system language: 14:05
    // shows as "02:05 PM".
    return QLocale(QLocale::English, QLocale::UnitedStates).toString(time, QStringLiteral("hh:mm AP"));
}

// The reminder's time and how it repeats: "08:30 AM, daily".
QString whenText(const QDateTime &due, const QString &type, bool snoozed)
{
    if (!due.isValid())
        return QString();
    QString repeats;
    // Snoozed wins over the type. Otherwise only recurring types and "Once" name their repeat,
    // lowercased; any other type shows the time alone.
    if (snoozed)
        repeats = QStringLiteral("snoozed");
    else if (ReminderSchedule::recurs(type) || type == QLatin1String("Once"))
        repeats = type.toLower();
    return repeats.isEmpty() ? clockText(due.time()) : clockText(due.time()) + QStringLiteral(", ") + repeats;
}

// The title band of the background picture and the lines under it.
constexpr qreal bandHeight = 42;

const QString repeatsText = QStringLiteral("Dismiss stops the repeats; closing this window keeps them.");

QPushButton *allButton(int x, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    // The row starts 4 pixels above the usual bottom edge, inside the strip allRowHeight adds when
    // setOpenReminders grows the window.
    button->setGeometry(x, frmReminder::clientHeight - 4, px(1725), 24);
    button->setFont(arial(false));
    // Stays hidden until setOpenReminders counts more than one open window.
    button->hide();
    return button;
}

QLabel *bandLabel(int y, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setGeometry(150, y, 255, 16);
    label->setFont(arial(true));
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    return label;
}

} // namespace

frmReminder::frmReminder(AppContext &context, const DueReminderRecord &due, QWidget *parent)
    : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint)
    , m_context(context)
    , m_handedOver(due)
{
    setWindowTitle(QStringLiteral("Reminder"));
    // Above the other windows, but the keys the user is typing elsewhere
    // stay where they go.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Fixed at the usual size; setOpenReminders alone changes it, to add the row of all-buttons.
    setFixedSize(clientWidth, clientHeight);
    // renderBackground draws at size(), so it must come after setFixedSize.
    renderBackground();
    buildControls();
}

frmReminder::~frmReminder() = default;

void frmReminder::renderBackground()
{
    QSvgRenderer renderer(QStringLiteral(":/assets/reminder_background.svg"));
    // Rebuilt at the current size each time setOpenReminders changes the height.
    m_background = QPixmap(size());
    m_background.fill(windowColour);
    QPainter painter(&m_background);
    // The first pass stretches the whole picture over the window, however tall it is.
    renderer.render(&painter, QRectF(QPointF(0, 0), QSizeF(size())));
    if (height() != clientHeight) {
        // A taller window stretches the body only: the title band keeps the
        // proportions it has at the usual height.
        const QSizeF usual(clientWidth, clientHeight);
        // The clip covers the band's share of the view box's height, scaled to the usual height.
        // Redrawing at the usual size inside it puts an unstretched band over the stretched one.
        painter.setClipRect(QRectF(0, 0, usual.width(), usual.height() * bandHeight / renderer.viewBoxF().height()));
        renderer.render(&painter, QRectF(QPointF(0, 0), usual));
    }
}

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
    // Between the notes and the buttons; a recurring reminder only.
    lblRepeats = new QLabel(this);
    // A fixed pixel y: the notes end at px(2880 + 615) = 233 and the snooze row starts at px(3900)
    // = 260, so 236 to 252 fits between them.
    lblRepeats->setGeometry(px(120), 236, clientWidth - 2 * px(120), 16);
    lblRepeats->setFont(arial(false));
    lblRepeats->setTextFormat(Qt::PlainText);
    lblRepeats->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    lblRepeats->hide();
    // In the title band, right of the word "Reminder".
    lblWhen = bandLabel(4, this);
    // A second band line, 16 pixels under lblWhen; it stays empty unless the reminder was missed.
    lblMissed = bandLabel(20, this);

    cmbSnooze = new QComboBox(this);
    // The row sits clear of the bottom edge, the buttons side by side.
    cmbSnooze->setGeometry(px(120), px(3900), px(2460), px(330));
    cmbSnooze->setFont(arial(false));
    Image1 = new PictureButton(QStringLiteral(":/assets/btn_snooze.svg"), QString(), m_context.artworkFolder, this);
    Image1->setGeometry(px(2670), px(3840), px(1725), px(480));
    Image2 = new PictureButton(QStringLiteral(":/assets/btn_dismiss.svg"), QString(), m_context.artworkFolder, this);
    Image2->setGeometry(px(4425), px(3840), px(1725), px(480));
    // Under SNOOZE and DISMISS, in a row the window grows by.
    btnSnoozeAll = allButton(px(2670), this);
    btnDismissAll = allButton(px(4425), this);

    // The single-reminder buttons run through EventGuard. The all-buttons only emit a signal for
    // the owner to act on every window; snooze-all carries the entry chosen in this window's list.
    connect(Image1, &QAbstractButton::clicked, this, [this] { guarded([this] { Image1_Click(); }); });
    connect(Image2, &QAbstractButton::clicked, this, [this] { guarded([this] { Image2_Click(); }); });
    connect(btnSnoozeAll, &QAbstractButton::clicked, this,
            [this] { emit snoozeAllRequested(cmbSnooze->currentText()); });
    connect(btnDismissAll, &QAbstractButton::clicked, this, [this] { emit dismissAllRequested(); });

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
    // Only the value labels get the valueColour fill; captions, band labels and lblRepeats stay
    // transparent.
    for (QLabel *label : {lblTask, lblDueDate, lblCategory, lblStartDate, lblStatus, lblNotes}) {
        QPalette labelColours = label->palette();
        labelColours.setColor(QPalette::Window, valueColour);
        label->setPalette(labelColours);
    }
    // The window is centred on every load; no saved placement is restored.
    WindowPlacement::centreOnScreen(this);

    const DueReminderRecord &due = m_handedOver;
    m_taskKey = due.ReminderTaskId;
    m_reminderKey = due.ReminderId;
    m_reminderType = due.ReminderType;
    m_dueDateTime = due.ReminderDateTime;
    m_snoozed = due.Snoozed;
    // From here on, only the members are read, not the handed-over record.
    m_missed = due.Missed;

    lblWhen->setText(whenText(m_dueDateTime, m_reminderType, m_snoozed));
    // Dismiss deletes every row of the task, the chain's future ones too.
    if (ReminderSchedule::recurs(m_reminderType)) {
        lblRepeats->setText(repeatsText);
        lblRepeats->show();
        Image2->setToolTip(repeatsText);
    }
    // A missed reminder without a valid time gets no missed line, and present then falls back to
    // lblWhen.
    if (m_missed && m_dueDateTime.isValid()) {
        lblMissed->setText(QStringLiteral("Missed: due ") + DateText::pickerText(m_dueDateTime.date())
                           + QLatin1Char(' ') + clockText(m_dueDateTime.time()));
    }

    // The window's own connection, used by ShowTask, snooze and dismiss; closeEvent closes it even
    // when unloading fails.
    m_connection = Connection::openProgramDatabase(m_context.programDir);
    ShowTask();
    FillSnoozeList();
    // Only a reminder shown at its own time is rescheduled here, with mode 0, so no snooze text is
    // read.
    if (!m_snoozed && !m_missed)
        RescheduleReminder(m_taskKey, m_reminderType, m_dueDateTime, 0);
}

void frmReminder::present()
{
    show();
    if (m_context.notifier) {
        // Without a found task, the notification's title falls back to the window title. Its text
        // prefers the missed line to the time line.
        const QString task = lblTask->text().isEmpty() ? windowTitle() : lblTask->text();
        m_context.notifier->notify(task, lblMissed->text().isEmpty() ? lblWhen->text() : lblMissed->text());
    }
}

void frmReminder::ShowTask()
{
    const ResultSet task = m_connection.query(Sql::taskDetailQuery, {wholeKey(m_taskKey)});
    // When the task is not found, every label stays empty, but the window can still be snoozed or
    // dismissed.
    if (task.isEmpty())
        return;
    lblTask->setText(task.value(0, QStringLiteral("Subject")).toString());
    lblDueDate->setText(dateLabelText(task.value(0, QStringLiteral("DueDate"))));
    lblStartDate->setText(dateLabelText(task.value(0, QStringLiteral("StartDate"))));
    lblCategory->setText(task.value(0, QStringLiteral("Category")).toString());
    lblStatus->setText(task.value(0, QStringLiteral("Status")).toString());
    const QString notes = task.value(0, QStringLiteral("Notes")).toString();
    // Empty notes leave the label as it was: blank.
    if (!notes.isEmpty())
        lblNotes->setText(notes);
}

void frmReminder::FillSnoozeList()
{
    cmbSnooze->addItems(ReminderSchedule::snoozeEntries());
    // The first entry is chosen in advance, so Enter snoozes by it without a choice being made.
    cmbSnooze->setCurrentIndex(0);
}

void frmReminder::RescheduleReminder(double taskKey, const QString &reminderType, const QDateTime &dueDateTime,
                                     int mode)
{
    // Any non-zero mode reads the snooze entry; Image1_Click passes 1, so it snoozes by the list's
    // current text.
    const QString snoozeText = mode != 0 ? cmbSnooze->currentText() : QString();
    ReminderStore::reschedule(m_connection, wholeKey(taskKey), reminderType, dueDateTime, mode, snoozeText,
                              m_context.clock.now());
}

void frmReminder::Image1_Click()
{
    RescheduleReminder(m_taskKey, m_reminderType, m_dueDateTime, 1);
    // close() runs closeEvent, which unloads once, emits closed and closes the connection.
    close();
}

void frmReminder::Image2_Click()
{
    ReminderStore::dismiss(m_connection, wholeKey(m_taskKey));
    close();
}

void frmReminder::snooze(const QString &entry)
{
    // Once unloaded, the window's connection is closed, so snooze writes nothing.
    if (m_unloaded)
        return;
    const int index = cmbSnooze->findText(entry);
    // An entry not in this window's list leaves the current choice, and the snooze goes by that
    // choice.
    if (index >= 0)
        cmbSnooze->setCurrentIndex(index);
    Image1_Click();
}

void frmReminder::dismiss()
{
    if (!m_unloaded)
        Image2_Click();
}

void frmReminder::setOpenReminders(int count)
{
    // A single window hides the all-buttons, since its own Snooze and Dismiss already cover it.
    const bool several = count > 1;
    btnSnoozeAll->setText(QStringLiteral("Snooze all %1").arg(count));
    btnSnoozeAll->setToolTip(QStringLiteral("Snooze all %1 open reminders by the time chosen here.").arg(count));
    btnDismissAll->setText(QStringLiteral("Dismiss all %1").arg(count));
    btnDismissAll->setToolTip(
        QStringLiteral("Dismiss all %1 open reminders; the recurring ones stop repeating.").arg(count));
    btnSnoozeAll->setVisible(several);
    btnDismissAll->setVisible(several);
    const int height = several ? clientHeight + allRowHeight : clientHeight;
    // When the height is unchanged, nothing is redrawn; going from three open windows to two, for
    // example, changes only the texts.
    if (height == this->height())
        return;
    setFixedSize(clientWidth, height);
    renderBackground();
    update();
}

void frmReminder::showOpenCount(const QList<frmReminder *> &windows)
{
    QList<frmReminder *> open;
    for (frmReminder *window : windows) {
        // Closed windows are skipped: with three windows and one of them closed, the other two
        // each show "Snooze all 2".
        if (!window->m_unloaded)
            open.append(window);
    }
    for (frmReminder *window : std::as_const(open))
        window->setOpenReminders(int(open.size()));
}

void frmReminder::closeEvent(QCloseEvent *event)
{
    // The close is always accepted, even a repeated one; m_unloaded makes the unload work run only
    // once.
    event->accept();
    if (m_unloaded)
        return;
    // Set before Form_Unload, so a snooze or dismiss that arrives during or after the unload does
    // nothing.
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
    // The connection is closed before emitting, so the file is no longer held by this window when
    // receivers react.
    m_connection.close();
    emit closed(change);
}

void frmReminder::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_background);
    // Asked once the window is on the screen: a window manager takes no
    // requests for a window it has not mapped yet.
    if (!m_attentionAsked) {
        // Set before scheduling, so only the first paint asks for attention.
        m_attentionAsked = true;
        // Also when the window manager has made it the active window: the
        // user may be looking elsewhere all the same.
        QTimer::singleShot(0, this, [this] {
            // Deferred past the current paint. windowHandle may still be null, and alert(0) keeps
            // alerting until the window is activated.
            if (QWindow *window = windowHandle())
                window->alert(0);
        });
    }
}

void frmReminder::keyPressEvent(QKeyEvent *event)
{
    // Enter snoozes; Escape closes the window as its close box does.
    switch (event->key()) {
    case Qt::Key_Return:
    // click() emits clicked, so Enter takes the same guarded path as a mouse click.
    case Qt::Key_Enter: Image1->click(); return;
    case Qt::Key_Escape: close(); return;
    // Every other key goes to the default handling.
    default: QWidget::keyPressEvent(event);
    }
}
