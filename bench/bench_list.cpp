// The task list at 100,000 tasks: filtering by a word about 1% of them
// contain, against a full grid reload; the Subject sort in the user's
// order, against the same sort by stored bytes.
#include "BenchContext.h"
#include "BenchSuites.h"
#include "ResultTable.h"

#include "app/TaskListCells.h"
#include "app/frmTaskManager.h"
#include "store/Connection.h"
#include "store/Sql.h"

#include <QLineEdit>
#include <algorithm>
#include <cstring>
#include <numeric>

namespace ListBench {

namespace {

// "#12" is in the subjects #12, #120..#129, #1200..#1299 and #12000..#12999.
const QString rareWord = QStringLiteral("#12");

// Each timed step narrows the full list to the tasks holding rareWord; clearing the filter first,
// with the clock paused, means every timed step starts from all 100,000 rows shown, not from the
// list the previous step left.
void filterTasks(benchmark::State &state, const QString &programDir)
{
    BenchContext bench(programDir);
    frmTaskManager window(bench.context);
    if (!window.Form_Load()) {
        state.SkipWithError("the window did not load");
        return;
    }
    // The folded texts are made by the first filter of a session.
    window.txtFilter->setText(rareWord);
    // Run once untimed so the first timed iteration does not also pay for building the folded
    // texts.
    window.applyFilter();
    for (auto _ : state) {
        state.PauseTiming();
        window.txtFilter->setText(QString());
        window.applyFilter();
        state.ResumeTiming();
        window.txtFilter->setText(rareWord);
        window.applyFilter();
    }
    // Read after the loop, when the last filter applied was rareWord, so it counts that filter's
    // matches.
    state.counters["shown"] = double(window.taskList().shownCount());
    // The bounds bracket 1% of 100,000 (1,000); the subjects listed beside rareWord come to 1 + 10
    // + 100 + 1,000 = 1,111, inside the range.
    if (window.taskList().shownCount() < 500 || window.taskList().shownCount() > 2000)
        state.SkipWithError("the word is not in about 1% of the tasks");
}

// Only the switch to column 1 is timed; the untimed switch to column 0 before it makes the timed
// sort build its keys each time instead of reusing them.
void sortLocale(benchmark::State &state, const QString &programDir)
{
    BenchContext bench(programDir);
    Connection connection = Connection::openProgramDatabase(programDir);
    TaskListCells cells({}, bench.clock.today());
    // The cells are filled from the same list query that sortBytes reads, so both sort the same
    // rows.
    cells.reset(connection.query(Sql::taskListQuery), bench.clock.today());
    for (auto _ : state) {
        state.PauseTiming();
        cells.setSort(0, true); // the sort keys are made afresh
        state.ResumeTiming();
        cells.setSort(1, true);
    }
}

// The reference: row indices sorted by the raw UTF-8 bytes of column 1, with no locale rules.
void sortBytes(benchmark::State &state, const QString &programDir)
{
    Connection connection = Connection::openProgramDatabase(programDir);
    const ResultSet rs = connection.query(Sql::taskListQuery);
    std::vector<int> order(size_t(rs.rowCount()));
    for (auto _ : state) {
        // Refilled each iteration so every sort starts from the stored order, not from the order
        // the last sort left.
        std::iota(order.begin(), order.end(), 0);
        std::sort(order.begin(), order.end(), [&rs](int a, int b) {
            const QByteArrayView x = rs.utf8(a, 1);
            const QByteArrayView y = rs.utf8(b, 1);
            // Compares the shared prefix; when it is equal, the shorter text comes first, so "#12"
            // (3 bytes) sorts before "#120" (4 bytes).
            const int common = std::memcmp(x.data(), y.data(), size_t(std::min(x.size(), y.size())));
            if (common != 0)
                return common < 0;
            if (x.size() != y.size())
                return x.size() < y.size();
            // Equal subjects are ordered by column 5 as an integer.
            return rs.value(a, 5).toLongLong() < rs.value(b, 5).toLongLong();
        });
        // Keeps the result in use so the sort cannot be optimized away.
        benchmark::DoNotOptimize(order.data());
    }
}

} // namespace

// Registers the three benchmarks on one data folder of figureTasks tasks, then the figures that
// compare them.
void add(const BenchSets &sets, ResultTable &table)
{
    const QString dir = sets.tasks(figureTasks);
    for (auto *b : {benchmark::RegisterBenchmark("filter_tasks/100000", filterTasks, dir),
                    benchmark::RegisterBenchmark("sort_subject_locale/100000", sortLocale, dir),
                    benchmark::RegisterBenchmark("sort_subject_bytes/100000", sortBytes, dir)})
        b->Unit(benchmark::kMillisecond)->Repetitions(figureRepetitions)->ReportAggregatesOnly(true);
    // The filter passes if its time is at most 0.3 × the grid reload of the same number of tasks.
    table.addFigure({QStringLiteral("Filtering 100,000 tasks by a word in about 1% of them, grid refill included"),
                     "filter_tasks/100000", QStringLiteral("the grid reload, 100,000 tasks"),
                     {BenchNames::reload(figureTasks)}, 0.3, 0, QStringLiteral("≤ 0.3 × reload")});
    // The locale sort may take up to twice as long as the byte sort of the same rows.
    table.addFigure({QStringLiteral("Sorting 100,000 tasks by Subject in the user's order"), "sort_subject_locale/100000",
                     QStringLiteral("the same sort by stored bytes"), {"sort_subject_bytes/100000"}, 2.0, 0,
                     QStringLiteral("≤ 2 × reference")});
}

} // namespace ListBench
