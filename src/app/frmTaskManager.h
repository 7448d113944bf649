#pragma once

#include "platform/AppContext.h"
#include "app/EditorSnapshot.h"
#include "app/frmHelp.h"
#include "reminders/DueReminderRecord.h"
#include "reminders/ReminderPoll.h"
#include "shell/mod1.h"
#include "sync/PasswordKeeper.h"
#include "sync/SyncScheduler.h"
#include "store/Connection.h"
#include "store/TaskChange.h"
#include "store/TaskDetail.h"
#include "store/TaskRows.h"

#include <QDateTime>
#include <QHash>
#include <QRect>
#include <QPixmap>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

class DbError;
class DueDateChoice;
class FlexGrid;
class FocusMarker;
class PictureButton;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class ResultSet;
class TaskListCells;
class TextLengthLimit;
class UndoNotice;
class ExportToCSV;
class frmCategory;
class frmSync;
class frmReminder;


// The main window: the task grid, the task editor and the program's buttons.
// It opens the other windows and, from what they say they changed, decides
// what to refresh.
class frmTaskManager : public QWidget
{
    Q_OBJECT
public:
    explicit frmTaskManager(AppContext &context, QWidget *parent = nullptr);
    ~frmTaskManager() override;

    // Loads the window and shows it; false when loading failed and the
    // startup recovery ran instead.
    bool showModeless();
    // The load step; false when it failed and the recovery ran.
    bool Form_Load();

    // True when the editor holds changes that are not saved.
    bool editorHasChanges() const;
    // Before an action that replaces what the editor shows: with unsaved
    // changes, asks whether to save them. False when the action must not
    // go on (Cancel, or the save failed); the editor is then as it was.
    bool confirmLeavingEditor();
    // The last delete, while it can be undone.
    bool canUndoDelete() const { return m_undoable.has_value(); }
    UndoNotice *undoNotice() const { return m_undoNotice; }
    void undoDelete();

    // Fills GRID from RS, whose columns come in the order of the task list.
    bool PopulateFlexGrid(FlexGrid *grid, const ResultSet &rs);
    // The filter field's text applied now, without waiting for typing to pause.
    void applyFilter();
    // The tasks the grid shows, in its order.
    const TaskListCells &taskList() const { return *m_cells; }
    // Resets the editor to new-task mode.
    void clearForm();
    // Rebuilds cmbCategory from CONNECTION: "Select Category", then the
    // categories by name.
    void FillCategoryCombo(Connection &connection);

    AppContext &context() { return m_context; }

    // The tick of Timer1: re-arms the timer for the next minute's beginning,
    // opens a reminder window for every row due in the minutes since the
    // last tick (after a late tick, one marked missed per chain for what
    // came due before this minute), then catches up the recurring chains
    // when the tick covered more than one minute.
    void Timer1_Timer();
    // Back from the tray: the tray hook asked for the window.
    void SysTrayMouseEventHandler();
    // A later start asked for this window: back from the tray or the
    // taskbar, in front.
    void bringToFront();
    // The reminder windows that are open, oldest first.
    QList<frmReminder *> openReminders() const;
    const mod1 &trayModule() const { return m_mod1; }
    mod1 &trayModule() { return m_mod1; }
    const ReminderPoll &reminderPoll() const { return m_poll; }

    // The hand-over record of a due reminder.
    using DueReminderRecord = ::DueReminderRecord;
    DueReminderRecord DueReminder;

    Connection MainConnection;
    short curMinState = 0;
    short NextSortAscending = 1;

    // Controls.
    QLabel *lblDatetime;
    QLineEdit *txtFilter;
    QCheckBox *chkShowCompleted;
    QLabel *lblNoMatch;
    FlexGrid *MSFlexGrid1;
    QLineEdit *txtSubject;
    QCheckBox *chkDueDate; // unticked: the task has no due date
    QDateEdit *txtDueDate;
    QDateEdit *txtStartDate;
    QComboBox *cmbCategory;
    QComboBox *cmbStatus;
    QPlainTextEdit *txtNotes;
    QCheckBox *chkReminder;
    QDateEdit *txtReminderDate;
    QComboBox *cmbReminderTime;
    QComboBox *cmbReminderType;
    QLineEdit *hidTaskId;
    PictureButton *btnAddTask;
    PictureButton *btnDeleteTask;
    PictureButton *Image1;
    PictureButton *btnAddCategory;
    PictureButton *btnHelp;
    QTimer Timer1;

    // The ring around the focused combo box, date box or check box.
    FocusMarker *focusMarker() const { return m_focusMarker; }

    // The help window while it is open.
    frmHelp *helpWindow() const { return m_help; }
    // The Sync window, made when first asked for; one at a time.
    void openSyncWindow();
    frmSync *syncWindow() const;
    // When the file syncs with its CalDAV task list; none until the file is open.
    SyncScheduler *syncScheduler() const { return m_scheduler.get(); }
    // The Tools window while it is open.
    frmCategory *toolsWindow() const;
    // The export window while it is open.
    ExportToCSV *exportWindow() const;

    static const QStringList &reminderTimeEntries();
    static const QStringList &reminderTypeEntries();

signals:
    // The window has unloaded: the program ends.
    void unloaded();

protected:
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildControls();
    void guarded(const std::function<void()> &body);
    void RecoverDatabase(const DbError &error);

    void MSFlexGrid1_Click();
    // Loads the grid's current row into the editor, after the save question;
    // on Cancel the current row goes back to BACK.
    void loadCurrentRow(int back);
    void setUpKeyboard();
    void SortTaskGrid(int column);
    void chkReminder_Click();
    void btnAddTask_Click();
    // The task editor (frmTaskManagerEditor.cpp).
    void ShowSelectedTask();
    void Image1_Click();
    // The save with its checks; false when a check or the write failed.
    bool saveTask();
    // The save's checks and writes; throws when the task cannot be read or written.
    bool writeEditor();
    // PARTS of TASK, as stored, into the editor.
    void showStored(const TaskDetail &task, TaskParts parts);
    // What changed in the stored task since the editor took it shows in the
    // parts the user has left alone; the parts the user is editing stay.
    void takeStoredChanges(const TaskDetail &stored);
    EditorSnapshot editorSnapshot() const;
    void markEditorUnchanged();
    // The grid row that shows task KEY; 0 when none does.
    int rowOfTask(qint64 key) const;
    // The user changed data: the last delete can no longer be undone.
    void forgetUndo();
    // The notice at the foot of the grid, over its rows.
    void placeNotice();
    void btnDeleteTask_Click();
    void btnHelp_Click();
    void btnAddCategory_Click();
    void Form_Resize();
    // Hooks the window, shows the tray icon and hides the window.
    void sendToTray();
    void OpenReminderWindow();
    void openReminderFor(const DueReminderRow &row, bool missed);
    void armTimer();
    void CatchUpAfterLoad();
    void openExportWindow();
    // What another window changed: the grid (and with categories, the
    // category list) read afresh, the editor reset.
    void refreshAfter(const TaskChange &change);
    void refreshCategories();
    // Another program (or another window's connection) wrote to the file
    // since the grid was filled: fill it again. Checked at each tick.
    void refreshWhenChangedElsewhere();
    qint64 dataVersion();
    // Task KEYS as stored now: each changed, added or gone in place.
    void refreshTasks(const QList<qint64> &keys);
    void startSync();
    void showSyncState();
    void askToUpload(int tasks);
    void askForPassword(const QString &question);
    // The grid's model learns that a shown row left at REMOVEDAT and one came
    // in at INSERTEDAT (among the shown tasks; -1 for none).
    void showRowChange(int removedAt, int insertedAt);
    // The Tools window renamed category CATEGORYID: the category list and the
    // rows of its tasks change in place.
    void categoryRenamed(int categoryId);
    // After the grid changed: the editor shows its task afresh, or is reset
    // when SHOWN (the key it showed) left the list; unsaved changes stay.
    void keepEditorInStep(const QString &shown);
    // The grid shows the list's tasks afresh, in its present order and filter.
    void showTaskList();
    // After a change of the list: the rows concerned in the grid, the task
    // in the editor still selected.
    void afterListChange();
    void reselectShownTask();
    QString settingsPath() const;
    void restoreGeometry();
    void saveGeometry() const;
    // The Subject column takes the width the window has past its least.
    void setColumnWidths(FlexGrid *grid) const;
    // Leaves the tray for good and closes the window by the ordinary rule.
    void exitFromTray();

    AppContext &m_context;
    QPixmap m_background;
    QPointer<frmHelp> m_help;
    QPointer<frmCategory> m_tools;
    // The open Tools window restored a backup: its close reloads everything.
    bool m_toolsRestored = false;
    QPointer<ExportToCSV> m_export;
    QPointer<frmSync> m_sync;
    PasswordKeeper m_passwords;
    std::unique_ptr<SyncScheduler> m_scheduler;
    mod1 m_mod1;
    ReminderPoll m_poll;
    qint64 m_dataVersion = -1;
    QList<QPointer<frmReminder>> m_reminders;
    EditorSnapshot m_editorBaseline;
    // The task in the editor as stored when the editor took it, part by
    // part; none in new-task mode.
    std::optional<TaskDetail> m_storedBaseline;
    // The grid row whose task the editor shows; 0 in new-task mode.
    int m_shownRow = 0;
    std::optional<TaskRows::Snapshot> m_undoable;
    UndoNotice *m_undoNotice = nullptr;
    TextLengthLimit *m_notesLimit = nullptr;
    DueDateChoice *m_dueDate = nullptr;
    std::shared_ptr<TaskListCells> m_cells;
    FocusMarker *m_focusMarker = nullptr;
    // Where each control sits at the window's least size.
    QHash<QWidget *, QRect> m_basePlaces;
    // Typing is applied once it pauses.
    QTimer m_filterDelay;
};
