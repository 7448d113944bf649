#pragma once

#include "store/TaskParts.h"

#include <QDate>
#include <QString>
#include <QVariant>

// What the task editor shows, to tell whether the user has changed it since
// it was loaded or reset, and in which parts.
struct EditorSnapshot
{
    QString subject;
    QDate dueDate; // null: the "no due date" choice
    QDate startDate;
    // Keys, not list positions: a category list read afresh keeps them.
    QVariant category;
    QVariant status;
    QString notes;
    bool reminder = false;
    QDate reminderDate;
    QString reminderTime;
    QString reminderType;

    bool operator==(const EditorSnapshot &) const = default;

    // The parts in which OTHER differs.
    TaskParts differing(const EditorSnapshot &other) const { return differingParts(*this, other); }
    // PARTS taken over from OTHER.
    void take(const EditorSnapshot &other, TaskParts parts) { takeParts(*this, other, parts); }

    template<typename F>
    static void eachPart(F each)
    {
        using S = EditorSnapshot;
        each(TaskPart::Subject, &S::subject);
        each(TaskPart::DueDate, &S::dueDate);
        each(TaskPart::StartDate, &S::startDate);
        each(TaskPart::Category, &S::category);
        each(TaskPart::Status, &S::status);
        each(TaskPart::Notes, &S::notes);
        each(TaskPart::Reminder, &S::reminder, &S::reminderDate, &S::reminderTime, &S::reminderType);
    }
};
