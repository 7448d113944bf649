// Two databases and Python's caldav on one Radicale task list through a long
// run of random changes on all three and syncs at random points: at the end
// every side holds the same tasks, field by field, and no UID twice. Also:
// a sync with nothing changed asks the server once.
//   DAYLOOM_SOAK_SEED=N repeats a run; DAYLOOM_SOAK_OPS=N sets its length.
#include "AwaitResult.h"
#include "FaultProxy.h"
#include "SecondDevice.h"
#include "ServerProcess.h"
#include "TestDatabase.h"
#include "ical/IcalPtr.h"
#include "ical/IcsExport.h"
#include "ical/VtodoFields.h"
#include "ical/VtodoMapping.h"
#include "store/DateText.h"
#include "store/DbError.h"
#include "store/TaskWriter.h"
#include "sync/CalDavClient.h"
#include "sync/SyncAccountStore.h"
#include "sync/SyncEngine.h"

#include <QRandomGenerator>
#include <QTest>

namespace {

// Each client gives up on a single request after this long. syncLimitMs bounds a whole sync, after
// which syncOnce reports it as unfinished.
constexpr int requestTimeoutMs = 10000;
constexpr int syncLimitMs = 120000;
// Rounds of syncing both databases at the end before they must agree.
constexpr int settleRounds = 6;
// A fixed clock handed to every sync engine and export here, so time-dependent output does not
// follow the real time.
const QDateTime wallNow(QDate(2024, 3, 7), QTime(9, 0));

struct Server
{
    QUrl url;
    QString user;
    QString password;
};

using Fields = QMap<QString, QString>;
using ByUid = QMap<QString, Fields>;

// The client is parented to PARENT, so it is deleted with the caller's local owner object when the
// helper returns.
CalDavClient *newClient(const Server &server, QObject *parent)
{
    auto *client = new CalDavClient(parent);
    client->setAccount(server.url, server.user, server.password);
    client->setTimeoutMs(requestTimeoutMs);
    return client;
}

// Runs one full sync of CONNECTION against the list stored in it. A sync that does not call back
// within syncLimitMs yields a report whose problem says it did not finish.
SyncReport syncOnce(Connection &connection, const Server &server)
{
    QObject owner;
    CalDavClient *client = newClient(server, &owner);
    SyncEngine engine(connection, *client, [] { return wallNow; });
    SyncReport none;
    none.problem = QStringLiteral("the sync did not finish");
    return awaitResult<SyncReport>([&](auto done) { engine.run(done); }, syncLimitMs).value_or(none);
}

// Skipped and undelivered entries are not counted, so a report showing only those counts as no
// change when settling.
int changesOf(const SyncReport &report)
{
    return report.sent + report.received + report.merged + report.deletedHere + report.deletedThere;
}

// A new task list on SERVER, chosen for each of DATABASES; its URL.
QUrl useNewList(const QList<Connection *> &databases, const Server &server, const QString &name)
{
    // Discovery yields the calendar home, where the list is made. Any failure returns an empty
    // URL, which callers reject through isValid.
    QObject owner;
    CalDavClient *client = newClient(server, &owner);
    const auto found = awaitResult<Discovery>([&](auto done) { client->discover(done); });
    if (!found || !found->error.ok())
        return {};
    const auto made = awaitResult<CreatedList>([&](auto done) { client->makeList(found->calendarHome, name, done); });
    if (!made || !made->error.ok())
        return {};
    // Every database gets the same account, so later syncs of any of them use this one list.
    SyncAccount account;
    account.serverUrl = server.url.toString();
    account.userName = server.user;
    account.listHref = made->list.href;
    account.listName = name;
    for (Connection *connection : databases)
        SyncAccountStore::write(*connection, account);
    // The href is resolved against the server URL, giving the absolute list URL that the second
    // device is opened with.
    return server.url.resolved(QUrl(made->list.href));
}

// Every task here by UID, as the sync compares them; DUPLICATES counts a UID
// met twice.
ByUid localTasks(Connection &connection, int *duplicates)
{
    ByUid tasks;
    // The tasks are taken through the same export and field mapping the sync compares with, so
    // local and server fields come out in one form.
    for (const VtodoTask &task : IcsExport::tasks(connection, std::nullopt, wallNow)) {
        // The shared counter is bumped before insert overwrites the entry, so a repeated UID keeps
        // its later copy but is still reported.
        if (tasks.contains(task.uid))
            ++*duplicates;
        tasks.insert(task.uid, VtodoFields::of(task));
    }
    return tasks;
}

// Every task on the list by UID, read through the CalDAV client; nothing
// when the server cannot be read.
std::optional<ByUid> serverTasks(const Server &server, const QString &listHref, int *duplicates)
{
    QObject owner;
    CalDavClient *client = newClient(server, &owner);
    // The changed entries of this call are taken as the whole list, and all their hrefs are
    // fetched in one request.
    const auto listing = awaitResult<Changes>([&](auto done) { client->changesSince(listHref, {}, {}, done); });
    if (!listing || !listing->error.ok())
        return std::nullopt;
    QStringList hrefs;
    for (const ObjectVersion &version : listing->changed)
        hrefs << version.href;
    const auto fetched = awaitResult<FetchedObjects>([&](auto done) { client->fetch(listHref, hrefs, done); });
    if (!fetched || !fetched->error.ok())
        return std::nullopt;
    ByUid tasks;
    for (const CalendarObject &object : fetched->objects) {
        IcalComponentPtr calendar;
        icalcomponent *vtodo = VtodoFields::firstVtodo(object.calendarData, calendar);
        // An object without a VTODO, or one that does not map to a task, fails the whole read, and
        // the test's has_value check then fails.
        if (!vtodo)
            return std::nullopt;
        VtodoMapping::ReadContext context;
        context.calendar = calendar.get();
        const VtodoMapping::ReadResult read = VtodoMapping::fromVtodo(vtodo, context);
        if (!read.task)
            return std::nullopt;
        if (tasks.contains(read.task->uid))
            ++*duplicates;
        tasks.insert(read.task->uid, VtodoFields::of(*read.task));
    }
    return tasks;
}

// Where two sides differ, a few UIDs at most, with their fields.
QString difference(const QString &nameA, const ByUid &a, const QString &nameB, const ByUid &b)
{
    QStringList lines;
    // Takes the union of UIDs on both sides. The contains comparison is needed because value()
    // gives an empty map for a missing UID, which would otherwise equal a task stored with no
    // fields.
    QStringList uids = a.keys() + b.keys();
    uids.removeDuplicates();
    for (const QString &uid : std::as_const(uids)) {
        if (a.value(uid) == b.value(uid) && a.contains(uid) == b.contains(uid))
            continue;
        const auto show = [&uid](const QString &name, const ByUid &side) {
            if (!side.contains(uid))
                return QStringLiteral("  %1: (none)").arg(name);
            QStringList fields;
            for (auto it = side[uid].cbegin(); it != side[uid].cend(); ++it)
                fields << it.key() + QLatin1Char('=') + it.value();
            return QStringLiteral("  %1: %2").arg(name, fields.join(QStringLiteral("; ")));
        };
        lines << uid << show(nameA, a) << show(nameB, b);
        // Each differing UID adds three lines, so output stops after the fifth one.
        if (lines.size() >= 15)
            break;
    }
    return lines.join(QLatin1Char('\n'));
}

// The random run: what each step did, for the report of a failure.
class Soak
{
public:
    // The databases and the second device are borrowed through pointers and a reference, so they
    // must outlive the Soak. The same seed repeats the same sequence of steps.
    Soak(quint32 seed, Server server, QList<TestDatabase *> databases, SecondDevice &phone)
        : m_random(seed)
        , m_server(std::move(server))
        , m_databases(std::move(databases))
        , m_phone(phone)
    {
    }

    // Runs OPERATIONS random steps; false with the reason in problem() when
    // a sync or the second device fails.
    bool run(int operations);
    const QStringList &journal() const { return m_journal; }
    QString problem() const { return m_problem; }
    int syncs() const { return m_syncs; }
    // What the syncs during the run did, summed.
    const SyncReport &totals() const { return m_totals; }

private:
    bool changeHere(int op, TestDatabase &db, QChar name);
    bool flushPhone();
    void changeOnPhone(int op);
    bool sync(int index);
    // One of 120 consecutive days starting 1 March 2024.
    QDate randomDate() { return QDate(2024, 3, 1).addDays(m_random.bounded(120)); }
    std::optional<qint64> pickTask(Connection &connection);
    // A four-digit running number keeps subjects unique, followed by the side letter and the step.
    // For example, the fifth task, made by a at step 12, is "T0005 a12".
    QString nextSubject(QChar name, int op) { return QStringLiteral("T%1 %2%3").arg(++m_tasks, 4, 10, QLatin1Char('0')).arg(name).arg(op); }

    QRandomGenerator m_random;
    Server m_server;
    QList<TestDatabase *> m_databases;
    SecondDevice &m_phone;
    // Commands for the second device that wait for the next flush, each as a list of words.
    QList<QStringList> m_phoneQueue;
    QStringList m_journal;
    QString m_problem;
    int m_tasks = 0;
    int m_syncs = 0;
    SyncReport m_totals;
};

bool Soak::run(int operations)
{
    for (int op = 0; op < operations; ++op) {
        // Ranges of the roll: 0–33 changes the first database, 34–67 the second, and 68–87 queues
        // a phone change. 88–99 sends the queued phone changes, then syncs the first database for
        // 88–93 or the second for 94–99.
        const int roll = int(m_random.bounded(100));
        bool ok = true;
        if (roll < 34)
            ok = changeHere(op, *m_databases[0], QLatin1Char('a'));
        else if (roll < 68)
            ok = changeHere(op, *m_databases[1], QLatin1Char('b'));
        else if (roll < 88)
            changeOnPhone(op);
        else
            ok = flushPhone() && sync(roll < 94 ? 0 : 1);
        if (!ok)
            return false;
    }
    // Phone changes queued after the last sync step are sent, so the settle rounds see them.
    return flushPhone();
}

std::optional<qint64> Soak::pickTask(Connection &connection)
{
    // In subject order: the same run picks the same task whatever its key.
    const ResultSet rows = connection.query(QStringLiteral("SELECT TaskId FROM TaskMaster ORDER BY Subject, TaskId"));
    if (rows.rowCount() == 0)
        return std::nullopt;
    // A random index into the ordered rows; with 5 tasks, bounded(5) gives 0 to 4.
    return rows.value(int(m_random.bounded(rows.rowCount())), 0).toLongLong();
}

// One change in DB, through the store code or as another program would
// write it with plain SQL.
bool Soak::changeHere(int op, TestDatabase &db, QChar name)
{
    Connection &c = db.connection();
    // Ranges of kind: under 18 adds a task, 18–35 edits the subject, 36–49 the notes, 50–65 the
    // status, 66–73 the due date, 74–79 the reminder, 80–85 the category, and the rest delete.
    const int kind = int(m_random.bounded(100));
    // Each step has an even chance of going through the writer or through raw SQL.
    const bool plainSql = m_random.bounded(2) == 0;
    try {
        if (kind < 18) {
            const QString subject = nextSubject(name, op);
            const QDate due = randomDate();
            const QStringList categories = {QStringLiteral("Work"), QStringLiteral("Home"),
                                            QStringLiteral("Personal")};
            const QString category = categories[int(m_random.bounded(3))];
            if (plainSql) {
                // Raw inserts get Not Started, a reminder of 'Off' and no notes. The writer path
                // uses In Progress and notes, so differently shaped rows reach the sync.
                c.execute(QStringLiteral("INSERT INTO TaskMaster (Subject, StartDate, DueDate, CategoryId, StatusId,"
                                         " Reminder) VALUES (?, ?, ?, ?, ?, 'Off')"),
                          {subject, DateText::toStored(due), DateText::toStored(due), db.categoryId(category),
                           db.statusId(QStringLiteral("Not Started"))});
            } else {
                TaskRecord record;
                record.subject = subject;
                record.dueDate = due;
                record.startDate = due;
                record.statusId = db.statusId(QStringLiteral("In Progress"));
                record.categoryId = db.categoryId(category);
                record.notes = QStringLiteral("made on %1").arg(name);
                TaskWriter::insert(c, record);
            }
            m_journal << QStringLiteral("%1 %2: add '%3' due %4%5").arg(op).arg(name).arg(subject,
                due.toString(Qt::ISODate), plainSql ? QStringLiteral(" (sql)") : QString());
            return true;
        }
        // Every kind other than an add works on an existing task. The task is read back whole, so
        // the writer path can rewrite it with one field changed.
        const std::optional<qint64> id = pickTask(c);
        if (!id) {
            m_journal << QStringLiteral("%1 %2: nothing to change").arg(op).arg(name);
            return true;
        }
        const ResultSet row = c.query(QStringLiteral("SELECT Subject, StartDate, DueDate, CategoryId, StatusId, Notes"
                                                     " FROM TaskMaster WHERE TaskId = ?"),
                                      {*id});
        const QString subject = row.value(0, 0).toString();
        TaskRecord record;
        record.subject = subject;
        record.startDate = DateText::parseStoredDate(row.value(0, 1).toString());
        record.dueDate = DateText::parseStoredDate(row.value(0, 2).toString());
        record.categoryId = row.value(0, 3).toInt();
        record.statusId = row.value(0, 4).toInt();
        record.notes = row.value(0, 5).toString();
        // Only the newest reminder row (highest ReminderId) goes into the record, so a writer
        // update carries the current reminder over.
        const ResultSet reminder = c.query(QStringLiteral("SELECT ReminderType, ReminderDateTime FROM ReminderMaster"
                                                          " WHERE TaskId = ? ORDER BY ReminderId DESC LIMIT 1"),
                                           {*id});
        if (!reminder.isEmpty()) {
            record.reminder = true;
            record.reminderType = reminder.value(0, 0).toString();
            record.reminderAt = DateText::parseStored(reminder.value(0, 1).toString());
        }
        QString what;
        QString column;
        QVariant value;
        if (kind < 36) {
            // The first word, the T number, is kept so subjects stay unique. "T0005 a12" edited by
            // b at step 40 becomes "T0005 b40".
            record.subject = subject.section(QLatin1Char(' '), 0, 0) + QStringLiteral(" %1%2").arg(name).arg(op);
            what = QStringLiteral("subject '%1'").arg(record.subject);
            column = QStringLiteral("Subject");
            value = record.subject;
        } else if (kind < 50) {
            // One time in four the notes are cleared, and the raw SQL path then writes NULL
            // instead of an empty string.
            record.notes = m_random.bounded(4) == 0 ? QString() : QStringLiteral("note %1%2").arg(name).arg(op);
            what = QStringLiteral("notes '%1'").arg(record.notes);
            column = QStringLiteral("Notes");
            value = record.notes.isEmpty() ? QVariant() : QVariant(record.notes);
        } else if (kind < 66) {
            // The status toggles: a Completed task goes back to Not Started, and any other status
            // becomes Completed.
            const bool completed = record.statusId == db.statusId(QStringLiteral("Completed"));
            const QString status = completed ? QStringLiteral("Not Started") : QStringLiteral("Completed");
            record.statusId = db.statusId(status);
            what = QStringLiteral("status %1").arg(status);
            column = QStringLiteral("StatusId");
            value = record.statusId;
        } else if (kind < 74) {
            record.dueDate = randomDate();
            what = QStringLiteral("due %1").arg(record.dueDate.toString(Qt::ISODate));
            column = QStringLiteral("DueDate");
            value = DateText::toStored(record.dueDate);
        } else if (kind < 80) {
            // Through the store code only: a reminder is two tables.
            record.reminder = !record.reminder;
            record.reminderType = QStringLiteral("Once");
            // The reminder is set on the due date at 08:00 plus 0 to 7 quarter hours, so between
            // 08:00 and 09:45.
            record.reminderAt = QDateTime(record.dueDate, QTime(8, 0).addSecs(60 * 15 * int(m_random.bounded(8))));
            TaskWriter::update(c, *id, record);
            m_journal << QStringLiteral("%1 %2: '%3' reminder %4").arg(op).arg(name).arg(subject,
                record.reminder ? record.reminderAt.toString(Qt::ISODate) : QStringLiteral("off"));
            return true;
        } else if (kind < 86) {
            const QStringList categories = {QStringLiteral("Work"), QStringLiteral("Home"), QStringLiteral("Errands")};
            const QString category = categories[int(m_random.bounded(3))];
            record.categoryId = db.categoryId(category);
            what = QStringLiteral("category %1").arg(category);
            column = QStringLiteral("CategoryId");
            value = record.categoryId;
        } else {
            if (plainSql)
                c.execute(QStringLiteral("DELETE FROM TaskMaster WHERE TaskId = ?"), {*id});
            else
                TaskWriter::remove(c, {*id});
            m_journal << QStringLiteral("%1 %2: delete '%3'%4").arg(op).arg(name).arg(subject,
                plainSql ? QStringLiteral(" (sql)") : QString());
            return true;
        }
        if (plainSql)
            c.execute(QStringLiteral("UPDATE TaskMaster SET %1 = ? WHERE TaskId = ?").arg(column), {value, *id});
        else
            TaskWriter::update(c, *id, record);
        m_journal << QStringLiteral("%1 %2: '%3' %4%5").arg(op).arg(name).arg(subject, what,
            plainSql ? QStringLiteral(" (sql)") : QString());
        return true;
    } catch (const DbError &error) {
        // A database error ends the run, with the step and side named in problem().
        m_problem = QStringLiteral("step %1 in %2: %3").arg(op).arg(name).arg(QString::fromUtf8(error.what()));
        return false;
    }
}

// One change on the server, queued until the next sync: the second device
// runs its changes in one process.
void Soak::changeOnPhone(int op)
{
    const int kind = int(m_random.bounded(100));
    // Edits name their target as "@" followed by a random number from 0 to 999999, not as a UID.
    const QString pick = QStringLiteral("@%1").arg(m_random.bounded(1000000));
    QStringList command;
    if (kind < 18) {
        // With a due date: without one it is no task here, and stays on the server only.
        command = {QStringLiteral("create"), QStringLiteral("phone-%1").arg(op), nextSubject(QLatin1Char('p'), op),
                   randomDate().toString(QStringLiteral("yyyyMMdd"))};
    } else if (kind < 36) {
        command = {QStringLiteral("edit"), pick, QStringLiteral("%p p%1").arg(op)};
    } else if (kind < 50) {
        const QString notes = m_random.bounded(4) == 0 ? QString() : QStringLiteral("note p%1").arg(op);
        command = {QStringLiteral("set"), pick, QStringLiteral("DESCRIPTION"), notes};
    } else if (kind < 66) {
        const QString status = m_random.bounded(2) == 0 ? QStringLiteral("COMPLETED") : QStringLiteral("NEEDS-ACTION");
        command = {QStringLiteral("set"), pick, QStringLiteral("STATUS"), status};
    } else if (kind < 74) {
        command = {QStringLiteral("set"), pick, QStringLiteral("DUE"), randomDate().toString(QStringLiteral("yyyyMMdd"))};
    } else if (kind < 84) {
        // One the databases do not have yet now and then: it is made there.
        const QStringList categories = {QStringLiteral("Work"), QStringLiteral("Errands"), QStringLiteral("Garden")};
        command = {QStringLiteral("set"), pick, QStringLiteral("CATEGORIES"), categories[int(m_random.bounded(3))]};
    } else {
        command = {QStringLiteral("delete"), pick};
    }
    // Now and then as a client that leaves LAST-MODIFIED as it was.
    if (command.first() != QStringLiteral("create") && m_random.bounded(3) == 0)
        command.prepend(QStringLiteral("unstamped"));
    // The command is journaled when queued; the answers are journaled when flushPhone sends the
    // batch.
    m_journal << QStringLiteral("%1 p: %2").arg(op).arg(command.join(QLatin1Char(' ')));
    m_phoneQueue << command;
}

bool Soak::flushPhone()
{
    if (m_phoneQueue.isEmpty())
        return true;
    // All queued commands go in one call. The queue is cleared before the result is checked, so it
    // is empty after a failure too.
    const std::optional<QStringList> answers = m_phone.batch(m_phoneQueue);
    m_phoneQueue.clear();
    if (!answers) {
        m_problem = QStringLiteral("the second device failed: ") + m_phone.error();
        return false;
    }
    for (const QString &answer : *answers) {
        // Any answer beginning with "error" fails the run, with that answer as the problem.
        if (answer.startsWith(QStringLiteral("error"))) {
            m_problem = QStringLiteral("the second device failed: ") + answer;
            return false;
        }
    }
    m_journal << QStringLiteral("   p: %1").arg(answers->join(QStringLiteral(" | ")));
    return true;
}

bool Soak::sync(int index)
{
    // Counts attempts, a failed sync included, so the failure message numbers the sync that
    // failed.
    ++m_syncs;
    const SyncReport report = syncOnce(m_databases[index]->connection(), m_server);
    // Only the five change counts are summed; the other fields of m_totals keep their initial
    // values.
    m_totals.sent += report.sent;
    m_totals.received += report.received;
    m_totals.merged += report.merged;
    m_totals.deletedHere += report.deletedHere;
    m_totals.deletedThere += report.deletedThere;
    // The index becomes the side letter: 'a' for 0, 'b' for 1.
    m_journal << QStringLiteral("   sync %1: %2").arg(QChar(QLatin1Char(char('a' + index))), report.summary());
    if (!report.ok)
        m_problem = QStringLiteral("sync %1 failed: %2").arg(m_syncs).arg(report.summary());
    return report.ok;
}

quint32 seedFromEnvironment()
{
    bool ok = false;
    // A value that does not parse as an unsigned number falls back to a fresh system random seed.
    // The test prints that seed so the run can be repeated.
    const quint32 seed = qEnvironmentVariable("DAYLOOM_SOAK_SEED").toUInt(&ok);
    return ok ? seed : QRandomGenerator::system()->generate();
}

} // namespace

class TestSyncSoak : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void randomChangesEverywhereEndEqual();
    void nothingChangedAsksOnce_data();
    void nothingChangedAsksOnce();

private:
    Server radicale() const { return {m_radicale.url(), RadicaleServer::user, RadicaleServer::password}; }

    // Both servers are started once for all tests in initTestCase and stopped in cleanupTestCase.
    RadicaleServer m_radicale;
    XandikosServer m_xandikos;
    // Printed when a test fails.
    QString m_seedLine;
    // The run's journal plus the settle lines, printed by cleanup when the test fails.
    QStringList m_journal;
};

void TestSyncSoak::initTestCase()
{
    QVERIFY2(m_radicale.start(), qPrintable(m_radicale.problem()));
    QVERIFY2(m_xandikos.start(), qPrintable(m_xandikos.problem()));
}

void TestSyncSoak::cleanupTestCase()
{
    m_radicale.stop();
    m_xandikos.stop();
}

void TestSyncSoak::cleanup()
{
    // Only a failed test that set a seed line prints, so a failure in nothingChangedAsksOnce
    // prints no journal. Both are cleared after every test.
    if (QTest::currentTestFailed() && !m_seedLine.isEmpty()) {
        for (const QString &line : std::as_const(m_journal))
            qInfo("%s", qPrintable(line));
        qInfo("%s", qPrintable(m_seedLine));
    }
    m_seedLine.clear();
    m_journal.clear();
}

// Adds, edits of each mapped field, completions and deletions in either
// database (through the store code or plain SQL) and on the second device,
// with syncs of either database between them; then both are synced until
// nothing moves, and all three sides hold the same tasks.
void TestSyncSoak::randomChangesEverywhereEndEqual()
{
    const quint32 seed = seedFromEnvironment();
    bool opsGiven = false;
    const int operations = qEnvironmentVariable("DAYLOOM_SOAK_OPS").toInt(&opsGiven);
    m_seedLine = QStringLiteral("seed %1: repeat with DAYLOOM_SOAK_SEED=%1").arg(seed);
    qInfo("%s", qPrintable(m_seedLine));
    const Server server = radicale();
    TestDatabase first;
    TestDatabase second;
    const QUrl list = useNewList({&first.connection(), &second.connection()}, server, QStringLiteral("soak"));
    QVERIFY(list.isValid());
    // The list's href as useNewList stored it, used to read the server directly after settling.
    const QString listHref = SyncAccountStore::read(first.connection())->listHref;
    SecondDevice phone(list, server.user, server.password);

    Soak soak(seed, server, {&first, &second}, phone);
    // 1000 steps unless DAYLOOM_SOAK_OPS gives a positive number.
    const bool ran = soak.run(opsGiven && operations > 0 ? operations : 1000);
    // The journal is copied before the check, so a failed run still prints its steps in cleanup.
    m_journal = soak.journal();
    QVERIFY2(ran, qPrintable(soak.problem()));

    int rounds = 0;
    bool settled = false;
    // Each round syncs the first database, then the second. Settling ends at the first round in
    // which neither moves anything, after at most settleRounds rounds.
    while (!settled && rounds < settleRounds) {
        ++rounds;
        const SyncReport a = syncOnce(first.connection(), server);
        const SyncReport b = syncOnce(second.connection(), server);
        m_journal << QStringLiteral("   settle a: %1").arg(a.summary()) << QStringLiteral("   settle b: %1").arg(b.summary());
        QVERIFY2(a.ok && b.ok, qPrintable(a.summary() + QLatin1Char(' ') + b.summary()));
        settled = changesOf(a) + changesOf(b) == 0;
    }
    QVERIFY2(settled, "the databases still change after every round of syncs");
    qInfo("%d syncs during the run (%s), settled in %d rounds", soak.syncs(), qPrintable(soak.totals().summary()),
          rounds);

    // One counter is shared across all three reads, so a UID repeated on any side fails the test.
    int duplicates = 0;
    const ByUid a = localTasks(first.connection(), &duplicates);
    const ByUid b = localTasks(second.connection(), &duplicates);
    const std::optional<ByUid> there = serverTasks(server, listHref, &duplicates);
    QVERIFY(there.has_value());
    QCOMPARE(duplicates, 0);
    QVERIFY2(a == b, qPrintable(difference(QStringLiteral("first"), a, QStringLiteral("second"), b)));
    // Since the databases equal each other and the server equals the first, all three sides agree.
    QVERIFY2(*there == a, qPrintable(difference(QStringLiteral("server"), *there, QStringLiteral("first"), a)));
    // The second device reads the same list: every UID once, the same subjects.
    const std::optional<QList<SecondDevice::Entry>> entries = phone.list();
    QVERIFY2(entries.has_value(), qPrintable(phone.error()));
    QStringList uids;
    QStringList subjects;
    for (const SecondDevice::Entry &entry : *entries) {
        uids << entry.uid;
        subjects << entry.summary;
    }
    uids.sort();
    QStringList expectedSubjects;
    for (const Fields &fields : a)
        expectedSubjects << fields.value(QStringLiteral("SUMMARY"));
    subjects.sort();
    expectedSubjects.sort();
    // QMap keys come sorted, so the sorted UIDs from the second device must match the database's
    // UIDs exactly, with none twice.
    QCOMPARE(uids, QStringList(a.keys()));
    QCOMPARE(subjects, expectedSubjects);
    int alarms = 0;
    // The reminder count only feeds the log line below.
    for (const Fields &fields : a)
        alarms += fields.value(QStringLiteral("VALARM")).isEmpty() ? 0 : 1;
    qInfo("%d tasks at the end, %d with a reminder", int(a.size()), alarms);
}

void TestSyncSoak::nothingChangedAsksOnce_data()
{
    QTest::addColumn<QString>("serverName");
    QTest::newRow("radicale") << QStringLiteral("radicale");
    QTest::newRow("xandikos") << QStringLiteral("xandikos");
}

// With sync tokens, a sync that finds nothing changed on either side sends
// one request, the sync-collection report, and nothing else.
void TestSyncSoak::nothingChangedAsksOnce()
{
    QFETCH(QString, serverName);
    const bool isRadicale = serverName == QStringLiteral("radicale");
    // Xandikos is reached without a user name or password.
    const Server server = isRadicale ? radicale() : Server{m_xandikos.url(), {}, {}};
    TestDatabase db;
    const QUrl list = useNewList({&db.connection()}, server, QStringLiteral("quiet"));
    QVERIFY(list.isValid());
    // 20 tasks due on consecutive days from 10 March 2024, which the first sync must all send.
    for (int i = 0; i < 20; ++i)
        db.addTask(QStringLiteral("Task %1").arg(i), QDate(2024, 3, 10).addDays(i));
    SyncReport report = syncOnce(db.connection(), server);
    QVERIFY2(report.ok, qPrintable(report.summary()));
    QCOMPARE(report.sent, 20);

    // The proxy forwards to the same server and counts requests. A second sync through it must
    // move nothing and make exactly one request.
    FaultProxy proxy(isRadicale ? m_radicale.port() : m_xandikos.port());
    report = syncOnce(db.connection(), {proxy.url(), server.user, server.password});
    QVERIFY2(report.ok, qPrintable(report.summary()));
    QCOMPARE(changesOf(report), 0);
    QCOMPARE(proxy.requests(), 1);

    // One task changed here: the report, then its PUT.
    db.connection().execute(QStringLiteral("UPDATE TaskMaster SET Subject = 'Task 0 moved' WHERE Subject = 'Task 0'"));
    report = syncOnce(db.connection(), {proxy.url(), server.user, server.password});
    QVERIFY2(report.ok, qPrintable(report.summary()));
    QCOMPARE(report.sent, 1);
    // The count is cumulative: the earlier sync made one request, and this sync added two.
    QCOMPARE(proxy.requests(), 3);
}

QTEST_GUILESS_MAIN(TestSyncSoak)
#include "tst_syncsoak.moc"
