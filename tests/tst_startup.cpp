#include "TestDatabase.h"
#include "app/CommandLine.h"
#include "app/DataFolder.h"
#include "app/Module1.h"
#include "newdb/NewDatabase.h"
#include "platform/SingleInstance.h"
#include "store/Schema.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

enum class Beside { Nothing, Database, SafetyCopy };

void touch(const QString &path)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
}

// A process holding a socket file at PATH: listening but never answering,
// or bound and gone, as a killed program leaves it.
QProcess *socketHolder(const QString &path, bool listening, QObject *owner)
{
    auto *holder = new QProcess(owner);
    const QString script = listening
        ? QStringLiteral("import socket,sys,time\n"
                         "s=socket.socket(socket.AF_UNIX); s.bind(sys.argv[1]); s.listen(5)\n"
                         "print('ready', flush=True); c=s.accept(); time.sleep(30)\n")
        : QStringLiteral("import socket,sys\n"
                         "s=socket.socket(socket.AF_UNIX); s.bind(sys.argv[1])\n"
                         "print('ready', flush=True)\n");
    holder->start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    if (!holder->waitForReadyRead(10000))
        qWarning("the socket holder did not start");
    return holder;
}

} // namespace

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
    void instanceHandOver();
    void staleOrSilentInstance_data();
    void staleOrSilentInstance();
};

void TestStartup::commandLine_data()
{
    QTest::addColumn<QStringList>("words");
    QTest::addColumn<int>("mode");
    QTest::addColumn<bool>("minimized");
    using M = CommandLine::Mode;
    QTest::newRow("nothing") << QStringList() << int(M::Window) << false;
    QTest::newRow("-m") << QStringList{"-m"} << int(M::Window) << true;
    QTest::newRow("-m among unknown words") << QStringList{"--foo", "-m", "bar"} << int(M::Window) << true;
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
    QCOMPARE(QDir(data).entryList(QDir::Files), QStringList{DatabaseFiles::database});
}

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

void TestStartup::instanceHandOver()
{
    QTemporaryDir dir;
    const QString database = DatabaseFiles::databasePath(dir.path());
    SingleInstance running(database);
    QVERIFY(running.listen(nullptr));
    QStringList heard;
    connect(&running, &SingleInstance::requested, this,
            [&heard](const QString &request, const SingleInstance::Reply &reply) {
                heard << request;
                reply(QStringLiteral("ok"));
            });

    // A later start asks from its own thread, as it would from its own process.
    SingleInstance::Outcome outcome = SingleInstance::Outcome::NoAnswer;
    QString answer;
    QThread *later = QThread::create([&] { outcome = SingleInstance(database).ask(QStringLiteral("show"), 5000, &answer); });
    later->start();
    QTRY_VERIFY_WITH_TIMEOUT(later->isFinished(), 10000);
    delete later;
    QCOMPARE(int(outcome), int(SingleInstance::Outcome::HandedOver));
    QCOMPARE(answer, QStringLiteral("ok"));
    QCOMPARE(heard, QStringList{"show"});

    // Another task file has its own program.
    QTemporaryDir other;
    QCOMPARE(int(SingleInstance(DatabaseFiles::databasePath(other.path())).ask(QStringLiteral("show"), 500)),
             int(SingleInstance::Outcome::NoneRunning));
}

void TestStartup::staleOrSilentInstance_data()
{
    QTest::addColumn<bool>("listening");
    QTest::addColumn<int>("outcome");
    QTest::newRow("socket left by a killed program") << false << int(SingleInstance::Outcome::NoneRunning);
    QTest::newRow("a program that never answers") << true << int(SingleInstance::Outcome::NoAnswer);
}

void TestStartup::staleOrSilentInstance()
{
    QFETCH(bool, listening);
    QFETCH(int, outcome);
    QTemporaryDir dir;
    const QString database = DatabaseFiles::databasePath(dir.path());
    const QString socketPath = QDir(QDir::tempPath()).filePath(SingleInstance::serverName(database));
    QProcess *holder = socketHolder(socketPath, listening, this);
    QVERIFY(QFile::exists(socketPath));
    if (!listening)
        QVERIFY(holder->waitForFinished(10000));

    SingleInstance start(database);
    QCOMPARE(int(start.ask(QStringLiteral("show"), 500)), outcome);
    if (!listening) {
        // The stale socket does not block this start from listening itself.
        QVERIFY(start.listen(nullptr));
    }
    holder->kill();
    holder->waitForFinished(5000);
    QFile::remove(socketPath);
}

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
