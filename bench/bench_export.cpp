// Exporting 1,000,000 tasks to CSV through the export window, against the
// export query stepped bare, its raw fields written with one buffered write.
#include "BenchContext.h"
#include "BenchSuites.h"
#include "ResultTable.h"

#include "export/ExportToCSV.h"
#include "platform/PictureButton.h"
#include "store/Sql.h"

#include <QDateEdit>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <cstdio>
#include <sqlite3.h>
#include <string>

namespace ExportBench {

namespace {

// Every task of the data sets.
const QDate from(2025, 1, 1);
// Together with from, this spans every due date the sets hold: firstDue plus at most 729 days,
// with start dates up to 29 days earlier.
const QDate to(2028, 12, 31);

// Times only the click on Export. Making and loading the window, setting the range, removing the
// old file and checking the result all happen with timing paused.
void exportWindow(benchmark::State &state, const QString &programDir, const QString &output)
{
    BenchContext bench(programDir);
    // The save dialog answers with OUTPUT, so the export writes there without blocking.
    bench.dialogs.savePath = output;
    QWidget owner;
    for (auto _ : state) {
        state.PauseTiming();
        // A QPointer becomes null if the window is deleted during the click, so the check below
        // never touches a deleted object.
        QPointer<ExportToCSV> window = new ExportToCSV(bench.context, &owner);
        window->Form_Load();
        window->txtFrom->setDate(from);
        window->txtTo->setDate(to);
        // A file left from the last iteration would pass the existence check, so it is removed
        // before the click.
        QFile::remove(output);
        state.ResumeTiming();
        window->btnExport->click();
        state.PauseTiming();
        // The export counts as finished when the window still exists but is no longer loaded. The
        // messages count covers the whole call, and exactly one message holds because each
        // repetition runs one iteration with a new BenchContext.
        const bool closed = window && !window->isLoaded();
        delete window.data();
        // One message: how many tasks were written where.
        if (!closed || bench.dialogs.messages != 1 || !QFileInfo::exists(output))
            state.SkipWithError("the export did not finish");
        state.ResumeTiming();
    }
    // The byte count is the size of the file written by the last iteration.
    state.counters["bytes"] = double(QFileInfo(output).size());
}

// Runs the same query with the same bounds through the C API. It appends the six fields raw, with
// no quoting, to one string, which is written with a single fwrite.
void exportBare(benchmark::State &state, const QString &programDir, const QString &output)
{
    Connection connection = Connection::openProgramDatabase(programDir);
    const QByteArray sql = Sql::taskExportQuery.toUtf8();
    // The bounds are bound in their stored text form, converted once outside the timed loop.
    const QByteArray first = DateText::toStored(from).toUtf8();
    const QByteArray last = DateText::toStored(to).toUtf8();
    const QByteArray path = QFile::encodeName(output);
    size_t bytes = 0;
    for (auto _ : state) {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(connection.handle(), sql.constData(), int(sql.size()), &stmt, nullptr);
        // With SQLITE_STATIC, SQLite keeps pointers into first and last, so they must outlive the
        // statement; they live until the function returns.
        sqlite3_bind_text(stmt, 1, first.constData(), int(first.size()), SQLITE_STATIC);
        sqlite3_bind_text(stmt, 2, last.constData(), int(last.size()), SQLITE_STATIC);
        std::string text = "\xEF\xBB\xBF" "Due Date,Subject,Start Date,Category,Status,Notes\r\n";
        // Due date, subject, start date, category, status, notes.
        static const int columns[] = {0, 1, 2, 4, 5, 3};
        // The columns array reorders the query's columns into the header's order. Column 3 (the
        // notes) goes last, so output field 3 reads column 4.
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int i = 0; i < 6; ++i) {
                if (i > 0)
                    text += ',';
                const auto *field = reinterpret_cast<const char *>(sqlite3_column_text(stmt, columns[i]));
                // A NULL column gives a null pointer and is written as an empty field between its
                // commas.
                if (field)
                    text.append(field, size_t(sqlite3_column_bytes(stmt, columns[i])));
            }
            text += "\r\n";
        }
        sqlite3_finalize(stmt);
        FILE *file = std::fopen(path.constData(), "wb");
        if (!file || std::fwrite(text.data(), 1, text.size(), file) != text.size() || std::fclose(file) != 0)
            state.SkipWithError("the file could not be written");
        // Only the last iteration's size is reported.
        bytes = text.size();
    }
    state.counters["bytes"] = double(bytes);
}

} // namespace

void add(const BenchSets &sets, ResultTable &table)
{
    // Both benchmarks read the million-task set and write their output under scratchRoot.
    const QString dir = sets.tasks(1000000);
    const QString bareOutput = QDir(sets.scratchRoot).filePath(QStringLiteral("export-bare.csv"));
    const QString output = QDir(sets.scratchRoot).filePath(QStringLiteral("export.csv"));
    // Each repetition runs one iteration, with millionRepetitions (3) repetitions in all. Only the
    // aggregates are reported, and ResultTable keeps their median.
    benchmark::RegisterBenchmark("export_query_bare/1000000", exportBare, dir, bareOutput)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(millionRepetitions)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark("export_to_csv/1000000", exportWindow, dir, output)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->Repetitions(millionRepetitions)
        ->ReportAggregatesOnly(true);
    // The figure is met when the window's export takes at most 1.3 × the bare export's time.
    table.addFigure({QStringLiteral("Exporting 1,000,000 tasks to CSV"), "export_to_csv/1000000",
                     QStringLiteral("the export query stepped bare, raw fields, one buffered write"),
                     {"export_query_bare/1000000"}, 1.3, 0, QStringLiteral("≤ 1.3 × reference")});
}

} // namespace ExportBench
