/*
 * Builds the benchmark databases once and gives out copies of them. made() creates each database
 * under a scratch name, fills it inside one transaction through a callback, and only then renames
 * it into place, so a folder whose database exists is taken as finished and reused. taskDatabase
 * and reminderDatabase pass it fills built on addTasks, whose fixed seed makes every build of a
 * given size hold the same rows. tickStart() and the reminder chains both derive from firstDue, so
 * moving that date moves them together. scratchCopy gives benchmarks that write a copy of their
 * own.
 */
#include "BenchData.h"

#include "newdb/NewDatabase.h"
#include "store/Connection.h"
#include "store/DateText.h"
#include "store/Statement.h"
#include "store/Transaction.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <functional>

namespace BenchData {

namespace {

// Raised whenever the generated data change, so that old sets are not reused.
const QString dataVersion = QStringLiteral("v2");

const char *const verbs[] = {"Call", "Email", "Review", "Write", "Plan", "Book", "Pay", "Fix", "Order", "Prepare",
                             "Renew", "Check"};
const char *const things[] = {"the quarterly report", "dentist appointment", "insurance renewal", "team offsite",
                              "garden fence", "car service", "tax return", "birthday present for Zoë",
                              "project budget", "kitchen tap", "flight to Lisbon", "client proposal",
                              "café booking", "school forms, both kids", "library books"};
const char *const notes[] = {
    "Remember to check the details with the others, then note the outcome.",
    "Bring the folder, the receipts and last year's letter.",
    "Ask about prices, dates and whether the deposit is refundable",
    "Follow-up from the meeting on Monday; see the minutes for what was agreed.",
    "Low priority.",
};
const char *const categories[] = {"Work", "Home", "Personal", "Errands", "Health",
                                  "Finance", "Travel", "Family", "Garden", "Learning"};

const QString insertTask = QStringLiteral(
    "INSERT INTO TaskMaster (Subject, StartDate, DueDate, CategoryId, StatusId, Notes, Reminder)"
    " VALUES (?, ?, ?, ?, ?, ?, ?)");
const QString insertReminder = QStringLiteral(
    "INSERT INTO ReminderMaster (TaskId, ReminderType, ReminderDateTime) VALUES (?, 'Daily', ?)");

const QDate firstDue(2026, 1, 1);

// Makes the database under ROOT/NAME once with FILL; gives its folder.
QString made(const QString &root, const QString &name, const std::function<void(Connection &)> &fill)
{
    // The version is part of the folder name, so raising dataVersion sends every set to a new
    // folder and builds it afresh instead of reusing an old one.
    const QString dir = QDir(root).filePath(name + QLatin1Char('-') + dataVersion);
    const QString path = DatabaseFiles::databasePath(dir);
    // Only the final path counts as done: a build that stopped midway leaves just the ".new" file,
    // which is removed and remade below.
    if (QFileInfo::exists(path))
        return dir;
    QDir().mkpath(dir);
    const QString scratch = path + QStringLiteral(".new");
    QFile::remove(scratch);
    NewDatabase::create(scratch);
    {
        Connection connection = Connection::open(scratch);
        // One transaction covers both the categories and the fill, and it is committed only after
        // fill has returned.
        Transaction transaction(connection);
        // The starting categories stay and keep their keys; keys 1 to 10 are
        // the ten categories the tasks are spread over.
        for (const char *category : categories) {
            connection.execute(QStringLiteral("INSERT INTO CategoryMaster (Category) SELECT ?1"
                                              " WHERE NOT EXISTS (SELECT 1 FROM CategoryMaster WHERE Category = ?1)"),
                               {QString::fromUtf8(category)});
        }
        // The keys must be exactly 1 to 10, because addTasks picks CategoryId as bounded(10) + 1.
        // Any other set of keys would point tasks at missing or wrong categories.
        const ResultSet keys = connection.query(QStringLiteral("SELECT MIN(CategoryId), MAX(CategoryId), COUNT(*)"
                                                               " FROM CategoryMaster"));
        if (keys.value(0, 0).toInt() != 1 || keys.value(0, 1).toInt() != 10 || keys.value(0, 2).toInt() != 10)
            qFatal("the bench categories are not keys 1 to 10");
        fill(connection);
        transaction.commit();
    }
    // The rename comes after the connection's scope has ended, so the file takes its final name
    // only once it is closed.
    QFile::rename(scratch, path);
    return dir;
}

// Inserts TASKS rows through one prepared statement that is bound, stepped and reset for each row.
void addTasks(Connection &connection, int tasks, bool remindersOn)
{
    // The seed is fixed, so a given count always yields the same subjects, dates, notes and keys.
    QRandomGenerator random(20261212);
    Statement insert(connection.handle(), insertTask);
    for (int i = 0; i < tasks; ++i) {
        // The "#i" suffix keeps subjects distinct even where verb and thing repeat. For example,
        // task 7 might read "Fix garden fence #7".
        const QString subject = QString::fromUtf8(verbs[random.bounded(int(std::size(verbs)))]) + QLatin1Char(' ')
            + QString::fromUtf8(things[random.bounded(int(std::size(things)))])
            + QStringLiteral(" #%1").arg(i);
        // Due dates fall in the 730 days from firstDue, which is 2026 and 2027. The start date is
        // 0 to 29 days before the due date.
        const QDate due = firstDue.addDays(random.bounded(730));
        // About one task in three (bounded(3) == 0) gets no note, which is stored as a null value.
        const QVariant note = random.bounded(3) == 0
            ? QVariant()
            : QVariant(QString::fromUtf8(notes[random.bounded(int(std::size(notes)))]));
        // With remindersOn, every task is "On"; otherwise about one in four is.
        const bool reminder = remindersOn || random.bounded(4) == 0;
        // Category keys run from 1 to 10, matching the check in made(), and status keys from 1 to
        // 5.
        insert.bind({subject, due.addDays(-random.bounded(30)), due, random.bounded(10) + 1,
                     random.bounded(5) + 1, note, reminder ? QStringLiteral("On") : QStringLiteral("Off")});
        insert.step();
        // The reset lets the same prepared statement be bound again for the next row.
        insert.reset();
    }
}

} // namespace

QString taskDatabase(const QString &root, int tasks)
{
    return made(root, QStringLiteral("tasks-%1").arg(tasks),
                [tasks](Connection &connection) { addTasks(connection, tasks, false); });
}

// 20:00 on the 180th day after firstDue; the reminder chains are laid around this day.
QDateTime tickStart()
{
    return DateText::wallClock(firstDue.addDays(180), QTime(20, 0));
}

QString reminderDatabase(const QString &root, int tasks, int rowsPerTask)
{
    // The name carries both counts, so each shape gets its own folder. For example, 100000 tasks
    // with 2 rows gives "reminders-100000x2-v2".
    return made(root, QStringLiteral("reminders-%1x%2").arg(tasks).arg(rowsPerTask), [=](Connection &connection) {
        addTasks(connection, tasks, true);
        Statement insert(connection.handle(), insertReminder);
        const QDate tickDay = tickStart().date();
        for (int t = 0; t < tasks; ++t) {
            // The times cover 26 half hours. The hour is 7 + (t % 26) / 2 and the minute is 30
            // when t is odd, so t = 5 gives 09:30 and t = 25 gives 19:30.
            const QTime at(7 + (t % 26) / 2, (t % 2) * 30);
            // The last row lies one to thirty days after the tick's day.
            const QDate last = tickDay.addDays(1 + t % 30);
            // r counts down, so each chain is inserted oldest first. It runs from rowsPerTask - 1
            // days before last up to last itself. For example, with t = 0 and 2 rows, last is
            // tickDay + 1, and the rows fall on tickDay and tickDay + 1.
            for (int r = rowsPerTask - 1; r >= 0; --r) {
                // TaskId is bound as t + 1, pairing the t-th chain with the t-th task that
                // addTasks inserted, counting from 1.
                insert.bind({t + 1, DateText::toStored(DateText::wallClock(last.addDays(-r), at))});
                insert.step();
                insert.reset();
            }
        }
    });
}

// The copy's folder takes the set's folder name. Copies of different sets stay apart under
// scratchRoot, and a new copy of the same set replaces the old one.
QString scratchCopy(const QString &dataDir, const QString &scratchRoot)
{
    const QString dir = QDir(scratchRoot).filePath(QFileInfo(dataDir).fileName());
    QDir().mkpath(dir);
    const QString target = DatabaseFiles::databasePath(dir);
    // The target is removed first because QFile::copy does not overwrite an existing file.
    QFile::remove(target);
    if (!QFile::copy(DatabaseFiles::databasePath(dataDir), target))
        qFatal("cannot copy %s", qPrintable(dataDir));
    return dir;
}

} // namespace BenchData
