#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <functional>

// One running program per task file. A start first asks a running program
// for the same file (same canonical path, same user) to take over; only when
// none answers does it listen itself. A socket left by a killed program is
// found stale and replaced.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Outcome {
        NoneRunning, // nobody listens: this start goes on
        HandedOver,  // a running program took the request
        NoAnswer,    // something listens but did not answer in time
    };

    // The local socket name for DATABASEPATH and the current user.
    static QString serverName(const QString &databasePath);

    explicit SingleInstance(const QString &databasePath, QObject *parent = nullptr);

    // Sends REQUEST (one line) to a running program and waits up to
    // TIMEOUTMS for its answer; ANSWER receives it.
    Outcome ask(const QString &request, int timeoutMs, QString *answer = nullptr) const;

    // Starts answering later starts; false with the reason when that failed.
    bool listen(QString *error);

    // The reply to one request; call it once, at once or later.
    using Reply = std::function<void(const QString &answer)>;

signals:
    // A later start asked for REQUEST.
    void requested(const QString &request, const SingleInstance::Reply &reply);

private:
    void serve();

    QString m_name;
    QLocalServer m_server;
};
