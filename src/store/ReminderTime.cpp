#include "store/ReminderTime.h"

namespace {

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// Reads one or two digits of an hour at POS; -1 when there are none.
int readHour(QStringView text, qsizetype &pos)
{
    int value = 0;
    const qsizetype start = pos;
    while (pos < text.size() && pos - start < 2 && isAsciiDigit(text[pos]))
        value = value * 10 + (text[pos++].unicode() - u'0');
    return pos == start ? -1 : value;
}

// Reads ":" and exactly two digits from 00 to 59 at POS; -1 when they are not there.
int readSixtieths(QStringView text, qsizetype &pos)
{
    if (pos + 3 > text.size() || text[pos] != u':' || !isAsciiDigit(text[pos + 1]) || !isAsciiDigit(text[pos + 2]))
        return -1;
    const int value = (text[pos + 1].unicode() - u'0') * 10 + (text[pos + 2].unicode() - u'0');
    pos += 3;
    return value < 60 ? value : -1;
}

// "AM" or "PM" in any letter case: 0 for AM, 12 for PM, -1 otherwise.
int dayHalfOffset(QStringView text)
{
    if (text.size() != 2 || (text[1].unicode() | 0x20) != u'm')
        return -1;
    switch (text[0].unicode() | 0x20) {
    case u'a':
        return 0;
    case u'p':
        return 12;
    default:
        return -1;
    }
}

} // namespace

namespace ReminderTime {

std::optional<QTime> read(const QString &input)
{
    const QStringView text = QStringView(input).trimmed();
    qsizetype pos = 0;
    const int hour = readHour(text, pos);
    if (hour < 0)
        return std::nullopt;
    const int minute = readSixtieths(text, pos);
    if (minute < 0)
        return std::nullopt;
    if (pos == text.size()) {
        // The 24-hour form has no seconds and no day half.
        if (hour > 23)
            return std::nullopt;
        return QTime(hour, minute);
    }
    if (text[pos] == u':' && readSixtieths(text, pos) < 0)
        return std::nullopt;
    if (pos < text.size() && text[pos] == u' ')
        ++pos;
    const int offset = dayHalfOffset(text.sliced(pos));
    if (offset < 0 || hour < 1 || hour > 12)
        return std::nullopt;
    return QTime(hour % 12 + offset, minute);
}

QTime savedMinute(const QTime &time)
{
    const QTime earliest(0, 1);
    return time < earliest ? earliest : time;
}

} // namespace ReminderTime
