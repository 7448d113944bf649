#pragma once

#include <benchmark/benchmark.h>

#include <QString>
#include <map>
#include <vector>

// Collects each benchmark's time and prints figures against their references
// measured in the same run, as a Markdown table.
class ResultTable : public benchmark::ConsoleReporter
{
public:
    struct Row
    {
        QString figure;
        QString benchmark;
        QString reference;
        double target; // the largest acceptable ratio
    };

    void ReportRuns(const std::vector<Run> &runs) override;
    // Prints the table; false when a ratio misses its target.
    bool print(const std::vector<Row> &rows) const;

private:
    std::map<std::string, double> m_millis;
};
