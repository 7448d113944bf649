#include "app/frmTaskManager.h"

#include "app/DatabaseRecovery.h"
#include "app/DateLabel.h"
#include "app/DueDateChoice.h"
#include "app/Module1.h"
#include "app/TaskListCells.h"
#include "app/UndoNotice.h"
#include "app/frmHelp.h"
#include "export/ExportToCSV.h"
#include "platform/AppIdentity.h"
#include "platform/ArtworkCache.h"
#include "platform/Clock.h"
#include "platform/DatePicker.h"
#include "platform/Dialogs.h"
#include "platform/EventGuard.h"
#include "platform/FlexGrid.h"
#include "platform/FocusMarker.h"
#include "platform/PictureButton.h"
#include "platform/LengthCounter.h"
#include "platform/LineLengthLimit.h"
#include "platform/TextLengthLimit.h"
#include "platform/WindowPlacement.h"
#include "reminders/frmReminder.h"
#include "store/DateText.h"
#include "store/DbError.h"
#include "store/Schema.h"
#include "store/Sql.h"
#include "sync/SyncAccountStore.h"
#include "syncwindow/frmSync.h"
#include "tools/frmCategory.h"

#include <algorithm>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QCollator>
#include <QCoreApplication>
#include <QSettings>
#include <QShortcut>
#include <memory>
#include <utility>

namespace {

const QColor windowColour(10, 88, 169);
const QColor reminderBoxColour(42, 114, 186);
const QColor gridBackdrop(32, 81, 157);
const QColor gridLines(56, 119, 188);

constexpr int minimumGridRows = 20; // the header and at least 19 body rows
const QSize leastSize(677, 512);
// The banner above this line, the editor's panel below the other.
constexpr int bannerBottom = 78;
constexpr int panelTop = 300;
const QString geometryKey = QStringLiteral("MainWindow/Geometry");
const QString maximizedKey = QStringLiteral("MainWindow/Maximized");
constexpr int subjectLimit = 50;
constexpr int notesLimit = 250;
constexpr int taskIdColumn = 5;
constexpr int filterDelayMsecs = 150;
// Many rows cost more one by one than a reload of the whole list.
constexpr qsizetype mostInPlace = 200;
const QString showCompletedKey = QStringLiteral("TaskList/ShowCompleted");

const QStringList &gridHeaders()
{
    static const QStringList headers = {QStringLiteral("Due Date"), QStringLiteral("Subject"),
                                        QStringLiteral("Category"), QStringLiteral("Status"),
                                        QStringLiteral("Reminder"), QStringLiteral("TaskId")};
    return headers;
}

// The rows of a (key, name) list in the user's order of names, ignoring case;
// equal names by key.
std::vector<std::pair<QString, int>> byName(const ResultSet &rows)
{
    std::vector<std::pair<QString, int>> list;
    list.reserve(size_t(rows.rowCount()));
    for (int r = 0; r < rows.rowCount(); ++r)
        list.emplace_back(rows.value(r, 1).toString(), rows.value(r, 0).toInt());
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    std::stable_sort(list.begin(), list.end(), [&collator](const auto &a, const auto &b) {
        const int order = collator.compare(a.first, b.first);
        return order != 0 ? order < 0 : a.second < b.second;
    });
    return list;
}

QFont arial(bool bold)
{
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(8.25);
    font.setBold(bold);
    return font;
}

// A caption left of FIELD, its text on the line of the field's first text
// line, from LEFT up to the field.
QLabel *caption(const QString &text, const QWidget *field, int left)
{
    constexpr int lineHeight = 22;
    auto *label = new QLabel(text, field->parentWidget());
    label->setFont(arial(true));
    label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    label->setGeometry(left, field->y(), field->x() - left - 2, std::min(field->height(), lineHeight));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

template<typename T>
T *placed(T *control, int x, int y, int width, int height)
{
    control->setGeometry(x, y, width, height);
    control->setFont(arial(false));
    return control;
}

} // namespace

const QStringList &frmTaskManager::reminderTimeEntries()
{
    static const QStringList entries = [] {
        QStringList list;
        for (int hour = 0; hour < 24; ++hour) {
            if (hour > 0)
                list << DateText::reminderTimeText(QTime(hour, 0));
            list << DateText::reminderTimeText(QTime(hour, 30));
        }
        return list;
    }();
    return entries;
}

const QStringList &frmTaskManager::reminderTypeEntries()
{
    // ".." while the Reminder box is unticked: no type chosen.
    static const QStringList entries = {QStringLiteral(".."),     QStringLiteral("Once"),    QStringLiteral("Daily"),
                                        QStringLiteral("Weekly"), QStringLiteral("Monthly"), QStringLiteral("Yearly")};
    return entries;
}

frmTaskManager::frmTaskManager(AppContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_passwords(QLatin1String(AppIdentity::id))
    , m_mod1(context)
    , m_cells(std::make_shared<TaskListCells>(gridHeaders(), context.clock.today()))
{
    setWindowTitle(QStringLiteral("Dayloom"));
    setMinimumSize(leastSize);
    resize(leastSize);
    m_background = ArtworkCache(context.artworkFolder)
                       .picture(QStringLiteral(":/assets/main_background.svg"), leastSize, windowColour);
    buildControls();
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child != m_undoNotice && !child->isWindow())
            m_basePlaces.insert(child, child->geometry());
    }
    // Their own look shows the focus too faintly on this window's blue.
    m_focusMarker = new FocusMarker({cmbCategory, cmbStatus, cmbReminderTime, cmbReminderType, chkDueDate,
                                     txtDueDate, txtStartDate, txtReminderDate, chkReminder, chkShowCompleted},
                                    this);
    connect(&m_mod1, &mod1::restoreRequested, this, [this] { guarded([this] { SysTrayMouseEventHandler(); }); });
    connect(&m_mod1, &mod1::exitRequested, this, [this] { guarded([this] { exitFromTray(); }); });
    connect(&m_mod1, &mod1::syncWindowRequested, this, [this] { guarded([this] { openSyncWindow(); }); });
}

frmTaskManager::~frmTaskManager()
{
    delete m_help;
    // Also those closed but not yet deleted: none outlives the main window.
    for (const QPointer<frmReminder> &window : std::as_const(m_reminders))
        delete window.data();
}

void frmTaskManager::buildControls()
{
    lblDatetime = placed(new QLabel(this), 488, 40, 172, 21);
    lblDatetime->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    MSFlexGrid1 = placed(new FlexGrid(this), 5, 80, 668, 229);
    MSFlexGrid1->setRows(minimumGridRows);
    MSFlexGrid1->setCols(6);

    // In the banner's right part, above the date and clear of the title.
    txtFilter = placed(new QLineEdit(this), 452, 12, 208, 22);
    txtFilter->setObjectName(QStringLiteral("txtFilter"));
    txtFilter->setPlaceholderText(QStringLiteral("Filter tasks (Ctrl+F)"));
    // The clear button shows only over text: made when the first text comes,
    // its icon's loading is kept out of the start.
    connect(txtFilter, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (!text.isEmpty() && !txtFilter->isClearButtonEnabled())
            txtFilter->setClearButtonEnabled(true);
    });
    chkShowCompleted = placed(new QCheckBox(QStringLiteral("Show completed"), this), 338, 13, 110, 20);
    chkShowCompleted->setObjectName(QStringLiteral("chkShowCompleted"));
    // White text by its palette: a style sheet's colour would also draw the
    // check mark white on the white box, and its transparent background
    // would take the box away.
    QPalette showCompletedColours = chkShowCompleted->palette();
    showCompletedColours.setColor(QPalette::WindowText, Qt::white);
    chkShowCompleted->setPalette(showCompletedColours);
    chkShowCompleted->setChecked(
        QSettings(settingsPath(), QSettings::IniFormat).value(showCompletedKey, true).toBool());
    m_cells->setShowCompleted(chkShowCompleted->isChecked());
    // In the grid's place, over its first rows.
    lblNoMatch = placed(new QLabel(QStringLiteral("No task matches"), this), 5, 110, 668, 22);
    lblNoMatch->setObjectName(QStringLiteral("lblNoMatch"));
    lblNoMatch->setAlignment(Qt::AlignCenter);
    lblNoMatch->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    lblNoMatch->hide();
    m_filterDelay.setSingleShot(true);
    m_filterDelay.setInterval(filterDelayMsecs);
    connect(&m_filterDelay, &QTimer::timeout, this, [this] { guarded([this] { applyFilter(); }); });
    connect(txtFilter, &QLineEdit::textChanged, this, [this] { m_filterDelay.start(); });
    auto *clearFilter = new QShortcut(QKeySequence(Qt::Key_Escape), txtFilter, nullptr, nullptr, Qt::WidgetShortcut);
    connect(clearFilter, &QShortcut::activated, this, [this] {
        txtFilter->clear();
        guarded([this] { applyFilter(); });
    });
    auto *findShortcut = new QShortcut(QKeySequence::Find, this);
    connect(findShortcut, &QShortcut::activated, this, [this] {
        txtFilter->setFocus(Qt::ShortcutFocusReason);
        txtFilter->selectAll();
    });
    connect(chkShowCompleted, &QCheckBox::toggled, this, [this](bool on) {
        QSettings(settingsPath(), QSettings::IniFormat).setValue(showCompletedKey, on);
        guarded([this, on] {
            m_cells->setShowCompleted(on);
            showTaskList();
        });
    });

    txtSubject = placed(new QLineEdit(this), 67, 320, 420, 21);
    // Whether the task has a due date: a box before the date, which it
    // disables, with the dates' left edge.
    chkDueDate = placed(new QCheckBox(this), 67, 345, 18, 22);
    chkDueDate->setObjectName(QStringLiteral("chkDueDate"));
    chkDueDate->setChecked(true);
    chkDueDate->setToolTip(QStringLiteral("Untick for a task without a due date"));
    chkDueDate->setAccessibleName(QStringLiteral("Has a due date"));
    txtDueDate = placed(new QDateEdit(this), 86, 345, 97, 22);
    txtStartDate = placed(new QDateEdit(this), 67, 370, 97, 22);
    // Wide enough for "Select Category"; the row is free up to the notes.
    cmbCategory = placed(new QComboBox(this), 67, 395, 124, 22);
    cmbStatus = placed(new QComboBox(this), 67, 420, 97, 22);
    txtNotes = placed(new QPlainTextEdit(this), 248, 344, 239, 76);
    // Inside the rounded panel, which starts at x 8.
    constexpr int captionLeft = 12;
    caption(QStringLiteral("Subject"), txtSubject, captionLeft);
    caption(QStringLiteral("Due Date"), chkDueDate, captionLeft);
    caption(QStringLiteral("Start Date"), txtStartDate, captionLeft);
    caption(QStringLiteral("Category"), cmbCategory, captionLeft);
    caption(QStringLiteral("Status"), cmbStatus, captionLeft);
    caption(QStringLiteral("Notes"), txtNotes, 208);
    chkReminder = placed(new QCheckBox(QStringLiteral("Reminder"), this), 167, 424, 80, 22);
    chkReminder->setFont(arial(true));
    // Date, time and type in one row, each as wide as its contents need.
    txtReminderDate = placed(new QDateEdit(this), 248, 424, 92, 22);
    cmbReminderTime = placed(new QComboBox(this), 342, 424, 77, 22);
    cmbReminderTime->setEditable(true);
    cmbReminderTime->setInsertPolicy(QComboBox::NoInsert);
    cmbReminderType = placed(new QComboBox(this), 421, 424, 69, 22);
    hidTaskId = new QLineEdit(this);
    hidTaskId->hide();
    new LineLengthLimit(txtSubject, subjectLimit);
    m_notesLimit = new TextLengthLimit(txtNotes, notesLimit);
    // The counters show why a key is refused: inside the subject box at its
    // right end, and under the notes caption beside the notes box.
    auto *subjectCounter = new LengthCounter(txtSubject, subjectLimit);
    subjectCounter->setObjectName(QStringLiteral("subjectCounter"));
    subjectCounter->setColours(QColor(112, 112, 112), QColor(192, 0, 0));
    auto *notesCounter = new LengthCounter(txtNotes, notesLimit, this);
    notesCounter->setObjectName(QStringLiteral("notesCounter"));
    notesCounter->setColours(Qt::white, QColor(255, 214, 64));
    notesCounter->placeRightAt(244, 368);
    for (QDateEdit *picker : {txtDueDate, txtStartDate, txtReminderDate})
        DatePicker::setUp(picker);
    m_dueDate = new DueDateChoice(txtDueDate, chkDueDate);
    for (QWidget *reminderControl : std::initializer_list<QWidget *>{txtReminderDate, cmbReminderTime, cmbReminderType})
        reminderControl->setEnabled(false);

    btnAddTask = new PictureButton(QStringLiteral(":/assets/btn_add_task.svg"), QString(),
                                   m_context.artworkFolder, this);
    btnAddTask->setGeometry(493, 320, 168, 33);
    btnDeleteTask = new PictureButton(QStringLiteral(":/assets/btn_delete_task.svg"), QString(),
                                      m_context.artworkFolder, this);
    btnDeleteTask->setGeometry(493, 352, 168, 33);
    Image1 = new PictureButton(QStringLiteral(":/assets/btn_save_task.svg"), QString(), m_context.artworkFolder, this);
    Image1->setGeometry(493, 384, 168, 33);
    btnAddCategory = new PictureButton(QStringLiteral(":/assets/btn_tools.svg"), QStringLiteral("Tools"),
                                       m_context.artworkFolder, this);
    btnAddCategory->setGeometry(493, 416, 84, 39);
    btnHelp = new PictureButton(QStringLiteral(":/assets/btn_help.svg"), QStringLiteral("Help"),
                                m_context.artworkFolder, this);
    btnHelp->setGeometry(577, 416, 84, 39);

    m_undoNotice = new UndoNotice(this);
    // Ctrl+Z in the editor's text fields stays their own text undo.
    auto *undo = new QShortcut(QKeySequence::Undo, this);
    connect(undo, &QShortcut::activated, this, [this] {
        guarded([this] {
            if (canUndoDelete())
                undoDelete();
        });
    });
    connect(m_undoNotice, &UndoNotice::undoClicked, this, [this] { guarded([this] { undoDelete(); }); });

    Timer1.setTimerType(Qt::PreciseTimer);
    // Re-armed at each tick for the next minute's beginning.
    Timer1.setSingleShot(true);

    connect(MSFlexGrid1, &FlexGrid::clicked, this, [this] { guarded([this] { MSFlexGrid1_Click(); }); });
    connect(MSFlexGrid1, &FlexGrid::keyMoved, this, [this](int from) {
        guarded([this, from] {
            loadCurrentRow(from);
            // The keys go on moving through the grid.
            MSFlexGrid1->setFocus();
        });
    });
    setUpKeyboard();
    connect(chkReminder, &QCheckBox::toggled, this, [this] { guarded([this] { chkReminder_Click(); }); });
    connect(btnAddTask, &QAbstractButton::clicked, this, [this] { guarded([this] { btnAddTask_Click(); }); });
    connect(btnDeleteTask, &QAbstractButton::clicked, this, [this] { guarded([this] { btnDeleteTask_Click(); }); });
    connect(Image1, &QAbstractButton::clicked, this, [this] { guarded([this] { Image1_Click(); }); });
    connect(btnHelp, &QAbstractButton::clicked, this, [this] { guarded([this] { btnHelp_Click(); }); });
    connect(btnAddCategory, &QAbstractButton::clicked, this, [this] { guarded([this] { btnAddCategory_Click(); }); });
    connect(&Timer1, &QTimer::timeout, this, [this] { guarded([this] { Timer1_Timer(); }); });
}

void frmTaskManager::guarded(const std::function<void()> &body)
{
    EventGuard::run(m_context, body);
}

bool frmTaskManager::showModeless()
{
    if (!Form_Load())
        return false;
    // With "-m" the load step has already put the window into the tray.
    if (curMinState == 0) {
        show();
        // Reminders missed while the program was closed opened while it
        // loaded: they stay in front of it, with a window manager or without.
        for (frmReminder *reminder : openReminders())
            reminder->raise();
    }
    return true;
}

bool frmTaskManager::Form_Load()
{
    curMinState = 0;
    NextSortAscending = 1;
    WindowPlacement::centreOnScreen(this);
    restoreGeometry();

    QPalette colours = palette();
    colours.setColor(QPalette::Window, windowColour);
    setPalette(colours);
    // By its palette rather than a style sheet, whose background colour
    // would fill the indicator's box too and leave it faint (see "Show
    // completed").
    QPalette reminderColours = chkReminder->palette();
    reminderColours.setColor(QPalette::Button, reminderBoxColour);
    reminderColours.setColor(QPalette::WindowText, Qt::white);
    chkReminder->setPalette(reminderColours);
    chkReminder->setAutoFillBackground(true);
    MSFlexGrid1->setBackColorBkg(gridBackdrop);
    MSFlexGrid1->setGridColor(gridLines);

    const QDate today = m_context.clock.today();
    txtDueDate->setDate(today);
    txtStartDate->setDate(today);
    txtReminderDate->setDate(today);

    lblDatetime->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    m_poll.start(m_context.clock.now());
    armTimer();

    try {
        MainConnection = Connection::openProgramDatabase(m_context.programDir);
        Schema::check(MainConnection);

        m_dataVersion = dataVersion();
        PopulateFlexGrid(MSFlexGrid1, MainConnection.query(Sql::taskListQuery));
        const ResultSet statuses = MainConnection.query(Sql::statusList);
        FillCategoryCombo(MainConnection);

        cmbStatus->addItem(QStringLiteral("Select Status"), 0);
        for (const auto &[name, key] : byName(statuses))
            cmbStatus->addItem(name, key);
        cmbStatus->setCurrentIndex(0);

        cmbReminderType->addItems(reminderTypeEntries());
        cmbReminderType->setCurrentIndex(0);
        cmbReminderTime->addItems(reminderTimeEntries());
        cmbReminderTime->setCurrentIndex(16);

        lblDatetime->setText(DateLabel::text(m_context.clock.today()));
        markEditorUnchanged();
        startSync();
        // The keys start in the list.
        MSFlexGrid1->setFocus();

        if (Module1::StartMinimized) {
            Module1::StartMinimized = false;
            // Never shown yet: straight to the tray. A minimised state set on
            // a window that was never mapped can reach the window manager as
            // an initial iconic state and minimise it again once restored.
            if (m_mod1.trayAvailable())
                sendToTray();
            else
                setWindowState(windowState() | Qt::WindowMinimized);
        }
    } catch (const DbError &error) {
        RecoverDatabase(error);
        return false;
    }
    CatchUpAfterLoad();
    return true;
}

void frmTaskManager::RecoverDatabase(const DbError &error)
{
    Timer1.stop();
    // No connection may hold the file while it is copied.
    MainConnection.close();
    const QString message = DatabaseRecovery::recover(error, m_context.programDir, m_context.clock);
    m_context.dialogs.message(message);
    close();
}

void frmTaskManager::FillCategoryCombo(Connection &connection)
{
    // The category being edited stays selected when it still exists.
    const QVariant selected = cmbCategory->currentData();
    const bool untouched = !(editorSnapshot().differing(m_editorBaseline) & TaskPart::Category);
    cmbCategory->clear();
    const ResultSet categories = connection.query(Sql::categoryList);
    cmbCategory->addItem(QStringLiteral("Select Category"), 0);
    for (const auto &[name, key] : byName(categories))
        cmbCategory->addItem(name, key);
    cmbCategory->setCurrentIndex(std::max(0, cmbCategory->findData(selected)));
    if (untouched)
        m_editorBaseline.category = cmbCategory->currentData();
}

bool frmTaskManager::PopulateFlexGrid(FlexGrid *grid, const ResultSet &rs)
{
    if (!grid)
        return false;
    grid->setRedraw(false);
    const auto redraw = qScopeGuard([grid] { grid->setRedraw(true); });
    try {
        grid->clear();
        setColumnWidths(grid);
        // The sort and the filter stay; the grid makes a cell's text when
        // it needs it, so a fill costs little more than reading the result,
        // however long it is.
        m_cells->reset(rs, m_context.clock.today());
        grid->setRows(std::max(minimumGridRows, m_cells->shownCount() + 1));
        grid->setCells(m_cells);
        lblNoMatch->setVisible(m_cells->shownCount() == 0 && m_cells->taskCount() > 0);
    } catch (...) {
        return false;
    }
    return true;
}

void frmTaskManager::setColumnWidths(FlexGrid *grid) const
{
    static const int widths[] = {1500, 5100, 1000, 1190, 1000, 0};
    if (grid->cols() < int(std::size(widths)))
        grid->setCols(int(std::size(widths)));
    const int extra = std::max(0, width() - leastSize.width()) * FlexGrid::twipsPerPixel;
    for (int c = 0; c < int(std::size(widths)); ++c)
        grid->setColWidth(c, widths[c] + (c == 1 ? extra : 0));
}

void frmTaskManager::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const int wider = std::max(0, width() - leastSize.width());
    const int taller = std::max(0, height() - leastSize.height());
    // The list takes the room; the banner's controls keep to its right end,
    // the editor and its buttons to the bottom.
    for (auto it = m_basePlaces.cbegin(); it != m_basePlaces.cend(); ++it) {
        const QRect base = it.value();
        if (it.key() == MSFlexGrid1)
            it.key()->setGeometry(base.adjusted(0, 0, wider, taller));
        else if (it.key() == lblNoMatch)
            it.key()->setGeometry(base.adjusted(0, 0, wider, 0));
        else if (base.top() < bannerBottom)
            it.key()->setGeometry(base.translated(wider, 0));
        else if (base.top() >= panelTop)
            it.key()->setGeometry(base.translated(0, taller));
    }
    setColumnWidths(MSFlexGrid1);
}

void frmTaskManager::showTaskList()
{
    {
        MSFlexGrid1->setRedraw(false);
        const auto redraw = qScopeGuard([this] { MSFlexGrid1->setRedraw(true); });
        MSFlexGrid1->setRows(std::max(minimumGridRows, m_cells->shownCount() + 1));
        MSFlexGrid1->setCells(m_cells);
    }
    lblNoMatch->setVisible(m_cells->shownCount() == 0 && m_cells->taskCount() > 0);
    reselectShownTask();
}

void frmTaskManager::reselectShownTask()
{
    const QString shown = hidTaskId->text();
    m_shownRow = shown.isEmpty() ? 0 : rowOfTask(shown.toLongLong());
    MSFlexGrid1->setRow(m_shownRow);
    if (m_shownRow > 0)
        MSFlexGrid1->scrollTo(MSFlexGrid1->model().index(m_shownRow - 1, 1));
}

void frmTaskManager::applyFilter()
{
    m_filterDelay.stop();
    m_cells->setFilter(TaskFilter(txtFilter->text()), [this] {
        QHash<qint64, QString> notes;
        const ResultSet rs = MainConnection.query(Sql::taskNotesQuery);
        notes.reserve(rs.rowCount());
        for (int r = 0; r < rs.rowCount(); ++r)
            notes.insert(rs.value(r, 0).toLongLong(), rs.value(r, 1).toString());
        return notes;
    });
    showTaskList();
}

void frmTaskManager::refreshTasks(const QList<qint64> &keys)
{
    if (keys.size() > mostInPlace) {
        PopulateFlexGrid(MSFlexGrid1, MainConnection.query(Sql::taskListQuery));
        return;
    }
    for (const qint64 key : keys) {
        const ResultSet row = MainConnection.query(Sql::taskListRowQuery, {key});
        const TaskListCells::Change change = row.isEmpty() ? m_cells->remove(key) : m_cells->put(row);
        showRowChange(change.removedAt, change.insertedAt);
    }
    lblNoMatch->setVisible(m_cells->shownCount() == 0 && m_cells->taskCount() > 0);
}

void frmTaskManager::showRowChange(int removedAt, int insertedAt)
{
    FlexGridModel &model = MSFlexGrid1->model();
    if (removedAt >= 0 && removedAt == insertedAt) {
        model.sourceRowsChanged(removedAt + 1, removedAt + 1);
        return;
    }
    int first = model.rows();
    if (removedAt >= 0) {
        model.sourceRowRemoved(removedAt + 1);
        first = removedAt + 1;
    }
    if (insertedAt >= 0) {
        model.sourceRowInserted(insertedAt + 1);
        first = std::min(first, insertedAt + 1);
    }
    // The grid keeps its empty rows up to its least size.
    const int wanted = std::max(minimumGridRows, m_cells->shownCount() + 1);
    while (model.rows() > wanted)
        model.sourceRowRemoved(model.rows() - 1);
    while (model.rows() < wanted)
        model.sourceRowInserted(model.rows());
    // The rows below took new stripes.
    model.sourceRowsChanged(first, model.rows() - 1);
}

void frmTaskManager::categoryRenamed(int categoryId)
{
    if (!MainConnection.isOpen())
        return;
    refreshCategories();
    // Only the tasks of the category, read as the list shows them.
    const ResultSet rows = MainConnection.query(Sql::taskListRowsOfCategoryQuery, {categoryId});
    // The Tools window's own write is now shown; a reload at its close
    // would add nothing.
    m_dataVersion = dataVersion();
    const QString shown = hidTaskId->text();
    if (rows.rowCount() > mostInPlace) {
        m_cells->putAll(rows);
        showTaskList();
    } else {
        for (int r = 0; r < rows.rowCount(); ++r) {
            const TaskListCells::Change change = m_cells->put(rows, r);
            showRowChange(change.removedAt, change.insertedAt);
        }
        lblNoMatch->setVisible(m_cells->shownCount() == 0 && m_cells->taskCount() > 0);
        reselectShownTask();
    }
    keepEditorInStep(shown);
}

void frmTaskManager::keepEditorInStep(const QString &shown)
{
    if (shown.isEmpty())
        return;
    // A task shown unchanged is shown afresh.
    if (!editorHasChanges()) {
        if (m_shownRow > 0)
            ShowSelectedTask();
        else
            clearForm();
        return;
    }
    // What the user is typing stays; the other parts show what changed.
    if (const std::optional<TaskDetail> stored = TaskDetail::read(MainConnection, shown.toLongLong()))
        takeStoredChanges(*stored);
}

QString frmTaskManager::settingsPath() const
{
    if (!m_context.settingsFile.isEmpty())
        return m_context.settingsFile;
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                     QCoreApplication::applicationName())
        .fileName();
}

void frmTaskManager::MSFlexGrid1_Click()
{
    if (MSFlexGrid1->mouseRow() == 0) {
        SortTaskGrid(MSFlexGrid1->mouseCol());
        return;
    }
    loadCurrentRow(m_shownRow);
}

void frmTaskManager::loadCurrentRow(int back)
{
    const int clicked = MSFlexGrid1->row();
    // The row already in the editor: nothing to load, nothing to lose.
    if (clicked == m_shownRow && clicked > 0 && !hidTaskId->text().isEmpty())
        return;
    if (editorHasChanges()) {
        const QString clickedKey = clicked > 0 ? MSFlexGrid1->textMatrix(clicked, taskIdColumn) : QString();
        if (!confirmLeavingEditor()) {
            MSFlexGrid1->setRow(back);
            return;
        }
        // A save may move rows: find the chosen task again.
        if (!clickedKey.isEmpty())
            MSFlexGrid1->setRow(rowOfTask(clickedKey.toLongLong()));
    }
    ShowSelectedTask();
}

void frmTaskManager::setUpKeyboard()
{
    const auto onKeys = [this](const QKeySequence &keys, QWidget *scope, auto action) {
        auto *shortcut = new QShortcut(keys, scope, nullptr, nullptr,
                                       scope == this ? Qt::WindowShortcut : Qt::WidgetShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, action] { guarded(action); });
    };
    onKeys(QKeySequence::New, this, [this] { btnAddTask_Click(); });
    onKeys(QKeySequence::Save, this, [this] { Image1_Click(); });
    onKeys(QKeySequence(Qt::Key_Delete), MSFlexGrid1, [this] { btnDeleteTask_Click(); });
    onKeys(QKeySequence(Qt::Key_F1), this, [this] { btnHelp_Click(); });
    onKeys(QKeySequence(Qt::CTRL | Qt::Key_T), this, [this] { btnAddCategory_Click(); });
    onKeys(QKeySequence(Qt::CTRL | Qt::Key_Q), this, [this] { close(); });
    btnAddTask->setToolTip(QStringLiteral("Add task (Ctrl+N)"));
    btnDeleteTask->setToolTip(QStringLiteral("Delete task (Delete)"));
    Image1->setToolTip(QStringLiteral("Save task (Ctrl+S)"));
    btnAddCategory->setToolTip(QStringLiteral("Tools (Ctrl+T)"));
    btnHelp->setToolTip(QStringLiteral("Help (F1)"));

    // Tab goes through the window as it reads.
    const QList<QWidget *> order = {txtFilter,       chkShowCompleted, MSFlexGrid1,     txtSubject,  chkDueDate,
                                    txtDueDate,      txtStartDate,     cmbCategory,     cmbStatus,   txtNotes,
                                    chkReminder,     txtReminderDate,  cmbReminderTime, cmbReminderType,
                                    btnAddTask,      btnDeleteTask,    Image1,          btnAddCategory, btnHelp};
    for (qsizetype i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);
    txtNotes->setTabChangesFocus(true);
    // Enter in a one-line field saves.
    for (QWidget *field : std::initializer_list<QWidget *>{txtSubject, txtDueDate, txtStartDate, txtReminderDate,
                                                            cmbReminderTime})
        field->installEventFilter(this);
}

bool frmTaskManager::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<const QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            && !(key->modifiers() & ~Qt::KeypadModifier)) {
            guarded([this] { Image1_Click(); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmTaskManager::SortTaskGrid(int column)
{
    bool ascending = false;
    if (NextSortAscending == 1) {
        ascending = true;
        NextSortAscending = 0;
    } else {
        NextSortAscending = 1;
    }
    m_cells->setSort(column, ascending);
    // The task in the editor keeps its place in the new order.
    showTaskList();
}

void frmTaskManager::clearForm()
{
    const QDate today = m_context.clock.today();
    txtSubject->clear();
    m_dueDate->setDate(today, today);
    txtStartDate->setDate(today);
    cmbCategory->setCurrentIndex(0);
    cmbStatus->setCurrentIndex(0);
    txtNotes->clear();
    chkReminder->setChecked(false);
    txtReminderDate->setDate(today);
    cmbReminderTime->setCurrentIndex(16);
    cmbReminderType->setCurrentIndex(0);
    hidTaskId->clear();
    m_shownRow = 0;
    m_storedBaseline.reset();
    markEditorUnchanged();
}

void frmTaskManager::chkReminder_Click()
{
    const bool on = chkReminder->isChecked();
    for (QWidget *control : std::initializer_list<QWidget *>{txtReminderDate, cmbReminderTime, cmbReminderType})
        control->setEnabled(on);
    if (on) {
        // Without a due date: today, or the start when that is later.
        const QDate due = m_dueDate->date();
        txtReminderDate->setDate(due.isValid() ? due : std::max(m_context.clock.today(), txtStartDate->date()));
        cmbReminderType->setCurrentIndex(cmbReminderType->findText(QStringLiteral("Daily")));
    } else {
        cmbReminderType->setCurrentIndex(0);
    }
}

void frmTaskManager::btnAddTask_Click()
{
    if (!confirmLeavingEditor())
        return;
    clearForm();
    txtSubject->setFocus();
}

void frmTaskManager::btnHelp_Click()
{
    if (!m_help) {
        m_help = new frmHelp(DatabaseFiles::databasePath(m_context.programDir), this);
        m_help->setAttribute(Qt::WA_DeleteOnClose);
    }
    m_help->show();
    m_help->raise();
    m_help->activateWindow();
}

frmCategory *frmTaskManager::toolsWindow() const
{
    return m_tools && m_tools->isLoaded() ? m_tools.data() : nullptr;
}

void frmTaskManager::btnAddCategory_Click()
{
    if (!toolsWindow()) {
        auto tools = std::make_unique<frmCategory>(m_context, this);
        connect(tools.get(), &frmCategory::aboutToRestore, this, [this](bool *proceed) {
            guarded([this, proceed] { *proceed = confirmLeavingEditor(); });
        });
        connect(tools.get(), &frmCategory::databaseRestored, this, [this] {
            guarded([this] {
                // The file put back may hold older sync state than the server.
                // A failed restore was reported already; so is a failed write.
                try {
                    SyncAccountStore::startOver(MainConnection);
                } catch (const DbError &) {
                }
                m_toolsRestored = true;
                forgetUndo();
                clearForm();
            });
        });
        connect(tools.get(), &frmCategory::tasksImported, this, [this] {
            guarded([this] {
                forgetUndo();
                refreshCategories();
                refreshAfter(TaskChange::reloaded());
            });
        });
        connect(tools.get(), &frmCategory::categoriesChanged, this, [this] { guarded([this] { forgetUndo(); }); });
        connect(tools.get(), &frmCategory::exportRequested, this, [this] { guarded([this] { openExportWindow(); }); });
        connect(tools.get(), &frmCategory::syncRequested, this, [this] { guarded([this] { openSyncWindow(); }); });
        connect(tools.get(), &frmCategory::categoryRenamed, this,
                [this](int categoryId) { guarded([this, categoryId] { categoryRenamed(categoryId); }); });
        connect(tools.get(), &frmCategory::unloaded, this, [this] {
            guarded([this] {
                refreshCategories();
                // After a restore everything may differ; otherwise only what
                // the list does not show yet (a category added or deleted
                // there, a task changed by another program) is read again.
                if (std::exchange(m_toolsRestored, false))
                    refreshAfter(TaskChange::reloaded());
                else
                    refreshWhenChangedElsewhere();
            });
        });
        tools->Form_Load();
        m_tools = tools.release();
    }
    m_tools->show();
    m_tools->raise();
    m_tools->activateWindow();
}

ExportToCSV *frmTaskManager::exportWindow() const
{
    return m_export && m_export->isLoaded() ? m_export.data() : nullptr;
}

void frmTaskManager::openExportWindow()
{
    // One export window at a time; it stays open when the Tools window closes.
    if (!exportWindow()) {
        auto fresh = std::make_unique<ExportToCSV>(m_context, this);
        fresh->Form_Load();
        m_export = fresh.release();
    }
    m_export->show();
    m_export->raise();
    m_export->activateWindow();
}

frmSync *frmTaskManager::syncWindow() const
{
    return m_sync;
}

void frmTaskManager::openSyncWindow()
{
    if (!m_sync) {
        auto fresh = std::make_unique<frmSync>(m_context, m_passwords, this);
        fresh->Form_Load();
        if (m_scheduler) {
            connect(fresh.get(), &frmSync::accountChanged, m_scheduler.get(), &SyncScheduler::accountChanged);
            connect(fresh.get(), &frmSync::syncNowRequested, m_scheduler.get(), qOverload<>(&SyncScheduler::syncNow));
            if (m_scheduler->isRunning())
                fresh->showSyncing();
            else if (m_scheduler->passwordWait())
                fresh->showWaitingForPassword(m_scheduler->lastResult());
        }
        m_sync = fresh.release();
    }
    m_sync->show();
    m_sync->raise();
    m_sync->activateWindow();
}

void frmTaskManager::startSync()
{
    m_scheduler = std::make_unique<SyncScheduler>(DatabaseFiles::databasePath(m_context.programDir), m_passwords,
                                                  [this] { return m_context.clock.now(); });
    connect(m_scheduler.get(), &SyncScheduler::tasksChanged, this, [this](const QList<qint64> &taskIds) {
        guarded([this, taskIds] {
            // The categories first, so that the editor finds one the sync made.
            refreshCategories();
            refreshAfter(TaskChange{TaskChange::Kind::Updated, taskIds});
        });
    });
    // The list takes in other programs' writes before the sync writes, so
    // that a sync whose writes were the only ones since (shown through
    // tasksChanged) does not cost a whole reload and the undo at the next tick.
    connect(m_scheduler.get(), &SyncScheduler::syncStarted, this, [this] {
        guarded([this] { refreshWhenChangedElsewhere(); });
        if (m_sync)
            m_sync->showSyncing();
    });
    connect(m_scheduler.get(), &SyncScheduler::syncFinished, this, [this] {
        guarded([this] {
            if (!m_scheduler->othersWroteDuringLastSync())
                m_dataVersion = dataVersion();
            showSyncState();
        });
    });
    connect(m_scheduler.get(), &SyncScheduler::confirmationNeeded, this,
            [this](int tasks) { guarded([this, tasks] { askToUpload(tasks); }); });
    // Asked from the event loop, not from inside the scheduler's report.
    connect(
        m_scheduler.get(), &SyncScheduler::passwordNeeded, this,
        [this](const QString &question) { guarded([this, question] { askForPassword(question); }); },
        Qt::QueuedConnection);
    m_scheduler->start();
}

// A failed sync shows in the Sync window and the tray icon's tooltip,
// never as a message box at every interval.
void frmTaskManager::showSyncState()
{
    const QString result = m_scheduler->lastResult();
    const bool failed = m_scheduler->lastFailed();
    m_mod1.setToolTip(failed ? QStringLiteral("Dayloom\nSync: %1").arg(result) : QStringLiteral("Dayloom"));
    if (m_sync && m_scheduler->passwordWait())
        m_sync->showWaitingForPassword(result);
    else if (m_sync)
        m_sync->showSyncResult(result, failed);
}

void frmTaskManager::askToUpload(int tasks)
{
    const QString send = QStringLiteral("Send");
    const QString answer = m_context.dialogs.question(
        {QStringLiteral("The first sync would send %1 tasks of this file to the server's task list. Send them now?")
             .arg(tasks),
         {send, QStringLiteral("Not now")}, send, QStringLiteral("Not now")});
    if (answer == send)
        m_scheduler->confirmUpload();
}

// Modal to the Sync window or this window, whichever shows; to none while
// in the tray, so that it never keeps the user from a reminder.
void frmTaskManager::askForPassword(const QString &question)
{
    QWidget *over = isVisible() ? this : nullptr;
    if (m_sync && m_sync->isVisible())
        over = m_sync;
    QPointer<frmTaskManager> self(this);
    const std::optional<QString> password =
        m_context.dialogs.password({question, QStringLiteral("Sync"), QStringLiteral("Not now"), over});
    if (self && password && m_scheduler)
        m_scheduler->passwordGiven(*password);
}

void frmTaskManager::refreshAfter(const TaskChange &change)
{
    if (!MainConnection.isOpen())
        return;
    // The undo of a delete stays: it ends with the user's own next change,
    // not with what a sync, another program or a reminder window wrote.
    m_dataVersion = dataVersion();
    if (change.kind == TaskChange::Kind::Reloaded)
        PopulateFlexGrid(MSFlexGrid1, MainConnection.query(Sql::taskListQuery));
    else
        refreshTasks(change.taskIds);
    // A task shown unchanged is shown afresh, since a reminder window may
    // have switched its reminder off.
    const QString shown = hidTaskId->text();
    reselectShownTask();
    keepEditorInStep(shown);
}

void frmTaskManager::refreshCategories()
{
    if (MainConnection.isOpen())
        FillCategoryCombo(MainConnection);
}

// -1 when the file cannot be read just now.
qint64 frmTaskManager::dataVersion()
{
    try {
        return MainConnection.query(QStringLiteral("PRAGMA data_version")).value(0, 0).toLongLong();
    } catch (const DbError &) {
        return -1;
    }
}

void frmTaskManager::refreshWhenChangedElsewhere()
{
    if (!MainConnection.isOpen())
        return;
    const qint64 version = dataVersion();
    if (version < 0 || version == m_dataVersion)
        return;
    if (m_dataVersion < 0) {
        m_dataVersion = version;
        return;
    }
    // A file busy just now is read again at the next tick.
    const qint64 before = m_dataVersion;
    try {
        refreshCategories();
        refreshAfter(TaskChange::reloaded());
    } catch (const DbError &) {
        m_dataVersion = before;
        return;
    }
    m_dataVersion = version;
}

void frmTaskManager::paintEvent(QPaintEvent *)
{
    // The picture drawn at its size in two parts, the banner and list above,
    // the editor's panel at the bottom; the room between and to the right is
    // filled with the picture's edge, stretched along it only.
    QPainter painter(this);
    const int taller = std::max(0, height() - leastSize.height());
    const int wider = std::max(0, width() - leastSize.width());
    const int lower = leastSize.height() - panelTop;
    const QRect parts[][2] = {
        {QRect(0, 0, leastSize.width(), panelTop), QRect(0, 0, leastSize.width(), panelTop)},
        {QRect(0, panelTop - 1, leastSize.width(), 1), QRect(0, panelTop, leastSize.width(), taller)},
        {QRect(0, panelTop, leastSize.width(), lower), QRect(0, panelTop + taller, leastSize.width(), lower)},
    };
    for (const auto &[from, to] : parts) {
        if (to.height() == 0)
            continue;
        painter.drawPixmap(to, m_background, from);
        if (wider > 0) {
            painter.drawPixmap(QRect(to.right() + 1, to.top(), wider, to.height()), m_background,
                               QRect(from.right(), from.top(), 1, from.height()));
        }
    }
}

void frmTaskManager::restoreGeometry()
{
    const QSettings settings(settingsPath(), QSettings::IniFormat);
    const QStringList parts = settings.value(geometryKey).toString().split(QLatin1Char(','));
    if (parts.size() != 4)
        return;
    int numbers[4] = {};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        numbers[i] = parts[i].trimmed().toInt(&ok);
        if (!ok)
            return;
    }
    if (WindowPlacement::restore(this, QRect(numbers[0], numbers[1], numbers[2], numbers[3]), leastSize)
        && settings.value(maximizedKey).toString() == QLatin1String("true"))
        setWindowState(windowState() | Qt::WindowMaximized);
}

void frmTaskManager::saveGeometry() const
{
    QSettings settings(settingsPath(), QSettings::IniFormat);
    const QRect place = (windowState() & (Qt::WindowMaximized | Qt::WindowMinimized)) ? normalGeometry()
                                                                                       : QRect(pos(), size());
    if (!place.isValid())
        return;
    settings.setValue(geometryKey, QStringLiteral("%1,%2,%3,%4")
                                       .arg(place.x())
                                       .arg(place.y())
                                       .arg(place.width())
                                       .arg(place.height()));
    settings.setValue(maximizedKey, bool(windowState() & Qt::WindowMaximized));
}

void frmTaskManager::closeEvent(QCloseEvent *event)
{
    // After an unexpected error the program ends without questions.
    bool leave = true;
    if (!m_context.ending)
        guarded([this, &leave] { leave = confirmLeavingEditor(); });
    if (!leave) {
        event->ignore();
        return;
    }
    // The unload step: close the reminder windows, release the connection.
    saveGeometry();
    Timer1.stop();
    for (frmReminder *reminder : openReminders())
        reminder->close();
    MainConnection.close();
    event->accept();
    emit unloaded();
}

void frmTaskManager::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange)
        guarded([this] { Form_Resize(); });
}

void frmTaskManager::Form_Resize()
{
    if (!(windowState() & Qt::WindowMinimized) || curMinState != 0)
        return;
    // Without a tray the window stays minimised on the taskbar: hidden with
    // no icon it could never be brought back.
    if (!m_mod1.trayAvailable())
        return;
    sendToTray();
}

void frmTaskManager::sendToTray()
{
    curMinState = -1;
    m_mod1.HookWindow(this);
    const QIcon icon = windowIcon().isNull() ? QIcon(QStringLiteral(":/assets/app_icon.svg")) : windowIcon();
    m_mod1.AddTrayIcon(this, icon, m_mod1.trayIconData().toolTip.isEmpty() ? QStringLiteral("Dayloom") : m_mod1.trayIconData().toolTip);
    // Hidden once the minimise has run its course; not if a double click
    // has brought the window back meanwhile.
    QTimer::singleShot(0, this, [this] {
        if (curMinState == -1)
            hide();
    });
}

void frmTaskManager::exitFromTray()
{
    // Asked while still in the tray: Cancel leaves everything as it was.
    if (!confirmLeavingEditor())
        return;
    markEditorUnchanged();
    m_mod1.UnhookWindow();
    m_mod1.RemoveTrayIcon();
    close();
}

void frmTaskManager::bringToFront()
{
    if (curMinState == -1) {
        SysTrayMouseEventHandler();
        return;
    }
    setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    show();
    raise();
    activateWindow();
}

void frmTaskManager::SysTrayMouseEventHandler()
{
    m_mod1.UnhookWindow();
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    m_mod1.RemoveTrayIcon();
    curMinState = 0;
    raise();
    activateWindow();
}

void frmTaskManager::armTimer()
{
    Timer1.start(ReminderPoll::msecsToNextTick(m_context.clock.now()));
}

void frmTaskManager::openReminderFor(const DueReminderRow &row, bool missed)
{
    DueReminder.ReminderTaskId = double(row.taskId);
    DueReminder.ReminderId = double(row.reminderId);
    DueReminder.ReminderType = row.type;
    DueReminder.ReminderDateTime = row.dueAt;
    DueReminder.Snoozed = row.snoozed;
    DueReminder.Missed = missed;
    OpenReminderWindow();
}

void frmTaskManager::Timer1_Timer()
{
    armTimer();
    refreshWhenChangedElsewhere();
    const std::optional<ReminderPoll::Turn> turn = m_poll.take(MainConnection, m_context.clock.now());
    if (!turn)
        return;
    for (const DueReminderRow &row : turn->missed)
        openReminderFor(row, true);
    for (const DueReminderRow &row : turn->rows)
        openReminderFor(row, false);
    // After a sleep or a late tick, chains whose occurrences fell inside the
    // skipped minutes get their next row, after this tick's windows wrote theirs.
    // Not after a punctual tick: the pass reads every reminder row.
    if (turn->late)
        m_poll.requestCatchUp();
    m_poll.catchUpIfDue(MainConnection);
}

void frmTaskManager::OpenReminderWindow()
{
    auto window = std::make_unique<frmReminder>(m_context, DueReminder);
    connect(window.get(), &frmReminder::closed, this, [this](const TaskChange &change) {
        guarded([this, change] {
            refreshAfter(change);
            frmReminder::showOpenCount(openReminders());
        });
    });
    // "Snooze all" and "Dismiss all" answer every open reminder window.
    connect(window.get(), &frmReminder::snoozeAllRequested, this, [this](const QString &entry) {
        guarded([this, entry] {
            for (frmReminder *reminder : openReminders())
                reminder->snooze(entry);
        });
    });
    connect(window.get(), &frmReminder::dismissAllRequested, this, [this] {
        guarded([this] {
            for (frmReminder *reminder : openReminders())
                reminder->dismiss();
        });
    });
    window->Form_Load();
    // Windows of one tick fan out instead of hiding one another.
    const int stacked = int(openReminders().size() % 8);
    window->move(window->pos() + QPoint(24, 24) * stacked);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->present();
    m_reminders.removeIf([](const QPointer<frmReminder> &gone) { return gone.isNull(); });
    m_reminders.append(window.release());
    frmReminder::showOpenCount(openReminders());
}

QList<frmReminder *> frmTaskManager::openReminders() const
{
    QList<frmReminder *> open;
    for (const QPointer<frmReminder> &window : m_reminders) {
        if (window && window->isVisible())
            open.append(window.data());
    }
    return open;
}

void frmTaskManager::CatchUpAfterLoad()
{
    // A failure here does not make the database unusable: report it and go
    // on; the next tick tries again. What came due while the program was
    // closed shows first; then the chains go on from now.
    try {
        std::vector<DueReminderRow> missed;
        try {
            missed = m_poll.takeMissedAtStart(MainConnection);
        } catch (const DbError &error) {
            // Another program holds the file: nothing is shown as missed.
            if (!ReminderPoll::isLocked(error))
                throw;
        }
        for (const DueReminderRow &row : missed)
            openReminderFor(row, true);
        m_poll.catchUp(MainConnection);
    } catch (...) {
        const EventGuard::ErrorInfo info = EventGuard::describe(std::current_exception());
        m_context.dialogs.message(QStringLiteral("Error %1: %2").arg(info.number).arg(info.description));
    }
}
