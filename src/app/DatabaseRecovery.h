#pragma once

#include <QDateTime>
#include <QString>

class Clock;
class DbError;

// What the startup does with a database that failed to load. A damaged or
// missing database is replaced by a copy of a good safety copy, which itself
// stays as it is; a damaged file is kept beside them under a dated name.
// Anything else (a lock, a read-only file or folder) changes no file.
namespace DatabaseRecovery {

// Carries out the recovery for ERROR in FOLDER, the database's folder (no
// connection may hold the file), and returns the message to show: the file,
// the cause, what was done, what the user can do and the engine's details.
// CLOCK dates the kept damaged file. Never throws.
QString recover(const DbError &error, const QString &folder, const Clock &clock);

// "TaskDetails_damaged_20261213-080412.mdb" for a damaged file kept at WHEN.
QString damagedFileName(const QDateTime &when);

} // namespace DatabaseRecovery
