/*
 * Runs the --export-ics, --export-csv and --import-ics commands against the task file and turns
 * the outcome into an exit code: 0 done, 1 failed, 2 bad command line. run checks the problem text
 * and the date range before opening the database, then uses one connection for the chosen mode.
 * IcsError, FileError and DbError are caught and reported on err.
 */
#include "app/FileCommand.h"

#include "app/CommandLine.h"
#include "ical/IcsExport.h"
#include "ical/IcsImport.h"
#include "platform/FileOps.h"
#include "store/Connection.h"
#include "store/DbError.h"
#include "store/TaskExport.h"

#include <QDateTime>
#include <QDir>
#include <QRegularExpression>
#include <sqlite3.h>

namespace FileCommand {

namespace {

std::optional<QDate> isoDate(const QString &text)
{
    // The pattern pins the text to exactly four, two and two digits, and isValid rejects days that
    // do not exist: "2024-2-05" fails the pattern, "2024-02-30" fails the date.
    static const QRegularExpression shape(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    const QDate date = QDate::fromString(text, Qt::ISODate);
    if (!shape.match(text).hasMatch() || !date.isValid())
        return std::nullopt;
    return date;
}

QString tasksText(qint64 n)
{
    // Singular only for exactly one: 0 gives "0 tasks".
    return n == 1 ? QStringLiteral("1 task") : QStringLiteral("%1 tasks").arg(n);
}

QDateTime wallClockNow()
{
    const QDateTime now = QDateTime::currentDateTime();
    // The local wall-clock time, cut to the minute and labelled UTC without conversion: 18:04:37
    // local becomes 18:04 UTC.
    return QDateTime(now.date(), QTime(now.time().hour(), now.time().minute()), Qt::UTC);
}

} // namespace

int run(const CommandLine &line, const QString &databasePath, QTextStream &out, QTextStream &err)
{
    if (!line.problem.isEmpty()) {
        err << "dayloom: " << line.problem << Qt::endl;
        return badCommandLine;
    }
    std::optional<IcsExport::Range> range;
    // Only --from decides whether a range is used; once it is given, an empty --to fails the shape
    // check and ends with a bad command line.
    if (!line.from.isEmpty()) {
        const std::optional<QDate> from = isoDate(line.from);
        const std::optional<QDate> to = isoDate(line.to);
        if (!from || !to) {
            // Names the first bad date: the --from text when that failed, otherwise the --to text.
            err << "dayloom: dates are written YYYY-MM-DD: " << (from ? line.to : line.from) << Qt::endl;
            return badCommandLine;
        }
        if (*from > *to) {
            err << "dayloom: --from is after --to" << Qt::endl;
            return badCommandLine;
        }
        range = IcsExport::Range{*from, *to};
    }
    const QString file = QDir::toNativeSeparators(line.file);
    try {
        Connection connection = Connection::open(databasePath);
        // A window of Dayloom may hold the file for a moment: SQLite retries.
        sqlite3_busy_timeout(connection.handle(), busyWaitMs);
        switch (line.mode) {
        case CommandLine::Mode::ExportIcs: {
            const IcsExport::File written =
                IcsExport::file(connection, range, wallClockNow(), QDateTime::currentDateTimeUtc());
            FileOps::writeReplacing(line.file, written.bytes);
            out << "Exported " << tasksText(written.tasks) << " to " << file << "." << Qt::endl;
            return ok;
        }
        case CommandLine::Mode::ExportCsv: {
            const TaskExport::File written = TaskExport::file(connection, range->from, range->to);
            FileOps::writeReplacing(line.file, written.bytes);
            out << "Exported " << tasksText(written.tasks) << " to " << file << "." << Qt::endl;
            return ok;
        }
        case CommandLine::Mode::ImportIcs: {
            const IcsImport::Result result = IcsImport::runFile(connection, line.file);
            out << result.line() << Qt::endl;
            for (const QString &reason : result.reasons)
                err << "dayloom: skipped " << reason << Qt::endl;
            return ok;
        }
        // Sync and the window mode are not handled here and count as a bad command line.
        default:
            return badCommandLine;
        }
    } catch (const IcsError &error) {
        err << "dayloom: " << file << ": " << error.reason() << Qt::endl;
    } catch (const FileError &error) {
        err << "dayloom: " << error.description() << Qt::endl;
    } catch (const DbError &error) {
        // Still busy or locked after the wait; with busyWaitMs at 5000 the message says 5 seconds.
        if (error.primaryCode() == SQLITE_BUSY || error.primaryCode() == SQLITE_LOCKED)
            err << "dayloom: the task file stayed busy for " << busyWaitMs / 1000 << " seconds; nothing was changed ("
                << error.description() << ")" << Qt::endl;
        else
            err << "dayloom: " << QDir::toNativeSeparators(databasePath) << ": " << error.description() << " (error "
                << error.code() << ")" << Qt::endl;
    }
    // Each caught error ends here with exit code 1, after its line on err.
    return failed;
}

} // namespace FileCommand
