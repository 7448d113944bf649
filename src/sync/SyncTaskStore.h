#pragma once

#include "store/TaskRows.h"
#include "sync/CalDavTypes.h"

#include <QList>
#include <QString>
#include <optional>

class Connection;

// A task as the last sync left it.
struct SyncedTask
{
    qint64 taskId = 0;
    QString href;
    QString etag;
    QString syncedCopy; // the whole iCalendar object as the server last gave it
    bool operator==(const SyncedTask &) const = default;
};

// An object whose task was deleted on this computer since the last sync.
struct RemovedTask
{
    QString href;
    QString etag;
    QString syncedCopy;
};

// Per-task sync state. Each call joins the caller's transaction.
namespace SyncTaskStore {

std::optional<SyncedTask> byTask(Connection &connection, qint64 taskId);
std::optional<SyncedTask> byHref(Connection &connection, const QString &href);
QList<SyncedTask> all(Connection &connection);
// The versions the last sync left, for asking what changed since: of the
// tasks here and of those deleted here.
KnownVersions known(Connection &connection);

// Adds or replaces the task's state.
void put(Connection &connection, const SyncedTask &task);
// After the server deleted the object: its task's state goes, and nothing
// is left to delete on the server.
void forgetTask(Connection &connection, qint64 taskId);

QList<RemovedTask> removed(Connection &connection);
// Once the server's copy is deleted (or found gone).
void forgetRemoved(Connection &connection, const QString &href);
// Every state kept for HREF, of a task or of a deletion.
void forgetHref(Connection &connection, const QString &href);
// Whether any state is kept: without, the next sync is a first sync.
bool isEmpty(Connection &connection);

// DELETED as an undo puts it back, less the state of tasks whose deletion a
// sync has already sent: with the server's copy gone, that state would have
// the next sync delete the task here again as removed there; without it the
// task goes to the server as a new one. Reads only.
TaskRows::Snapshot forUndo(Connection &connection, TaskRows::Snapshot deleted);

} // namespace SyncTaskStore
