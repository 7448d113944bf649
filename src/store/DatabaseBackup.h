#pragma once

#include <QString>

class Connection;

// Whole-database copies through SQLite's online backup API, so that a copy
// is always consistent and a restore reaches every open connection at its
// next statement. Failures throw DbError with a description for the user.
namespace DatabaseBackup {

// The file a backup chosen as CHOSEN is written to: ".snb" is always appended.
QString backupFileName(const QString &chosen);
// The file a restore chosen as CHOSEN reads: its last three characters become
// "snb", so tasks.mdb names tasks.snb.
QString restoreFileName(const QString &chosen);

// Writes a consistent copy of the database behind LIVE to TARGET. TARGET is
// replaced in one step, so it is never left half-written.
void backup(Connection &live, const QString &target);

// Opens PATH for reading and checks that it is a Dayloom database: it opens,
// passes PRAGMA quick_check and has the four tables. Throws a DbError saying
// so otherwise.
Connection openDayloomDatabase(const QString &path);
bool isDayloomDatabase(const QString &path);

// The tasks in the database behind CONNECTION.
qint64 taskCount(Connection &connection);
// The tasks in the Dayloom database at PATH, read through a read-only
// connection that is closed again before this returns. Throws a DbError
// saying so when PATH is no Dayloom database.
qint64 taskCountIn(const QString &path);

// Puts the database in SOURCE in place of the one behind LIVE: checks SOURCE,
// writes a consistent copy of the live database to SAFETYCOPY, then copies
// SOURCE into the live database in one transaction. A failure before the last
// step changes nothing in the live database; a failure in it is rolled back.
void restore(Connection &live, const QString &source, const QString &safetyCopy);

} // namespace DatabaseBackup
