/*
 * Gathers the times from Google Benchmark's reports and prints them as two Markdown tables.
 * ReportRuns is called by the library as results arrive and keeps one time per benchmark name, in
 * milliseconds, in m_values, beside what record() stores. The figures and scaling rows added
 * beforehand name entries in that map. print() must therefore come after the runs: any name not
 * yet in the map prints as missing, and print() then returns false.
 */
#include "ResultTable.h"

#include <QLocale>
#include <QStringList>
#include <cstdio>

void ResultTable::ReportRuns(const std::vector<Run> &runs)
{
    // The usual console output still goes out first.
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
        if (run.error_occurred)
            continue;
        // The median of the repetitions; without repetitions, the one run.
        if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
            continue;
        // Together with the median filter above, each name gets one value. With repetitions, only
        // the median aggregate is kept; without them, only the single iteration run.
        if (run.run_type == Run::RT_Iteration && run.repetitions > 1)
            continue;
        // In CPU time, steadier than wall time on a machine that is busy with
        // other work. A benchmark that times another process reports that
        // process's CPU time as its manual time.
        const bool manual = run.run_name.time_type.find("manual_time") != std::string::npos;
        const double perUnit = benchmark::GetTimeUnitMultiplier(run.time_unit);
        const double time = manual ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
        // Keyed by function_name, so a median is stored under the registered name itself. The
        // adjusted time is in the run's unit; dividing by that unit's multiplier gives seconds,
        // and ×1e3 gives milliseconds. For example, 250 in kMillisecond gives 250 / 1000 × 1000 =
        // 250 ms, and 4000 in kMicrosecond gives 4 ms.
        m_values[run.run_name.function_name] = time / perUnit * 1e3;
    }
}

std::optional<double> ResultTable::value(const std::string &name) const
{
    const auto found = m_values.find(name);
    return found == m_values.end() ? std::nullopt : std::optional<double>(found->second);
}

bool ResultTable::print() const
{
    const bool met = printFigures();
    printScaling();
    return met;
}

namespace {

// Amounts below 1 ms are shown in microseconds: 0.42 ms prints as "420.0 µs".
QString amount(double value, const QString &unit)
{
    if (unit == QLatin1String("ms") && value < 1)
        return QString::number(value * 1e3, 'f', 1) + QStringLiteral(" µs");
    return QString::number(value, 'f', 1) + QLatin1Char(' ') + unit;
}

} // namespace

bool ResultTable::printFigures() const
{
    bool met = true;
    std::printf("\n| Figure | Measured | Reference (same run) | Reference value | Ratio | Target | Result |\n"
                "|---|---|---|---|---|---|---|\n");
    for (const Figure &figure : m_figures) {
        const std::optional<double> measured = value(figure.measured);
        double reference = 0;
        QStringList parts;
        // A row is complete only if the measured value and every reference exist. Missing parts
        // count as 0 so the loop still runs, but such a row prints as "not measured" and fails the
        // whole table.
        bool complete = measured.has_value();
        for (const std::string &name : figure.references) {
            const std::optional<double> part = value(name);
            complete = complete && part.has_value();
            reference += part.value_or(0);
            parts << amount(part.value_or(0), figure.unit);
        }
        if (!complete) {
            met = false;
            std::printf("| %s | missing | %s | | | %s | not measured |\n", qPrintable(figure.figure),
                        qPrintable(figure.reference), qPrintable(figure.target));
            continue;
        }
        // For example, with factor 1.3, offset 0 and a reference of 200 ms, the figure is met when
        // measured ≤ 260 ms.
        const bool ok = *measured <= figure.factor * reference + figure.offset;
        met = met && ok;
        // Several references show their sum, e.g. "10.0 ms + 5.0 ms = 15.0 ms"; a single reference
        // shows just itself.
        const QString referenceText = parts.size() > 1 ? parts.join(QStringLiteral(" + ")) + QStringLiteral(" = ")
                + amount(reference, figure.unit)
                                                       : parts.join(QString());
        // A target that only allows an amount above the reference shows the
        // difference; the others show the ratio.
        const QString ratio = figure.factor == 1 && figure.offset != 0
            ? QStringLiteral("+") + amount(*measured - reference, figure.unit)
            : QString::number(*measured / reference, 'f', 2);
        std::printf("| %s | %s | %s | %s | %s | %s | %s |\n", qPrintable(figure.figure),
                    qPrintable(amount(*measured, figure.unit)), qPrintable(figure.reference),
                    qPrintable(referenceText), qPrintable(ratio), qPrintable(figure.target),
                    ok ? "met" : "MISSED");
    }
    return met;
}

void ResultTable::printScaling() const
{
    // With no scaling rows, the second table is left out entirely.
    if (m_scaling.empty())
        return;
    // A start's fixed part (the process, the window) shows at the smallest
    // size; its growth is the added time per added task from there on.
    const ScalingRow &smallest = m_scaling.front();
    std::printf("\n| Tasks | Bare list query | Grid reload | Reload per 1,000 tasks | Start to first paint "
                "| Start: added time per 1,000 added tasks |\n|---:|---:|---:|---:|---:|---:|\n");
    for (const ScalingRow &row : m_scaling) {
        const auto cell = [this](const std::string &name) {
            const std::optional<double> v = value(name);
            return v ? amount(*v, QStringLiteral("ms")) : QStringLiteral("missing");
        };
        const std::optional<double> reload = value(row.reload);
        const std::optional<double> start = value(row.start);
        const std::optional<double> smallestStart = value(smallest.start);
        // For example, 300 ms at 100,000 tasks gives 300 / 100 = 3.00 ms per 1,000 tasks.
        const QString reloadPer = reload ? QString::number(*reload / (row.tasks / 1000.0), 'f', 2) + QStringLiteral(" ms")
                                         : QStringLiteral("missing");
        QString startPer = QStringLiteral("(fixed part)");
        // The first row added is taken as the smallest and shows "(fixed part)". Later rows show
        // the slope from it: 400 ms at 10,000 against 100 ms at 1,000 gives 300 / 9 = 33.33 ms.
        if (row.tasks != smallest.tasks) {
            startPer = start && smallestStart
                ? QString::number((*start - *smallestStart) / ((row.tasks - smallest.tasks) / 1000.0), 'f', 2)
                    + QStringLiteral(" ms")
                : QStringLiteral("missing");
        }
        // The English locale groups the digits, e.g. 100000 prints as "100,000".
        std::printf("| %s | %s | %s | %s | %s | %s |\n", qPrintable(QLocale(QLocale::English).toString(row.tasks)),
                    qPrintable(cell(row.bare)), qPrintable(cell(row.reload)), qPrintable(reloadPer),
                    qPrintable(cell(row.start)), qPrintable(startPer));
    }
}
