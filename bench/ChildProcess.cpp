/*
 * Runs a helper program to its end and reports what the kernel charged it. run() spawns the
 * program with posix_spawn, sending its output and errors to the appended log. It then waits with
 * wait4, so the child's resource usage comes back together with its exit status. Wall time is read
 * from the monotonic clock around the spawn and the wait. peakResidentByGnuTime goes through run()
 * with /usr/bin/time -v and reads the peak from that tool's report file.
 */
#include "ChildProcess.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryFile>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <vector>

extern char **environ;

namespace ChildProcess {

namespace {

double seconds(const timeval &t)
{
    return double(t.tv_sec) + double(t.tv_usec) / 1e6;
}

double monotonicSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

} // namespace

Cost run(const QString &program, const QStringList &args, const QString &log)
{
    std::vector<QByteArray> words;
    words.push_back(program.toLocal8Bit());
    for (const QString &arg : args)
        words.push_back(arg.toLocal8Bit());
    std::vector<char *> argv;
    for (QByteArray &word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);

    const QByteArray logPath = log.toLocal8Bit();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The log is opened on descriptor 1 in append mode, so successive runs add to one log.
    posix_spawn_file_actions_addopen(&actions, 1, logPath.constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    // Descriptor 2 becomes a copy of descriptor 1. This step must come after the open, or it would
    // copy the parent's output instead of the log.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);

    Cost cost;
    const double started = monotonicSeconds();
    pid_t pid = 0;
    // argv[0] is used as the path with posix_spawn, not posix_spawnp, so PROGRAM must be a path
    // and is not searched for in PATH.
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // On a failed spawn or a failed wait, the Cost keeps its zero defaults, with succeeded false.
    if (rc != 0)
        return cost;
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        return cost;
    cost.wallSeconds = monotonicSeconds() - started;
    cost.cpuSeconds = seconds(usage.ru_utime) + seconds(usage.ru_stime);
    // On Linux, ru_maxrss is given in kilobytes, so it is stored unchanged as KiB.
    cost.peakResidentKiB = usage.ru_maxrss;
    cost.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return cost;
}

std::optional<long> peakResidentByGnuTime(const QString &program, const QStringList &args, const QString &log)
{
    const QString gnuTime = QStringLiteral("/usr/bin/time");
    if (!QFile::exists(gnuTime))
        return std::nullopt;
    QTemporaryFile report;
    if (!report.open())
        return std::nullopt;
    // The -o option sends the report to its own temporary file, keeping it apart from the
    // program's output in the log.
    if (!run(gnuTime, QStringList{QStringLiteral("-v"), QStringLiteral("-o"), report.fileName(), program} + args, log)
             .succeeded)
        return std::nullopt;
    static const QRegularExpression peak(QStringLiteral("Maximum resident set size \\(kbytes\\): (\\d+)"));
    const QRegularExpressionMatch match = peak.match(QString::fromLocal8Bit(report.readAll()));
    if (!match.hasMatch())
        return std::nullopt;
    return match.captured(1).toLong();
}

} // namespace ChildProcess
