#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include "store/TaskParts.h"
#include "store/TaskRows.h"

class Connection;

// What a save writes for one task.
struct TaskRecord
{
    QString subject;
    QDate dueDate;
    QDate startDate;
    int statusId = 0;
    int categoryId = 0;
    // Stored as typed; blank notes are stored as none (null).
    QString notes;
    // Whether the task keeps a reminder, due at reminderAt (a wall-clock
    // minute) with reminderType.
    bool reminder = false;
    QDateTime reminderAt;
    QString reminderType;

    // The parts in which OTHER differs; category and status by key.
    TaskParts differing(const TaskRecord &other) const { return differingParts(*this, other); }

    template<typename F>
    static void eachPart(F each)
    {
        each(TaskPart::Subject, &TaskRecord::subject);
        each(TaskPart::DueDate, &TaskRecord::dueDate);
        each(TaskPart::StartDate, &TaskRecord::startDate);
        each(TaskPart::Category, &TaskRecord::categoryId);
        each(TaskPart::Status, &TaskRecord::statusId);
        each(TaskPart::Notes, &TaskRecord::notes);
        each(TaskPart::Reminder, &TaskRecord::reminder, &TaskRecord::reminderAt, &TaskRecord::reminderType);
    }
};

// Writes tasks and their reminder rows. Each call is one transaction: it is
// written whole or not at all.
namespace TaskWriter {

// Adds the task and, when it keeps one, its reminder row; gives the new TaskId.
qint64 insert(Connection &connection, const TaskRecord &task);

// The task row alone, for a writer that makes many tasks inside its own
// transaction (an import): no reminder row, no identity (the caller gives it
// one with TaskIdentity::set) and no savepoint, so a failure leaves the
// caller's transaction to roll back. Gives the new TaskId.
qint64 insertRow(Connection &connection, const TaskRecord &task);

// Rewrites PARTS of task TASKID; the others stay as stored. With the
// reminder among them: with a reminder, its latest reminder row is moved to
// the new time and type (or one is added when it has none); without one,
// all its reminder rows go. Throws when the task no longer exists.
void update(Connection &connection, qint64 taskId, const TaskRecord &task, TaskParts parts = allTaskParts);

// Deletes the tasks and every row that belongs to them; gives what was
// deleted, so that it can be put back.
TaskRows::Snapshot remove(Connection &connection, const QList<qint64> &taskIds);

} // namespace TaskWriter
