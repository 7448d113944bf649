#pragma once

#include <QString>
#include <QTextStream>
#include <functional>

struct CommandLine;
class SyncScheduler;

// dayloom --sync: one sync of the database with its CalDAV task list,
// without a window; the account given on the command line is kept for the
// file first. One line on OUT, or the reason on ERR; gives the exit code.
namespace SyncCommand {

// What a command hands to a window of Dayloom open on the same file, and
// how the window answers: "0 summary" or "1 reason", one line.
inline const QString request = QStringLiteral("sync");
inline const QString requestWithYes = QStringLiteral("sync --yes");
QString answer(bool ok, const QString &text);
// In a window: takes a command's REQUEST, if it is one, and answers it once
// that sync ends; false for any other request.
bool serve(SyncScheduler *scheduler, const QString &request, const std::function<void(const QString &)> &reply);

int run(const CommandLine &line, const QString &databasePath, QTextStream &in, QTextStream &out, QTextStream &err);

} // namespace SyncCommand
