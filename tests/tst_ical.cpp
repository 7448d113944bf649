/*
 * Checks iCalendar export and import of tasks against throwaway test databases: tasks are added
 * with TestDatabase helpers, exported by IcsExport, read back by IcsImport into a second database
 * and compared field by field through fieldsOf and describe. Other cases feed files of other
 * programs and broken bytes, compare reading a VTODO at a time with reading the whole tree, check
 * the dates a sync patches into a server's copy, and follow the TaskIdentity table through plain
 * SQL, undo, backup and restore. main sets TZ to Europe/Berlin before the application starts, so
 * every expected local date and time here is Berlin's, one hour ahead of UTC in winter.
 */
#include "IcalTexts.h"
#include "TestDatabase.h"
#include "ical/CalendarPieces.h"
#include "ical/IcalPtr.h"
#include "ical/IcsExport.h"
#include "ical/IcsImport.h"
#include "ical/VtodoFields.h"
#include "ical/VtodoMapping.h"
#include "platform/AppIdentity.h"
#include "store/DatabaseBackup.h"
#include "store/DateText.h"
#include "store/TaskIdentity.h"
#include "store/TaskRows.h"
#include "store/TaskWriter.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

using IcalTexts::calendarOf;
using IcalTexts::vtodo;

namespace {

// The moment every export here takes as now, a Berlin wall-clock time; reminder rows before it
// count as past, independent of when the test runs.
const QDateTime exportNow = DateText::wallClock(QDate(2024, 1, 1), QTime(8, 0));
// Written as the DTSTAMP of exported tasks: 07:00 UTC is the same instant as exportNow's 08:00 in
// Berlin in winter, and independentReader reads it back as 2024-01-01T07:00:00.
const QDateTime stamp(QDate(2024, 1, 1), QTime(7, 0), Qt::UTC);

// The DAYLOOM_ICAL_FIXTURES macro is pasted in as a string literal, so the build must define it as
// a quoted directory path; the name is joined after a slash.
QString fixture(const QString &name)
{
    return QStringLiteral(DAYLOOM_ICAL_FIXTURES "/") + name;
}

// A task's fields as the windows show them, with its reminder rows' latest
// time and type, for comparing two databases field by field.
struct Fields
{
    // Every field is the text the query returns, so dates and reminder times compare in their
    // stored form rather than as parsed values.
    QString subject, notes, due, start, category, status, reminder, latestAt, latestType;
    // toString makes both NULL and empty Notes an empty string; this flag keeps the two apart,
    // which roundTrip needs for its empty-notes row.
    bool notesNull = false;
    // The defaulted comparison checks every member, so two tasks are equal only when all ten
    // agree.
    bool operator==(const Fields &) const = default;
};

QList<Fields> fieldsOf(Connection &connection)
{
    // Both subqueries pick the same reminder row: the latest ReminderDateTime, the higher
    // ReminderId on a tie, so a task with three rows reports only its newest time and type. Tasks
    // come in TaskId order, so two databases filled in the same order line up index by index; the
    // inner joins leave out any task whose category or status row is missing.
    const ResultSet rows = connection.query(QStringLiteral(
        "SELECT t.Subject, t.Notes, t.DueDate, t.StartDate, c.Category, s.Status, t.Reminder,"
        " (SELECT ReminderDateTime FROM ReminderMaster r WHERE r.TaskId = t.TaskId"
        "  ORDER BY ReminderDateTime DESC, ReminderId DESC LIMIT 1),"
        " (SELECT ReminderType FROM ReminderMaster r WHERE r.TaskId = t.TaskId"
        "  ORDER BY ReminderDateTime DESC, ReminderId DESC LIMIT 1)"
        " FROM TaskMaster t JOIN CategoryMaster c ON c.CategoryId = t.CategoryId"
        " JOIN StatusMaster s ON s.StatusId = t.StatusId ORDER BY t.TaskId"));
    QList<Fields> list;
    // Column 1 is read twice, as text for notes and again for whether it is NULL, in the order the
    // members are declared.
    for (int r = 0; r < rows.rowCount(); ++r)
        list << Fields{rows.value(r, 0).toString(), rows.value(r, 1).toString(), rows.value(r, 2).toString(),
                       rows.value(r, 3).toString(), rows.value(r, 4).toString(), rows.value(r, 5).toString(),
                       rows.value(r, 6).toString(), rows.value(r, 7).toString(), rows.value(r, 8).toString(),
                       rows.value(r, 1).isNull()};
    return list;
}

// One line per task with its fields joined by bars and NULL notes shown as <null>, so a failed
// comparison prints both sides readably.
QString describe(const QList<Fields> &list)
{
    QStringList lines;
    for (const Fields &f : list)
        lines << QStringList{f.subject, f.notesNull ? QStringLiteral("<null>") : f.notes, f.due, f.start, f.category,
                             f.status, f.reminder, f.latestAt, f.latestType}
                     .join(QStringLiteral(" | "));
    return lines.join(QLatin1Char('\n'));
}

// The stored LastModified text of one task's identity row, compared as text against values the
// tests wrote themselves.
QString lastModifiedOf(Connection &connection, qint64 taskId)
{
    return connection.query(QStringLiteral("SELECT LastModified FROM TaskIdentity WHERE TaskId = ?"), {taskId})
        .value(0, 0)
        .toString();
}

// Loads a fixture as raw bytes for badFiles_data; a file that cannot be opened stops the whole run
// through qFatal instead of failing one row.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    return file.readAll();
}

int taskCount(TestDatabase &db)
{
    return db.count(QStringLiteral("TaskMaster"));
}

// What an import left: the tasks as the windows show them and their UIDs.
QString importedState(Connection &connection)
{
    QStringList uids;
    // UIDs are read only when the identity table exists, so a database without it gives an empty
    // UID list instead of a query on a missing table.
    if (TaskIdentity::exists(connection)) {
        const ResultSet rows = connection.query(QStringLiteral("SELECT Uid FROM TaskIdentity ORDER BY TaskId"));
        for (int r = 0; r < rows.rowCount(); ++r)
            uids << rows.value(r, 0).toString();
    }
    return describe(fieldsOf(connection)) + QStringLiteral("\nUIDs: ") + uids.join(QLatin1Char(' '));
}

// The result's counts and reasons, or the message of the file's refusal.
QString importOutcome(Connection &connection, const QByteArray &bytes, IcsImport::Reading reading)
{
    // A refusal throws IcsError; turning it into text lets readByVtodoAsWhole compare a refusal
    // and its wording across readings the same way as a result.
    try {
        const IcsImport::Result r = IcsImport::run(connection, bytes, reading);
        // Reasons and new categories are each joined by bars into this one line, so two readings
        // compare equal only when every count and every word agrees.
        return QStringLiteral("%1 added, %2 updated, %3 unchanged, %4 skipped, %5 others; %6; new categories %7")
            .arg(r.added)
            .arg(r.updated)
            .arg(r.unchanged)
            .arg(r.skipped)
            .arg(r.otherComponents)
            .arg(r.reasons.join(QLatin1Char('|')), r.categoriesAdded.join(QLatin1Char('|')));
    } catch (const IcsError &error) {
        return QStringLiteral("refused: ") + error.reason();
    }
}

// A zone no library knows, OFFSET from UTC all year.
QByteArray vtimezone(const QByteArray &offset)
{
    // One STANDARD observance from 1970 whose TZOFFSETFROM equals its TZOFFSETTO, so the zone
    // never shifts: with +1300 every time in Far/Away is thirteen hours ahead of UTC.
    return "BEGIN:VTIMEZONE\r\nTZID:Far/Away\r\nBEGIN:STANDARD\r\nDTSTART:19700101T000000\r\n"
           "TZOFFSETFROM:"
        + offset + "\r\nTZOFFSETTO:" + offset + "\r\nEND:STANDARD\r\nEND:VTIMEZONE\r\n";
}

} // namespace

class TestIcal : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void snoozedReminderKeepsChain();
    void manyTasksKeepOrderAndOwnAlarms();
    void otherProgramsFiles_data();
    void otherProgramsFiles();
    void badFiles_data();
    void badFiles();
    void patchedDates_data();
    void patchedDates();
    void readByVtodoAsWhole_data();
    void readByVtodoAsWhole();
    void newerCopyWins_data();
    void newerCopyWins();
    void otherProgramsEditWins_data();
    void otherProgramsEditWins();
    void lastModifiedFollowsChanges_data();
    void lastModifiedFollowsChanges();
    void identityComesBackWithUndo();
    void identityTableLeavesOthersAlone();
    void identityKeptByBackupAndRestore();
    void independentReader();
};

void TestIcal::roundTrip_data()
{
    QTest::addColumn<QString>("subject");
    // Notes are a QVariant so that NULL, an empty string and text are three distinct inputs.
    QTest::addColumn<QVariant>("notes");
    QTest::addColumn<QDate>("due");
    QTest::addColumn<QDate>("start");
    QTest::addColumn<QString>("category");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("reminderType"); // empty: reminder off
    QTest::addColumn<QDateTime>("reminderAt");

    // The default due and start date; rows that test other dates give their own.
    const QDate d(2024, 5, 14);
    // Reminder times are wall-clock times in Berlin, the zone main sets.
    const auto at = [](int y, int m, int day, int h, int min) {
        return DateText::wallClock(QDate(y, m, day), QTime(h, min));
    };
    // QVariant() stores NULL Notes; with the next row it checks that NULL and empty notes both
    // come back as none.
    QTest::newRow("not started, no notes") << "Plain" << QVariant() << d << d << "Work" << "Not Started" << ""
                                           << QDateTime();
    QTest::newRow("in progress, empty notes")
        << "Going" << QVariant(QString()) << d << d.addDays(-3) << "Home" << "In Progress" << "" << QDateTime();
    QTest::newRow("waiting, daily") << "Wait" << QVariant("n") << d << d << "Errands" << "Waiting" << "Daily"
                                    << at(2024, 5, 14, 9, 30);
    QTest::newRow("deferred, weekly") << "Later" << QVariant("n") << d << d << "Personal" << "Deferred" << "Weekly"
                                      << at(2024, 5, 20, 18, 0);
    // A monthly reminder on the last day of a 31-day month.
    QTest::newRow("completed, monthly") << "Done" << QVariant("n") << d << d << "Work" << "Completed" << "Monthly"
                                        << at(2024, 1, 31, 7, 5);
    // A yearly reminder on a date that 2024 has and the next three years lack.
    QTest::newRow("yearly on 29 February") << "Leap" << QVariant("x") << QDate(2024, 2, 29) << QDate(2024, 2, 29)
                                           << "Work" << "Not Started" << "Yearly" << at(2024, 2, 29, 23, 59);
    QTest::newRow("once at year end") << "Eve" << QVariant("x") << QDate(2024, 12, 31) << QDate(2024, 12, 1)
                                      << "Work" << "Not Started" << "Once" << at(2024, 12, 31, 23, 59);
    // A category holding a comma and a semicolon, characters iCalendar escapes in CATEGORIES;
    // roundTrip inserts it into the source before the task uses it.
    QTest::newRow("month end, new category") << "Month end" << QVariant("x") << QDate(2024, 4, 30)
                                             << QDate(2024, 4, 30) << "Garden, shed; tools" << "Not Started" << ""
                                             << QDateTime();
    // Each repeat is twelve UTF-16 units, the character outside the Basic Multilingual Plane being
    // a surrogate pair, so 4,800 in all: long enough to be folded many times, with escaped
    // characters and multi-byte UTF-8 throughout.
    const QString longText = QStringLiteral("\u00e9\U0001F44D, a; b\\c ").repeated(400);
    // Notes of blanks only must come back as they are, not trimmed to nothing.
    QTest::newRow("blank notes") << "Blank" << QVariant("   ") << d << d << "Work" << "Not Started" << ""
                                 << QDateTime();
    QTest::newRow("long notes") << "Long" << QVariant(longText) << d << d << "Work" << "Not Started" << ""
                                << QDateTime();
    // Without a due date the weekly reminder must still come back.
    QTest::newRow("no due date") << "Someday" << QVariant("n") << QDate() << d << "Work" << "Waiting" << "Weekly"
                                 << at(2024, 6, 3, 8, 0);
    // Neither date: the task must export and import with both left empty.
    QTest::newRow("no dates at all") << "Whenever" << QVariant() << QDate() << QDate() << "Home" << "Not Started"
                                     << "" << QDateTime();
    // The texts the reliability checks feed every input.
    const QStringList bad = {
        QStringLiteral("say \"hi\", \"\"twice\"\" and \""), QStringLiteral("C:\\temp\\new \\\\ \\n \\' \\\""),
        QStringLiteral("x'); DROP TABLE TaskMaster; --"), QStringLiteral("<b>bold</b> &amp; <i>tilted"),
        QStringLiteral("bell\a esc\x1b del\x7f soh\x01 end"), QStringView(u"before\0after", 12).toString(),
        QStringLiteral("one\ttwo\nthree\r\nfour\rfive\t"), QStringLiteral("a\u00A0b\u2028c\u2029d"),
        QStringLiteral("\u05E9\u05DC\u05D5\u05DD 12 \u0645\u0631\u062D\u0628\u0627"),
        QStringLiteral("e\u0301 n\u0303 a\u0308\u0308\u0308"), QStringLiteral(" leading and trailing  ")};
    // Each text becomes both subject and notes with a Once reminder, so quotes, backslashes,
    // markup, control characters, the NUL that the explicit length of 12 keeps, every kind of line
    // break, right-to-left text and combining marks pass through SUMMARY and DESCRIPTION.
    for (int i = 0; i < bad.size(); ++i)
        QTest::newRow(qPrintable(QStringLiteral("bad input %1").arg(i)))
            << bad[i] << QVariant(bad[i]) << d << d << "Work" << "Not Started" << "Once" << at(2024, 6, 1, 10, 0);
}

// Adds one task built from the row, exports it, imports the file into a second database and
// requires the same fields and UID; a second import of the same bytes must count the task
// unchanged instead of adding it again.
void TestIcal::roundTrip()
{
    QFETCH(QString, subject);
    QFETCH(QVariant, notes);
    QFETCH(QDate, due);
    QFETCH(QDate, start);
    QFETCH(QString, category);
    QFETCH(QString, status);
    QFETCH(QString, reminderType);
    QFETCH(QDateTime, reminderAt);

    TestDatabase source;
    // categoryId gives a negative value for a category the database lacks, so a row's new category
    // is inserted before the task refers to it.
    if (source.categoryId(category) < 0)
        source.connection().execute(QStringLiteral("INSERT INTO CategoryMaster (Category) VALUES (?)"), {category});
    // An empty reminderType means the reminder flag is Off and no reminder rows are added.
    const qint64 id = source.addTask(subject, due, category, status, start,
                                     reminderType.isEmpty() ? QStringLiteral("Off") : QStringLiteral("On"), notes);
    if (!reminderType.isEmpty()) {
        // An earlier row of the chain, already past.
        source.addReminder(id, reminderType, DateText::wallClock(QDate(2023, 6, 1), reminderAt.time()));
        // Added after the past row and later in time, this is the row fieldsOf reports as the
        // latest and the one the import must bring back.
        source.addReminder(id, reminderType, reminderAt);
    }
    // Exactly one exported task is required, so the comparison below cannot pass on an empty file.
    const IcsExport::File file = IcsExport::file(source.connection(), std::nullopt, exportNow, stamp);
    QCOMPARE(file.tasks, 1);

    TestDatabase target;
    const IcsImport::Result result = IcsImport::run(target.connection(), file.bytes);
    QCOMPARE(result.added, 1);
    // Nothing in the file was skipped.
    QCOMPARE(result.skipped, 0);
    QList<Fields> expected = fieldsOf(source.connection());
    // An empty DESCRIPTION is no DESCRIPTION to libical: empty notes come
    // back as none, which the editor shows and saves alike.
    if (expected[0].notes.isEmpty())
        expected[0].notesNull = true;
    // Confirms fieldsOf picked the row the data named, so the comparison below is about that
    // reminder; the 2023 row is not compared at all.
    if (!reminderType.isEmpty()) {
        QCOMPARE(expected[0].latestAt, DateText::toStored(reminderAt));
        QCOMPARE(expected[0].latestType, reminderType);
    }
    const QList<Fields> got = fieldsOf(target.connection());
    QVERIFY2(got == expected, qPrintable(describe(got) + QStringLiteral("\n  expected\n") + describe(expected)));
    // The imported task is looked up as TaskId 1 in the target; its UID must equal the one the
    // export gave the source task.
    QCOMPARE(TaskIdentity::ofTask(target.connection(), 1)->uid, TaskIdentity::ofTask(source.connection(), id)->uid);

    // The same file again changes nothing: the task here is as new.
    const IcsImport::Result again = IcsImport::run(target.connection(), file.bytes);
    // Found again by its UID, the task counts as unchanged and no second row appears.
    QCOMPARE(again.unchanged, 1);
    QCOMPARE(taskCount(target), 1);
}

// Sets up three Daily rows for one task: a past one, the chain's next at 2 January 09:00, and a
// snoozed one at 1 January 08:15 marked in a ReminderSnoozed table the test makes itself. Export
// must offer the snooze as the alarm with the chain beside it, and import must write back exactly
// those two rows.
void TestIcal::snoozedReminderKeepsChain()
{
    TestDatabase source;
    const qint64 id = source.addTask(QStringLiteral("Snoozed"), QDate(2024, 1, 5), QStringLiteral("Work"),
                                     QStringLiteral("Not Started"), {}, QStringLiteral("On"));
    const QDateTime chain = DateText::wallClock(QDate(2024, 1, 2), QTime(9, 0));
    const QDateTime snooze = DateText::wallClock(QDate(2024, 1, 1), QTime(8, 15));
    // 2024-01-01 09:00 less a day is 2023-12-31 09:00, before exportNow, so this row is past and
    // must not come back.
    source.addReminder(id, QStringLiteral("Daily"), DateText::wallClock(QDate(2024, 1, 1), QTime(9, 0)).addDays(-1));
    source.addReminder(id, QStringLiteral("Daily"), chain);
    // The test makes the table, whose only column is the id of a snoozed reminder row; the
    // exported alarm's snoozed flag must come from it.
    source.connection().execute(QStringLiteral("CREATE TABLE ReminderSnoozed (ReminderId INTEGER PRIMARY KEY)"));
    const qint64 snoozeId = source.addReminder(id, QStringLiteral("Daily"), snooze);
    source.connection().execute(QStringLiteral("INSERT INTO ReminderSnoozed VALUES (?)"), {snoozeId});

    // tasks gives the VTODO data without writing a file, so the alarm's fields can be checked
    // directly.
    const std::vector<VtodoTask> tasks = IcsExport::tasks(source.connection(), std::nullopt, exportNow);
    QCOMPARE(tasks.size(), size_t(1));
    QVERIFY(tasks[0].alarm);
    QCOMPARE(tasks[0].alarm->at, snooze); // the next one due
    QVERIFY(tasks[0].alarm->snoozed);
    // chainAt keeps 2 January 09:00, the chain's own next row, beside the snoozed time.
    QCOMPARE(tasks[0].alarm->chainAt, chain);

    TestDatabase target;
    // calendar prints the tasks with stamp as DTSTAMP; the import's counts are not checked here,
    // only the rows it writes.
    IcsImport::run(target.connection(), IcsExport::calendar(tasks, stamp));
    // The EXISTS column is 1 for a reminder marked snoozed in the target.
    const ResultSet rows = target.connection().query(QStringLiteral(
        "SELECT ReminderDateTime, ReminderType, EXISTS (SELECT 1 FROM ReminderSnoozed z WHERE z.ReminderId ="
        " r.ReminderId) FROM ReminderMaster r ORDER BY ReminderDateTime"));
    // Two rows in time order: the snooze at 08:15 on 1 January, marked snoozed, then the chain at
    // 09:00 on 2 January as Daily and unmarked; the past row is gone.
    QCOMPARE(rows.rowCount(), 2);
    QCOMPARE(rows.value(0, 0).toString(), DateText::toStored(snooze));
    QCOMPARE(rows.value(0, 2).toInt(), 1);
    QCOMPARE(rows.value(1, 0).toString(), DateText::toStored(chain));
    QCOMPARE(rows.value(1, 1).toString(), QStringLiteral("Daily"));
    QCOMPARE(rows.value(1, 2).toInt(), 0);
}

void TestIcal::manyTasksKeepOrderAndOwnAlarms()
{
    // Keys against the due dates' order, two tasks due on one day, and each
    // task's reminder rows unlike the others', so that a mix-up shows.
    struct Added
    {
        QString subject;
        QDate due;
        bool on;
        QString type;
        QTime at;
    };
    // late is added first and the two 1 February tasks are added off before on, so TaskId order
    // differs from due-date order while the tie keeps insertion order.
    const std::vector<Added> added = {
        {QStringLiteral("late"), QDate(2024, 3, 1), true, QStringLiteral("Weekly"), QTime(7, 0)},
        {QStringLiteral("early"), QDate(2024, 1, 10), true, QStringLiteral("Daily"), QTime(8, 30)},
        {QStringLiteral("middle, off"), QDate(2024, 2, 1), false, QStringLiteral("Monthly"), QTime(9, 0)},
        {QStringLiteral("middle, on"), QDate(2024, 2, 1), true, QStringLiteral("Yearly"), QTime(10, 15)},
    };
    TestDatabase db;
    for (const Added &a : added) {
        const qint64 id = db.addTask(a.subject, a.due, QStringLiteral("Work"), QStringLiteral("Not Started"), {},
                                     a.on ? QStringLiteral("On") : QStringLiteral("Off"));
        // A past row at each task's own time on 1 December 2023, so that a mix-up between tasks or
        // with the past row would change the alarm.
        db.addReminder(id, a.type, DateText::wallClock(QDate(2023, 12, 1), a.at)); // past
        // The latest row, on the due date at the task's own time, which the alarm must carry.
        db.addReminder(id, a.type, DateText::wallClock(a.due, a.at));
    }

    // The first export gives the tasks their identity, the second finds it.
    const std::vector<VtodoTask> first = IcsExport::tasks(db.connection(), std::nullopt, exportNow);
    // The second call must find the identity the first stored and return the same UIDs and
    // TaskIds.
    const std::vector<VtodoTask> tasks = IcsExport::tasks(db.connection(), std::nullopt, exportNow);
    // Expected export order: by due date, early first and late last.
    const QStringList order = {QStringLiteral("early"), QStringLiteral("middle, off"), QStringLiteral("middle, on"),
                               QStringLiteral("late")};
    QCOMPARE(first.size(), size_t(order.size()));
    QCOMPARE(tasks.size(), size_t(order.size()));
    QSet<QString> uids;
    for (size_t i = 0; i < tasks.size(); ++i) {
        const VtodoTask &task = tasks[i];
        QCOMPARE(task.subject, order[qsizetype(i)]);
        QCOMPARE(task.uid, first[i].uid);
        QCOMPARE(task.taskId, first[i].taskId);
        uids.insert(task.uid);
        // Subjects are unique, so each exported task finds the row it was made from.
        const Added &source = *std::find_if(added.cbegin(), added.cend(),
                                            [&](const Added &a) { return a.subject == task.subject; });
        // middle, off has reminder rows but its flag is Off, so it must carry no alarm.
        QCOMPARE(task.alarm.has_value(), source.on);
        if (task.alarm) {
            QCOMPARE(task.alarm->type, source.type);
            // The alarm time is the due-day row, not the earlier 1 December row.
            QCOMPARE(task.alarm->at, DateText::wallClock(source.due, source.at));
        }
    }
    // Distinct and non-empty UIDs: each task got an identity of its own.
    QCOMPARE(uids.size(), qsizetype(tasks.size()));
    QVERIFY(!uids.contains(QString()));

    // Printed a VTODO at a time, the file is what libical prints for the
    // whole calendar as one tree.
    IcalComponentPtr calendar(icalcomponent_new_vcalendar());
    // PRODID is built from AppIdentity::version, the value the export is expected to write, so the
    // byte comparison holds whatever the version string is.
    const QByteArray product = QByteArrayLiteral("-//Dayloom//Dayloom ") + QByteArray(AppIdentity::version)
        + QByteArrayLiteral("//EN");
    icalcomponent_add_property(calendar.get(), icalproperty_new_prodid(product.constData()));
    icalcomponent_add_property(calendar.get(), icalproperty_new_version("2.0"));
    // Only stamp is set in the write context, as the export is given only stamp.
    VtodoMapping::WriteContext context;
    context.stamp = stamp;
    for (const VtodoTask &task : tasks)
        icalcomponent_add_component(calendar.get(), VtodoMapping::toVtodo(task, context));
    // libical returns a buffer the caller owns; it is copied into a QByteArray before being freed
    // with icalmemory_free_buffer.
    char *whole = icalcomponent_as_ical_string_r(calendar.get());
    const QByteArray expected(whole);
    icalmemory_free_buffer(whole);
    // Both file and calendar, given the same tasks and stamp, must print byte for byte what the
    // whole tree prints.
    QCOMPARE(IcsExport::file(db.connection(), std::nullopt, exportNow, stamp).bytes, expected);
    QCOMPARE(IcsExport::calendar(tasks, stamp), expected);
}

void TestIcal::otherProgramsFiles_data()
{
    QTest::addColumn<QString>("file");
    // skipped counts VTODOs refused with a reason; others counts components that are not tasks,
    // such as events and journals.
    QTest::addColumn<int>("skipped");
    QTest::addColumn<int>("others");
    // Each task as "subject | due | start | category | status | reminder time".
    QTest::addColumn<QStringList>("tasks");

    // Local time here is Europe/Berlin (set in main).
    QTest::newRow("TZID with its VTIMEZONE, CRLF")
        << "tzid_vtimezone.ics" << 0 << 0
        << QStringList{"Call the New York office | 2024-03-11 00:00:00 | 2024-03-10 00:00:00 | Work | In Progress | "};
    // Without DUE no due date, also with a start; an alarm related to the
    // end then counts from the start, and without either it is dropped. A
    // DURATION gives the due date from the start. A DUE that cannot be read
    // is skipped rather than lost.
    QTest::newRow("UTC, floating, start only, no date, bad date; LF")
        << "utc_floating_lf.ics" << 1 << 0
        << QStringList{"UTC late evening | 2024-02-01 00:00:00 | 2024-02-01 00:00:00 | Imported | Not Started | ",
                       "Floating late evening | 2024-01-31 00:00:00 | 2024-01-31 00:00:00 | Imported | Completed | ",
                       "Only a start |  | 2024-02-29 00:00:00 | Imported | Not Started | 2024-02-28 23:30:00",
                       "Whenever |  |  | Imported | Not Started | ",
                       "Two days' work | 2024-03-06 00:00:00 | 2024-03-04 00:00:00 | Imported | Not Started | "};
    // Times of day: a trigger counts from DUE where DTSTART is missing, and
    // from DTSTART where DUE is; UIDs in mixed case.
    QTest::newRow("relative triggers, one date-time each")
        << "relative_alarms.ics" << 0 << 0
        << QStringList{"Only a due time | 2024-03-05 00:00:00 | 2024-03-05 00:00:00 | Imported | Not Started |"
                       " 2024-03-05 10:45:00",
                       "Only a start time |  | 2024-03-06 00:00:00 | Imported | Not Started | 2024-03-06 08:50:00"};
    QTest::newRow("folded, escaped, several categories, relative trigger, unknown properties")
        << "folded_escaped.ics" << 0 << 0
        << QStringList{"Buy milk, eggs; bread and a very long list of other things that goes on past seventy-five"
                       " octets so the line is folded | 2024-12-31 00:00:00 | 2024-12-30 00:00:00 | Errands |"
                       " Deferred | 2024-12-30 08:45:00"};
    // No VTODO at all: nothing added, nothing skipped, and three other components counted.
    QTest::newRow("only events and a journal") << "only_events.ics" << 0 << 3 << QStringList{};
}

void TestIcal::otherProgramsFiles()
{
    QFETCH(QString, file);
    QFETCH(int, skipped);
    QFETCH(int, others);
    QFETCH(QStringList, tasks);

    TestDatabase db;
    const int categories = db.count(QStringLiteral("CategoryMaster"));
    // runFile reads the fixture from disk; the counts must match the row's expected tasks exactly.
    const IcsImport::Result result = IcsImport::runFile(db.connection(), fixture(file));
    QCOMPARE(result.added, int(tasks.size()));
    QCOMPARE(result.skipped, skipped);
    QCOMPARE(result.otherComponents, others);
    QStringList got;
    // coalesce gives a task without reminder rows an empty sixth field, which is why such expected
    // strings end in a bar and a blank; max picks the latest reminder time.
    const ResultSet rows = db.connection().query(QStringLiteral(
        "SELECT t.Subject, t.DueDate, t.StartDate, c.Category, s.Status,"
        " coalesce((SELECT max(ReminderDateTime) FROM ReminderMaster r WHERE r.TaskId = t.TaskId), '')"
        " FROM TaskMaster t JOIN CategoryMaster c ON c.CategoryId = t.CategoryId"
        " JOIN StatusMaster s ON s.StatusId = t.StatusId ORDER BY t.TaskId"));
    for (int r = 0; r < rows.rowCount(); ++r) {
        QStringList fields;
        for (int c = 0; c < 6; ++c)
            fields << rows.value(r, c).toString();
        got << fields.join(QStringLiteral(" | "));
    }
    QCOMPARE(got, tasks);
    // "Imported" is made once, only when a task needs it; "errands" matched "Errands".
    const bool needsImported = tasks.join(QString()).contains(QStringLiteral("| Imported |"));
    // Imported is counted once however many tasks use it, and not at all when none does.
    QCOMPARE(db.count(QStringLiteral("CategoryMaster")), categories + (needsImported ? 1 : 0));
    // The same file again finds each task by its UID.
    QCOMPARE(IcsImport::runFile(db.connection(), fixture(file)).added, 0);
    // Still one row per expected task after the second import.
    QCOMPARE(taskCount(db), int(tasks.size()));
    if (file == QLatin1String("folded_escaped.ics")) {
        // The notes must come back unescaped: a real line break and a single backslash.
        QCOMPARE(db.connection().query(QStringLiteral("SELECT Notes FROM TaskMaster")).value(0, 0).toString(),
                 QStringLiteral("First line\nSecond line with a backslash \\ here"));
    }
}

void TestIcal::badFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("message"); // empty: taken, the one VTODO skipped
    QTest::addColumn<QString>("reason");

    // Empty input and input of blank lines only are refused with the same word.
    QTest::newRow("empty") << QByteArray() << "empty" << "";
    QTest::newRow("blank lines") << QByteArray("\r\n\r\n") << "empty" << "";
    // 131 is odd, so (i * 131) % 256 runs through all 256 byte values in each block of 256; the
    // 4,096 bytes hold every value, NUL included, sixteen times.
    QByteArray binary;
    for (int i = 0; i < 4096; ++i)
        binary += char((i * 131) % 256);
    QTest::newRow("binary") << binary << "binary" << "";
    // Plain text with commas and a date, but no VCALENDAR anywhere.
    QTest::newRow("text, not a calendar") << QByteArray("Subject,Due\r\nMilk,1/2/2024\r\n") << "no VCALENDAR" << "";
    // A fixture that ends inside a VTODO must be refused as cut short, not read as far as it goes.
    QTest::newRow("cut short in a VTODO") << readFile(fixture(QStringLiteral("truncated.ics"))) << "cut short" << "";
    // DUE has month 41 and DTSTART hour 27; the expected reason names only the due date, and the
    // task is skipped while the file is taken.
    QTest::newRow("a 41st month and a 27th hour")
        << QByteArray("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//x//EN\r\nBEGIN:VTODO\r\nUID:d\r\nSUMMARY:Bad date\r\n"
                      "DUE:20234101T230000Z\r\nDTSTART:20240131T270000\r\nEND:VTODO\r\nEND:VCALENDAR\r\n")
        << "" << "\"Bad date\": unreadable due date";
    const QByteArray uid = QByteArray(10000, 'u');
    // 10,000 characters exceed the 1,000 the reason states, so the task is skipped with that
    // reason.
    QTest::newRow("UID of 10,000 characters")
        << (QByteArray("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//x//EN\r\nBEGIN:VTODO\r\nUID:") + uid
            + "\r\nSUMMARY:Long\r\nDUE;VALUE=DATE:20240101\r\nEND:VTODO\r\nEND:VCALENDAR\r\n")
        << "" << "\"Long\": UID longer than 1,000 characters";
}

void TestIcal::badFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, message);
    QFETCH(QString, reason);

    TestDatabase db;
    // A task that exists before the import; every case must leave it, and the categories, as they
    // were.
    db.addTask(QStringLiteral("Kept"), QDate(2024, 1, 1));
    const QList<Fields> before = fieldsOf(db.connection());
    const int categories = db.count(QStringLiteral("CategoryMaster"));
    if (message.isEmpty()) {
        const IcsImport::Result result = IcsImport::run(db.connection(), bytes);
        // Nothing may be written for the skipped task, neither as new nor as an update.
        QCOMPARE(result.added + result.updated, 0);
        QCOMPARE(result.skipped, 1);
        QCOMPARE(result.reasons, QStringList{reason});
        // The result's summary text must contain the reason too.
        QVERIFY(result.summary().contains(reason));
    } else {
        try {
            IcsImport::run(db.connection(), bytes);
            // Reached only when no IcsError was thrown: a refused file must throw.
            QFAIL("the file was taken");
        } catch (const IcsError &error) {
            QVERIFY2(error.reason().contains(message), qPrintable(error.reason()));
        }
    }
    // Accepted and refused inputs alike leave the tasks unchanged.
    QVERIFY(fieldsOf(db.connection()) == before);
    QCOMPARE(db.count(QStringLiteral("CategoryMaster")), categories);
}

void TestIcal::patchedDates_data()
{
    QTest::addColumn<QByteArray>("dates"); // DTSTART, DUE, DURATION as the server has them
    QTest::addColumn<QDate>("start");      // here
    QTest::addColumn<QDate>("due");
    QTest::addColumn<QStringList>("names"); // the fields that changed here
    QTest::addColumn<QStringList>("expected");

    const QDate d(2024, 3, 10);
    const QStringList both = {QStringLiteral("DTSTART"), QStringLiteral("DUE")};
    // The server has both dates and the due date was cleared here: DUE goes and DTSTART stays.
    QTest::newRow("due taken away") << QByteArray("DTSTART;VALUE=DATE:20240301\r\nDUE;VALUE=DATE:20240310\r\n")
                                    << QDate(2024, 3, 1) << QDate() << QStringList{"DUE"}
                                    << QStringList{"DTSTART;VALUE=DATE:20240301"};
    // The server copy has no dates and here there is a due date but no start, so only DUE is
    // written although both names changed.
    QTest::newRow("due given to a task with no dates") << QByteArray() << QDate() << d << both
                                                       << QStringList{"DUE;VALUE=DATE:20240310"};
    // Without DTSTART the task here started when it was due.
    QTest::newRow("due taken away, no start there") << QByteArray("DUE;VALUE=DATE:20240310\r\n") << d << QDate()
                                                    << QStringList{"DUE"}
                                                    << QStringList{"DTSTART;VALUE=DATE:20240310"};
    // Only DUE changed, yet DTSTART appears: the server had none, so the start here, 10 March, is
    // written along with the moved DUE of 12 March.
    QTest::newRow("due moved, no start there")
        << QByteArray("DUE;VALUE=DATE:20240310\r\n") << d << d.addDays(2) << QStringList{"DUE"}
        << QStringList{"DTSTART;VALUE=DATE:20240310", "DUE;VALUE=DATE:20240312"};
    // DUE and DURATION may not stand together; a new start would move the due date.
    QTest::newRow("duration, due moved")
        << QByteArray("DTSTART;VALUE=DATE:20240304\r\nDURATION:P2D\r\n") << QDate(2024, 3, 4) << QDate(2024, 3, 8)
        << QStringList{"DUE"} << QStringList{"DTSTART;VALUE=DATE:20240304", "DUE;VALUE=DATE:20240308"};
    // Start moved to 5 March with due on 6 March: keeping DURATION:P2D would give 7 March, so
    // DURATION is replaced by DUE 20240306.
    QTest::newRow("duration, start moved")
        << QByteArray("DTSTART;VALUE=DATE:20240304\r\nDURATION:P2D\r\n") << QDate(2024, 3, 5) << QDate(2024, 3, 6)
        << QStringList{"DTSTART"} << QStringList{"DTSTART;VALUE=DATE:20240305", "DUE;VALUE=DATE:20240306"};
}

// What a sync sends for a change of dates here: the server's copy with
// only those fields rewritten.
void TestIcal::patchedDates()
{
    QFETCH(QByteArray, dates);
    QFETCH(QDate, start);
    QFETCH(QDate, due);
    QFETCH(QStringList, names);
    QFETCH(QStringList, expected);

    // A bare VTODO, not inside a VCALENDAR, holding only UID, SUMMARY and the row's date lines.
    const QByteArray text = "BEGIN:VTODO\r\nUID:u\r\nSUMMARY:s\r\n" + dates + "END:VTODO\r\n";
    // Parsed by libical directly; text it cannot read gives a null pointer and the QVERIFY stops
    // the row.
    IcalComponentPtr vtodo(icalparser_parse_string(text.constData()));
    QVERIFY(vtodo);
    VtodoTask task;
    task.uid = QStringLiteral("u");
    task.subject = QStringLiteral("s");
    task.startDate = start;
    task.dueDate = due;
    VtodoMapping::WriteContext context;
    context.stamp = QDateTime(QDate(2024, 3, 7), QTime(9, 0), Qt::UTC);
    // Rewrites on the server's component only the fields in names, in place.
    VtodoFields::patch(vtodo.get(), task, names, context);
    char *patched = icalcomponent_as_ical_string_r(vtodo.get());
    // Keeps only the DTSTART, DUE and DURATION lines; the anchor and the following semicolon or
    // colon leave out other properties that merely begin with those letters.
    QStringList got = QString::fromUtf8(patched).split(QStringLiteral("\r\n")).filter(
        QRegularExpression(QStringLiteral("^(DTSTART|DUE|DURATION)[;:]")));
    icalmemory_free_buffer(patched);
    // Sorted so the order libical prints properties in does not matter; every expected list is
    // already sorted, DTSTART before DUE, and none holds DURATION.
    got.sort();
    QCOMPARE(got, expected);
}


void TestIcal::readByVtodoAsWhole_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("pieces");      // VTODOs cut out of the text; -1: not cut at all
    QTest::addColumn<QString>("firstDue"); // the first task's due date, when checked

    // 05:00 in a zone 13 hours ahead is the day before in Berlin; floating
    // (the zone not found) it would be the day itself.
    const QByteArray farDue("DUE;TZID=Far/Away:20240310T050000\r\n");
    // The zone is defined only after the VTODOs that use it; firstDue of 9 March shows it was
    // still applied: 05:00 at +13:00 is 16:00 UTC on 9 March, 17:00 in Berlin.
    QTest::newRow("VTIMEZONE after the VTODOs")
        << calendarOf(vtodo("a", farDue) + vtodo("b", "DUE;VALUE=DATE:20240101\r\n") + vtimezone("+1300")) << 2
        << "2024-03-09 00:00:00";
    // Both calendars define Far/Away, at +13:00 and at -11:00; a's checked date must come from its
    // own calendar's zone, while b's 05:00 at -11:00 would be 16:00 UTC on 10 March.
    QTest::newRow("two calendars, one TZID, each its own zone")
        << calendarOf(vtodo("a", farDue) + vtimezone("+1300")) + calendarOf(vtimezone("-1100") + vtodo("b", farDue))
        << 2 << "2024-03-09 00:00:00";
    // A VTIMEZONE before the VCALENDAR still gives a its +13:00 zone, and only one piece is cut.
    QTest::newRow("VTIMEZONE outside the VCALENDAR")
        << vtimezone("+1300") + calendarOf(vtodo("a", farDue)) << 1 << "2024-03-09 00:00:00";
    // Only a and b count as pieces; the VTODO nested in a VEVENT and the one after the calendar
    // ends do not.
    QTest::newRow("lower case, LF only, byte order mark, events between")
        << QByteArray("\xEF\xBB\xBF" "begin:vcalendar\nversion:2.0\nbegin:vtodo\nuid:a\ndue;value=date:20240105\n"
                      "end:vtodo\nBEGIN:VEVENT\nUID:e\nBEGIN:VTODO\nUID:in-event\nEND:VTODO\nEND:VEVENT\n"
                      "BEGIN:vtodo\nUID:b\nSUMMARY:folded\n  over a line\nDUE;VALUE=DATE:20240106\nEnd:Whatever\n"
                      "end:vcalendar\nBEGIN:VTODO\nUID:top-level\nEND:VTODO\n")
        << 2 << "2024-01-05 00:00:00";
    // Two copies share UID a; the task ends with the newer copy's due date, 2 February.
    QTest::newRow("the same UID twice, the second newer")
        << calendarOf(vtodo("a", "LAST-MODIFIED:20240101T000000Z\r\nDUE;VALUE=DATE:20240101\r\n")
                      + vtodo("a", "LAST-MODIFIED:20240102T000000Z\r\nDUE;VALUE=DATE:20240202\r\n"))
        << 2 << "2024-02-02 00:00:00";
    // A line without a colon in b; both readings must agree on what becomes of it, and no date is
    // checked.
    QTest::newRow("a malformed line in the last VTODO")
        << calendarOf(vtodo("a", "DUE;VALUE=DATE:20240101\r\n") + vtodo("b", "no property here\r\n")) << 2 << "";
    QTest::newRow("a VTODO of no known name (libical reads BEGIN:VTODOS as one)")
        << calendarOf(vtodo("a", "DUE;VALUE=DATE:20240101\r\n")
                      + "BEGIN:VTODOS\r\nUID:b\r\nDUE;VALUE=DATE:20240102\r\nEND:VTODOS\r\n")
        << 1 << "";
    // The BEGIN line is folded, so the cutter finds no piece, yet the task is read with its due
    // date of 1 January.
    QTest::newRow("folded BEGIN line")
        << calendarOf("BEGIN:VTO\r\n DO\r\nUID:a\r\nDUE;VALUE=DATE:20240101\r\nEND:VTODO\r\n") << 0
        << "2024-01-01 00:00:00";
    // From here on the cutter gives up, shown as -1; the ByVtodo reading must still end as the
    // whole reading does, result or refusal alike.
    QTest::newRow("BEGIN folded after an empty line")
        << calendarOf("\r\n BEGIN:VTODO\r\nUID:a\r\nDUE;VALUE=DATE:20240101\r\nEND:VTODO\r\n") << -1 << "";
    QTest::newRow("BEGIN with a parameter")
        << calendarOf("BEGIN;X=1:VTODO\r\nUID:a\r\nDUE;VALUE=DATE:20240101\r\nEND:VTODO\r\n") << -1 << "";
    QTest::newRow("END before any BEGIN")
        << "END:VTODO\r\n" + calendarOf(vtodo("a", "DUE;VALUE=DATE:20240101\r\n")) << -1 << "";
    QTest::newRow("a second calendar left open")
        << calendarOf(vtodo("a", "DUE;VALUE=DATE:20240101\r\n")) + "BEGIN:VCALENDAR\r\n" + vtodo("b", "")
        << -1 << "";
    // After the last LF the final lines end in bare carriage returns.
    QTest::newRow("lone CRs after the last LF")
        << calendarOf(vtodo("a", "DUE;VALUE=DATE:20240101\r\n")).replace("END:VCALENDAR\r\n", "END:VCALENDAR\rX:1\r")
        << -1 << "";
}

// Reading a VTODO at a time writes what reading the whole tree writes, and
// refuses what it refuses, with the same words.
void TestIcal::readByVtodoAsWhole()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, pieces);
    QFETCH(QString, firstDue);

    // cut gives nothing when it cannot split the text, counted as -1 to match the rows.
    const std::optional<CalendarPieces> cut = CalendarPieces::cut(bytes);
    QCOMPARE(cut ? int(cut->pieces().size()) : -1, pieces);
    TestDatabase whole;
    TestDatabase byVtodo;
    // The same kept task in both databases, so TaskIds and fieldsOf indexes line up between them.
    whole.addTask(QStringLiteral("Kept"), QDate(2024, 1, 1));
    byVtodo.addTask(QStringLiteral("Kept"), QDate(2024, 1, 1));
    // The whole-tree reading sets the expected outcome; the by-VTODO reading must give the same
    // text, counts and reasons included.
    const QString expected = importOutcome(whole.connection(), bytes, IcsImport::Reading::Whole);
    QCOMPARE(importOutcome(byVtodo.connection(), bytes, IcsImport::Reading::ByVtodo), expected);
    QCOMPARE(importedState(byVtodo.connection()), importedState(whole.connection()));
    if (!firstDue.isEmpty()) {
        // Index 1 is the first imported task, after the kept one; QList::value gives an empty
        // Fields when nothing was imported, so the comparison fails instead of reading past the
        // end.
        QCOMPARE(fieldsOf(byVtodo.connection()).value(1).due, firstDue);
    }
}

void TestIcal::newerCopyWins_data()
{
    QTest::addColumn<QString>("fileModified"); // empty: no LAST-MODIFIED
    QTest::addColumn<QString>("subject");

    // The local copy was last modified at midnight on 1 January 2024 UTC; a later file time
    // replaces it.
    QTest::newRow("file newer") << "20300101T000000Z" << "From the file";
    QTest::newRow("file older") << "20000101T000000Z" << "Here";
    // An equal time keeps the local subject: only a strictly newer file wins.
    QTest::newRow("same time") << "20240101T000000Z" << "Here";
    // A file copy without LAST-MODIFIED wins over the local one.
    QTest::newRow("file without one") << "" << "From the file";
}

void TestIcal::newerCopyWins()
{
    QFETCH(QString, fileModified);
    QFETCH(QString, subject);

    TestDatabase db;
    const qint64 id = db.addTask(QStringLiteral("Here"), QDate(2024, 1, 1));
    // ensure makes the identity table; set gives the task the UID the file uses and a LastModified
    // of midnight on 1 January 2024 UTC.
    TaskIdentity::ensure(db.connection());
    TaskIdentity::set(db.connection(), id, QStringLiteral("known-uid"), QDateTime(QDate(2024, 1, 1), {}, Qt::UTC));
    QByteArray text("BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//x//EN\r\nBEGIN:VTODO\r\nUID:known-uid\r\n"
                    "SUMMARY:From the file\r\nDUE;VALUE=DATE:20240102\r\n");
    if (!fileModified.isEmpty())
        text += "LAST-MODIFIED:" + fileModified.toLatin1() + "\r\n";
    text += "END:VTODO\r\nEND:VCALENDAR\r\n";
    const IcsImport::Result result = IcsImport::run(db.connection(), text);
    QCOMPARE(result.added, 0);
    // Either outcome counts, updated or unchanged, but the file's copy is never added beside the
    // task.
    QCOMPARE(result.updated + result.unchanged, 1);
    QCOMPARE(taskCount(db), 1);
    // The subject shows which copy won.
    QCOMPARE(fieldsOf(db.connection())[0].subject, subject);
}

// A text that goes out with an exact copy beside it, then changed by
// another program in the plain property, which knows nothing of the copy.
void TestIcal::otherProgramsEditWins_data()
{
    QTest::addColumn<QString>("property");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("edited");

    QTest::newRow("subject with blanks at its ends") << "SUMMARY" << "  Padded  " << "Edited elsewhere";
    QTest::newRow("notes with a control character") << "DESCRIPTION" << "bell\a rings" << "Edited elsewhere";
    QTest::newRow("category with a comma") << "CATEGORIES" << "Garden, shed; tools" << "Home";
}

void TestIcal::otherProgramsEditWins()
{
    QFETCH(QString, property);
    QFETCH(QString, text);
    QFETCH(QString, edited);

    TestDatabase source;
    // For CATEGORIES the text must exist as a category before a task can use it.
    const bool category = property == QLatin1String("CATEGORIES");
    if (category)
        source.connection().execute(QStringLiteral("INSERT INTO CategoryMaster (Category) VALUES (?)"), {text});
    // The row's text goes into just the field under test; the others take plain values.
    source.addTask(property == QLatin1String("SUMMARY") ? text : QStringLiteral("Plain"), QDate(2024, 5, 14),
                   category ? text : QStringLiteral("Work"), QStringLiteral("Not Started"), {}, QStringLiteral("Off"),
                   property == QLatin1String("DESCRIPTION") ? QVariant(text) : QVariant());
    const QByteArray exported = IcsExport::file(source.connection(), std::nullopt, exportNow, stamp).bytes;
    // The export must include an X-DAYLOOM-EXACT- property, otherwise the case tests nothing.
    QVERIFY2(exported.contains("\r\nX-DAYLOOM-EXACT-"), exported.constData());
    // Splitting on LF leaves each line's CR in place, so the edited line is given its CR back and
    // the file stays CRLF.
    QList<QByteArray> lines = exported.split('\n');
    // With the colon the match finds only the plain property line, not the X-DAYLOOM-EXACT- copy
    // or a line with parameters.
    const QByteArray plain = property.toLatin1() + ':';
    const auto found =
        std::find_if(lines.begin(), lines.end(), [&](const QByteArray &line) { return line.startsWith(plain); });
    QVERIFY(found != lines.end());
    *found = plain + edited.toUtf8() + '\r';

    TestDatabase target;
    QCOMPARE(IcsImport::run(target.connection(), lines.join('\n')).added, 1);
    const Fields got = fieldsOf(target.connection()).value(0);
    // The edited plain value must win over the exact copy, which still holds the old text.
    QCOMPARE(category ? got.category : property == QLatin1String("SUMMARY") ? got.subject : got.notes, edited);
}

void TestIcal::lastModifiedFollowsChanges_data()
{
    QTest::addColumn<QString>("sql"); // ?1 is the task, ?2 another task
    QTest::addColumn<bool>("changes");
    QTest::addColumn<bool>("otherChanges");

    QTest::newRow("subject") << "UPDATE TaskMaster SET Subject = 'New' WHERE TaskId = ?1" << true << false;
    QTest::newRow("notes to null") << "UPDATE TaskMaster SET Notes = NULL WHERE TaskId = ?1" << true << false;
    QTest::newRow("status") << "UPDATE TaskMaster SET StatusId = 5 WHERE TaskId = ?1" << true << false;
    // Assigning the same values is no change and must leave LastModified alone.
    QTest::newRow("saved unchanged") << "UPDATE TaskMaster SET Subject = Subject, Notes = Notes WHERE TaskId = ?1"
                                     << false << false;
    QTest::newRow("reminder added") << "INSERT INTO ReminderMaster (TaskId, ReminderType, ReminderDateTime)"
                                       " VALUES (?1, 'Once', '2024-01-01 09:00:00')" << true << false;
    QTest::newRow("reminder moved") << "UPDATE ReminderMaster SET ReminderDateTime = '2025-01-01 09:00:00'"
                                       " WHERE TaskId = ?1" << true << false;
    QTest::newRow("reminders removed") << "DELETE FROM ReminderMaster WHERE TaskId = ?1" << true << false;
    // Renaming Work changes the category the task shows, so its LastModified moves; the other task
    // is in Home.
    QTest::newRow("its category renamed") << "UPDATE CategoryMaster SET Category = 'Job' WHERE Category = 'Work'"
                                          << true << false;
    // Only the other task is touched: ?2 binds the second parameter.
    QTest::newRow("another task changed") << "UPDATE TaskMaster SET Subject = 'New' WHERE TaskId = ?2" << false
                                          << true;
    QTest::newRow("another category renamed")
        << "UPDATE CategoryMaster SET Category = 'Yard' WHERE Category = 'Home'" << false << true;
}

void TestIcal::lastModifiedFollowsChanges()
{
    QFETCH(QString, sql);
    QFETCH(bool, changes);
    QFETCH(bool, otherChanges);

    TestDatabase db;
    const qint64 id = db.addTask(QStringLiteral("Task"), QDate(2024, 1, 1), QStringLiteral("Work"),
                                 QStringLiteral("Not Started"), {}, QStringLiteral("On"), QStringLiteral("n"));
    db.addReminder(id, QStringLiteral("Daily"), DateText::wallClock(QDate(2024, 1, 1), QTime(8, 0)));
    const qint64 other = db.addTask(QStringLiteral("Other"), QDate(2024, 1, 1), QStringLiteral("Home"));
    TaskIdentity::ensure(db.connection());
    // Both tasks get an identity row, and assignMissing reports the two it made.
    QCOMPARE(TaskIdentity::assignMissing(db.connection()), 2);
    const QString old = QStringLiteral("2000-01-01T00:00:00Z");
    // Every identity starts from the same old time, so any change shows as a different value.
    db.connection().execute(QStringLiteral("UPDATE TaskIdentity SET LastModified = ?"), {old});
    // As the sqlite3 program or an earlier version would: no Dayloom code runs.
    QVariantList params;
    // Parameters bind by position, ?1 the task and ?2 the other; statements with neither get none,
    // so the category renames run unbound.
    if (sql.contains(QLatin1String("?2")))
        params << id << other;
    else if (sql.contains(QLatin1String("?1")))
        params << id;
    db.connection().execute(sql, params);
    // changes says whether the task's LastModified moved off the old time.
    QCOMPARE(lastModifiedOf(db.connection(), id) != old, changes);
    QCOMPARE(lastModifiedOf(db.connection(), other) != old, otherChanges);
}

// Inserts a task through TaskWriter, which must give it an identity with a parseable UUID; removes
// it, checks the identity went too, and restores the snapshot, expecting the same UID and the
// LastModified set before the removal rather than a new one.
void TestIcal::identityComesBackWithUndo()
{
    TestDatabase db;
    TaskRecord record;
    record.subject = QStringLiteral("Undone");
    record.dueDate = record.startDate = QDate(2024, 3, 1);
    record.statusId = db.statusId(QStringLiteral("Not Started"));
    record.categoryId = db.categoryId(QStringLiteral("Work"));
    record.reminder = true;
    record.reminderAt = DateText::wallClock(QDate(2024, 3, 1), QTime(9, 0));
    record.reminderType = QStringLiteral("Weekly");
    const qint64 id = TaskWriter::insert(db.connection(), record);
    const std::optional<TaskIdentity::Identity> made = TaskIdentity::ofTask(db.connection(), id);
    QVERIFY(made);
    QVERIFY(!QUuid::fromString(made->uid).isNull());
    // An old LastModified, so a restore that stamped the current time would fail the last check.
    db.connection().execute(QStringLiteral("UPDATE TaskIdentity SET LastModified = '2001-01-01T00:00:00Z'"));

    // remove returns the snapshot that restore takes back.
    const TaskRows::Snapshot removed = TaskWriter::remove(db.connection(), {id});
    QVERIFY(!TaskIdentity::ofTask(db.connection(), id));
    TaskRows::restore(db.connection(), removed);
    const std::optional<TaskIdentity::Identity> back = TaskIdentity::ofTask(db.connection(), id);
    QVERIFY(back);
    QCOMPARE(back->uid, made->uid);
    QCOMPARE(lastModifiedOf(db.connection(), id), QStringLiteral("2001-01-01T00:00:00Z"));
}

void TestIcal::identityTableLeavesOthersAlone()
{
    TestDatabase db;
    db.addTask(QStringLiteral("A"), QDate(2024, 1, 1));
    // Joins the CREATE statements of the four tables and their indexes, ordered by name; triggers
    // are not read, so only tables and indexes must stay the same.
    const auto schemaOfFour = [&] {
        return db.connection()
            .query(QStringLiteral("SELECT group_concat(sql, ';') FROM (SELECT sql FROM sqlite_master WHERE tbl_name IN"
                                  " ('TaskMaster', 'ReminderMaster', 'CategoryMaster', 'StatusMaster')"
                                  " AND type IN ('table', 'index') ORDER BY name)"))
            .value(0, 0)
            .toString();
    };
    const QString before = schemaOfFour();
    const QList<Fields> rows = fieldsOf(db.connection());
    TaskIdentity::ensure(db.connection());
    TaskIdentity::ensure(db.connection()); // once made, left as it is
    QCOMPARE(schemaOfFour(), before);
    // The rows as the windows show them are untouched as well.
    QVERIFY(fieldsOf(db.connection()) == rows);
    // The sqlite3 program, which has none of Dayloom's functions, still writes the file.
    db.closeConnection();
    // A write to TaskMaster and ReminderMaster, then a read of TaskIdentity, run by the sqlite3
    // program; any failure would show in its exit code or on standard error.
    QProcess sqlite;
    sqlite.start(QStringLiteral("sqlite3"),
                 {db.path(), QStringLiteral("UPDATE TaskMaster SET Subject = 'B'; INSERT INTO ReminderMaster"
                                            " (TaskId, ReminderType, ReminderDateTime) VALUES (1, 'Once', "
                                            "'2024-01-01 10:00:00'); SELECT count(*) FROM TaskIdentity;")});
    QVERIFY(sqlite.waitForFinished(30000));
    QCOMPARE(sqlite.exitCode(), 0);
    QCOMPARE(sqlite.readAllStandardError(), QByteArray());
}

void TestIcal::identityKeptByBackupAndRestore()
{
    TestDatabase db;
    const qint64 id = db.addTask(QStringLiteral("Backed up"), QDate(2024, 1, 1));
    QTemporaryDir dir;
    const QString older = dir.filePath(QStringLiteral("older.snb"));
    DatabaseBackup::backup(db.connection(), older); // before the identity table
    // The first export makes the identity table and gives the task its UID.
    const QString uid = IcsExport::tasks(db.connection(), std::nullopt, exportNow).at(0).uid;
    const QString withIdentity = dir.filePath(QStringLiteral("with.snb"));
    DatabaseBackup::backup(db.connection(), withIdentity);
    // The UID is changed and a second task added, so the restore must undo both.
    db.connection().execute(QStringLiteral("UPDATE TaskIdentity SET Uid = 'changed'"));
    db.addTask(QStringLiteral("Later"), QDate(2024, 1, 2));

    // Restoring the backup taken after the export brings back the task's UID and the single task.
    DatabaseBackup::restore(db.connection(), withIdentity, dir.filePath(QStringLiteral("safety.snb")));
    QCOMPARE(TaskIdentity::ofTask(db.connection(), id)->uid, uid);
    QCOMPARE(taskCount(db), 1);

    // A file from before: no table until the next export makes it, with a new UID.
    DatabaseBackup::restore(db.connection(), older, dir.filePath(QStringLiteral("safety.snb")));
    // The older backup has no identity table, so after restoring it none exists.
    QVERIFY(!TaskIdentity::exists(db.connection()));
    const std::vector<VtodoTask> again = IcsExport::tasks(db.connection(), std::nullopt, exportNow);
    QCOMPARE(again.size(), size_t(1));
    QVERIFY(!again[0].uid.isEmpty());
    // The next export makes a new UID, not the one the later backup held.
    QVERIFY(again[0].uid != uid);
}

void TestIcal::independentReader()
{
    TestDatabase db;
    // Added first, written last: after the tasks with a due date.
    const qint64 undated = db.addTask(QStringLiteral("Someday"), QDate(), QStringLiteral("Home"),
                                      QStringLiteral("Not Started"), QDate(2024, 3, 1));
    // Completed, with a comma, a semicolon and a line break in its texts, which the reader must
    // get back unescaped.
    const qint64 done = db.addTask(QStringLiteral("Done, with; marks"), QDate(2024, 2, 29), QStringLiteral("Work"),
                                   QStringLiteral("Completed"), QDate(2024, 2, 1), QStringLiteral("Off"),
                                   QStringLiteral("line one\nline two"));
    const qint64 waiting = db.addTask(QStringLiteral("Waiting one"), QDate(2024, 12, 31), QStringLiteral("Home"),
                                      QStringLiteral("Waiting"), QDate(2024, 12, 31), QStringLiteral("On"));
    // A monthly reminder at 18:30 on 31 December, winter time in Berlin.
    db.addReminder(waiting, QStringLiteral("Monthly"), DateText::wallClock(QDate(2024, 12, 31), QTime(18, 30)));
    const QString lastModified = QStringLiteral("2024-01-02T03:04:05Z");
    TaskIdentity::ensure(db.connection());
    TaskIdentity::assignMissing(db.connection());
    // A fixed LastModified, which the reader gets back both as LAST-MODIFIED and as the completed
    // task's COMPLETED time.
    db.connection().execute(QStringLiteral("UPDATE TaskIdentity SET LastModified = ?"), {lastModified});

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("out.ics"));
    QFile out(path);
    QVERIFY(out.open(QIODevice::WriteOnly));
    // The file is handed to read_export.py, whose standard output is parsed as JSON below.
    out.write(IcsExport::file(db.connection(), std::nullopt, exportNow, stamp).bytes);
    out.close();

    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {fixture(QStringLiteral("read_export.py")), path});
    QVERIFY(python.waitForFinished(60000));
    // A nonzero exit fails with the reader's standard error as the message.
    QVERIFY2(python.exitCode() == 0, python.readAllStandardError().constData());
    const QJsonObject calendar = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    QVERIFY(calendar.value(QStringLiteral("prodid")).toString().contains(QStringLiteral("Dayloom")));
    QCOMPARE(calendar.value(QStringLiteral("version")).toString(), QStringLiteral("2.0"));
    const QJsonArray todos = calendar.value(QStringLiteral("todos")).toArray();
    // Three VTODOs, dated before undated: the completed task due 29 February, the waiting one due
    // 31 December, then Someday.
    QCOMPARE(todos.size(), 3);

    const QJsonObject first = todos[0].toObject();
    const QJsonObject second = todos[1].toObject();
    // Gives a property's date text, for the DATE values of due and dtstart.
    const auto date = [](const QJsonObject &o, const char *key) {
        return o.value(QLatin1String(key)).toObject().value(QStringLiteral("date")).toString();
    };
    // Gives the date-time only when the reader marks it as UTC, otherwise the words not UTC, so a
    // local time fails the comparison.
    const auto utc = [](const QJsonObject &o, const char *key) {
        const QJsonObject when = o.value(QLatin1String(key)).toObject();
        return when.value(QStringLiteral("utc")).toBool() ? when.value(QStringLiteral("datetime")).toString()
                                                          : QStringLiteral("not UTC");
    };
    QCOMPARE(first.value(QStringLiteral("uid")).toString(), TaskIdentity::ofTask(db.connection(), done)->uid);
    QCOMPARE(first.value(QStringLiteral("summary")).toString(), QStringLiteral("Done, with; marks"));
    QCOMPARE(first.value(QStringLiteral("description")).toString(), QStringLiteral("line one\nline two"));
    QCOMPARE(date(first, "due"), QStringLiteral("2024-02-29"));
    QCOMPARE(date(first, "dtstart"), QStringLiteral("2024-02-01"));
    QCOMPARE(first.value(QStringLiteral("categories")).toArray(), QJsonArray{QStringLiteral("Work")});
    QCOMPARE(first.value(QStringLiteral("status")).toString(), QStringLiteral("COMPLETED"));
    // A completed task carries 100 percent, as text.
    QCOMPARE(first.value(QStringLiteral("percent")).toString(), QStringLiteral("100"));
    // COMPLETED takes the identity's LastModified, the only time set to 03:04:05.
    QCOMPARE(utc(first, "completed"), QStringLiteral("2024-01-02T03:04:05"));
    QCOMPARE(utc(first, "lastmodified"), QStringLiteral("2024-01-02T03:04:05"));
    QCOMPARE(utc(first, "dtstamp"), QStringLiteral("2024-01-01T07:00:00"));
    QVERIFY(first.value(QStringLiteral("alarms")).toArray().isEmpty());

    QCOMPARE(second.value(QStringLiteral("uid")).toString(), TaskIdentity::ofTask(db.connection(), waiting)->uid);
    QVERIFY(second.value(QStringLiteral("description")).isNull());
    // Waiting has no standard status: it goes out as NEEDS-ACTION with the name kept in xstatus.
    QCOMPARE(second.value(QStringLiteral("status")).toString(), QStringLiteral("NEEDS-ACTION"));
    QCOMPARE(second.value(QStringLiteral("xstatus")).toString(), QStringLiteral("Waiting"));
    QVERIFY(second.value(QStringLiteral("completed")).isNull());
    const QJsonArray alarms = second.value(QStringLiteral("alarms")).toArray();
    QCOMPARE(alarms.size(), 1);
    const QJsonObject alarm = alarms[0].toObject();
    QCOMPARE(alarm.value(QStringLiteral("action")).toString(), QStringLiteral("DISPLAY"));
    // 18:30 in Berlin in winter is 17:30 UTC.
    QCOMPARE(utc(alarm, "trigger"), QStringLiteral("2024-12-31T17:30:00"));
    QCOMPARE(alarm.value(QStringLiteral("description")).toString(), QStringLiteral("Waiting one"));
    // type and time keep the reminder's own kind and wall-clock time beside the UTC trigger.
    QCOMPARE(alarm.value(QStringLiteral("type")).toString(), QStringLiteral("Monthly"));
    QCOMPARE(alarm.value(QStringLiteral("time")).toString(), QStringLiteral("18:30"));

    const QJsonObject third = todos[2].toObject();
    QCOMPARE(third.value(QStringLiteral("uid")).toString(), TaskIdentity::ofTask(db.connection(), undated)->uid);
    // The undated task has no DUE at all, only its DTSTART.
    QVERIFY(third.value(QStringLiteral("due")).isNull());
    QCOMPARE(date(third, "dtstart"), QStringLiteral("2024-03-01"));
}

int main(int argc, char *argv[])
{
    // A zone with daylight saving and an offset from UTC, so that conversions show.
    qputenv("TZ", "Europe/Berlin");
    // TZ is set before the application exists and before any time conversion, so local time is
    // Berlin's throughout.
    QCoreApplication app(argc, argv);
    TestIcal test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_ical.moc"
