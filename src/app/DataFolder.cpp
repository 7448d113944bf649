/*
 * Decides where the task file lives and, on a first start in the user's data folder, creates that
 * folder and an empty task file. locate only looks at the program folder. prepare must run after
 * locate and before anything opens databasePath(); it reports failure as a message instead of
 * throwing.
 */
#include "app/DataFolder.h"

#include "newdb/NewDatabase.h"
#include "store/Connection.h"
#include "store/DbError.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

bool holdsTasks(const QDir &dir)
{
    // The safety copy alone is enough, so a folder whose task file was lost still counts as
    // holding tasks and does not get a fresh empty file.
    return QFileInfo::exists(dir.filePath(DatabaseFiles::database))
        || QFileInfo::exists(dir.filePath(DatabaseFiles::safetyCopy));
}

} // namespace

DataFolder DataFolder::locate(const QString &programDir, const QString &userDataDir)
{
    DataFolder folder;
    folder.m_portable = holdsTasks(QDir(programDir));
    // cleanPath drops trailing separators and "." parts, so the same folder always gives the same
    // path string.
    folder.m_path = QDir::cleanPath(folder.m_portable ? programDir : userDataDir);
    return folder;
}

QString DataFolder::userDataDir()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString DataFolder::databasePath() const
{
    return DatabaseFiles::databasePath(m_path);
}

std::optional<QString> DataFolder::prepare() const
{
    const QDir dir(m_path);
    // A portable folder, or one that already holds tasks, is left untouched; only a folder with
    // neither file gets a new database.
    if (m_portable || holdsTasks(dir))
        return std::nullopt;
    const QString shown = QDir::toNativeSeparators(m_path);
    const QString advice = QStringLiteral("Check that the folder can be written (and that the disk is not full), "
                                          "then start Dayloom again.");
    if (m_path.isEmpty())
        return QStringLiteral("Dayloom found no folder to keep your tasks in: the system names no data folder "
                              "for this user.");
    // mkpath also succeeds when the folder already exists, so only a real failure to create it
    // returns here.
    if (!QDir().mkpath(m_path))
        return QStringLiteral("Dayloom could not make the folder %1 to keep your tasks in.\n\n%2").arg(shown, advice);
    try {
        NewDatabase::create(databasePath());
    } catch (const DbError &error) {
        // Another start made it meanwhile: that one is as good.
        if (QFileInfo::exists(databasePath()))
            return std::nullopt;
        return QStringLiteral("Dayloom could not make a new task file in %1: %2.\n\n%3")
            .arg(shown, error.description(), advice);
    }
    return std::nullopt;
}
