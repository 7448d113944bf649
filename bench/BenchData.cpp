#include "BenchData.h"

#include "newdb/NewDatabase.h"
#include "store/Connection.h"
#include "store/DateText.h"
#include "store/Transaction.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

namespace BenchData {

namespace {

const char *const verbs[] = {"Call", "Email", "Review", "Write", "Plan", "Book", "Pay", "Fix", "Order", "Prepare"};
const char *const things[] = {"the quarterly report", "dentist appointment", "insurance renewal",
                              "team offsite", "garden fence", "car service", "tax return", "birthday present",
                              "project budget", "kitchen tap", "flight to Lisbon", "client proposal"};
const char *const categories[] = {"Work", "Home", "Personal", "Errands", "Health",
                                  "Finance", "Travel", "Family", "Garden", "Learning"};

} // namespace

QString taskDatabase(const QString &root, int tasks)
{
    const QString dir = QDir(root).filePath(QStringLiteral("tasks-%1").arg(tasks));
    const QString path = DatabaseFiles::databasePath(dir);
    if (QFileInfo::exists(path))
        return dir;
    QDir().mkpath(dir);
    const QString scratch = path + QStringLiteral(".new");
    QFile::remove(scratch);
    NewDatabase::create(scratch);
    {
        Connection connection = Connection::open(scratch);
        Transaction transaction(connection);
        connection.execute(QStringLiteral("DELETE FROM CategoryMaster"));
        for (const char *category : categories)
            connection.execute(QStringLiteral("INSERT INTO CategoryMaster (Category) VALUES (?)"),
                               {QString::fromLatin1(category)});
        QRandomGenerator random(20261212);
        const QDate base(2026, 1, 1);
        for (int i = 0; i < tasks; ++i) {
            const QString subject = QString::fromLatin1(verbs[random.bounded(10)]) + QLatin1Char(' ')
                + QString::fromLatin1(things[random.bounded(12)]) + QStringLiteral(" #%1").arg(i);
            const QDate due = base.addDays(random.bounded(730));
            const QVariant notes = random.bounded(3) == 0
                ? QVariant()
                : QVariant(QStringLiteral("Remember to check the details with the others, then note the outcome (%1).").arg(i));
            connection.execute(QStringLiteral("INSERT INTO TaskMaster (Subject, StartDate, DueDate, CategoryId,"
                                              " StatusId, Notes, Reminder) VALUES (?, ?, ?, ?, ?, ?, ?)"),
                               {subject, due.addDays(-random.bounded(30)), due, random.bounded(10) + 1,
                                random.bounded(5) + 1, notes,
                                random.bounded(4) == 0 ? QStringLiteral("On") : QStringLiteral("Off")});
        }
        transaction.commit();
    }
    QFile::rename(scratch, path);
    return dir;
}

} // namespace BenchData
