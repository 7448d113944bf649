#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>

// A reminder as one alarm: the row that comes next, with what it takes to
// bring the chain back.
struct VtodoAlarm
{
    QDateTime at;      // wall clock (DateText::wallClock)
    QString type;      // "Once", "Daily", ...
    bool snoozed = false;
    // For a snoozed copy: the chain's own next row, when the task has one.
    QDateTime chainAt; // wall clock, or invalid
};

// One task as it crosses the iCalendar boundary, in plain values.
struct VtodoTask
{
    qint64 taskId = 0; // the task's key here; 0 for one read from a file
    QString uid;
    QDateTime lastModified; // UTC; invalid when unknown
    QString subject;
    QString notes;          // null: none
    QDate dueDate;
    QDate startDate;        // invalid: none
    QString category;       // empty: none given
    QString status;         // a StatusMaster name
    std::optional<VtodoAlarm> alarm;
};
