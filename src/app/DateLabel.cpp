/*
 * Formats a date as the day with an English ordinal suffix, the month name and the year. Only 1,
 * 21, 31, 2, 22, 3 and 23 are special, so 11, 12 and 13 take "th".
 */
#include "app/DateLabel.h"

#include "store/DateText.h"

QString DateLabel::text(const QDate &date)
{
    const int day = date.day();
    QString suffix = QStringLiteral("th ");
    if (day == 1 || day == 21 || day == 31)
        suffix = QStringLiteral("st ");
    else if (day == 2 || day == 22)
        suffix = QStringLiteral("nd ");
    else if (day == 3 || day == 23)
        suffix = QStringLiteral("rd ");
    return QString::number(day) + suffix + DateText::monthName(date.month()) + QLatin1Char(' ')
        + QString::number(date.year());
}
