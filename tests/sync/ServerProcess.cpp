/*
 * Runs a server program with merged output going to a log file in its own temporary folder. It
 * polls the server's port until a TCP connection succeeds and stops it with terminate, then kill.
 * Subclasses must call setPort, and setScheme if needed, before the protected start, which probes
 * that port. The Radicale launcher first writes a plain htpasswd file and a configuration naming
 * port, storage and optional TLS. The Xandikos launcher only picks a port and passes it on the
 * command line.
 */
#include "ServerProcess.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

namespace {

// A loaded machine may take a while to start a Python server.
constexpr int startSeconds = 60;
// Used both for the wait after terminate and after kill, so stop can take up to 20 s.
constexpr int stopMs = 10000;

const QString logName = QStringLiteral("server.log");

} // namespace

ServerProcess::ServerProcess()
{
    // Merged so that error output also lands in the log.
    m_process.setProcessChannelMode(QProcess::MergedChannels);
}

ServerProcess::~ServerProcess()
{
    // No server outlives its object or its temporary folder.
    stop();
}

quint16 ServerProcess::freePort()
{
    QTcpServer probe;
    // The system assigns the port; the probe closes on return, leaving it free but not reserved. 0
    // means listening failed.
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

QUrl ServerProcess::url() const
{
    return QUrl(QStringLiteral("%1://127.0.0.1:%2/").arg(m_scheme).arg(m_port));
}

QString ServerProcess::log() const
{
    QFile file(m_dir.filePath(logName));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool ServerProcess::start(const QString &program, const QStringList &arguments)
{
    m_process.setStandardOutputFile(m_dir.filePath(logName));
    m_process.start(program, arguments);
    if (!m_process.waitForStarted(10000)) {
        m_problem = program + QStringLiteral(" did not start: ") + m_process.errorString();
        return false;
    }
    // Until it accepts a connection, for a bounded time.
    const QDeadlineTimer deadline(startSeconds * 1000);
    while (!deadline.hasExpired()) {
        // A server that died, e.g. from a bad configuration, ends the wait at once with its log.
        if (m_process.state() != QProcess::Running) {
            m_problem = program + QStringLiteral(" ended at start:\n") + log();
            return false;
        }
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, m_port);
        // Each try waits up to 200 ms, then pauses 100 ms, so about 200 tries fit in 60 s.
        if (probe.waitForConnected(200))
            return true;
        QThread::msleep(100);
    }
    m_problem = program + QStringLiteral(" did not answer within %1 s:\n").arg(startSeconds) + log();
    stop();
    return false;
}

void ServerProcess::stop()
{
    // A second call, such as the destructor's after an explicit stop, does nothing.
    if (m_process.state() == QProcess::NotRunning)
        return;
    // QProcess signals exactly its own child, by its process id.
    m_process.terminate();
    if (!m_process.waitForFinished(stopMs)) {
        m_process.kill();
        m_process.waitForFinished(stopMs);
    }
}

bool RadicaleServer::start()
{
    return launch(std::nullopt, 0);
}

bool RadicaleServer::start(const Tls &tls, quint16 port)
{
    return launch(tls, port);
}

bool RadicaleServer::launch(const std::optional<Tls> &tls, quint16 givenPort)
{
    // Port 0 means a fresh free port; HTTPS restarts pass the old one.
    const quint16 port = givenPort ? givenPort : freePort();
    const QString users = dir() + QStringLiteral("/users");
    QFile htpasswd(users);
    // Plain text, matching htpasswd_encryption = plain in the configuration.
    if (!htpasswd.open(QIODevice::WriteOnly) || htpasswd.write((user + QLatin1Char(':') + password + QLatin1Char('\n')).toUtf8()) < 0)
        return false;
    htpasswd.close();
    const QString config = dir() + QStringLiteral("/config");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QString ssl = tls ? QStringLiteral("ssl = True\ncertificate = %1\nkey = %2\n")
                                  .arg(tls->certificateFile, tls->keyFile)
                            : QString();
    // arg(port) fills %1; the three-string arg then fills %2, %3 and %4, putting the TLS lines
    // right after hosts.
    file.write(QStringLiteral("[server]\nhosts = 127.0.0.1:%1\n%4"
                              "[auth]\ntype = htpasswd\nhtpasswd_filename = %2\nhtpasswd_encryption = plain\n"
                              "[rights]\ntype = owner_only\n"
                              "[storage]\nfilesystem_folder = %3/collections\n"
                              "[web]\ntype = none\n"
                              "[logging]\nlevel = warning\n")
                   .arg(port)
                   .arg(users, dir(), ssl)
                   .toUtf8());
    file.close();
    // Set before start, which probes this port.
    setPort(port);
    setScheme(tls ? QStringLiteral("https") : QStringLiteral("http"));
    // Without a disk flush at every write: a test sends thousands of them.
    const QString noFlush = QStringLiteral("/usr/bin/eatmydata");
    const QStringList radicale = {QStringLiteral("/usr/bin/python3"), QStringLiteral("-m"), QStringLiteral("radicale"),
                                  QStringLiteral("--config"), config};
    // When eatmydata is installed, it runs the same command line wrapped.
    if (QFile::exists(noFlush))
        return ServerProcess::start(noFlush, radicale);
    return ServerProcess::start(radicale.first(), radicale.mid(1));
}

bool XandikosServer::start()
{
    const quint16 port = freePort();
    setPort(port);
    return ServerProcess::start(QStringLiteral("/usr/bin/xandikos"),
                                {QStringLiteral("--defaults"), QStringLiteral("-d"), dir() + QStringLiteral("/data"), QStringLiteral("-l"),
                                 QStringLiteral("127.0.0.1"), QStringLiteral("-p"), QString::number(port)});
}
