#pragma once

#include <QDate>
#include <QString>
#include <QVariant>

// What the task editor shows, to tell whether the user has changed it since
// it was loaded or reset.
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
};
