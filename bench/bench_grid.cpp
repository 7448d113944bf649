// Reloading the task grid against stepping the same query bare through the
// SQLite C API, reading its six columns.
#include "BenchContext.h"
#include "BenchSuites.h"
#include "ResultTable.h"

#include "app/frmTaskManager.h"
#include "platform/FlexGrid.h"
#include "store/Sql.h"

#include <sqlite3.h>

namespace GridBench {

namespace {

// Reads what the grid shows: the text and length of columns 0 to 4, plus column 5 as an integer.
// These are summed into bytes, which DoNotOptimize keeps from being optimized away.
void stepListBare(benchmark::State &state, const QString &programDir)
{
    Connection connection = Connection::openProgramDatabase(programDir);
    const QByteArray sql = Sql::taskListQuery.toUtf8();
    size_t rows = 0;
    for (auto _ : state) {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(connection.handle(), sql.constData(), int(sql.size()), &stmt, nullptr);
        size_t bytes = 0;
        // rows is reset each iteration, so the counter reports one pass and not a running total.
        rows = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            // Non-null text adds its length plus 1: "Call" adds 4 + 1 = 5, while NULL adds 0.
            for (int c = 0; c < 5; ++c)
                bytes += size_t(sqlite3_column_bytes(stmt, c)) + (sqlite3_column_text(stmt, c) ? 1 : 0);
            bytes += size_t(sqlite3_column_int64(stmt, 5));
            ++rows;
        }
        sqlite3_finalize(stmt);
        benchmark::DoNotOptimize(bytes);
    }
    state.counters["rows"] = double(rows);
}

// Loads the window once, outside timing. Each iteration then times a fresh run of the list query
// together with PopulateFlexGrid filling the grid.
void reloadGrid(benchmark::State &state, const QString &programDir)
{
    BenchContext bench(programDir);
    frmTaskManager window(bench.context);
    if (!window.Form_Load()) {
        state.SkipWithError("the window did not load");
        return;
    }
    for (auto _ : state) {
        if (!window.PopulateFlexGrid(window.MSFlexGrid1, window.MainConnection.query(Sql::taskListQuery)))
            state.SkipWithError("the fill failed");
    }
    // One row is subtracted from the grid's count, so the counter can stand beside the bare
    // benchmark's rows.
    state.counters["rows"] = double(window.MSFlexGrid1->rows() - 1);
}

} // namespace

void add(const BenchSets &sets, ResultTable &table)
{
    // sets.tasks builds a set on first use, here at registration, so no build falls inside a timed
    // run.
    for (const int tasks : scalingSizes) {
        const QString dir = sets.tasks(tasks);
        auto *bare = benchmark::RegisterBenchmark(BenchNames::bareList(tasks).c_str(), stepListBare, dir);
        auto *reload = benchmark::RegisterBenchmark(BenchNames::reload(tasks).c_str(), reloadGrid, dir);
        for (auto *b : {bare, reload}) {
            b->Unit(benchmark::kMillisecond)->Repetitions(repetitionsFor(tasks))->ReportAggregatesOnly(true);
            // Million-row runs use one iteration per repetition instead of letting the library
            // choose a count.
            if (tasks >= 1000000)
                b->Iterations(1);
        }
    }
    // Taken at 100,000 tasks: met when the reload takes at most 1.5 × the bare query.
    table.addFigure({QStringLiteral("Reloading the grid, 100,000 tasks (list query and PopulateFlexGrid)"),
                     BenchNames::reload(figureTasks),
                     QStringLiteral("the list query stepped bare, six columns read"),
                     {BenchNames::bareList(figureTasks)}, 1.5, 0, QStringLiteral("≤ 1.5 × reference")});
}

} // namespace GridBench
