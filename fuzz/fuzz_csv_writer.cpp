// The export file: tasks with any texts, stored in a real database, are
// written after a UTF-8 byte-order mark as comma-separated text that an
// RFC 4180 reader reads back field for field, a field that a spreadsheet
// would run as a formula with an apostrophe before it.

#include "CsvReader.h"
#include "FuzzCheck.h"
#include "newdb/NewDatabase.h"
#include "store/Connection.h"
#include "store/DateText.h"
#include "store/TaskExport.h"
#include "store/Transaction.h"

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>
#include <memory>

namespace {

const QDate from(2024, 1, 1);
const QDate to(2024, 12, 31);

// One database for the whole run; each input empties its task table.
Connection &database()
{
    static const std::unique_ptr<QTemporaryDir> folder = std::make_unique<QTemporaryDir>();
    static Connection connection = [] {
        const QString path = QDir(folder->path()).filePath(QStringLiteral("fuzz.mdb"));
        NewDatabase::create(path);
        return Connection::open(path);
    }();
    return connection;
}

// A stored text value: null, or any text (valid UTF-8, as Qt binds it).
QVariant storedText(FuzzedDataProvider &input)
{
    if (input.ConsumeIntegralInRange<int>(0, 7) == 0)
        return QVariant();
    const std::string bytes = input.ConsumeRandomLengthString(300);
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

// A date/time inside the exported range, mostly at a few shared minutes so
// that repeated dates are exercised. The range ends at the start of its last
// day, so a time is only given before that day.
QDateTime storedWhen(FuzzedDataProvider &input)
{
    const QDate day = from.addDays(input.ConsumeIntegralInRange<int>(0, int(from.daysTo(to)) - 1));
    const int minute = input.ConsumeBool() ? 0 : input.ConsumeIntegralInRange<int>(0, 24 * 60 - 1);
    return DateText::wallClock(day, QTime(minute / 60, minute % 60));
}

QString text(const QVariant &value)
{
    return value.isNull() ? QString() : value.toString();
}

// TEXT as the file gives it back: after an apostrophe when it starts with
// =, +, -, @, a tab or a carriage return.
QString asWritten(const QString &text)
{
    static const QString formulaStarts = QStringLiteral("=+-@\t\r");
    if (!text.isEmpty() && formulaStarts.contains(text.front()))
        return QLatin1Char('\'') + text;
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    Connection &connection = database();
    QList<QStringList> expected;
    {
        Transaction transaction(connection);
        connection.execute(QStringLiteral("DELETE FROM TaskMaster"));
        const int taskCount = input.ConsumeIntegralInRange<int>(0, 4);
        for (int t = 0; t < taskCount; ++t) {
            const QDateTime due = storedWhen(input);
            // A start date is a stored date, any other text, or nothing.
            QVariant start;
            switch (input.ConsumeIntegralInRange<int>(0, 2)) {
            case 0: start = DateText::toStored(storedWhen(input)); break;
            case 1: start = storedText(input); break;
            default: break;
            }
            const QVariant subject = storedText(input);
            const QVariant notes = storedText(input);
            connection.execute(QStringLiteral("INSERT INTO TaskMaster (Subject, DueDate, StartDate, StatusId,"
                                              " CategoryId, Notes, Reminder) VALUES (?, ?, ?, 1, 1, ?, 'Off')"),
                               {subject, DateText::toStored(due), start, notes});
            const QDateTime startWhen = DateText::parseStored(text(start));
            expected << QStringList{DateText::usText(due), asWritten(text(subject)),
                                    startWhen.isValid() ? DateText::usText(startWhen) : asWritten(text(start)),
                                    NewDatabase::startingCategories().first(), NewDatabase::statuses().first(),
                                    asWritten(text(notes))};
        }
        transaction.commit();
    }

    const TaskExport::File file = TaskExport::file(connection, from, to);
    FUZZ_CHECK(file.tasks == expected.size());
    FUZZ_CHECK(file.bytes.startsWith("\xEF\xBB\xBF"));
    const std::optional<QList<QStringList>> records = CsvReader::read(file.bytes.mid(3));
    FUZZ_CHECK(records.has_value());
    // The header and one record per task, nothing after them.
    FUZZ_CHECK(records->size() == expected.size() + 1);
    FUZZ_CHECK(records->first() == TaskExport::header());
    QList<QStringList> written = records->mid(1, expected.size());
    // Tasks due at one minute may come in either order; compare as sets.
    std::sort(written.begin(), written.end());
    std::sort(expected.begin(), expected.end());
    FUZZ_CHECK(written == expected);
    return 0;
}
