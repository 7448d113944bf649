#include "ResultTable.h"

#include <QLocale>
#include <QStringList>
#include <cstdio>

void ResultTable::ReportRuns(const std::vector<Run> &runs)
{
    ConsoleReporter::ReportRuns(runs);
    for (const Run &run : runs) {
        if (run.error_occurred)
            continue;
        // The median of the repetitions; without repetitions, the one run.
        if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
            continue;
        if (run.run_type == Run::RT_Iteration && run.repetitions > 1)
            continue;
        // In CPU time, steadier than wall time on a machine that is busy with
        // other work. A benchmark that times another process reports that
        // process's CPU time as its manual time.
        const bool manual = run.run_name.time_type.find("manual_time") != std::string::npos;
        const double perUnit = benchmark::GetTimeUnitMultiplier(run.time_unit);
        const double time = manual ? run.GetAdjustedRealTime() : run.GetAdjustedCPUTime();
        m_values[run.run_name.function_name] = time / perUnit * 1e3;
    }
}

std::optional<double> ResultTable::value(const std::string &name) const
{
    const auto found = m_values.find(name);
    return found == m_values.end() ? std::nullopt : std::optional<double>(found->second);
}

void ResultTable::addScaling(const ScalingRow &row, const std::string &floor)
{
    m_scaling.push_back(row);
    m_floor = floor;
}

bool ResultTable::print() const
{
    const bool met = printFigures();
    printScaling();
    return met;
}

namespace {

QString amount(double value, const QString &unit)
{
    if (unit == QLatin1String("ms") && value < 1)
        return QString::number(value * 1e3, 'f', 1) + QStringLiteral(" µs");
    return QString::number(value, 'f', 1) + QLatin1Char(' ') + unit;
}

QString target(const ResultTable::Figure &figure)
{
    QString text = QStringLiteral("≤ ");
    if (figure.factor != 1 || figure.offset == 0)
        text += QString::number(figure.factor, 'g', 3) + QStringLiteral(" × ");
    text += figure.references.size() > 1 ? QStringLiteral("(sum)") : QStringLiteral("reference");
    if (figure.offset != 0)
        text += QStringLiteral(" + ") + QString::number(figure.offset, 'g', 4) + QLatin1Char(' ') + figure.unit;
    return text;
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
                        qPrintable(figure.reference), qPrintable(target(figure)));
            continue;
        }
        const bool ok = *measured <= figure.factor * reference + figure.offset;
        met = met && ok;
        const QString referenceText = parts.size() > 1 ? parts.join(QStringLiteral(" + ")) + QStringLiteral(" = ")
                + amount(reference, figure.unit)
                                                       : parts.join(QString());
        std::printf("| %s | %s | %s | %s | %.2f | %s | %s |\n", qPrintable(figure.figure),
                    qPrintable(amount(*measured, figure.unit)), qPrintable(figure.reference),
                    qPrintable(referenceText), *measured / reference, qPrintable(target(figure)),
                    ok ? "met" : "MISSED");
    }
    return met;
}

void ResultTable::printScaling() const
{
    if (m_scaling.empty())
        return;
    const double floor = value(m_floor).value_or(0);
    std::printf("\n| Tasks | Bare list query | Grid reload | Reload per 1,000 tasks | Start to first paint "
                "| Start above the floor (%.1f ms) per 1,000 tasks |\n|---:|---:|---:|---:|---:|---:|\n",
                floor);
    for (const ScalingRow &row : m_scaling) {
        const double thousands = row.tasks / 1000.0;
        const auto cell = [this](const std::string &name) {
            const std::optional<double> v = value(name);
            return v ? amount(*v, QStringLiteral("ms")) : QStringLiteral("missing");
        };
        const auto perThousand = [&](const std::string &name, double minus) {
            const std::optional<double> v = value(name);
            return v ? QString::number((*v - minus) / thousands, 'f', 2) + QStringLiteral(" ms")
                     : QStringLiteral("missing");
        };
        std::printf("| %s | %s | %s | %s | %s | %s |\n", qPrintable(QLocale(QLocale::English).toString(row.tasks)),
                    qPrintable(cell(row.bare)), qPrintable(cell(row.reload)),
                    qPrintable(perThousand(row.reload, 0)), qPrintable(cell(row.start)),
                    qPrintable(perThousand(row.start, floor)));
    }
}
