#pragma once

#include <QDateTime>
#include <QString>

// Data sets for the benchmarks, made once and kept under a data folder.
// Each is a program folder holding a TaskDetails.mdb.
namespace BenchData {

// TASKS tasks with realistic subjects and notes over ten categories and the
// five statuses, due over two years.
QString taskDatabase(const QString &root, int tasks);

// TASKS tasks whose reminders are on, each with a daily chain of
// ROWSPERTASK reminder rows at a half hour of the working day (07:00 to
// 19:30). Every chain goes on past tickStart(), so from there until 07:00
// the next morning nothing is due and the start-up catch-up adds nothing.
QString reminderDatabase(const QString &root, int tasks, int rowsPerTask);

// An evening minute inside the reminder chains; ticks from here on find
// nothing due for eleven hours.
QDateTime tickStart();

// A fresh copy of the database in DATADIR, in a folder of its own under
// SCRATCHROOT, for benchmarks that write.
QString scratchCopy(const QString &dataDir, const QString &scratchRoot);

} // namespace BenchData
