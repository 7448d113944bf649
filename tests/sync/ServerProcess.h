#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <optional>

// A test server on 127.0.0.1 in a temporary folder of its own: started on a
// free port, waited for until it answers, stopped by its process id.
class ServerProcess
{
public:
    ServerProcess();
    ~ServerProcess();
    ServerProcess(const ServerProcess &) = delete;
    ServerProcess &operator=(const ServerProcess &) = delete;

    // A port nobody listens on just now.
    static quint16 freePort();

    QString dir() const { return m_dir.path(); }
    quint16 port() const { return m_port; }
    QUrl url() const;
    // Empty when running; otherwise what went wrong, with the server's log.
    QString problem() const { return m_problem; }
    void stop();

protected:
    void setPort(quint16 port) { m_port = port; }
    void setScheme(const QString &scheme) { m_scheme = scheme; }
    bool start(const QString &program, const QStringList &arguments);

private:
    QString log() const;

    QTemporaryDir m_dir;
    QProcess m_process;
    quint16 m_port = 0;
    QString m_scheme = QStringLiteral("http");
    QString m_problem;
};

// Debian's Radicale with its own configuration and an htpasswd user, over
// plain HTTP or HTTPS.
class RadicaleServer : public ServerProcess
{
public:
    static inline const QString user = QStringLiteral("alice");
    static inline const QString password = QStringLiteral("s3cret pass");
    // The certificate and key of an HTTPS server.
    struct Tls
    {
        QString certificateFile;
        QString keyFile;
    };
    bool start();
    // Over HTTPS; on PORT when given, so that a restart keeps the address.
    bool start(const Tls &tls, quint16 port = 0);
    // The user's folder in Radicale's file storage, for collections written
    // directly before the start.
    QString userFolder() const { return dir() + QStringLiteral("/collections/collection-root/") + user; }

private:
    bool launch(const std::optional<Tls> &tls, quint16 port);
};

// Debian's Xandikos (0.2.8: no authentication), with its default calendar.
class XandikosServer : public ServerProcess
{
public:
    bool start();
};
