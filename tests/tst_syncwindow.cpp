#include "AwaitResult.h"
#include "EnvironmentChange.h"
#include "FilesHolding.h"
#include "MainWindowFixture.h"
#include "app/SyncCommand.h"
#include "app/UndoNotice.h"
#include "platform/SingleInstance.h"
#include "SecondDevice.h"
#include "SyncWindowSteps.h"
#include "TestCertificate.h"
#include "ServerProcess.h"
#include "TestContext.h"
#include "TestDatabase.h"
#include "platform/PictureButton.h"
#include "sync/CalDavClient.h"
#include "sync/PasswordKeeper.h"
#include "sync/ServerUrl.h"
#include "sync/SyncAccountStore.h"
#include "sync/SyncScheduler.h"
#include "sync/SyncTaskStore.h"
#include "store/Transaction.h"
#include "sync/TrustedCertificateStore.h"
#include "syncwindow/frmSync.h"
#include "tools/frmCategory.h"

#include <QComboBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

using namespace SyncWindowSteps;

namespace {

const QString keychainService = QStringLiteral("org.dayloom.Dayloom.test");

struct Ran
{
    int exitCode = -1;
    QString out;
    QString err;
};

// dayloom ARGUMENTS as a command without a display on the task file in
// FOLDER, which it finds through the data folder, with INPUT on its
// standard input.
Ran runCommand(const QString &folder, const QStringList &arguments, const QByteArray &input = {})
{
    Ran ran;
    QTemporaryDir data;
    if (!QFile::link(folder, data.filePath(QStringLiteral("Dayloom")))) {
        ran.err = QStringLiteral("the data folder could not be linked to ") + folder;
        return ran;
    }
    QProcess command;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), data.path());
    for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QLatin1String(name));
    command.setProcessEnvironment(env);
    command.start(QStringLiteral(DAYLOOM_PROGRAM), arguments);
    command.write(input);
    command.closeWriteChannel();
    if (!QTest::qWaitFor([&] { return command.state() == QProcess::NotRunning; }, 60000)) {
        command.kill();
        command.waitForFinished(10000);
        ran.err = QStringLiteral("the command did not end");
        return ran;
    }
    ran.exitCode = command.exitCode();
    ran.out = QString::fromUtf8(command.readAllStandardOutput());
    ran.err = QString::fromUtf8(command.readAllStandardError());
    return ran;
}

// dayloom --sync while the window of F has the file open: its single-instance
// socket, set up as the program does, hands the sync to the window.
Ran syncWithWindowOpen(MainWindowFixture &f)
{
    SingleInstance instance(f.db.path());
    if (!instance.listen(nullptr))
        return {-1, {}, QStringLiteral("the window's socket could not be made: ") + instance.problem()};
    QObject::connect(&instance, &SingleInstance::requested, &instance,
                     [&f](const QString &request, const SingleInstance::Reply &reply) {
                         if (!SyncCommand::serve(f.window.syncScheduler(), request, reply))
                             reply(QStringLiteral("ok"));
                     });
    return runCommand(f.db.dir(), {QStringLiteral("--sync")});
}

} // namespace

class TestSyncWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void findMakeSaveAndShowAgain();
    void problemsInTheStatusLine_data();
    void problemsInTheStatusLine();
    void untrustedCertificateAsked_data();
    void untrustedCertificateAsked();
    void openedFromToolsAndTray();
    void syncsOnSaveOnRequestAndAfterChanges();
    void syncKeepsTheUndo();
    void failureShownOnceWithoutMessageBox();
    void manyNewTasksAskedFirst();
    void passwordAskedOnceWithoutAKeychain();
    void commandLineHandsOverToTheWindow();
    void addressWithPasswordKeptByAnEarlierVersion();
    void serverTextShownAsPlainText();

private:
    RadicaleServer m_radicale;
    // Over HTTPS with a self-signed certificate, holding one task list.
    QTemporaryDir m_tlsFolder;
    TestCertificate m_certificate;
    RadicaleServer m_tlsRadicale;
};

void TestSyncWindow::initTestCase()
{
    // No keychain of the desktop this runs on: the password stays in memory.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/dayloom-test-bus");
    QVERIFY2(m_radicale.start(), qPrintable(m_radicale.problem()));

    QVERIFY2(m_certificate.make(m_tlsFolder.path(), QStringLiteral("server"), QStringLiteral("localhost")),
             qPrintable(m_certificate.problem()));
    const QDir list(m_tlsRadicale.userFolder() + QStringLiteral("/chores"));
    QVERIFY(list.mkpath(QStringLiteral(".")));
    QFile props(list.filePath(QStringLiteral(".Radicale.props")));
    QVERIFY(props.open(QIODevice::WriteOnly));
    props.write(R"({"C:supported-calendar-component-set": "VTODO", "D:displayname": "Chores", "tag": "VCALENDAR"})");
    props.close();
    QVERIFY2(m_tlsRadicale.start({m_certificate.certificateFile(), m_certificate.keyFile()}),
             qPrintable(m_tlsRadicale.problem()));
}

void TestSyncWindow::cleanupTestCase()
{
    m_radicale.stop();
    m_tlsRadicale.stop();
}

void TestSyncWindow::findMakeSaveAndShowAgain()
{
    TestDatabase db;
    TestContext t(db.dir());
    PasswordKeeper keeper(keychainService);
    QString listHref;
    {
        frmSync window(t.context, keeper, nullptr);
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.Form_Load();
        QCOMPARE(window.lblLastSync->text(), QStringLiteral("Never synced."));
        typeAccount(window, m_radicale.url().toString(), RadicaleServer::user, RadicaleServer::password);
        window.btnFindLists->click();
        QVERIFY(settled(window));
        const int before = window.cmbList->count();

        window.txtNewList->setText(QStringLiteral("Dayloom · Aufgaben"));
        window.btnMakeList->click();
        QVERIFY(settled(window));
        QCOMPARE(window.cmbList->count(), before + 1);
        QCOMPARE(window.cmbList->currentText(), QStringLiteral("Dayloom · Aufgaben"));
        listHref = window.cmbList->currentData().toString();
        QVERIFY(listHref.startsWith(QLatin1Char('/')));

        // Found again, the new list is among the server's and stays chosen.
        window.btnFindLists->click();
        QVERIFY(settled(window));
        QCOMPARE(window.cmbList->currentData().toString(), listHref);

        window.spnInterval->setValue(30);
        window.btnSave->click();
        QVERIFY(settled(window));
        QVERIFY2(window.lblStatus->text().startsWith(QStringLiteral("Saved.")), qPrintable(window.lblStatus->text()));
    }
    const std::optional<SyncAccount> stored = SyncAccountStore::read(db.connection());
    QVERIFY(stored);
    QCOMPARE(stored->serverUrl, m_radicale.url().toString());
    QCOMPARE(stored->userName, RadicaleServer::user);
    QCOMPARE(stored->listHref, listHref);
    QCOMPARE(stored->listName, QStringLiteral("Dayloom · Aufgaben"));
    QCOMPARE(stored->intervalMinutes, 30);
    QFile file(db.path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains(RadicaleServer::password.toUtf8()));

    frmSync again(t.context, keeper, nullptr);
    again.setAttribute(Qt::WA_DeleteOnClose, false);
    again.Form_Load();
    QCOMPARE(again.txtServer->text(), m_radicale.url().toString());
    QCOMPARE(again.txtUser->text(), RadicaleServer::user);
    QCOMPARE(again.cmbList->currentData().toString(), listHref);
    QCOMPARE(again.spnInterval->value(), 30);
    // Kept for this run, since no keychain answers here.
    QVERIFY(QTest::qWaitFor([&] { return again.txtPassword->text() == RadicaleServer::password; }, 10000));
    // Another server typed: the list found on the first one is no choice there.
    QTest::keyClick(again.txtServer, Qt::Key_End);
    QTest::keyClicks(again.txtServer, QStringLiteral("other/"));
    QCOMPARE(again.cmbList->count(), 0);
    again.btnSave->click();
    QVERIFY(settled(again));
    QCOMPARE(SyncAccountStore::read(db.connection())->listHref, listHref);
    QVERIFY(t.dialogs.messages.isEmpty());
}

void TestSyncWindow::problemsInTheStatusLine_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("said");

    QTest::newRow("no address") << QString() << QStringLiteral("alice") << QString()
                                << QStringLiteral("Type the address of the CalDAV server.");
    QTest::newRow("plain http to another computer")
        << QStringLiteral("http://dav.example.org/") << QStringLiteral("alice") << QString()
        << QStringLiteral("use https://");
    QTest::newRow("no user name") << QStringLiteral("https://dav.example.org/") << QString() << QString()
                                  << QStringLiteral("Type the user name of the account.");
    QTest::newRow("wrong password") << QStringLiteral("radicale") << QStringLiteral("alice")
                                    << QStringLiteral("wrong") << QStringLiteral("password");
    // Even with the right ones: the address is kept in the file and shown.
    const QString ownFields = QStringLiteral("the user name and the password in their own fields");
    QTest::newRow("user and password in the address")
        << QStringLiteral("radicale with user and password") << RadicaleServer::user << QString() << ownFields;
    QTest::newRow("user name in the address")
        << QStringLiteral("radicale with user") << RadicaleServer::user << RadicaleServer::password << ownFields;
}

void TestSyncWindow::problemsInTheStatusLine()
{
    QFETCH(QString, server);
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, said);

    TestDatabase db;
    TestContext t(db.dir());
    PasswordKeeper keeper(keychainService);
    frmSync window(t.context, keeper, nullptr);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.Form_Load();
    window.client().setTimeoutMs(2000);
    if (server.startsWith(QStringLiteral("radicale"))) {
        QUrl url = m_radicale.url();
        if (server.contains(QStringLiteral("with user")))
            url.setUserName(RadicaleServer::user);
        if (server.contains(QStringLiteral("and password")))
            url.setPassword(RadicaleServer::password);
        server = url.toString();
    }
    typeAccount(window, server, user, password);
    window.btnFindLists->click();
    QVERIFY(settled(window));
    QVERIFY2(window.lblStatus->text().contains(said), qPrintable(window.lblStatus->text()));
    QVERIFY(!window.lblStatus->text().contains(RadicaleServer::password));
    QCOMPARE(window.cmbList->count(), 0);
    // Saving is refused for the same reason (or for want of a list), and nothing is stored.
    window.btnSave->click();
    QVERIFY(settled(window));
    QVERIFY(!SyncAccountStore::read(db.connection()));
    QVERIFY(t.dialogs.messages.isEmpty());
}

void TestSyncWindow::untrustedCertificateAsked_data()
{
    QTest::addColumn<bool>("accept");
    QTest::newRow("accepted") << true;
    QTest::newRow("refused") << false;
}

void TestSyncWindow::untrustedCertificateAsked()
{
    QFETCH(bool, accept);

    TestDatabase db;
    TestContext t(db.dir());
    PasswordKeeper keeper(keychainService);
    frmSync window(t.context, keeper, nullptr);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.Form_Load();
    window.client().setTimeoutMs(5000);
    const QUrl server(QStringLiteral("https://localhost:%1/").arg(m_tlsRadicale.port()));
    const QString name = ServerUrl::hostAndPort(server);
    typeAccount(window, server.toString(), RadicaleServer::user, RadicaleServer::password);
    t.dialogs.buttonAnswers << (accept ? QStringLiteral("Yes") : QStringLiteral("No"));
    window.btnFindLists->click();
    QVERIFY(settled(window));

    QCOMPARE(t.dialogs.questions.size(), 1);
    const QuestionRequest &asked = t.dialogs.questions.first();
    QCOMPARE(asked.buttons, (QStringList{QStringLiteral("Yes"), QStringLiteral("No")}));
    QCOMPARE(asked.cancelButton, QStringLiteral("No"));
    QCOMPARE(asked.defaultButton, QStringLiteral("No"));
    for (const QString &shown : {m_certificate.sha256(), QStringLiteral("self-signed"),
                                 QStringLiteral("Accept this certificate for %1?").arg(name)})
        QVERIFY2(asked.text.contains(shown), qPrintable(asked.text));
    QVERIFY(t.dialogs.messages.isEmpty());

    const QHash<QString, QString> kept = TrustedCertificateStore::read(db.connection());
    if (!accept) {
        QVERIFY2(window.lblStatus->text().startsWith(QStringLiteral("Refused.")), qPrintable(window.lblStatus->text()));
        QVERIFY(window.lblStatus->text().contains(m_certificate.sha256()));
        QCOMPARE(window.cmbList->count(), 0);
        QVERIFY(kept.isEmpty());
        return;
    }
    QCOMPARE(window.cmbList->count(), 1);
    QCOMPARE(window.cmbList->currentText(), QStringLiteral("Chores"));
    QCOMPARE(kept, (QHash<QString, QString>{{name, m_certificate.sha256()}}));

    // Remembered in the database: another window asks no more.
    frmSync again(t.context, keeper, nullptr);
    again.setAttribute(Qt::WA_DeleteOnClose, false);
    again.Form_Load();
    typeAccount(again, server.toString(), RadicaleServer::user, RadicaleServer::password);
    again.btnFindLists->click();
    QVERIFY(settled(again));
    QCOMPARE(again.cmbList->count(), 1);
    QCOMPARE(t.dialogs.questions.size(), 1);
}

void TestSyncWindow::openedFromToolsAndTray()
{
    MainWindowFixture f;
    QVERIFY(f.load());
    f.window.btnAddCategory->click();
    QVERIFY(f.window.toolsWindow());
    f.window.toolsWindow()->ImgSync->click();
    QPointer<frmSync> fromTools = f.window.syncWindow();
    QVERIFY(fromTools);
    QVERIFY(QTest::qWaitForWindowExposed(fromTools));
    fromTools->close();
    QTRY_VERIFY(!fromTools);

    // Minimised to the tray, the icon's menu has the way in too.
    f.window.setWindowState(f.window.windowState() | Qt::WindowMinimized);
    QTRY_VERIFY(f.t.tray.entry(QStringLiteral("Sync…")));
    f.t.tray.entry(QStringLiteral("Sync…"))->trigger();
    QVERIFY(f.window.syncWindow());
    QVERIFY(QTest::qWaitForWindowExposed(f.window.syncWindow()));
    QVERIFY(f.t.dialogs.messages.isEmpty());
}

// The main window syncs once the account is saved, on "Sync now", and a
// moment after a change by any program; the grid shows what came in.
void TestSyncWindow::syncsOnSaveOnRequestAndAfterChanges()
{
    MainWindowFixture f;
    f.db.addTask(QStringLiteral("Sharpen knives"), QDate(2024, 3, 9));
    QVERIFY(f.load());
    int finished = 0;
    SyncScheduler *scheduler = quickScheduler(f, this, finished);
    QVERIFY(scheduler);

    f.window.openSyncWindow();
    frmSync *window = f.window.syncWindow();
    QVERIFY(saveNewList(*window, m_radicale.url(), QStringLiteral("Kitchen")));
    QTRY_VERIFY_WITH_TIMEOUT(finished >= 1, 20000);
    QTRY_VERIFY_WITH_TIMEOUT(window->btnSyncNow->isEnabled(), 20000);
    QVERIFY2(window->lblStatus->text().startsWith(QStringLiteral("Sent 1, received 0")),
             qPrintable(window->lblStatus->text()));
    QVERIFY(window->lblLastSync->text().contains(QStringLiteral("Sent 1")));

    const QUrl list = m_radicale.url().resolved(QUrl(window->cmbList->currentData().toString()));
    SecondDevice phone(list, RadicaleServer::user, RadicaleServer::password);
    QString href;
    QVERIFY2(phone.create(QStringLiteral("phone-knife"), QStringLiteral("Buy whetstone"), &href),
             qPrintable(phone.error()));
    QVERIFY(phone.set(href, QStringLiteral("DUE"), QStringLiteral("20240310")));
    const int before = finished;
    window->btnSyncNow->click();
    QTRY_VERIFY_WITH_TIMEOUT(finished > before, 20000);
    QTRY_COMPARE(f.gridSubjects(), (QStringList{QStringLiteral("Sharpen knives"), QStringLiteral("Buy whetstone")}));

    // Another program's write is seen through the file and sent shortly after.
    f.db.addTask(QStringLiteral("Oil board"), QDate(2024, 3, 11));
    QVERIFY(QTest::qWaitFor(
        [&] {
            const auto entries = phone.list();
            return entries && entries->size() == 3;
        },
        30000));
    QVERIFY(f.t.dialogs.messages.isEmpty());
}

// A sync's own writes cost the list no reload at the next tick, so the undo
// of a delete made before it stays; undone after the deletion reached the
// server, the task goes back there as a new one. Another program's write
// before a sync shows when the sync starts.
void TestSyncWindow::syncKeepsTheUndo()
{
    MainWindowFixture f;
    f.db.addTask(QStringLiteral("Sharpen knives"), QDate(2024, 3, 9));
    f.db.addTask(QStringLiteral("Hone blade"), QDate(2024, 3, 10));
    QVERIFY(f.load());
    int finished = 0;
    SyncScheduler *scheduler = quickScheduler(f, this, finished);
    QVERIFY(scheduler);
    f.window.openSyncWindow();
    frmSync *window = f.window.syncWindow();
    QVERIFY(saveNewList(*window, m_radicale.url(), QStringLiteral("Workshop")));
    QTRY_VERIFY_WITH_TIMEOUT(finished >= 1, 20000);
    QVERIFY(settle(scheduler, finished));
    const QUrl list = m_radicale.url().resolved(QUrl(window->cmbList->currentData().toString()));
    SecondDevice phone(list, RadicaleServer::user, RadicaleServer::password);
    const auto onServer = [&phone] {
        const auto entries = phone.list();
        return entries ? int(entries->size()) : -1;
    };
    QCOMPARE(onServer(), 2);

    f.selectRows(2, 2);
    f.window.btnDeleteTask->click();
    QVERIFY(f.window.canUndoDelete());
    QTRY_VERIFY_WITH_TIMEOUT(onServer() == 1, 20000);
    QVERIFY(settle(scheduler, finished));
    f.window.Timer1_Timer();
    QVERIFY(f.window.canUndoDelete());

    f.window.undoNotice()->undoButton()->click();
    QCOMPARE(f.gridSubjects(), (QStringList{QStringLiteral("Sharpen knives"), QStringLiteral("Hone blade")}));
    QTRY_VERIFY_WITH_TIMEOUT(onServer() == 2, 20000);
    QVERIFY(settle(scheduler, finished));
    QCOMPARE(f.gridSubjects(), (QStringList{QStringLiteral("Sharpen knives"), QStringLiteral("Hone blade")}));

    f.db.addTask(QStringLiteral("Oil board"), QDate(2024, 3, 11));
    QTRY_VERIFY_WITH_TIMEOUT(f.gridSubjects().contains(QStringLiteral("Oil board")), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(onServer() == 3, 20000);
    QVERIFY(f.t.dialogs.messages.isEmpty());
}

// A server that cannot be reached: the result shows in the Sync window and
// the tray icon's tooltip, and no message box comes up.
void TestSyncWindow::failureShownOnceWithoutMessageBox()
{
    MainWindowFixture f;
    SyncAccount account;
    QUrl nowhere = m_radicale.url();
    nowhere.setPort(ServerProcess::freePort());
    account.serverUrl = nowhere.toString();
    account.listHref = QStringLiteral("/tasks/");
    SyncAccountStore::write(f.db.connection(), account);
    QVERIFY(f.load());
    SyncScheduler *scheduler = f.window.syncScheduler();
    scheduler->setDelays({0, 200, 100});
    f.window.setWindowState(f.window.windowState() | Qt::WindowMinimized);
    QTRY_VERIFY(f.t.tray.icons > 0);
    int finished = 0;
    connect(scheduler, &SyncScheduler::syncFinished, this, [&finished] { ++finished; });
    for (int i = 0; i < 2; ++i) {
        const int before = finished;
        scheduler->syncNow();
        QTRY_VERIFY_WITH_TIMEOUT(finished > before, 20000);
    }
    QVERIFY(scheduler->lastFailed());
    QVERIFY2(f.t.tray.toolTip.startsWith(QStringLiteral("Dayloom\nSync: ")), qPrintable(f.t.tray.toolTip));
    QVERIFY(f.t.dialogs.messages.isEmpty());
    f.window.openSyncWindow();
    QVERIFY(f.window.syncWindow()->lblLastSync->text().contains(scheduler->lastResult()));
}

// More than a thousand new tasks wait for the user's answer.
void TestSyncWindow::manyNewTasksAskedFirst()
{
    MainWindowFixture f;
    {
        Transaction transaction(f.db.connection());
        for (int i = 0; i <= SyncEngine::uploadsWithoutAsking; ++i)
            f.db.addTask(QStringLiteral("Task %1").arg(i), QDate(2024, 6, 1));
        transaction.commit();
    }
    CalDavClient client;
    client.setAccount(m_radicale.url(), RadicaleServer::user, RadicaleServer::password);
    const auto found = awaitResult<Discovery>([&](auto done) { client.discover(done); });
    QVERIFY(found && found->error.ok());
    const auto made = awaitResult<CreatedList>(
        [&](auto done) { client.makeList(found->calendarHome, QStringLiteral("Many"), done); });
    QVERIFY(made && made->error.ok());
    SyncAccount account;
    account.serverUrl = m_radicale.url().toString();
    account.userName = RadicaleServer::user;
    account.listHref = made->list.href;
    SyncAccountStore::write(f.db.connection(), account);
    f.t.dialogs.answers << QStringLiteral("Not now");
    QVERIFY(f.load());
    SyncScheduler *scheduler = f.window.syncScheduler();
    // The password, as the Sync window would keep it for this run.
    f.window.openSyncWindow();
    frmSync *window = f.window.syncWindow();
    typeAccount(*window, m_radicale.url().toString(), RadicaleServer::user, RadicaleServer::password);
    int finished = 0;
    connect(scheduler, &SyncScheduler::syncFinished, this, [&finished] { ++finished; });
    window->cmbList->addItem(QStringLiteral("many"), account.listHref);
    window->btnSave->click();
    QTRY_VERIFY_WITH_TIMEOUT(finished >= 1, 30000);
    QCOMPARE(f.t.dialogs.questions.size(), 1);
    QVERIFY2(f.t.dialogs.questions[0].text.contains(QString::number(SyncEngine::uploadsWithoutAsking + 1)),
             qPrintable(f.t.dialogs.questions[0].text));
    QVERIFY(SyncTaskStore::isEmpty(f.db.connection()));
    QVERIFY(f.t.dialogs.messages.isEmpty());
}

// Without a keychain the password lasts until Dayloom ends, and the Sync
// window says so when the account is saved and whenever it opens. After the
// next start the first sync asks for it once; later scheduled syncs only say
// that they wait (the status line and the tray's tooltip, never the last
// success as if all were well); "Sync now" asks again, and the password
// given syncs. No file in the home, settings or data folders holds it.
void TestSyncWindow::passwordAskedOnceWithoutAKeychain()
{
    QTemporaryDir home;
    EnvironmentChange environment;
    for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME"})
        environment.set(name, (home.path() + QLatin1Char('/') + QLatin1String(name)).toUtf8());
    MainWindowFixture f;
    {
        // The run before: the account saved, and a sync that went well.
        PasswordKeeper keeper(keychainService);
        frmSync window(f.t.context, keeper, nullptr);
        window.setAttribute(Qt::WA_DeleteOnClose, false);
        window.Form_Load();
        QVERIFY(window.lblPasswordKept->isHidden());
        QVERIFY(saveNewList(window, m_radicale.url(), QStringLiteral("Errands")));
        QVERIFY(settled(window));
        for (const QString &said : {window.lblStatus->text(), window.lblPasswordKept->text()})
            QVERIFY2(said.contains(QStringLiteral("only until it ends")), qPrintable(said));
        QVERIFY(!window.lblPasswordKept->isHidden());
        frmSync again(f.t.context, keeper, nullptr);
        again.setAttribute(Qt::WA_DeleteOnClose, false);
        again.Form_Load();
        QTRY_VERIFY(!again.lblPasswordKept->isHidden());
    }
    const QString success = QStringLiteral("Sent 0, received 0, merged 0; deleted 0 here and 0 on the server.");
    SyncAccountStore::recordSync(f.db.connection(), {}, QDateTime(QDate(2024, 3, 6), QTime(18, 0)), success);
    f.db.addTask(QStringLiteral("Buy stamps"), QDate(2024, 3, 9));

    f.t.dialogs.passwordAnswers << std::nullopt;
    QVERIFY(f.load());
    int finished = 0;
    SyncScheduler *scheduler = quickScheduler(f, this, finished);
    QVERIFY(scheduler);
    f.window.setWindowState(f.window.windowState() | Qt::WindowMinimized);
    QTRY_VERIFY(f.t.tray.icons > 0);
    QTRY_COMPARE(f.t.dialogs.passwordRequests.size(), 1);
    const PasswordRequest asked = f.t.dialogs.passwordRequests.first();
    QVERIFY2(asked.text.contains(QStringLiteral("only until it ends")), qPrintable(asked.text));
    // In the tray: modal to no window, so a reminder stays usable.
    QCOMPARE(asked.window, nullptr);
    QVERIFY2(f.t.tray.toolTip.contains(QStringLiteral("waits for the password")), qPrintable(f.t.tray.toolTip));

    const int before = finished;
    f.db.addTask(QStringLiteral("Post letter"), QDate(2024, 3, 10));
    QTRY_VERIFY_WITH_TIMEOUT(finished > before, 20000);
    QCoreApplication::processEvents();
    QCOMPARE(f.t.dialogs.passwordRequests.size(), 1);
    // dayloom --sync hands the sync to this window, which has no password to
    // sync with either; it asks nobody.
    const Ran ran = syncWithWindowOpen(f);
    QVERIFY2(ran.exitCode == 1, qPrintable(ran.out + ran.err));
    for (const QString &said : {QStringLiteral("not kept on this computer"), QStringLiteral("--password-stdin")})
        QVERIFY2(ran.err.contains(said), qPrintable(ran.err));
    QCoreApplication::processEvents();
    QCOMPARE(f.t.dialogs.passwordRequests.size(), 1);

    f.window.openSyncWindow();
    frmSync *window = f.window.syncWindow();
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QVERIFY2(!window->lblLastSync->text().contains(success), qPrintable(window->lblLastSync->text()));
    QVERIFY2(window->lblLastSync->text().contains(QStringLiteral("Waiting for the password")),
             qPrintable(window->lblLastSync->text()));
    QVERIFY2(window->lblStatus->text().contains(QStringLiteral("waits for the password")),
             qPrintable(window->lblStatus->text()));
    QTRY_VERIFY(!window->lblPasswordKept->isHidden());

    f.t.dialogs.passwordAnswers << RadicaleServer::password;
    window->btnSyncNow->click();
    QTRY_COMPARE(f.t.dialogs.passwordRequests.size(), 2);
    QCOMPARE(f.t.dialogs.passwordRequests.last().window, window);
    QTRY_VERIFY_WITH_TIMEOUT(window->lblStatus->text().startsWith(QStringLiteral("Sent 2, received 0")), 20000);
    QVERIFY(window->lblLastSync->text().contains(QStringLiteral("Sent 2")));
    QCOMPARE(f.t.tray.toolTip, QStringLiteral("Dayloom"));
    const QUrl list = m_radicale.url().resolved(QUrl(SyncAccountStore::read(f.db.connection())->listHref));
    SecondDevice phone(list, RadicaleServer::user, RadicaleServer::password);
    const auto onServer = phone.list();
    QVERIFY(onServer);
    QCOMPARE(onServer->size(), 2);

    // Saved again, the field still empty: the password given stays.
    window->spnInterval->setValue(20);
    window->btnSave->click();
    QTRY_VERIFY_WITH_TIMEOUT(window->lblStatus->text().startsWith(QStringLiteral("Sent 0, received 0")), 20000);
    // One typed in the field is what "Sync now" uses, without a question.
    window->txtPassword->setText(QStringLiteral("wrong"));
    window->btnSyncNow->click();
    QTRY_VERIFY_WITH_TIMEOUT(window->lblStatus->text().startsWith(QStringLiteral("The last sync did not succeed")),
                             20000);
    QVERIFY2(window->lblStatus->text().contains(QStringLiteral("password")), qPrintable(window->lblStatus->text()));
    QCOMPARE(f.t.dialogs.passwordRequests.size(), 2);
    QCOMPARE(filesHolding({home.path(), f.db.dir(), f.t.config.path()}, RadicaleServer::password), QStringList());
    QVERIFY(f.t.dialogs.messages.isEmpty());
}

// dayloom --sync while a window has the file open: the window syncs, with
// the password it holds, and the command prints that sync's result.
void TestSyncWindow::commandLineHandsOverToTheWindow()
{
    MainWindowFixture f;
    f.db.addTask(QStringLiteral("Descale kettle"), QDate(2024, 3, 9));
    QVERIFY(f.load());
    f.window.openSyncWindow();
    frmSync *window = f.window.syncWindow();
    QVERIFY(saveNewList(*window, m_radicale.url(), QStringLiteral("Handed over")));
    QTRY_VERIFY_WITH_TIMEOUT(window->btnSyncNow->isEnabled() && window->lblStatus->text().startsWith("Sent"), 20000);
    // No sync of its own for this change: the command's is the one.
    f.window.syncScheduler()->setDelays({0, 600000, 100});
    f.db.addTask(QStringLiteral("Buy filters"), QDate(2024, 3, 10));

    const Ran ran = syncWithWindowOpen(f);
    QVERIFY2(ran.exitCode == 0, qPrintable(ran.out + ran.err));
    QVERIFY2(ran.out.startsWith(QStringLiteral("Sent 1, received 0")), qPrintable(ran.out));
    QVERIFY(f.t.dialogs.messages.isEmpty());
}

// An earlier version kept the address as given, password and all: the
// window shows it without them and never reads the keychain under it, the
// command line refuses it, and saving the account drops them from the file.
void TestSyncWindow::addressWithPasswordKeptByAnEarlierVersion()
{
    TestDatabase db;
    QUrl given = m_radicale.url();
    given.setUserName(RadicaleServer::user);
    given.setPassword(RadicaleServer::password);
    SyncAccount account;
    account.serverUrl = given.toString();
    account.userName = RadicaleServer::user;
    account.listHref = QStringLiteral("/%1/earlier/").arg(RadicaleServer::user);
    account.listName = QStringLiteral("Earlier");
    SyncAccountStore::write(db.connection(), account);

    TestContext t(db.dir());
    PasswordKeeper keeper(keychainService);
    frmSync window(t.context, keeper, nullptr);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.Form_Load();
    QCOMPARE(window.txtServer->text(), m_radicale.url().toString());
    QCOMPARE(window.txtUser->text(), RadicaleServer::user);
    QVERIFY2(window.lblStatus->text().contains(QStringLiteral("held a user name or a password")),
             qPrintable(window.lblStatus->text()));

    const Ran ran = runCommand(db.dir(), {QStringLiteral("--sync"), QStringLiteral("--password-stdin")},
                               RadicaleServer::password.toUtf8() + '\n');
    QVERIFY2(ran.exitCode == 1, qPrintable(ran.out + ran.err));
    QVERIFY2(ran.err.contains(QStringLiteral("--user")), qPrintable(ran.err));
    const QString said = ran.out + ran.err;
    QVERIFY2(!said.contains(RadicaleServer::password), qPrintable(said));

    window.txtPassword->setText(RadicaleServer::password);
    window.btnSave->click();
    QVERIFY(settled(window));
    QCOMPARE(SyncAccountStore::read(db.connection())->serverUrl, m_radicale.url().toString());
    db.closeConnection();
    QFile file(db.path());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(!file.readAll().contains(RadicaleServer::password.toUtf8()));
}

// A server's words reach both status lines (a failed sync's reason, the last
// result kept in the file): markup in them shows as the characters it is
// made of, drawn exactly as a plain-text label draws them.
void TestSyncWindow::serverTextShownAsPlainText()
{
    const QString markup = QStringLiteral("<b>Bad</b> gateway <img src=\":/assets/app_icon.svg\" width=\"48\" "
                                          "height=\"48\"><a href=\"https://example.org/\">here</a>");
    TestDatabase db;
    SyncAccount account;
    account.serverUrl = QStringLiteral("https://dav.example.org/");
    account.userName = QStringLiteral("alice");
    account.listHref = QStringLiteral("/alice/tasks/");
    SyncAccountStore::write(db.connection(), account);
    SyncAccountStore::recordSync(db.connection(), {}, QDateTime(QDate(2024, 3, 8), QTime(9, 0)), markup);
    TestContext t(db.dir());
    PasswordKeeper keeper(keychainService);
    // The window reads the password as it opens: one is kept for this run and
    // waited for, so that no keychain request outlives the keeper.
    bool kept = false;
    keeper.keep(account.serverUrl, account.userName, QStringLiteral("secret"),
                [&kept](const PasswordKeeper::Kept &) { kept = true; });
    QVERIFY(QTest::qWaitFor([&] { return kept; }, 10000));
    frmSync window(t.context, keeper, nullptr);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.Form_Load();
    QVERIFY(QTest::qWaitFor([&] { return window.txtPassword->text() == QStringLiteral("secret"); }, 10000));
    window.showSyncResult(markup, true);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    for (QLabel *label : {window.lblStatus, window.lblLastSync}) {
        QVERIFY2(label->text().endsWith(markup), qPrintable(label->text()));
        QLabel literal;
        for (QLabel *both : {label, &literal})
            both->setAutoFillBackground(true);
        literal.setTextFormat(Qt::PlainText);
        literal.setFont(label->font());
        literal.setPalette(label->palette());
        literal.setWordWrap(label->wordWrap());
        literal.setAlignment(label->alignment());
        literal.setText(label->text());
        literal.resize(label->size());
        QCOMPARE(label->grab().toImage().convertToFormat(QImage::Format_RGB32),
                 literal.grab().toImage().convertToFormat(QImage::Format_RGB32));
    }
}

QTEST_MAIN(TestSyncWindow)
#include "tst_syncwindow.moc"
