#pragma once

#include "ical/VtodoTask.h"

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <optional>
#include <vector>

class Connection;

// The tasks as one iCalendar file: one VCALENDAR, one VTODO per task.
namespace IcsExport {

struct Range
{
    QDate from;
    QDate to; // both included
};

struct File
{
    QByteArray bytes;
    qint64 tasks = 0;
};

// The tasks due in RANGE (every task without one), by due date, with their
// identity (given now to tasks that have none: this writes) and the
// reminder row that comes next at NOW (a wall-clock minute).
std::vector<VtodoTask> tasks(Connection &connection, const std::optional<Range> &range, const QDateTime &now);

// TASKS as the text of one calendar, stamped STAMP (UTC).
QByteArray calendar(const std::vector<VtodoTask> &tasks, const QDateTime &stamp);

// Both of the above.
File file(Connection &connection, const std::optional<Range> &range, const QDateTime &now, const QDateTime &stamp);

} // namespace IcsExport
