#include "FilesHolding.h"
#include "ServerProcess.h"
#include "TestDatabase.h"
#include "sync/PasswordKeeper.h"
#include "sync/ServerUrl.h"
#include "sync/SyncAccountStore.h"
#include "sync/SyncScheduler.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Run twice: plainly, where no keychain answers, and by
// tests/sync/with_keyring.sh on a private session bus with a real Secret
// Service (DAYLOOM_KEYCHAIN=1).
namespace {

const QString service = QStringLiteral("org.dayloom.Dayloom.test");
const QString server = QStringLiteral("https://dav.example.org/");
const QString user = QStringLiteral("ann");
const QString password = QStringLiteral("p4ss w\u00f6rd \u2713 %1").arg(QCoreApplication::applicationPid());

bool keychainExpected()
{
    return qEnvironmentVariableIntValue("DAYLOOM_KEYCHAIN") == 1;
}

PasswordKeeper::Found readFrom(PasswordKeeper &keeper)
{
    std::optional<PasswordKeeper::Found> result;
    keeper.read(server, user, [&](const PasswordKeeper::Found &found) { result = found; });
    if (!QTest::qWaitFor([&] { return result.has_value(); }, 10000))
        qFatal("the keychain did not answer a read");
    return *result;
}

PasswordKeeper::Kept keepIn(PasswordKeeper &keeper, const QString &text)
{
    std::optional<PasswordKeeper::Kept> result;
    keeper.keep(server, user, text, [&](const PasswordKeeper::Kept &kept) { result = kept; });
    if (!QTest::qWaitFor([&] { return result.has_value(); }, 10000))
        qFatal("the keychain did not answer a write");
    return *result;
}

void forgetIn(PasswordKeeper &keeper)
{
    bool done = false;
    keeper.forget(server, user, [&] { done = true; });
    if (!QTest::qWaitFor([&] { return done; }, 10000))
        qFatal("the keychain did not answer a delete");
}

// A scheduler over DB whose syncs follow at once, with its signals counted.
struct ScheduledSyncs
{
    ScheduledSyncs(TestDatabase &db, PasswordKeeper &keeper)
        : scheduler(db.path(), keeper, [] { return QDateTime(QDate(2024, 3, 7), QTime(9, 0)); })
        , asked(&scheduler, &SyncScheduler::passwordNeeded)
        , started(&scheduler, &SyncScheduler::syncStarted)
        , finished(&scheduler, &SyncScheduler::syncFinished)
    {
        scheduler.setDelays({0, 50, 50});
    }
    SyncScheduler scheduler;
    QSignalSpy asked;
    QSignalSpy started;
    QSignalSpy finished;
};

// An account whose server is 127.0.0.1 on a port nobody listens on: a sync
// that has its password fails there at once.
void writeAccount(TestDatabase &db, const QString &address)
{
    SyncAccount account;
    account.serverUrl = address;
    account.userName = user;
    account.listHref = QStringLiteral("/ann/tasks/");
    SyncAccountStore::write(db.connection(), account);
}

QString nowhere()
{
    return QStringLiteral("http://127.0.0.1:%1/").arg(ServerProcess::freePort());
}

} // namespace

class TestPassword : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void keptWhereItShouldBe();
    void neverInAFile();
    void askedAtTheNextStartWithoutAKeychain();
    void noPasswordReadUnderAnAddressHoldingOne();
};

void TestPassword::initTestCase()
{
    // The plain run must not find the keychain of a desktop it runs on.
    if (!keychainExpected())
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/dayloom-test-bus");
}

void TestPassword::keptWhereItShouldBe()
{
    {
        PasswordKeeper keeper(service);
        QVERIFY(!readFrom(keeper).password);
        const PasswordKeeper::Kept kept = keepIn(keeper, password);
        QCOMPARE(kept.inKeychain, keychainExpected());
        QCOMPARE(kept.problem.isEmpty(), keychainExpected());
        // This run has it either way, so the user is asked only once.
        const PasswordKeeper::Found found = readFrom(keeper);
        QCOMPARE(found.password.value_or(QString()), password);
        QCOMPARE(found.fromKeychain, keychainExpected());
        QCOMPARE(found.keychain, keychainExpected());
    }
    {
        // The next run: only a keychain remembers.
        PasswordKeeper keeper(service);
        const PasswordKeeper::Found found = readFrom(keeper);
        QCOMPARE(found.password.has_value(), keychainExpected());
        if (keychainExpected())
            QCOMPARE(*found.password, password);
        forgetIn(keeper);
        QVERIFY(!readFrom(keeper).password);
    }
    PasswordKeeper later(service);
    QVERIFY(!readFrom(later).password);
}

void TestPassword::neverInAFile()
{
    // Everything the program and the keychain write lands under HOME (the
    // wrapper gives them a fresh one), and none of it holds the password in
    // the clear.
    QTemporaryDir home;
    QVERIFY(home.isValid());
    if (!keychainExpected())
        qputenv("HOME", home.path().toUtf8());
    const QString inFiles = keychainExpected() ? qEnvironmentVariable("HOME") : home.path();
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    PasswordKeeper keeper(service);
    keepIn(keeper, password);
    QCOMPARE(readFrom(keeper).password.value_or(QString()), password);
    QCOMPARE(filesHolding({inFiles, home.path()}, password), QStringList());
    forgetIn(keeper);
}

// A sync that needs the password asks once; what the user gives is kept and
// syncs. At the next start only a keychain still has it.
void TestPassword::askedAtTheNextStartWithoutAKeychain()
{
    TestDatabase db;
    writeAccount(db, nowhere());
    {
        PasswordKeeper keeper(service);
        ScheduledSyncs syncs(db, keeper);
        syncs.scheduler.start();
        QTRY_COMPARE(syncs.asked.size(), 1);
        const QString question = syncs.asked.first().first().toString();
        const QString said = keychainExpected() ? QStringLiteral("kept in the system's keychain")
                                                : QStringLiteral("keeps the password only until it ends");
        QVERIFY2(question.contains(said), qPrintable(question));
        QVERIFY(question.contains(user));
        QCOMPARE(syncs.started.size(), 0);
        const auto wait = syncs.scheduler.passwordWait();
        QVERIFY(wait);
        QCOMPARE(wait->user, user);
        QCOMPARE(wait->keychain, keychainExpected());
        // The next scheduled sync, after a change, waits too but does not ask.
        db.addTask(QStringLiteral("Water plants"), QDate(2024, 3, 8));
        QTRY_COMPARE(syncs.finished.size(), 2);
        QCOMPARE(syncs.asked.size(), 1);
        // The user's own request asks again.
        syncs.scheduler.syncNow();
        QTRY_COMPARE(syncs.asked.size(), 2);

        syncs.scheduler.passwordGiven(password);
        QTRY_COMPARE(syncs.started.size(), 1);
        QTRY_COMPARE(syncs.finished.size(), 4);
        QVERIFY(!syncs.scheduler.passwordWait());
        QCOMPARE(syncs.asked.size(), 2);
    }
    PasswordKeeper keeper(service);
    ScheduledSyncs syncs(db, keeper);
    syncs.scheduler.start();
    QTRY_COMPARE(syncs.finished.size(), 1);
    QCOMPARE(syncs.asked.size(), keychainExpected() ? 0 : 1);
    QCOMPARE(syncs.started.size(), keychainExpected() ? 1 : 0);
    forgetIn(keeper);
}

// An earlier version kept the address as given, user name and password in
// it: the sync is refused for it, and nothing is read from the keychain or
// asked under it.
void TestPassword::noPasswordReadUnderAnAddressHoldingOne()
{
    QUrl address(nowhere());
    address.setUserName(user);
    address.setPassword(password);
    TestDatabase db;
    writeAccount(db, address.toString());
    PasswordKeeper keeper(service);
    bool kept = false;
    keeper.keep(address.toString(), user, password, [&kept](const PasswordKeeper::Kept &) { kept = true; });
    QVERIFY(QTest::qWaitFor([&] { return kept; }, 10000));

    ScheduledSyncs syncs(db, keeper);
    syncs.scheduler.start();
    QTRY_COMPARE(syncs.finished.size(), 1);
    QCOMPARE(syncs.scheduler.lastResult(), ServerUrl::refusal(address));
    QVERIFY(!syncs.scheduler.lastResult().contains(password));
    QCOMPARE(syncs.started.size(), 0);
    QCOMPARE(syncs.asked.size(), 0);
    QVERIFY(!syncs.scheduler.passwordWait());
    keeper.forget(address.toString(), user, [&kept] { kept = false; });
    QVERIFY(QTest::qWaitFor([&] { return !kept; }, 10000));
}

QTEST_GUILESS_MAIN(TestPassword)
#include "tst_password.moc"
