#pragma once

#include "store/TaskWriter.h"

#include <QString>
#include <optional>

class Connection;

// One task as stored, in the terms of a save (TaskRecord), with the names
// of its category and status. The reminder is the task's flag ("On"
// exactly) and its latest row; reminderAt is invalid when that row has no
// time, and both it and reminderType are empty without a row.
struct TaskDetail : TaskRecord
{
    QString category;
    QString status;

    // PARTS taken over from OTHER.
    void take(const TaskDetail &other, TaskParts parts) { takeParts(*this, other, parts); }

    template<typename F>
    static void eachPart(F each)
    {
        TaskRecord::eachPart(each);
        each(TaskPart::Category, &TaskDetail::category);
        each(TaskPart::Status, &TaskDetail::status);
    }

    // Task TASKID as stored now; none when it no longer exists.
    static std::optional<TaskDetail> read(Connection &connection, qint64 taskId);
};
