#include "reminders/ReminderPoll.h"

#include "store/Connection.h"
#include "store/DbError.h"
#include "store/ReminderSchedule.h"
#include "store/Transaction.h"

#include <sqlite3.h>

int ReminderPoll::msecsToNextTick(const QDateTime &now)
{
    const QTime t = now.time();
    const int intoMinute = t.second() * 1000 + t.msec();
    return 60000 - intoMinute + tickSlackMsecs;
}

void ReminderPoll::start(const QDateTime &now)
{
    m_lastExamined = ReminderSchedule::minuteOf(now).addSecs(-60);
    m_catchUpDue = true;
    m_startMinutePending = true;
}

std::vector<DueReminderRow> ReminderPoll::takeMissedAtStart(Connection &connection)
{
    // Without a stored minute the start reads and writes nothing more: the
    // first tick stores one.
    const std::optional<QDateTime> stored = ReminderStore::lastExamined(connection);
    if (!stored)
        return {};
    std::vector<DueReminderRow> missed;
    Transaction transaction(connection);
    if (*stored < m_lastExamined)
        missed = ReminderStore::missedBetween(connection, stored->addSecs(60), m_lastExamined.addSecs(60));
    if (storeLastExamined(connection, transaction, m_lastExamined))
        m_lastStored = m_lastExamined;
    return missed;
}

bool ReminderPoll::storeLastExamined(Connection &connection, Transaction &transaction, const QDateTime &minute)
{
    try {
        ReminderStore::ensureTables(connection);
        ReminderStore::setLastExamined(connection, minute);
        transaction.commit();
        return true;
    } catch (const DbError &error) {
        if (isLocked(error))
            throw;
        // A file that cannot be written (a folder without write permission)
        // still reminds; only a later start may show these minutes again.
        return false;
    }
}

std::optional<ReminderPoll::Turn> ReminderPoll::take(Connection &connection, const QDateTime &now)
{
    const QDateTime current = ReminderSchedule::minuteOf(now);
    if (!m_lastExamined.isValid())
        m_lastExamined = current.addSecs(-60);
    if (current <= m_lastExamined)
        return std::nullopt;

    Turn turn;
    turn.minutes = m_lastExamined.secsTo(current) / 60;
    turn.late = turn.minutes > (m_startMinutePending ? 2 : 1);
    try {
        // Taking the write lock first finds a file that another program has
        // locked before the windows of this turn try to write to it.
        Transaction transaction(connection);
        const QDateTime from = m_lastExamined.addSecs(60);
        if (turn.late) {
            turn.missed = ReminderStore::missedBetween(connection, from, current);
            turn.rows = ReminderStore::dueBetween(connection, current, current.addSecs(60));
        } else {
            turn.rows = ReminderStore::dueBetween(connection, from, current.addSecs(60));
        }
        // A quiet minute is written only now and then: a later start finds
        // nothing due in minutes that found nothing, so it need not know them,
        // and a write each minute would wake the disk and every program that
        // watches the file. A minute that found reminders is written at once.
        const bool found = !turn.rows.empty() || !turn.missed.empty();
        if ((found || turn.late || !m_lastStored.isValid() || m_lastStored.secsTo(current) >= quietStoreSecs)
            && storeLastExamined(connection, transaction, current))
            m_lastStored = current;
    } catch (const DbError &error) {
        if (isLocked(error))
            return std::nullopt;
        throw;
    }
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
