/*
 * Takes date and time from one local reading and hands them to DateText::wallClock.
 */
#include "platform/Clock.h"

#include "store/DateText.h"

QDateTime SystemClock::now() const
{
    const QDateTime local = QDateTime::currentDateTime();
    return DateText::wallClock(local.date(), local.time());
}
