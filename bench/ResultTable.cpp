#include "ResultTable.h"

#include <cstdio>

void ResultTable::ReportRuns(const std::vector<Run> &runs)
{
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
        // The median of the repetitions, in CPU time: steadier than wall time
        // on a machine that is busy with other work.
        if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
            continue;
        const double perUnit = benchmark::GetTimeUnitMultiplier(run.time_unit);
        m_millis[run.run_name.function_name] = run.GetAdjustedCPUTime() / perUnit * 1e3;
    }
}

bool ResultTable::print(const std::vector<Row> &rows) const
{
    bool met = true;
    std::printf("\n| Figure | Time | Reference | Reference time | Ratio | Target |\n|---|---|---|---|---|---|\n");
    for (const Row &row : rows) {
        const auto figure = m_millis.find(row.benchmark.toStdString());
        const auto reference = m_millis.find(row.reference.toStdString());
        if (figure == m_millis.end() || reference == m_millis.end())
            continue;
        const double ratio = figure->second / reference->second;
        met = met && ratio <= row.target;
        std::printf("| %s | %.1f ms | %s | %.1f ms | %.2f | at most %.1f%s |\n", qPrintable(row.figure),
                    figure->second, qPrintable(row.reference), reference->second, ratio, row.target,
                    ratio <= row.target ? "" : " (missed)");
    }
    return met;
}
