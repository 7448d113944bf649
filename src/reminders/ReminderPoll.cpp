#include "reminders/ReminderPoll.h"

#include "store/Connection.h"
#include "store/DbError.h"
#include "store/ReminderSchedule.h"
#include "store/Transaction.h"

#include <sqlite3.h>

void ReminderPoll::start(const QDateTime &now)
{
    m_lastExamined = ReminderSchedule::minuteOf(now).addSecs(-60);
    m_catchUpDue = true;
    m_startMinutePending = true;
}

std::optional<ReminderPoll::Turn> ReminderPoll::take(Connection &connection, const QDateTime &now)
{
    const QDateTime current = ReminderSchedule::minuteOf(now);
    if (!m_lastExamined.isValid())
        m_lastExamined = current.addSecs(-60);
    if (current <= m_lastExamined)
        return std::nullopt;

    Turn turn;
    try {
        // Taking the write lock first finds a file that another program has
        // locked before the windows of this turn try to write to it.
        Transaction probe(connection);
        turn.rows = ReminderStore::dueBetween(connection, m_lastExamined.addSecs(60), current.addSecs(60));
        probe.commit();
    } catch (const DbError &error) {
        if (isLocked(error))
            return std::nullopt;
        throw;
    }
    turn.minutes = m_lastExamined.secsTo(current) / 60;
    turn.late = turn.minutes > (m_startMinutePending ? 2 : 1);
    m_startMinutePending = false;
    m_lastExamined = current;
    return turn;
}

void ReminderPoll::catchUp(Connection &connection)
{
    ReminderStore::catchUpChains(connection, m_lastExamined);
    m_catchUpDue = false;
}

void ReminderPoll::catchUpIfDue(Connection &connection)
{
    if (!m_catchUpDue)
        return;
    try {
        catchUp(connection);
    } catch (const DbError &error) {
        if (!isLocked(error))
            throw;
    }
}

bool ReminderPoll::isLocked(const DbError &error)
{
    return error.primaryCode() == SQLITE_BUSY || error.primaryCode() == SQLITE_LOCKED;
}
