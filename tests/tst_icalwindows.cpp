/*
 * Runs the program's iCalendar import and export from outside: through its export and Tools
 * windows in this process, and as a separate process started from the command line. Program gives
 * each run a new temporary data folder with a fresh database, an environment that points the
 * program at that folder, and no display; startMeasured also caps the address space and records
 * peak memory through /usr/bin/time. The command-line cases match the exit code, standard output
 * and standard error against patterns, and the bounds cases require a clear refusal under a memory
 * ceiling. The last three cases cover waiting on a database another connection holds, and a
 * running window picking up tasks written elsewhere.
 */
#include "MainWindowFixture.h"
#include "TestContext.h"
#include "TestDatabase.h"
#include "export/ExportToCSV.h"
#include "ical/IcsImport.h"
#include "newdb/NewDatabase.h"
#include "platform/PictureButton.h"
#include "store/DateText.h"
#include "tools/frmCategory.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <sys/resource.h>

namespace {

QString fixture(const QString &name)
{
    // The fixture folder is fixed when the tests are built.
    return QStringLiteral(DAYLOOM_ICAL_FIXTURES "/") + name;
}

QStringList listEntries(QListWidget *list)
{
    // Item texts in list order, so the tests can check membership.
    QStringList entries;
    for (int i = 0; i < list->count(); ++i)
        entries << list->item(i)->text();
    return entries;
}

QStringList comboEntries(QComboBox *combo)
{
    QStringList entries;
    for (int i = 0; i < combo->count(); ++i)
        entries << combo->itemText(i);
    return entries;
}

// The dayloom program with a data folder of its own and no display at all.
struct Program
{
    // Removed together with the Program, which takes the database and any file a test writes there
    // with it.
    QTemporaryDir home;
    QString databasePath() const { return home.filePath(QStringLiteral("Dayloom/TaskDetails.mdb")); }

    Program()
    {
        // The folder has to exist before NewDatabase::create writes the database into it.
        QDir(home.path()).mkpath(QStringLiteral("Dayloom"));
        NewDatabase::create(databasePath());
    }

    QProcess *start(const QStringList &arguments, QObject *parent)
    {
        // The QProcess is given PARENT and is deleted with it; every caller passes the test
        // object.
        auto *process = prepared(parent);
        process->start(QStringLiteral(DAYLOOM_PROGRAM), arguments);
        return process;
    }

    // The program under GNU time, which writes its peak resident size in
    // KiB to PEAKFILE, and with at most 2 GiB of address space, so that a
    // program that grows without end fails instead of taking the machine's
    // memory.
    QProcess *startMeasured(const QStringList &arguments, const QString &peakFile, QObject *parent)
    {
        auto *process = prepared(parent);
#ifndef DAYLOOM_SANITIZED // the sanitizers reserve far more address space
        // Runs in the child before /usr/bin/time starts, and the limit is passed on to the program
        // it runs; 2 << 30 bytes is 2 GiB, as both soft and hard limit.
        process->setChildProcessModifier([] {
            const rlimit limit{rlim_t(2) << 30, rlim_t(2) << 30};
            setrlimit(RLIMIT_AS, &limit);
        });
#endif
        process->start(QStringLiteral("/usr/bin/time"),
                       QStringList{QStringLiteral("-f"), QStringLiteral("%M"), QStringLiteral("-o"), peakFile,
                                   QStringLiteral(DAYLOOM_PROGRAM)}
                           + arguments);
        return process;
    }

private:
    QProcess *prepared(QObject *parent)
    {
        auto *process = new QProcess(parent);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With XDG_DATA_HOME set to home, the program works on databasePath; removing the three
        // display variables leaves it no display to open.
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QLatin1String(name));
        process->setProcessEnvironment(env);
        process->setWorkingDirectory(home.path());
        return process;
    }
};

} // namespace

class TestIcalWindows : public QObject
{
    Q_OBJECT

private slots:
    void exportWindowFormatChoice_data();
    void exportWindowFormatChoice();
    void importButton_data();
    void importButton();
    void commandLine_data();
    void commandLine();
    void commandLineBounds_data();
    void commandLineBounds();
    void commandLineWaitsForBusyFile();
    void commandLineGivesUpOnBusyFile();
    void runningWindowNoticesOtherWriters();
};

void TestIcalWindows::exportWindowFormatChoice_data()
{
    // format is the index in cboFormat; filter and suffix are what the save dialog is expected to
    // be asked for.
    QTest::addColumn<int>("format");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("suffix");

    QTest::newRow("CSV, the default") << 0 << "CSV File (*.csv)" << "csv";
    QTest::newRow("iCalendar") << 1 << "iCalendar File (*.ics)" << "ics";
}

void TestIcalWindows::exportWindowFormatChoice()
{
    QFETCH(int, format);
    QFETCH(QString, filter);
    QFETCH(QString, suffix);

    TestDatabase db;
    // Only the March task falls in the range set below, so each export writes one task.
    db.addTask(QStringLiteral("In range"), QDate(2024, 3, 8));
    db.addTask(QStringLiteral("Out of range"), QDate(2024, 4, 8));
    TestContext t(db.dir());
    frmTaskManager main(t.context);
    QVERIFY(main.Form_Load());
    // btnAddCategory opens the Tools window, whose btnExport opens the export window that is then
    // found among main's children.
    main.btnAddCategory->click();
    main.toolsWindow()->btnExport->click();
    auto *window = main.findChild<ExportToCSV *>();
    QVERIFY(window);
    QCOMPARE(window->cboFormat->currentIndex(), 0);
    QCOMPARE(comboEntries(window->cboFormat), (QStringList{"CSV", "iCalendar (.ics)"}));

    window->cboFormat->setCurrentIndex(format);
    window->txtFrom->setDate(QDate(2024, 3, 1));
    window->txtTo->setDate(QDate(2024, 3, 31));
    QTemporaryDir folder;
    // The scripted dialog answers with a name that has no suffix; the export adds it, so the file
    // written is tasks.csv or tasks.ics.
    t.dialogs.answers = {folder.filePath(QStringLiteral("tasks"))};
    window->btnExport->click();

    QCOMPARE(t.dialogs.requests.size(), 1);
    QCOMPARE(t.dialogs.requests[0].filter, filter);
    QCOMPARE(t.dialogs.requests[0].defaultSuffix, suffix);
    const QString written = folder.filePath(QStringLiteral("tasks.") + suffix);
    QCOMPARE(t.dialogs.lastText(), QStringLiteral("1 task written to %1.").arg(QDir::toNativeSeparators(written)));
    QFile file(written);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QVERIFY(bytes.contains("In range"));
    QVERIFY(!bytes.contains("Out of range"));
    if (suffix == QLatin1String("ics")) {
        TestDatabase other;
        // An .ics export is read back into an empty database, where it must add exactly the one
        // task.
        QCOMPARE(IcsImport::run(other.connection(), bytes).added, 1);
    }
}

void TestIcalWindows::importButton_data()
{
    QTest::addColumn<QString>("file"); // empty: the dialog is cancelled
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("subjects");

    // Five added and one skipped: the file holds six tasks, one of them with an unreadable due
    // date, and all five appear after Kept.
    QTest::newRow("tasks taken")
        << fixture(QStringLiteral("utc_floating_lf.ics"))
        << "Added 5 tasks, updated 0, skipped 1.\nSkipped \"Bad date\": unreadable due date"
        << QStringList{"Kept", "UTC late evening", "Floating late evening", "Two days' work", "Only a start",
                       "Whenever"};
    QTest::newRow("cut short") << fixture(QStringLiteral("truncated.ics"))
                               << "Nothing was imported.\n\nThe file is not a whole iCalendar file (a component is"
                                  " cut short or malformed)."
                               << QStringList{"Kept"};
    QTest::newRow("a VTODO nested too deep, left aside")
        << fixture(QStringLiteral("nested_too_deep.ics"))
        << "Added 1 task, updated 0, skipped 1.\nSkipped the VTODO on line 4: its components nest more than 16 levels"
           " deep"
        << QStringList{"Kept", "Plain task"};
    // With no answer queued the dialog counts as cancelled: no message, and only Kept stays in the
    // grid.
    QTest::newRow("cancelled") << "" << "" << QStringList{"Kept"};
}

void TestIcalWindows::importButton()
{
    QFETCH(QString, file);
    QFETCH(QString, message);
    QFETCH(QStringList, subjects);

    MainWindowFixture f;
    f.db.addTask(QStringLiteral("Kept"), QDate(2024, 1, 2));
    QVERIFY(f.load());
    f.window.btnAddCategory->click();
    frmCategory *tools = f.window.toolsWindow();
    QVERIFY(tools);
    if (!file.isEmpty())
        f.t.dialogs.answers = {file};
    tools->ImgImport->click();

    QCOMPARE(f.t.dialogs.requests.size(), 1);
    QCOMPARE(f.t.dialogs.requests[0].title, QStringLiteral("Import"));
    QVERIFY(f.t.dialogs.requests[0].filter.startsWith(QStringLiteral("iCalendar File (*.ics)")));
    QCOMPARE(f.t.dialogs.lastText(), message);
    QCOMPARE(f.gridSubjects(), subjects);
    // The new category is listed at once, in the Tools window and the editor.
    const bool added = subjects.size() > 1;
    QCOMPARE(listEntries(tools->lstCategory).contains(QStringLiteral("Imported")), added);
    QCOMPARE(comboEntries(f.window.cmbCategory).contains(QStringLiteral("Imported")), added);
}

void TestIcalWindows::commandLine_data()
{
    QTest::addColumn<QStringList>("arguments"); // OUT stands for a file in the data folder
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out");  // a pattern for standard output
    QTest::addColumn<QString>("err");  // a pattern for standard error

    const QString tz = fixture(QStringLiteral("tzid_vtimezone.ics"));
    // A task without a due date is in every export but none of a range.
    QTest::newRow("export all") << QStringList{"--export-ics", "OUT"} << 0 << "^Exported 3 tasks to .*OUT\\.\n$"
                                << "^$";
    // Only January's due date falls in January, and Someday has none.
    QTest::newRow("export a range") << QStringList{"--export-ics", "OUT", "--from", "2024-01-01", "--to",
                                                   "2024-01-31"}
                                    << 0 << "^Exported 1 task to .*OUT\\.\n$" << "^$";
    // January and June fall in 2024; Someday, which has no due date, is left out of a range.
    QTest::newRow("CSV") << QStringList{"--export-csv", "OUT", "--from", "2024-01-01", "--to", "2024-12-31"} << 0
                         << "^Exported 2 tasks to .*OUT\\.\n$" << "^$";
    QTest::newRow("import") << QStringList{"--import-ics", tz} << 0 << "^Added 1 task, updated 0, skipped 0\\.\n$"
                            << "^$";
    QTest::newRow("import with a skipped task")
        << QStringList{"--import-ics", fixture(QStringLiteral("utc_floating_lf.ics"))} << 0
        << "^Added 5 tasks, updated 0, skipped 1\\.\n$" << "^dayloom: skipped \"Bad date\": unreadable due date\n$";
    // A file that cannot be read ends with exit code 1, and standard error names the file.
    QTest::newRow("import a file that is not there") << QStringList{"--import-ics", "/nonexistent/x.ics"} << 1
                                                     << "^$" << "^dayloom: .*x\\.ics.* cannot be read";
    QTest::newRow("import a cut short file")
        << QStringList{"--import-ics", fixture(QStringLiteral("truncated.ics"))} << 1 << "^$" << "cut short";
    // Mistakes in the arguments end with exit code 2, and no output file is written.
    QTest::newRow("CSV without dates") << QStringList{"--export-csv", "OUT"} << 2 << "^$" << "needs --from and --to";
    QTest::newRow("a date that is none") << QStringList{"--export-ics", "OUT", "--from", "2024-02-30", "--to",
                                                        "2024-03-01"}
                                         << 2 << "^$" << "YYYY-MM-DD: 2024-02-30";
    QTest::newRow("range the wrong way") << QStringList{"--export-ics", "OUT", "--from", "2024-03-01", "--to",
                                                        "2024-02-01"}
                                         << 2 << "^$" << "--from is after --to";
    QTest::newRow("no file") << QStringList{"--import-ics"} << 2 << "^$" << "needs a file name";
}

void TestIcalWindows::commandLine()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);

    Program program;
    {
        // The three tasks are written straight into the program's database, and the connection's
        // block ends before the program starts.
        Connection connection = Connection::open(program.databasePath());
        connection.execute(QStringLiteral("INSERT INTO TaskMaster (Subject, StartDate, DueDate, CategoryId, StatusId,"
                                          " Reminder) VALUES ('January', '2024-01-05 00:00:00',"
                                          " '2024-01-05 00:00:00', 1, 1, 'Off'), ('June', '2024-06-05 00:00:00',"
                                          " '2024-06-05 00:00:00', 1, 1, 'Off'), ('Someday', '2024-01-05 00:00:00',"
                                          " NULL, 1, 1, 'Off')"));
    }
    const QString output = program.home.filePath(QStringLiteral("OUT"));
    // Only an argument that is exactly OUT is replaced, by the path of OUT inside home.
    arguments.replaceInStrings(QRegularExpression(QStringLiteral("^OUT$")), output);
    QProcess *process = program.start(arguments, this);
    QVERIFY(process->waitForFinished(60000));
    const QString stdOut = QString::fromUtf8(process->readAllStandardOutput());
    const QString stdErr = QString::fromUtf8(process->readAllStandardError());
    // Both streams are printed when the exit code differs.
    QVERIFY2(process->exitCode() == exitCode, qPrintable(stdOut + stdErr));
    QVERIFY2(QRegularExpression(out).match(stdOut).hasMatch(), qPrintable(stdOut));
    QVERIFY2(QRegularExpression(err).match(stdErr).hasMatch(), qPrintable(stdErr));
    // The output file exists only after a successful export; imports and refused commands leave
    // none.
    QCOMPARE(QFile::exists(output), exitCode == 0 && arguments.contains(output));
}

// What libical is not given, through the real program: a deep nesting
// crashed it, a long line took most of a minute, /dev/zero and a pipe were
// read without end. Memory stays near the size limit.
void TestIcalWindows::commandLineBounds_data()
{
    QTest::addColumn<QByteArray>("content"); // the file's; "FIFO": a pipe fed without end; "/dev/zero"
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("out"); // a pattern for standard output
    QTest::addColumn<QString>("err"); // a pattern for standard error

    const QByteArray head("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//x//EN\r\nBEGIN:VTODO\r\nUID:bad\r\n"
                          "DUE;VALUE=DATE:20240101\r\n");
    const QByteArray tail("END:VTODO\r\nBEGIN:VTODO\r\nUID:good\r\nSUMMARY:Good\r\nDUE;VALUE=DATE:20240101\r\n"
                          "END:VTODO\r\nEND:VCALENDAR\r\n");
    // Each case that reaches the tasks adds the good one and skips the bad one.
    const QString taken = QStringLiteral("^Added 1 task, updated 0, skipped 1\\.\n$");
    QTest::newRow("500,000 nested in one VTODO of two")
        << head + QByteArray("BEGIN:X-A\r\n").repeated(500000) + QByteArray("END:X-A\r\n").repeated(500000) + tail
        << 0 << taken << "^dayloom: skipped the VTODO on line 4: its components nest more than 16 levels deep\n$";
    QTest::newRow("a line of 16 MB")
        << head + "DESCRIPTION:" + QByteArray(16 * 1024 * 1024, 'x') + "\r\n" + tail << 0 << taken
        << "^dayloom: skipped the VTODO on line 4: its line 7 is longer than 1 MB\n$";
    // /dev/zero and the endless FIFO both end with exit code 1 and this size refusal on standard
    // error.
    const QString tooLarge = QStringLiteral("^dayloom: .*: The file is larger than 64 MB, the most Dayloom imports at"
                                            " once\\.\n$");
    QTest::newRow("/dev/zero") << QByteArray("/dev/zero") << 1 << "^$" << tooLarge;
    QTest::newRow("a FIFO fed without end") << QByteArray("FIFO") << 1 << "^$" << tooLarge;
}

void TestIcalWindows::commandLineBounds()
{
    QFETCH(QByteArray, content);
    QFETCH(int, exitCode);
    QFETCH(QString, out);
    QFETCH(QString, err);

    Program program;
    QString path = QString::fromLatin1(content);
    QProcess writer;
    if (content == "FIFO") {
        // mkfifo has to succeed before the writer opens the path, and the writer's redirection
        // waits until the program opens it for reading.
        path = program.home.filePath(QStringLiteral("fifo.ics"));
        QProcess mkfifo;
        mkfifo.start(QStringLiteral("mkfifo"), {path});
        QVERIFY(mkfifo.waitForFinished(30000));
        QCOMPARE(mkfifo.exitCode(), 0);
        // Ends with a broken pipe once the program stops reading.
        writer.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exec cat /dev/zero > \"$0\""), path});
        QVERIFY(writer.waitForStarted());
    } else if (content != "/dev/zero") {
        // Any other content goes into an ordinary file; for /dev/zero the device itself is the
        // path.
        path = program.home.filePath(QStringLiteral("in.ics"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(content), content.size());
    }
    const QString peakFile = program.home.filePath(QStringLiteral("peak.txt"));
    QProcess *process = program.startMeasured({QStringLiteral("--import-ics"), path}, peakFile, this);
    // An overrunning program is killed first, because the writer ends only once the program's end
    // closes the FIFO and breaks the pipe.
    const bool finished = process->waitForFinished(120000);
    if (!finished)
        process->kill();
    if (writer.state() != QProcess::NotRunning && !writer.waitForFinished(30000))
        writer.kill();
    QVERIFY(finished);
    const QString stdOut = QString::fromUtf8(process->readAllStandardOutput());
    const QString stdErr = QString::fromUtf8(process->readAllStandardError());
    // time exits with the program's own code, so the expected code is checked through it.
    QVERIFY2(process->exitStatus() == QProcess::NormalExit && process->exitCode() == exitCode,
             qPrintable(stdOut + stdErr));
    QVERIFY2(QRegularExpression(out).match(stdOut).hasMatch(), qPrintable(stdOut));
    QVERIFY2(QRegularExpression(err).match(stdErr).hasMatch(), qPrintable(stdErr));
#ifndef DAYLOOM_SANITIZED
    QFile peak(peakFile);
    QVERIFY(peak.open(QIODevice::ReadOnly));
    // The last line is the %M figure; time writes a status line before it when the program exits
    // with a non-zero code.
    const qint64 peakKiB = QString::fromLatin1(peak.readAll()).trimmed().split(QLatin1Char('\n')).last().toLongLong();
    // 2 * 64 MiB / 1024 is 131,072 KiB, so peak resident memory has to stay below twice the import
    // limit.
    QVERIFY2(peakKiB > 0 && peakKiB < 2 * IcsImport::maxFileBytes / 1024, qPrintable(QString::number(peakKiB)));
#endif
}

void TestIcalWindows::commandLineWaitsForBusyFile()
{
    Program program;
    Connection holder = Connection::open(program.databasePath());
    // BEGIN IMMEDIATE takes the write lock and holds it until COMMIT, so the program's import
    // cannot write in the meantime.
    holder.execute(QStringLiteral("BEGIN IMMEDIATE"));
    QProcess *process = program.start({QStringLiteral("--import-ics"), fixture(QStringLiteral("tzid_vtimezone.ics"))},
                                      this);
    QVERIFY(process->waitForStarted());
    // After 1.5 s the program must still be running: it waits on the lock instead of failing at
    // once.
    QTest::qWait(1500);
    QCOMPARE(process->state(), QProcess::Running);
    // Releasing the lock lets the waiting import finish and add the fixture's one task.
    holder.execute(QStringLiteral("COMMIT"));
    QVERIFY(process->waitForFinished(30000));
    QCOMPARE(process->exitCode(), 0);
    QCOMPARE(holder.query(QStringLiteral("SELECT count(*) FROM TaskMaster")).value(0, 0).toInt(), 1);
}

void TestIcalWindows::commandLineGivesUpOnBusyFile()
{
    Program program;
    Connection holder = Connection::open(program.databasePath());
    holder.execute(QStringLiteral("BEGIN IMMEDIATE"));
    // Timed from before the start, so the 4 s checked below covers the program's whole wait before
    // it gives up.
    QElapsedTimer clock;
    clock.start();
    QProcess *process = program.start({QStringLiteral("--import-ics"), fixture(QStringLiteral("tzid_vtimezone.ics"))},
                                      this);
    QVERIFY(process->waitForFinished(60000));
    QCOMPARE(process->exitCode(), 1);
    // The program gives up after at least 4 s of waiting, not at once, and says the database is
    // busy.
    QVERIFY(clock.elapsed() >= 4000);
    QVERIFY(QString::fromUtf8(process->readAllStandardError()).contains(QStringLiteral("busy")));
    // After COMMIT the table is still empty, so the import that gave up wrote no rows.
    holder.execute(QStringLiteral("COMMIT"));
    QCOMPARE(holder.query(QStringLiteral("SELECT count(*) FROM TaskMaster")).value(0, 0).toInt(), 0);
}

void TestIcalWindows::runningWindowNoticesOtherWriters()
{
    MainWindowFixture f;
    f.db.addTask(QStringLiteral("First"), QDate(2024, 1, 2));
    QVERIFY(f.load());
    QCOMPARE(f.gridSubjects(), QStringList{"First"});
    // A tick with nothing changed elsewhere keeps the grid as it is.
    f.window.MSFlexGrid1->setRow(1);
    f.window.Timer1_Timer();
    QCOMPARE(f.window.MSFlexGrid1->row(), 1);

    // A second connection to the same file stands for another program writing to it.
    Connection other = Connection::open(f.db.path());
    IcsImport::runFile(other, fixture(QStringLiteral("tzid_vtimezone.ics")));
    // The grid changes only on the next timer tick, not when the other connection writes.
    QCOMPARE(f.gridSubjects(), QStringList{"First"});
    f.window.Timer1_Timer();
    QCOMPARE(f.gridSubjects(), (QStringList{"First", "Call the New York office"}));
}

int main(int argc, char *argv[])
{
    // Local time is UTC here: both late-evening tasks fall on 31 January.
    qputenv("TZ", "UTC");
    // A full QApplication, since these tests create widgets.
    QApplication app(argc, argv);
    TestIcalWindows test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_icalwindows.moc"
