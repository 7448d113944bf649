#include "TestContext.h"
#include "TestDatabase.h"
#include "app/Module1.h"
#include "app/frmTaskManager.h"
#include "platform/PictureButton.h"
#include "tools/frmCategory.h"

#include <QCheckBox>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

namespace {

// In the tray: hidden, one icon, hooked.
void verifyInTray(const frmTaskManager &window, const FakeTray &tray)
{
    QTRY_VERIFY(!window.isVisible());
    QCOMPARE(window.curMinState, short(-1));
    QCOMPARE(tray.icons, 1);
    QCOMPARE(tray.toolTip, QStringLiteral("Dayloom"));
    QVERIFY(!tray.lastIcon.isNull());
    QVERIFY(window.trayModule().hooked());
}

// Shown: visible in normal size, no icon, the hook gone.
void verifyShown(const frmTaskManager &window, const FakeTray &tray)
{
    QVERIFY(window.isVisible());
    QVERIFY(!(window.windowState() & Qt::WindowMinimized));
    QCOMPARE(window.curMinState, short(0));
    QCOMPARE(tray.icons, 0);
    QVERIFY(!window.trayModule().hooked());
}

// How the user asks for the window back.
enum class Gesture { SingleActivation, DoubleClick, MenuShow };

void restoreBy(Gesture gesture, FakeTray &tray)
{
    switch (gesture) {
    case Gesture::SingleActivation:
        tray.report(TrayIcon::leftClick);
        break;
    case Gesture::DoubleClick:
        // An XEmbed tray reports the first click of a double click on its own.
        tray.report(TrayIcon::leftClick);
        tray.report(TrayIcon::leftDoubleClick);
        break;
    case Gesture::MenuShow:
        QVERIFY(tray.entry(QStringLiteral("Show Dayloom")));
        tray.entry(QStringLiteral("Show Dayloom"))->trigger();
        break;
    }
}

} // namespace

Q_DECLARE_METATYPE(Gesture)

class TestTray : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { Module1::StartMinimized = false; }
    void minimiseAndRestoreRepeatedly_data();
    void minimiseAndRestoreRepeatedly();
    void startsInTrayWithTimerRunning();
    void exitFromTheMenu();
    void autostartSwitch_data();
    void autostartSwitch();
    void autostartEntryIsValid();
    void noTray_data();
    void noTray();
};

void TestTray::minimiseAndRestoreRepeatedly_data()
{
    QTest::addColumn<Gesture>("gesture");
    QTest::newRow("single activation (StatusNotifierItem, XEmbed click)") << Gesture::SingleActivation;
    QTest::newRow("double click") << Gesture::DoubleClick;
    QTest::newRow("menu: Show Dayloom") << Gesture::MenuShow;
}

void TestTray::minimiseAndRestoreRepeatedly()
{
    QFETCH(Gesture, gesture);
    TestDatabase db;
    TestContext t(db.dir());
    frmTaskManager window(t.context);
    QVERIFY(window.showModeless());
    verifyShown(window, t.tray);

    for (int round = 0; round < 3; ++round) {
        window.setWindowState(window.windowState() | Qt::WindowMinimized);
        verifyInTray(window, t.tray);
        // Moves and the other buttons change nothing.
        t.tray.report(512);
        t.tray.report(TrayIcon::otherMouseReport);
        QCoreApplication::processEvents();
        verifyInTray(window, t.tray);
        QVERIFY(t.tray.menu);

        restoreBy(gesture, t.tray);
        verifyShown(window, t.tray);
        // The icon is gone and the hook with it: a stray report does nothing.
        t.tray.report(TrayIcon::leftDoubleClick);
        QCoreApplication::processEvents();
        verifyShown(window, t.tray);
    }
    QVERIFY(t.dialogs.messages.isEmpty());
}

void TestTray::startsInTrayWithTimerRunning()
{
    TestDatabase db;
    TestContext t(db.dir());
    frmTaskManager window(t.context);
    Module1::StartMinimized = true;
    QVERIFY(window.showModeless());
    verifyInTray(window, t.tray);
    QVERIFY(window.Timer1.isActive());

    t.tray.report(TrayIcon::leftClick);
    verifyShown(window, t.tray);
}

void TestTray::exitFromTheMenu()
{
    TestDatabase db;
    TestContext t(db.dir());
    frmTaskManager window(t.context);
    Module1::StartMinimized = true;
    QVERIFY(window.showModeless());
    verifyInTray(window, t.tray);
    QSignalSpy unloaded(&window, &frmTaskManager::unloaded);

    t.tray.entry(QStringLiteral("Exit"))->trigger();
    QCOMPARE(unloaded.count(), 1);
    QCOMPARE(t.tray.icons, 0);
    QVERIFY(!window.trayModule().hooked());
    QVERIFY(!window.MainConnection.isOpen());
    QVERIFY(!window.Timer1.isActive());
}

void TestTray::autostartSwitch_data()
{
    QTest::addColumn<bool>("fromTools");
    QTest::addColumn<bool>("writable");
    QTest::newRow("tray menu") << false << true;
    QTest::newRow("Tools window") << true << true;
    QTest::newRow("tray menu, folder cannot be made") << false << false;
    QTest::newRow("Tools window, folder cannot be made") << true << false;
}

void TestTray::autostartSwitch()
{
    QFETCH(bool, fromTools);
    QFETCH(bool, writable);
    TestDatabase db;
    TestContext t(db.dir());
    // A file where the autostart folder belongs: nobody can make it, not even root.
    if (!writable) {
        QFile blocker(QDir(t.config.path()).filePath(QStringLiteral("autostart")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    frmTaskManager window(t.context);
    Module1::StartMinimized = !fromTools;
    QVERIFY(window.showModeless());

    // The switch as the user sees it: its check mark, and a click on it.
    QCheckBox *box = nullptr;
    const auto checked = [&] {
        return fromTools ? box->isChecked() : t.tray.entry(QStringLiteral("Start with the desktop"))->isChecked();
    };
    const auto click = [&] {
        if (fromTools)
            box->click();
        else
            t.tray.entry(QStringLiteral("Start with the desktop"))->trigger();
    };
    if (fromTools) {
        window.btnAddCategory->click();
        QVERIFY(window.toolsWindow());
        box = window.toolsWindow()->chkAutostart;
    }
    const QString entry = t.autostart.filePath();
    QVERIFY(!checked());

    click();
    QCOMPARE(QFile::exists(entry), writable);
    QCOMPARE(checked(), writable);
    if (!writable) {
        QCOMPARE(t.dialogs.messages.size(), 1);
        QVERIFY2(t.dialogs.lastText().contains(QStringLiteral("autostart")), qPrintable(t.dialogs.lastText()));
        QVERIFY(QFileInfo(QDir(t.config.path()).filePath(QStringLiteral("autostart"))).isFile());
        return;
    }
    QFile file(entry);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QVERIFY(file.readAll().contains("\nExec=\"/opt/Day loom/bin/dayloom\" -m\n"));
    file.close();

    // Removed elsewhere: the mark follows the file system when next shown.
    QVERIFY(QFile::remove(entry));
    if (!fromTools)
        QVERIFY(!checked());
    QVERIFY(t.autostart.setEnabled(true) == std::nullopt);
    click();
    QVERIFY(!QFile::exists(entry));
    QVERIFY(!checked());
    QVERIFY(t.dialogs.messages.isEmpty());
}

void TestTray::autostartEntryIsValid()
{
    // Paths that need the Exec line's quoting rules.
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty())
        QSKIP("desktop-file-validate is not installed");
    QTemporaryDir dir;
    for (const QString &program : {QStringLiteral("/usr/bin/dayloom"), QStringLiteral("/home/ann/My \"Apps\"/$HOME/100% `dayloom`"),
                                   QStringLiteral("/home/ann/back\\slash/dayloom")}) {
        const AutostartEntry entry(dir.path(), program);
        QVERIFY(entry.setEnabled(true) == std::nullopt);
        QProcess check;
        check.start(validator, {entry.filePath()});
        QVERIFY(check.waitForFinished(10000));
        QVERIFY2(check.exitCode() == 0, qPrintable(program + QLatin1Char('\n') + QString::fromUtf8(check.readAll())));
    }
}

void TestTray::noTray_data()
{
    QTest::addColumn<bool>("startMinimized");
    QTest::newRow("minimised by the user") << false;
    QTest::newRow("started with -m") << true;
}

void TestTray::noTray()
{
    QFETCH(bool, startMinimized);
    TestDatabase db;
    TestContext t(db.dir());
    t.tray.available = false;
    frmTaskManager window(t.context);
    Module1::StartMinimized = startMinimized;
    QVERIFY(window.showModeless());
    if (!startMinimized)
        window.setWindowState(window.windowState() | Qt::WindowMinimized);
    QCoreApplication::processEvents();

    // Minimised on the taskbar, where it can be brought back.
    QVERIFY(window.isVisible());
    QVERIFY(window.windowState() & Qt::WindowMinimized);
    QCOMPARE(window.curMinState, short(0));
    QCOMPARE(t.tray.icons, 0);
    QVERIFY(!window.trayModule().hooked());
}

QTEST_MAIN(TestTray)
#include "tst_tray.moc"
