#pragma once

#include <benchmark/benchmark.h>

#include <QString>
#include <map>
#include <optional>
#include <string>
#include <vector>

// Collects each benchmark's time and prints the figures against their
// references measured in the same run, as Markdown tables.
class ResultTable : public benchmark::ConsoleReporter
{
public:
    struct Figure
    {
        QString figure;
        std::string measured; // a benchmark or a recorded value
        QString reference;    // what the reference is, in words
        std::vector<std::string> references; // summed
        // Met when measured <= factor × reference + offset.
        double factor = 1;
        double offset = 0;
        QString target; // the rule above, in words
        QString unit = QStringLiteral("ms");
    };
    struct ScalingRow
    {
        int tasks;
        std::string bare, reload, start;
    };

    void ReportRuns(const std::vector<Run> &runs) override;

    // A value measured outside the benchmarks (a peak memory in MiB).
    void record(const std::string &name, double value) { m_values[name] = value; }
    std::optional<double> value(const std::string &name) const;

    void addFigure(const Figure &figure) { m_figures.push_back(figure); }
    void addScaling(const ScalingRow &row) { m_scaling.push_back(row); }

    // Prints both tables; false when a figure misses its target or is missing.
    bool print() const;

private:
    bool printFigures() const;
    void printScaling() const;

    std::map<std::string, double> m_values; // ms, or the recorded unit
    std::vector<Figure> m_figures;
    std::vector<ScalingRow> m_scaling;
};
