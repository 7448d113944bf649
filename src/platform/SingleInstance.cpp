#include "platform/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QPointer>

namespace {

QString canonical(const QString &path)
{
    const QFileInfo file(path);
    const QString existing = file.canonicalFilePath();
    if (!existing.isEmpty())
        return existing;
    // Not made yet: its folder may exist already.
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? QDir::cleanPath(file.absoluteFilePath()) : QDir(folder).filePath(file.fileName());
}

QString userName()
{
    QString user = qEnvironmentVariable("USER");
    if (user.isEmpty())
        user = qEnvironmentVariable("USERNAME");
    if (user.isEmpty())
        user = QDir::homePath();
    return user;
}

} // namespace

QString SingleInstance::serverName(const QString &databasePath)
{
    const QByteArray key = (userName() + QLatin1Char('\n') + canonical(databasePath)).toUtf8();
    const QByteArray digest = QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24);
    return QStringLiteral("dayloom-") + QString::fromLatin1(digest);
}

SingleInstance::SingleInstance(const QString &databasePath, QObject *parent)
    : QObject(parent)
    , m_name(serverName(databasePath))
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::serve);
}

SingleInstance::Outcome SingleInstance::ask(const QString &request, int timeoutMs, QString *answer) const
{
    QLocalSocket socket;
    socket.connectToServer(m_name);
    if (!socket.waitForConnected(timeoutMs)) {
        // No socket, or one that nobody holds any more (a killed program).
        if (socket.error() == QLocalSocket::ServerNotFoundError
            || socket.error() == QLocalSocket::ConnectionRefusedError)
            return Outcome::NoneRunning;
        return Outcome::NoAnswer;
    }
    socket.write(request.toUtf8() + '\n');
    if (!socket.waitForBytesWritten(timeoutMs))
        return Outcome::NoAnswer;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs))
            return Outcome::NoAnswer;
    }
    if (answer)
        *answer = QString::fromUtf8(socket.readLine()).trimmed();
    return Outcome::HandedOver;
}

bool SingleInstance::listen(QString *error)
{
    if (m_server.listen(m_name))
        return true;
    if (m_server.serverError() == QAbstractSocket::AddressInUseError) {
        // Left by a program that did not end in order: nobody answered on it.
        QLocalServer::removeServer(m_name);
        if (m_server.listen(m_name))
            return true;
    }
    if (error)
        *error = m_server.errorString();
    return false;
}

void SingleInstance::serve()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine())
                return;
            const QString request = QString::fromUtf8(socket->readLine()).trimmed();
            const QPointer<QLocalSocket> client(socket);
            emit requested(request, [client](const QString &answer) {
                if (!client)
                    return;
                client->write(answer.toUtf8() + '\n');
                client->flush();
                client->disconnectFromServer();
            });
        });
    }
}
