/*
 * Computes reminder times by stepping wall-clock QDateTime values. nextOccurrence is the single
 * step that the other functions build on, and rescheduledTime chooses between that step and a
 * snooze length from the step table. The two chain searches first shorten long daily or weekly
 * runs with jumpedTowards and then step one at a time, so a month-end clamp carries over. No
 * function here touches the database.
 */
#include "store/ReminderSchedule.h"

#include <array>

namespace ReminderSchedule {

namespace {

struct SnoozeStep
{
    const char *entry;
    int minutes;
};

// The table's order is the order snoozeEntries gives, and snoozeMinutes finds an entry only by
// this exact text.
constexpr std::array<SnoozeStep, 8> snoozeSteps = {{{"5 minutes", 5},
                                                     {"10 minutes", 10},
                                                     {"15 minutes", 15},
                                                     {"30 minutes", 30},
                                                     {"1 hour", 60},
                                                     {"2 hours", 120},
                                                     {"4 hours", 240},
                                                     {"8 hours", 480}}};

} // namespace

const QStringList &recurringTypes()
{
    static const QStringList types = {QStringLiteral("Daily"), QStringLiteral("Weekly"), QStringLiteral("Monthly"),
                                      QStringLiteral("Yearly")};
    return types;
}

const QStringList &snoozeEntries()
{
    // Built once, on the first call, from the step table, so the list's entries are exactly the
    // texts snoozeMinutes accepts.
    static const QStringList entries = [] {
        QStringList list;
        for (const SnoozeStep &step : snoozeSteps)
            list << QLatin1String(step.entry);
        return list;
    }();
    return entries;
}

QDateTime minuteOf(const QDateTime &value)
{
    if (!value.isValid())
        return value;
    const QTime t = value.time();
    QDateTime minute = value;
    // setTime with only hour and minute zeroes the seconds and milliseconds and keeps the date:
    // 09:14:59.500 becomes 09:14:00.
    minute.setTime(QTime(t.hour(), t.minute()));
    return minute;
}

std::optional<QDateTime> nextOccurrence(const QString &type, const QDateTime &from)
{
    if (!from.isValid())
        return std::nullopt;
    QDateTime next;
    // An unknown type leaves NEXT invalid, which the check below turns into nothing. addMonths
    // clamps the day: 31 January steps to the last day of February, and later steps keep that
    // clamped day.
    if (type == QLatin1String("Daily"))
        next = from.addDays(1);
    else if (type == QLatin1String("Weekly"))
        next = from.addDays(7);
    else if (type == QLatin1String("Monthly"))
        next = from.addMonths(1);
    else if (type == QLatin1String("Yearly"))
        next = from.addYears(1);
    // Past the end of the representable range a step gives no date at all.
    if (!next.isValid() || next <= from)
        return std::nullopt;
    return next;
}

bool recurs(const QString &type)
{
    return recurringTypes().contains(type);
}

std::optional<int> snoozeMinutes(const QString &entry)
{
    for (const SnoozeStep &step : snoozeSteps) {
        if (entry == QLatin1String(step.entry))
            return step.minutes;
    }
    return std::nullopt;
}

QDateTime snoozedTime(int minutes, const QDateTime &now)
{
    // The multiplication is done in 64 bits before addSecs; 30 minutes from 10:14:45 gives
    // 10:44:00.
    return minuteOf(now).addSecs(qint64(minutes) * 60);
}

std::optional<QDateTime> rescheduledTime(const QString &type, const QDateTime &fired, int mode,
                                         const QString &snoozeText, const QDateTime &now)
{
    // Mode 0 steps from the time the reminder fired, and any other mode counts from NOW, so a
    // snooze ignores the fired time.
    if (mode == 0)
        return nextOccurrence(type, fired);
    const std::optional<int> minutes = snoozeMinutes(snoozeText);
    if (!minutes)
        return std::nullopt;
    return snoozedTime(*minutes, now);
}

namespace {

// Days and weeks jump close to UNTIL at once: a chain years behind costs no
// more than one that is a day behind. The result still lies before UNTIL.
QDateTime jumpedTowards(const QString &type, const QDateTime &from, const QDateTime &until)
{
    const int stepDays = type == QLatin1String("Daily") ? 1 : type == QLatin1String("Weekly") ? 7 : 0;
    if (stepDays == 0 || !(from < until))
        return from;
    // The minus one leaves one step undone, so the result stays before UNTIL even when UNTIL's
    // time of day is earlier: Daily from 1 Jan 09:00 to 10 Jan 08:00 is 9 days, which gives 8
    // steps and 9 Jan 09:00.
    const qint64 behind = from.daysTo(until) / stepDays - 1;
    if (behind <= 0)
        return from;
    const QDateTime jumped = from.addDays(behind * stepDays);
    // When the jump fails or lands at or past UNTIL, FROM is kept and the caller steps one at a
    // time.
    return jumped.isValid() && jumped < until ? jumped : from;
}

} // namespace

std::optional<QDateTime> firstOccurrenceFrom(const QString &type, const QDateTime &tail, const QDateTime &until)
{
    // The search starts one step past TAIL, so TAIL itself is never the result, even when it
    // already lies at or after UNTIL.
    std::optional<QDateTime> next = nextOccurrence(type, tail);
    if (!next)
        return std::nullopt;
    // Months and years get no jump and are stepped one at a time.
    next = jumpedTowards(type, *next, until);
    // Each step moves forward or gives nothing, so the search ends.
    while (next && *next < until)
        next = nextOccurrence(type, *next);
    return next;
}

std::optional<QDateTime> latestOccurrenceBefore(const QString &type, const QDateTime &tail, const QDateTime &until)
{
    if (!tail.isValid() || !(tail < until))
        return std::nullopt;
    // Daily from 3 Jan 09:00 to 6 Jan 10:00 jumps to 5 Jan 09:00 and then steps once to 6 Jan
    // 09:00, the last occurrence before UNTIL.
    QDateTime latest = jumpedTowards(type, tail, until);
    for (std::optional<QDateTime> next = nextOccurrence(type, latest); next && *next < until;
         next = nextOccurrence(type, latest))
        latest = *next;
    return latest;
}

} // namespace ReminderSchedule
