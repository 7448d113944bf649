/*
 * Tests how the program starts: turning command-line words into a mode and a minimized flag,
 * fixing the user data folder under XDG_DATA_HOME, choosing between a portable folder beside the
 * program and the data folder, and making the task file on a first start. DataFolder::locate picks
 * the folder from what lies beside the program. prepare() then makes what is missing and returns
 * nullopt on success, or a message naming the folder on failure. Every test works in its own
 * temporary folders, so the real home is never touched.
 */
#include "TestDatabase.h"
#include "app/CommandLine.h"
#include "app/DataFolder.h"
#include "app/Module1.h"
#include "newdb/NewDatabase.h"
#include "store/Schema.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// What the locate test puts in the program folder before locating: nothing, an empty task file, or
// only an empty safety copy.
enum class Beside { Nothing, Database, SafetyCopy };

// Creates an empty file at PATH, or truncates one that is already there. A failed open fails the
// running test through QVERIFY, which returns from this helper alone.
void touch(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

} // namespace

// Registers Beside with the meta-type system so QTest::addColumn and QFETCH can carry it in the
// data table.
Q_DECLARE_METATYPE(Beside)

class TestStartup : public QObject
{
    Q_OBJECT
private slots:
    void commandLine_data();
    void commandLine();
    void dataFolderIsPinned();
    void locate_data();
    void locate();
    void firstStartMakesTheTaskFile();
    void firstStartInAFolderThatCannotBeMade();
};

// Mode travels as an int so the column holds a plain type. The rows require that only the exact
// word -m sets minimized, wherever it stands, and that -h decides the mode while a -m seen before
// it still counts.
void TestStartup::commandLine_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("minimized");
    using M = CommandLine::Mode;
    QTest::newRow("nothing") << QStringList() << int(M::Window) << false;
    QTest::newRow("-m") << QStringList{"-m"} << int(M::Window) << true;
    QTest::newRow("-m among unknown words") << QStringList{"--foo", "-m", "bar"} << int(M::Window) << true;
    // The single argument "x -m" must still set minimized, so the parser is expected to look at
    // blank-separated words inside an argument.
    QTest::newRow("-m after a blank inside one argument") << QStringList{"x -m"} << int(M::Window) << true;
    QTest::newRow("-M is not -m") << QStringList{"-M"} << int(M::Window) << false;
    QTest::newRow("-mm is not -m") << QStringList{"-mm"} << int(M::Window) << false;
    QTest::newRow("--help") << QStringList{"--help"} << int(M::Help) << false;
    QTest::newRow("-h after -m") << QStringList{"-m", "-h"} << int(M::Help) << true;
    QTest::newRow("--version") << QStringList{"--version"} << int(M::Version) << false;
    QTest::newRow("unknown words only") << QStringList{"--frobnicate", "x"} << int(M::Window) << false;
}

void TestStartup::commandLine()
{
    QFETCH(QStringList, words);
    QFETCH(int, mode);
    QFETCH(bool, minimized);
    const CommandLine line = CommandLine::parse(words);
    QCOMPARE(int(line.mode), mode);
    QCOMPARE(line.startMinimized, minimized);
}

// The variable is restored before either comparison runs, so a failed comparison cannot leave the
// temporary home in the environment for later tests. nameTheApplication comes first because the
// data location is derived from the application's name.
void TestStartup::dataFolderIsPinned()
{
    QTemporaryDir home;
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", home.path().toUtf8());
    Module1::nameTheApplication();
    const QString folder = DataFolder::userDataDir();
    qputenv("XDG_DATA_HOME", saved);
    // Where every installed Dayloom keeps its tasks, now and after any update.
    QCOMPARE(QDir::cleanPath(folder), QDir(home.path()).filePath(QStringLiteral("Dayloom")));
    // A program folder that does not exist has nothing beside it, so locate falls back to the data
    // folder, and the task file is TaskDetails.mdb inside it.
    QCOMPARE(DataFolder::locate(QStringLiteral("/nonexistent/bin"), folder).databasePath(),
             QDir(home.path()).filePath(QStringLiteral("Dayloom/TaskDetails.mdb")));
}

void TestStartup::locate_data()
{
    QTest::addColumn<Beside>("beside");
    QTest::addColumn<bool>("portable");
    QTest::newRow("nothing beside the program: the data folder") << Beside::Nothing << false;
    QTest::newRow("a task file beside the program") << Beside::Database << true;
    QTest::newRow("only a safety copy beside the program") << Beside::SafetyCopy << true;
}

// prepare() must succeed for both portable and data folders. The last check shows that no task
// file appears beside the program when there was none, even when a safety copy made the folder
// portable.
void TestStartup::locate()
{
    QFETCH(Beside, beside);
    QFETCH(bool, portable);
    QTemporaryDir program;
    QTemporaryDir data;
    if (beside == Beside::Database)
        touch(QDir(program.path()).filePath(DatabaseFiles::database));
    if (beside == Beside::SafetyCopy)
        touch(QDir(program.path()).filePath(DatabaseFiles::safetyCopy));
    const DataFolder folder = DataFolder::locate(program.path(), data.path());
    QCOMPARE(folder.isPortable(), portable);
    QCOMPARE(folder.path(), portable ? program.path() : data.path());
    // A portable folder is never added to: its recovery rules hold.
    QVERIFY(folder.prepare() == std::nullopt);
    QCOMPARE(QFile::exists(DatabaseFiles::databasePath(program.path())), beside == Beside::Database);
}

// On a first start prepare() must make a folder two levels below a fresh home, plus a task file
// that passes Schema::check and holds as many statuses and categories as NewDatabase defines.
void TestStartup::firstStartMakesTheTaskFile()
{
    QTemporaryDir program;
    QTemporaryDir home;
    const QString data = QDir(home.path()).filePath(QStringLiteral("share/Dayloom"));
    const DataFolder folder = DataFolder::locate(program.path(), data);
    QVERIFY(folder.prepare() == std::nullopt);

    // The same file dayloom-newdb makes: the tables, the statuses, the starting categories.
    Connection made = Connection::open(folder.databasePath());
    Schema::check(made);
    QCOMPARE(made.query(QStringLiteral("SELECT COUNT(*) FROM StatusMaster")).value(0, 0).toInt(),
             int(NewDatabase::statuses().size()));
    QCOMPARE(made.query(QStringLiteral("SELECT COUNT(*) FROM CategoryMaster")).value(0, 0).toInt(),
             int(NewDatabase::startingCategories().size()));
    made.execute(QStringLiteral("INSERT INTO TaskMaster (Subject) VALUES ('kept')"));
    made.close();

    // Later starts keep what is there.
    QVERIFY(DataFolder::locate(program.path(), data).prepare() == std::nullopt);
    Connection again = Connection::open(folder.databasePath());
    QCOMPARE(again.query(QStringLiteral("SELECT Subject FROM TaskMaster")).value(0, 0).toString(),
             QStringLiteral("kept"));
    // After both prepare() calls the folder holds the task file alone, with no safety copy or
    // other file beside it.
    QCOMPARE(QDir(data).entryList(QDir::Files), QStringList{DatabaseFiles::database});
}

// A plain file named share blocks the folder. prepare() must then report the native path and the
// expected words, and the home must still hold only that one file.
void TestStartup::firstStartInAFolderThatCannotBeMade()
{
    QTemporaryDir program;
    QTemporaryDir home;
    // A file where a folder must go: no one can make the folder, not even root.
    touch(QDir(home.path()).filePath(QStringLiteral("share")));
    const QString data = QDir(home.path()).filePath(QStringLiteral("share/Dayloom"));
    const std::optional<QString> failure = DataFolder::locate(program.path(), data).prepare();
    QVERIFY(failure);
    QVERIFY2(failure->contains(QDir::toNativeSeparators(data)), qPrintable(*failure));
    QVERIFY2(failure->contains(QStringLiteral("could not make the folder")), qPrintable(*failure));
    QCOMPARE(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{"share"});
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
