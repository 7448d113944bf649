#include "FileBytes.h"
#include "MainWindowFixture.h"
#include "UnprivilegedRun.h"
#include "app/DatabaseRecovery.h"
#include "platform/PictureButton.h"
#include "reminders/frmReminder.h"
#include "store/DatabaseBackup.h"
#include "store/DbError.h"
#include "tools/frmCategory.h"

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTest>
#include <filesystem>
#include <sqlite3.h>

namespace {

// Generous on purpose: the busy timeout is 250 ms and a backup waits about a
// second for a lock. This catches a window that hangs, it measures nothing.
constexpr qint64 longestHandlerMs = 5000;

const QDate today(2024, 3, 7);

// A good database file at PATH holding one task, SUBJECT.
void makeDatabase(const QString &path, const QString &subject)
{
    TestDatabase db;
    db.addTask(subject, today.addDays(2));
    db.closeConnection();
    QVERIFY(QFile::copy(db.path(), path));
}

QStringList texts(const QList<FakeDialogs::Message> &messages)
{
    QStringList list;
    for (const FakeDialogs::Message &message : messages)
        list << message.text;
    return list;
}

// A task the editor's checks accept.
void typeTask(frmTaskManager &w)
{
    w.txtSubject->setText(QStringLiteral("typed while the fault lasts"));
    w.txtStartDate->setDate(today);
    w.txtDueDate->setDate(today.addDays(5));
    w.cmbCategory->setCurrentIndex(w.cmbCategory->findText(QStringLiteral("Work")));
    w.cmbStatus->setCurrentIndex(w.cmbStatus->findText(QStringLiteral("Not Started")));
}

// A tick of Timer1 as the timer delivers it: through the window's guard.
void tick(MainWindowFixture &f, const QDateTime &now)
{
    f.t.clock.set(now);
    QVERIFY(QMetaObject::invokeMethod(&f.window.Timer1, "timeout"));
}

// Another program holding the database in an open exclusive transaction:
// the sqlite3 command-line program, kept waiting on its standard input.
class LockHolder
{
public:
    LockHolder(const QString &program, const QString &database)
    {
        m_cli.start(program, {database});
        m_cli.write("BEGIN EXCLUSIVE;\nSELECT 'locked';\n");
        QElapsedTimer waited;
        waited.start();
        while (!m_output.contains("locked") && waited.elapsed() < 10000 && m_cli.waitForReadyRead(1000))
            m_output += m_cli.readAllStandardOutput();
    }
    ~LockHolder() { release(); }
    LockHolder(const LockHolder &) = delete;
    LockHolder &operator=(const LockHolder &) = delete;

    bool holds() const { return m_output.contains("locked"); }
    QString why() { return m_cli.errorString() + QLatin1Char(' ') + QString::fromLocal8Bit(m_cli.readAllStandardError()); }
    void release()
    {
        if (m_cli.state() == QProcess::NotRunning)
            return;
        m_cli.closeWriteChannel();
        if (!m_cli.waitForFinished(10000))
            m_cli.kill();
        m_cli.waitForFinished(10000);
    }

private:
    QProcess m_cli;
    QByteArray m_output;
};

// True when PATH cannot even be read: another program holds it.
bool lockedOut(const QString &path)
{
    try {
        Connection::openReadOnly(path);
        return false;
    } catch (const DbError &error) {
        return error.primaryCode() == SQLITE_BUSY;
    }
}

enum class Action { Save, Delete, Tick, Filter, Backup, Restore };
// A file written over the database in place (as a copy does) or put in its
// place under its name (as a move does).
enum class Replacement { Empty, Random, MovedInPlace };
enum class Target { None, ProgramFolder, Elsewhere, GoodBackup };

} // namespace

Q_DECLARE_METATYPE(Action)
Q_DECLARE_METATYPE(Replacement)
Q_DECLARE_METATYPE(Target)

class TestFaults : public QObject
{
    Q_OBJECT
private slots:
    void lockedByAnotherProgram_data();
    void lockedByAnotherProgram();
    void replacedWhileRunning_data();
    void replacedWhileRunning();
    void withoutPermission_data();
    void withoutPermission();
};

void TestFaults::lockedByAnotherProgram_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<int>("endRequests");

    const QString locked = QStringLiteral("Error 5: database is locked");
    // The save catches its own failure; the program goes on.
    QTest::newRow("save") << Action::Save << QStringList{"SQLite-->database is locked"} << 0;
    // A tick skips its turn and says nothing.
    QTest::newRow("tick") << Action::Tick << QStringList{} << 0;
    // No handling of its own: the unexpected-error rule.
    QTest::newRow("delete") << Action::Delete << QStringList{locked} << 1;
    // The backup and the restore show their failure; the Tools window's
    // unload, which reads the task list afresh, then meets the lock too.
    QTest::newRow("backup") << Action::Backup << QStringList{"database is locked", locked} << 1;
    // The restore meets it counting the tasks it would replace, before it asks.
    QTest::newRow("restore") << Action::Restore
                             << QStringList{"The task file could not be read: database is locked Nothing was restored.",
                                            locked}
                             << 1;
}

void TestFaults::lockedByAnotherProgram()
{
    QFETCH(Action, action);
    QFETCH(QStringList, messages);
    QFETCH(int, endRequests);
    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (sqlite3.isEmpty())
        QSKIP("the sqlite3 command-line program is not installed: no other program can hold the lock");

    MainWindowFixture f;
    const qint64 task = f.db.addTask(QStringLiteral("kept"), today.addDays(2), QStringLiteral("Work"),
                                     QStringLiteral("Not Started"), {}, QStringLiteral("On"));
    f.db.addReminder(task, QStringLiteral("Daily"), DateText::wallClock(today, QTime(10, 16)));
    QVERIFY(f.load());
    QTemporaryDir folder;
    const QString backupChosen = folder.filePath(QStringLiteral("copy"));
    const QString restoreChosen = folder.filePath(QStringLiteral("other.snb"));
    makeDatabase(restoreChosen, QStringLiteral("restored"));
    frmCategory *tools = nullptr;
    switch (action) {
    case Action::Save: typeTask(f.window); break;
    case Action::Delete: f.clickRow(1); break;
    case Action::Backup:
    case Action::Restore:
        f.window.btnAddCategory->click();
        tools = f.window.toolsWindow();
        QVERIFY(tools);
        f.t.dialogs.answers = {action == Action::Backup ? backupChosen : restoreChosen};
        break;
    default: break;
    }
    const QByteArray before = readBytes(f.db.path());

    LockHolder lock(sqlite3, f.db.path());
    QVERIFY2(lock.holds(), qPrintable(lock.why()));
    QVERIFY(lockedOut(f.db.path()));
    QElapsedTimer timer;
    timer.start();
    switch (action) {
    case Action::Save: f.window.Image1->click(); break;
    case Action::Delete: f.window.btnDeleteTask->click(); break;
    case Action::Tick: tick(f, DateText::wallClock(today, QTime(10, 16, 30))); break;
    case Action::Backup: tools->ImgBackup->click(); break;
    case Action::Restore: tools->ImgRestore->click(); break;
    default: QFAIL("not a case of this test");
    }
    const qint64 elapsed = timer.elapsed();
    lock.release();

    QVERIFY2(elapsed < longestHandlerMs, qPrintable(QStringLiteral("%1 ms").arg(elapsed)));
    QCOMPARE(texts(f.t.dialogs.messages), messages);
    QCOMPARE(f.t.endRequests, endRequests);
    // Nothing was written: no row, no backup, no safety copy.
    QCOMPARE(readBytes(f.db.path()), before);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{"other.snb"});
    QVERIFY(!QFile::exists(QDir(f.db.dir()).filePath(DatabaseFiles::safetyCopy)));
    QCOMPARE(sqlite3_get_autocommit(f.window.MainConnection.handle()), 1);

    // Where the program goes on, it works again once the lock is gone.
    if (action == Action::Save) {
        QCOMPARE(f.t.dialogs.messages.first().title, QStringLiteral("Error"));
        QCOMPARE(f.window.txtSubject->text(), QStringLiteral("typed while the fault lasts"));
        f.window.Image1->click();
        QCOMPARE(f.t.dialogs.messages.size(), 1);
        QVERIFY(f.gridSubjects().contains(QStringLiteral("typed while the fault lasts")));
    } else if (action == Action::Tick) {
        QVERIFY(f.window.openReminders().isEmpty());
        tick(f, DateText::wallClock(today, QTime(10, 17, 30)));
        QCOMPARE(f.window.openReminders().size(), 1);
        QCOMPARE(f.window.openReminders().first()->dueDateTime(), DateText::wallClock(today, QTime(10, 16)));
        QVERIFY(f.t.dialogs.messages.isEmpty());
    }
    QCOMPARE(f.db.count(QStringLiteral("TaskMaster")), action == Action::Save ? 2 : 1);
}

void TestFaults::replacedWhileRunning_data()
{
    QTest::addColumn<Replacement>("replacement");
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("description");

    for (const Replacement replacement : {Replacement::Empty, Replacement::Random}) {
        const char *name = replacement == Replacement::Empty ? "empty" : "random";
        const QString description = replacement == Replacement::Empty ? QStringLiteral("no such table")
                                                                      : QStringLiteral("file is not a database");
        QTest::addRow("%s file, tick", name) << replacement << Action::Tick << description;
        // A sort works on the list in memory; the first filter reads the notes.
        QTest::addRow("%s file, filter", name) << replacement << Action::Filter << description;
        QTest::addRow("%s file, delete", name) << replacement << Action::Delete << description;
        QTest::addRow("%s file, save", name) << replacement << Action::Save << description;
    }
    // The connection goes on reading the file it opened, which is gone from
    // the folder; writing to it would lose the writes, so it is refused.
    const QString moved = QStringLiteral("attempt to write a readonly database (the file was moved, deleted or replaced");
    QTest::newRow("file moved over it, delete") << Replacement::MovedInPlace << Action::Delete << moved;
    QTest::newRow("file moved over it, save") << Replacement::MovedInPlace << Action::Save << moved;
}

void TestFaults::replacedWhileRunning()
{
    QFETCH(Replacement, replacement);
    QFETCH(Action, action);
    QFETCH(QString, description);

    MainWindowFixture f;
    f.db.addTask(QStringLiteral("in the replaced file"), today.addDays(2));
    const QString safety = QDir(f.db.dir()).filePath(DatabaseFiles::safetyCopy);
    makeDatabase(safety, QStringLiteral("from the safety copy"));
    const QByteArray safetyBefore = readBytes(safety);
    QVERIFY(f.load());
    if (action == Action::Delete)
        f.clickRow(1);
    else if (action == Action::Save)
        typeTask(f.window);

    QByteArray bytes;
    if (replacement != Replacement::Empty) {
        bytes.resize(8192);
        QRandomGenerator(7).fillRange(reinterpret_cast<quint32 *>(bytes.data()), bytes.size() / 4);
    }
    if (replacement == Replacement::MovedInPlace) {
        const QString beside = f.db.path() + QStringLiteral(".new");
        writeBytes(beside, bytes);
        std::filesystem::rename(QFile::encodeName(beside).toStdString(), QFile::encodeName(f.db.path()).toStdString());
    } else {
        writeBytes(f.db.path(), bytes);
    }

    QElapsedTimer timer;
    timer.start();
    switch (action) {
    case Action::Tick: tick(f, DateText::wallClock(today, QTime(10, 16, 30))); break;
    case Action::Filter:
        QTest::keyClicks(f.window.txtFilter, QStringLiteral("x"));
        QTRY_VERIFY(!f.t.dialogs.messages.isEmpty());
        break;
    case Action::Delete: f.window.btnDeleteTask->click(); break;
    case Action::Save: f.window.Image1->click(); break;
    default: QFAIL("not a case of this test");
    }
    QVERIFY(timer.elapsed() < longestHandlerMs);

    QCOMPARE(f.t.dialogs.messages.size(), 1);
    const FakeDialogs::Message &shown = f.t.dialogs.messages.first();
    QVERIFY2(shown.text.contains(description), qPrintable(shown.text));
    if (action == Action::Save) {
        // The save's own handling: its message, and the program goes on.
        QVERIFY2(shown.text.startsWith(QLatin1String("SQLite-->")), qPrintable(shown.text));
        QCOMPARE(shown.title, QStringLiteral("Error"));
        QCOMPARE(f.t.endRequests, 0);
    } else {
        QVERIFY2(QRegularExpression(QStringLiteral("^Error \\d+: ")).match(shown.text).hasMatch(), qPrintable(shown.text));
        QCOMPARE(f.t.endRequests, 1);
    }
    // Nothing was written into whatever is there now.
    QCOMPARE(readBytes(f.db.path()), bytes);

    // The program ends; the next start runs the startup recovery, which keeps
    // the replaced file aside and puts a copy of the safety copy in place.
    f.window.close();
    f.db.closeConnection();
    QString damagedName;
    {
        TestContext next(f.db.dir());
        frmTaskManager again(next.context);
        QVERIFY(!again.Form_Load());
        QCOMPARE(next.dialogs.messages.size(), 1);
        damagedName = DatabaseRecovery::damagedFileName(next.clock.now());
        const QString text = next.dialogs.lastText();
        const QString cause = replacement == Replacement::Empty ? QStringLiteral("a table is missing")
                                                                : QStringLiteral("it is not a database file");
        const QString details = replacement == Replacement::Empty
            ? QStringLiteral("SQLite error 1: no such table: TaskMaster")
            : QStringLiteral("SQLite error 26: file is not a database");
        QVERIFY2(text.startsWith(QStringLiteral("The task file %1 is damaged (%2).")
                                     .arg(QDir::toNativeSeparators(f.db.path()), cause)),
                 qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("kept the damaged file as ") + damagedName), qPrintable(text));
        QVERIFY2(text.endsWith(QStringLiteral("\n\nDetails: ") + details), qPrintable(text));
    }
    QCOMPARE(QDir(f.db.dir()).entryList(QDir::Files | QDir::Hidden),
             (QStringList{DatabaseFiles::database, DatabaseFiles::safetyCopy, damagedName}));
    QCOMPARE(readBytes(f.db.path()), safetyBefore);
    QCOMPARE(readBytes(safety), safetyBefore);
    QCOMPARE(readBytes(QDir(f.db.dir()).filePath(damagedName)), bytes);
    TestContext third(f.db.dir());
    frmTaskManager window(third.context);
    QVERIFY(window.Form_Load());
    QCOMPARE(window.MSFlexGrid1->textMatrix(1, 1), QStringLiteral("from the safety copy"));
}

void TestFaults::withoutPermission_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<Target>("target");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("messageParts"); // each part of the one message shown

    const QString program = QStringLiteral("Dayloom");

    // The program folder is read-only and the database in it good; the
    // startup under these faults is a case of tst_recovery's table.
    // Every write needs a journal file beside the database.
    QTest::newRow("read-only folder, save")
        << Action::Save << Target::None << QStringLiteral("Error")
        << QStringList{"SQLite-->attempt to write a readonly database", "folder"};
    QTest::newRow("read-only folder, backup into it")
        << Action::Backup << Target::ProgramFolder << program
        << QStringList{"Cannot write ", "mine.snb"};
    QTest::newRow("read-only folder, backup elsewhere")
        << Action::Backup << Target::Elsewhere << program
        << QStringList{"Backup completed successfully"};
    QTest::newRow("read-only folder, restore")
        << Action::Restore << Target::GoodBackup << program
        << QStringList{"The safety copy could not be written: Cannot write ", "TaskDetails_backup.snb",
                       "Nothing was restored."};
}

void TestFaults::withoutPermission()
{
    QFETCH(Action, action);
    QFETCH(Target, target);
    QFETCH(QString, title);
    QFETCH(QStringList, messageParts);

    UnprivilegedRun run(QStringLiteral(DAYLOOM_FAULT_PROBE));
    const QString dbPath = DatabaseFiles::databasePath(run.programDir);
    const QString safety = QDir(run.programDir).filePath(DatabaseFiles::safetyCopy);
    makeDatabase(safety, QStringLiteral("from the safety copy"));
    makeDatabase(run.source, QStringLiteral("restored"));
    makeDatabase(dbPath, QStringLiteral("in the program folder"));
    for (const QString &file : {dbPath, safety, run.source})
        QFile::setPermissions(file, UnprivilegedRun::readWriteBits);
    QFile::setPermissions(run.programDir, UnprivilegedRun::listBits);
    const QMap<QString, QByteArray> before = folderContents(run.programDir);

    QStringList arguments{run.programDir};
    if (target == Target::ProgramFolder)
        arguments << QDir(run.programDir).filePath(QStringLiteral("mine"));
    else if (target == Target::Elsewhere)
        arguments << QDir(run.elsewhere).filePath(QStringLiteral("mine"));
    else if (target == Target::GoodBackup)
        arguments << run.source;
    const QMap<Action, QString> actions{{Action::Save, QStringLiteral("save")},
                                         {Action::Backup, QStringLiteral("backup")},
                                         {Action::Restore, QStringLiteral("restore")}};
    arguments.prepend(actions.value(action));
    // First only whether the probe runs unprivileged and the fault holds for it.
    const UnprivilegedRun::Probe check = run.probe({QStringLiteral("check"), run.programDir});
    if (!check.error.isEmpty())
        QSKIP(qPrintable(check.error));
    if (check.out[QStringLiteral("folderWritable")].toBool())
        QSKIP("the permission bits do not stop the probe's user on this machine");
    const UnprivilegedRun::Probe probe = run.probe(arguments);
    QVERIFY2(probe.error.isEmpty(), qPrintable(probe.error));
    const QJsonObject &out = probe.out;

    const QJsonArray shown = out[QStringLiteral("messages")].toArray();
    QVERIFY2(shown.size() == 1, qPrintable(QJsonDocument(shown).toJson()));
    const QString text = shown.first()[QStringLiteral("text")].toString();
    for (const QString &part : messageParts)
        QVERIFY2(text.contains(part), qPrintable(text));
    QCOMPARE(shown.first()[QStringLiteral("title")].toString(), title);
    QVERIFY(out[QStringLiteral("loaded")].toBool());
    QCOMPARE(out[QStringLiteral("endRequests")].toInt(), 0);
    QVERIFY(out[QStringLiteral("elapsedMs")].toInteger() < longestHandlerMs);

    // Nothing in the program folder changed, and nothing was added to it.
    QCOMPARE(folderContents(run.programDir), before);
    const QString copy = QDir(run.elsewhere).filePath(QStringLiteral("mine.snb"));
    QCOMPARE(QFile::exists(copy), target == Target::Elsewhere);
    if (target == Target::Elsewhere)
        QVERIFY(DatabaseBackup::isDayloomDatabase(copy));
}

QTEST_MAIN(TestFaults)
#include "tst_faults.moc"
