#pragma once

#include <QString>

class DbError;

// What the startup does with a database that failed to load. Only a damaged
// database is swapped with its safety copy; a locked or unwritable one is
// left alone, and a missing one is put back from the safety copy.
namespace DatabaseRecovery {

enum class Cause { Damaged, Missing, Unusable };

Cause classify(const DbError &error, const QString &programDir);

// Carries out the recovery for ERROR in PROGRAMDIR (no connection may be
// open) and returns the message to show. Never throws.
QString recover(const DbError &error, const QString &programDir);

} // namespace DatabaseRecovery
