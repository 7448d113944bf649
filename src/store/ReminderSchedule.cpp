#include "store/ReminderSchedule.h"

#include <array>

namespace ReminderSchedule {

namespace {

struct SnoozeStep
{
    const char *entry;
    int minutes;
};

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
    minute.setTime(QTime(t.hour(), t.minute()));
    return minute;
}

std::optional<QDateTime> nextOccurrence(const QString &type, const QDateTime &from)
{
    if (!from.isValid())
        return std::nullopt;
    if (type == QLatin1String("Daily"))
        return from.addDays(1);
    if (type == QLatin1String("Weekly"))
        return from.addDays(7);
    if (type == QLatin1String("Monthly"))
        return from.addMonths(1);
    if (type == QLatin1String("Yearly"))
        return from.addYears(1);
    return std::nullopt;
}

std::optional<int> snoozeMinutes(const QString &entry)
{
    for (const SnoozeStep &step : snoozeSteps) {
        if (entry == QLatin1String(step.entry))
            return step.minutes;
    }
    return std::nullopt;
}

QDateTime snoozedTime(const QDateTime &fired, int minutes, const QDateTime &now)
{
    const QDateTime currentMinute = minuteOf(now);
    const QDateTime due = fired.isValid() ? fired.addSecs(qint64(minutes) * 60) : QDateTime();
    if (due.isValid() && minuteOf(due) > currentMinute)
        return due;
    return currentMinute.addSecs(qint64(minutes) * 60);
}

std::optional<QDateTime> rescheduledTime(const QString &type, const QDateTime &fired, int mode,
                                         const QString &snoozeText, const QDateTime &now)
{
    if (mode == 0)
        return nextOccurrence(type, fired);
    const std::optional<int> minutes = snoozeMinutes(snoozeText);
    if (!minutes)
        return std::nullopt;
    return snoozedTime(fired, *minutes, now);
}

std::optional<QDateTime> firstOccurrenceFrom(const QString &type, const QDateTime &tail, const QDateTime &until)
{
    std::optional<QDateTime> next = nextOccurrence(type, tail);
    if (!next)
        return std::nullopt;
    // Days and weeks jump close to UNTIL at once: a chain years behind costs
    // no more than one that is a day behind.
    const int stepDays = type == QLatin1String("Daily") ? 1 : type == QLatin1String("Weekly") ? 7 : 0;
    if (stepDays > 0 && *next < until) {
        const qint64 behind = next->daysTo(until) / stepDays - 1;
        if (behind > 0)
            next = next->addDays(behind * stepDays);
    }
    while (*next < until)
        next = nextOccurrence(type, *next);
    return next;
}

} // namespace ReminderSchedule
