#pragma once

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <optional>

// The decisions of a two-way sync, for one task at a time, without network
// or storage: what the engine does follows from what changed on each side
// since the last sync.
namespace SyncRules {

// A task's mapped fields as text, by iCalendar property name (SUMMARY, DUE,
// ...). A field missing from the map is empty.
using Fields = QMap<QString, QString>;

// How one side stands against the last synced copy.
enum class Side {
    Absent,    // never there, or deleted since the last sync
    Unchanged, // as the last sync left it
    Changed,   // changed since the last sync, or new
};

enum class Action {
    Nothing,
    SendToServer,    // PUT: If-Match for a known object, If-None-Match: * for a new one
    TakeFromServer,  // write the server's copy into the task (made when missing)
    Merge,           // field by field, then write both sides as needed
    DeleteLocal,     // the task and its reminder rows
    DeleteOnServer,  // DELETE with If-Match
    Forget,          // both gone: drop the sync state
};

// KNOWN: a last synced copy exists. Without one (a first sync, or after a
// restore) nothing is deleted on either side: tasks on one side are carried
// to the other, and tasks on both (matched by UID) are merged.
Action decide(Side local, Side server, bool known);

struct Merged
{
    Fields fields;
    QStringList toLocal;  // fields whose value the task must take
    QStringList toServer; // fields whose value the server's copy must take
};

// Field by field against BASE (none on a first sync): a field changed on one
// side takes that side's value; changed on both to different values, it
// takes the side with the later LAST-MODIFIED, the server's when either
// lacks one or they are equal.
Merged merge(const std::optional<Fields> &base, const Fields &local, const Fields &server,
             const QDateTime &localModified, const QDateTime &serverModified);

} // namespace SyncRules
