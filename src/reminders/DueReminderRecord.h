#pragma once

#include <QDateTime>
#include <QString>

// The hand-over record of a due reminder, from the poll to its window.
struct DueReminderRecord
{
    double ReminderTaskId = 0;
    double ReminderId = 0;
    QString ReminderType;
    QDateTime ReminderDateTime;
};
