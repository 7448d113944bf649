// The iCalendar import: any bytes are either refused whole (nothing
// written) or taken, every VTODO counted once as added, updated, unchanged
// or skipped; what was taken is exported and read back to the same count.

#include "FuzzCheck.h"
#include "ical/IcsExport.h"
#include "ical/IcsImport.h"
#include "newdb/NewDatabase.h"
#include "store/Connection.h"
#include "store/Transaction.h"

#include <QDir>
#include <QTemporaryDir>
#include <cstddef>
#include <cstdint>
#include <memory>

namespace {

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

int count(Connection &connection, const char *table)
{
    return connection.query(QStringLiteral("SELECT count(*) FROM ") + QLatin1String(table)).value(0, 0).toInt();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Connection &connection = database();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    const int tasksBefore = count(connection, "TaskMaster");
    // Each input leaves the file as it found it: the outer write is rolled back.
    Transaction outer(connection);
    IcsImport::Result result;
    try {
        result = IcsImport::run(connection, bytes);
    } catch (const IcsError &error) {
        FUZZ_CHECK(!error.reason().isEmpty());
        FUZZ_CHECK(count(connection, "TaskMaster") == tasksBefore);
        return 0;
    }
    FUZZ_CHECK(result.added >= 0 && result.updated >= 0 && result.skipped >= 0);
    FUZZ_CHECK(result.reasons.size() == result.skipped);
    FUZZ_CHECK(count(connection, "TaskMaster") == tasksBefore + result.added);
    const QDateTime now(QDate(2024, 1, 1), QTime(0, 0), Qt::UTC);
    const IcsExport::File file = IcsExport::file(connection, std::nullopt, now, now);
    FUZZ_CHECK(file.tasks == tasksBefore + result.added);
    const IcsImport::Result again = IcsImport::run(connection, file.bytes);
    FUZZ_CHECK(again.added == 0 && again.skipped == 0);
    FUZZ_CHECK(again.updated + again.unchanged == file.tasks);
    return 0;
}
