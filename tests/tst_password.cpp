#include "sync/PasswordKeeper.h"

#include <QDirIterator>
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

// Every file under DIR whose bytes hold TEXT in UTF-8 or UTF-16.
QStringList filesHolding(const QString &dir, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    const QByteArray utf16(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    QStringList found;
    QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile file(it.next());
        if (file.open(QIODevice::ReadOnly)) {
            const QByteArray bytes = file.readAll();
            if (bytes.contains(utf8) || bytes.contains(utf16))
                found << file.fileName();
        }
    }
    return found;
}

} // namespace

class TestPassword : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void keptWhereItShouldBe();
    void neverInAFile();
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
    QCOMPARE(filesHolding(inFiles, password), QStringList());
    QCOMPARE(filesHolding(home.path(), password), QStringList());
    forgetIn(keeper);
}

QTEST_GUILESS_MAIN(TestPassword)
#include "tst_password.moc"
