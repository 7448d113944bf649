// The whole dayloom process from its start to the first paint of its main
// window, against a minimal Qt program that shows one window and ends at its
// first paint; and the peak memory of both.
#include "BenchSuites.h"
#include "ChildProcess.h"
#include "ResultTable.h"

#include <QDir>
#include <QFile>
#include <algorithm>

namespace StartBench {

namespace {

const QString launcherName = QStringLiteral("dayloom-firstpaint");
const QString floorName = QStringLiteral("bench_floor");
const QString labelFloorName = QStringLiteral("bench_floor_label");

// The launcher finds its database beside itself, as dayloom does: a copy of
// it goes into the program folder.
QString launcherIn(const BenchSets &sets, const QString &programDir)
{
    // Any old copy is removed first, as QFile::copy does not overwrite an existing file.
    const QString copy = QDir(programDir).filePath(launcherName);
    QFile::remove(copy);
    if (!QFile::copy(QDir(sets.binDir).filePath(launcherName), copy))
        qFatal("cannot copy the launcher into %s", qPrintable(programDir));
    return copy;
}

// Each iteration starts the program once; its CPU seconds become the benchmark's manual time, and
// its wall seconds are summed and reported per iteration as wall_ms, so walls of 0.2 s and 0.4 s
// give 300 ms.
void timeProcess(benchmark::State &state, const QString &program, const QString &log)
{
    double wall = 0;
    for (auto _ : state) {
        const ChildProcess::Cost cost = ChildProcess::run(program, {}, log);
        // One failed start ends the benchmark, not just the iteration.
        if (!cost.succeeded) {
            state.SkipWithError("the program failed; see the log");
            return;
        }
        state.SetIterationTime(cost.cpuSeconds);
        wall += cost.wallSeconds;
    }
    state.counters["wall_ms"] = benchmark::Counter(wall * 1e3, benchmark::Counter::kAvgIterations);
}

// Three runs under GNU time; failed measurements are dropped, and the middle of the sorted rest is
// taken (index size/2, so of two values the larger). The result is in MiB, or -1 when no run gave
// a value.
double medianPeakMiB(const QString &program, const QString &log)
{
    std::vector<long> peaks;
    for (int i = 0; i < 3; ++i) {
        if (const std::optional<long> kib = ChildProcess::peakResidentByGnuTime(program, {}, log))
            peaks.push_back(*kib);
    }
    if (peaks.empty())
        return -1;
    std::sort(peaks.begin(), peaks.end());
    return double(peaks[peaks.size() / 2]) / 1024.0;
}

} // namespace

void add(const BenchSets &sets, ResultTable &table)
{
    // The two minimal programs run straight from the binary folder; only the launcher needs a copy
    // beside a database.
    const QString floor = QDir(sets.binDir).filePath(floorName);
    benchmark::RegisterBenchmark(BenchNames::floorStart.c_str(), timeProcess, floor, sets.log)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3)
        ->Repetitions(figureRepetitions)
        ->ReportAggregatesOnly(true);
    benchmark::RegisterBenchmark(BenchNames::labelFloorStart.c_str(), timeProcess,
                                 QDir(sets.binDir).filePath(labelFloorName), sets.log)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(3)
        ->Repetitions(figureRepetitions)
        ->ReportAggregatesOnly(true);
    // Each size gets its own launcher copy; the largest sets (1,000,000 tasks or more) start once
    // per repetition instead of twice.
    for (const int tasks : scalingSizes) {
        const QString launcher = launcherIn(sets, sets.tasks(tasks));
        benchmark::RegisterBenchmark(BenchNames::start(tasks).c_str(), timeProcess, launcher, sets.log)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(tasks >= 1000000 ? 1 : 2)
            ->Repetitions(repetitionsFor(tasks))
            ->ReportAggregatesOnly(true);
        // One scaling row ties each size to its bare query, reload and start benchmarks.
        table.addScaling({tasks, BenchNames::bareList(tasks), BenchNames::reload(tasks), BenchNames::start(tasks)});
    }
    table.addFigure({QStringLiteral("Start to first painted main window, 1,000 tasks (the fixed part of every start)"),
                     BenchNames::start(fixedPartTasks), QStringLiteral("minimal Qt program to its first paint"),
                     {BenchNames::floorStart}, 1.5, 0, QStringLiteral("≤ 1.5 × reference")});
    // A ratio limit of 1000 is never reached; these figures are printed only for information.
    table.addFigure({QStringLiteral("The same start against a minimal program with one label"),
                     BenchNames::start(fixedPartTasks),
                     QStringLiteral("the minimal Qt program's window with one label, to its first paint"),
                     {BenchNames::labelFloorStart}, 1000, 0, QStringLiteral("reported only")});
    table.addFigure({QStringLiteral("The minimal program with one label against the minimal program"),
                     BenchNames::labelFloorStart, QStringLiteral("minimal Qt program to its first paint"),
                     {BenchNames::floorStart}, 1000, 0, QStringLiteral("reported only")});
    table.addFigure({QStringLiteral("Start to first painted main window, 100,000 tasks, whole process"),
                     BenchNames::start(figureTasks),
                     QStringLiteral("minimal Qt program to its first paint, plus the bare list query"),
                     {BenchNames::floorStart, BenchNames::bareList(figureTasks)}, 1.5, 0,
                     QStringLiteral("≤ 1.5 × (floor + query)")});
    // Limit: the floor's peak plus 100 MiB, ratio 1. These two names are not benchmarks:
    // measureMemory records their values after the runs.
    table.addFigure({QStringLiteral("Peak memory with 100,000 tasks open (GNU time -v)"), "peak_memory/dayloom",
                     QStringLiteral("peak memory of the minimal Qt program"), {"peak_memory/floor"}, 1, 100,
                     QStringLiteral("≤ reference + 100 MiB"), QStringLiteral("MiB")});
}

void measureMemory(const BenchSets &sets, ResultTable &table)
{
    const double floor = medianPeakMiB(QDir(sets.binDir).filePath(floorName), sets.log);
    // Relies on add having already copied the launcher into the figureTasks folder.
    const double dayloom = medianPeakMiB(QDir(sets.tasks(figureTasks)).filePath(launcherName), sets.log);
    // Only positive values are recorded; the -1 from a failed measurement leaves the figure
    // without a value.
    if (floor > 0)
        table.record("peak_memory/floor", floor);
    if (dayloom > 0)
        table.record("peak_memory/dayloom", dayloom);
}

} // namespace StartBench
