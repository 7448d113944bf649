#pragma once

#include <QTextStream>

struct CommandLine;

// The file modes of the command line (--export-ics, --import-ics,
// --export-csv): no window, the database a window would use, one line on
// OUT, or the reason on ERR. Gives the exit code.
namespace FileCommand {

inline constexpr int ok = 0;
inline constexpr int failed = 1;
inline constexpr int badCommandLine = 2;

// How long a busy database is waited for before giving up.
inline constexpr int busyWaitMs = 5000;

int run(const CommandLine &line, const QString &databasePath, QTextStream &out, QTextStream &err);

} // namespace FileCommand
