/*
 * Exercises the task file's backup and restore through the Tools window, and the startup's
 * recovery from a missing or damaged file, with every file dialog, question and message answered
 * and recorded by the test context's dialogs object. Each test builds a live database with
 * TestDatabase, often a second file with makeDatabase, sets the queued answers, clicks a button,
 * then checks the recorded requests, the messages, whether the Tools window closed, and the bytes
 * and rows on disk. Restore tests also check the safety copy kept beside the live file. Helpers
 * read subjects through a connection, compare permission bits, and look for open descriptors under
 * /proc.
 */
#include "FileBytes.h"
#include "ToolsFixture.h"
#include "TestContext.h"
#include "TestDatabase.h"
#include "app/frmTaskManager.h"
#include "export/ExportToCSV.h"
#include "platform/FlexGrid.h"
#include "platform/PictureButton.h"
#include "store/DatabaseBackup.h"
#include "store/Sql.h"
#include "tools/frmCategory.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QTest>
#include <algorithm>
#include <sys/stat.h>

namespace {

QStringList subjects(Connection &connection)
{
    // Takes column 1 of each row of the program's task list query as the subject, in the query's
    // row order, so comparisons against lists are order-sensitive.
    const ResultSet rows = connection.query(Sql::taskListQuery);
    QStringList list;
    for (int r = 0; r < rows.rowCount(); ++r)
        list << rows.value(r, 1).toString();
    return list;
}

QStringList subjectsIn(const QString &path)
{
    // Opened read-only, so that looking at a backup or safety copy cannot write to the file the
    // test later compares byte for byte.
    Connection connection = Connection::openReadOnly(path);
    return subjects(connection);
}

// A database file at PATH holding tasks with SUBJECTS and the category EXTRA.
void makeDatabase(const QString &path, const QStringList &subjects, const QString &extra = {})
{
    // The tasks are written through a throwaway TestDatabase. Its connection is closed before
    // copying, so the copy is taken from a file that no connection holds open.
    TestDatabase db;
    for (const QString &subject : subjects)
        db.addTask(subject, QDate(2024, 3, 8));
    if (!extra.isEmpty())
        db.connection().execute(QStringLiteral("INSERT INTO CategoryMaster (Category) VALUES (?)"), {extra});
    db.closeConnection();
    // QFile::copy does not overwrite, so PATH must not exist yet; a failed QVERIFY here only
    // leaves this helper, not the calling test.
    QVERIFY(QFile::copy(db.path(), path));
}

// A file's permission bits for owner, group and others.
QFileDevice::Permissions modeOf(const QString &path)
{
    // QFileInfo::permissions also reports the bits for the current user; masking down to owner,
    // group and others lets a result compare equal to a plain mode such as 0600.
    constexpr QFileDevice::Permissions bits = QFileDevice::ReadOwner | QFileDevice::WriteOwner
        | QFileDevice::ExeOwner | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    return QFileInfo(path).permissions() & bits;
}

// What a restore says when it is done.
QString restoredText(const TestDatabase &db)
{
    // The path is shown with native separators, so on Windows it reads with backslashes.
    return QStringLiteral("Restore completed successfully. The tasks it replaced are kept in %1.")
        .arg(QDir::toNativeSeparators(QDir(db.dir()).filePath(DatabaseFiles::safetyCopy)));
}

// Whether this process has PATH open (Linux).
bool holdsOpen(const QString &path)
{
    // Descriptor links under /proc/self/fd point at resolved absolute paths, so PATH is made
    // canonical before the comparison.
    const QString target = QFileInfo(path).canonicalFilePath();
    const QFileInfoList descriptors = QDir(QStringLiteral("/proc/self/fd"))
                                          .entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
    return std::any_of(descriptors.begin(), descriptors.end(),
                       [&target](const QFileInfo &fd) { return fd.symLinkTarget() == target; });
}

// Every place where Dayloom writes a copy of the task file.
enum class CopyPath { ToolsBackup, ToolsBackupOverOlder, SafetyCopyOfRestore, DamagedFileKept, PutBackForMissing,
                      PutBackOverDamaged };

// The Tools window control that cancelLeavesToolsOpen clicks.
enum class Button { Backup, Restore, Export };
// The kind of file offered to a restore, one for each row of restoreRefusesOtherFiles.
enum class Chosen { Garbage, Text, OtherDatabase, Damaged, CutAtPage, CutMidPage, HeaderOnly, Empty };

} // namespace

// Registering the enums lets them be QTest data columns and be read back with QFETCH.
Q_DECLARE_METATYPE(CopyPath)
Q_DECLARE_METATYPE(Button)
Q_DECLARE_METATYPE(Chosen)

class TestBackup : public QObject
{
    Q_OBJECT
private slots:
    void backup_data();
    void backup();
    void backupFailure();
    void cancelLeavesToolsOpen_data();
    void cancelLeavesToolsOpen();
    void restoreWhileConnectionsAreOpen();
    void restoreFileNotFound();
    void restoreAsksFirst_data();
    void restoreAsksFirst();
    void restoreRefusesOtherFiles_data();
    void restoreRefusesOtherFiles();
    void restoreFromTheSafetyCopy();
    void copiesKeepTheSourceMode_data();
    void copiesKeepTheSourceMode();
};

void TestBackup::backup_data()
{
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("written");
    // A name without the extension gets ".snb" appended: "tasks" becomes "tasks.snb".
    QTest::newRow("new name") << "tasks" << "tasks.snb";
    // The extension is appended even when present, so "tasks.snb" is written as "tasks.snb.snb"
    // and the existing "tasks.snb" must keep its bytes.
    QTest::newRow("existing snb") << "tasks.snb" << "tasks.snb.snb";
}

void TestBackup::backup()
{
    QFETCH(QString, chosen);
    QFETCH(QString, written);
    TestDatabase db;
    db.addTask(QStringLiteral("in the backup"), QDate(2024, 3, 8));
    QTemporaryDir folder;
    // Files already there: the chosen one stays, the written one is replaced.
    writeBytes(folder.filePath(QStringLiteral("tasks.snb")), "keep me");
    writeBytes(folder.filePath(QStringLiteral("tasks.snb.snb")), "replace me");
    ToolsFixture f(db);
    // The file dialog answers with the chosen name in the temporary folder.
    f.t.dialogs.answers = {folder.filePath(chosen)};
    f.tools->ImgBackup->click();

    QCOMPARE(f.t.dialogs.requests.size(), 1);
    const FileDialogRequest &request = f.t.dialogs.requests.first();
    QCOMPARE(request.title, QStringLiteral("Save File"));
    QCOMPARE(request.filter, QStringLiteral("Backup File (*.snb)"));
    QCOMPARE(request.initialFolder, QStringLiteral("C:"));
    QVERIFY(request.overwritePrompt);
    QCOMPARE(f.t.dialogs.messages.size(), 1);
    QCOMPARE(f.t.dialogs.messages.first().text, QStringLiteral("Backup completed successfully"));
    QCOMPARE(f.t.dialogs.messages.first().title, QStringLiteral("Dayloom"));
    // A finished backup closes the Tools window.
    QVERIFY(!f.main.toolsWindow());

    const QString copy = folder.filePath(written);
    QVERIFY(DatabaseBackup::isDayloomDatabase(copy));
    QCOMPARE(subjectsIn(copy), QStringList{"in the backup"});
    // Page for page the live file; only the header's counters differ.
    QCOMPARE(readBytes(copy).mid(100), readBytes(db.path()).mid(100));
    if (chosen == QLatin1String("tasks.snb"))
        QCOMPARE(readBytes(folder.filePath(chosen)), QByteArray("keep me"));
    // The folder started with two files and the backup replaced one of them, so a count of two
    // means no extra or scratch file was left.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), 2);
}

void TestBackup::backupFailure()
{
    TestDatabase db;
    QTemporaryDir folder;
    ToolsFixture f(db);
    // The subfolder does not exist, so writing the backup must fail.
    f.t.dialogs.answers = {folder.filePath(QStringLiteral("no such folder/tasks"))};
    f.tools->ImgBackup->click();
    QCOMPARE(f.t.dialogs.messages.size(), 1);
    QVERIFY2(f.t.dialogs.lastText().startsWith(QLatin1String("Cannot write ")), qPrintable(f.t.dialogs.lastText()));
    QCOMPARE(f.t.endRequests, 0);
    QVERIFY(!f.main.toolsWindow());
    // An empty folder shows that the failed write left no partial file behind.
    QVERIFY(QDir(folder.path()).isEmpty());
}

void TestBackup::cancelLeavesToolsOpen_data()
{
    QTest::addColumn<Button>("button");
    QTest::newRow("backup") << Button::Backup;
    QTest::newRow("restore") << Button::Restore;
    QTest::newRow("export") << Button::Export;
}

void TestBackup::cancelLeavesToolsOpen()
{
    QFETCH(Button, button);
    TestDatabase db;
    // A task in the export's range, so that it asks for a file.
    db.addTask(QStringLiteral("task"), QDate(2024, 3, 7));
    ToolsFixture f(db);
    const QByteArray before = readBytes(db.path());
    // No answer is queued, so the file dialog that each button opens comes back with none, as when
    // the user cancels.
    if (button == Button::Backup) {
        f.tools->ImgBackup->click();
    } else if (button == Button::Restore) {
        f.tools->ImgRestore->click();
    } else {
        f.tools->btnExport->click();
        auto *exporter = f.main.findChild<ExportToCSV *>();
        QVERIFY(exporter);
        exporter->btnExport->click();
        // The exporter stays loaded after its save dialog is cancelled.
        QVERIFY(exporter->isLoaded());
    }
    QCOMPARE(f.t.dialogs.requests.size(), 1);
    QCOMPARE(f.t.dialogs.requests.first().title, button == Button::Restore ? QStringLiteral("Open") : QStringLiteral("Save File"));
    QVERIFY(f.t.dialogs.messages.isEmpty());
    QCOMPARE(f.main.toolsWindow(), f.tools);
    // Comparing the whole file, header included, shows that nothing was written to the live
    // database.
    QCOMPARE(readBytes(db.path()), before);
    QVERIFY(!QFile::exists(QDir(db.dir()).filePath(DatabaseFiles::safetyCopy)));
}

void TestBackup::restoreWhileConnectionsAreOpen()
{
    // The backup and the live file have the same history of writes, so their
    // headers match: a connection that trusted its page cache would go on
    // reading the old tasks.
    TestDatabase db;
    db.addTask(QStringLiteral("before the restore"), QDate(2024, 3, 7));
    db.connection().execute(QStringLiteral("INSERT INTO CategoryMaster (Category) VALUES ('Garden')"));
    QTemporaryDir folder;
    // Same steps as the live file, one task and one extra category, so the write history and
    // therefore the header fields match.
    makeDatabase(folder.filePath(QStringLiteral("tasks.snb")), {"restored"}, "Orchard");
    // Bytes 24 to 39 of the SQLite header, beginning with its file change counter, must be equal
    // for the test to prove that connections don't rely on them.
    QCOMPARE(readBytes(folder.filePath(QStringLiteral("tasks.snb"))).mid(24, 16), readBytes(db.path()).mid(24, 16));
    ToolsFixture f(db);
    // A reminder window's connection, which has read the old tasks.
    Connection reminder = Connection::openProgramDatabase(db.dir());
    QCOMPARE(subjects(reminder), QStringList{"before the restore"});
    QCOMPARE(subjects(f.main.MainConnection), QStringList{"before the restore"});
    const QByteArray before = readBytes(db.path());

    // The open dialog shows the .mdb twin; the .snb beside it is restored.
    f.t.dialogs.answers = {folder.filePath(QStringLiteral("tasks.mdb"))};
    f.t.dialogs.buttonAnswers = {QStringLiteral("Restore")};
    f.tools->ImgRestore->click();

    QCOMPARE(f.t.dialogs.requests.size(), 1);
    const FileDialogRequest &request = f.t.dialogs.requests.first();
    QCOMPARE(request.title, QStringLiteral("Open"));
    QCOMPARE(request.filter, QStringLiteral("Restore File (*.snb)"));
    QCOMPARE(request.initialFolder, QStringLiteral("C:"));
    QCOMPARE(f.t.dialogs.messages.size(), 1);
    QCOMPARE(f.t.dialogs.messages.first().text, restoredText(db));
    QCOMPARE(f.t.dialogs.messages.first().title, QStringLiteral("Dayloom"));
    QVERIFY(!f.main.toolsWindow());

    // Every connection sees the restored tasks at its next statement.
    const QStringList restored{"restored"};
    QCOMPARE(f.main.MSFlexGrid1->textMatrix(1, 1), QStringLiteral("restored"));
    // The restored category is found past the first entry, and the old one is gone from the combo
    // box.
    QVERIFY(f.main.cmbCategory->findText(QStringLiteral("Orchard")) > 0);
    QCOMPARE(f.main.cmbCategory->findText(QStringLiteral("Garden")), -1);
    QCOMPARE(subjects(reminder), restored);
    QCOMPARE(subjects(f.main.MainConnection), restored);
    QCOMPARE(subjects(db.connection()), restored);
    // ...and writes through them land in the restored database.
    reminder.execute(QStringLiteral("UPDATE TaskMaster SET Subject = 'changed' WHERE Subject = 'restored'"));
    QCOMPARE(subjects(f.main.MainConnection), QStringList{"changed"});
    // An integrity check returns the single row "ok" when the restored file is sound after writes
    // from two connections.
    QCOMPARE(f.main.MainConnection.query(QStringLiteral("PRAGMA integrity_check")).value(0, 0).toString(),
             QStringLiteral("ok"));

    // The safety copy holds the database as it was just before.
    const QString safety = QDir(db.dir()).filePath(DatabaseFiles::safetyCopy);
    QCOMPARE(subjectsIn(safety), QStringList{"before the restore"});
    // Past the 100-byte header the safety copy is the old live file page for page.
    QCOMPARE(readBytes(safety).mid(100), before.mid(100));
    // Restoring reads the chosen backup but leaves its content unchanged.
    QCOMPARE(subjectsIn(folder.filePath(QStringLiteral("tasks.snb"))), restored);
}

void TestBackup::restoreFileNotFound()
{
    TestDatabase db;
    QTemporaryDir folder;
    ToolsFixture f(db);
    const QByteArray before = readBytes(db.path());
    // Only the .mdb twin exists; without the .snb beside it the restore reports "File not found!"
    // and changes nothing.
    f.t.dialogs.answers = {folder.filePath(QStringLiteral("tasks.mdb"))};
    writeBytes(folder.filePath(QStringLiteral("tasks.mdb")), "an mdb without its snb twin");
    f.tools->ImgRestore->click();
    QCOMPARE(f.t.dialogs.messages.size(), 1);
    QCOMPARE(f.t.dialogs.lastText(), QStringLiteral("File not found!"));
    QCOMPARE(f.t.dialogs.messages.first().title, QStringLiteral("Dayloom"));
    QVERIFY(!f.main.toolsWindow());
    QCOMPARE(readBytes(db.path()), before);
    QVERIFY(!QFile::exists(QDir(db.dir()).filePath(DatabaseFiles::safetyCopy)));
}

void TestBackup::restoreAsksFirst_data()
{
    QTest::addColumn<QStringList>("live");
    QTest::addColumn<QStringList>("backup");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QString>("question");
    const QStringList two{"live one", "live two"};
    const QStringList three{"old one", "old two", "old three"};
    // Plural wording for several tasks. The date comes from the file's modification time set in
    // the test, 14:07:31, shown as "2:07 PM" without seconds.
    QTest::newRow("restore") << two << three << "Restore"
                             << "Replace all 2 tasks with the backup from 05-Mar-2024 2:07 PM (3 tasks)?";
    QTest::newRow("cancel") << two << three << "Cancel"
                            << "Replace all 2 tasks with the backup from 05-Mar-2024 2:07 PM (3 tasks)?";
    // One task on each side takes the singular "the 1 task".
    QTest::newRow("one task each") << QStringList{"live"} << QStringList{"old"} << "Restore"
                                   << "Replace the 1 task with the backup from 05-Mar-2024 2:07 PM (1 task)?";
    // With no tasks on either side, the count is replaced by wording that says so.
    QTest::newRow("nothing either side") << QStringList() << QStringList() << "Cancel"
                                         << "Replace the task list, which holds no tasks, with the backup from"
                                            " 05-Mar-2024 2:07 PM (no tasks)?";
}

void TestBackup::restoreAsksFirst()
{
    QFETCH(QStringList, live);
    QFETCH(QStringList, backup);
    QFETCH(QString, answer);
    QFETCH(QString, question);
    TestDatabase db;
    for (const QString &subject : live)
        db.addTask(subject, QDate(2024, 3, 7));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("tasks.snb"));
    makeDatabase(path, backup);
    {
        // When the backup was made, as its file says.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        // QFile::setFileTime needs the file open, hence the ReadWrite open inside its own scope,
        // which closes the file before the restore reads it.
        QVERIFY(file.setFileTime(QDateTime(QDate(2024, 3, 5), QTime(14, 7, 31)), QFileDevice::FileModificationTime));
    }
    ToolsFixture f(db);
    const QByteArray before = readBytes(db.path());
    f.t.dialogs.answers = {path};
    f.t.dialogs.buttonAnswers = {answer};
    f.tools->ImgRestore->click();

    QCOMPARE(f.t.dialogs.questions.size(), 1);
    const QuestionRequest &asked = f.t.dialogs.questions.first();
    QCOMPARE(asked.text, question);
    QCOMPARE(asked.buttons, QStringList({"Restore", "Cancel"}));
    // Cancel is both the default and the escape button, so pressing Enter or Escape on the
    // question does not restore.
    QCOMPARE(asked.defaultButton, QStringLiteral("Cancel"));
    QCOMPARE(asked.cancelButton, QStringLiteral("Cancel"));
    const QString safety = QDir(db.dir()).filePath(DatabaseFiles::safetyCopy);
    if (answer == QLatin1String("Cancel")) {
        // As a cancel of the file dialog: nothing said, nothing changed, the
        // window stays, and the backup is not held open.
        QVERIFY(f.t.dialogs.messages.isEmpty());
        QCOMPARE(f.main.toolsWindow(), f.tools);
        QCOMPARE(readBytes(db.path()), before);
        QVERIFY(!QFile::exists(safety));
        QVERIFY(!holdsOpen(path));
    } else {
        QCOMPARE(f.t.dialogs.messages.size(), 1);
        QCOMPARE(f.t.dialogs.lastText(), restoredText(db));
        QVERIFY(!f.main.toolsWindow());
        // After a restore, the main connection lists the backup's subjects and the safety copy
        // lists the former live ones, in the same order.
        QCOMPARE(subjects(f.main.MainConnection), backup);
        QCOMPARE(subjectsIn(safety), live);
    }
}

void TestBackup::restoreRefusesOtherFiles_data()
{
    QTest::addColumn<Chosen>("chosen");
    QTest::newRow("not a database") << Chosen::Garbage;
    QTest::newRow("text") << Chosen::Text;
    QTest::newRow("another program's database") << Chosen::OtherDatabase;
    QTest::newRow("damaged Dayloom database") << Chosen::Damaged;
    // Backups cut short, as a full disk or a broken copy leaves them.
    QTest::newRow("cut after two pages") << Chosen::CutAtPage;
    QTest::newRow("cut inside its last page") << Chosen::CutMidPage;
    QTest::newRow("cut after the header") << Chosen::HeaderOnly;
    QTest::newRow("empty") << Chosen::Empty;
}

void TestBackup::restoreRefusesOtherFiles()
{
    QFETCH(Chosen, chosen);
    TestDatabase db;
    db.addTask(QStringLiteral("kept"), QDate(2024, 3, 7));
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("other.snb"));
    switch (chosen) {
    case Chosen::Garbage:
        // 8192 filler bytes with no database header.
        writeBytes(path, QByteArray(8192, '\x5a'));
        break;
    case Chosen::Text:
        writeBytes(path, "Due Date,Subject\r\n");
        break;
    case Chosen::OtherDatabase:
        // A database with no tasks, but with one of the program's tables dropped, so it is
        // readable SQLite that is not a Dayloom file.
        makeDatabase(path, {});
        Connection::open(path).execute(QStringLiteral("DROP TABLE ReminderMaster"));
        break;
    case Chosen::Damaged: {
        makeDatabase(path, {"a task"});
        QByteArray bytes = readBytes(path);
        // The page size is stored big-endian in header bytes 16 and 17: bytes 0x10 and 0x00 give
        // 4096.
        const int pageSize = (uchar(bytes[16]) << 8) | uchar(bytes[17]);
        // The first table's root page gets a page type that does not exist.
        bytes[pageSize] = '\x7f';
        writeBytes(path, bytes);
        break;
    }
    case Chosen::CutAtPage:
    case Chosen::CutMidPage:
    case Chosen::HeaderOnly:
    case Chosen::Empty: {
        QStringList many;
        // Long subjects: several pages of tasks from a few rows.
        for (int i = 0; i < 24; ++i)
            many << QStringLiteral("task %1 ").arg(i) + QString(500, QLatin1Char('x'));
        makeDatabase(path, many);
        const QByteArray bytes = readBytes(path);
        const int pageSize = (uchar(bytes[16]) << 8) | uchar(bytes[17]);
        // With a 4096-byte page, CutAtPage keeps 8192 bytes, CutMidPage drops the last 2048,
        // HeaderOnly keeps the 100-byte SQLite header and Empty keeps nothing.
        const qsizetype keep = chosen == Chosen::CutAtPage ? 2 * pageSize
            : chosen == Chosen::CutMidPage                 ? bytes.size() - pageSize / 2
            : chosen == Chosen::HeaderOnly                 ? 100
                                                           : 0;
        writeBytes(path, bytes.left(keep));
        break;
    }
    }
    const QString safety = QDir(db.dir()).filePath(DatabaseFiles::safetyCopy);
    // An earlier safety copy is put in place so that the test can show a refused restore does not
    // overwrite it.
    writeBytes(safety, "an earlier safety copy");
    ToolsFixture f(db);
    const QByteArray before = readBytes(db.path());

    f.t.dialogs.answers = {path};
    f.tools->ImgRestore->click();

    // Refused before the question: no count of tasks is made up.
    QVERIFY(f.t.dialogs.questions.isEmpty());
    QCOMPARE(f.t.dialogs.messages.size(), 1);
    QVERIFY2(f.t.dialogs.lastText().contains(QLatin1String("is not a Dayloom database")), qPrintable(f.t.dialogs.lastText()));
    QVERIFY(f.t.dialogs.lastText().contains(QLatin1String("Nothing was restored.")));
    // A refusal does not ask the program to end.
    QCOMPARE(f.t.endRequests, 0);
    QVERIFY(!f.main.toolsWindow());
    QCOMPARE(readBytes(db.path()), before);
    QCOMPARE(readBytes(safety), QByteArray("an earlier safety copy"));
    // The grid still shows the live task, so the main window was not reloaded from the refused
    // file.
    QCOMPARE(f.main.MSFlexGrid1->textMatrix(1, 1), QStringLiteral("kept"));
}

void TestBackup::restoreFromTheSafetyCopy()
{
    // Restoring the safety copy itself swaps it with the live database.
    TestDatabase db;
    db.addTask(QStringLiteral("live"), QDate(2024, 3, 7));
    const QString safety = QDir(db.dir()).filePath(DatabaseFiles::safetyCopy);
    // The safety copy must not exist yet for makeDatabase's copy to succeed; the fresh
    // TestDatabase has none.
    makeDatabase(safety, {"safe"});
    ToolsFixture f(db);
    f.t.dialogs.answers = {safety};
    f.t.dialogs.buttonAnswers = {QStringLiteral("Restore")};
    f.tools->ImgRestore->click();
    QCOMPARE(f.t.dialogs.lastText(), restoredText(db));
    QCOMPARE(subjects(f.main.MainConnection), QStringList{"safe"});
    // The two files trade places: the old live tasks are now in the safety copy.
    QCOMPARE(subjectsIn(safety), QStringList{"live"});
}

void TestBackup::copiesKeepTheSourceMode_data()
{
    QTest::addColumn<CopyPath>("path");
    QTest::addColumn<QFileDevice::Permissions>("sourceMode");
    const QList<std::pair<const char *, CopyPath>> paths = {
        {"Tools backup", CopyPath::ToolsBackup},
        {"Tools backup over an older backup open to all", CopyPath::ToolsBackupOverOlder},
        {"safety copy written by a restore", CopyPath::SafetyCopyOfRestore},
        {"damaged file kept by the startup", CopyPath::DamagedFileKept},
        {"safety copy put back for a missing file", CopyPath::PutBackForMissing},
        {"safety copy put back over a damaged file", CopyPath::PutBackOverDamaged}};
    const QList<std::pair<const char *, QFileDevice::Permissions>> modes = {
        {"0600", QFileDevice::ReadOwner | QFileDevice::WriteOwner},
        {"0640", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup}};
    // Six paths times two modes give twelve rows, named like "Tools backup, 0600".
    for (const auto &[pathName, path] : paths) {
        for (const auto &[modeName, mode] : modes)
            QTest::addRow("%s, %s", pathName, modeName) << path << mode;
    }
}

// Under the usual file-creation mask (022) a new file is open to everyone
// unless its writer says otherwise: each copy of the task file must have its
// source's permission bits. The other files get bits of their own, so a copy
// that took them is caught too.
void TestBackup::copiesKeepTheSourceMode()
{
    QFETCH(CopyPath, path);
    QFETCH(QFileDevice::Permissions, sourceMode);
    // umask returns the previous mask; the scope guard puts it back on every exit, including the
    // early return of a failed QVERIFY.
    const mode_t maskBefore = ::umask(022);
    const auto restoreMask = qScopeGuard([maskBefore] { ::umask(maskBefore); });
    // 0604 differs from both source modes, so a copy that took its bits from this file instead of
    // the source fails the final comparison.
    const QFileDevice::Permissions otherMode = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther;

    TestDatabase db;
    db.addTask(QStringLiteral("private"), QDate(2024, 3, 8));
    const QString safety = QDir(db.dir()).filePath(DatabaseFiles::safetyCopy);
    QTemporaryDir elsewhere;
    QString source;
    QString copy;
    switch (path) {
    case CopyPath::ToolsBackup:
    case CopyPath::ToolsBackupOverOlder:
    case CopyPath::SafetyCopyOfRestore: {
        source = db.path();
        // The mode is set before the fixture opens the database, so the program sees the
        // restricted file from the start.
        QVERIFY(QFile::setPermissions(source, sourceMode));
        ToolsFixture f(db);
        if (path == CopyPath::SafetyCopyOfRestore) {
            const QString chosen = elsewhere.filePath(QStringLiteral("chosen.snb"));
            makeDatabase(chosen, {"restored"});
            QVERIFY(QFile::setPermissions(chosen, otherMode));
            f.t.dialogs.answers = {chosen};
            f.t.dialogs.buttonAnswers = {QStringLiteral("Restore")};
            f.tools->ImgRestore->click();
            QCOMPARE(f.t.dialogs.lastText(), restoredText(db));
            copy = safety;
        } else {
            copy = elsewhere.filePath(QStringLiteral("tasks.snb"));
            if (path == CopyPath::ToolsBackupOverOlder) {
                writeBytes(copy, "an older backup");
                // The older backup is 0644. Replacing it must still give the new file the live
                // file's mode, not the bits of the file it replaces.
                QVERIFY(QFile::setPermissions(copy, otherMode | QFileDevice::ReadGroup));
            }
            f.t.dialogs.answers = {elsewhere.filePath(QStringLiteral("tasks"))};
            f.tools->ImgBackup->click();
            QCOMPARE(f.t.dialogs.lastText(), QStringLiteral("Backup completed successfully"));
        }
        QVERIFY(DatabaseBackup::isDayloomDatabase(copy));
        break;
    }
    case CopyPath::DamagedFileKept:
    case CopyPath::PutBackForMissing:
    case CopyPath::PutBackOverDamaged: {
        // The startup path reopens the file itself, so the test's connection is closed before the
        // file is removed or overwritten.
        db.closeConnection();
        makeDatabase(safety, {"from the safety copy"});
        if (path == CopyPath::PutBackForMissing)
            QVERIFY(QFile::remove(db.path()));
        else
            writeBytes(db.path(), QByteArray(8192, '\x5a'));
        const bool damagedIsSource = path == CopyPath::DamagedFileKept;
        source = damagedIsSource ? db.path() : safety;
        QVERIFY(QFile::setPermissions(source, sourceMode));
        const QString notSource = damagedIsSource ? safety : db.path();
        // For PutBackForMissing the live file was removed, so there is nothing to give the other
        // mode.
        if (QFile::exists(notSource))
            QVERIFY(QFile::setPermissions(notSource, otherMode));
        TestContext t(db.dir());
        frmTaskManager window(t.context);
        // Form_Load returns false after it has put back the safety copy; the message says so.
        QVERIFY(!window.Form_Load());
        QVERIFY2(t.dialogs.lastText().contains(QStringLiteral("has put back the safety copy")),
                 qPrintable(t.dialogs.lastText()));
        if (damagedIsSource) {
            // The damaged file is kept beside the live one under a name matching this pattern,
            // exactly once.
            const QStringList kept = QDir(db.dir()).entryList({QStringLiteral("TaskDetails_damaged_*.mdb")});
            QCOMPARE(kept.size(), 1);
            copy = QDir(db.dir()).filePath(kept.first());
            QCOMPARE(readBytes(copy), QByteArray(8192, '\x5a'));
        } else {
            copy = db.path();
            QCOMPARE(subjectsIn(copy), QStringList{"from the safety copy"});
        }
        break;
    }
    }
    // Compared as ints so that a failure prints the two modes as numbers.
    QCOMPARE(int(modeOf(copy)), int(sourceMode));
    // No scratch file is left beside the copy.
    QCOMPARE(QDir(QFileInfo(copy).absolutePath()).entryList({QStringLiteral("*.??????")}, QDir::Files | QDir::Hidden),
             QStringList());
}

QTEST_MAIN(TestBackup)
#include "tst_backup.moc"
