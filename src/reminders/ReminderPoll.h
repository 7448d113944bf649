#pragma once

#include "store/ReminderStore.h"

#include <QDateTime>
#include <optional>
#include <vector>

class Connection;
class DbError;

// Which minutes a tick of the reminder timer examines. Each turn covers
// every minute after the last one examined, up to and including the current
// one, so a late tick skips nothing and an early one fires nothing twice; a
// clock set back examines nothing until it passes the last examined minute
// again.
class ReminderPoll
{
public:
    struct Turn
    {
        std::vector<DueReminderRow> rows;
        qint64 minutes = 0; // how many minutes the turn covered
        // More minutes than a punctual tick covers (one, and the start
        // minute besides for the first turn): a late tick or a resume from
        // sleep, after which the recurring chains need a catch-up.
        bool late = false;
    };

    // The program has started at NOW: the first turn covers NOW's minute,
    // nothing before it. A catch-up of the recurring chains is due.
    void start(const QDateTime &now);

    // One turn at NOW. Nothing when no new minute has begun, or when another
    // program holds the database locked; the last examined minute then stays
    // where it was, so the next turn covers these minutes too.
    std::optional<Turn> take(Connection &connection, const QDateTime &now);

    // Gives the recurring chains that have fallen behind the last examined
    // minute their next row (ReminderStore::catchUpChains). Throws DbError.
    void catchUp(Connection &connection);
    // The same, except that a locked database only leaves it for later.
    void catchUpIfDue(Connection &connection);
    void requestCatchUp() { m_catchUpDue = true; }
    bool catchUpDue() const { return m_catchUpDue; }

    const QDateTime &lastExamined() const { return m_lastExamined; }

    // Another program holds the file: the turn waits for the next tick.
    static bool isLocked(const DbError &error);

private:
    QDateTime m_lastExamined;
    bool m_catchUpDue = false;
    bool m_startMinutePending = false; // the next turn also covers the start minute
};
