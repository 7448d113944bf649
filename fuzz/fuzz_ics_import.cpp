// The iCalendar import: any bytes are either refused whole (nothing
// written) or taken, every VTODO counted once as added, updated, unchanged
// or skipped; what was taken is exported and read back to the same count.
// Read a VTODO at a time, the file gives what libical's tree of the whole
// file gives: the same counts, reasons, message and rows. The lines checked
// against the bounds before libical reads the file are the lines it reads,
// and libical parses from Dayloom's line source what it parses from the
// string.

#include "FuzzCheck.h"
#include "LibicalLines.h"
#include "ical/IcsExport.h"
#include "ical/IcsImport.h"
#include "newdb/NewDatabase.h"
#include "store/Connection.h"
#include "store/TaskIdentity.h"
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

// The rows an import leaves, as text.
QString rowsOf(Connection &connection, const QByteArray &bytes)
{
    // A UID made here for a VTODO without one is random: shown as "made".
    // Before the first import taken there is no identity table.
    const bool identities = TaskIdentity::exists(connection);
    const QString uid = identities ? QStringLiteral("CASE WHEN instr(?, i.Uid) > 0 THEN i.Uid ELSE 'made' END"
                                                    " FROM TaskMaster t LEFT JOIN TaskIdentity i ON i.TaskId = t.TaskId")
                                   : QStringLiteral("'' FROM TaskMaster t");
    const ResultSet rows = connection.query(
        QStringLiteral("SELECT t.TaskId, t.Subject, t.DueDate, t.StartDate, t.CategoryId, t.StatusId, t.Notes,"
                       " t.Reminder, (SELECT group_concat(r.ReminderType || r.ReminderDateTime, ',')"
                       " FROM ReminderMaster r WHERE r.TaskId = t.TaskId), ")
            + uid + QStringLiteral(" ORDER BY t.TaskId"),
        identities ? QVariantList{QString::fromUtf8(bytes)} : QVariantList{});
    QString text;
    for (int r = 0; r < rows.rowCount(); ++r) {
        for (int c = 0; c < 10; ++c)
            text += rows.value(r, c).toString() + QLatin1Char('|');
        text += QLatin1Char('\n');
    }
    return text;
}

// What an import gives: its counts and reasons or its refusal, and the rows.
QString outcome(Connection &connection, const QByteArray &bytes, IcsImport::Reading reading)
{
    QString text;
    try {
        const IcsImport::Result r = IcsImport::run(connection, bytes, reading);
        text = QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                   .arg(r.added)
                   .arg(r.updated)
                   .arg(r.unchanged)
                   .arg(r.skipped)
                   .arg(r.otherComponents)
                   .arg(r.reasons.join(QLatin1Char('|')), r.categoriesAdded.join(QLatin1Char('|')));
    } catch (const IcsError &error) {
        text = error.reason();
    }
    return text + QLatin1Char('\n') + rowsOf(connection, bytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Connection &connection = database();
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    FUZZ_CHECK(LibicalLines::agree(bytes));
    FUZZ_CHECK(LibicalLines::parsedAlike(bytes));
    const int tasksBefore = count(connection, "TaskMaster");
    // Each input leaves the file as it found it: the outer write is rolled back.
    Transaction outer(connection);
    {
        QString whole;
        {
            Transaction undone(connection); // never committed
            whole = outcome(connection, bytes, IcsImport::Reading::Whole);
        }
        Transaction undone(connection);
        FUZZ_CHECK(outcome(connection, bytes, IcsImport::Reading::ByVtodo) == whole);
    }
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
