#pragma once

#include <QDateTime>
#include <QHash>
#include <QString>
#include <optional>

class Connection;

// Each task's identity for other calendar programs: a UID (a random UUID)
// and the time of its last change, in the table TaskIdentity beside the
// four tables, made in one transaction when missing (joining the caller's).
//
// The last-modified time follows every change through triggers on the
// task, reminder and category tables, so a change made by an earlier
// version or by the sqlite3 program counts too. The triggers use SQLite's
// own strftime() only: the file stays usable by earlier versions and sqlite3.
// Times are stored in UTC as "yyyy-MM-ddTHH:mm:ssZ".
namespace TaskIdentity {

struct Identity
{
    qint64 taskId = 0;
    QString uid;
    QDateTime lastModified; // UTC
};

void ensure(Connection &connection);
// Whether the table is there; a file never written by this version has none.
bool exists(Connection &connection);

// Gives every task without a row one: a new UUID, modified now. Joins the
// caller's transaction; gives the number of rows added.
int assignMissing(Connection &connection);

// Gives task TASKID a new UUID, modified now. Joins the caller's transaction.
void assign(Connection &connection, qint64 taskId);

// Sets the row of TASKID to UID and LASTMODIFIED (replacing any row with
// either key). Joins the caller's transaction.
void set(Connection &connection, qint64 taskId, const QString &uid, const QDateTime &lastModified);

// The task that has UID and still exists; nothing otherwise.
std::optional<Identity> findByUid(Connection &connection, const QString &uid);
// The same for every UID at once, read in one pass: for matching many.
QHash<QString, Identity> allByUid(Connection &connection);
std::optional<Identity> ofTask(Connection &connection, qint64 taskId);

QString toStored(const QDateTime &utc);
QDateTime parseStored(const QString &text);

} // namespace TaskIdentity
