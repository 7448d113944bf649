/*
 * Checks that NewDatabase::create makes a new task file that passes Schema::check, holds the
 * seeded statuses and categories and the indexes the queries rely on, and leaves no other file
 * beside it. It also checks that create throws DbError over an existing file and leaves that
 * file's bytes as they were. A third test runs the dayloom-newdb program from the test binary's
 * folder twice on one path: the first run must succeed, and the second must fail and report
 * "already exists" on standard error.
 */
#include "newdb/NewDatabase.h"
#include "store/Connection.h"
#include "store/DbError.h"
#include "store/Schema.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

class TestNewDb : public QObject
{
    Q_OBJECT
private slots:
    void createsReadyDatabase();
    void refusesExistingFile();
    void commandLine();
};

void TestNewDb::createsReadyDatabase()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("TaskDetails.mdb"));
    // The path is inside a fresh temporary folder and no file exists there yet, so create starts
    // from nothing.
    NewDatabase::create(path);
    Connection connection = Connection::open(path);
    Schema::check(connection);
    // Ordering by StatusId checks the order in which the five statuses are seeded, not only that
    // they are there.
    const ResultSet statuses = connection.query(QStringLiteral("SELECT Status FROM StatusMaster ORDER BY StatusId"));
    QStringList names;
    for (int r = 0; r < statuses.rowCount(); ++r)
        names << statuses.value(r, 0).toString();
    QCOMPARE(names, QStringList({"Not Started", "In Progress", "Waiting", "Deferred", "Completed"}));
    QVERIFY(connection.query(QStringLiteral("SELECT * FROM CategoryMaster")).rowCount() >= 3);
    // Indexes that SQLite makes on its own have NULL sql and are left out. Each remaining row
    // pairs the table with its CREATE INDEX text, so the contains checks below match the column
    // list of each index.
    const ResultSet indexes = connection.query(
        QStringLiteral("SELECT tbl_name || '.' || sql FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL"));
    QStringList found;
    for (int r = 0; r < indexes.rowCount(); ++r)
        found << indexes.value(r, 0).toString();
    const QString all = found.join(QLatin1Char('\n'));
    QVERIFY2(all.contains(QLatin1String("ReminderMaster (ReminderDateTime)")), qPrintable(all));
    QVERIFY2(all.contains(QLatin1String("ReminderMaster (TaskId)")), qPrintable(all));
    QVERIFY2(all.contains(QLatin1String("TaskMaster (CategoryId)")), qPrintable(all));
    QCOMPARE(dir.path() + QStringLiteral("/TaskDetails.mdb"), path);
    // Hidden entries are listed too, so any journal or temporary file left beside the database
    // fails the test.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"TaskDetails.mdb"});
}

void TestNewDb::refusesExistingFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("TaskDetails.mdb"));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("precious");
    }
    // The file holds plain text rather than a database, and create must throw before it writes
    // anything to it.
    QVERIFY_THROWS_EXCEPTION(DbError, NewDatabase::create(path));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("precious"));
}

void TestNewDb::commandLine()
{
    const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/dayloom-newdb");
    if (!QFile::exists(tool))
        QSKIP("dayloom-newdb is not built beside the tests");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("new.mdb"));
    QProcess first;
    first.start(tool, {path});
    QVERIFY(first.waitForFinished());
    QCOMPARE(first.exitCode(), 0);
    QProcess second;
    second.start(tool, {path});
    QVERIFY(second.waitForFinished());
    // The first run created the file, so the same path now already exists.
    QVERIFY(second.exitCode() != 0);
    QVERIFY(second.readAllStandardError().contains("already exists"));
}

QTEST_GUILESS_MAIN(TestNewDb)
#include "tst_newdb.moc"
