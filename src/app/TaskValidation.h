#pragma once

#include "store/TaskParts.h"

#include <QDate>
#include <QString>
#include <optional>

// The task editor's contents as a save reads them.
struct TaskEditorValues
{
    bool isNew = true;
    QString subject;
    QDate dueDate; // null: none, and nothing is compared with it
    QDate startDate;
    int categoryIndex = 0;
    int statusIndex = 0;
    bool reminderChecked = false;
    QDate reminderDate;
    QString reminderTime;
    QString reminderType;
    // What the user changed here; a new task is all the user's. The checks
    // guard what the user typed: a value stored from elsewhere (a reminder
    // imported a day before the start) does not hold up another edit.
    TaskParts edited = allTaskParts;
    // Within the reminder: the box or the date changed.
    bool reminderDateEdited = true;
};

// The checks a save runs before it writes anything, in their order.
namespace TaskValidation {

// The editor control that a refusal sends the focus to.
enum class Field { Subject, StartDate, DueDate, Category, Status, ReminderDate, ReminderTime, Reminder };

struct Failure
{
    QString message;
    Field field;
};

// The first check that VALUES fail, or none, among those of the parts the
// user edited. TODAY bounds a new task's start.
std::optional<Failure> firstFailure(const TaskEditorValues &values, const QDate &today);

} // namespace TaskValidation
