// The sync against a server that lies (tests/sync/hostile_server.py): hrefs
// on another server, tasks it does not deliver, endless and oversized
// answers, XML and iCalendar built to exhaust a reader, version tags that
// would write a header of their own, escape sequences in its words, a 412
// for every write, and sync state an earlier version kept from such a
// server. Each row checks what reached which port, that no task was lost
// on either side, the exit status and message of dayloom --sync, and its
// peak memory where the answer is too large.
#include "AwaitResult.h"
#include "TestCertificate.h"
#include "TestDatabase.h"
#include "sync/DavTransport.h"
#include "sync/TrustedCertificateStore.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

const QString user = QStringLiteral("alice");
const QString password = QStringLiteral("s3cret");
const QString target = QStringLiteral("there-1"); // the task whose answers lie
constexpr int commandLimitMs = 30000;
constexpr int programLimitMs = 180000;
constexpr qint64 capKiB = DavTransport::maxAnswerBytes / 1024;
#ifdef DAYLOOM_SANITIZED
// AddressSanitizer keeps freed memory aside for a while.
constexpr qint64 memoryAboveCapKiB = 4 * capKiB;
#else
constexpr qint64 memoryAboveCapKiB = capKiB;
#endif

// The hostile server, started on free ports and stopped by its process id.
class HostileServer
{
public:
    ~HostileServer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(10000);
        }
    }

    bool start(const TestCertificate *tls = nullptr)
    {
        QStringList arguments = {QStringLiteral(DAYLOOM_SYNC_FIXTURES "/hostile_server.py")};
        if (tls)
            arguments << tls->certificateFile() << tls->keyFile();
        m_process.start(QStringLiteral("/usr/bin/python3"), arguments);
        const QStringList ports = readLine().split(QLatin1Char(' '));
        if (ports.size() != 3 || ports[0] != QStringLiteral("ports"))
            return false;
        main = ports[1].toUShort();
        other = ports[2].toUShort();
        return main > 0 && other > 0;
    }

    QString command(const QString &line)
    {
        m_process.write(line.toUtf8() + '\n');
        return readLine();
    }
    QJsonArray log() { return QJsonDocument::fromJson(command(QStringLiteral("log")).toUtf8()).array(); }
    QJsonObject state() { return QJsonDocument::fromJson(command(QStringLiteral("state")).toUtf8()).object(); }
    QStringList summaries()
    {
        QStringList list;
        const QJsonObject objects = state();
        for (auto it = objects.begin(); it != objects.end(); ++it)
            list << it.value().toObject().value(QStringLiteral("summary")).toString();
        list.sort();
        return list;
    }
    QString url(const QString &scheme = QStringLiteral("http")) const
    {
        return QStringLiteral("%1://127.0.0.1:%2/").arg(scheme).arg(main);
    }

    quint16 main = 0;
    quint16 other = 0;

private:
    QString readLine()
    {
        const QDeadlineTimer deadline(commandLimitMs);
        while (!m_process.canReadLine() && !deadline.hasExpired() && m_process.state() != QProcess::NotRunning)
            m_process.waitForReadyRead(int(qMax<qint64>(1, deadline.remainingTime())));
        return QString::fromUtf8(m_process.readLine()).trimmed();
    }

    QProcess m_process;
};

// dayloom --sync on a database of the test's, under GNU time for its peak memory.
struct Program
{
    TestDatabase db;
    QTemporaryDir dataHome;

    Program() { QFile::link(db.dir(), dataHome.filePath(QStringLiteral("Dayloom"))); }

    struct Ran
    {
        int exitCode = -1;
        QString out;
        QString err;
        qint64 peakKiB = -1;
    };

    Ran run(const QStringList &arguments)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_DATA_HOME"), dataHome.path());
        // No keychain and no display: the password comes on standard input.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"})
            env.remove(QLatin1String(name));
        process.setProcessEnvironment(env);
        const QString timeFile = dataHome.filePath(QStringLiteral("peak"));
        process.start(QStringLiteral("/usr/bin/time"),
                      QStringList{QStringLiteral("-f"), QStringLiteral("%M"), QStringLiteral("-o"), timeFile,
                                  QStringLiteral(DAYLOOM_PROGRAM)}
                          + arguments);
        process.write(password.toUtf8() + '\n');
        process.closeWriteChannel();
        Ran ran;
        if (!process.waitForFinished(programLimitMs)) {
            process.kill();
            process.waitForFinished();
            return ran;
        }
        ran.exitCode = process.exitCode();
        ran.out = QString::fromUtf8(process.readAllStandardOutput());
        ran.err = QString::fromUtf8(process.readAllStandardError());
        QFile peak(timeFile);
        if (peak.open(QIODevice::ReadOnly)) {
            const QList<QByteArray> lines = peak.readAll().trimmed().split('\n');
            ran.peakKiB = lines.last().toLongLong();
        }
        return ran;
    }

    QStringList subjects()
    {
        QStringList list;
        const ResultSet rs = db.connection().query(QStringLiteral("SELECT Subject FROM TaskMaster ORDER BY Subject"));
        for (int r = 0; r < rs.rowCount(); ++r)
            list << rs.value(r, 0).toString();
        return list;
    }
};

// Where the hostile answers meet the client.
enum class Stage {
    Discovery, // dayloom --sync URL --user: setting up the account
    Sync,      // a later sync, after both sides changed a task
    Stored,    // a later sync with state an earlier version kept from a lying server
};

QString controlCharacters(const QString &text)
{
    QString found;
    for (const QChar c : text)
        if ((c.unicode() < 0x20 && c != QLatin1Char('\n')) || (c.unicode() >= 0x7f && c.unicode() <= 0x9f))
            found += QStringLiteral("U+%1 ").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    return found;
}

} // namespace

Q_DECLARE_METATYPE(Stage)

class TestHostileServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();

    void hostileAnswers_data();
    void hostileAnswers();
    void transportSendsOnlyToTheAccountsServer_data();
    void transportSendsOnlyToTheAccountsServer();

private:
    TestCertificate m_certificate;
    QTemporaryDir m_certificateDir;
};

void TestHostileServer::initTestCase()
{
    QVERIFY2(m_certificate.make(m_certificateDir.path(), QStringLiteral("hostile"), QStringLiteral("127.0.0.1")),
             qPrintable(m_certificate.problem()));
}

void TestHostileServer::hostileAnswers_data()
{
    QTest::addColumn<QString>("scenario");
    QTest::addColumn<Stage>("stage");
    QTest::addColumn<bool>("tls");
    QTest::addColumn<int>("exitCode");
    // In the message; %1 stands for the account's server.
    QTest::addColumn<QString>("message");
    // The changed task's change is only left for the next sync.
    QTest::addColumn<bool>("leftForNext");
    QTest::addColumn<bool>("checkMemory");

    const QString offOrigin = QStringLiteral("which is not on %1: Dayloom sends the password and tasks only");
    const QString undelivered = QStringLiteral("1 task the server did not deliver is left for the next sync.");
    const QString tooLarge = QStringLiteral("is larger than 64 MiB, the most Dayloom reads from a server.");
    const QString badTag = QStringLiteral("is not a valid entity tag.");
    // clang-format off
    QTest::newRow("principal on another port") << "principal-elsewhere" << Stage::Discovery << false << 1 << offOrigin << false << false;
    QTest::newRow("calendar home on another port") << "home-elsewhere" << Stage::Discovery << false << 1 << offOrigin << false << false;
    QTest::newRow("task list on another port") << "list-elsewhere" << Stage::Discovery << false << 1 << offOrigin << false << false;
    QTest::newRow("http task list from https") << "list-downgrade" << Stage::Discovery << true << 1 << offOrigin << false << false;
    QTest::newRow("redirect to another port") << "redirect-elsewhere" << Stage::Discovery << false << 1
        << "The server sends Dayloom on to another address" << false << false;
    QTest::newRow("changed task on another port") << "sync-elsewhere" << Stage::Sync << false << 1 << offOrigin << false << false;
    QTest::newRow("fetched task on another port") << "multiget-elsewhere" << Stage::Sync << false << 1 << offOrigin << false << false;
    QTest::newRow("calendar data 403") << "multiget-403" << Stage::Sync << false << 1 << undelivered << true << false;
    QTest::newRow("calendar data 507") << "multiget-507" << Stage::Sync << false << 1 << undelivered << true << false;
    QTest::newRow("task left out") << "multiget-omit" << Stage::Sync << false << 1 << undelivered << true << false;
    QTest::newRow("listing cut short (507)") << "listing-cut-short" << Stage::Sync << false << 0
        << "Sent 1, received 1, merged 0; deleted 0 here" << false << false;
    QTest::newRow("endless answer") << "endless-body" << Stage::Sync << false << 1 << tooLarge << true << true;
    QTest::newRow("endless chunked answer") << "endless-chunked" << Stage::Sync << false << 1 << tooLarge << true << true;
    QTest::newRow("answer of 2 GiB announced") << "huge-length" << Stage::Sync << false << 1 << tooLarge << true << true;
    QTest::newRow("XML nested 100,000 deep") << "deep-xml" << Stage::Sync << false << 0 << "Sent 1, received 1" << false << false;
    QTest::newRow("billion laughs") << "billion-laughs" << Stage::Sync << false << 1
        << "Dayloom could not read the server's answer when listing the changes in the task list:" << true << false;
    QTest::newRow("components nested 500,000 deep") << "nested-components" << Stage::Sync << false << -1 << "" << false << false;
    QTest::newRow("content line of 2 MB") << "long-line" << Stage::Sync << false << -1 << "" << false << false;
    QTest::newRow("ETag with CR LF") << "etag-crlf" << Stage::Sync << false << 1 << badTag << true << false;
    QTest::newRow("unquoted ETag of a PUT") << "etag-unquoted" << Stage::Sync << false << 1 << badTag << false << false;
    QTest::newRow("escape sequences in the reason") << "escape-reason" << Stage::Sync << false << 1
        << "The server failed while listing the changes in the task list (500 Broken). Try again later." << true << false;
    QTest::newRow("412 for every write") << "always-412" << Stage::Sync << false << 1
        << "Storing a task did not go through: the task was changed or created on the server" << false << false;
    QTest::newRow("kept list on another port") << "list" << Stage::Stored << false << 1
        << "Choose the task list again in the Sync window." << true << false;
    QTest::newRow("kept task on another port") << "object" << Stage::Stored << false << 1
        << "which is not on the account's server %1; Dayloom sends nothing there. This file's sync starts over" << true << false;
    QTest::newRow("kept ETag with CR LF") << "etag" << Stage::Stored << false << 1
        << "holds a version tag that is not valid" << true << false;
    // clang-format on
}

// Local and server changes, the hostile answer meeting dayloom --sync, then
// an honest sync: the password never went elsewhere, no header was made up
// from a version tag, and both sides end with the same three tasks.
void TestHostileServer::hostileAnswers()
{
    QFETCH(QString, scenario);
    QFETCH(Stage, stage);
    QFETCH(bool, tls);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QFETCH(bool, leftForNext);
    QFETCH(bool, checkMemory);

    HostileServer server;
    QVERIFY(server.start(tls ? &m_certificate : nullptr));
    const QString account = server.url(tls ? QStringLiteral("https") : QStringLiteral("http"));
    const QString origin = account.chopped(1);
    QCOMPARE(server.command(QStringLiteral("add there-1 There one")), QStringLiteral("ok"));
    QCOMPARE(server.command(QStringLiteral("add there-2 There two")), QStringLiteral("ok"));
    Program program;
    Connection &c = program.db.connection();
    program.db.addTask(QStringLiteral("Here one"), QDate(2024, 4, 8));
    if (tls)
        TrustedCertificateStore::accept(c, QStringLiteral("127.0.0.1:%1").arg(server.main), m_certificate.sha256());
    const QStringList setUp = {QStringLiteral("--sync"), account, QStringLiteral("--user"), user,
                               QStringLiteral("--password-stdin")};

    Program::Ran hostile;
    qint64 baselineKiB = 0; // the peak of an honest sync
    if (stage == Stage::Discovery) {
        QCOMPARE(server.command(QStringLiteral("scenario ") + scenario), QStringLiteral("ok"));
        hostile = program.run(setUp);
    } else {
        const Program::Ran first = program.run(setUp);
        QVERIFY2(first.exitCode == 0, qPrintable(first.err));
        QCOMPARE(program.subjects().size(), 3);
        baselineKiB = first.peakKiB;
        QCOMPARE(server.command(QStringLiteral("edit there-1 There one edited")), QStringLiteral("ok"));
        c.execute(QStringLiteral("UPDATE TaskMaster SET Subject = 'Here one edited' WHERE Subject = 'Here one'"));
        if (stage == Stage::Stored) {
            const QString elsewhere = QStringLiteral("http://127.0.0.1:%1").arg(server.other);
            if (scenario == QStringLiteral("list"))
                c.execute(QStringLiteral("UPDATE SyncAccount SET ListHref = ? || ListHref"), {elsewhere});
            else if (scenario == QStringLiteral("object"))
                c.execute(QStringLiteral("UPDATE SyncTask SET Href = ? || Href WHERE Href LIKE '%there-1%'"),
                          {elsewhere});
            else
                c.execute(QStringLiteral("UPDATE SyncTask SET ETag = ETag || char(13, 10) || 'X-Injected: yes'"
                                         " WHERE Href LIKE '%there-1%'"));
        } else {
            QCOMPARE(server.command(QStringLiteral("scenario ") + scenario), QStringLiteral("ok"));
        }
        hostile = program.run({QStringLiteral("--sync"), QStringLiteral("--password-stdin")});
    }

    // The hostile sync: said in a sentence of plain text, nothing lost.
    const QString said = hostile.err + hostile.out;
    if (exitCode >= 0) {
        QVERIFY2(hostile.exitCode == exitCode, qPrintable(said));
        QVERIFY2(said.contains(QString(message).replace(QStringLiteral("%1"), origin)), qPrintable(said));
    } else {
        // Either way, as long as it ends by itself and says so.
        QVERIFY2(hostile.exitCode == 0 || hostile.exitCode == 1,
                 qPrintable(QStringLiteral("exit status %1: %2").arg(hostile.exitCode).arg(said)));
        QVERIFY(!said.trimmed().isEmpty());
    }
    QVERIFY2(controlCharacters(said).isEmpty(), qPrintable(controlCharacters(said)));
    QCOMPARE(program.subjects().size(), stage == Stage::Discovery ? 1 : 3);
    QCOMPARE(server.summaries().size(), 2 + (stage == Stage::Discovery ? 0 : 1));
    if (checkMemory) {
        // The answer is read up to the cap and no further, whatever the
        // server sends: the gigabyte it offers would take several.
        QVERIFY2(baselineKiB > 0 && hostile.peakKiB - baselineKiB < memoryAboveCapKiB + capKiB,
                 qPrintable(QStringLiteral("peak %1 KiB, %2 KiB for an honest sync")
                                .arg(hostile.peakKiB)
                                .arg(baselineKiB)));
    }

    // A change here to the task the lies were about, then an honest sync.
    if (stage != Stage::Discovery)
        c.execute(QStringLiteral("UPDATE TaskMaster SET Notes = 'ladder' WHERE Subject LIKE 'There one%'"));
    QCOMPARE(server.command(QStringLiteral("scenario honest")), QStringLiteral("ok"));
    const Program::Ran honest = program.run(setUp);
    QVERIFY2(honest.exitCode == 0, qPrintable(honest.err));
    QCOMPARE(program.subjects(), server.summaries());
    QCOMPARE(program.subjects().size(), 3);
    if (leftForNext)
        QVERIFY(program.subjects().contains(QStringLiteral("There one edited")));

    // What reached which port.
    static const QRegularExpression entityTag(QStringLiteral("^(W/)?\"[^\"\\x00-\\x20\\x7f]*\"$"));
    int writes = 0;
    for (const QJsonValue &value : server.log()) {
        const QJsonObject request = value.toObject();
        const QString method = request.value(QStringLiteral("method")).toString();
        const QString where = method + QLatin1Char(' ') + request.value(QStringLiteral("path")).toString();
        QVERIFY2(request.value(QStringLiteral("port")).toInt() == server.main, qPrintable(where + " went elsewhere"));
        QVERIFY2(request.value(QStringLiteral("tls")).toBool() == tls, qPrintable(where + " left TLS"));
        const QJsonObject headers = request.value(QStringLiteral("headers")).toObject();
        QVERIFY2(!headers.contains(QStringLiteral("X-Injected")), qPrintable(where));
        const QString ifMatch = headers.value(QStringLiteral("If-Match")).toString();
        QVERIFY2(ifMatch.isEmpty() || entityTag.match(ifMatch).hasMatch(), qPrintable(where + ": " + ifMatch));
        writes += method == QStringLiteral("PUT") || method == QStringLiteral("DELETE");
    }
    // Three attempts for each of the two changed tasks at the most, then the honest sync's.
    QVERIFY2(writes <= 10, qPrintable(QString::number(writes)));
}

void TestHostileServer::transportSendsOnlyToTheAccountsServer_data()
{
    QTest::addColumn<QString>("account");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QByteArray>("ifMatch");
    // %1 the account's port, %2 the other's.
    QTest::newRow("another port") << "http://127.0.0.1:%1/" << "http://127.0.0.1:%2/x.ics" << QByteArray("\"1\"");
    QTest::newRow("http from https") << "https://127.0.0.1:%1/" << "http://127.0.0.1:%1/x.ics" << QByteArray("\"1\"");
    QTest::newRow("another host name") << "http://127.0.0.1:%1/" << "http://localhost:%1/x.ics" << QByteArray("\"1\"");
    QTest::newRow("header with CR LF") << "http://127.0.0.1:%1/" << "http://127.0.0.1:%1/x.ics"
                                       << QByteArray("\"1\"\r\nX-Injected: yes");
}

// Whatever a caller resolved, the transport itself sends nothing (and so
// no password) beyond the account's scheme, host and port, and no header
// that would end its line.
void TestHostileServer::transportSendsOnlyToTheAccountsServer()
{
    QFETCH(QString, account);
    QFETCH(QString, url);
    QFETCH(QByteArray, ifMatch);
    HostileServer server;
    QVERIFY(server.start());
    DavTransport transport;
    transport.setTimeoutMs(commandLimitMs);
    const auto ports = [&server](QString text) {
        return text.replace(QStringLiteral("%1"), QString::number(server.main))
            .replace(QStringLiteral("%2"), QString::number(server.other));
    };
    transport.setAccount(QUrl(ports(account)), user, password);
    const auto answer = awaitResult<DavAnswer>([&](auto done) {
        transport.send(DavRequest::StoreTask, "PUT", QUrl(ports(url)),
                       {{"If-Match", ifMatch}}, "BEGIN:VCALENDAR", done);
    });
    QVERIFY(answer);
    QCOMPARE(answer->error.kind, DavError::Refused);
    QVERIFY2(controlCharacters(answer->error.message).isEmpty(), qPrintable(answer->error.message));
    QCOMPARE(server.log().size(), 0);
}

QTEST_GUILESS_MAIN(TestHostileServer)
#include "tst_hostileserver.moc"
