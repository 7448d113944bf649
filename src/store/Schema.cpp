/*
 * Names the four tables the program needs, gives the statements that make them and their indexes
 * in a new file, and checks an open file for them. check reads the table names from sqlite_master
 * once and looks each wanted name up without regard to letter case; any other table in the file is
 * ignored.
 */
#include "store/Schema.h"

#include "store/Connection.h"
#include "store/DbError.h"
#include "store/Sql.h"

#include <sqlite3.h>

namespace Schema {

const QStringList &tables()
{
    // Built on the first call and kept for the program's life; check reports missing tables in
    // this order.
    static const QStringList names = {QStringLiteral("TaskMaster"), QStringLiteral("ReminderMaster"),
                                      QStringLiteral("CategoryMaster"), QStringLiteral("StatusMaster")};
    return names;
}

const QStringList &createStatements()
{
    // The tables come before the indexes, which name them.
    static const QStringList statements = {
        QStringLiteral("CREATE TABLE TaskMaster (TaskId INTEGER PRIMARY KEY AUTOINCREMENT, Subject TEXT,"
                       " StartDate TEXT, DueDate TEXT, CategoryId INTEGER, StatusId INTEGER, Notes TEXT,"
                       " Reminder TEXT)"),
        QStringLiteral("CREATE TABLE ReminderMaster (ReminderId INTEGER PRIMARY KEY AUTOINCREMENT,"
                       " TaskId INTEGER, ReminderType TEXT, ReminderDateTime TEXT)"),
        QStringLiteral("CREATE TABLE CategoryMaster (CategoryId INTEGER PRIMARY KEY AUTOINCREMENT,"
                       " Category TEXT)"),
        QStringLiteral("CREATE TABLE StatusMaster (StatusId INTEGER PRIMARY KEY, Status TEXT)"),
        QStringLiteral("CREATE INDEX ReminderMaster_ReminderDateTime ON ReminderMaster (ReminderDateTime)"),
        QStringLiteral("CREATE INDEX ReminderMaster_TaskId ON ReminderMaster (TaskId)"),
        QStringLiteral("CREATE INDEX TaskMaster_CategoryId ON TaskMaster (CategoryId)"),
    };
    return statements;
}

void check(Connection &connection)
{
    const ResultSet present = connection.query(
        QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
    for (const QString &table : tables()) {
        bool found = false;
        // Only the first missing table is reported: a file lacking both ReminderMaster and
        // CategoryMaster fails naming ReminderMaster.
        for (int r = 0; r < present.rowCount() && !found; ++r)
            found = present.value(r, 0).toString().compare(table, Qt::CaseInsensitive) == 0;
        if (!found)
            throw DbError(SQLITE_ERROR, QStringLiteral("no such table: ") + table);
    }
}

} // namespace Schema
