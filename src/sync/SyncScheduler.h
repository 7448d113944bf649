#pragma once

#include "store/Connection.h"
#include "sync/CalDavClient.h"
#include "sync/SyncEngine.h"

#include <QObject>
#include <QTimer>
#include <functional>
#include <optional>

class PasswordKeeper;

// When the database syncs: shortly after the start, a few seconds after a
// change by any program (seen through the file's data version), every
// interval of the account, and on request. One sync at a time; a request
// during one runs right after it. Offline or refused, the next occasion
// tries again: the changes wait in the file, nothing is lost.
class SyncScheduler : public QObject
{
    Q_OBJECT
public:
    struct Delays
    {
        int afterStartMs = 3000;
        int afterChangeMs = 5000;
        int changeCheckMs = 2000;
    };

    // NOW gives the wall-clock time. KEEPER outlives the scheduler.
    SyncScheduler(const QString &databasePath, PasswordKeeper &keeper, std::function<QDateTime()> now,
                  QObject *parent = nullptr);
    ~SyncScheduler() override;

    void setDelays(const Delays &delays);
    // Starts watching; the first sync follows after the start delay.
    void start();
    // The user's request ("Sync now", an account saved): a missing password
    // is asked for again.
    void syncNow();
    // Another program's request (dayloom --sync): syncs now and hands the
    // result of that sync (not of one already running) to DONE. It asks for
    // no password.
    void syncNow(bool uploadConfirmed, std::function<void(const SyncReport &)> done);
    // The account, its list or its interval changed.
    void accountChanged();
    // The user's answer to sending many new tasks at once.
    void confirmUpload();
    // The password the user gave when asked: kept for the account asked
    // about (in memory only where no keychain answers), then a sync runs.
    void passwordGiven(const QString &password);

    bool isRunning() const { return m_engine && m_engine->isRunning(); }
    // The last sync's result in plain words; empty before the first.
    QString lastResult() const { return m_lastResult; }
    bool lastFailed() const { return m_lastFailed; }
    // Whether another connection (a window, another program) wrote to the
    // file while the last sync ran: then not all of the file's changes since
    // its start were the sync's own.
    bool othersWroteDuringLastSync() const { return m_othersWrote; }
    struct PasswordWait
    {
        QString user;
        bool keychain = false; // whether a keychain answered
    };
    // Set when the last sync could not run for want of the password.
    std::optional<PasswordWait> passwordWait() const { return m_passwordWait; }

signals:
    void syncStarted();
    void syncFinished(const SyncReport &report);
    void tasksChanged(const QList<qint64> &taskIds);
    // More new tasks than are sent without asking would go to the server.
    void confirmationNeeded(int tasks);
    // A sync needs the password and none is kept; QUESTION asks for it in
    // plain words. Asked once per run, not at each scheduled sync, and again
    // after the user's own request.
    void passwordNeeded(const QString &question);

private:
    void runNow();
    void run();
    void runWithPassword(const QUrl &server, const QString &user, const QString &password);
    void waitForPassword(const QString &server, const QString &user, bool keychain);
    void finished(const SyncReport &report, std::optional<PasswordWait> passwordWait = std::nullopt);
    void checkForChanges();
    void readInterval();
    qint64 dataVersion();

    QString m_databasePath;
    PasswordKeeper &m_keeper;
    std::function<QDateTime()> m_now;
    Delays m_delays;
    Connection m_connection;
    CalDavClient m_client;
    std::unique_ptr<SyncEngine> m_engine;
    QTimer m_soon;     // single shot: after the start or a change
    QTimer m_interval; // the account's interval
    QTimer m_changes;  // watches the data version
    qint64 m_dataVersion = -1;
    qint64 m_versionAtStart = -1; // when the running sync began; -1: unknown
    bool m_othersWrote = true;
    bool m_again = false;
    bool m_readingPassword = false;
    // Whether a missing password may be asked for: once after the start, and
    // again after each request of the user's.
    bool m_mayAsk = true;
    QString m_askedServer;
    QString m_askedUser;
    std::optional<PasswordWait> m_passwordWait;
    bool m_uploadConfirmed = false;
    // Waiting for the next sync to begin, and for the one running to end.
    QList<std::function<void(const SyncReport &)>> m_waitingForNext;
    QList<std::function<void(const SyncReport &)>> m_waitingForThis;
    QString m_lastResult;
    bool m_lastFailed = false;
};
