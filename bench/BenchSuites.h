#pragma once

#include "BenchData.h"

#include <QString>
#include <vector>

class ResultTable;

// Where the benchmarks find their data and helper programs.
struct BenchSets
{
    QString dataRoot;    // the data sets, made once
    QString scratchRoot; // copies that benchmarks may change, and outputs
    QString binDir;      // the helper programs
    QString log;         // output of the helper programs

    QString tasks(int count) const { return BenchData::taskDatabase(dataRoot, count); }
};

// The task counts of the scaling table; the figures are taken at 100,000.
inline const std::vector<int> scalingSizes = {1000, 10000, 100000, 1000000};
constexpr int figureTasks = 100000;
// The start's fixed part (process, window, fonts, artwork) is taken at 1,000.
constexpr int fixedPartTasks = 1000;

// Repetitions, of which the median counts: more for the figures, which a
// busy machine sways most, fewer for the scaling sizes and the runs over a
// million rows, which take seconds each.
constexpr int figureRepetitions = 9;
constexpr int scalingRepetitions = 5;
constexpr int millionRepetitions = 3;
inline int repetitionsFor(int tasks)
{
    return tasks == figureTasks || tasks == fixedPartTasks ? figureRepetitions : tasks >= 1000000 ? millionRepetitions : scalingRepetitions;
}

// Each suite registers its benchmarks and adds its figures to the table.
namespace GridBench { void add(const BenchSets &sets, ResultTable &table); }
namespace StartBench {
void add(const BenchSets &sets, ResultTable &table);
// Peak memory, measured after the timed benchmarks.
void measureMemory(const BenchSets &sets, ResultTable &table);
}
namespace ReminderBench { void add(const BenchSets &sets, ResultTable &table); }
namespace SaveBench { void add(const BenchSets &sets, ResultTable &table); }
namespace ExportBench { void add(const BenchSets &sets, ResultTable &table); }
namespace IcalBench { void add(const BenchSets &sets, ResultTable &table); }
namespace ListBench { void add(const BenchSets &sets, ResultTable &table); }

// Benchmark names shared between suites.
namespace BenchNames {
inline std::string bareList(int tasks) { return "bare_list_query/" + std::to_string(tasks); }
inline std::string reload(int tasks) { return "grid_reload/" + std::to_string(tasks); }
inline std::string start(int tasks) { return "start_to_first_paint/" + std::to_string(tasks); }
inline const std::string floorStart = "minimal_qt_start_to_first_paint";
inline const std::string labelFloorStart = "minimal_qt_with_label_start_to_first_paint";
} // namespace BenchNames
