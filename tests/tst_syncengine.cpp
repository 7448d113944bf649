// Two-way sync of a database with a task list on Radicale and Xandikos,
// Python's caldav playing the second device.
#include "AwaitResult.h"
#include "FaultProxy.h"
#include "SecondDevice.h"
#include "ServerProcess.h"
#include "TestDatabase.h"
#include "ical/IcsExport.h"
#include "store/DateText.h"
#include "store/ReminderStore.h"
#include "store/TaskWriter.h"
#include "store/Transaction.h"
#include "sync/CalDavClient.h"
#include "sync/SyncAccountStore.h"
#include "sync/SyncEngine.h"
#include "sync/SyncTaskStore.h"

#include "newdb/NewDatabase.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Per-request time-out in milliseconds for each CalDavClient made here, unless a test passes its
// own, as faultsSaidNothingLost does with 2000 ms.
constexpr int requestTimeoutMs = 5000;
// Limit on a whole sync in sync(). If awaitResult has no report within 180 s, sync() returns a
// report whose problem reads "the sync did not finish".
constexpr int syncLimitMs = 180000;
// Fixed clock handed to the engine and to IcsExport, so times derived from now are the same on
// every run. The snoozed copy expected at "20240307T0905" is this moment plus five minutes.
const QDateTime wallNow(QDate(2024, 3, 7), QTime(9, 0));

// Where and as whom a test syncs. server() leaves user and password empty for xandikos.
struct Server
{
    QUrl url;
    QString user;
    QString password;
};

// The change changeCarriedOver makes after its first two syncs. "Here" means the local database;
// "There" means the server, reached through the second device.
enum class Scenario {
    AddedHere,
    AddedThere,
    CompletedThere,
    EditedHere,
    EditedThere,
    DeletedHere,
    DeletedThere,
    OtherFieldsOnBothSides,
    SameFieldOnBothSides,
    DeletedHereEditedThere,
    EditedHereDeletedThere,
    ReminderDismissedHere,
    SnoozedHere,
};

// Takes the list by value and returns it sorted, so comparisons below do not depend on the order
// in which either side lists its tasks.
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Subjects of every task that IcsExport returns for the database at wallNow, sorted so they
// compare directly with serverSummaries().
QStringList localSubjects(TestDatabase &db)
{
    QStringList subjects;
    for (const VtodoTask &task : IcsExport::tasks(db.connection(), std::nullopt, wallNow))
        subjects << task.subject;
    return sorted(subjects);
}

// Scans a fresh export on each call and returns the first task whose subject matches exactly, or
// nullopt when there is none.
std::optional<VtodoTask> localTask(TestDatabase &db, const QString &subject)
{
    for (const VtodoTask &task : IcsExport::tasks(db.connection(), std::nullopt, wallNow)) {
        if (task.subject == subject)
            return task;
    }
    return std::nullopt;
}

// The dayloom program with a data folder of its own and no display at all.
struct Program
{
    // Temporary folder, removed with the Program. It is both XDG_DATA_HOME and the working
    // directory of each run, so the program finds its database under Dayloom/ inside it.
    QTemporaryDir home;
    // Matches where run() points the program, because home is the data folder it is given.
    QString databasePath() const { return home.filePath(QStringLiteral("Dayloom/TaskDetails.mdb")); }

    // Makes the Dayloom folder first, since NewDatabase::create writes the file inside it.
    Program()
    {
        QDir(home.path()).mkpath(QStringLiteral("Dayloom"));
        NewDatabase::create(databasePath());
    }

    // Outcome of one run. exitCode stays -1 after a time-out or an abnormal exit, and both texts
    // are empty after a time-out, because run() then returns a default Ran.
    struct Ran
    {
        int exitCode = -1;
        QString out;
        QString err;
    };

    // Starts the built program with the arguments, feeds input on standard input, and waits up to
    // 120 s. Each run on the same Program shares its folder, so an account stored by one run is
    // seen by the next.
    Ran run(const QStringList &arguments, const QByteArray &input)
    {
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Points the program's data folder into the temporary home, keeping runs away from the
        // user's own data.
        env.insert(QStringLiteral("XDG_DATA_HOME"), home.path());
        // No keychain to ask: its session bus is missing.
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "DBUS_SESSION_BUS_ADDRESS"})
            env.remove(QLatin1String(name));
        // The environment edited above takes effect only through this call, made before start.
        process.setProcessEnvironment(env);
        process.setWorkingDirectory(home.path());
        // DAYLOOM_PROGRAM is a build-time macro holding the program's path.
        process.start(QStringLiteral(DAYLOOM_PROGRAM), arguments);
        // The input is written whole and the write channel closed, so --password-stdin reads its
        // line and then end of file. Empty input gives end of file at once.
        process.write(input);
        process.closeWriteChannel();
        // On time-out the process is killed and waited for, so it is not left running when
        // QProcess goes away. The default Ran with -1 then fails the case's exit-code check.
        if (!process.waitForFinished(120000)) {
            process.kill();
            process.waitForFinished();
            return {};
        }
        // The exit code counts only on a normal exit. A crash gives -1, which no case expects.
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                QString::fromUtf8(process.readAllStandardOutput()), QString::fromUtf8(process.readAllStandardError())};
    }
};

} // namespace

// Lets Scenario serve as a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(Scenario)

class TestSyncEngine : public QObject
{
    Q_OBJECT
private slots:
    // Starts both servers once for every test. A server that fails to start fails the run, with
    // its problem text as the message.
    void initTestCase();
    void cleanupTestCase();

    void firstSyncMeetsTasksByUid_data();
    void firstSyncMeetsTasksByUid();
    void changeCarriedOver_data();
    void changeCarriedOver();
    void taskWithoutDueDate_data();
    void taskWithoutDueDate();
    void changedMeanwhileFetchedMergedSentAgain();
    void offlineChangesWaitAndGoOnce();
    void faultsSaidNothingLost_data();
    void faultsSaidNothingLost();
    void nothingChangedIsOneRequest();
    void manyNewTasksAskedFirst();
    void afterRestoreNothingDeleted();
    void commandLine();

private:
    // Adds one serverName column with a row for each server, so a test that uses it runs once
    // against each.
    void addServerRows();
    // Maps a row's serverName to its URL and credentials.
    Server server(const QString &name) const;
    // A new task list on SERVER, chosen for DB; its URL for the second device.
    QUrl useNewList(TestDatabase &db, const Server &server);
    SyncReport sync(TestDatabase &db, const Server &server, bool confirmed = false,
                    int timeoutMs = requestTimeoutMs);
    // Syncs and checks that it went well.
    bool syncOk(TestDatabase &db, const Server &server, SyncReport *report = nullptr);
    // Sorted summaries of every object the second device lists on its list.
    QStringList serverSummaries(SecondDevice &device);

    // Both servers live for the whole test case; each test makes a list of its own on them.
    RadicaleServer m_radicale;
    XandikosServer m_xandikos;
    // Counter behind the list names tasks-1, tasks-2, and so on, so lists from different tests and
    // rows never share a name on a server.
    int m_lists = 0;
};

// A failed start ends the test case here, before any test row runs.
void TestSyncEngine::initTestCase()
{
    QVERIFY2(m_radicale.start(), qPrintable(m_radicale.problem()));
    QVERIFY2(m_xandikos.start(), qPrintable(m_xandikos.problem()));
}

void TestSyncEngine::cleanupTestCase()
{
    // Stops both servers once every test has run.
    m_radicale.stop();
    m_xandikos.stop();
}

void TestSyncEngine::addServerRows()
{
    QTest::addColumn<QString>("serverName");
    QTest::newRow("radicale") << QStringLiteral("radicale");
    QTest::newRow("xandikos") << QStringLiteral("xandikos");
}

// The radicale server gets its fixed user and password; any other name gets the xandikos URL with
// no credentials.
Server TestSyncEngine::server(const QString &name) const
{
    if (name == QStringLiteral("radicale"))
        return {m_radicale.url(), RadicaleServer::user, RadicaleServer::password};
    return {m_xandikos.url(), {}, {}};
}

// Discovers the calendar home, makes a list there, and stores a SyncAccount in db with URL, user,
// list href and name, but no password. Any failure returns an empty QUrl, which callers test with
// isValid().
QUrl TestSyncEngine::useNewList(TestDatabase &db, const Server &server)
{
    CalDavClient client;
    client.setAccount(server.url, server.user, server.password);
    client.setTimeoutMs(requestTimeoutMs);
    const auto found = awaitResult<Discovery>([&](auto done) { client.discover(done); });
    if (!found || !found->error.ok())
        return {};
    // Incremented before use, so the first list made is tasks-1.
    const QString name = QStringLiteral("tasks-%1").arg(++m_lists);
    const auto made = awaitResult<CreatedList>([&](auto done) { client.makeList(found->calendarHome, name, done); });
    if (!made || !made->error.ok())
        return {};
    SyncAccount account;
    account.serverUrl = server.url.toString();
    account.userName = server.user;
    account.listHref = made->list.href;
    account.listName = name;
    // From here on, sync() on this db targets the new list.
    SyncAccountStore::write(db.connection(), account);
    // The list href from the server is resolved against the server URL, giving the absolute URL
    // that SecondDevice needs.
    return server.url.resolved(QUrl(made->list.href));
}

// Builds a fresh client and engine for each call, with the clock fixed at wallNow. confirmed
// allows a first upload that is above the engine's limit. timeoutMs applies to each request, and
// syncLimitMs to the whole run.
SyncReport TestSyncEngine::sync(TestDatabase &db, const Server &server, bool confirmed, int timeoutMs)
{
    CalDavClient client;
    client.setAccount(server.url, server.user, server.password);
    client.setTimeoutMs(timeoutMs);
    SyncEngine engine(db.connection(), client, [] { return wallNow; });
    engine.setUploadConfirmed(confirmed);
    SyncReport none;
    none.problem = QStringLiteral("the sync did not finish");
    return awaitResult<SyncReport>([&](auto done) { engine.run(done); }, syncLimitMs).value_or(none);
}

// The report is handed out before the check, so callers can read its counts even after a failure.
// The warning shows why a QVERIFY on this returned false.
bool TestSyncEngine::syncOk(TestDatabase &db, const Server &server, SyncReport *report)
{
    const SyncReport done = sync(db, server);
    if (report)
        *report = done;
    if (!done.ok)
        qWarning("sync failed: %s", qPrintable(done.summary()));
    return done.ok;
}

// A listing that fails counts as an empty list, so it shows up as missing summaries in the
// comparison.
QStringList TestSyncEngine::serverSummaries(SecondDevice &device)
{
    QStringList summaries;
    for (const SecondDevice::Entry &entry : device.list().value_or(QList<SecondDevice::Entry>{}))
        summaries << entry.summary;
    return sorted(summaries);
}

// Runs the test once per server.
void TestSyncEngine::firstSyncMeetsTasksByUid_data()
{
    addServerRows();
}

// Tasks that came from the same file meet by UID: no duplicate on either
// side, and a second sync finds nothing to do.
void TestSyncEngine::firstSyncMeetsTasksByUid()
{
    // Server name of the current row.
    QFETCH(QString, serverName);
    const Server account = server(serverName);
    TestDatabase db;
    const QUrl list = useNewList(db, account);
    QVERIFY(list.isValid());
    // A local task that the phone later makes too, under the same UID.
    db.addTask(QStringLiteral("Pay rent"), QDate(2024, 3, 10));
    // A second local task, with a category, a status and its reminder switched on; only this side
    // has it.
    const qint64 call = db.addTask(QStringLiteral("Call Ann"), QDate(2024, 3, 11), QStringLiteral("Work"),
                                   QStringLiteral("In Progress"), {}, QStringLiteral("On"));
    // A Weekly reminder on 2024-03-08 10:30 gives this task an alarm to send.
    db.addReminder(call, QStringLiteral("Weekly"), QDateTime(QDate(2024, 3, 8), QTime(10, 30)));
    // The UID comes from the export, so the phone can create the same task under it. The first
    // sync must pair the two, not duplicate them.
    const QString rentUid = localTask(db, QStringLiteral("Pay rent"))->uid;

    SecondDevice phone(list, account.user, account.password);
    QString href;
    // href is overwritten by the next create; only the href of Water plants is used afterwards.
    QVERIFY2(phone.create(rentUid, QStringLiteral("Pay rent"), &href), qPrintable(phone.error()));
    QVERIFY2(phone.create(QStringLiteral("phone-1"), QStringLiteral("Water plants"), &href), qPrintable(phone.error()));
    // A date-only DUE, expected to arrive here as 2024-03-12.
    QVERIFY2(phone.set(href, QStringLiteral("DUE"), QStringLiteral("20240312")), qPrintable(phone.error()));

    SyncReport report;
    // Sent 1 is Call Ann, since Pay rent is already on the server under its UID. Received 1 is
    // Water plants.
    QVERIFY(syncOk(db, account, &report));
    QCOMPARE(report.sent, 1);
    QCOMPARE(report.received, 1);
    const QStringList all = {QStringLiteral("Call Ann"), QStringLiteral("Pay rent"), QStringLiteral("Water plants")};
    QCOMPARE(localSubjects(db), all);
    QCOMPARE(serverSummaries(phone), all);
    QSet<QString> uids;
    for (const SecondDevice::Entry &entry : phone.list().value_or(QList<SecondDevice::Entry>{}))
        uids.insert(entry.uid);
    // Three distinct UIDs for three summaries shows that Pay rent was not sent a second time.
    QCOMPARE(uids.size(), 3);
    QCOMPARE(localTask(db, QStringLiteral("Water plants"))->dueDate, QDate(2024, 3, 12));
    // A task arriving from the server is put in the Imported category.
    QCOMPARE(localTask(db, QStringLiteral("Water plants"))->category, QStringLiteral("Imported"));
    // The reminder went as an alarm with its chain.
    const QString sent = phone.show(CalDavClient::objectHref(
        list.path(), localTask(db, QStringLiteral("Call Ann"))->uid));
    QVERIFY2(sent.contains(QStringLiteral("X-DAYLOOM-REMINDER-TYPE:Weekly")), qPrintable(sent));
    // The local status In Progress goes out as STATUS:IN-PROCESS.
    QVERIFY(sent.contains(QStringLiteral("STATUS:IN-PROCESS")));

    // The first quiet sync must find nothing. The second shows that the quiet sync itself left
    // nothing behind.
    for (int round = 0; round < 2; ++round) {
        QVERIFY(syncOk(db, account, &report));
        // All five counters summed; any work at all makes this non-zero.
        QCOMPARE(report.sent + report.received + report.merged + report.deletedHere + report.deletedThere, 0);
    }
    // The quiet syncs changed nothing on the server either.
    QCOMPARE(serverSummaries(phone), all);
}

void TestSyncEngine::changeCarriedOver_data()
{
    // Server name, so each scenario runs against both servers.
    QTest::addColumn<QString>("serverName");
    QTest::addColumn<Scenario>("scenario");
    QTest::addColumn<QStringList>("subjects");    // here and on the server afterwards
    QTest::addColumn<QStringList>("serverHas");   // in the server's copy afterwards
    QTest::addColumn<QStringList>("serverLacks");
    // Properties the phone adds before the change. Dayloom does not map them, and in most rows
    // they must still be in the server copy afterwards.
    const QStringList kept = {QStringLiteral("PRIORITY:3"), QStringLiteral("X-OTHER-APP:kept"),
                              QStringLiteral("RELATED-TO:parent-1")};
    for (const QString &name : {QStringLiteral("radicale"), QStringLiteral("xandikos")}) {
        // Names each row "server/scenario", for example "radicale/added here".
        const auto row = [&name](const char *scenario) -> QTestData & {
            return QTest::newRow(qPrintable(name + QLatin1Char('/') + QLatin1String(scenario)));
        };
        // A task added here goes to the server, and the original keeps the phone's properties.
        row("added here") << name << Scenario::AddedHere << QStringList{"Buy bread", "Buy milk"} << kept
                          << QStringList{};
        // A task added on the phone arrives here; the original is untouched.
        row("added there") << name << Scenario::AddedThere << QStringList{"Buy bread", "Buy milk"} << kept
                           << QStringList{};
        // Besides the server's STATUS:COMPLETED, the local status Completed is checked further
        // down.
        row("completed there") << name << Scenario::CompletedThere << QStringList{"Buy milk"}
                               << kept + QStringList{"STATUS:COMPLETED"} << QStringList{};
        // The local subject change reaches the server copy, and the kept properties stay beside
        // it.
        row("edited here") << name << Scenario::EditedHere << QStringList{"Buy oat milk"}
                           << kept + QStringList{"SUMMARY:Buy oat milk"} << QStringList{};
        // The new summary comes from the phone itself, so only the kept properties are checked in
        // its copy.
        row("edited there") << name << Scenario::EditedThere << QStringList{"Buy soy milk"} << kept << QStringList{};
        // Empty subjects make the check take the branch that expects no reminder rows left here.
        row("deleted here") << name << Scenario::DeletedHere << QStringList{} << QStringList{} << QStringList{};
        row("deleted there") << name << Scenario::DeletedThere << QStringList{} << QStringList{} << QStringList{};
        // Local status and phone summary touch different fields, so both survive in one merged
        // task.
        row("other fields on both sides") << name << Scenario::OtherFieldsOnBothSides << QStringList{"Buy soy milk"}
                                          << kept + QStringList{"STATUS:COMPLETED", "SUMMARY:Buy soy milk"}
                                          << QStringList{};
        // The phone's edit carries no LAST-MODIFIED: the server's side wins.
        row("same field on both sides") << name << Scenario::SameFieldOnBothSides << QStringList{"Buy soy milk"}
                                        << kept << QStringList{};
        // The phone's edit outweighs the local delete: the task comes back here with the phone's
        // summary.
        row("deleted here, edited there") << name << Scenario::DeletedHereEditedThere
                                          << QStringList{"Buy soy milk"} << kept << QStringList{};
        // The local edit outweighs the phone's delete: the task is sent again. Only its summary is
        // required, since the deleted copy held the kept properties.
        row("edited here, deleted there") << name << Scenario::EditedHereDeletedThere
                                          << QStringList{"Buy oat milk"} << QStringList{"SUMMARY:Buy oat milk"}
                                          << QStringList{};
        // After the reminder is dismissed here, the server copy must carry no alarm.
        row("reminder dismissed here") << name << Scenario::ReminderDismissedHere << QStringList{"Buy milk"} << kept
                                       << QStringList{"BEGIN:VALARM"};
        // Expects the snooze marker and the copy's time, 09:05 on 2024-03-07, in the server copy.
        row("snoozed here") << name << Scenario::SnoozedHere << QStringList{"Buy milk"}
                            << kept + QStringList{"X-DAYLOOM-SNOOZED:TRUE", "20240307T0905"}
                            << QStringList{};
    }
}

// One task synced, changed on one side or both, synced again: both sides
// hold the same tasks, properties Dayloom does not map stay, and the next
// sync finds nothing more to do.
void TestSyncEngine::changeCarriedOver()
{
    // Fetches the columns of the current row.
    QFETCH(QString, serverName);
    QFETCH(Scenario, scenario);
    QFETCH(QStringList, subjects);
    QFETCH(QStringList, serverHas);
    QFETCH(QStringList, serverLacks);
    const Server account = server(serverName);
    TestDatabase db;
    Connection &c = db.connection();
    // A fresh list for each row, so rows never see each other's tasks.
    const QUrl list = useNewList(db, account);
    QVERIFY(list.isValid());
    // One task with its reminder on and a Daily reminder at 2024-03-08 18:00; the scenarios change
    // this task.
    const qint64 id = db.addTask(QStringLiteral("Buy milk"), QDate(2024, 3, 9), QStringLiteral("Home"),
                                 QStringLiteral("Not Started"), {}, QStringLiteral("On"));
    db.addReminder(id, QStringLiteral("Daily"), QDateTime(QDate(2024, 3, 8), QTime(18, 0)));
    // The first sync sends the task, and SyncTaskStore then holds its href.
    QVERIFY(syncOk(db, account));
    const QString href = SyncTaskStore::byTask(c, id)->href;
    const QString uid = localTask(db, QStringLiteral("Buy milk"))->uid;
    SecondDevice phone(list, account.user, account.password);
    // What another program adds, and Dayloom must keep.
    QVERIFY2(phone.add(href, QStringLiteral("PRIORITY"), QStringLiteral("3")), qPrintable(phone.error()));
    QVERIFY(phone.add(href, QStringLiteral("X-OTHER-APP"), QStringLiteral("kept")));
    QVERIFY(phone.add(href, QStringLiteral("RELATED-TO"), QStringLiteral("parent-1")));
    // The second sync brings the phone's additions here, so every scenario starts from a synced
    // task that carries them; its subject stays the same.
    QVERIFY(syncOk(db, account));
    QCOMPARE(localSubjects(db), QStringList{QStringLiteral("Buy milk")});

    // Changes the subject by SQL alone, so the engine has only the changed row to go by.
    const auto editHere = [&] {
        c.execute(QStringLiteral("UPDATE TaskMaster SET Subject = 'Buy oat milk' WHERE TaskId = ?"), {id});
    };
    switch (scenario) {
    case Scenario::AddedHere:
        db.addTask(QStringLiteral("Buy bread"), QDate(2024, 3, 9));
        break;
    // Braces are needed because the case declares a local variable.
    case Scenario::AddedThere: {
        QString added;
        QVERIFY(phone.create(QStringLiteral("phone-bread"), QStringLiteral("Buy bread"), &added));
        // Gives the phone's task the same due date as Buy milk.
        QVERIFY(phone.set(added, QStringLiteral("DUE"), QStringLiteral("20240309")));
        break;
    }
    case Scenario::CompletedThere:
        // The task is marked completed on the phone only.
        QVERIFY(phone.set(href, QStringLiteral("STATUS"), QStringLiteral("COMPLETED")));
        break;
    case Scenario::EditedHere:
        editHere();
        break;
    case Scenario::EditedThere:
        // The summary is changed on the phone only.
        QVERIFY(phone.edit(href, QStringLiteral("Buy soy milk")));
        break;
    case Scenario::DeletedHere:
        // The task is deleted here only.
        TaskWriter::remove(c, {id});
        break;
    case Scenario::DeletedThere:
        // The task is deleted on the phone only.
        QVERIFY(phone.remove(href));
        break;
    case Scenario::OtherFieldsOnBothSides:
        // The Completed status is looked up by name, since its id depends on the database.
        c.execute(QStringLiteral("UPDATE TaskMaster SET StatusId = ? WHERE TaskId = ?"),
                  {db.statusId(QStringLiteral("Completed")), id});
        QVERIFY(phone.edit(href, QStringLiteral("Buy soy milk")));
        break;
    case Scenario::SameFieldOnBothSides:
        editHere();
        // An empty value takes LAST-MODIFIED away, as it takes DUE away in taskWithoutDueDate.
        // With no time to compare, the server side wins, as the row's note says.
        QVERIFY(phone.set(href, QStringLiteral("LAST-MODIFIED"), QString()));
        QVERIFY(phone.edit(href, QStringLiteral("Buy soy milk")));
        break;
    case Scenario::DeletedHereEditedThere:
        // Local delete first, then the phone's edit, so both changes wait for the next sync.
        TaskWriter::remove(c, {id});
        QVERIFY(phone.edit(href, QStringLiteral("Buy soy milk")));
        break;
    case Scenario::EditedHereDeletedThere:
        // Local edit first, then the phone's delete, so both changes wait for the next sync.
        editHere();
        QVERIFY(phone.remove(href));
        break;
    case Scenario::ReminderDismissedHere:
        // Both the reminder rows and the task's Reminder flag are cleared, as a dismissal leaves
        // them.
        c.execute(QStringLiteral("DELETE FROM ReminderMaster WHERE TaskId = ?"), {id});
        c.execute(QStringLiteral("UPDATE TaskMaster SET Reminder = 'Off' WHERE TaskId = ?"), {id});
        break;
    case Scenario::SnoozedHere: {
        // As the reminder window's Snooze leaves it: the chain's next row
        // and a marked copy a few minutes on.
        Transaction transaction(c);
        // Moves the chain to its next Daily row: 2024-03-08 18:00 becomes 2024-03-09 18:00.
        c.execute(QStringLiteral("UPDATE ReminderMaster SET ReminderDateTime = ? WHERE TaskId = ?"),
                  {DateText::toStored(QDateTime(QDate(2024, 3, 9), QTime(18, 0))), id});
        // The snoozed copy, at 09:05, five minutes after wallNow.
        const qint64 copy = db.addReminder(id, QStringLiteral("Daily"), QDateTime(QDate(2024, 3, 7), QTime(9, 5)));
        // Creates ReminderSnoozed if it is missing, before the insert into it.
        ReminderStore::ensureTables(c);
        c.execute(QStringLiteral("INSERT INTO ReminderSnoozed (ReminderId) VALUES (?)"), {copy});
        transaction.commit();
        break;
    }
    }

    SyncReport report;
    QVERIFY(syncOk(db, account, &report));
    QCOMPARE(localSubjects(db), subjects);
    QCOMPARE(serverSummaries(phone), subjects);
    // Runs when the task still exists on both sides.
    if (!subjects.isEmpty()) {
        const QList<SecondDevice::Entry> entries = phone.list().value_or(QList<SecondDevice::Entry>{});
        // Checks that the server holds exactly as many objects as there are subjects.
        QCOMPARE(entries.size(), subjects.size());
        // The task synced first, wherever it is now.
        QString first = entries[0].href;
        for (const SecondDevice::Entry &entry : entries) {
            if (entry.uid == uid)
                first = entry.href;
        }
        QString text = phone.show(first);
        // Line endings are normalised so that expected text such as "STATUS:COMPLETED" matches.
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        for (const QString &expected : serverHas)
            QVERIFY2(text.contains(expected), qPrintable(expected + QStringLiteral(" missing in\n") + text));
        for (const QString &unexpected : serverLacks)
            QVERIFY2(!text.contains(unexpected), qPrintable(unexpected + QStringLiteral(" found in\n") + text));
    } else {
        // When the task is gone from both sides, its reminder rows must be gone here too.
        QCOMPARE(db.count(QStringLiteral("ReminderMaster")), 0);
    }
    // Only these two scenarios leave the task completed here.
    if (scenario == Scenario::OtherFieldsOnBothSides || scenario == Scenario::CompletedThere)
        QCOMPARE(localTask(db, subjects[0])->status, QStringLiteral("Completed"));

    // Each scenario must leave nothing for the sync after it.
    QVERIFY(syncOk(db, account, &report));
    QCOMPARE(report.sent + report.received + report.merged + report.deletedHere + report.deletedThere, 0);
    QCOMPARE(localSubjects(db), subjects);
}

// Runs the test once per server.
void TestSyncEngine::taskWithoutDueDate_data()
{
    addServerRows();
}

// Most phone apps make tasks without DUE: such a task arrives without a due
// date, goes back without one, and its due date comes and goes as either
// side gives or takes it; each sync leaves nothing for the next.
void TestSyncEngine::taskWithoutDueDate()
{
    // Server name of the current row.
    QFETCH(QString, serverName);
    const Server account = server(serverName);
    TestDatabase db;
    Connection &c = db.connection();
    const QUrl list = useNewList(db, account);
    QVERIFY(list.isValid());
    SecondDevice phone(list, account.user, account.password);
    QString href;
    QVERIFY2(phone.create(QStringLiteral("phone-someday"), QStringLiteral("Someday"), &href),
             qPrintable(phone.error()));
    // The lines of an object's text on the phone that match pattern, with lines split on CRLF or
    // LF.
    const auto phoneLines = [&phone](const QString &href, const QString &pattern) {
        return phone.show(href).split(QRegularExpression(QStringLiteral("\r?\n"))).filter(QRegularExpression(pattern));
    };
    // Matches a DUE line, whether it has parameters (DUE;VALUE=DATE:...) or not (DUE:...).
    const QString due = QStringLiteral("^DUE[;:]");
    // One sync that receives exactly `received` tasks and skips none, followed by a second sync
    // that does nothing at all; both must succeed.
    const auto syncedOnce = [&](int received) {
        SyncReport report;
        if (!syncOk(db, account, &report) || report.received != received || report.skipped != 0)
            return false;
        return syncOk(db, account, &report)
            && report.sent + report.received + report.merged + report.deletedHere + report.deletedThere == 0;
    };
    // The raw DueDate column of the row; it is null when the task has no due date.
    const auto storedDue = [&c](qint64 id) {
        return c.query(QStringLiteral("SELECT DueDate FROM TaskMaster WHERE TaskId = ?"), {id}).value(0, 0);
    };

    // The phone's task without DUE arrives here as one received task.
    QVERIFY(syncedOnce(1));
    const std::optional<VtodoTask> arrived = localTask(db, QStringLiteral("Someday"));
    QVERIFY(arrived);
    const qint64 id = arrived->taskId;
    // It is stored with a null due date, not a made-up one.
    QVERIFY(storedDue(id).isNull());

    c.execute(QStringLiteral("UPDATE TaskMaster SET Subject = 'Someday soon' WHERE TaskId = ?"), {id});
    // The local subject change is sent and nothing is received. The phone copy must still have no
    // DUE line.
    QVERIFY(syncedOnce(0));
    QCOMPARE(phoneLines(href, QStringLiteral("^SUMMARY")), QStringList{QStringLiteral("SUMMARY:Someday soon")});
    QCOMPARE(phoneLines(href, due), QStringList());

    // The stored text '2024-03-20 00:00:00' goes out as the date value DUE;VALUE=DATE:20240320.
    c.execute(QStringLiteral("UPDATE TaskMaster SET DueDate = '2024-03-20 00:00:00' WHERE TaskId = ?"), {id});
    QVERIFY(syncedOnce(0));
    QCOMPARE(phoneLines(href, due), QStringList{QStringLiteral("DUE;VALUE=DATE:20240320")});

    // Clearing the due date here removes the DUE line on the phone.
    c.execute(QStringLiteral("UPDATE TaskMaster SET DueDate = NULL WHERE TaskId = ?"), {id});
    QVERIFY(syncedOnce(0));
    QCOMPARE(phoneLines(href, due), QStringList());

    // The phone's 20240322 arrives and is stored as '2024-03-22 00:00:00'.
    QVERIFY2(phone.set(href, QStringLiteral("DUE"), QStringLiteral("20240322")), qPrintable(phone.error()));
    QVERIFY(syncedOnce(1));
    QCOMPARE(storedDue(id).toString(), QStringLiteral("2024-03-22 00:00:00"));
    // Taking DUE away on the phone counts as one received change and clears the stored date.
    QVERIFY(phone.set(href, QStringLiteral("DUE"), QString()));
    QVERIFY(syncedOnce(1));
    QVERIFY(storedDue(id).isNull());

    // A phone's task with DUE alone starts here when it is due; when its due
    // date goes here, that start is what the phone gets, in the same sync.
    QString bill;
    // Pay bill is made on the phone with DUE alone.
    QVERIFY(phone.create(QStringLiteral("phone-bill"), QStringLiteral("Pay bill"), &bill));
    // Its DUE is 2024-03-15, the date the start is expected at below.
    QVERIFY(phone.set(bill, QStringLiteral("DUE"), QStringLiteral("20240315")));
    QVERIFY(syncedOnce(1));
    // The row is found by subject, since the test holds no id for this task.
    c.execute(QStringLiteral("UPDATE TaskMaster SET DueDate = NULL WHERE Subject = 'Pay bill'"));
    QVERIFY(syncedOnce(0));
    QCOMPARE(phoneLines(bill, due), QStringList());
    // The start here stayed 2024-03-15 and went to the phone as DTSTART once the due date was
    // cleared.
    QCOMPARE(phoneLines(bill, QStringLiteral("^DTSTART")), QStringList{QStringLiteral("DTSTART;VALUE=DATE:20240315")});
}

// A task changed on the server between the listing and the send: the send
// meets 412, and the fresh copy is merged with the change here.
void TestSyncEngine::changedMeanwhileFetchedMergedSentAgain()
{
    // Runs against the radicale server only.
    const Server account = server(QStringLiteral("radicale"));
    TestDatabase db;
    Connection &c = db.connection();
    const QUrl list = useNewList(db, account);
    QVERIFY(list.isValid());
    const qint64 id = db.addTask(QStringLiteral("Renew passport"), QDate(2024, 4, 2));
    QVERIFY(syncOk(db, account));
    const QString href = SyncTaskStore::byTask(c, id)->href;
    SecondDevice phone(list, account.user, account.password);
    // The phone's edit moves the server copy past the version the sync store knows.
    QVERIFY(phone.set(href, QStringLiteral("DESCRIPTION"), QStringLiteral("photos first")));

    // The listing happens before the phone's edit: the token moves past it.
    CalDavClient client;
    client.setAccount(account.url, account.user, account.password);
    const std::optional<SyncAccount> before = SyncAccountStore::read(c);
    // Lists the changes by hand, with the stored token and the known objects; the phone's edit
    // shows as the one changed object.
    const auto changes = awaitResult<Changes>([&](auto done) {
        client.changesSince(before->listHref, before->syncToken, SyncTaskStore::known(c), done);
    });
    QVERIFY(changes && changes->error.ok());
    QCOMPARE(changes->changed.size(), 1);
    // Stores the new token without fetching anything. The engine's next listing therefore misses
    // the phone's edit, which surfaces only when the send of the local edit is refused.
    SyncAccountStore::recordSync(c, changes->syncToken, wallNow, QString());
    // The local edit, whose send is expected to meet 412.
    c.execute(QStringLiteral("UPDATE TaskMaster SET Subject = 'Renew passport soon' WHERE TaskId = ?"), {id});

    SyncReport report;
    QVERIFY(syncOk(db, account, &report));
    // Sent 1 counts the send after the merge. The fresh copy counts once, as received or merged.
    QCOMPARE(report.sent, 1);
    QCOMPARE(report.received + report.merged, 1);
    const QString text = phone.show(href);
    QVERIFY2(text.contains(QStringLiteral("SUMMARY:Renew passport soon")), qPrintable(text));
    QVERIFY2(text.contains(QStringLiteral("DESCRIPTION:photos first")), qPrintable(text));
    QCOMPARE(localTask(db, QStringLiteral("Renew passport soon"))->notes, QStringLiteral("photos first"));
    // Still one object: the retried send replaced the copy and made no new one.
    QCOMPARE(phone.list()->size(), 1);
}

// No server: the sync says so, the change waits here, and the next sync
// sends it once.
void TestSyncEngine::offlineChangesWaitAndGoOnce()
{
    // Runs against the radicale server only.
    const Server account = server(QStringLiteral("radicale"));
    TestDatabase db;
    Connection &c = db.connection();
    const QUrl list = useNewList(db, account);
    QVERIFY(list.isValid());
    const qint64 id = db.addTask(QStringLiteral("Book flights"), QDate(2024, 5, 1));
    // The task is synced once before the offline changes.
    QVERIFY(syncOk(db, account));
    // Two changes wait here: an edit and a new task.
    c.execute(QStringLiteral("UPDATE TaskMaster SET Subject = 'Book trains' WHERE TaskId = ?"), {id});
    db.addTask(QStringLiteral("Pack"), QDate(2024, 5, 2));

    Server nobody = account;
    // Same account on a port taken from freePort, so no server answers there.
    nobody.url.setPort(ServerProcess::freePort());
    const SyncReport offline = sync(db, nobody);
    QVERIFY(!offline.ok);
    QVERIFY(!offline.problem.isEmpty());
    // The failed sync stores its problem as the account's last result.
    QCOMPARE(SyncAccountStore::read(c)->lastSyncResult, offline.problem);
    // The failed sync left both local changes as they were.
    QCOMPARE(localSubjects(db), (QStringList{QStringLiteral("Book trains"), QStringLiteral("Pack")}));

    SyncReport report;
    QVERIFY(syncOk(db, account, &report));
    // 2 is the edit to Book trains plus the new Pack.
    QCOMPARE(report.sent, 2);
    SecondDevice phone(list, account.user, account.password);
    QCOMPARE(serverSummaries(phone), (QStringList{QStringLiteral("Book trains"), QStringLiteral("Pack")}));
    QVERIFY(syncOk(db, account, &report));
    // What went out once is not sent again.
    QCOMPARE(report.sent, 0);
}

void TestSyncEngine::faultsSaidNothingLost_data()
{
    // Which fault the proxy plays during the faulty sync.
    QTest::addColumn<FaultProxy::Fault>("fault");
    // Passed to setFault with the fault: 3000 for the delay, above the 2000 ms request time-out of
    // the faulty sync; 1 and 2 for the cuts, which are named by the step they land before.
    QTest::addColumn<int>("amount");
    // A server that keeps answering so: the sync works around it.
    QTest::addColumn<bool>("lasting");
    // The faulty sync completes, leaving aside what it cannot read.
    QTest::addColumn<bool>("completes");
    // These rows fail the sync outright; the next good sync must then succeed.
    QTest::newRow("401") << FaultProxy::Fault::Answer401 << 0 << false << false;
    QTest::newRow("403") << FaultProxy::Fault::Answer403 << 0 << false << false;
    QTest::newRow("500") << FaultProxy::Fault::Answer500 << 0 << false << false;
    QTest::newRow("broken XML") << FaultProxy::Fault::MalformedXml << 0 << false << false;
    QTest::newRow("too slow") << FaultProxy::Fault::Delay << 3000 << false << false;
    QTest::newRow("cut before the fetch") << FaultProxy::Fault::CutAfter << 1 << false << false;
    QTest::newRow("cut before the sends") << FaultProxy::Fault::CutAfter << 2 << false << false;
    // The only row that completes: the unreadable object is skipped.
    QTest::newRow("broken iCalendar") << FaultProxy::Fault::MalformedIcal << 0 << false << true;
    // These rows keep misbehaving, and the sync still succeeds through them.
    QTest::newRow("no sync tokens") << FaultProxy::Fault::StripSyncToken << 0 << true << false;
    QTest::newRow("no sync-collection") << FaultProxy::Fault::SyncReport501 << 0 << true << false;
    QTest::newRow("no ETag headers") << FaultProxy::Fault::StripEtag << 0 << true << false;
}

// Changes on both sides meet a misbehaving server (through the proxy, with
// the 2 s time-out): the sync says what went wrong, nothing is lost, and
// the next good sync completes and both sides agree.
void TestSyncEngine::faultsSaidNothingLost()
{
    // Fetches the columns of the current row.
    QFETCH(FaultProxy::Fault, fault);
    QFETCH(int, amount);
    QFETCH(bool, lasting);
    QFETCH(bool, completes);
    const Server direct = server(QStringLiteral("radicale"));
    // The proxy sits in front of the radicale server's port. Syncs go through it, while list
    // set-up and the phone use the direct URL, so their requests are never faulted.
    FaultProxy proxy(m_radicale.port());
    Server account = direct;
    account.url = proxy.url();
    TestDatabase db;
    Connection &c = db.connection();
    const QUrl list = useNewList(db, direct);
    QVERIFY(list.isValid());
    const qint64 id = db.addTask(QStringLiteral("Clean gutters"), QDate(2024, 4, 6));
    // The first sync goes through the proxy before any fault is set.
    QVERIFY(syncOk(db, account));
    const QString href = SyncTaskStore::byTask(c, id)->href;
    SecondDevice phone(list, direct.user, direct.password);
    // Changes wait on both sides: a description and a new task on the phone, a subject edit and a
    // new task here.
    QVERIFY(phone.set(href, QStringLiteral("DESCRIPTION"), QStringLiteral("ladder in the shed")));
    QString roof;
    QVERIFY(phone.create(QStringLiteral("phone-roof"), QStringLiteral("Check roof"), &roof));
    QVERIFY(phone.set(roof, QStringLiteral("DUE"), QStringLiteral("20240406")));
    // The local subject edit, which must survive the faulty sync.
    c.execute(QStringLiteral("UPDATE TaskMaster SET Subject = 'Clean gutters twice' WHERE TaskId = ?"), {id});
    db.addTask(QStringLiteral("Buy gloves"), QDate(2024, 4, 7));

    proxy.setFault(fault, amount);
    // The faulty sync runs with a 2000 ms time-out per request.
    const SyncReport faulty = sync(db, account, false, 2000);
    // The Check roof object is the one the proxy garbles, and the faulty sync leaves it out.
    if (completes) {
        QVERIFY2(faulty.ok && faulty.skipped > 0, qPrintable(faulty.summary()));
        // What could not be read was left alone: nothing of it here yet.
        QVERIFY(!localSubjects(db).contains(QStringLiteral("Check roof")));
        proxy.setFault(FaultProxy::Fault::None);
        QVERIFY(syncOk(db, account));
    } else if (!lasting) {
        QVERIFY2(!faulty.ok, qPrintable(faulty.summary()));
        QVERIFY(!faulty.problem.isEmpty());
        proxy.setFault(FaultProxy::Fault::None);
        SyncReport good;
        QVERIFY(syncOk(db, account, &good));
    } else {
        QVERIFY2(faulty.ok, qPrintable(faulty.summary()));
    }
    // Every change from both sides is in place.
    const QStringList all = {QStringLiteral("Buy gloves"), QStringLiteral("Check roof"),
                             QStringLiteral("Clean gutters twice")};
    QCOMPARE(localSubjects(db), all);
    QCOMPARE(serverSummaries(phone), all);
    // The phone's description and the local subject are merged into one task.
    QCOMPARE(localTask(db, QStringLiteral("Clean gutters twice"))->notes, QStringLiteral("ladder in the shed"));
    // The merged text reached the server copy as well.
    QVERIFY(phone.show(href).contains(QStringLiteral("ladder in the shed")));
    SyncReport again;
    // After recovery, nothing is left for the sync after it.
    QVERIFY(syncOk(db, account, &again));
    QCOMPARE(again.sent + again.received + again.merged + again.deletedHere + again.deletedThere, 0);
}

// Where the server keeps sync tokens, a sync with nothing to do asks one
// small question.
void TestSyncEngine::nothingChangedIsOneRequest()
{
    // Runs against the radicale server only.
    const Server direct = server(QStringLiteral("radicale"));
    FaultProxy proxy(m_radicale.port());
    Server account = direct;
    account.url = proxy.url();
    TestDatabase db;
    // The list is made through the direct URL, so the proxy counts only sync requests.
    QVERIFY(useNewList(db, direct).isValid());
    db.addTask(QStringLiteral("Sweep"), QDate(2024, 4, 8));
    // The first sync sends Sweep and stores a sync token.
    QVERIFY(syncOk(db, account));
    // Requests are counted only from here.
    const int before = proxy.requests();
    SyncReport report;
    QVERIFY(syncOk(db, account, &report));
    // The quiet sync makes exactly one request through the proxy.
    QCOMPARE(proxy.requests() - before, 1);
}

// A first sync that would send more than a thousand new tasks asks first
// and changes nothing until the answer.
void TestSyncEngine::manyNewTasksAskedFirst()
{
    // Runs against the radicale server only.
    const Server account = server(QStringLiteral("radicale"));
    TestDatabase db;
    Connection &c = db.connection();
    const QUrl list = useNewList(db, account);
    QVERIFY(list.isValid());
    // One task above the engine's limit is the smallest count that must ask first.
    const int tasks = SyncEngine::uploadsWithoutAsking + 1;
    {
        // One transaction around all the inserts.
        Transaction transaction(c);
        for (int i = 0; i < tasks; ++i)
            db.addTask(QStringLiteral("Task %1").arg(i), QDate(2024, 6, 1).addDays(i % 30));
        transaction.commit();
    }
    // The unconfirmed first sync asks instead of sending.
    const SyncReport asked = sync(db, account);
    QVERIFY(asked.needsConfirmation);
    QVERIFY(!asked.ok);
    QCOMPARE(asked.toUpload, tasks);
    // Asking writes no sync rows here and sends nothing to the server.
    QVERIFY(SyncTaskStore::isEmpty(c));
    SecondDevice phone(list, account.user, account.password);
    QCOMPARE(phone.list()->size(), 0);

    // The same sync, confirmed, sends every task.
    const SyncReport sent = sync(db, account, true);
    QVERIFY2(sent.ok, qPrintable(sent.summary()));
    QCOMPARE(sent.sent, tasks);
    QCOMPARE(phone.list()->size(), tasks);
}

// A file put back from a backup starts over: tasks meet by UID, and one
// deleted here since is not deleted on the server but comes back.
void TestSyncEngine::afterRestoreNothingDeleted()
{
    // Runs against the radicale server only.
    const Server account = server(QStringLiteral("radicale"));
    TestDatabase db;
    Connection &c = db.connection();
    const QUrl list = useNewList(db, account);
    QVERIFY(list.isValid());
    const qint64 first = db.addTask(QStringLiteral("Fix bike"), QDate(2024, 5, 3));
    db.addTask(QStringLiteral("Oil chain"), QDate(2024, 5, 4));
    // Both tasks reach the server.
    QVERIFY(syncOk(db, account));
    // Deleted here after the sync. With the sync state kept, this would go to the server as a
    // delete.
    TaskWriter::remove(c, {first});
    // Forgets the sync state, as when a file is restored. The next sync works like a first one and
    // pairs tasks by UID.
    SyncAccountStore::startOver(c);

    SyncReport report;
    QVERIFY(syncOk(db, account, &report));
    // Nothing is deleted on the server; Fix bike is received back instead.
    QCOMPARE(report.deletedThere, 0);
    const QStringList both = {QStringLiteral("Fix bike"), QStringLiteral("Oil chain")};
    QCOMPARE(localSubjects(db), both);
    SecondDevice phone(list, account.user, account.password);
    // Both tasks are still on the server.
    QCOMPARE(serverSummaries(phone), both);
}

// dayloom --sync without a window: the account given once is kept for the
// file, the password never comes from the command line itself.
void TestSyncEngine::commandLine()
{
    // Runs against the radicale server only.
    const Server account = server(QStringLiteral("radicale"));
    TestDatabase db; // for a new list of its own
    // The URL of the new list that the program will be given.
    const QUrl list = useNewList(db, account);
    QVERIFY(list.isValid());
    // The program gets a fresh database of its own.
    Program program;
    {
        // Opens the program's database and inserts Mow lawn with the lowest category and status
        // ids. The connection's scope ends before any run.
        Connection c = Connection::open(program.databasePath());
        c.execute(QStringLiteral("INSERT INTO TaskMaster (Subject, StartDate, DueDate, CategoryId, StatusId, Reminder)"
                                 " SELECT 'Mow lawn', '2024-05-01', '2024-05-01', min(CategoryId),"
                                 " (SELECT min(StatusId) FROM StatusMaster), 'Off' FROM CategoryMaster"));
    }
    // The password as one line of standard input.
    const QByteArray password = account.password.toUtf8() + '\n';
    const QString url = list.toString();
    const QString user = account.user;
    // URLs that carry credentials inside them, which the program must refuse.
    QUrl withPassword = list;
    withPassword.setUserName(user);
    withPassword.setPassword(account.password);
    QUrl withUser = list;
    withUser.setUserName(user);

    // One run: its arguments, its standard input, the exit code expected, and the text expected in
    // standard output on exit code 0, or in standard error otherwise.
    struct Case
    {
        const char *name;
        QStringList arguments;
        QByteArray input;
        int exitCode;
        QString says; // in the output, or the error when it fails
    };
    // The cases run in order against one folder. The first runs before any account exists. The
    // list-URL case stores the account, which the last two cases use. In this table, 2 is a
    // refused command line and 1 a failed sync.
    const QList<Case> cases = {
        {"no account yet", {"--sync"}, {}, 1, "no sync account"},
        {"plain http elsewhere", {"--sync", "http://dav.example.com/", "--user", user}, {}, 2, "https"},
        {"password in the URL", {"--sync", withPassword.toString(), "--user", user, "--password-stdin"}, password, 2,
         "the password on standard input with --password-stdin"},
        {"user name in the URL", {"--sync", withUser.toString(), "--password-stdin"}, password, 2,
         "the user name with --user"},
        {"unknown word", {"--sync", url, "--color"}, {}, 2, "unknown word"},
        {"wrong password", {"--sync", url, "--user", user, "--password-stdin"}, "wrong\n", 1, ""},
        {"list URL and password", {"--sync", url, "--user", user, "--password-stdin"}, password, 0, "Sent 1, received 0"},
        {"the account kept, no keychain", {"--sync"}, {}, 1,
         "not kept on this computer: it has no keychain, so Dayloom keeps a password only until it ends. Give it on "
         "standard input with --password-stdin"},
        {"the account kept", {"--sync", "--password-stdin"}, password, 0, "Sent 0, received 0"},
    };
    // Each case runs as a new process on the same folder.
    for (const Case &c : cases) {
        const Program::Ran ran = program.run(c.arguments, c.input);
        const QString shown = QLatin1String(c.name) + QStringLiteral(": ") + ran.out + ran.err;
        // The message names the case and shows everything it printed.
        QVERIFY2(ran.exitCode == c.exitCode, qPrintable(shown));
        // "wrong password" expects empty text, which any error output contains, so only its exit
        // code counts.
        QVERIFY2((c.exitCode == 0 ? ran.out : ran.err).contains(c.says), qPrintable(shown));
        // The password is never repeated.
        QVERIFY2(!shown.contains(account.password), qPrintable(shown));
    }
    // One object on the list: Mow lawn was sent once by the list-URL case, and the last case sent
    // 0.
    SecondDevice phone(list, account.user, account.password);
    QCOMPARE(serverSummaries(phone), QStringList{QStringLiteral("Mow lawn")});
}

// Runs the tests under a QCoreApplication, with no GUI application.
QTEST_GUILESS_MAIN(TestSyncEngine)
#include "tst_syncengine.moc"
