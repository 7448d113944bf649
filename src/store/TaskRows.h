#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

class Connection;

// Every row that belongs to a set of tasks: the tasks themselves and the
// rows of every other table that names them by TaskId (reminders, and
// whatever tables of its own the program keeps per task), plus the rows of
// tables that name those reminder rows by ReminderId. Found in the file's
// own schema, so a table added later is covered without being listed here.
namespace TaskRows {

struct Table
{
    QString name;
    QStringList columns;
    QList<QVariantList> rows;
};

// The rows as stored, values unchanged, to be put back exactly.
struct Snapshot
{
    QList<qint64> taskIds;
    QList<Table> tables; // TaskMaster first

    bool isEmpty() const { return taskIds.isEmpty(); }
};

// The tables besides TaskMaster that name a task by TaskId, and those that
// name a reminder row by ReminderId.
QStringList tablesByTask(Connection &connection);
QStringList tablesByReminder(Connection &connection);

// Reads every row of TASKIDS. Joins the caller's transaction.
Snapshot capture(Connection &connection, const QList<qint64> &taskIds);
// Deletes every row of TASKIDS from every table. Joins the caller's transaction.
void remove(Connection &connection, const QList<qint64> &taskIds);
// Puts the rows back with their keys, in one transaction. Throws when a
// key is taken meanwhile; then nothing is written.
void restore(Connection &connection, const Snapshot &snapshot);

// The tasks of SNAPSHOT whose rows could not go back: a key or another
// single-column unique value of theirs (a UID, an href) is held by a row in
// the file now, as when a sync brought a deleted task back as a new one.
QList<qint64> taken(Connection &connection, const Snapshot &snapshot);
// SNAPSHOT less every row of TASKIDS.
Snapshot without(Snapshot snapshot, const QList<qint64> &taskIds);

} // namespace TaskRows
