#pragma once

#include <QString>
#include <optional>

// Where the task file lives. Portable: beside the executable, when the task
// file or its safety copy is there. Otherwise the user's data folder, where
// the very first start makes a new task file.
class DataFolder
{
public:
    // PROGRAMDIR: the executable's folder; USERDATADIR: the per-user data folder.
    static DataFolder locate(const QString &programDir, const QString &userDataDir);
    // The per-user data folder of this program (the application name set).
    static QString userDataDir();

    const QString &path() const { return m_path; }
    bool isPortable() const { return m_portable; }
    // The task file's path, also before it exists.
    QString databasePath() const;

    // On the first start in the user's data folder (no task file and no
    // safety copy), makes the folder and a new task file. The message to
    // show when that failed.
    std::optional<QString> prepare() const;

private:
    QString m_path;
    bool m_portable = false;
};
