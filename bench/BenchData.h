#pragma once

#include <QString>

// Data sets for the benchmarks, made once and kept in the bench folder.
namespace BenchData {

// A program folder holding a TaskDetails.mdb with TASKS tasks: realistic
// subjects and notes over the categories and the five statuses.
QString taskDatabase(const QString &root, int tasks);

} // namespace BenchData
