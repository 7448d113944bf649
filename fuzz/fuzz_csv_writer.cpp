// The export file: tasks with any texts are written as comma-separated text
// that an RFC 4180 reader reads back field for field, the notes with every
// comma made a blank.

#include "CsvReader.h"
#include "FuzzCheck.h"
#include "store/CsvWriter.h"
#include "store/DateText.h"
#include "store/TaskExport.h"

#include <QString>
#include <cstddef>
#include <cstdint>
#include <fuzzer/FuzzedDataProvider.h>

namespace {

// Columns as the export query returns them.
const QStringList queryColumns = {QStringLiteral("DueDate"), QStringLiteral("Subject"), QStringLiteral("StartDate"),
                                  QStringLiteral("Notes"),   QStringLiteral("Category"), QStringLiteral("Status"),
                                  QStringLiteral("Reminder"), QStringLiteral("TaskId")};

// A stored value: null, or text as SQLite hands it back (valid UTF-8).
QVariant storedValue(FuzzedDataProvider &input)
{
    if (input.ConsumeIntegralInRange<int>(0, 7) == 0)
        return QVariant();
    const std::string bytes = input.ConsumeRandomLengthString(300);
    return QString::fromUtf8(bytes.data(), qsizetype(bytes.size()));
}

QString text(const QVariant &value)
{
    return value.isNull() ? QString() : value.toString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider input(data, size);
    const int taskCount = input.ConsumeIntegralInRange<int>(0, 4);
    std::vector<QVariant> cells;
    for (int t = 0; t < taskCount; ++t) {
        for (int c = 0; c < queryColumns.size(); ++c)
            cells.push_back(c == queryColumns.size() - 1 ? QVariant(qint64(t + 1)) : storedValue(input));
    }
    const ResultSet tasks(queryColumns, cells);
    const QList<QStringList> rows = TaskExport::rows(tasks);
    FUZZ_CHECK(rows.size() == taskCount);

    const std::optional<QList<QStringList>> records = CsvReader::read(CsvWriter::document(TaskExport::header(), rows));
    FUZZ_CHECK(records.has_value());
    // The header, one record per task, and the empty last line.
    FUZZ_CHECK(records->size() == taskCount + 2);
    FUZZ_CHECK(records->first() == TaskExport::header());
    FUZZ_CHECK(records->last() == QStringList{QString()});
    for (int t = 0; t < taskCount; ++t) {
        const QStringList &record = records->at(t + 1);
        FUZZ_CHECK(record.size() == 6);
        FUZZ_CHECK(record[1] == text(tasks.value(t, 1)));
        FUZZ_CHECK(record[3] == text(tasks.value(t, 4)));
        FUZZ_CHECK(record[4] == text(tasks.value(t, 5)));
        QString notes = text(tasks.value(t, 3));
        notes.replace(QLatin1Char(','), QLatin1Char(' '));
        FUZZ_CHECK(record[5] == notes);
        FUZZ_CHECK(!record[5].contains(QLatin1Char(',')));
        // A date is written in its US form; any other stored text as it is.
        for (const int column : {0, 2}) {
            const QString stored = text(tasks.value(t, column));
            const QDateTime when = DateText::parseStored(stored);
            FUZZ_CHECK(record[column] == (when.isValid() ? DateText::usText(when) : stored));
        }
    }
    return 0;
}
