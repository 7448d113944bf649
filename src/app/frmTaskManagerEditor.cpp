// The main window's task editor: loading the clicked task, saving and deleting.

#include "app/DueDateChoice.h"
#include "app/TaskListCells.h"
#include "app/TaskValidation.h"
#include "app/UndoNotice.h"
#include "app/frmTaskManager.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/EventGuard.h"
#include "platform/FlexGrid.h"
#include "platform/PlainTextBox.h"
#include "platform/TextLengthLimit.h"
#include "store/DateText.h"
#include "store/DbError.h"
#include "store/ReminderTime.h"
#include "store/Sql.h"
#include "store/TaskDetail.h"
#include "store/TaskWriter.h"
#include "store/Transaction.h"
#include "sync/SyncTaskStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <stdexcept>

namespace {

constexpr int keyColumn = 5;
constexpr int defaultReminderTimeEntry = 16;

const QString refusalTitle = QStringLiteral("Error!");
// More tasks than this at once are deleted only after a question.
constexpr int quietDeleteLimit = 10;
const QString saveErrorTitle = QStringLiteral("Error");

// Selects each entry whose text equals TEXT without regard to case, so with
// duplicate entries the last one wins; with none the selection stays.
void selectMatching(QComboBox *combo, const QString &text)
{
    const QString wanted = text.toUpper();
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemText(i).toUpper() == wanted)
            combo->setCurrentIndex(i);
    }
}

// Shows a reminder time: its entry when the list has one, else as typed text.
void showReminderTime(QComboBox *combo, const QString &time)
{
    const int entry = combo->findText(time, Qt::MatchFixedString);
    if (entry >= 0) {
        combo->setCurrentIndex(entry);
        return;
    }
    combo->setCurrentIndex(-1);
    combo->setEditText(time);
}

// The task key in a grid row; none for the header or a row without a task.
std::optional<qint64> rowKey(const FlexGrid *grid, int row)
{
    if (row < 1 || row >= grid->rows() || grid->cols() <= keyColumn)
        return std::nullopt;
    bool ok = false;
    const qint64 key = grid->textMatrix(row, keyColumn).trimmed().toLongLong(&ok);
    return ok ? std::optional<qint64>(key) : std::nullopt;
}

} // namespace

void frmTaskManager::ShowSelectedTask()
{
    const int row = MSFlexGrid1->row();
    if (row < 1 || MSFlexGrid1->textMatrix(row, keyColumn).isEmpty()) {
        clearForm();
        txtSubject->setFocus();
        return;
    }
    const std::optional<qint64> taskId = rowKey(MSFlexGrid1, row);
    if (!taskId)
        return;
    const std::optional<TaskDetail> task = TaskDetail::read(MainConnection, *taskId);
    if (!task)
        return;
    showStored(*task, allTaskParts);
    hidTaskId->setText(QString::number(*taskId));
    m_shownRow = row;
    m_storedBaseline = task;
    markEditorUnchanged();
}

void frmTaskManager::showStored(const TaskDetail &task, TaskParts parts)
{
    // Stored texts are shown whole, also past the editor's limits, so that a
    // save gives back what was not edited.
    if (parts & TaskPart::Subject)
        txtSubject->setText(task.subject);
    const QDate today = m_context.clock.today();
    // A task without a due date shows the box unticked; ticking it offers today.
    if (parts & TaskPart::DueDate)
        m_dueDate->setDate(task.dueDate, today);
    if (parts & TaskPart::StartDate)
        txtStartDate->setDate(task.startDate.isValid() ? task.startDate : today);
    if (parts & TaskPart::Category)
        selectMatching(cmbCategory, task.category);
    if (parts & TaskPart::Status)
        selectMatching(cmbStatus, task.status);
    if (parts & TaskPart::Notes)
        m_notesLimit->showWhole(task.notes);
    if (!(parts & TaskPart::Reminder))
        return;
    // Checking the box copies the due date shown into the reminder date.
    chkReminder->setChecked(task.reminder);
    if (!task.reminder) {
        txtReminderDate->setDate(today);
        cmbReminderTime->setCurrentIndex(defaultReminderTimeEntry);
    } else if (task.reminderAt.isValid() || !task.reminderType.isEmpty()) {
        // A reminder without a time keeps the date and time shown; one at
        // midnight shows 12:00 AM.
        if (task.reminderAt.isValid()) {
            txtReminderDate->setDate(task.reminderAt.date());
            showReminderTime(cmbReminderTime, DateText::reminderTimeText(task.reminderAt.time()));
        }
        selectMatching(cmbReminderType, task.reminderType);
    }
}

void frmTaskManager::takeStoredChanges(const TaskDetail &stored)
{
    if (!m_storedBaseline)
        return;
    // The baselines of the parts the user changed stay, so that a save
    // still sees that both sides changed them.
    const TaskParts parts = stored.differing(*m_storedBaseline) & ~editorSnapshot().differing(m_editorBaseline);
    if (!parts)
        return;
    showStored(stored, parts);
    m_editorBaseline.take(editorSnapshot(), parts);
    m_storedBaseline->take(stored, parts);
}

EditorSnapshot frmTaskManager::editorSnapshot() const
{
    return {txtSubject->text(),
            m_dueDate->date(),
            txtStartDate->date(),
            cmbCategory->currentData(),
            cmbStatus->currentData(),
            txtNotes->toPlainText(),
            chkReminder->isChecked(),
            txtReminderDate->date(),
            cmbReminderTime->currentText(),
            cmbReminderType->currentText()};
}

void frmTaskManager::markEditorUnchanged()
{
    m_editorBaseline = editorSnapshot();
}

bool frmTaskManager::editorHasChanges() const
{
    return !(editorSnapshot() == m_editorBaseline);
}

bool frmTaskManager::confirmLeavingEditor()
{
    if (!editorHasChanges())
        return true;
    const QString save = QStringLiteral("Save");
    const QString discard = QStringLiteral("Discard");
    const QString cancel = QStringLiteral("Cancel");
    const QString answer =
        m_context.dialogs.question({QStringLiteral("Save changes to this task?"), {save, discard, cancel}, save, cancel});
    if (answer == save)
        return saveTask();
    return answer == discard;
}

int frmTaskManager::rowOfTask(qint64 key) const
{
    return m_cells->shownIndexOf(key) + 1;
}

void frmTaskManager::Image1_Click()
{
    saveTask();
}

bool frmTaskManager::saveTask()
{
    // The editor is left as it is when the save fails, so the user can retry.
    try {
        return writeEditor();
    } catch (const DbError &error) {
        m_context.dialogs.message(QStringLiteral("SQLite-->") + error.description(), saveErrorTitle);
    } catch (...) {
        const EventGuard::ErrorInfo info = EventGuard::describe(std::current_exception());
        m_context.dialogs.message(QStringLiteral("Dayloom-->") + info.description, saveErrorTitle);
    }
    return false;
}

bool frmTaskManager::writeEditor()
{
    const bool isNew = hidTaskId->text().trimmed().isEmpty();
    qint64 taskId = 0;
    std::optional<TaskDetail> stored;
    if (!isNew) {
        bool ok = false;
        taskId = hidTaskId->text().trimmed().toLongLong(&ok);
        if (!ok)
            throw std::runtime_error("The task being edited has no valid key.");
        // What a sync or another program wrote since shows first in the
        // parts the user left alone: the save writes only the user's parts,
        // and the checks see the task as it will be.
        stored = TaskDetail::read(MainConnection, taskId);
        if (!stored)
            throw std::runtime_error("The task no longer exists; it may have been deleted meanwhile.");
        takeStoredChanges(*stored);
    }
    const EditorSnapshot shown = editorSnapshot();
    TaskEditorValues values;
    values.isNew = isNew;
    values.subject = txtSubject->text();
    values.dueDate = m_dueDate->date();
    values.startDate = txtStartDate->date();
    values.categoryIndex = cmbCategory->currentIndex();
    values.statusIndex = cmbStatus->currentIndex();
    values.reminderChecked = chkReminder->isChecked();
    values.reminderDate = txtReminderDate->date();
    values.reminderTime = cmbReminderTime->currentText();
    values.reminderType = cmbReminderType->currentText();
    if (!isNew) {
        values.edited = shown.differing(m_editorBaseline);
        values.reminderDateEdited =
            shown.reminder != m_editorBaseline.reminder || shown.reminderDate != m_editorBaseline.reminderDate;
    }

    if (const auto failure = TaskValidation::firstFailure(values, m_context.clock.today())) {
        m_context.dialogs.message(failure->message, refusalTitle);
        using Field = TaskValidation::Field;
        switch (failure->field) {
        case Field::Subject: txtSubject->setFocus(); break;
        case Field::StartDate: txtStartDate->setFocus(); break;
        case Field::DueDate: txtDueDate->setFocus(); break;
        case Field::Category: cmbCategory->setFocus(); break;
        case Field::Status: cmbStatus->setFocus(); break;
        case Field::ReminderDate: txtReminderDate->setFocus(); break;
        case Field::ReminderTime: cmbReminderTime->setFocus(); break;
        case Field::Reminder: chkReminder->setFocus(); break;
        }
        return false;
    }

    TaskRecord task;
    task.subject = values.subject;
    task.dueDate = values.dueDate;
    task.startDate = values.startDate;
    task.statusId = cmbStatus->currentData().toInt();
    task.categoryId = cmbCategory->currentData().toInt();
    task.notes = PlainTextBox::text(txtNotes);
    const bool completed = cmbStatus->currentText() == QLatin1String("Completed");
    task.reminder = values.reminderChecked && !completed;
    if (task.reminder) {
        task.reminderAt = DateText::wallClock(values.reminderDate, *ReminderTime::read(values.reminderTime));
        task.reminderType = values.reminderType;
    }
    TaskParts written = values.edited;
    // A task the user completes keeps no reminder.
    if ((written & TaskPart::Status) && completed)
        written |= TaskPart::Reminder;
    if (isNew) {
        taskId = TaskWriter::insert(MainConnection, task);
    } else {
        TaskWriter::update(MainConnection, taskId, task, written);
    }
    // The user's save is the later change: where the other side changed
    // the same part to something else, the user's stays and is said so.
    const TaskParts kept =
        isNew ? TaskParts() : written & stored->differing(*m_storedBaseline) & stored->differing(task);
    if (written)
        forgetUndo();
    clearForm();
    // Only the saved task's row moves, in the order shown; it stays in
    // view, selected, also when the filter would now leave it out.
    m_cells->keepShown(taskId);
    refreshTasks({taskId});
    if (const int row = rowOfTask(taskId); row > 0) {
        MSFlexGrid1->setRow(row);
        MSFlexGrid1->scrollTo(MSFlexGrid1->model().index(row - 1, 1));
    }
    if (kept) {
        m_undoNotice->showKept(kept);
        placeNotice();
    }
    return true;
}

void frmTaskManager::btnDeleteTask_Click()
{
    // Exactly the rows drawn as selected, however the selection was made.
    const QList<int> selected = MSFlexGrid1->selectedRows();
    if (!selected.isEmpty() && !MainConnection.query(Sql::anyTaskQuery).isEmpty()) {
        QList<qint64> taskIds;
        for (const int r : selected) {
            if (const std::optional<qint64> key = rowKey(MSFlexGrid1, r))
                taskIds << *key;
        }
        if (taskIds.isEmpty()) {
            m_context.dialogs.message(QStringLiteral("Please select atleast one task to delete"), refusalTitle);
        } else if (taskIds.size() > quietDeleteLimit
                   && m_context.dialogs.question({QStringLiteral("Delete %1 tasks?").arg(taskIds.size()),
                                                  {QStringLiteral("Delete"), QStringLiteral("Cancel")},
                                                  QStringLiteral("Cancel"), QStringLiteral("Cancel")})
                       != QLatin1String("Delete")) {
            return;
        } else {
            forgetUndo();
            m_undoable = TaskWriter::remove(MainConnection, taskIds);
            refreshTasks(taskIds);
            m_undoNotice->showDeleted(int(taskIds.size()));
            placeNotice();
        }
    }
    clearForm();
    MSFlexGrid1->setRow(0);
}

void frmTaskManager::undoDelete()
{
    if (!m_undoable)
        return;
    const TaskRows::Snapshot snapshot = std::move(*m_undoable);
    forgetUndo();
    QList<qint64> back;
    try {
        Transaction transaction(MainConnection);
        const TaskRows::Snapshot restorable = SyncTaskStore::forUndo(MainConnection, snapshot);
        // A task that a sync brought back meanwhile (changed on another
        // device after the delete) stays as it came: put back as well, it
        // would be there twice.
        back = TaskRows::taken(MainConnection, restorable);
        TaskRows::restore(MainConnection, TaskRows::without(restorable, back));
        transaction.commit();
    } catch (const DbError &error) {
        m_context.dialogs.message(QStringLiteral("The deleted tasks could not be put back: ") + error.description());
        return;
    }
    refreshTasks(snapshot.taskIds);
    reselectShownTask();
    if (!back.isEmpty()) {
        m_undoNotice->showNote(back.size() == 1
                                   ? QStringLiteral("1 task was back already from another device and stays as it is.")
                                   : QStringLiteral("%1 tasks were back already from another device and stay as they are.")
                                         .arg(back.size()));
        placeNotice();
    }
}

void frmTaskManager::forgetUndo()
{
    m_undoable.reset();
    m_undoNotice->hide();
}

void frmTaskManager::placeNotice()
{
    const QRect grid = MSFlexGrid1->geometry();
    m_undoNotice->move(grid.x() + (grid.width() - m_undoNotice->width()) / 2,
                       grid.bottom() - m_undoNotice->height() - 10);
}
