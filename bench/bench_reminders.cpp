// One reminder tick with nothing due, over 1,000,000 reminder rows, against
// the same range query stepped bare and against the same tick over 1,000 rows.
#include "BenchContext.h"
#include "BenchSuites.h"
#include "ResultTable.h"

#include "app/frmTaskManager.h"
#include "store/ReminderStore.h"
#include "store/Sql.h"

#include <sqlite3.h>

namespace ReminderBench {

namespace {

// Ticks a minute apart from the evening of BenchData::tickStart() on; they
// stay inside the hours in which nothing is due.
constexpr int ticksPerRun = 600;

void tick(benchmark::State &state, const QString &programDir)
{
    BenchContext bench(programDir);
    bench.clock.set(BenchData::tickStart());
    frmTaskManager window(bench.context);
    if (!window.Form_Load()) {
        state.SkipWithError("the window did not load");
        return;
    }
    for (auto _ : state) {
        bench.clock.advanceSecs(60);
        window.Timer1_Timer();
    }
    // Every tick examined its minute, and none found a reminder due.
    if (window.reminderPoll().lastExamined() != BenchData::tickStart().addSecs(60 * ticksPerRun))
        state.SkipWithError("the ticks did not examine one minute each");
    if (!window.openReminders().isEmpty() || bench.dialogs.messages > 0)
        state.SkipWithError("a tick found a reminder due, or failed");
}

void stepDueBare(benchmark::State &state, const QString &programDir)
{
    Connection connection = Connection::openProgramDatabase(programDir);
    ReminderStore::ensureTables(connection); // as the program's first tick makes them
    const QByteArray sql = Sql::dueRemindersQuery.toUtf8();
    // The same minutes as the ticks, as stored texts made beforehand.
    std::vector<QByteArray> minutes;
    for (int i = 0; i <= ticksPerRun; ++i)
        minutes.push_back(DateText::toStored(BenchData::tickStart().addSecs(60 * i)).toUtf8());
    size_t next = 0;
    size_t rows = 0;
    for (auto _ : state) {
        const QByteArray &from = minutes[next];
        const QByteArray &until = minutes[next + 1];
        next = (next + 1) % ticksPerRun;
        sqlite3_stmt *stmt = nullptr;
        sqlite3_prepare_v2(connection.handle(), sql.constData(), int(sql.size()), &stmt, nullptr);
        sqlite3_bind_text(stmt, 1, from.constData(), int(from.size()), SQLITE_STATIC);
        sqlite3_bind_text(stmt, 2, until.constData(), int(until.size()), SQLITE_STATIC);
        while (sqlite3_step(stmt) == SQLITE_ROW)
            ++rows;
        sqlite3_finalize(stmt);
    }
    if (rows > 0)
        state.SkipWithError("the query found a reminder due");
}

} // namespace

void add(const BenchSets &sets, ResultTable &table)
{
    const QString large = BenchData::scratchCopy(BenchData::reminderDatabase(sets.dataRoot, 10000, 100), sets.scratchRoot);
    const QString small = BenchData::scratchCopy(BenchData::reminderDatabase(sets.dataRoot, 10, 100), sets.scratchRoot);
    benchmark::RegisterBenchmark("reminder_due_query_bare/1000000", stepDueBare, large)
        ->Unit(benchmark::kMicrosecond)
        ->Repetitions(figureRepetitions)
        ->ReportAggregatesOnly(true);
    for (const auto &[name, dir] : {std::pair{"reminder_tick/1000000", large}, std::pair{"reminder_tick/1000", small}}) {
        benchmark::RegisterBenchmark(name, tick, dir)
            ->Unit(benchmark::kMicrosecond)
            ->Iterations(ticksPerRun)
            ->Repetitions(figureRepetitions)
            ->ReportAggregatesOnly(true);
    }
    table.addFigure({QStringLiteral("One reminder tick, 1,000,000 reminder rows, nothing due"),
                     "reminder_tick/1000000", QStringLiteral("the same range query stepped bare"),
                     {"reminder_due_query_bare/1000000"}, 2.0, 0, QStringLiteral("≤ 2.0 × reference")});
    table.addFigure({QStringLiteral("One reminder tick, 1,000,000 reminder rows, nothing due"),
                     "reminder_tick/1000000", QStringLiteral("the same tick over 1,000 reminder rows"),
                     {"reminder_tick/1000"}, 1.5, 0, QStringLiteral("≤ 1.5 × reference")});
}

} // namespace ReminderBench
