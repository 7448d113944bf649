/*
 * Drives the task manager window through its tray behaviour with the fake tray from the test
 * context. Minimising hides the window behind one hooked icon, and each restore gesture brings it
 * back with the icon and hook gone. Other cases start minimised, exit from the tray menu, flip the
 * start-with-the-desktop switch from the tray menu or the Tools window, and run with no tray at
 * all. The autostart entry is checked with desktop-file-validate and a GLib read-back, and it is
 * refused when the path holds control characters. Module1::StartMinimized is a shared static, so
 * cleanup resets it after each test.
 */
#include "TestContext.h"
#include "TestDatabase.h"
#include "app/Module1.h"
#include "app/frmTaskManager.h"
#include "platform/PictureButton.h"
#include "tools/frmCategory.h"

#include <QCheckBox>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

namespace {

// In the tray: hidden, one icon, hooked.
void verifyInTray(const frmTaskManager &window, const FakeTray &tray)
{
    // Hiding may happen on a later pass of the event loop, so this check polls; the rest compare
    // at once. A curMinState of -1 marks the tray state, against 0 in verifyShown.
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

// A double click sends a single click first, so the window is already restored when the double
// click arrives with the icon gone, and that second report must change nothing.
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
        // On failure, QVERIFY returns only from restoreBy, and the caller's next verifyShown
        // reports the fault.
        QVERIFY(tray.entry(QStringLiteral("Show Dayloom")));
        tray.entry(QStringLiteral("Show Dayloom"))->trigger();
        break;
    }
}

} // namespace

// Needed so Gesture can be a QTest column through addColumn and QFETCH.
Q_DECLARE_METATYPE(Gesture)

class TestTray : public QObject
{
    Q_OBJECT
private slots:
    // Qt runs cleanup after every test function and every data row, so a test that sets
    // StartMinimized cannot leak it into the next one.
    void cleanup() { Module1::StartMinimized = false; }
    void minimiseAndRestoreRepeatedly_data();
    void minimiseAndRestoreRepeatedly();
    void startsInTrayWithTimerRunning();
    void exitFromTheMenu();
    void autostartSwitch_data();
    void autostartSwitch();
    void autostartEntryIsValid_data();
    void autostartEntryIsValid();
    void autostartRefusesControlCharacters_data();
    void autostartRefusesControlCharacters();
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

    // Three rounds show that minimise and restore repeat without piling up icons or hooks: the
    // icon count must be exactly 1 each time, never 2.
    for (int round = 0; round < 3; ++round) {
        // Only the window state changes here; going to the tray is the window's own reaction to
        // being minimised.
        window.setWindowState(window.windowState() | Qt::WindowMinimized);
        verifyInTray(window, t.tray);
        // Moves and the other buttons change nothing.
        t.tray.report(512);
        t.tray.report(TrayIcon::otherMouseReport);
        QCoreApplication::processEvents();
        verifyInTray(window, t.tray);
        // The tray menu must exist while minimised, because the MenuShow gesture and Exit depend
        // on it.
        QVERIFY(t.tray.menu);

        restoreBy(gesture, t.tray);
        verifyShown(window, t.tray);
        // The icon is gone and the hook with it: a stray report does nothing.
        t.tray.report(TrayIcon::leftDoubleClick);
        QCoreApplication::processEvents();
        verifyShown(window, t.tray);
    }
    // No message box may appear in any round.
    QVERIFY(t.dialogs.messages.isEmpty());
}

void TestTray::startsInTrayWithTimerRunning()
{
    TestDatabase db;
    TestContext t(db.dir());
    frmTaskManager window(t.context);
    // The flag is set after construction but before showModeless, so it is read when the window is
    // shown.
    Module1::StartMinimized = true;
    QVERIFY(window.showModeless());
    verifyInTray(window, t.tray);
    // The timer runs even though the window never appeared on screen.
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
    // The spy is made after showing, so it counts only the unload that Exit causes.
    QSignalSpy unloaded(&window, &frmTaskManager::unloaded);

    t.tray.entry(QStringLiteral("Exit"))->trigger();
    // Exit unloads exactly once and takes down the icon, the hook, the database connection and the
    // timer.
    QCOMPARE(unloaded.count(), 1);
    QCOMPARE(t.tray.icons, 0);
    QVERIFY(!window.trayModule().hooked());
    QVERIFY(!window.MainConnection.isOpen());
    QVERIFY(!window.Timer1.isActive());
}

void TestTray::autostartSwitch_data()
{
    // Four rows: each of the two routes to the switch, with the autostart folder either makeable
    // or blocked.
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
        // The QFile closes when it leaves scope, leaving an empty file under the folder's name, so
        // the folder cannot be created.
        QFile blocker(QDir(t.config.path()).filePath(QStringLiteral("autostart")));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
    }
    frmTaskManager window(t.context);
    // The tray route starts in the tray so its menu exists; the Tools route starts shown so its
    // button can be clicked.
    Module1::StartMinimized = !fromTools;
    QVERIFY(window.showModeless());

    // The switch as the user sees it: its check mark, and a click on it.
    QCheckBox *box = nullptr;
    // Both lambdas capture box by reference, so they see the pointer that is set once the Tools
    // window opens.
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
        // Clicking this button is what makes toolsWindow() non-null, and its checkbox is the
        // switch for the Tools route.
        window.btnAddCategory->click();
        QVERIFY(window.toolsWindow());
        box = window.toolsWindow()->chkAutostart;
    }
    const QString entry = t.autostart.filePath();
    QVERIFY(!checked());

    click();
    // The file and the check mark appear only when the folder could be made. Otherwise exactly one
    // message names the autostart folder, and the blocking file is left as it was.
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
    // The program path from the test context holds a space, so the Exec line must quote it, and -m
    // follows so the desktop starts the program minimised.
    QVERIFY(file.readAll().contains("\nExec=\"/opt/Day loom/bin/dayloom\" -m\n"));
    file.close();

    // Removed elsewhere: the mark follows the file system when next shown.
    QVERIFY(QFile::remove(entry));
    if (!fromTools)
        QVERIFY(!checked());
    // The entry is written again without going through the switch, so the next click must turn it
    // off and remove the file without any message.
    QVERIFY(t.autostart.setEnabled(true) == std::nullopt);
    click();
    QVERIFY(!QFile::exists(entry));
    QVERIFY(!checked());
    QVERIFY(t.dialogs.messages.isEmpty());
}

void TestTray::autostartEntryIsValid_data()
{
    // Each row puts in the path something the Exec line must quote or escape: spaces, quotes,
    // dollar signs and backticks, percent field codes, backslashes, line breaks that would
    // otherwise start a new key such as Hidden=true, tabs and non-ASCII text.
    QTest::addColumn<QString>("program");
    QTest::newRow("plain") << QStringLiteral("/usr/bin/dayloom");
    QTest::newRow("spaces") << QStringLiteral("/opt/Day loom/bin/day loom");
    QTest::newRow("quotes") << QStringLiteral("/home/ann/My \"Apps\"/it's/dayloom");
    QTest::newRow("dollar and backtick") << QStringLiteral("/home/ann/$HOME/`dayloom`/dayloom");
    QTest::newRow("percent") << QStringLiteral("/home/ann/100% %u %%/dayloom");
    QTest::newRow("backslash") << QStringLiteral("/home/ann/back\\slash\\n\\/dayloom");
    QTest::newRow("newline") << QStringLiteral("/home/ann/a\nHidden=true\n/dayloom");
    QTest::newRow("tab") << QStringLiteral("/home/ann/a\tb/dayloom");
    QTest::newRow("carriage return") << QStringLiteral("/home/ann/a\r\nHidden=true/dayloom");
    QTest::newRow("not ASCII") << QStringLiteral("/home/Müller/日本語/Ωmega/dayloom");
    QTest::newRow("all at once") << QStringLiteral("/x/\" $`%\\\n\t\rü/dayloom");
}

// The entry as the desktop reads it: desktop-file-validate finds no fault,
// and GLib, which starts autostart entries on most desktops, reads the same
// keys and the program's path back exactly.
void TestTray::autostartEntryIsValid()
{
    QFETCH(QString, program);
    // The row is skipped, not failed, on machines without the validator.
    const QString validator = QStandardPaths::findExecutable(QStringLiteral("desktop-file-validate"));
    if (validator.isEmpty())
        QSKIP("desktop-file-validate is not installed");
    QTemporaryDir dir;
    const AutostartEntry entry(dir.path(), program);
    QVERIFY(entry.setEnabled(true) == std::nullopt);
    QProcess check;
    check.start(validator, {entry.filePath()});
    QVERIFY(check.waitForFinished(10000));
    // On failure, the validator's output is printed as the reason.
    QVERIFY2(check.exitCode() == 0, qPrintable(QString::fromUtf8(check.readAll())));

    // Field codes are expanded after the Exec line is split into words, as GIO does.
    const QString readBack = QStringLiteral(
        "import json, sys\n"
        "import gi\n"
        "gi.require_version('GLib', '2.0')\n"
        "from gi.repository import GLib\n"
        "f = GLib.KeyFile()\n"
        "f.load_from_file(sys.argv[1], GLib.KeyFileFlags.NONE)\n"
        "ok, argv = GLib.shell_parse_argv(f.get_string('Desktop Entry', 'Exec'))\n"
        "print(json.dumps({'keys': f.get_keys('Desktop Entry')[0], 'argv': [a.replace('%%', '%') for a in argv]}))\n");
    // The script loads the entry with GLib's key file parser, splits Exec into words as a shell
    // would, and turns %% back into %, then prints the keys and words as JSON.
    QProcess glib;
    glib.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), readBack, entry.filePath()});
    QVERIFY(glib.waitForFinished(30000));
    const QJsonObject read = QJsonDocument::fromJson(glib.readAllStandardOutput()).object();
    // An empty object means Python, gi or the parse failed, so stderr is shown as the reason.
    QVERIFY2(!read.isEmpty(), qPrintable(QString::fromUtf8(glib.readAllStandardError())));
    // The key list is compared in order, so the entry must hold exactly these keys in this
    // sequence.
    QCOMPARE(read[QStringLiteral("keys")].toVariant().toStringList(),
             QStringList({"Type", "Name", "Comment", "Exec", "Icon", "Terminal", "X-GNOME-Autostart-enabled"}));
    // Every row's path must come back unchanged as the first word, followed by -m.
    QCOMPARE(read[QStringLiteral("argv")].toVariant().toStringList(), QStringList({program, "-m"}));
}

void TestTray::autostartRefusesControlCharacters_data()
{
    QTest::addColumn<QString>("program");
    // The rows use ESC and DEL, control characters outside what the earlier rows cover.
    QTest::newRow("escape") << QStringLiteral("/home/ann/\x1b[31m/dayloom");
    QTest::newRow("delete") << QStringLiteral("/home/ann/a\x7f/dayloom");
}

// No desktop entry string can hold these: nothing is written, and the
// message names the path.
void TestTray::autostartRefusesControlCharacters()
{
    QFETCH(QString, program);
    QTemporaryDir dir;
    const AutostartEntry entry(dir.path(), program);
    // setEnabled returns nullopt on success and a message on refusal.
    const std::optional<QString> refused = entry.setEnabled(true);
    QVERIFY(refused);
    QVERIFY2(refused->contains(program) && refused->contains(QStringLiteral("control character")), qPrintable(*refused));
    // A refusal writes no file and leaves the entry reported as disabled.
    QVERIFY(!QFile::exists(entry.filePath()));
    QVERIFY(!entry.isEnabled());
}

void TestTray::noTray_data()
{
    // Both ways of reaching a minimised state must behave the same when no tray exists.
    QTest::addColumn<bool>("startMinimized");
    QTest::newRow("minimised by the user") << false;
    QTest::newRow("started with -m") << true;
}

void TestTray::noTray()
{
    QFETCH(bool, startMinimized);
    TestDatabase db;
    TestContext t(db.dir());
    // The tray is marked unavailable before the window is built, so the window sees no tray from
    // the start.
    t.tray.available = false;
    frmTaskManager window(t.context);
    Module1::StartMinimized = startMinimized;
    QVERIFY(window.showModeless());
    if (!startMinimized)
        window.setWindowState(window.windowState() | Qt::WindowMinimized);
    // This lets the window react to the state change before the checks run.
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
