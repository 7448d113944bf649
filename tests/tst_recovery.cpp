/*
 * Runs the main window's load step over a table of broken task-file situations and checks the one
 * message it shows and every entry left in the folder afterwards. Each data row sets how
 * TaskDetails.mdb is broken, whether a safety copy exists and what state it is in, whether the
 * folder is writable, and whether an earlier damaged file already uses the kept name. startup
 * builds those files and runs Form_Load, either in this process through startHere or, for faults
 * made by permission bits, through a probe that runs as another user. Both paths fill the same
 * Start, so the results are checked the same way. The expected text is built from the cause, done
 * and details columns, and the byte check uses copies of the files read just before the start.
 * When the safety copy was put back, a second load must show its task.
 */
#include "FileBytes.h"
#include "TestContext.h"
#include "TestDatabase.h"
#include "UnprivilegedRun.h"
#include "app/frmTaskManager.h"
#include "platform/FlexGrid.h"
#include "store/DbError.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <memory>

namespace {

// startup prepares the database file according to this value. ReadOnly and NoAccess begin as good
// files and get their fault from permission bits, and Locked gets its fault from an exclusive
// transaction held open by another connection.
enum class Database { Good, Missing, Garbage, Malformed, TableMissing, ColumnMissing, Locked, ReadOnly, NoAccess,
                      FolderInItsPlace };
enum class SafetyCopy { None, Good, Garbage };
enum class Folder { Writable, ReadOnly };

// The safety copy's last-modified time, which the message gives as its date.
const QDateTime safetyCopyWritten(QDate(2024, 3, 6), QTime(18, 4, 30));
// The fake clock's start, 7 March 2024 at 10:15, dates a kept damaged file.
const QString keptName = QStringLiteral("TaskDetails_damaged_20240307-101500.mdb");
// When a row sets earlierKeptFile, these bytes are written under keptName, so the start must keep
// the damaged file under another name. The folder check then expects them as "earlier".
const QByteArray earlierKept = "a damaged file kept by an earlier start";

// A good database holding one task with SUBJECT, as bytes.
QByteArray goodDatabase(const QString &subject)
{
    // The connection is closed before the file is read, so the bytes returned are those of a
    // database that no connection holds open.
    TestDatabase db;
    db.addTask(subject, QDate(2024, 3, 7));
    db.closeConnection();
    return readBytes(db.path());
}

// A good database whose TaskMaster page is overwritten with bytes that make
// no sense as a page: reading the task list meets SQLITE_CORRUPT.
QByteArray malformedDatabase()
{
    TestDatabase db;
    db.addTask(QStringLiteral("current"), QDate(2024, 3, 7));
    // The page size and TaskMaster's root page number are read while the connection is still open,
    // because they are needed to find the page to overwrite.
    const qsizetype pageSize = db.connection().query(QStringLiteral("PRAGMA page_size")).value(0, 0).toInt();
    const qsizetype root = db.connection()
                               .query(QStringLiteral("SELECT rootpage FROM sqlite_master WHERE name = ?"),
                                      {QStringLiteral("TaskMaster")})
                               .value(0, 0)
                               .toInt();
    db.closeConnection();
    QByteArray bytes = readBytes(db.path());
    // SQLite numbers pages from 1, so page root begins at byte (root - 1) * pageSize. For example,
    // a root of 3 with 4096-byte pages overwrites bytes 8192 to 12287. The header and the schema
    // stay readable, so the fault first shows when the task list is read.
    bytes.replace((root - 1) * pageSize, pageSize, QByteArray(pageSize, '\x5a'));
    return bytes;
}

// How the load step went and what it showed.
struct Start
{
    // Holds what Form_Load returned.
    bool loaded = false;
    QList<FakeDialogs::Message> messages;
    // Every data row requires this count to stay 0.
    int endRequests = 0;
    // When this is not empty, the test fails before the message or the files are checked.
    QString error; // why the start could not be run at all
};

// The main window's load step on FOLDER, in this process.
Start startHere(const QString &folder)
{
    // TestContext supplies the window's context for FOLDER and records the dialogs shown and the
    // end requests counted.
    TestContext t(folder);
    frmTaskManager window(t.context);
    Start start;
    start.loaded = window.Form_Load();
    // A failed load must also close MainConnection, and it is reported here because a connection
    // left open would still hold the file the test reads afterwards.
    if (!start.loaded && window.MainConnection.isOpen())
        start.error = QStringLiteral("the connection stayed open after a failed load");
    start.messages = t.dialogs.messages;
    start.endRequests = t.endRequests;
    return start;
}

// The same load step run by the fault probe as a user whom the permission
// bits stop.
Start startUnprivileged(UnprivilegedRun &run)
{
    // The probe gets "start" and the folder and answers in JSON with loaded, endRequests and a
    // list of messages that each have a text and a title. Those values are unpacked into a Start.
    // Any error from the probe itself is passed through unchanged.
    const UnprivilegedRun::Probe probe = run.probe({QStringLiteral("start"), run.programDir});
    Start start;
    start.error = probe.error;
    start.loaded = probe.out[QStringLiteral("loaded")].toBool();
    start.endRequests = probe.out[QStringLiteral("endRequests")].toInt();
    for (const QJsonValue message : probe.out[QStringLiteral("messages")].toArray())
        start.messages.append({message[QStringLiteral("text")].toString(), message[QStringLiteral("title")].toString()});
    return start;
}

} // namespace

// Registering the three enums lets them be used as QTest data columns.
Q_DECLARE_METATYPE(Database)
Q_DECLARE_METATYPE(SafetyCopy)
Q_DECLARE_METATYPE(Folder)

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
    QTest::addColumn<Folder>("folder");
    QTest::addColumn<bool>("earlierKeptFile");
    // The message: "The task file PATH " CAUSE " " DONE "\n\nDetails: " DETAILS,
    // where {path} and {folder} stand for the database's and its folder's
    // native paths. Empty when the database loads.
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("done");
    QTest::addColumn<QString>("details");
    // Every entry of the folder afterwards, as NAME=WHAT: WHAT is the original
    // "database", "safety copy" or "earlier" file whose bytes it holds, or
    // "folder".
    QTest::addColumn<QStringList>("files");

    // These are SQLite's result codes and messages as the details part of the message repeats
    // them.
    const QString notADatabase = QStringLiteral("SQLite error 26: file is not a database");
    const QString cannotOpen = QStringLiteral("SQLite error 14: unable to open database file");
    // %1 is the name the damaged file was kept under. The date is safetyCopyWritten, the time the
    // safety copy was last modified, shown without its seconds.
    const QString putBack = QStringLiteral("Dayloom has put back the safety copy of 6 March 2024, 18:04, and kept "
                                           "the damaged file as %1. Start Dayloom again.");
    const QString noCopyForDamaged = QStringLiteral(
        "To start with an empty task list, move the damaged file out of its folder and start Dayloom again; "
        "then restore your latest backup with Restore in the Tools window.");
    const QString folderReadOnly = QStringLiteral(
        "Dayloom could not put back the safety copy, because the folder {folder} is read-only, so no file was "
        "changed. Allow changes in that folder and start Dayloom again.");
    // These are NAME=WHAT entries. The rows that expect restored also keep safety, so the safety
    // copy is put back by copying it and stays in its place.
    const QString database = QStringLiteral("TaskDetails.mdb=database");
    const QString safety = QStringLiteral("TaskDetails_backup.snb=safety copy");
    const QString restored = QStringLiteral("TaskDetails.mdb=safety copy");
    const QString kept = keptName + QStringLiteral("=database");

    // A good database loads, and no message is expected and no file changes.
    QTest::newRow("good database") << Database::Good << SafetyCopy::Good << Folder::Writable << false << "" << ""
                                   << "" << QStringList{database, safety};
    // With no file and no safety copy, the folder must stay empty.
    QTest::newRow("missing") << Database::Missing << SafetyCopy::None << Folder::Writable << false << "is missing."
                             << "There is no safety copy to put back, so no file was changed. If you moved or "
                                "renamed it, put it back and start Dayloom again."
                             << cannotOpen << QStringList{};
    // There is no damaged file to keep here, so the message names no kept file and the folder
    // holds only the restored file and the copy.
    QTest::newRow("missing, safety copy")
        << Database::Missing << SafetyCopy::Good << Folder::Writable << false << "is missing."
        << "Dayloom has put back the safety copy of 6 March 2024, 18:04. Start Dayloom again." << cannotOpen
        << QStringList{restored, safety};
    QTest::newRow("garbage") << Database::Garbage << SafetyCopy::None << Folder::Writable << false
                             << "is damaged (it is not a database file)."
                             << "There is no safety copy to put back, so no file was changed. " + noCopyForDamaged
                             << notADatabase << QStringList{database};
    QTest::newRow("garbage, safety copy") << Database::Garbage << SafetyCopy::Good << Folder::Writable << false
                                          << "is damaged (it is not a database file)." << putBack.arg(keptName)
                                          << notADatabase << QStringList{restored, safety, kept};
    // A safety copy that is no good is not put back, so both files stay exactly as they were.
    QTest::newRow("garbage, damaged safety copy")
        << Database::Garbage << SafetyCopy::Garbage << Folder::Writable << false
        << "is damaged (it is not a database file)."
        << "The safety copy TaskDetails_backup.snb is damaged too, so no file was changed. " + noCopyForDamaged
        << notADatabase << QStringList{database, safety};
    // A start in the same second as an earlier one keeps both damaged files.
    const QString secondKept = QStringLiteral("TaskDetails_damaged_20240307-101500-2.mdb");
    // keptName is already in use, so the damaged file gets the same name with a "-2" ending and
    // the earlier file stays unchanged.
    QTest::newRow("garbage, safety copy, kept name taken")
        << Database::Garbage << SafetyCopy::Good << Folder::Writable << true
        << "is damaged (it is not a database file)." << putBack.arg(secondKept) << notADatabase
        << QStringList{restored, safety, keptName + QStringLiteral("=earlier"), secondKept + QStringLiteral("=database")};
    QTest::newRow("malformed pages, safety copy")
        << Database::Malformed << SafetyCopy::Good << Folder::Writable << false
        << "is damaged (part of it is unreadable)." << putBack.arg(keptName)
        << "SQLite error 11: database disk image is malformed" << QStringList{restored, safety, kept};
    QTest::newRow("table missing, safety copy")
        << Database::TableMissing << SafetyCopy::Good << Folder::Writable << false
        << "is damaged (a table is missing)." << putBack.arg(keptName)
        << "SQLite error 1: no such table: TaskMaster" << QStringList{restored, safety, kept};
    QTest::newRow("column missing, safety copy")
        << Database::ColumnMissing << SafetyCopy::Good << Folder::Writable << false
        << "is damaged (a column of a table is missing)." << putBack.arg(keptName)
        << "SQLite error 1: no such column: TaskMaster.DueDate" << QStringList{restored, safety, kept};
    // A locked file is left alone even though a good safety copy exists.
    QTest::newRow("locked by another connection")
        << Database::Locked << SafetyCopy::Good << Folder::Writable << false << "is in use by another program."
        << "No file was changed. Close the other program (it may be Dayloom, started twice) and start Dayloom "
           "again."
        << "SQLite error 5: database is locked" << QStringList{database, safety};
    QTest::newRow("a folder in its place")
        << Database::FolderInItsPlace << SafetyCopy::Good << Folder::Writable << false << "is a folder, not a file."
        << "No file was changed. Move or rename that folder and start Dayloom again." << cannotOpen
        << QStringList{QStringLiteral("TaskDetails.mdb=folder"), safety};
    // The {path} placeholder is replaced with the database's native path before the comparison.
    QTest::newRow("read-only file")
        << Database::ReadOnly << SafetyCopy::Good << Folder::Writable << false << "is read-only."
        << "No file was changed. Allow changes to the file (clear its read-only setting) and start Dayloom again."
        << "SQLite error 8: the database file cannot be written: {path}" << QStringList{database, safety};
    QTest::newRow("no permission to read it")
        << Database::NoAccess << SafetyCopy::Good << Folder::Writable << false
        << "cannot be opened: your user account is not allowed to read it."
        << "No file was changed. Allow your user account to read and change it, and start Dayloom again."
        << cannotOpen << QStringList{database, safety};
    // Nothing can be renamed or written in a read-only folder, so the damaged file and the safety
    // copy both stay and the message names the folder.
    QTest::newRow("read-only folder, garbage, safety copy")
        << Database::Garbage << SafetyCopy::Good << Folder::ReadOnly << false
        << "is damaged (it is not a database file)." << folderReadOnly << notADatabase
        << QStringList{database, safety};
    QTest::newRow("read-only folder, missing, safety copy")
        << Database::Missing << SafetyCopy::Good << Folder::ReadOnly << false << "is missing." << folderReadOnly
        << cannotOpen << QStringList{safety};
}

void TestRecovery::startup()
{
    QFETCH(Database, database);
    QFETCH(SafetyCopy, safetyCopy);
    QFETCH(Folder, folder);
    QFETCH(bool, earlierKeptFile);
    QFETCH(QString, cause);
    QFETCH(QString, done);
    QFETCH(QString, details);
    QFETCH(QStringList, files);

    // Root passes every permission bit: those cases run as another user.
    const bool unprivileged =
        folder == Folder::ReadOnly || database == Database::ReadOnly || database == Database::NoAccess;
    // When the run is unprivileged, this folder goes unused and the probe's programDir is used
    // instead.
    QTemporaryDir here;
    std::unique_ptr<UnprivilegedRun> run;
    if (unprivileged)
        run = std::make_unique<UnprivilegedRun>(QStringLiteral(DAYLOOM_FAULT_PROBE));
    const QString dir = unprivileged ? run->programDir : here.path();
    const QString dbPath = QDir(dir).filePath(QStringLiteral("TaskDetails.mdb"));
    const QString copyPath = QDir(dir).filePath(QStringLiteral("TaskDetails_backup.snb"));

    switch (database) {
    case Database::Good:
    case Database::Locked:
    case Database::ReadOnly:
    case Database::NoAccess:
        // These three faults are added to a good file: the lock further down, or the permission
        // bits in the unprivileged branch.
        writeBytes(dbPath, goodDatabase(QStringLiteral("current")));
        break;
    case Database::Garbage:
        // This is a whole file of one repeated byte, which SQLite rejects with error 26.
        writeBytes(dbPath, QByteArray(8192, '\x5a'));
        break;
    case Database::Malformed:
        writeBytes(dbPath, malformedDatabase());
        break;
    case Database::TableMissing:
        writeBytes(dbPath, goodDatabase(QStringLiteral("current")));
        // The temporary Connection exists only for this one statement, so it is gone before the
        // start opens the file.
        Connection(Connection::open(dbPath)).execute(QStringLiteral("DROP TABLE TaskMaster"));
        break;
    case Database::ColumnMissing:
        writeBytes(dbPath, goodDatabase(QStringLiteral("current")));
        // Dropping DueDate leaves the table in place but makes the column missing that the details
        // name.
        Connection(Connection::open(dbPath)).execute(QStringLiteral("ALTER TABLE TaskMaster DROP COLUMN DueDate"));
        break;
    case Database::FolderInItsPlace:
        QVERIFY(QDir(dir).mkdir(QStringLiteral("TaskDetails.mdb")));
        break;
    case Database::Missing:
        break;
    }
    if (safetyCopy == SafetyCopy::Good)
        writeBytes(copyPath, goodDatabase(QStringLiteral("from the safety copy")));
    else if (safetyCopy == SafetyCopy::Garbage)
        writeBytes(copyPath, QByteArray(4096, '\x01'));
    // The copy's modification time is fixed so that the date in the message is predictable. The
    // later lastModified check then proves the start did not write to the copy.
    if (safetyCopy != SafetyCopy::None) {
        QFile copy(copyPath);
        QVERIFY(copy.open(QIODevice::ReadWrite));
        QVERIFY(copy.setFileTime(safetyCopyWritten, QFileDevice::FileModificationTime));
    }
    if (earlierKeptFile)
        writeBytes(QDir(dir).filePath(keptName), earlierKept);

    // This stays a default Connection unless the row is Locked. It is reset after the start so the
    // lock lasts exactly as long as the load.
    Connection locker;
    if (database == Database::Locked) {
        locker = Connection::open(dbPath);
        locker.execute(QStringLiteral("BEGIN EXCLUSIVE"));
        // The delete matches no row. The exclusive transaction stays open, and that is what the
        // start runs into with SQLite error 5.
        locker.execute(QStringLiteral("DELETE FROM CategoryMaster WHERE 0"));
    }
    // The bytes are captured after all setup, so the folder check compares each file with what it
    // held just before the start.
    const QByteArray dbBefore = readBytes(dbPath);
    const QByteArray copyBefore = readBytes(copyPath);

    Start start;
    if (unprivileged) {
        // Every file is first made readable and writable for the probe's user, and then only the
        // database gets its fault.
        for (const QString &file : QDir(dir).entryList(QDir::Files))
            QFile::setPermissions(QDir(dir).filePath(file), UnprivilegedRun::readWriteBits);
        if (database == Database::ReadOnly)
            QFile::setPermissions(dbPath, UnprivilegedRun::readBits);
        else if (database == Database::NoAccess)
            QFile::setPermissions(dbPath, QFileDevice::Permissions());
        // A read-only folder keeps only the bits for listing it, so the start cannot create,
        // rename or remove entries in it.
        QFile::setPermissions(dir, folder == Folder::ReadOnly ? UnprivilegedRun::listBits : UnprivilegedRun::allBits);
        // First only whether the probe runs unprivileged and the fault holds for it.
        const UnprivilegedRun::Probe check = run->probe({QStringLiteral("check"), dir});
        if (!check.error.isEmpty())
            QSKIP(qPrintable(check.error));
        const bool faultIsReal = folder == Folder::ReadOnly ? !check.out[QStringLiteral("folderWritable")].toBool()
                                                            : !check.out[QStringLiteral("databaseWritable")].toBool();
        if (!faultIsReal)
            QSKIP("the permission bits do not stop the probe's user on this machine");
        start = startUnprivileged(*run);
    } else {
        start = startHere(dir);
    }
    // The lock is released before any bytes are read back.
    locker = Connection();
    QVERIFY2(start.error.isEmpty(), qPrintable(start.error));
    QCOMPARE(start.endRequests, 0);

    if (cause.isEmpty()) {
        QVERIFY(start.loaded);
        QVERIFY(start.messages.isEmpty());
    } else {
        QVERIFY(!start.loaded);
        QCOMPARE(start.messages.size(), 1);
        QCOMPARE(start.messages.first().title, QStringLiteral("Dayloom"));
        const QString text = start.messages.first().text;
        // The pattern is taken by value, so replacing {path} and {folder} leaves the data strings
        // unchanged.
        const auto filled = [&](QString pattern) {
            return pattern.replace(QStringLiteral("{path}"), QDir::toNativeSeparators(dbPath))
                .replace(QStringLiteral("{folder}"), QDir::toNativeSeparators(dir));
        };
        // A failed copy adds its own words to the details.
        const QString expected = QStringLiteral("The task file %1 %2 %3\n\nDetails: %4")
                                     .arg(QDir::toNativeSeparators(dbPath), cause, filled(done), filled(details));
        // A failed copy may add "; " and its own reason after the expected details, so a prefix
        // match is accepted.
        QVERIFY2(text == expected || text.startsWith(expected + QStringLiteral("; ")),
                 qPrintable(QStringLiteral("shown:\n%1\nexpected:\n%2").arg(text, expected)));
    }

    // Every entry of the folder, and what each holds.
    QStringList names;
    for (const QString &file : std::as_const(files))
        names << file.section(QLatin1Char('='), 0, 0);
    names.sort();
    // Hidden entries are included, and the names are sorted on both sides, so any extra or missing
    // file fails the comparison.
    QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name), names);
    // WHAT maps to the bytes that file held before the start. For example, "TaskDetails.mdb=safety
    // copy" requires the database to now hold copyBefore.
    const QMap<QString, QByteArray> originals{{QStringLiteral("database"), dbBefore},
                                              {QStringLiteral("safety copy"), copyBefore},
                                              {QStringLiteral("earlier"), earlierKept}};
    for (const QString &file : std::as_const(files)) {
        const QString path = QDir(dir).filePath(file.section(QLatin1Char('='), 0, 0));
        const QString what = file.section(QLatin1Char('='), 1);
        if (what == QLatin1String("folder"))
            QVERIFY2(QFileInfo(path).isDir(), qPrintable(path));
        else
            QVERIFY2(readBytes(path) == originals.value(what), qPrintable(file));
    }
    // The remaining checks apply only to rows where the safety copy stays in the folder.
    if (!files.contains(QStringLiteral("TaskDetails_backup.snb=safety copy")))
        return;
    // The safety copy itself was not touched.
    QCOMPARE(QFileInfo(copyPath).lastModified(), safetyCopyWritten);

    // The next start opens whatever is in place now.
    if (!start.loaded && files.contains(QStringLiteral("TaskDetails.mdb=safety copy"))) {
        TestContext next(dir);
        frmTaskManager again(next.context);
        QVERIFY(again.Form_Load());
        // The cell at row 1, column 1 must hold the subject written only into the safety copy, so
        // the load used the restored file.
        QCOMPARE(again.MSFlexGrid1->textMatrix(1, 1), QStringLiteral("from the safety copy"));
    }
}

QTEST_MAIN(TestRecovery)
#include "tst_recovery.moc"
