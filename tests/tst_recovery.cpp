#include "FileBytes.h"
#include "TestContext.h"
#include "TestDatabase.h"
#include "app/frmTaskManager.h"
#include "newdb/NewDatabase.h"
#include "platform/FlexGrid.h"
#include "store/DbError.h"

#include <QDir>
#include <QFile>
#include <QTest>

namespace {

enum class Database { Good, Garbage, MissingTable, Locked, Missing };
enum class SafetyCopy { None, Good, Garbage };
enum class Outcome { Loads, Swapped, RestoredFromCopy, Untouched };

// A good database holding one task with SUBJECT, as bytes.
QByteArray goodDatabase(const QString &subject)
{
    TestDatabase db;
    db.addTask(subject, QDate(2024, 3, 7));
    db.closeConnection();
    return readBytes(db.path());
}

} // namespace

Q_DECLARE_METATYPE(Database)
Q_DECLARE_METATYPE(SafetyCopy)
Q_DECLARE_METATYPE(Outcome)

class TestRecovery : public QObject
{
    Q_OBJECT
private slots:
    void startup_data();
    void startup();
};

void TestRecovery::startup_data()
{
    QTest::addColumn<Database>("database");
    QTest::addColumn<SafetyCopy>("safetyCopy");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("message");
    QTest::newRow("good database") << Database::Good << SafetyCopy::Good << Outcome::Loads << "";
    QTest::newRow("garbage, good copy") << Database::Garbage << SafetyCopy::Good << Outcome::Swapped
                                        << "file is not a database";
    QTest::newRow("table missing, good copy") << Database::MissingTable << SafetyCopy::Good << Outcome::Swapped
                                              << "no such table: TaskMaster";
    QTest::newRow("garbage, no copy") << Database::Garbage << SafetyCopy::None << Outcome::Untouched
                                      << "no safety copy";
    QTest::newRow("garbage, garbage copy") << Database::Garbage << SafetyCopy::Garbage << Outcome::Untouched
                                           << "damaged too";
    QTest::newRow("locked") << Database::Locked << SafetyCopy::Good << Outcome::Untouched
                            << "in use by another program";
    QTest::newRow("missing, good copy") << Database::Missing << SafetyCopy::Good << Outcome::RestoredFromCopy
                                        << "put back from the safety copy";
    QTest::newRow("missing, no copy") << Database::Missing << SafetyCopy::None << Outcome::Untouched
                                      << "no safety copy";
}

void TestRecovery::startup()
{
    QFETCH(Database, database);
    QFETCH(SafetyCopy, safetyCopy);
    QFETCH(Outcome, outcome);
    QFETCH(QString, message);

    QTemporaryDir dir;
    const QString dbPath = dir.filePath(QStringLiteral("TaskDetails.mdb"));
    const QString copyPath = dir.filePath(QStringLiteral("TaskDetails_backup.snb"));
    switch (database) {
    case Database::Good:
    case Database::Locked:
        writeBytes(dbPath, goodDatabase(QStringLiteral("current")));
        break;
    case Database::Garbage:
        writeBytes(dbPath, QByteArray(8192, '\x5a'));
        break;
    case Database::MissingTable: {
        writeBytes(dbPath, goodDatabase(QStringLiteral("current")));
        Connection(Connection::open(dbPath)).execute(QStringLiteral("DROP TABLE TaskMaster"));
        break;
    }
    case Database::Missing:
        break;
    }
    if (safetyCopy == SafetyCopy::Good)
        writeBytes(copyPath, goodDatabase(QStringLiteral("from the safety copy")));
    else if (safetyCopy == SafetyCopy::Garbage)
        writeBytes(copyPath, QByteArray(4096, '\x01'));

    Connection locker;
    if (database == Database::Locked) {
        locker = Connection::open(dbPath);
        locker.execute(QStringLiteral("BEGIN EXCLUSIVE"));
        locker.execute(QStringLiteral("DELETE FROM CategoryMaster WHERE 0"));
    }
    const QByteArray dbBefore = readBytes(dbPath);
    const QByteArray copyBefore = readBytes(copyPath);

    TestContext t(dir.path());
    frmTaskManager window(t.context);
    const bool loaded = window.Form_Load();
    QCOMPARE(loaded, outcome == Outcome::Loads);
    QVERIFY(!window.MainConnection.isOpen() || loaded);
    if (loaded) {
        QVERIFY(t.dialogs.messages.isEmpty());
        return;
    }
    locker = Connection();

    QCOMPARE(t.dialogs.messages.size(), 1);
    QCOMPARE(t.dialogs.messages.first().title, QStringLiteral("Tamsel"));
    QVERIFY2(t.dialogs.lastText().contains(message, Qt::CaseInsensitive), qPrintable(t.dialogs.lastText()));
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("temp.snb"))));

    switch (outcome) {
    case Outcome::Swapped:
        QCOMPARE(t.dialogs.lastText(), message); // the error's own description, nothing added
        QCOMPARE(readBytes(dbPath), copyBefore);
        QCOMPARE(readBytes(copyPath), dbBefore);
        break;
    case Outcome::RestoredFromCopy:
        QCOMPARE(readBytes(dbPath), copyBefore);
        QCOMPARE(readBytes(copyPath), copyBefore);
        break;
    case Outcome::Untouched:
        QCOMPARE(readBytes(dbPath), dbBefore);
        QCOMPARE(readBytes(copyPath), copyBefore);
        QCOMPARE(QFile::exists(dbPath), database != Database::Missing);
        break;
    case Outcome::Loads:
        break;
    }

    // The next start opens whatever is in place now.
    if (outcome == Outcome::Swapped || outcome == Outcome::RestoredFromCopy) {
        TestContext next(dir.path());
        frmTaskManager again(next.context);
        QVERIFY(again.Form_Load());
        QCOMPARE(again.MSFlexGrid1->textMatrix(1, 1), QStringLiteral("from the safety copy"));
    }
}

QTEST_MAIN(TestRecovery)
#include "tst_recovery.moc"
