#pragma once

#include <QString>

class DbError;

// Why the database file could not be loaded, told in the user's words: the
// load step's error read together with what the file and its folder look
// like now.
class DatabaseProblem
{
public:
    enum class Cause {
        Missing,
        NotADatabase,
        Corrupt, // SQLITE_CORRUPT: pages that make no sense
        TableMissing,
        ColumnMissing,
        InUse,
        FileReadOnly,
        FolderReadOnly,
        NoPermission,
        IsFolder,
        DiskFull,
        DiskError,
        Other,
    };

    DatabaseProblem(const DbError &error, const QString &databasePath);

    Cause cause() const { return m_cause; }
    // The file is there but its content is wrong: a safety copy can stand in.
    bool isDamaged() const;
    // "The task file /x/TaskDetails.mdb is damaged (it is not a database file)."
    QString statement() const;
    // For a problem that no copy mends: "No file was changed." and what the
    // user can do about it.
    QString advice() const;
    // "SQLite error 26: file is not a database"
    QString details() const;

private:
    QString m_path;
    QString m_folder;
    int m_code;
    QString m_description;
    Cause m_cause;
};
