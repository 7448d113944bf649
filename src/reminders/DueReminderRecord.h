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
    // A snoozed copy: it writes no next occurrence of its own.
    bool Snoozed = false;
    // Came due while nobody saw it (the program closed, the machine asleep):
    // the window says so, and the chain's catch-up writes the next occurrence.
    bool Missed = false;
};
