#include "FileBytes.h"
#include "TestContext.h"
#include "TestDatabase.h"
#include "app/frmTaskManager.h"
#include "export/ExportToCSV.h"
#include "platform/PictureButton.h"
#include "tools/frmCategory.h"

#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QTest>

namespace {

const QByteArray header = "Due Date,Subject,Start Date,Category,Status,Notes\r\n";

// A task for the export table.
struct Task
{
    QString subject;
    QDate due;
    QDate start; // invalid: no start date stored
    QVariant notes;
};

// The main window over DB with its Tools window and the export window open.
struct ExportFixture
{
    explicit ExportFixture(TestDatabase &db)
        : t(db.dir())
        , main(t.context)
    {
        if (!main.Form_Load())
            qFatal("the main window did not load");
        main.btnAddCategory->click();
        main.toolsWindow()->btnExport->click();
        window = main.findChild<ExportToCSV *>();
    }
    TestContext t;
    frmTaskManager main;
    ExportToCSV *window = nullptr;
};

} // namespace

Q_DECLARE_METATYPE(Task)

class TestExport : public QObject
{
    Q_OBJECT
private slots:
    void oneWindowOpenedAfresh();
    void file_data();
    void file();
    void valuesStoredByOtherPrograms();
    void fromLaterThanTo();
    void fileThatCannotBeWritten();
};

void TestExport::oneWindowOpenedAfresh()
{
    TestDatabase db;
    ExportFixture f(db);
    QVERIFY(f.window);
    QCOMPARE(f.window->windowTitle(), QStringLiteral("Export Task"));
    QCOMPARE(f.window->size(), QSize(327, 223));
    QCOMPARE(f.window->txtFrom->date(), QDate(2024, 3, 7));
    QCOMPARE(f.window->txtTo->text(), QStringLiteral("07-Mar-2024"));

    f.window->txtFrom->setDate(QDate(2024, 1, 1));
    f.main.toolsWindow()->btnExport->click();
    QCOMPARE(f.main.findChildren<ExportToCSV *>().size(), 1);
    QCOMPARE(f.window->txtFrom->date(), QDate(2024, 1, 1));

    // It outlives the Tools window, and comes back afresh after closing.
    f.main.toolsWindow()->close();
    QVERIFY(f.window->isLoaded());
    f.window->close();
    QTRY_VERIFY(f.main.findChildren<ExportToCSV *>().isEmpty());
    f.t.clock.set(DateText::wallClock(QDate(2024, 3, 9), QTime(7, 0)));
    f.main.btnAddCategory->click();
    f.main.toolsWindow()->btnExport->click();
    auto *again = f.main.findChild<ExportToCSV *>();
    QVERIFY(again);
    QCOMPARE(again->txtFrom->date(), QDate(2024, 3, 9));
    QCOMPARE(again->txtTo->date(), QDate(2024, 3, 9));
}

void TestExport::file_data()
{
    QTest::addColumn<QList<Task>>("tasks");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QByteArray>("expected"); // after the header

    const QDate today(2024, 3, 7);
    QTest::newRow("two tasks due today")
        << QList<Task>{{"first", today, QDate(2024, 3, 1), {}}, {"second", today, today, "call"}} << today << today
        << QByteArray("3/7/2024,first,3/1/2024,Work,Not Started,\r\n"
                      "3/7/2024,second,3/7/2024,Work,Not Started,call\r\n\r\n");
    QTest::newRow("empty range") << QList<Task>{{"later", today.addDays(1), today, {}}} << today << today
                                 << QByteArray("\r\n");
    QTest::newRow("both ends included, by due date")
        << QList<Task>{{"after", QDate(2024, 3, 11), today, {}}, {"last", QDate(2024, 3, 10), today, {}},
                       {"before", QDate(2024, 3, 4), today, {}}, {"first", QDate(2024, 3, 5), today, {}}}
        << QDate(2024, 3, 5) << QDate(2024, 3, 10)
        << QByteArray("3/5/2024,first,3/7/2024,Work,Not Started,\r\n"
                      "3/10/2024,last,3/7/2024,Work,Not Started,\r\n\r\n");
    QTest::newRow("notes' commas become blanks")
        << QList<Task>{{"s", today, today, "buy milk, eggs,,,"}} << today << today
        << QByteArray("3/7/2024,s,3/7/2024,Work,Not Started,buy milk  eggs   \r\n\r\n");
    QTest::newRow("subject with a comma is quoted")
        << QList<Task>{{"pens, paper", today, today, {}}} << today << today
        << QByteArray("3/7/2024,\"pens, paper\",3/7/2024,Work,Not Started,\r\n\r\n");
    QTest::newRow("quotes and line breaks are quoted")
        << QList<Task>{{"say \"hi\"", today, today, "line one\r\nline two, three"}} << today << today
        << QByteArray("3/7/2024,\"say \"\"hi\"\"\",3/7/2024,Work,Not Started,\"line one\r\nline two  three\"\r\n\r\n");
    QTest::newRow("no start date") << QList<Task>{{"open", today, QDate(), {}}} << today << today
                                   << QByteArray("3/7/2024,open,,Work,Not Started,\r\n\r\n");
    QTest::newRow("letters beyond any code page")
        << QList<Task>{{QString::fromUtf8("Straße – 日本語 ✓"), today, today, {}}} << today << today
        << QByteArray("3/7/2024,Straße – 日本語 ✓,3/7/2024,Work,Not Started,\r\n\r\n");
}

void TestExport::file()
{
    QFETCH(QList<Task>, tasks);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QByteArray, expected);
    TestDatabase db;
    for (const Task &task : tasks) {
        const qint64 id = db.addTask(task.subject, task.due, QStringLiteral("Work"), QStringLiteral("Not Started"),
                                     task.start, QStringLiteral("Off"), task.notes);
        if (!task.start.isValid())
            db.connection().execute(QStringLiteral("UPDATE TaskMaster SET StartDate = NULL WHERE TaskId = ?"), {id});
    }
    QTemporaryDir folder;
    ExportFixture f(db);
    f.window->txtFrom->setDate(from);
    f.window->txtTo->setDate(to);
    // The name is used as chosen: no extension is added.
    const QString chosen = folder.filePath(QStringLiteral("tasks"));
    f.t.dialogs.answers = {chosen};
    f.window->btnExport->click();

    QCOMPARE(f.t.dialogs.requests.size(), 1);
    const FileDialogRequest &request = f.t.dialogs.requests.first();
    QCOMPARE(request.title, QStringLiteral("Save File"));
    QCOMPARE(request.filter, QStringLiteral("CSV File (*.csv)"));
    QCOMPARE(request.initialFolder, QStringLiteral("C:"));
    QVERIFY(request.overwritePrompt);
    QCOMPARE(readBytes(chosen), header + expected);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"tasks"});
    QVERIFY(f.t.dialogs.messages.isEmpty());
    QVERIFY(!f.window->isLoaded());
}

void TestExport::valuesStoredByOtherPrograms()
{
    // Another program may store a time of day, bytes that are not UTF-8, or
    // numbers where texts belong; each is written as its text.
    TestDatabase db;
    const qint64 id = db.addTask(QStringLiteral("placeholder"), QDate(2024, 3, 7));
    db.connection().execute(QStringLiteral("UPDATE TaskMaster SET DueDate = '2024-03-07 12:30:00',"
                                           " Subject = CAST(X'41FF42' AS TEXT), StartDate = 20240307, Notes = 2.5"
                                           " WHERE TaskId = ?"),
                            {id});
    db.addTask(QStringLiteral("blob"), QDate(2024, 3, 7));
    db.connection().execute(QStringLiteral("UPDATE TaskMaster SET Subject = X'43FF', Notes = X'2C2C' WHERE TaskId = ?"),
                            {id + 1});
    QTemporaryDir folder;
    ExportFixture f(db);
    f.window->txtTo->setDate(QDate(2024, 3, 8));
    const QString chosen = folder.filePath(QStringLiteral("tasks.csv"));
    f.t.dialogs.answers = {chosen};
    f.window->btnExport->click();
    QCOMPARE(readBytes(chosen), header
                 + QByteArray("3/7/2024,C\xEF\xBF\xBD,3/7/2024,Work,Not Started,  \r\n"
                              "3/7/2024 12:30:00 PM,A\xEF\xBF\xBD" "B,20240307,Work,Not Started,2.5\r\n\r\n"));
}

void TestExport::fromLaterThanTo()
{
    TestDatabase db;
    ExportFixture f(db);
    f.window->txtTo->setFocus();
    f.window->txtFrom->setDate(QDate(2024, 3, 8));
    f.window->btnExport->click();
    QCOMPARE(f.t.dialogs.messages.size(), 1);
    QCOMPARE(f.t.dialogs.messages.first().text, QStringLiteral("To date is not less than From date"));
    QCOMPARE(f.t.dialogs.messages.first().title, QStringLiteral("Error!"));
    QCOMPARE(f.window->focusWidget(), f.window->txtFrom);
    QVERIFY(f.t.dialogs.requests.isEmpty());
    QVERIFY(f.window->isLoaded());
    QCOMPARE(f.window->txtFrom->date(), QDate(2024, 3, 8));
}

void TestExport::fileThatCannotBeWritten()
{
    TestDatabase db;
    db.addTask(QStringLiteral("task"), QDate(2024, 3, 7));
    QTemporaryDir folder;
    ExportFixture f(db);
    f.t.dialogs.answers = {folder.filePath(QStringLiteral("no such folder/tasks.csv")), folder.path()};
    f.window->btnExport->click();
    QCOMPARE(f.t.dialogs.messages.size(), 1);
    QVERIFY2(f.t.dialogs.lastText().contains(QLatin1String("could not be exported")), qPrintable(f.t.dialogs.lastText()));
    QVERIFY(f.window->isLoaded());
    // A folder chosen as the file fails the same way.
    f.window->btnExport->click();
    QCOMPARE(f.t.dialogs.messages.size(), 2);
    QVERIFY(f.window->isLoaded());
    QVERIFY(QDir(folder.path()).isEmpty());
    QCOMPARE(f.t.endRequests, 0);
}

QTEST_MAIN(TestExport)
#include "tst_export.moc"
