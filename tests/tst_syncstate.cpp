/*
 * Checks how sync state is kept in the program database. SyncTables::ensure adds its own tables
 * and triggers without touching the task tables. The sync stores keep the account (never its
 * password), one synced copy per task, a list of deletions still to send to the server, and one
 * accepted certificate per server. The task-deletion and undo paths of TaskRows must move rows
 * between those tables as each test traces. Every test builds its own TestDatabase, so no state
 * passes from one to the next.
 */
#include "TestDatabase.h"
#include "store/DateText.h"
#include "store/Schema.h"
#include "store/TaskRows.h"
#include "store/Transaction.h"
#include "sync/SyncAccountStore.h"
#include "sync/SyncTables.h"
#include "sync/SyncTaskStore.h"
#include "sync/TrustedCertificateStore.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace {

QStringList columns(Connection &connection, const QString &table)
{
    const ResultSet rs = connection.query(QStringLiteral("SELECT name FROM pragma_table_info(?)"), {table});
    QStringList names;
    for (int r = 0; r < rs.rowCount(); ++r)
        names << rs.value(r, 0).toString();
    return names;
}

// Counts every schema object (tables, triggers, indexes) whose name begins with Sync. SQLite's
// LIKE ignores ASCII case, so "sync…" names count too; zero means ensure left nothing behind.
int syncObjects(Connection &connection)
{
    return connection.query(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name LIKE 'Sync%'"))
        .value(0, 0)
        .toInt();
}

// A small VTODO with CRLF line endings and a non-ASCII summary, used as the synced copy so that
// each round trip shows the text comes back byte for byte.
const QString copy = QStringLiteral("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nBEGIN:VTODO\r\nUID:1\r\n"
                                    "SUMMARY:Ärger über Straße ✓\r\nEND:VTODO\r\nEND:VCALENDAR\r\n");

} // namespace

class TestSyncState : public QObject
{
    Q_OBJECT
private slots:
    void tablesOfTheirOwnMadeWhenMissing();
    void readableBySqlite3Alone();
    void accountKeptWithoutPassword();
    void anotherAccountDropsTaskState();
    void taskStateKeptExactly();
    void deleteKeepsServerCopyUntilUndo();
    void undoAfterTheDeletionWasSent();
    void acceptedCertificateOnePerServer();
};

void TestSyncState::tablesOfTheirOwnMadeWhenMissing()
{
    TestDatabase db;
    Connection &c = db.connection();
    // The columns of every task table, taken before ensure runs, to prove afterwards that ensure
    // altered none of them.
    QStringList fourBefore;
    for (const QString &table : Schema::tables())
        fourBefore << columns(c, table);

    // Inside a caller's transaction they join it: rolled back, nothing stays.
    {
        // Never committed, so the rollback at the end of the block must also undo what ensure
        // made; ensure therefore must not commit on its own inside a caller's transaction.
        Transaction outer(c);
        SyncTables::ensure(c);
        QVERIFY(syncObjects(c) > 0);
    }
    QCOMPARE(syncObjects(c), 0);

    SyncTables::ensure(c);
    const int made = syncObjects(c);
    // A second call on tables that already exist must add no objects.
    SyncTables::ensure(c);
    QCOMPARE(syncObjects(c), made);
    QStringList fourAfter;
    for (const QString &table : Schema::tables())
        fourAfter << columns(c, table);
    QCOMPARE(fourAfter, fourBefore);
}

void TestSyncState::readableBySqlite3Alone()
{
    const QString sqlite3 = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
    if (sqlite3.isEmpty())
        QSKIP("sqlite3 is not installed");
    TestDatabase db;
    const qint64 id = db.addTask(QStringLiteral("synced"), QDate(2024, 3, 7));
    SyncTaskStore::put(db.connection(), {id, QStringLiteral("/l/a.ics"), QStringLiteral("\"e\""), copy});
    // Closed first, so that sqlite3 is the only process with the file open while it runs.
    db.closeConnection();

    // A program that knows nothing of Dayloom deletes the task and its rows;
    // the triggers need nothing but SQLite.
    QProcess run;
    // sqlite3's default list mode joins columns with '|'. The expected output is therefore the one
    // SyncRemoved row the delete triggers wrote, followed by the "ok" from integrity_check.
    run.start(sqlite3, {db.path(), QStringLiteral("DELETE FROM TaskMaster; DELETE FROM SyncTask;"
                                                  " SELECT Href, ETag FROM SyncRemoved; PRAGMA integrity_check;")});
    // Waits at most 30 s; a hung sqlite3 fails the test instead of stalling it.
    QVERIFY(run.waitForFinished(30000));
    QCOMPARE(run.exitCode(), 0);
    QCOMPARE(QString::fromUtf8(run.readAllStandardOutput()), QStringLiteral("/l/a.ics|\"e\"\nok\n"));
}

void TestSyncState::accountKeptWithoutPassword()
{
    TestDatabase db;
    Connection &c = db.connection();
    // A fresh database holds no account, so read gives an empty optional.
    QVERIFY(!SyncAccountStore::read(c));
    // The three trailing members start empty; recordSync fills the sync token, time and result
    // that are read back below.
    SyncAccount account{QStringLiteral("https://dav.example.com/"), QStringLiteral("alice"),
                        QStringLiteral("/alice/tasks/"), QStringLiteral("Tasks"), {}, {}, {}};
    SyncAccountStore::write(c, account);
    const QDateTime when = DateText::wallClock(QDate(2024, 3, 7), QTime(8, 30));
    SyncAccountStore::recordSync(c, QStringLiteral("token-1"), when, QStringLiteral("3 tasks sent"));

    const std::optional<SyncAccount> back = SyncAccountStore::read(c);
    QVERIFY(back);
    QCOMPARE(back->serverUrl, account.serverUrl);
    QCOMPARE(back->userName, account.userName);
    QCOMPARE(back->listHref, account.listHref);
    QCOMPARE(back->listName, account.listName);
    QCOMPARE(back->syncToken, QStringLiteral("token-1"));
    QCOMPARE(back->lastSyncTime, when);
    QCOMPARE(back->lastSyncResult, QStringLiteral("3 tasks sent"));
    // No column of the account table may even be named like a password, in any case.
    for (const QString &column : columns(c, QStringLiteral("SyncAccount")))
        QVERIFY2(!column.contains(QStringLiteral("pass"), Qt::CaseInsensitive), qPrintable(column));
    // write followed by recordSync still leaves a single row: the table holds one account.
    QCOMPARE(c.query(QStringLiteral("SELECT count(*) FROM SyncAccount")).value(0, 0).toInt(), 1);
}

void TestSyncState::anotherAccountDropsTaskState()
{
    TestDatabase db;
    Connection &c = db.connection();
    const qint64 id = db.addTask(QStringLiteral("synced"), QDate(2024, 3, 7));
    SyncAccount account{QStringLiteral("https://dav.example.com/"), QStringLiteral("alice"),
                        QStringLiteral("/alice/tasks/"), QStringLiteral("Tasks"), {}, {}, {}};
    SyncAccountStore::write(c, account);
    SyncTaskStore::put(c, {id, QStringLiteral("/alice/tasks/a.ics"), QStringLiteral("\"e\""), copy});

    // A new name for the same list keeps the state; another list drops it,
    // and leaves nothing to delete on a server it no longer talks to.
    account.listName = QStringLiteral("Renamed");
    // Same listHref under a new name: the synced task row survives.
    SyncAccountStore::write(c, account);
    QVERIFY(SyncTaskStore::byTask(c, id));
    account.listHref = QStringLiteral("/alice/other/");
    // A different listHref drops every task's state, and queues nothing in removed, since there is
    // no server copy left to delete.
    SyncAccountStore::write(c, account);
    QVERIFY(!SyncTaskStore::byTask(c, id));
    QVERIFY(SyncTaskStore::removed(c).isEmpty());

    SyncTaskStore::put(c, {id, QStringLiteral("/alice/other/a.ics"), QStringLiteral("\"e\""), copy});
    // forget clears the account, all task state and any deletions still queued.
    SyncAccountStore::forget(c);
    QVERIFY(!SyncAccountStore::read(c));
    QVERIFY(SyncTaskStore::all(c).isEmpty());
    QVERIFY(SyncTaskStore::removed(c).isEmpty());
}

void TestSyncState::taskStateKeptExactly()
{
    TestDatabase db;
    Connection &c = db.connection();
    const qint64 first = db.addTask(QStringLiteral("one"), QDate(2024, 3, 7));
    const qint64 second = db.addTask(QStringLiteral("two"), QDate(2024, 3, 8));
    // The percent-encoded href, the quoted and weak ETags, and a copy containing a quote and "--"
    // must all come back exactly as given.
    const SyncedTask a{first, QStringLiteral("/l/caf%C3%A9.ics"), QStringLiteral("\"e1\""), copy};
    const SyncedTask b{second, QStringLiteral("/l/b.ics"), QStringLiteral("W/\"e2\""), QStringLiteral("x'); --")};
    SyncTaskStore::put(c, a);
    SyncTaskStore::put(c, b);
    QCOMPARE(SyncTaskStore::byTask(c, first), a);
    QCOMPARE(SyncTaskStore::byHref(c, b.href), b);
    // known gives each stored href paired with its ETag.
    QCOMPARE(SyncTaskStore::known(c), (KnownVersions{{a.href, a.etag}, {b.href, b.etag}}));

    // A newer version replaces the old one, and is no deletion.
    const SyncedTask newer{first, a.href, QStringLiteral("\"e3\""), copy + QStringLiteral("X")};
    // put for a task that already has state replaces the row in place; it does not count as a
    // removal.
    SyncTaskStore::put(c, newer);
    QCOMPARE(SyncTaskStore::byTask(c, first), newer);
    QVERIFY(SyncTaskStore::removed(c).isEmpty());

    // Gone on the server: nothing is left to delete there.
    SyncTaskStore::forgetTask(c, second);
    QVERIFY(!SyncTaskStore::byTask(c, second));
    QVERIFY(SyncTaskStore::removed(c).isEmpty());
    QCOMPARE(SyncTaskStore::all(c), QList<SyncedTask>{newer});
}

void TestSyncState::deleteKeepsServerCopyUntilUndo()
{
    TestDatabase db;
    Connection &c = db.connection();
    const qint64 kept = db.addTask(QStringLiteral("kept"), QDate(2024, 3, 7));
    const qint64 deleted = db.addTask(QStringLiteral("deleted"), QDate(2024, 3, 8));
    const SyncedTask keptState{kept, QStringLiteral("/l/kept.ics"), QStringLiteral("\"k\""), copy};
    const SyncedTask deletedState{deleted, QStringLiteral("/l/deleted.ics"), QStringLiteral("\"d\""), copy};
    SyncTaskStore::put(c, keptState);
    SyncTaskStore::put(c, deletedState);

    // As the main window deletes: capture, then remove every row of the task.
    const TaskRows::Snapshot snapshot = TaskRows::capture(c, {deleted});
    // Removing the task's rows moves its href, ETag and synced copy into removed, to be deleted on
    // the server by the next sync.
    TaskRows::remove(c, {deleted});
    QVERIFY(!SyncTaskStore::byTask(c, deleted));
    const QList<RemovedTask> toDelete = SyncTaskStore::removed(c);
    QCOMPARE(toDelete.size(), 1);
    QCOMPARE(toDelete[0].href, deletedState.href);
    QCOMPARE(toDelete[0].etag, deletedState.etag);
    QCOMPARE(toDelete[0].syncedCopy, copy);

    // Restoring the snapshot puts the sync row back and cancels the queued deletion; the other
    // task's state is untouched.
    TaskRows::restore(c, snapshot);
    QCOMPARE(SyncTaskStore::byTask(c, deleted), deletedState);
    QCOMPARE(SyncTaskStore::byTask(c, kept), keptState);
    QVERIFY(SyncTaskStore::removed(c).isEmpty());

    // Deleted again and then deleted on the server: forgotten for good.
    TaskRows::remove(c, {deleted});
    // Called once the server's copy is gone, it drops the queued deletion by href.
    SyncTaskStore::forgetRemoved(c, deletedState.href);
    QVERIFY(SyncTaskStore::removed(c).isEmpty());
}

// An undo after a sync has already deleted the server's copy: the task comes
// back without its old state (to be sent as new), not to be deleted again by
// the next sync as removed on the server; before that sync it keeps it.
void TestSyncState::undoAfterTheDeletionWasSent()
{
    TestDatabase db;
    Connection &c = db.connection();
    const qint64 task = db.addTask(QStringLiteral("undone"), QDate(2024, 3, 8));
    const SyncedTask state{task, QStringLiteral("/l/undone.ics"), QStringLiteral("\"u\""), copy};
    SyncTaskStore::put(c, state);
    const TaskRows::Snapshot snapshot = TaskRows::capture(c, {task});

    TaskRows::remove(c, {task});
    // The deletion is still queued, so forUndo leaves the snapshot's sync state in place and the
    // task returns with it.
    TaskRows::restore(c, SyncTaskStore::forUndo(c, snapshot));
    QCOMPARE(SyncTaskStore::byTask(c, task), state);
    QVERIFY(SyncTaskStore::removed(c).isEmpty());

    TaskRows::remove(c, {task});
    // forgetRemoved stands for a sync that already deleted the server's copy.
    SyncTaskStore::forgetRemoved(c, state.href); // the sync sent the deletion
    // With no queued deletion left, forUndo strips the sync state, so the restored task has no
    // href and will be sent as new.
    TaskRows::restore(c, SyncTaskStore::forUndo(c, snapshot));
    // The task row itself still comes back; only its sync state is left out.
    QCOMPARE(db.count(QStringLiteral("TaskMaster")), 1);
    QVERIFY(!SyncTaskStore::byTask(c, task));
    QVERIFY(SyncTaskStore::removed(c).isEmpty());
}

void TestSyncState::acceptedCertificateOnePerServer()
{
    TestDatabase db;
    Connection &c = db.connection();
    QVERIFY(TrustedCertificateStore::read(c).isEmpty());
    const QString first = QStringLiteral("AB:CD:01");
    const QString renewed = QStringLiteral("AB:CD:02");
    TrustedCertificateStore::accept(c, QStringLiteral("dav.example.com:443"), first);
    // One fingerprint may be accepted for several servers.
    TrustedCertificateStore::accept(c, QStringLiteral("localhost:5232"), first);
    // A certificate accepted later for the same server takes the place of the first.
    TrustedCertificateStore::accept(c, QStringLiteral("dav.example.com:443"), renewed);
    const QHash<QString, QString> expected = {{QStringLiteral("dav.example.com:443"), renewed},
                                              {QStringLiteral("localhost:5232"), first}};
    // read maps each host:port to its one accepted fingerprint.
    QCOMPARE(TrustedCertificateStore::read(c), expected);
    db.closeConnection();
    // Opening a new connection on the same folder shows the accepted certificates were written to
    // the file, not just held by the old connection.
    Connection reopened = Connection::openProgramDatabase(db.dir());
    QCOMPARE(TrustedCertificateStore::read(reopened), expected);
}

// The tests need no GUI, so a core application is enough to run them.
QTEST_GUILESS_MAIN(TestSyncState)
#include "tst_syncstate.moc"
