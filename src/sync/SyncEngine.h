#pragma once

#include "ical/VtodoTask.h"
#include "sync/CalDavTypes.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <functional>
#include <memory>
#include <optional>

class CalDavClient;
class Connection;
class VtodoWriter;

// How one sync went, in numbers and plain words.
struct SyncReport
{
    bool ok = false;
    // More new tasks would go to the server than are sent without asking;
    // nothing was changed on either side.
    bool needsConfirmation = false;
    int toUpload = 0;
    int sent = 0;        // tasks written to the server
    int received = 0;    // tasks written here from the server
    int merged = 0;      // changed on both sides, merged field by field
    int deletedHere = 0;
    int deletedThere = 0;
    int skipped = 0;     // server objects that cannot be tasks here
    // Changed on the server but not sent by it (no calendar data, or left
    // out of the answer): kept as they are on both sides and asked for
    // again by the next sync. A sync that leaves one is not ok.
    int undelivered = 0;
    QString problem;     // why it stopped, in plain words
    QList<qint64> tasksChanged; // written or deleted here

    // "Sent 2, received 1, merged 0; deleted 0 here and 1 on the server." or the problem.
    QString summary() const;
};

// One two-way sync of the database's tasks with its CalDAV task list: what
// changed on each side since the last sync is found (on the server by its
// sync token or etags, here by comparing each task's mapped fields with
// the last synced copy), decided task by task (SyncRules) and carried over.
// Writes here go through the store code in transactions; writes to the
// server are conditional (If-Match / If-None-Match) and a 412 is fetched,
// merged and sent again a few times at most.
class SyncEngine : public QObject
{
    Q_OBJECT
public:
    // NOW gives the wall-clock time (the reminders' next row is the one
    // after it).
    SyncEngine(Connection &connection, CalDavClient &client, std::function<QDateTime()> now,
               QObject *parent = nullptr);
    ~SyncEngine() override;

    // New tasks sent to the server without asking first.
    static constexpr int uploadsWithoutAsking = 1000;
    void setUploadConfirmed(bool confirmed) { m_uploadConfirmed = confirmed; }

    bool isRunning() const { return bool(m_run); }
    // DONE runs once, later, from the event loop.
    void run(std::function<void(const SyncReport &)> done);

signals:
    // Tasks here were written or deleted by the sync.
    void tasksChanged(const QList<qint64> &taskIds);

private:
    struct Run;
    struct ServerOp;

    void askChanges(int round);
    void fetchChanged(int from);
    void planAndApply();
    void applyPlan(const QList<qint64> &uploads);
    void readLocal();
    std::optional<qint64> takeFromServer(VtodoWriter &writer, const VtodoTask &server, const CalendarObject &object,
                                         std::optional<qint64> existing);
    void removeLocal(qint64 taskId, const QString &href);
    void mergeTask(VtodoWriter &writer, const VtodoTask &local, const VtodoTask &server,
                   const CalendarObject &object, const std::optional<VtodoTask> &base, int attempt);
    void sendNew(const VtodoTask &local, const QString &href);
    void nextServerOp();
    void serverOpDone(const ServerOp &op, const DavError &error, const QString &etag);
    void refetchAndResolve(const ServerOp &op);
    void finish(const QString &problem = QString());

    Connection &m_connection;
    CalDavClient &m_client;
    std::function<QDateTime()> m_now;
    bool m_uploadConfirmed = false;
    std::unique_ptr<Run> m_run;
};
