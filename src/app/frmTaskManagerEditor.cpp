// The main window's task editor: loading the clicked task, saving and deleting.

#include "app/TaskValidation.h"
#include "app/frmTaskManager.h"
#include "platform/Clock.h"
#include "platform/Dialogs.h"
#include "platform/EventGuard.h"
#include "platform/FlexGrid.h"
#include "platform/PlainTextBox.h"
#include "store/DateText.h"
#include "store/DbError.h"
#include "store/ReminderTime.h"
#include "store/Sql.h"
#include "store/TaskWriter.h"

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
    const ResultSet task = MainConnection.query(Sql::taskDetailQuery, {*taskId});
    if (task.isEmpty())
        return;

    txtSubject->setText(task.value(0, QStringLiteral("Subject")).toString());
    txtDueDate->setDate(DateText::parseStoredDate(task.value(0, QStringLiteral("DueDate")).toString()));
    txtStartDate->setDate(DateText::parseStoredDate(task.value(0, QStringLiteral("StartDate")).toString()));
    selectMatching(cmbCategory, task.value(0, QStringLiteral("Category")).toString());
    selectMatching(cmbStatus, task.value(0, QStringLiteral("Status")).toString());
    txtNotes->setPlainText(task.value(0, QStringLiteral("Notes")).toString());
    // Checking the box copies the due date just loaded into the reminder date.
    chkReminder->setChecked(task.value(0, QStringLiteral("Reminder")).toString() == QLatin1String("On"));

    if (!chkReminder->isChecked()) {
        txtReminderDate->setDate(m_context.clock.today());
        cmbReminderTime->setCurrentIndex(defaultReminderTimeEntry);
    } else {
        const ResultSet latest = MainConnection.query(Sql::latestReminderQuery, {*taskId});
        if (!latest.isEmpty()) {
            // A reminder without a time keeps the date and time shown; one at
            // midnight shows 12:00 AM.
            const QDateTime due =
                DateText::parseStored(latest.value(0, QStringLiteral("ReminderDateTime")).toString());
            if (due.isValid()) {
                txtReminderDate->setDate(due.date());
                showReminderTime(cmbReminderTime, DateText::reminderTimeText(due.time()));
            }
            selectMatching(cmbReminderType, latest.value(0, QStringLiteral("ReminderType")).toString());
        }
    }
    hidTaskId->setText(QString::number(*taskId));
}

void frmTaskManager::Image1_Click()
{
    TaskEditorValues values;
    values.isNew = hidTaskId->text().trimmed().isEmpty();
    values.subject = txtSubject->text();
    values.dueDate = txtDueDate->date();
    values.startDate = txtStartDate->date();
    values.categoryIndex = cmbCategory->currentIndex();
    values.statusIndex = cmbStatus->currentIndex();
    values.reminderChecked = chkReminder->isChecked();
    values.reminderDate = txtReminderDate->date();
    values.reminderTime = cmbReminderTime->currentText();
    values.reminderType = cmbReminderType->currentText();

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
        return;
    }

    // The editor is left as it is when the save fails, so the user can retry.
    try {
        TaskRecord task;
        task.subject = values.subject;
        task.dueDate = values.dueDate;
        task.startDate = values.startDate;
        task.statusId = cmbStatus->currentData().toInt();
        task.categoryId = cmbCategory->currentData().toInt();
        task.notes = PlainTextBox::text(txtNotes);
        task.reminder = values.reminderChecked && cmbStatus->currentText() != QLatin1String("Completed");
        if (task.reminder) {
            task.reminderAt = DateText::wallClock(values.reminderDate, *ReminderTime::read(values.reminderTime));
            task.reminderType = values.reminderType;
        }
        if (values.isNew) {
            TaskWriter::insert(MainConnection, task);
        } else {
            bool ok = false;
            const qint64 taskId = hidTaskId->text().trimmed().toLongLong(&ok);
            if (!ok)
                throw std::runtime_error("The task being edited has no valid key.");
            TaskWriter::update(MainConnection, taskId, task);
        }
        clearForm();
        PopulateFlexGrid(MSFlexGrid1, MainConnection.query(Sql::taskListQuery));
    } catch (const DbError &error) {
        m_context.dialogs.message(QStringLiteral("SQLite-->") + error.description(), saveErrorTitle);
    } catch (...) {
        const EventGuard::ErrorInfo info = EventGuard::describe(std::current_exception());
        m_context.dialogs.message(QStringLiteral("Dayloom-->") + info.description, saveErrorTitle);
    }
}

void frmTaskManager::btnDeleteTask_Click()
{
    const int current = MSFlexGrid1->row();
    if (current > 0 && !MainConnection.query(Sql::anyTaskQuery).isEmpty()) {
        // A block selected upwards holds the same rows as one selected downwards.
        const int end = MSFlexGrid1->rowSel();
        QList<qint64> taskIds;
        for (int r = std::min(current, end); r <= std::max(current, end); ++r) {
            if (const std::optional<qint64> key = rowKey(MSFlexGrid1, r))
                taskIds << *key;
        }
        if (taskIds.isEmpty())
            m_context.dialogs.message(QStringLiteral("Please select atleast one task to delete"), refusalTitle);
        else
            TaskWriter::remove(MainConnection, taskIds);
        PopulateFlexGrid(MSFlexGrid1, MainConnection.query(Sql::taskListQuery));
    }
    clearForm();
}
