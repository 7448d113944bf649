#pragma once

#include "store/ReminderStore.h"

#include <QDateTime>
#include <optional>
#include <vector>

class Connection;
class DbError;
class Transaction;

// Which minutes a tick of the reminder timer examines. Each turn covers
// every minute after the last one examined, up to and including the current
// one, so a late tick skips nothing and an early one fires nothing twice; a
// clock set back examines nothing until it passes the last examined minute
// again. The last examined minute is also stored, so that a later start
// knows what came due while the program was closed: at once by a turn that
// found reminders or came late, and at least hourly otherwise.
class ReminderPoll
{
public:
    struct Turn
    {
        // The rows due now: in the current minute, or in any minute the turn
        // covered when it is punctual.
        std::vector<DueReminderRow> rows;
        // After a late turn, what came due in the minutes before the current
        // one (ReminderStore::missedBetween): nobody saw those at their time.
        std::vector<DueReminderRow> missed;
        qint64 minutes = 0; // how many minutes the turn covered
        // More minutes than a punctual tick covers (one, and the start
        // minute besides for the first turn): a late tick or a resume from
        // sleep, after which the recurring chains need a catch-up.
        bool late = false;
    };

    // A tick comes this long after the minute has begun, so that a timer
    // that fires a little early still finds the new minute.
    static constexpr int tickSlackMsecs = 200;
    // How long from NOW until the next tick is due.
    static int msecsToNextTick(const QDateTime &now);

    // The program has started at NOW: the first turn covers NOW's minute,
    // nothing before it. A catch-up of the recurring chains is due.
    void start(const QDateTime &now);

    // Right after the start: what came due after the minute the last run
    // examined and before the start minute. Nothing when the file holds no
    // such minute (an older file, a first start). Stores the minute before
    // the start as examined, so that nothing shows twice. Throws DbError.
    std::vector<DueReminderRow> takeMissedAtStart(Connection &connection);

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
    // Stores MINUTE and commits; false when the file cannot be written.
    // Throws only when another program holds the file.
    static bool storeLastExamined(Connection &connection, Transaction &transaction, const QDateTime &minute);

    // How long quiet turns go without storing the last examined minute.
    static constexpr qint64 quietStoreSecs = 3600;

    QDateTime m_lastExamined;
    QDateTime m_lastStored; // invalid until this run has stored one
    bool m_catchUpDue = false;
    bool m_startMinutePending = false; // the next turn also covers the start minute
};
