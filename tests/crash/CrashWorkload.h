#pragma once

#include <QJsonObject>
#include <QStringList>

class Connection;
class QRandomGenerator;

// A random series of the program's own writes, for the crash test. Each
// operation is a plain JSON object holding every value it writes, so that
// the worker that is killed and the test that checks its file carry out the
// very same writes through the same store code.
namespace CrashWorkload {

// The next operation, drawn by RANDOM against what CONNECTION holds now.
// SEQUENCE makes the texts it writes unique; now and then the series
// restores BACKUP, a Dayloom database file.
QJsonObject next(Connection &connection, QRandomGenerator &random, qint64 sequence, const QString &backup);

// Carries out OPERATION through TaskWriter, ReminderStore, CategoryStore or
// DatabaseBackup: one committed write, or none. Throws as they do. A
// restore's safety copy goes beside the database, its name ending ".safety".
void apply(Connection &connection, const QJsonObject &operation);

// Every row of every table, sqlite_sequence included, as comparable text.
QStringList contents(Connection &connection);

// What must hold after any crash: each task whose reminder is "On" has a
// reminder row, and no reminder row belongs to a task that is gone. Empty
// when both hold; otherwise what is wrong.
QString brokenInvariant(Connection &connection);

} // namespace CrashWorkload
