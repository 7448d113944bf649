#include "app/DatabaseRecovery.h"

#include "app/DatabaseProblem.h"
#include "platform/Clock.h"
#include "platform/FileOps.h"
#include "store/Connection.h"
#include "store/DatabaseBackup.h"
#include "store/DateText.h"
#include "store/DbError.h"
#include "sync/SyncAccountStore.h"

#include <QDir>
#include <QFileInfo>

namespace DatabaseRecovery {

namespace {

enum class SafetyCopy { Good, None, Damaged, Unreadable };

SafetyCopy examine(const QString &path)
{
    const QFileInfo file(path);
    if (!file.isFile())
        return SafetyCopy::None;
    if (!file.isReadable())
        return SafetyCopy::Unreadable;
    return DatabaseBackup::isDayloomDatabase(path) ? SafetyCopy::Good : SafetyCopy::Damaged;
}

// When the safety copy was written, as "12 December 2026, 18:04": English
// month names on every system, like the main window's date label.
QString writtenAt(const QString &path)
{
    const QDateTime when = QFileInfo(path).lastModified();
    return QStringLiteral("%1 %2 %3, %4")
        .arg(when.date().day())
        .arg(DateText::monthName(when.date().month()))
        .arg(when.date().year())
        .arg(when.time().toString(QStringLiteral("HH:mm")));
}

// A name for the kept damaged file that no file in DIR has yet.
QString freeDamagedName(const QDir &dir, const QDateTime &now)
{
    const QString name = damagedFileName(now);
    const QFileInfo parts(name);
    QString free = name;
    for (int n = 2; QFileInfo::exists(dir.filePath(free)); ++n)
        free = QStringLiteral("%1-%2.%3").arg(parts.completeBaseName()).arg(n).arg(parts.suffix());
    return free;
}

// The copy put back may hold older sync state than the server: its next
// sync meets tasks by UID and deletes nothing. A file that cannot take
// the mark is left as it is; the window's own start reports the problem.
void syncFromScratch(const QString &database)
{
    try {
        Connection connection = Connection::open(database);
        SyncAccountStore::startOver(connection);
    } catch (const DbError &) {
    }
}

} // namespace

QString damagedFileName(const QDateTime &when)
{
    const QFileInfo database(DatabaseFiles::database);
    return QStringLiteral("%1_damaged_%2.%3")
        .arg(database.completeBaseName(), when.toString(QStringLiteral("yyyyMMdd-HHmmss")), database.suffix());
}

QString recover(const DbError &error, const QString &folder, const Clock &clock)
{
    const QDir dir(folder);
    const QString database = DatabaseFiles::databasePath(folder);
    const QString safety = dir.filePath(DatabaseFiles::safetyCopy);
    const DatabaseProblem problem(error, database);
    // The file and the cause, what was done and what the user can do, and
    // the engine's own words last.
    const auto report = [&problem](const QString &done, const QString &fileError = {}) -> QString {
        QString details = problem.details();
        if (!fileError.isEmpty())
            details += QStringLiteral("; ") + fileError;
        return problem.statement() + QLatin1Char(' ') + done + QStringLiteral("\n\nDetails: ") + details;
    };
    const bool missing = problem.cause() == DatabaseProblem::Cause::Missing;
    if (!missing && !problem.isDamaged())
        return report(problem.advice());

    const QString withoutCopy = missing
        ? QStringLiteral("If you moved or renamed it, put it back and start Dayloom again.")
        : QStringLiteral("To start with an empty task list, move the damaged file out of its folder and start "
                         "Dayloom again; then restore your latest backup with Restore in the Tools window.");
    switch (examine(safety)) {
    case SafetyCopy::None:
        return report(QStringLiteral("There is no safety copy to put back, so no file was changed. ") + withoutCopy);
    case SafetyCopy::Damaged:
        return report(QStringLiteral("The safety copy %1 is damaged too, so no file was changed. ")
                          .arg(DatabaseFiles::safetyCopy)
                      + withoutCopy);
    case SafetyCopy::Unreadable:
        return report(QStringLiteral("The safety copy %1 cannot be read, so no file was changed. ")
                          .arg(DatabaseFiles::safetyCopy)
                      + withoutCopy);
    case SafetyCopy::Good:
        break;
    }

    const bool folderReadOnly = !QFileInfo(dir.absolutePath()).isWritable();
    const QString couldNot = folderReadOnly
        ? QStringLiteral("Dayloom could not put back the safety copy, because the folder %1 is read-only")
              .arg(QDir::toNativeSeparators(dir.absolutePath()))
        : QStringLiteral("Dayloom could not put back the safety copy");
    const QString tryAgain = folderReadOnly ? QStringLiteral("Allow changes in that folder and start Dayloom again.")
                                            : QStringLiteral("Start Dayloom again to try once more.");
    const QString copyDate = writtenAt(safety);

    if (missing) {
        try {
            FileOps::copyReplacing(safety, database);
        } catch (const FileError &e) {
            return report(couldNot + QStringLiteral(", so no file was changed. ") + tryAgain, e.description());
        }
        syncFromScratch(database);
        return report(QStringLiteral("Dayloom has put back the safety copy of %1. Start Dayloom again.").arg(copyDate));
    }

    // The damaged file is copied aside before the safety copy replaces it in
    // one step: whichever step fails, the database is still the file it was.
    const QString damagedName = freeDamagedName(dir, clock.now());
    const QString damaged = dir.filePath(damagedName);
    try {
        FileOps::copyReplacing(database, damaged);
    } catch (const FileError &e) {
        return report(couldNot + QStringLiteral(", so no file was changed. ") + tryAgain, e.description());
    }
    try {
        FileOps::copyReplacing(safety, database);
    } catch (const FileError &e) {
        try {
            FileOps::removeForced(damaged);
        } catch (const FileError &) {
            return report(couldNot + QStringLiteral("; the damaged file was not changed, and a copy of it was left "
                                                    "as %1. ")
                                         .arg(damagedName)
                              + tryAgain,
                          e.description());
        }
        return report(couldNot + QStringLiteral(", so no file was changed. ") + tryAgain, e.description());
    }
    syncFromScratch(database);
    return report(QStringLiteral("Dayloom has put back the safety copy of %1, and kept the damaged file as %2. "
                                 "Start Dayloom again.")
                      .arg(copyDate, damagedName));
}

} // namespace DatabaseRecovery
