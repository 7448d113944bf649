/*
 * Tests for the CSV export window, run through the main window and its Tools window over a test
 * database, with the TestContext answering file dialogs and questions and recording messages. Each
 * test fills TaskMaster through TestDatabase, builds an ExportFixture that loads the main window
 * and opens the export window, then sets the From and To dates. It scripts the save dialog's
 * answers before clicking Export, since the click takes them in order, one per click. It then
 * compares the bytes written (byte-order mark, header, then CRLF rows) and the messages said. The
 * window stays loaded after a refusal or a failed write and unloads after a successful one.
 */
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

// The byte-order mark, then the header line.
const QByteArray header = "\xEF\xBB\xBF" "Due Date,Subject,Start Date,Category,Status,Notes\r\n";

// A task for the export table.
struct Task
{
    QString subject;
    QDate due;
    QDate start; // invalid: no start date stored
    // A QVariant so a row can pass {} for no notes as well as a text.
    QVariant notes;
};

// The main window over DB with its Tools window and the export window open.
struct ExportFixture
{
    // Form_Load must succeed before any button is clicked. The click on btnAddCategory is what
    // gives toolsWindow() a window here, and its Export button then creates the ExportToCSV child.
    // window stays null if no such child appeared, which oneWindowOpenedAfresh checks.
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
    // Declared before main on purpose: members are built in this order, and main's constructor
    // takes t.context.
    TestContext t;
    frmTaskManager main;
    ExportToCSV *window = nullptr;
};

} // namespace

// Lets QList<Task> serve as a QTest column and be read back with QFETCH.
Q_DECLARE_METATYPE(Task)

class TestExport : public QObject
{
    Q_OBJECT
private slots:
    void oneWindowOpenedAfresh();
    void file_data();
    void file();
    void valuesStoredByOtherPrograms();
    void emptyRange();
    void fileName_data();
    void fileName();
    void fromLaterThanTo();
    void fileThatCannotBeWritten();
};

// The test clock starts on 7 March 2024, so both dates open on that day, and txtTo shows it as
// dd-MMM-yyyy. A second Export click reuses the open window and keeps its edited From date. Only a
// window opened after closing picks up the clock again.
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
    // Polled, because the closed window leaves the main window's children only once events have
    // run.
    QTRY_VERIFY(f.main.findChildren<ExportToCSV *>().isEmpty());
    f.t.clock.set(DateText::wallClock(QDate(2024, 3, 9), QTime(7, 0)));
    f.main.btnAddCategory->click();
    f.main.toolsWindow()->btnExport->click();
    auto *again = f.main.findChild<ExportToCSV *>();
    QVERIFY(again);
    QCOMPARE(again->txtFrom->date(), QDate(2024, 3, 9));
    QCOMPARE(again->txtTo->date(), QDate(2024, 3, 9));
}

// Dates come out as M/D/YYYY without leading zeros, and every task gets the Work category and Not
// Started status from file(). A field holding a comma, quote, CR or LF is wrapped in quotes, with
// inner quotes doubled. A leading =, +, -, @, tab or CR gets an apostrophe in front, which then
// sits inside any quotes; the same characters later in a field are left alone. %1 in the message
// is filled with the chosen path.
void TestExport::file_data()
{
    QTest::addColumn<QList<Task>>("tasks");
    QTest::addColumn<QDate>("from");
    QTest::addColumn<QDate>("to");
    QTest::addColumn<QByteArray>("expected"); // after the header
    QTest::addColumn<QString>("said");

    const QDate today(2024, 3, 7);
    QTest::newRow("two tasks due today")
        << QList<Task>{{"first", today, QDate(2024, 3, 1), {}}, {"second", today, today, "call"}} << today << today
        << QByteArray("3/7/2024,first,3/1/2024,Work,Not Started,\r\n"
                      "3/7/2024,second,3/7/2024,Work,Not Started,call\r\n")
        << "2 tasks written to %1.";
    // Rows go in out of order, and the file lists them by due date. 4 March and 11 March fall
    // outside 5 to 10 March, while both ends of the range are kept.
    QTest::newRow("both ends included, by due date")
        << QList<Task>{{"after", QDate(2024, 3, 11), today, {}}, {"last", QDate(2024, 3, 10), today, {}},
                       {"before", QDate(2024, 3, 4), today, {}}, {"first", QDate(2024, 3, 5), today, {}}}
        << QDate(2024, 3, 5) << QDate(2024, 3, 10)
        << QByteArray("3/5/2024,first,3/7/2024,Work,Not Started,\r\n"
                      "3/10/2024,last,3/7/2024,Work,Not Started,\r\n")
        << "2 tasks written to %1.";
    QTest::newRow("commas in the notes are kept")
        << QList<Task>{{"s", today, today, "buy milk, eggs,,,"}} << today << today
        << QByteArray("3/7/2024,s,3/7/2024,Work,Not Started,\"buy milk, eggs,,,\"\r\n")
        << "1 task written to %1.";
    QTest::newRow("subject with a comma is quoted")
        << QList<Task>{{"pens, paper", today, today, {}}} << today << today
        << QByteArray("3/7/2024,\"pens, paper\",3/7/2024,Work,Not Started,\r\n") << "1 task written to %1.";
    QTest::newRow("quotes and line breaks are quoted")
        << QList<Task>{{"say \"hi\"", today, today, "line one\r\nline two, three"}} << today << today
        << QByteArray("3/7/2024,\"say \"\"hi\"\"\",3/7/2024,Work,Not Started,\"line one\r\nline two, three\"\r\n")
        << "1 task written to %1.";
    // Worked through: "a""b" has each of its four quotes doubled and is then wrapped, giving
    // """a""""b""". The notes "" become four quotes, plus two for the wrapping, six in all.
    QTest::newRow("quotes at either end and side by side")
        << QList<Task>{{"\"a\"\"b\"", today, today, "\"\""}} << today << today
        << QByteArray("3/7/2024,\"\"\"a\"\"\"\"b\"\"\",3/7/2024,Work,Not Started,\"\"\"\"\"\"\r\n")
        << "1 task written to %1.";
    // A lone CR without LF still forces quoting, in the subject and in the notes.
    QTest::newRow("a bare carriage return is quoted")
        << QList<Task>{{"one\rtwo", today, today, "three\rfour"}} << today << today
        << QByteArray("3/7/2024,\"one\rtwo\",3/7/2024,Work,Not Started,\"three\rfour\"\r\n")
        << "1 task written to %1.";
    // A spreadsheet must show these as text, not run them.
    QTest::newRow("formulas start with an apostrophe")
        << QList<Task>{{"=1+1", today, today, "+1"}, {"-5 degrees", today, today, "@SUM(A1)"},
                       {"\tindented", today, today, "\rreturn"}, {"=A1,B1", today, today, "a=b -c +d @e"}}
        << today << today
        << QByteArray("3/7/2024,'=1+1,3/7/2024,Work,Not Started,'+1\r\n"
                      "3/7/2024,'-5 degrees,3/7/2024,Work,Not Started,'@SUM(A1)\r\n"
                      "3/7/2024,'\tindented,3/7/2024,Work,Not Started,\"'\rreturn\"\r\n"
                      "3/7/2024,\"'=A1,B1\",3/7/2024,Work,Not Started,a=b -c +d @e\r\n")
        << "4 tasks written to %1.";
    // A task without a start date exports an empty field between the subject and the category.
    QTest::newRow("no start date") << QList<Task>{{"open", today, QDate(), {}}} << today << today
                                   << QByteArray("3/7/2024,open,,Work,Not Started,\r\n")
                                   << "1 task written to %1.";
    // The export goes by due date: a task without one is in no range.
    QTest::newRow("no due date, whatever the range")
        << QList<Task>{{"undated", QDate(), today, {}}, {"dated", today, today, {}}} << QDate(1753, 1, 1)
        << QDate(9999, 12, 31) << QByteArray("3/7/2024,dated,3/7/2024,Work,Not Started,\r\n")
        << "1 task written to %1.";
    // Characters outside any single code page are written as UTF-8 bytes, unchanged after the
    // byte-order mark.
    QTest::newRow("letters beyond any code page")
        << QList<Task>{{QString::fromUtf8("Straße – 日本語 ✓"), today, today, {}}} << today << today
        << QByteArray("3/7/2024,Straße – 日本語 ✓,3/7/2024,Work,Not Started,\r\n") << "1 task written to %1.";
}

// Stores each row's tasks, exports the chosen range to a temporary folder, and checks the save
// dialog's settings, the exact file bytes, the one message, and that the window unloads.
void TestExport::file()
{
    QFETCH(QList<Task>, tasks);
    QFETCH(QDate, from);
    QFETCH(QDate, to);
    QFETCH(QByteArray, expected);
    QFETCH(QString, said);
    TestDatabase db;
    for (const Task &task : tasks) {
        const qint64 id = db.addTask(task.subject, task.due, QStringLiteral("Work"), QStringLiteral("Not Started"),
                                     task.start, QStringLiteral("Off"), task.notes);
        // The column is set to NULL directly, so the no-start-date row is tested against a real
        // NULL in the table.
        if (!task.start.isValid())
            db.connection().execute(QStringLiteral("UPDATE TaskMaster SET StartDate = NULL WHERE TaskId = ?"), {id});
    }
    QTemporaryDir folder;
    ExportFixture f(db);
    f.window->txtFrom->setDate(from);
    f.window->txtTo->setDate(to);
    const QString chosen = folder.filePath(QStringLiteral("tasks.csv"));
    // Scripted before the click: the click asks the dialog and takes this path as the user's
    // choice.
    f.t.dialogs.answers = {chosen};
    f.window->btnExport->click();

    QCOMPARE(f.t.dialogs.requests.size(), 1);
    const FileDialogRequest &request = f.t.dialogs.requests.first();
    QCOMPARE(request.title, QStringLiteral("Save File"));
    QCOMPARE(request.filter, QStringLiteral("CSV File (*.csv)"));
    QCOMPARE(request.initialFolder, QStringLiteral("C:"));
    QVERIFY(request.overwritePrompt);
    QCOMPARE(request.defaultSuffix, QStringLiteral("csv"));
    QCOMPARE(readBytes(chosen), header + expected);
    QCOMPARE(f.t.dialogs.messages.size(), 1);
    QCOMPARE(f.t.dialogs.lastText(), said.arg(QDir::toNativeSeparators(chosen)));
    QVERIFY(!f.window->isLoaded());
}

// Values are written over the row with SQL so they bypass the app's own storing: a due date with a
// time, a CAST text, an integer and a real.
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
    // The UPDATE below relies on this task receiving id + 1 from the table.
    db.addTask(QStringLiteral("blob"), QDate(2024, 3, 7));
    db.connection().execute(QStringLiteral("UPDATE TaskMaster SET Subject = X'43FF', Notes = X'2C2C' WHERE TaskId = ?"),
                            {id + 1});
    QTemporaryDir folder;
    ExportFixture f(db);
    // Both due values fall on 7 March, so To is 8 March to take in the one with a time. The blob
    // row comes first because its plain date sorts before the value that carries 12:30:00.
    f.window->txtTo->setDate(QDate(2024, 3, 8));
    const QString chosen = folder.filePath(QStringLiteral("tasks.csv"));
    f.t.dialogs.answers = {chosen};
    f.window->btnExport->click();
    QCOMPARE(readBytes(chosen), header
                 + QByteArray("3/7/2024,C\xEF\xBF\xBD,3/7/2024,Work,Not Started,\",,\"\r\n"
                              "3/7/2024 12:30:00 PM,A\xEF\xBF\xBD" "B,20240307,Work,Not Started,2.5\r\n"));
}

// Two ranges without due tasks: a span says both ends, and a one-day range says just that day.
void TestExport::emptyRange()
{
    // Said before any file is chosen; the window stays for other dates.
    TestDatabase db;
    db.addTask(QStringLiteral("later"), QDate(2026, 1, 1));
    ExportFixture f(db);
    f.window->txtFrom->setDate(QDate(2026, 12, 1));
    f.window->txtTo->setDate(QDate(2026, 12, 31));
    f.window->btnExport->click();
    QVERIFY(f.t.dialogs.requests.isEmpty());
    QCOMPARE(f.t.dialogs.messages.size(), 1);
    QCOMPARE(f.t.dialogs.lastText(),
             QStringLiteral("No task is due between 01-Dec-2026 and 31-Dec-2026; nothing was written."));
    QVERIFY(f.window->isLoaded());

    f.window->txtFrom->setDate(QDate(2026, 1, 2));
    f.window->txtTo->setDate(QDate(2026, 1, 2));
    f.window->btnExport->click();
    QCOMPARE(f.t.dialogs.lastText(), QStringLiteral("No task is due on 02-Jan-2026; nothing was written."));
    QVERIFY(f.t.dialogs.requests.isEmpty());
}

// The app adds .csv only when the last name has no extension, so a dot in a folder name does not
// count. When the name with .csv added already exists, the app asks itself, since the dialog only
// checked the typed name. Cancel writes nothing.
void TestExport::fileName_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QStringList>("existing"); // files already in the folder
    QTest::addColumn<QString>("answer");       // to "... already exists. Replace it?"; empty: not asked
    QTest::addColumn<QString>("written");      // empty: nothing written

    QTest::newRow("typed without an extension") << "tasks" << QStringList() << "" << "tasks.csv";
    QTest::newRow("ending in a dot") << "tasks." << QStringList() << "" << "tasks.csv";
    QTest::newRow("another extension is kept") << "tasks.txt" << QStringList() << "" << "tasks.txt";
    QTest::newRow("a dotted folder is no extension") << "v1.2/tasks" << QStringList() << "" << "v1.2/tasks.csv";
    QTest::newRow("the .csv file exists, replaced") << "tasks" << QStringList{"tasks.csv"} << "Replace"
                                                    << "tasks.csv";
    QTest::newRow("the .csv file exists, kept") << "tasks" << QStringList{"tasks.csv"} << "Cancel" << "";
    // The dialog asked about this very name.
    QTest::newRow("the chosen file exists") << "tasks.csv" << QStringList{"tasks.csv"} << "" << "tasks.csv";
}

// Makes the v1.2 folder for the dotted-folder row, and fills each existing file with old bytes, so
// a kept file can be told from a replaced one.
void TestExport::fileName()
{
    QFETCH(QString, chosen);
    QFETCH(QStringList, existing);
    QFETCH(QString, answer);
    QFETCH(QString, written);
    TestDatabase db;
    db.addTask(QStringLiteral("task"), QDate(2024, 3, 7));
    QTemporaryDir folder;
    QVERIFY(QDir(folder.path()).mkpath(QStringLiteral("v1.2")));
    const QByteArray old = "old\r\n";
    for (const QString &name : existing) {
        QFile file(folder.filePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(old);
    }
    ExportFixture f(db);
    f.t.dialogs.answers = {folder.filePath(chosen)};
    if (!answer.isEmpty())
        f.t.dialogs.buttonAnswers = {answer};
    f.window->btnExport->click();

    // The question is counted too, so a row that needs no question fails if one is asked anyway.
    QCOMPARE(f.t.dialogs.questions.size(), answer.isEmpty() ? 0 : 1);
    if (!answer.isEmpty())
        QCOMPARE(f.t.dialogs.questions.first().text,
                 QDir::toNativeSeparators(folder.filePath(QStringLiteral("tasks.csv")))
                     + QStringLiteral(" already exists. Replace it?"));
    if (written.isEmpty()) {
        QVERIFY(f.t.dialogs.messages.isEmpty());
        QVERIFY(f.window->isLoaded());
        for (const QString &name : existing)
            QCOMPARE(readBytes(folder.filePath(name)), old);
        return;
    }
    QVERIFY(readBytes(folder.filePath(written)).startsWith(header));
    QCOMPARE(f.t.dialogs.lastText(),
             QStringLiteral("1 task written to %1.").arg(QDir::toNativeSeparators(folder.filePath(written))));
    QVERIFY(!f.window->isLoaded());
}

// To stays on its default of 7 March while From moves to 8 March. Focus starts on txtTo, so the
// move to txtFrom shows the error handler set it there.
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
    // After the error, txtFrom has the focus for correction, and the From date is left as typed.
    QCOMPARE(f.window->focusWidget(), f.window->txtFrom);
    QVERIFY(f.t.dialogs.requests.isEmpty());
    QVERIFY(f.window->isLoaded());
    QCOMPARE(f.window->txtFrom->date(), QDate(2024, 3, 8));
}

// Two paths, one per click: a file in a folder that does not exist, then an existing folder named
// like a CSV file. Each click gives its own failure message, and the window stays open for another
// try.
void TestExport::fileThatCannotBeWritten()
{
    TestDatabase db;
    db.addTask(QStringLiteral("task"), QDate(2024, 3, 7));
    QTemporaryDir folder;
    ExportFixture f(db);
    // A folder chosen as the file fails the same way.
    QVERIFY(QDir(folder.path()).mkdir(QStringLiteral("chosen.csv")));
    f.t.dialogs.answers = {folder.filePath(QStringLiteral("no such folder/tasks.csv")),
                           folder.filePath(QStringLiteral("chosen.csv"))};
    f.window->btnExport->click();
    QCOMPARE(f.t.dialogs.messages.size(), 1);
    QVERIFY2(f.t.dialogs.lastText().contains(QLatin1String("could not be exported")), qPrintable(f.t.dialogs.lastText()));
    QVERIFY(f.window->isLoaded());
    f.window->btnExport->click();
    QCOMPARE(f.t.dialogs.messages.size(), 2);
    QVERIFY(f.window->isLoaded());
    // Neither attempt left a file behind: the folder holds only the directory made above, and that
    // directory is still empty.
    QCOMPARE(QDir(folder.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"chosen.csv"});
    QVERIFY(QDir(folder.filePath(QStringLiteral("chosen.csv"))).isEmpty());
    QCOMPARE(f.t.endRequests, 0);
}

QTEST_MAIN(TestExport)
#include "tst_export.moc"
