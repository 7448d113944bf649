#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <functional>

// One running program per task file. A start first asks a running program
// for the same file (same canonical path, same user) to take over; only when
// none answers does it listen itself. A socket left by a killed program is
// found stale and replaced.
//
// The socket lies in a folder only this user can enter (SocketFolder), and
// each side checks that the other runs as this user, so no other user can
// take the requests or send any. A program that listens reads at most one
// short line from each client and drops one that sends more or stays
// silent, without ever waiting for it.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Outcome {
        NoneRunning, // nobody listens: this start goes on
        HandedOver,  // a running program took the request
        NoAnswer,    // something listens but did not answer in time
        Untrusted,   // no socket of this user's own could be asked: problem() says why
    };

    // The longest request line a program takes, newline included.
    static constexpr qint64 requestLimit = 1024;
    // How long a client may wait before sending its request.
    static constexpr int defaultSilenceLimitMs = 5000;

    // The socket's name for DATABASEPATH and the current user: a path in
    // the socket folder, or a pipe's name where there is no folder. Empty,
    // with PROBLEM saying why, when no folder can be trusted.
    static QString socketPath(const QString &databasePath, QString *problem = nullptr);

    explicit SingleInstance(const QString &databasePath, QObject *parent = nullptr);

    // Sends REQUEST (one line) to a running program and waits up to
    // TIMEOUTMS for its answer; ANSWER receives it.
    Outcome ask(const QString &request, int timeoutMs, QString *answer = nullptr);
    // Why the last ask() found no socket to trust, in plain words.
    QString problem() const { return m_problem; }

    // Starts answering later starts; false with the reason when that failed.
    bool listen(QString *error);
    void setSilenceLimitMs(int ms) { m_silenceLimitMs = ms; }

    // The reply to one request; call it once, at once or later.
    using Reply = std::function<void(const QString &answer)>;

signals:
    // A later start asked for REQUEST.
    void requested(const QString &request, const SingleInstance::Reply &reply);

private:
    void serve();

    QString m_name;
    QString m_problem;
    int m_silenceLimitMs = defaultSilenceLimitMs;
    QLocalServer m_server;
};
