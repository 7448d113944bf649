// Reloading the task grid with 100,000 tasks against stepping the same query
// bare through the SQLite C API.
#include "BenchData.h"
#include "ResultTable.h"
#include "BenchContext.h"

#include "app/frmTaskManager.h"
#include "store/Sql.h"

#include <QApplication>
#include <sqlite3.h>

namespace {

QString g_programDir;

void BM_StepTaskListBare(benchmark::State &state)
{
    Connection connection = Connection::openProgramDatabase(g_programDir);
    const QByteArray sql = Sql::taskListQuery.toUtf8();
    for (auto _ : state) {
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(connection.handle(), sql.constData(), int(sql.size()), &stmt, nullptr);
        size_t bytes = 0;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            for (int c = 0; c < 5; ++c)
                bytes += size_t(sqlite3_column_bytes(stmt, c)) + (sqlite3_column_text(stmt, c) ? 1 : 0);
            bytes += size_t(sqlite3_column_int64(stmt, 5));
        }
        sqlite3_finalize(stmt);
        benchmark::DoNotOptimize(bytes);
    }
}

void BM_ReloadGrid(benchmark::State &state)
{
    BenchContext bench(g_programDir);
    frmTaskManager window(bench.context);
    if (!window.Form_Load()) {
        state.SkipWithError("the window did not load");
        return;
    }
    for (auto _ : state)
        window.PopulateFlexGrid(window.MSFlexGrid1, window.MainConnection.query(Sql::taskListQuery));
}

} // namespace

BENCHMARK(BM_StepTaskListBare)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_ReloadGrid)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QString root = argc > 1 && argv[argc - 1][0] != '-' ? QString::fromLocal8Bit(argv[--argc]) : QStringLiteral("bench-data");
    g_programDir = BenchData::taskDatabase(root, 100000);
    benchmark::Initialize(&argc, argv);
    ResultTable table;
    benchmark::RunSpecifiedBenchmarks(&table);
    const bool met = table.print({{QStringLiteral("reloading the grid, 100,000 tasks"), QStringLiteral("BM_ReloadGrid"),
                                   QStringLiteral("BM_StepTaskListBare"), 2.0}});
    return met ? 0 : 1;
}
