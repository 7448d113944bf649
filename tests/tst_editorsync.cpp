#include "AwaitResult.h"
#include "MainWindowFixture.h"
#include "SecondDevice.h"
#include "ServerProcess.h"
#include "SyncWindowSteps.h"
#include "app/UndoNotice.h"
#include "platform/PictureButton.h"
#include "sync/SyncScheduler.h"
#include "syncwindow/frmSync.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <optional>

using namespace SyncWindowSteps;

namespace {

// The main window syncing three tasks with a new list on Radicale, and
// Python's caldav as the phone on that list. Syncs run only when asked for.
struct SyncedWindow
{
    MainWindowFixture f;
    int finished = 0;
    SyncScheduler *scheduler = nullptr;
    std::optional<SecondDevice> phone;

    bool start(QObject *context, const QUrl &server, const QString &listName)
    {
        f.db.addTask(QStringLiteral("Sharpen knives"), QDate(2024, 3, 9));
        f.db.addTask(QStringLiteral("Hone blade"), QDate(2024, 3, 10));
        f.db.addTask(QStringLiteral("Oil board"), QDate(2024, 3, 11));
        if (!f.load())
            return false;
        scheduler = quickScheduler(f, context, finished);
        if (!scheduler)
            return false;
        f.window.openSyncWindow();
        QPointer<frmSync> window = f.window.syncWindow();
        if (!saveNewList(*window, server, listName) || !QTest::qWaitFor([&] { return finished >= 1; }, 20000)
            || !settle(scheduler, finished))
            return false;
        phone.emplace(server.resolved(QUrl(window->cmbList->currentData().toString())), RadicaleServer::user,
                      RadicaleServer::password);
        scheduler->setDelays({0, 600000, 100});
        window->close();
        f.window.activateWindow();
        return QTest::qWaitForWindowActive(&f.window) && onServer().size() == 3;
    }

    // One sync, run to its end.
    bool sync()
    {
        const auto report = awaitResult<SyncReport>([this](auto done) { scheduler->syncNow(false, done); });
        return report && report->ok;
    }

    // The summaries on the server by href.
    QHash<QString, QString> onServer()
    {
        QHash<QString, QString> summaries;
        if (const auto entries = phone->list()) {
            for (const SecondDevice::Entry &entry : *entries)
                summaries.insert(entry.href, entry.summary);
        }
        return summaries;
    }

    QString hrefOf(const QString &summary) { return onServer().key(summary); }

    void pressKeys(QWidget *target, Qt::Key key)
    {
        target->setFocus();
        QTest::keyClick(target, key, Qt::ControlModifier);
    }
};

} // namespace

class TestEditorSync : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void saveKeepsWhatTheSyncBrought_data();
    void saveKeepsWhatTheSyncBrought();
    void undoOutlastsTheSync_data();
    void undoOutlastsTheSync();

private:
    RadicaleServer m_radicale;
    int m_lists = 0;
};

void TestEditorSync::initTestCase()
{
    // No keychain of the desktop this runs on: the password stays in memory.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/dayloom-test-bus");
    QVERIFY2(m_radicale.start(), qPrintable(m_radicale.problem()));
}

void TestEditorSync::cleanupTestCase()
{
    m_radicale.stop();
}

// The user types into a task, the phone renames it meanwhile and a sync
// brings the new name: the list and the editor show it at once, and the
// save sends the user's change without undoing the phone's. Where both
// changed the subject, the user's save is the later change, and says so.
void TestEditorSync::saveKeepsWhatTheSyncBrought_data()
{
    QTest::addColumn<bool>("typeSubject");
    QTest::addColumn<QString>("shownSubject"); // in the editor after the sync
    QTest::addColumn<QString>("savedSubject"); // on both sides after the save
    QTest::addColumn<QString>("notice");

    QTest::newRow("notes typed here") << false << "Sharpen all knives" << "Sharpen all knives" << "";
    QTest::newRow("subject typed here too") << true << "Sharpen the knives" << "Sharpen the knives"
                                            << "Subject was also changed on another device; your text was kept.";
}

void TestEditorSync::saveKeepsWhatTheSyncBrought()
{
    QFETCH(bool, typeSubject);
    QFETCH(QString, shownSubject);
    QFETCH(QString, savedSubject);
    QFETCH(QString, notice);

    SyncedWindow s;
    QVERIFY(s.start(this, m_radicale.url(), QStringLiteral("Edits %1").arg(++m_lists)));
    frmTaskManager &w = s.f.window;
    s.f.clickRow(1);
    QCOMPARE(w.txtSubject->text(), QStringLiteral("Sharpen knives"));
    QTest::keyClicks(w.txtNotes, QStringLiteral("Use the fine stone."));
    if (typeSubject) {
        w.txtSubject->selectAll();
        QTest::keyClicks(w.txtSubject, QStringLiteral("Sharpen the knives"));
    }
    const QString href = s.hrefOf(QStringLiteral("Sharpen knives"));
    QVERIFY(!href.isEmpty());
    QVERIFY2(s.phone->edit(href, QStringLiteral("Sharpen all knives")), qPrintable(s.phone->error()));

    QVERIFY(s.sync());
    QTRY_VERIFY(s.f.gridSubjects().contains(QStringLiteral("Sharpen all knives")));
    QCOMPARE(w.txtSubject->text(), shownSubject);
    QCOMPARE(w.txtNotes->toPlainText(), QStringLiteral("Use the fine stone."));

    s.pressKeys(w.txtNotes, Qt::Key_S);
    QVERIFY2(s.f.t.dialogs.messages.isEmpty(), qPrintable(s.f.t.dialogs.lastText()));
    QCOMPARE(w.hidTaskId->text(), QString());
    QVERIFY(s.f.gridSubjects().contains(savedSubject));
    const ResultSet stored = s.f.db.connection().query(
        QStringLiteral("SELECT Subject, Notes FROM TaskMaster WHERE Subject = ?"), {savedSubject});
    QCOMPARE(stored.rowCount(), 1);
    QCOMPARE(stored.value(0, 1).toString(), QStringLiteral("Use the fine stone."));
    QCOMPARE(w.undoNotice()->isVisible(), !notice.isEmpty());
    if (!notice.isEmpty())
        QCOMPARE(w.undoNotice()->text()->text(), notice);

    QVERIFY(s.sync());
    const QString there = s.phone->show(href);
    QVERIFY2(there.contains(QStringLiteral("SUMMARY:") + savedSubject), qPrintable(there));
    QVERIFY2(there.contains(QStringLiteral("DESCRIPTION:Use the fine stone.")), qPrintable(there));
    QCOMPARE(s.onServer().size(), 3);
}

// A delete, then a sync that brings another change: the notice and Ctrl+Z
// still undo it, and the task goes back to the server too. When the phone
// changed the deleted task before the deletion went out, the sync brings
// it back; the undo then puts back nothing twice.
void TestEditorSync::undoOutlastsTheSync_data()
{
    QTest::addColumn<bool>("changeTheDeleted"); // else another task changes on the phone
    QTest::addColumn<QStringList>("afterSync");
    QTest::addColumn<QStringList>("afterUndo");
    QTest::addColumn<QString>("undoNote");

    QTest::newRow("another task renamed on the phone")
        << false << QStringList{"Sharpen all knives", "Oil board"}
        << QStringList{"Sharpen all knives", "Hone blade", "Oil board"} << "";
    QTest::newRow("the deleted task renamed on the phone first")
        << true << QStringList{"Sharpen knives", "Hone the blade", "Oil board"}
        << QStringList{"Sharpen knives", "Hone the blade", "Oil board"}
        << "1 task was back already from another device and stays as it is.";
}

void TestEditorSync::undoOutlastsTheSync()
{
    QFETCH(bool, changeTheDeleted);
    QFETCH(QStringList, afterSync);
    QFETCH(QStringList, afterUndo);
    QFETCH(QString, undoNote);

    SyncedWindow s;
    QVERIFY(s.start(this, m_radicale.url(), QStringLiteral("Undo %1").arg(++m_lists)));
    frmTaskManager &w = s.f.window;
    const QString renamed = s.hrefOf(changeTheDeleted ? QStringLiteral("Hone blade") : QStringLiteral("Sharpen knives"));
    QVERIFY(!renamed.isEmpty());
    s.f.selectRows(2, 2);
    w.btnDeleteTask->click();
    QCOMPARE(s.f.gridSubjects(), (QStringList{"Sharpen knives", "Oil board"}));
    if (changeTheDeleted) {
        QVERIFY2(s.phone->edit(renamed, QStringLiteral("Hone the blade")), qPrintable(s.phone->error()));
    } else {
        // The deletion reaches the server first; then the phone's change comes in.
        QVERIFY(s.sync());
        QCOMPARE(s.onServer().size(), 2);
        QVERIFY2(s.phone->edit(renamed, QStringLiteral("Sharpen all knives")), qPrintable(s.phone->error()));
    }
    QVERIFY(s.sync());
    w.Timer1_Timer();
    QCOMPARE(s.f.gridSubjects(), afterSync);
    QVERIFY(w.canUndoDelete());
    QVERIFY(w.undoNotice()->isVisible());
    QCOMPARE(w.undoNotice()->text()->text(), QStringLiteral("1 task deleted."));

    s.pressKeys(s.f.grid(), Qt::Key_Z);
    QVERIFY2(s.f.t.dialogs.messages.isEmpty(), qPrintable(s.f.t.dialogs.lastText()));
    QVERIFY(!w.canUndoDelete());
    QCOMPARE(s.f.gridSubjects(), afterUndo);
    QCOMPARE(w.undoNotice()->isVisible(), !undoNote.isEmpty());
    if (!undoNote.isEmpty())
        QCOMPARE(w.undoNotice()->text()->text(), undoNote);

    QVERIFY(s.sync());
    QStringList there = s.onServer().values();
    there.sort();
    QStringList here = afterUndo;
    here.sort();
    QCOMPARE(there, here);
    // Nothing left to send or take.
    QVERIFY(s.sync());
    QCOMPARE(s.f.gridSubjects(), afterUndo);
}

QTEST_MAIN(TestEditorSync)
#include "tst_editorsync.moc"
