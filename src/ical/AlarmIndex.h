#pragma once

#include "ical/VtodoTask.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>
#include <vector>

class Connection;

// The reminder rows of the tasks being exported, read in one pass, and for
// each task the row that becomes its alarm: the one that comes next at a
// given minute (a snoozed copy too), or the latest when none lies ahead.
class AlarmIndex
{
public:
    // The rows of every task, or of the tasks due from FROM to TO (both
    // included) when both are valid; NOW is a wall-clock minute.
    AlarmIndex(Connection &connection, const QDate &from, const QDate &to, const QDateTime &now);

    // The alarm of each task in TASKIDS, in that order. Rows whose text is
    // not a date and time are passed over; for a snoozed copy also the
    // chain's latest row. Found in one walk through the tasks sorted by key
    // beside the rows: the tasks come by due date, and a search per task
    // would miss the cache at every step.
    std::vector<std::optional<VtodoAlarm>> alarmsOf(const std::vector<qint64> &taskIds) const;

private:
    struct Row
    {
        qint64 task;
        qint64 id;
        quint32 atOffset; // the time as stored, in m_times: the text sorts as the time does
        quint32 atSize;
        quint32 type;     // in m_types
        bool snoozed;
    };

    QByteArrayView at(const Row &row) const
    {
        return QByteArrayView(m_times.constData() + row.atOffset, row.atSize);
    }
    bool lessThan(const Row &a, const Row &b) const;
    using RowIt = std::vector<Row>::const_iterator;
    // The alarm of one task from its rows [FIRST, END).
    std::optional<VtodoAlarm> alarmOf(RowIt first, RowIt end) const;

    std::vector<Row> m_rows; // by task, then time, then key
    QByteArray m_times;
    // Each type's text once, as a row would give it: a handful serve every row.
    std::vector<QString> m_types;
    QByteArray m_now;
};
