/*
 * Lets an instance opened on a task file hand a request to another instance already open on the
 * same file, over a local socket. socketPath names the socket from a hash of the user and the
 * canonical file path, and the constructor fixes that name. ask connects as a client, checks that
 * the peer runs as this user, then sends one line and waits for one line back. listen claims the
 * name, and serve checks each client, reads one request line and emits requested with a reply
 * callback. serve drops clients that send too much or stay silent.
 */
#include "platform/SingleInstance.h"

#include "platform/SocketFolder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <memory>
#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>
#endif

namespace {

// An answer this long without its newline is no answer.
constexpr qint64 answerLimit = 64 * 1024;

QString canonical(const QString &path)
{
    const QFileInfo file(path);
    const QString existing = file.canonicalFilePath();
    if (!existing.isEmpty())
        return existing;
    // Not made yet: its folder may exist already.
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    // A file not made yet in an existing folder keeps the resolved folder plus its own name. With
    // no such folder, the cleaned absolute path is used.
    return folder.isEmpty() ? QDir::cleanPath(file.absoluteFilePath()) : QDir(folder).filePath(file.fileName());
}

QString userName()
{
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("USERNAME");
    // With neither variable set, the home path stands in, so the key still differs between users
    // with separate homes.
    if (user.isEmpty())
        user = QDir::homePath();
    return user;
}

// Whether the program at the other end of SOCKET runs as this user. Where
// the system cannot tell (a named pipe on Windows), the pipe's own access
// rights, this user's alone, stand in.
bool peerIsThisUser(const QLocalSocket &socket)
{
#if defined(Q_OS_LINUX)
    ucred peer{};
    socklen_t size = sizeof peer;
    return ::getsockopt(int(socket.socketDescriptor()), SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0
        && peer.uid == ::geteuid();
#elif defined(Q_OS_UNIX)
    uid_t uid = 0;
    gid_t gid = 0;
    return ::getpeereid(int(socket.socketDescriptor()), &uid, &gid) == 0 && uid == ::geteuid();
#else
    Q_UNUSED(socket);
    return true;
#endif
}

void drop(QLocalSocket *client)
{
    client->abort();
    client->deleteLater();
}

} // namespace

QString SingleInstance::socketPath(const QString &databasePath, QString *problem)
{
    // The newline keeps user and path apart in the key. Only the first 24 hex digits of the
    // digest, 96 bits, go into the name.
    const QByteArray key = (userName() + QLatin1Char('\n') + canonical(databasePath)).toUtf8();
    const QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24);
    const QString name = QStringLiteral("dayloom-") + QString::fromLatin1(digest);
    const SocketFolder::Found folder = SocketFolder::locate();
    if (problem)
        *problem = folder.problem.isEmpty()
            ? QString()
            : QStringLiteral("Dayloom cannot look safely for another Dayloom open on this task file. ")
                + folder.problem;
    if (!folder.problem.isEmpty())
        return {};
    // An empty folder path leaves a bare name for Qt to place itself.
    return folder.path.isEmpty() ? name : QDir(folder.path).filePath(name);
}

SingleInstance::SingleInstance(const QString &databasePath, QObject *parent)
    : QObject(parent)
{
    m_name = socketPath(databasePath, &m_problem);
    // UserAccessOption limits the socket to this user.
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::serve);
}

SingleInstance::Outcome SingleInstance::ask(const QString &request, int timeoutMs, QString *answer)
{
    // An empty name means socketPath reported a problem.
    if (m_name.isEmpty())
        return Outcome::Untrusted;
    QLocalSocket socket;
    socket.setReadBufferSize(answerLimit);
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(timeoutMs)) {
        // No socket, or one that nobody holds any more (a killed program).
        if (socket.error() == QLocalSocket::ServerNotFoundError
            || socket.error() == QLocalSocket::ConnectionRefusedError)
            return Outcome::NoneRunning;
        if (socket.error() == QLocalSocket::SocketAccessError) {
            m_problem = QStringLiteral("The socket %1 belongs to another user.").arg(QDir::toNativeSeparators(m_name));
            return Outcome::Untrusted;
        }
        return Outcome::NoAnswer;
    }
    // Checked before a word is sent: another user's program hears nothing.
    if (!peerIsThisUser(socket)) {
        socket.abort();
        m_problem = QStringLiteral("The socket %1 is held by a program of another user; Dayloom did not use it.")
                        .arg(QDir::toNativeSeparators(m_name));
        return Outcome::Untrusted;
    }
    // A request is one UTF-8 line ending in a newline, and the answer comes back the same way,
    // trimmed.
    socket.write(request.toUtf8() + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return Outcome::NoAnswer;
    while (!socket.canReadLine()) {
        // Qt stops reading once the buffer holds answerLimit bytes, so a buffer that full with no
        // newline would never complete a line.
        if (socket.bytesAvailable() >= answerLimit || !socket.waitForReadyRead(timeoutMs))
            return Outcome::NoAnswer;
    }
    if (answer)
        *answer = QString::fromUtf8(socket.readLine()).trimmed();
    return Outcome::HandedOver;
}

bool SingleInstance::listen(QString *error)
{
    if (m_name.isEmpty()) {
        if (error)
            *error = m_problem;
        return false;
    }
    if (m_server.listen(m_name))
        return true;
    if (m_server.serverError() == QAbstractSocket::AddressInUseError) {
        // Left by a program that did not end in order: nobody answered on it.
        QLocalServer::removeServer(m_name);
        // Listens again only after removing the stale name. Any other failure reports the server's
        // error string.
        if (m_server.listen(m_name))
            return true;
    }
    if (error)
        *error = m_server.errorString();
    return false;
}

void SingleInstance::serve()
{
    while (QLocalSocket *client = m_server.nextPendingConnection()) {
        // Whatever way a client ends, its disconnect deletes it.
        connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
        if (!peerIsThisUser(*client)) {
            drop(client);
            continue;
        }
        // Qt stops reading once this much waits: a longer line is never held.
        client->setReadBufferSize(requestLimit);
        // Shared by the reader and the timer, so a request is taken only once, and a client that
        // sent one is not dropped by the timer.
        const auto taken = std::make_shared<bool>(false);
        const auto take = [this, client, taken] {
            if (*taken)
                return;
            if (!client->canReadLine()) {
                // A full buffer with no newline can never become a line, so the client is ended.
                if (client->bytesAvailable() >= requestLimit)
                    drop(client);
                return;
            }
            *taken = true;
            const QString request = QString::fromUtf8(client->readLine()).trimmed();
            // The answer may come later. Through the QPointer, a client gone by then is skipped.
            const QPointer<QLocalSocket> alive(client);
            emit requested(request, [alive](const QString &answer) {
                if (!alive)
                    return;
                alive->write(answer.toUtf8() + '\n');
                alive->flush();
                // The disconnect then triggers the deleteLater connected above.
                alive->disconnectFromServer();
            });
        };
        connect(client, &QLocalSocket::readyRead, this, take);
        // Parented to the client, so the timer goes with it.
        auto *silence = new QTimer(client); // owned by the client
        silence->setSingleShot(true);
        connect(silence, &QTimer::timeout, client, [client, taken] {
            // A request that came while the window was busy still counts.
            client->waitForReadyRead(0);
            if (!*taken)
                drop(client);
        });
        // How long a client of this user may wait before sending a whole request line.
        silence->start(m_silenceLimitMs);
    }
}
