#pragma once

class Connection;

// The sync state's own tables beside the four tables, made in one
// transaction when missing (joining the caller's):
//   SyncAccount  the account and chosen task list of this database, one row;
//                never the password
//   SyncTask     per task: href, ETag and the copy the server last gave
//   SyncRemoved  what a deletion on this computer left to delete on the
//                server; filled by a trigger, so a deletion by any program
//                (or by an older Dayloom through sqlite3) is kept, and
//                emptied again when an undo puts the task's row back
// Plain SQL only: the file stays usable by earlier versions and sqlite3.
namespace SyncTables {

void ensure(Connection &connection);

} // namespace SyncTables
