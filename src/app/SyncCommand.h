#pragma once

#include <QTextStream>

struct CommandLine;

// dayloom --sync: one sync of the database with its CalDAV task list,
// without a window; the account given on the command line is kept for the
// file first. One line on OUT, or the reason on ERR; gives the exit code.
namespace SyncCommand {

int run(const CommandLine &line, const QString &databasePath, QTextStream &in, QTextStream &out, QTextStream &err);

} // namespace SyncCommand
