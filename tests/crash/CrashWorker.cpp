// dayloom-crashworker DATABASE LOG SEED BACKUP: writes to DATABASE through the
// program's store code, one random operation after another, until it is
// killed. Each operation is written to LOG before it starts ("B" and the
// operation) and again once it has committed ("C"), each line flushed to the
// disk, so the test that kills the worker knows what it promised. BACKUP is
// a Dayloom database file that the series restores now and then.

#include "CrashWorkload.h"
#include "store/Connection.h"

#include <QElapsedTimer>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A worker that outlives its test stops by itself.
constexpr qint64 longestRunMs = 60000;

void writeLine(int fd, const QByteArray &line)
{
    const QByteArray bytes = line + '\n';
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            throw std::runtime_error("cannot write the log");
        done += n;
    }
    if (::fsync(fd) != 0)
        throw std::runtime_error("cannot flush the log");
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s DATABASE LOG SEED BACKUP\n", argv[0]);
        return 2;
    }
    try {
        Connection connection = Connection::open(QString::fromLocal8Bit(argv[1]));
        const int log = ::open(argv[2], O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (log < 0)
            throw std::runtime_error("cannot open the log");
        QRandomGenerator random(quint32(QByteArray(argv[3]).toULong()));
        const QString backup = QString::fromLocal8Bit(argv[4]);
        std::puts("ready");
        std::fflush(stdout);
        QElapsedTimer running;
        running.start();
        for (qint64 sequence = 0; running.elapsed() < longestRunMs; ++sequence) {
            const QJsonObject operation = CrashWorkload::next(connection, random, sequence, backup);
            writeLine(log, "B " + QJsonDocument(operation).toJson(QJsonDocument::Compact));
            CrashWorkload::apply(connection, operation);
            writeLine(log, "C");
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "crash worker: %s\n", e.what());
        return 1;
    }
    return 0;
}
