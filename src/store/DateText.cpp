/*
 * Formats and parses the program's date text: stored values are built digit by digit with
 * appendPadded and read back by parseStored, which checks every separator and digit position
 * before it builds the QDate and QTime. The UTF-8 reader widens the bytes into a stack buffer and
 * hands them to the same parser. The display forms (US text, picker text, reminder times and the
 * English names) use the same padding helper and the two name tables.
 */
#include "store/DateText.h"

#include <array>

namespace {

// Indexed by QDate::dayOfWeek() minus one, and dayOfWeek counts Monday as 1, so "Mon" sits at
// index 0 and "Sun" at index 6.
const std::array<const char *, 7> weekdays = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
// Indexed by month number minus one; pickerText takes the first three letters of each name.
const std::array<const char *, 12> months = {"January", "February", "March", "April", "May", "June",
                                             "July", "August", "September", "October", "November",
                                             "December"};

void appendPadded(QString &out, int value, int width)
{
    // Without a string per number: a write binds several dates per row.
    if (value >= 0) {
        // Ten slots hold any non-negative int, since the largest has ten digits; the digits come
        // out least significant first and are written back in reverse.
        char16_t digits[10];
        int count = 0;
        do {
            digits[count++] = char16_t(u'0' + value % 10);
            value /= 10;
        } while (value > 0);
        // Zeros go in front only up to WIDTH; a longer number is written whole, so 12345 with
        // width 4 stays 12345.
        for (int i = count; i < width; ++i)
            out += QLatin1Char('0');
        while (count > 0)
            out += QChar(digits[--count]);
        return;
    }
    // Negative values take the slower path through QString::number, which is padded to WIDTH in
    // the same way.
    QString digits = QString::number(value);
    if (digits.size() < width)
        out += QString(width - digits.size(), QLatin1Char('0'));
    out += digits;
}

// "yyyy-MM-dd", the date part of a stored value.
void appendStoredDate(QString &out, const QDate &date)
{
    // Example: 7 March 2024 gives "2024-03-07".
    appendPadded(out, date.year(), 4);
    out += QLatin1Char('-');
    appendPadded(out, date.month(), 2);
    out += QLatin1Char('-');
    appendPadded(out, date.day(), 2);
}

} // namespace

namespace DateText {

int digitsAt(QStringView text, qsizetype from, qsizetype count)
{
    int value = 0;
    // parseStored calls this only at positions inside a text whose length it has already checked
    // as 10 or 19.
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c - u'0');
    }
    return value;
}

QDateTime wallClock(const QDate &date, const QTime &time)
{
    return QDateTime(date, time, Qt::UTC);
}

QString toStored(const QDate &date)
{
    // An invalid date is handed to the QDateTime overload instead of being padded here.
    if (!date.isValid())
        return toStored(wallClock(date));
    // Midnight, without making the QDateTime.
    QString out;
    // 19 is the length of "yyyy-MM-dd HH:mm:ss" with a four-digit year, so the appends need no
    // reallocation.
    out.reserve(19);
    appendStoredDate(out, date);
    out += QLatin1String(" 00:00:00");
    return out;
}

QString toStored(const QDateTime &value)
{
    const QDate d = value.date();
    const QTime t = value.time();
    QString out;
    out.reserve(19);
    appendStoredDate(out, d);
    out += QLatin1Char(' ');
    appendPadded(out, t.hour(), 2);
    out += QLatin1Char(':');
    appendPadded(out, t.minute(), 2);
    out += QLatin1Char(':');
    appendPadded(out, t.second(), 2);
    return out;
}

QDateTime parseStored(QStringView text)
{
    // Length 10 is a bare date, read as midnight, and 19 is a date and a time; any other length,
    // such as a value with milliseconds, is rejected.
    if (text.size() != 19 && text.size() != 10)
        return {};
    if (text[4] != u'-' || text[7] != u'-')
        return {};
    // -1 for a non-digit is a valid year to QDate (1 BC), so each part is checked.
    const int year = digitsAt(text, 0, 4);
    const int month = digitsAt(text, 5, 2);
    const int day = digitsAt(text, 8, 2);
    if (year < 0 || month < 0 || day < 0)
        return {};
    const QDate date(year, month, day);
    if (!date.isValid())
        return {};
    if (text.size() == 10)
        return wallClock(date);
    if (text[10] != u' ' || text[13] != u':' || text[16] != u':')
        return {};
    // A non-digit makes digitsAt give -1, which QTime rejects, so the isValid check below also
    // covers the time digits.
    const QTime time(digitsAt(text, 11, 2), digitsAt(text, 14, 2), digitsAt(text, 17, 2));
    if (!time.isValid())
        return {};
    return wallClock(date, time);
}

QDate parseStoredDate(QStringView text)
{
    // Text that does not parse gives the invalid QDate of an invalid QDateTime.
    return parseStored(text).date();
}

QDateTime parseStoredUtf8(QByteArrayView utf8)
{
    // A stored value is ASCII, ten or nineteen characters long.
    constexpr qsizetype longest = 19;
    if (utf8.size() > longest)
        return {};
    // Only the first size entries are written and read; the size check above keeps the loop inside
    // the buffer.
    char16_t wide[longest];
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        // Every byte of a multi-byte UTF-8 sequence is 0x80 or above, so non-ASCII input is
        // rejected here instead of being widened wrongly.
        if (c >= 0x80)
            return {};
        wide[i] = c;
    }
    return parseStored(QStringView(wide, utf8.size()));
}

QString usText(const QDate &date)
{
    return QString::number(date.month()) + QLatin1Char('/') + QString::number(date.day())
        + QLatin1Char('/') + QString::number(date.year());
}

QString usText(const QDateTime &value)
{
    QString out = usText(value.date());
    const QTime t = value.time();
    // Only an exact midnight drops the time; 00:00:01 still shows as 12:00:01 AM.
    if (t.hour() == 0 && t.minute() == 0 && t.second() == 0)
        return out;
    // Hours 0 and 12 both show as 12: 00:30:00 is 12:30:00 AM and 13:05:09 is 1:05:09 PM.
    const int hour12 = t.hour() % 12 == 0 ? 12 : t.hour() % 12;
    out += QLatin1Char(' ') + QString::number(hour12) + QLatin1Char(':');
    appendPadded(out, t.minute(), 2);
    out += QLatin1Char(':');
    appendPadded(out, t.second(), 2);
    out += t.hour() < 12 ? QLatin1String(" AM") : QLatin1String(" PM");
    return out;
}

QString weekdayAbbreviation(const QDate &date)
{
    return QLatin1String(weekdays[size_t(date.dayOfWeek() - 1)]);
}

QString monthName(int month)
{
    return QLatin1String(months[size_t(month - 1)]);
}

QString pickerText(const QDate &date)
{
    QString out;
    appendPadded(out, date.day(), 2);
    // 7 March 2024 gives "07-Mar-2024".
    out += QLatin1Char('-') + monthName(date.month()).left(3) + QLatin1Char('-');
    appendPadded(out, date.year(), 4);
    return out;
}

QString reminderTimeText(const QTime &time)
{
    // Seconds are left out: 14:05:59 gives "2:05 PM".
    const int hour12 = time.hour() % 12 == 0 ? 12 : time.hour() % 12;
    QString out = QString::number(hour12) + QLatin1Char(':');
    appendPadded(out, time.minute(), 2);
    out += time.hour() < 12 ? QLatin1String(" AM") : QLatin1String(" PM");
    return out;
}

} // namespace DateText
