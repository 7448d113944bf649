// The stored date/time text: any text is read without harm, a text that
// reads as a date/time is written back exactly, and every date/time of the
// four-digit years survives being written and read.

#include "FuzzCheck.h"
#include "store/DateText.h"
#include "store/ReminderTime.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// The display forms never fail on a value that was read.
void showAll(const QDateTime &value)
{
    FUZZ_CHECK(!DateText::usText(value).isEmpty());
    FUZZ_CHECK(!DateText::usText(value.date()).isEmpty());
    FUZZ_CHECK(DateText::pickerText(value.date()).size() == 11);
    FUZZ_CHECK(DateText::weekdayAbbreviation(value.date()).size() == 3);
    FUZZ_CHECK(!DateText::monthName(value.date().month()).isEmpty());
}

void readText(const QString &text)
{
    const QDateTime value = DateText::parseStored(text);
    if (!value.isValid()) {
        FUZZ_CHECK(!DateText::parseStoredDate(text).isValid());
        return;
    }
    // A date alone is the same value at midnight.
    const QString full = text.size() == 10 ? text + QStringLiteral(" 00:00:00") : text;
    FUZZ_CHECK(DateText::toStored(value) == full);
    FUZZ_CHECK(DateText::parseStoredDate(text) == value.date());
    showAll(value);
}

// A wall-clock value from eight bytes: a day of the years 1 to 9999 and a
// second of the day.
void roundTrip(const uint8_t *data)
{
    uint32_t dayBits = 0;
    uint32_t secondBits = 0;
    std::memcpy(&dayBits, data, 4);
    std::memcpy(&secondBits, data + 4, 4);
    const qint64 first = QDate(1, 1, 1).toJulianDay();
    const qint64 last = QDate(9999, 12, 31).toJulianDay();
    const QDate date = QDate::fromJulianDay(first + qint64(dayBits % uint32_t(last - first + 1)));
    const QTime time = QTime(0, 0).addSecs(int(secondBits % 86400));
    const QDateTime value = DateText::wallClock(date, time);

    const QString stored = DateText::toStored(value);
    FUZZ_CHECK(stored.size() == 19);
    FUZZ_CHECK(DateText::parseStored(stored) == value);
    FUZZ_CHECK(DateText::toStored(date) == stored.left(10) + QStringLiteral(" 00:00:00"));
    // Stored texts sort as their values do.
    const QDateTime later = value.addSecs(1);
    if (later.date().year() <= 9999)
        FUZZ_CHECK(DateText::toStored(later) > stored);
    showAll(value);
    // The reminder form of the time of day reads back as its minute.
    const std::optional<QTime> minute = ReminderTime::read(DateText::reminderTimeText(time));
    FUZZ_CHECK(minute && *minute == QTime(time.hour(), time.minute()));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    readText(QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)));
    readText(QString::fromLatin1(reinterpret_cast<const char *>(data), qsizetype(size)));
    if (size >= 8)
        roundTrip(data);
    return 0;
}
