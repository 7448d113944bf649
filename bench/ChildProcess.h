#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Runs another program to its end and reports what it cost, as the kernel
// counted it for that process.
namespace ChildProcess {

struct Cost
{
    double cpuSeconds = 0; // user and system time
    double wallSeconds = 0;
    long peakResidentKiB = 0;
    bool succeeded = false; // exited with status 0
};

// Runs PROGRAM with ARGS in the current environment; its output goes to LOG.
Cost run(const QString &program, const QStringList &args, const QString &log);

// The peak resident memory of PROGRAM as GNU time's -v reports it, in KiB;
// nothing when time is missing or the program failed.
std::optional<long> peakResidentByGnuTime(const QString &program, const QStringList &args, const QString &log);

} // namespace ChildProcess
