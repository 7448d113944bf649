#include "TestContext.h"
#include "TestDatabase.h"
#include "app/Module1.h"
#include "app/frmTaskManager.h"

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

} // namespace

class TestTray : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { Module1::StartMinimized = false; }
    void minimiseAndRestoreRepeatedly();
    void startsInTrayWithTimerRunning();
    void noTray_data();
    void noTray();
};

void TestTray::minimiseAndRestoreRepeatedly()
{
    TestDatabase db;
    TestContext t(db.dir());
    frmTaskManager window(t.context);
    QVERIFY(window.showModeless());
    verifyShown(window, t.tray);

    for (int round = 0; round < 3; ++round) {
        window.setWindowState(window.windowState() | Qt::WindowMinimized);
        verifyInTray(window, t.tray);
        // Moves, single clicks and the right button change nothing.
        t.tray.report(512);
        t.tray.report(TrayIcon::otherMouseReport);
        QCoreApplication::processEvents();
        verifyInTray(window, t.tray);

        t.tray.report(TrayIcon::leftDoubleClick);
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

    t.tray.report(TrayIcon::leftDoubleClick);
    verifyShown(window, t.tray);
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
