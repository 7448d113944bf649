/*
 * Tests the single-instance handshake, where a start asks over a local socket whether a program
 * already runs for the same task file and then either hands its request over or listens itself.
 * Helpers start Python processes that hold, leave behind or take over socket files. When the test
 * runs as root, they run these as another user through OtherUser, so the socket folder checks and
 * the peer checks are seen from outside. Each test makes its own temporary folders and sets XDG
 * variables through an EnvironmentChange held for its scope. The listening side runs in the test
 * thread, so a later start's question is asked from another thread while the test waits with
 * events going.
 */
#include "EnvironmentChange.h"
#include "UnprivilegedRun.h"
#include "newdb/NewDatabase.h"
#include "platform/SingleInstance.h"
#include "store/Connection.h"
#include "sync/SyncAccountStore.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <unistd.h>

namespace {

// Mode 0700. openToAll adds group read and enter plus full rights for others, giving 0757. Masking
// a folder's mode with it, as socketFolder does, checks just these bits.
constexpr QFileDevice::Permissions ownerOnly =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;
constexpr QFileDevice::Permissions openToAll = ownerOnly | QFileDevice::ReadGroup | QFileDevice::ExeGroup
    | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

// A runtime folder of this user's own for one test, and a task file there.
struct OwnRuntime
{
    // The database path is set in member initialisation, before this body runs. It depends only on
    // the folder path, and socket lookups made later see the new XDG_RUNTIME_DIR.
    OwnRuntime() { environment.set("XDG_RUNTIME_DIR", dir.path().toUtf8()); }
    QTemporaryDir dir;
    EnvironmentChange environment;
    const QString database = DatabaseFiles::databasePath(dir.path());
};

// A process holding a socket file at PATH: listening but never answering,
// or bound and gone, as a killed program leaves it.
QProcess *socketHolder(const QString &path, bool listening, QObject *owner)
{
    // OWNER parents the process, so it goes when OWNER does; callers also kill it themselves.
    auto *holder = new QProcess(owner);
    // The listening script accepts one connection and then sleeps 30 s without a reply, so an ask
    // times out. The other binds and exits, leaving a socket file no one listens on, so connecting
    // is refused.
    const QString script = listening
        ? QStringLiteral("import socket,sys,time\n"
                         "s=socket.socket(socket.AF_UNIX); s.bind(sys.argv[1]); s.listen(5)\n"
                         "print('ready', flush=True); c=s.accept(); time.sleep(30)\n")
        : QStringLiteral("import socket,sys\n"
                         "s=socket.socket(socket.AF_UNIX); s.bind(sys.argv[1])\n"
                         "print('ready', flush=True)\n");
    holder->start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, path});
    // The wait ends on the "ready" line, printed after bind, so the file exists when this returns.
    // On timeout it only warns, and the caller's QFile::exists check fails instead.
    if (!holder->waitForReadyRead(10000))
        qWarning("the socket holder did not start");
    return holder;
}

// Another user's program listening at each of PATHS (those it can bind):
// it answers every line with REPLY and prints what reached it.
const QString hostileListener = QStringLiteral(
    "import os, select, socket, sys\n"
    "reply = sys.argv[1].encode() + b'\\n'\n"
    "servers = []\n"
    "for path in sys.argv[2:]:\n"
    "    try:\n"
    "        os.unlink(path)\n"
    "    except OSError:\n"
    "        pass\n"
    "    s = socket.socket(socket.AF_UNIX)\n"
    "    try:\n"
    "        s.bind(path); os.chmod(path, 0o777); s.listen(8); servers.append(s)\n"
    "        print('bound', path, flush=True)\n"
    "    except OSError as e:\n"
    "        print('not bound', path, e, flush=True)\n"
    "print('ready', flush=True)\n"
    "clients = []\n"
    "while True:\n"
    "    readable, _, _ = select.select(servers + clients, [], [])\n"
    "    for s in readable:\n"
    "        if s in servers:\n"
    "            c, _ = s.accept(); clients.append(c); print('connected', flush=True)\n"
    "            continue\n"
    "        data = s.recv(65536)\n"
    "        if not data:\n"
    "            clients.remove(s); s.close(); continue\n"
    "        print('heard', len(data), flush=True)\n"
    "        if b'\\n' in data:\n"
    "            s.sendall(reply)\n");

// Starts the hostile listener as OTHER; false when it did not get ready.
bool startHostile(QProcess &hostile, const OtherUser &other, const QString &reply, const QStringList &paths)
{
    other.start(hostile, QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), hostileListener, reply} + paths);
    // Waits up to 20 s until a full line has come and the first 65536 bytes of output contain
    // "ready". peek leaves the output unread, so stopHostile later returns the whole log.
    return QTest::qWaitFor([&] { return hostile.canReadLine() && hostile.peek(1 << 16).contains("ready"); }, 20000);
}

// Gives PATH to OTHER's uid and gid; chown needs root, and the result is true only when it
// succeeded.
bool giveTo(const QString &path, const OtherUser &other)
{
    return ::chown(QFile::encodeName(path).constData(), other.uid, other.gid) == 0;
}

// A running program for a task file: it answers every request with "ok"
// and keeps what it heard.
struct Listening
{
    // The instance is the connection context, so the handler is dropped with it. Each request is
    // recorded and answered at once with "ok", which reaches the client as the line "ok\n".
    explicit Listening(const QString &database)
        : instance(database)
    {
        QObject::connect(&instance, &SingleInstance::requested, &instance,
                         [this](const QString &request, const SingleInstance::Reply &reply) {
                             heard << request;
                             reply(QStringLiteral("ok"));
                         });
    }
    SingleInstance instance;
    QStringList heard;
};

// Ends the hostile listener and gives what it printed.
QString stopHostile(QProcess &hostile)
{
    // Waiting for the exit makes all output readable, including the lines startHostile only peeked
    // at.
    hostile.kill();
    hostile.waitForFinished(10000);
    return QString::fromUtf8(hostile.readAllStandardOutput());
}

// Asks the program listening for DATABASE from another thread, as a later
// start does from its own process.
SingleInstance::Outcome askFromElsewhere(const QString &database, const QString &request, QString *answer = nullptr)
{
    // The lambda writes outcome by reference, which holds because this function waits for the
    // thread to finish. qWaitFor keeps events going, so a listener in this thread can answer the 5
    // s ask. If the thread runs past 20 s, qFatal ends the test run.
    SingleInstance::Outcome outcome = SingleInstance::Outcome::NoAnswer;
    QScopedPointer<QThread> later(
        QThread::create([&] { outcome = SingleInstance(database).ask(request, 5000, answer); }));
    later->start();
    if (!QTest::qWaitFor([&] { return later->isFinished(); }, 20000))
        qFatal("a later start's question did not end");
    return outcome;
}

// Ways XDG_RUNTIME_DIR is set up, and where the socket is expected to land: in that folder, in the
// cache folder's own instances folder, or nowhere.
enum class RuntimeDir { Private, OpenToOthers, SymbolicLink, Unset, Relative, OtherUsers, NotAFolder };
enum class Expected { InRuntimeDir, InCache, Nowhere };

} // namespace

// Needed so these enums can be test-data columns read back by QFETCH.
Q_DECLARE_METATYPE(RuntimeDir)
Q_DECLARE_METATYPE(Expected)

class TestInstance : public QObject
{
    Q_OBJECT
private slots:
    // When no other user can be used, find leaves m_other empty and puts the reason in m_noOther;
    // tests that need one skip with that reason.
    void initTestCase() { m_other = OtherUser::find(&m_noOther); }
    void handOver();
    void staleOrSilentInstance_data();
    void staleOrSilentInstance();
    void socketFolder_data();
    void socketFolder();
    void clientsAreBounded_data();
    void clientsAreBounded();
    void anotherUsersSocketIsNotAsked();
    void anotherUsersClientIsDropped();
    void programIgnoresAnotherUsersSockets();

private:
    std::optional<OtherUser> m_other; // none when the test does not run as root
    QString m_noOther;
};

void TestInstance::handOver()
{
    QTemporaryDir dir;
    const QString database = DatabaseFiles::databasePath(dir.path());
    Listening running(database);
    // nullptr means no error text is wanted.
    QVERIFY(running.instance.listen(nullptr));
    QString answer;
    // The later start gets HandedOver with the listener's "ok", and the listener heard exactly one
    // "show".
    QCOMPARE(int(askFromElsewhere(database, QStringLiteral("show"), &answer)),
             int(SingleInstance::Outcome::HandedOver));
    QCOMPARE(answer, QStringLiteral("ok"));
    QCOMPARE(running.heard, QStringList{"show"});

    // Another task file has its own program.
    QTemporaryDir other;
    // A different folder gives a different socket path, so nothing answers there and the ask ends
    // within 500 ms as NoneRunning.
    QCOMPARE(int(SingleInstance(DatabaseFiles::databasePath(other.path())).ask(QStringLiteral("show"), 500)),
             int(SingleInstance::Outcome::NoneRunning));
}

void TestInstance::staleOrSilentInstance_data()
{
    QTest::addColumn<bool>("listening");
    QTest::addColumn<int>("outcome");
    // A stale file is refused on connect, giving NoneRunning. A holder that accepts and stays
    // silent uses up the 500 ms and gives NoAnswer.
    QTest::newRow("socket left by a killed program") << false << int(SingleInstance::Outcome::NoneRunning);
    QTest::newRow("a program that never answers") << true << int(SingleInstance::Outcome::NoAnswer);
}

void TestInstance::staleOrSilentInstance()
{
    QFETCH(bool, listening);
    QFETCH(int, outcome);
    QTemporaryDir dir;
    const QString database = DatabaseFiles::databasePath(dir.path());
    const QString socketPath = SingleInstance::socketPath(database);
    QVERIFY(!socketPath.isEmpty());
    QProcess *holder = socketHolder(socketPath, listening, this);
    QVERIFY(QFile::exists(socketPath));
    // Only after the non-listening holder exits is its socket file stale.
    if (!listening)
        QVERIFY(holder->waitForFinished(10000));

    SingleInstance start(database);
    QCOMPARE(int(start.ask(QStringLiteral("show"), 500)), outcome);
    if (!listening) {
        // The stale socket does not block this start from listening itself.
        QVERIFY(start.listen(nullptr));
    }
    // Cleanup: the listening holder sleeps for 30 s, and a killed holder leaves its file behind.
    holder->kill();
    holder->waitForFinished(5000);
    QFile::remove(socketPath);
}

void TestInstance::socketFolder_data()
{
    QTest::addColumn<RuntimeDir>("runtime");
    QTest::addColumn<bool>("cacheFolderOpen");
    QTest::addColumn<Expected>("expected");
    // Only a real, private folder of this user's is used as is. Every other runtime setup falls
    // back to the cache folder, and with that one open too there is nowhere to listen.
    QTest::newRow("private runtime folder") << RuntimeDir::Private << false << Expected::InRuntimeDir;
    QTest::newRow("runtime folder open to others") << RuntimeDir::OpenToOthers << false << Expected::InCache;
    QTest::newRow("runtime folder is a link") << RuntimeDir::SymbolicLink << false << Expected::InCache;
    QTest::newRow("no runtime folder") << RuntimeDir::Unset << false << Expected::InCache;
    QTest::newRow("relative runtime folder") << RuntimeDir::Relative << false << Expected::InCache;
    QTest::newRow("runtime folder of another user") << RuntimeDir::OtherUsers << false << Expected::InCache;
    QTest::newRow("runtime folder is a file") << RuntimeDir::NotAFolder << false << Expected::InCache;
    QTest::newRow("no runtime folder, Dayloom's own open to others") << RuntimeDir::Unset << true << Expected::Nowhere;
    QTest::newRow("runtime open, Dayloom's own open to others") << RuntimeDir::OpenToOthers << true << Expected::Nowhere;
}

// Where the socket goes: the runtime folder when only this user can enter
// it, else a folder of Dayloom's own in the cache folder, made so; never a
// folder others can enter. Without one, a start says why and listens nowhere.
void TestInstance::socketFolder()
{
    QFETCH(RuntimeDir, runtime);
    QFETCH(bool, cacheFolderOpen);
    QFETCH(Expected, expected);
    QTemporaryDir base;
    const QString runtimeDir = base.filePath(QStringLiteral("runtime"));
    const QString realRuntime = base.filePath(QStringLiteral("real-runtime"));
    const QString cacheHome = base.filePath(QStringLiteral("cache"));
    const QString ownFolder = QDir(cacheHome).filePath(QStringLiteral("Dayloom/instances"));
    EnvironmentChange environment;
    environment.set("XDG_CACHE_HOME", cacheHome.toUtf8());
    // The default. Cases below create it, replace it, or change the variable.
    environment.set("XDG_RUNTIME_DIR", runtimeDir.toUtf8());
    switch (runtime) {
    case RuntimeDir::Private:
    case RuntimeDir::OpenToOthers:
    case RuntimeDir::OtherUsers:
        // OtherUsers gets a private mode too, so only its owner differs after giveTo.
        QVERIFY(QDir().mkdir(runtimeDir, runtime == RuntimeDir::OpenToOthers ? openToAll : ownerOnly));
        if (runtime == RuntimeDir::OtherUsers) {
            if (!m_other)
                QSKIP(qPrintable(m_noOther));
            QVERIFY(giveTo(runtimeDir, *m_other));
        }
        break;
    case RuntimeDir::SymbolicLink:
        QVERIFY(QDir().mkdir(realRuntime, ownerOnly));
        // The link points at a private folder of this user's, yet the link itself is refused.
        QVERIFY(QFile::link(realRuntime, runtimeDir));
        break;
    case RuntimeDir::Unset:
        environment.set("XDG_RUNTIME_DIR", std::nullopt);
        break;
    case RuntimeDir::Relative:
        environment.set("XDG_RUNTIME_DIR", "runtime");
        break;
    case RuntimeDir::NotAFolder: {
        // Leaves an empty file at the runtime path; QFile closes it at the end of the block.
        QFile file(runtimeDir);
        QVERIFY(file.open(QIODevice::WriteOnly));
        break;
    }
    }
    // The instances folder already exists and is open. The expected Nowhere shows it is reported,
    // not silently used.
    if (cacheFolderOpen)
        QVERIFY(QDir().mkpath(ownFolder) && QFile::setPermissions(ownFolder, openToAll));

    const QString database = DatabaseFiles::databasePath(base.path());
    QString problem;
    // The lookup happens before Listening exists, so the path and the problem come from the
    // folders alone.
    const QString path = SingleInstance::socketPath(database, &problem);
    Listening running(database);
    SingleInstance &instance = running.instance;
    QString error;
    if (expected == Expected::Nowhere) {
        QVERIFY2(path.isEmpty(), qPrintable(path));
        QVERIFY2(problem.contains(ownFolder) && problem.contains(QStringLiteral("Other users may enter")),
                 qPrintable(problem));
        // With no folder, ask gives Untrusted without connecting, and listen fails with the same
        // text as problem().
        QCOMPARE(int(instance.ask(QStringLiteral("show"), 500)), int(SingleInstance::Outcome::Untrusted));
        QCOMPARE(instance.problem(), problem);
        QVERIFY(!instance.listen(&error));
        QCOMPARE(error, problem);
        return;
    }
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    const QString folder = expected == Expected::InRuntimeDir ? runtimeDir : ownFolder;
    // The socket file sits directly in the chosen folder.
    QCOMPARE(QFileInfo(path).absolutePath(), folder);
    // For InCache this shows the program made its own folder 0700.
    QCOMPARE(QFileInfo(folder).permissions() & openToAll, ownerOnly);
    QVERIFY2(instance.listen(&error), qPrintable(error));
    QVERIFY(QFileInfo::exists(path));
    // The socket at that path works end to end for a later start.
    QCOMPARE(int(askFromElsewhere(database, QStringLiteral("ping"))), int(SingleInstance::Outcome::HandedOver));
}

void TestInstance::clientsAreBounded_data()
{
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QString>("heard");
    QTest::newRow("a request") << QByteArray("show\n") << QStringLiteral("show");
    // The limit is 1023 characters plus the newline (1024 bytes); one character more is dropped,
    // as is 1024 bytes without a newline.
    QTest::newRow("a line of the longest length") << QByteArray(1023, 'x') + '\n' << QString(1023, QLatin1Char('x'));
    QTest::newRow("1 KB without a newline") << QByteArray(1024, 'x') << QString();
    QTest::newRow("1 MB without a newline") << QByteArray(1 << 20, 'x') << QString();
    QTest::newRow("a line too long") << QByteArray(1024, 'x') + '\n' << QString();
    // Empty and cut-short requests never finish a line and are dropped after the silence limit.
    QTest::newRow("nothing at all") << QByteArray() << QString();
    QTest::newRow("a request cut short") << QByteArray("sho") << QString();
}

// The listening program takes one short line from a client. One that sends
// a longer line or stays silent is dropped, and meanwhile the program
// answers others: it never waits for a client.
void TestInstance::clientsAreBounded()
{
    QFETCH(QByteArray, sent);
    QFETCH(QString, heard);
    QTemporaryDir dir;
    const QString database = DatabaseFiles::databasePath(dir.path());
    Listening running(database);
    // 500 ms of silence drops the client, keeping the wait well within QTRY's 20 s.
    running.instance.setSilenceLimitMs(500);
    QVERIFY(running.instance.listen(nullptr));

    QLocalSocket client;
    client.connectToServer(SingleInstance::socketPath(database));
    QVERIFY(client.waitForConnected(5000));
    QSignalSpy gone(&client, &QLocalSocket::disconnected);
    QByteArray answer;
    connect(&client, &QLocalSocket::readyRead, this, [&] { answer += client.readAll(); });
    // The write is buffered and goes out while later waits run the event loop.
    client.write(sent);
    // Another start is answered while this client is connected.
    if (heard.isEmpty())
        QCOMPARE(int(askFromElsewhere(database, QStringLiteral("ping"))), int(SingleInstance::Outcome::HandedOver));
    // The program closes every client: after its answer, or on dropping it.
    QTRY_VERIFY_WITH_TIMEOUT(!gone.isEmpty(), 20000);
    if (heard.isEmpty()) {
        // A dropped client got no bytes back, and only the other start's "ping" was heard.
        QCOMPARE(running.heard, QStringList{"ping"});
        QCOMPARE(answer, QByteArray());
    } else {
        QCOMPARE(running.heard, QStringList{heard});
        QCOMPARE(answer, QByteArray("ok\n"));
    }
}

// A socket in this user's folder held by another user's program (put there
// while the folder was open): a start asks it nothing, says why, and then
// listens in its place.
void TestInstance::anotherUsersSocketIsNotAsked()
{
    if (!m_other)
        QSKIP(qPrintable(m_noOther));
    OwnRuntime runtime;
    const QString &database = runtime.database;
    const QString path = SingleInstance::socketPath(database);
    QVERIFY(!path.isEmpty());
    // Opened just long enough for the other user to bind inside; afterwards the folder is private
    // again, with a socket owned by someone else.
    QVERIFY(QFile::setPermissions(runtime.dir.path(), openToAll));
    QProcess hostile;
    QVERIFY2(startHostile(hostile, *m_other, QStringLiteral("ok"), {path}), hostile.readAllStandardError().constData());
    QVERIFY(QFile::setPermissions(runtime.dir.path(), ownerOnly));

    Listening start(database);
    // Untrusted with a problem naming another user: the start refused the socket instead of asking
    // it.
    QCOMPARE(int(start.instance.ask(QStringLiteral("show"), 5000)), int(SingleInstance::Outcome::Untrusted));
    QVERIFY2(start.instance.problem().contains(QStringLiteral("another user")), qPrintable(start.instance.problem()));
    // Listening succeeds in place of the other user's socket, and the later start reaches this
    // program.
    QVERIFY(start.instance.listen(nullptr));
    QCOMPARE(int(askFromElsewhere(database, QStringLiteral("ping"))), int(SingleInstance::Outcome::HandedOver));
    const QString log = stopHostile(hostile);
    // The hostile listener bound the path yet never received a byte.
    QVERIFY2(log.contains(QStringLiteral("bound")) && !log.contains(QStringLiteral("heard")), qPrintable(log));
}

// Another user's program that reaches the socket (its folder opened) is
// dropped before its request is read.
void TestInstance::anotherUsersClientIsDropped()
{
    if (!m_other)
        QSKIP(qPrintable(m_noOther));
    OwnRuntime runtime;
    const QString &database = runtime.database;
    Listening running(database);
    QVERIFY(running.instance.listen(nullptr));
    const QString path = SingleInstance::socketPath(database);
    // Folder and socket are opened so the other user's process can connect at all.
    QVERIFY(QFile::setPermissions(runtime.dir.path(), openToAll));
    QVERIFY(QFile::setPermissions(path, openToAll));

    // Prints JSON. Failing to connect gives connected false. A 20 s timeout gives reply null. A
    // closed connection, seen as an empty recv or an OSError, gives reply "".
    const QString client = QStringLiteral(
        "import json, socket, sys\n"
        "s = socket.socket(socket.AF_UNIX)\n"
        "try:\n"
        "    s.connect(sys.argv[1])\n"
        "except OSError as e:\n"
        "    print(json.dumps({'connected': False, 'error': str(e)})); sys.exit()\n"
        "s.settimeout(20)\n"
        "try:\n"
        "    s.sendall(b'show\\n'); reply = s.recv(1024).decode()\n"
        "except socket.timeout:\n"
        "    reply = None\n"
        "except OSError:\n"
        "    reply = ''\n"
        "print(json.dumps({'connected': True, 'reply': reply}))\n");
    QProcess visitor;
    m_other->start(visitor, QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), client, path});
    // The listening side runs in this thread: wait with its events going.
    QVERIFY(QTest::qWaitFor([&] { return visitor.state() == QProcess::NotRunning; }, 40000));
    const QJsonObject out = QJsonDocument::fromJson(visitor.readAllStandardOutput()).object();
    QVERIFY2(out[QStringLiteral("connected")].toBool(), visitor.readAllStandardError().constData());
    // Closed at once (maybe before the request could be sent), with no
    // answer; not left waiting for the silence limit.
    QCOMPARE(out[QStringLiteral("reply")].toVariant(), QVariant(QString()));
    // The request was never read, so nothing reached the handler.
    QVERIFY(running.heard.isEmpty());
}

// The attack as it was seen: another user binds the names a start looks for
// (the old one in the shared temporary folder, and one in a runtime folder
// that is not the user's). dayloom --sync must not report their answer as
// its sync, and a window start must open its window, not end silently.
void TestInstance::programIgnoresAnotherUsersSockets()
{
    if (!m_other)
        QSKIP(qPrintable(m_noOther));
    QTemporaryDir base;
    const QString data = base.filePath(QStringLiteral("data"));
    const QString runtime = base.filePath(QStringLiteral("runtime"));
    const QString cache = base.filePath(QStringLiteral("cache"));
    QVERIFY(QDir().mkpath(QDir(data).filePath(QStringLiteral("Dayloom"))));
    // A private runtime folder handed to the other user, so the start must not use it.
    QVERIFY(QDir().mkdir(runtime, ownerOnly));
    QVERIFY(giveTo(runtime, *m_other));
    // The base is opened so the other user can reach the runtime folder under it.
    QVERIFY(QFile::setPermissions(base.path(), openToAll));
    const QString database = QDir(data).filePath(QStringLiteral("Dayloom/TaskDetails.mdb"));
    NewDatabase::create(database);
    {
        // The connection is scoped, so it closes before the program runs.
        Connection connection = Connection::open(database);
        SyncAccount account;
        // Nothing listens there: a sync run here fails.
        account.serverUrl = QStringLiteral("http://127.0.0.1:9/");
        account.listHref = QStringLiteral("/tasks/");
        SyncAccountStore::write(connection, account);
    }
    EnvironmentChange environment;
    environment.set("XDG_RUNTIME_DIR", runtime.toUtf8());
    environment.set("XDG_CACHE_HOME", cache.toUtf8());
    environment.set("XDG_DATA_HOME", data.toUtf8());
    const QString path = SingleInstance::socketPath(database);
    // With the runtime folder not this user's, the socket goes to the cache folder's instances
    // folder.
    QCOMPARE(QFileInfo(path).absolutePath(), QDir(cache).filePath(QStringLiteral("Dayloom/instances")));
    const QString name = QFileInfo(path).fileName();
    // Same file name in the shared temporary folder.
    const QString oldPath = QDir(QDir::tempPath()).filePath(name);
    QProcess hostile;
    // It answers every line with text containing "Sent". The sync check below looks for that word
    // to see whether the reply leaked into the program's output.
    QVERIFY2(startHostile(hostile, *m_other, QStringLiteral("0 Sent 7, received 0."),
                          {oldPath, QDir(runtime).filePath(name)}),
             hostile.readAllStandardError().constData());
    // Runs on every exit path, so a failed check still stops the listener and tries to remove its
    // temporary-folder file.
    const auto cleanUp = qScopeGuard([&] {
        stopHostile(hostile);
        QFile::remove(oldPath);
    });

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Lets both program runs start with no display.
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess sync;
    sync.setProcessEnvironment(env);
    sync.start(QStringLiteral(DAYLOOM_PROGRAM), {QStringLiteral("--sync")});
    QVERIFY(sync.waitForFinished(60000));
    const QString said = QString::fromUtf8(sync.readAllStandardOutput() + sync.readAllStandardError());
    // The sync to a server with nothing listening fails with exit code 1. No "Sent" in its output
    // shows it did not pass on the other user's answer.
    QVERIFY2(sync.exitCode() == 1 && !said.contains(QStringLiteral("Sent")), qPrintable(said));

    QProcess window;
    window.setProcessEnvironment(env);
    window.start(QStringLiteral(DAYLOOM_PROGRAM), {QStringLiteral("-m")});
    const auto stopWindow = qScopeGuard([&] {
        window.kill();
        window.waitForFinished(10000);
    });
    QVERIFY(window.waitForStarted(10000));
    // Waits until the window start has made its socket or has ended. The next check requires it is
    // still running, so it did not hand over and quit.
    QVERIFY2(QTest::qWaitFor([&] { return QFileInfo::exists(path) || window.state() == QProcess::NotRunning; },
                             60000),
             window.readAllStandardError().constData());
    QVERIFY2(window.state() == QProcess::Running, window.readAllStandardError().constData());
    QLocalSocket ping;
    ping.connectToServer(path);
    QVERIFY(ping.waitForConnected(10000));
    ping.write("ping\n");
    // Reads until a whole line has come or 30 s pass without data.
    while (!ping.canReadLine() && ping.waitForReadyRead(30000)) {
    }
    // The answer comes from the window start itself.
    QCOMPARE(ping.readLine(), QByteArray("ok\n"));

    const QString log = stopHostile(hostile);
    QVERIFY2(log.contains(QStringLiteral("bound")) && !log.contains(QStringLiteral("heard")), qPrintable(log));
}

QTEST_MAIN(TestInstance)
#include "tst_instance.moc"
