// The reminder time as the user types it: any text is read without harm,
// and a time read back is one the editor can show and read again.

#include "FuzzCheck.h"
#include "store/DateText.h"
#include "store/ReminderTime.h"

#include <QRegularExpression>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// The same rules written another way: the text, blanks trimmed, is all
// ASCII and is h:mm or h:mm:ss with h from 1 to 12 and AM or PM after one
// blank or none, or H:mm with H from 0 to 23.
std::optional<QTime> expected(const QString &input)
{
    const QString text = input.trimmed();
    for (const QChar c : text) {
        if (c.unicode() > 0x7f)
            return std::nullopt;
    }
    static const QRegularExpression twelve(QStringLiteral("^([0-9]{1,2}):([0-5][0-9])(:[0-5][0-9])? ?([AaPp])[Mm]$"));
    static const QRegularExpression twentyFour(QStringLiteral("^([0-9]{1,2}):([0-5][0-9])$"));
    if (const QRegularExpressionMatch m = twentyFour.match(text); m.hasMatch()) {
        const int hour = m.captured(1).toInt();
        return hour <= 23 ? std::optional<QTime>(QTime(hour, m.captured(2).toInt())) : std::nullopt;
    }
    if (const QRegularExpressionMatch m = twelve.match(text); m.hasMatch()) {
        const int hour = m.captured(1).toInt();
        if (hour < 1 || hour > 12)
            return std::nullopt;
        const bool pm = m.captured(4).compare(QLatin1String("p"), Qt::CaseInsensitive) == 0;
        return QTime(hour % 12 + (pm ? 12 : 0), m.captured(2).toInt());
    }
    return std::nullopt;
}

void check(const QString &text)
{
    const std::optional<QTime> time = ReminderTime::read(text);
    FUZZ_CHECK(time == expected(text));
    // Blanks around the text change nothing.
    FUZZ_CHECK(ReminderTime::read(QStringLiteral("  ") + text + QLatin1Char(' ')) == time);
    if (!time)
        return;
    FUZZ_CHECK(time->isValid());
    FUZZ_CHECK(time->second() == 0 && time->msec() == 0);
    // The form the editor shows reads back as the same minute.
    const QString shown = DateText::reminderTimeText(*time);
    const std::optional<QTime> again = ReminderTime::read(shown);
    FUZZ_CHECK(again && *again == *time);
    const QTime saved = ReminderTime::savedMinute(*time);
    FUZZ_CHECK(saved.isValid() && saved >= QTime(0, 1));
    FUZZ_CHECK(saved == *time || *time == QTime(0, 0));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const auto *bytes = reinterpret_cast<const char *>(data);
    check(QString::fromUtf8(bytes, qsizetype(size)));
    // The same bytes as UTF-16, lone surrogates and all, as a text box may hold.
    QString units(qsizetype(size / sizeof(char16_t)), Qt::Uninitialized);
    std::memcpy(units.data(), data, size_t(units.size()) * sizeof(char16_t));
    check(units);
    return 0;
}
