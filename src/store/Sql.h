#pragma once

#include <QString>

// The statements every window shares, in SQLite's dialect. Values always
// enter through bound parameters (?), never through the text.
namespace Sql {

inline const QString taskListSelect = QStringLiteral(
    "SELECT TaskMaster.DueDate, TaskMaster.Subject, CategoryMaster.Category, StatusMaster.Status,"
    " TaskMaster.Reminder, TaskMaster.TaskId"
    " FROM StatusMaster INNER JOIN (CategoryMaster INNER JOIN TaskMaster"
    " ON CategoryMaster.CategoryId = TaskMaster.CategoryId)"
    " ON StatusMaster.StatusId = TaskMaster.StatusId");

// The list that feeds the task grid: by due date, tasks without one last,
// then by key. NOT INDEXED
// keeps SQLite from walking TaskMaster through its CategoryId index and
// fetching each row by its key, which reads the table's pages over and over
// in no order; read as stored, each page is read once. The order is the
// same: both keys are sorted on.
inline const QString taskListQuery = QStringLiteral(
    "SELECT TaskMaster.DueDate, TaskMaster.Subject, CategoryMaster.Category, StatusMaster.Status,"
    " TaskMaster.Reminder, TaskMaster.TaskId"
    " FROM StatusMaster INNER JOIN (CategoryMaster INNER JOIN TaskMaster NOT INDEXED"
    " ON CategoryMaster.CategoryId = TaskMaster.CategoryId)"
    " ON StatusMaster.StatusId = TaskMaster.StatusId"
    " ORDER BY TaskMaster.DueDate IS NULL, TaskMaster.DueDate, TaskMaster.TaskId");

// One task as the list shows it, then its notes; binds the TaskId.
inline const QString taskListRowQuery = QStringLiteral(
    "SELECT TaskMaster.DueDate, TaskMaster.Subject, CategoryMaster.Category, StatusMaster.Status,"
    " TaskMaster.Reminder, TaskMaster.TaskId, TaskMaster.Notes"
    " FROM StatusMaster INNER JOIN (CategoryMaster INNER JOIN TaskMaster"
    " ON CategoryMaster.CategoryId = TaskMaster.CategoryId)"
    " ON StatusMaster.StatusId = TaskMaster.StatusId WHERE TaskMaster.TaskId = ?");

// The tasks of one category as the list shows them, then their notes; binds
// the CategoryId (its index finds them).
inline const QString taskListRowsOfCategoryQuery = QStringLiteral(
    "SELECT TaskMaster.DueDate, TaskMaster.Subject, CategoryMaster.Category, StatusMaster.Status,"
    " TaskMaster.Reminder, TaskMaster.TaskId, TaskMaster.Notes"
    " FROM StatusMaster INNER JOIN (CategoryMaster INNER JOIN TaskMaster"
    " ON CategoryMaster.CategoryId = TaskMaster.CategoryId)"
    " ON StatusMaster.StatusId = TaskMaster.StatusId WHERE TaskMaster.CategoryId = ?");

// Every task's notes, for the filter.
inline const QString taskNotesQuery = QStringLiteral("SELECT TaskId, Notes FROM TaskMaster WHERE Notes IS NOT NULL");

// One task with its start date and notes; binds the TaskId.
inline const QString taskDetailQuery = QStringLiteral(
    "SELECT TaskMaster.DueDate, TaskMaster.StartDate, TaskMaster.Subject, CategoryMaster.Category,"
    " StatusMaster.Status, TaskMaster.Reminder, TaskMaster.TaskId, TaskMaster.Notes,"
    " TaskMaster.CategoryId AS CategoryId, TaskMaster.StatusId AS StatusId"
    " FROM StatusMaster INNER JOIN (CategoryMaster INNER JOIN TaskMaster"
    " ON CategoryMaster.CategoryId = TaskMaster.CategoryId)"
    " ON StatusMaster.StatusId = TaskMaster.StatusId WHERE TaskMaster.TaskId = ?");

inline const QString statusList = QStringLiteral(
    "SELECT StatusId, Status FROM StatusMaster ORDER BY Status");
inline const QString categoryList = QStringLiteral(
    "SELECT CategoryId, Category FROM CategoryMaster ORDER BY Category");

// A task's latest reminder row; binds the TaskId.
inline const QString latestReminderQuery = QStringLiteral(
    "SELECT ReminderDateTime, ReminderType FROM ReminderMaster WHERE TaskId = ?"
    " ORDER BY ReminderDateTime DESC, ReminderId DESC LIMIT 1");

// The reminder rows due at or after ?1 and before ?2 (stored date-time
// texts), by due time then key, each with whether it is a snoozed copy
// (listed in ReminderSnoozed); rows of a completed task are left out. The
// index on ReminderDateTime serves both the range and the order, so a tick
// costs the same at any table size.
inline const QString dueRemindersSelect = QStringLiteral(
    "SELECT ReminderId, TaskId, ReminderType, ReminderDateTime, %1 FROM ReminderMaster"
    " WHERE ReminderDateTime >= ?1 AND ReminderDateTime < ?2"
    " AND NOT EXISTS (SELECT 1 FROM TaskMaster t INNER JOIN StatusMaster s ON s.StatusId = t.StatusId"
    " WHERE t.TaskId = ReminderMaster.TaskId AND s.Status = 'Completed')"
    " ORDER BY ReminderDateTime, ReminderId");
inline const QString dueRemindersQuery = dueRemindersSelect.arg(QStringLiteral(
    "EXISTS (SELECT 1 FROM ReminderSnoozed z WHERE z.ReminderId = ReminderMaster.ReminderId)"));
// The same in a file without ReminderSnoozed, where no row is a snoozed copy.
inline const QString dueRemindersQueryUnmarked = dueRemindersSelect.arg(QStringLiteral("0"));

// The tasks due from ?1 to ?2 (stored date texts, both included) with their
// start dates and notes, as the export writes them; the table is read as
// stored, as for the task list.
inline const QString taskExportQuery = QStringLiteral(
    "SELECT TaskMaster.DueDate, TaskMaster.Subject, TaskMaster.StartDate, TaskMaster.Notes,"
    " CategoryMaster.Category, StatusMaster.Status, TaskMaster.Reminder, TaskMaster.TaskId"
    " FROM StatusMaster INNER JOIN (CategoryMaster INNER JOIN TaskMaster NOT INDEXED"
    " ON CategoryMaster.CategoryId = TaskMaster.CategoryId)"
    " ON StatusMaster.StatusId = TaskMaster.StatusId"
    " WHERE TaskMaster.DueDate BETWEEN ? AND ? ORDER BY TaskMaster.DueDate, TaskMaster.TaskId");

// One row when the database holds any task at all.
inline const QString anyTaskQuery = QStringLiteral("SELECT TaskId FROM TaskMaster LIMIT 1");

} // namespace Sql
