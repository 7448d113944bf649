#include "ExpectedReminders.h"
#include "MainWindowFixture.h"
#include "platform/PictureButton.h"
#include "reminders/frmReminder.h"
#include "store/DateText.h"
#include "store/Transaction.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTest>
#include <limits>
#include <malloc.h>
#include <random>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
#define DAYLOOM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DAYLOOM_ASAN 1
#endif
#endif
#ifdef DAYLOOM_ASAN
// AddressSanitizer's count of the bytes allocated and not yet freed.
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

constexpr int taskCount = 100000;
constexpr int weekMinutes = 7 * 24 * 60;
constexpr int warmUpMinutes = 24 * 60;
// Memory the program may take on after its first day without a leak: caches
// filling up to their limits (the style's pixmap cache takes on most of a
// megabyte), the allocator's free lists. A leak of a reminder window or a
// connection per firing, or of 300 bytes per tick, goes past it.
constexpr qint64 memoryAllowance = 2 * 1024 * 1024;

// The snooze list's entries, "5 minutes" to "8 hours".
constexpr int snoozeMinutes[] = {5, 10, 15, 30, 60, 120, 240, 480};

QDateTime minuteOf(const QDateTime &time)
{
    return time.addSecs(-time.time().second());
}

QDateTime at(int month, int day, int hour, int minute, int second = 0)
{
    return DateText::wallClock(QDate(2024, month, day), QTime(hour, minute, second));
}

// The program starts in the last minute before the week; the ticks come
// 17 seconds into every minute of the week.
const QDateTime startTime = at(2, 25, 23, 59, 17);

struct Seed
{
    qint64 task;
    const char *type;
    QDateTime due;
    bool on = true;
};

// Reminders of every kind, spread over the 100,000 tasks: daily ones that
// fire every day, weekly ones at the week's first and last minute, a
// monthly chain clamped from 31 January to 29 February, a yearly one on 29
// February, ones that do not recur, three tasks due in one minute, one task
// due twice in one minute, and chains that fell behind before the start.
const std::vector<Seed> &seeds()
{
    static const std::vector<Seed> list = {
        {37, "Daily", at(2, 26, 8, 0)},
        {37, "Weekly", at(3, 1, 19, 0)},
        {4242, "Daily", at(2, 26, 12, 30)},
        {12345, "Daily", at(2, 27, 21, 15)},
        {23456, "Daily", at(2, 27, 6, 45)},
        {23456, "Daily", at(2, 27, 6, 45)},
        {34567, "Daily", at(2, 25, 23, 59)},
        {45678, "Daily", at(2, 20, 10, 0)},
        {56789, "Daily", at(2, 24, 9, 0), false},
        {61000, "Weekly", at(2, 26, 0, 0)},
        {67890, "Weekly", at(2, 29, 17, 45)},
        {70001, "Weekly", at(3, 3, 23, 59)},
        {78901, "Weekly", at(2, 28, 8, 0)},
        {80808, "Monthly", at(2, 28, 8, 0)},
        {89012, "Monthly", at(1, 31, 10, 0)},
        {89012, "Monthly", at(2, 29, 10, 0)},
        {90909, "Monthly", at(3, 1, 0, 1)},
        {93000, "Yearly", at(2, 29, 7, 30)},
        {96000, "Yearly", at(3, 2, 18, 0)},
        {98765, "Once", at(2, 27, 11, 11)},
        {99999, "Once", at(3, 1, 16, 40)},
    };
    return list;
}

// What the process holds: its memory, open file descriptors and top-level
// widgets.
struct ProcessUse
{
    qint64 memory = 0;
    int fds = 0;
    int topLevels = 0;

    static ProcessUse now()
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ProcessUse use;
#ifdef DAYLOOM_ASAN
        // The resident size says nothing here: freed memory waits in the
        // sanitizer's quarantine, hundreds of megabytes of it.
        use.memory = qint64(__sanitizer_get_current_allocated_bytes());
#else
        // Freed memory the allocator still keeps is not held by the program;
        // hand it back first, or it reads as growth.
        malloc_trim(0);
        QFile statm(QStringLiteral("/proc/self/statm"));
        if (statm.open(QIODevice::ReadOnly))
            use.memory = statm.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
#endif
        use.fds = int(QDir(QStringLiteral("/proc/self/fd"))
                          .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                          .size());
        use.topLevels = int(QApplication::topLevelWidgets().size());
        return use;
    }
};

enum class Action { closeBox, snooze, dismiss };

// A reminder window and how and when the user will answer it.
struct Pending
{
    QPointer<frmReminder> window;
    ExpectedReminders::Row row;
    Action action;
    int snoozeEntry;
    int answerAt; // the tick
};

ExpectedReminders::Row rowOf(const frmReminder *window)
{
    return {qint64(window->taskKey()), window->reminderType(), window->dueDateTime(), window->isSnoozed()};
}

void fillTasks(TestDatabase &db)
{
    Connection &connection = db.connection();
    Transaction transaction(connection);
    connection.execute(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1)"
        " INSERT INTO TaskMaster (Subject, StartDate, DueDate, CategoryId, StatusId, Notes, Reminder)"
        " SELECT 'Task ' || i, date('2024-01-01', '+' || (i % 700) || ' days') || ' 00:00:00',"
        " date('2024-01-01', '+' || (i % 700 + i % 9) || ' days') || ' 00:00:00', 1 + i % 4, 1 + i % 5,"
        " CASE WHEN i % 3 = 0 THEN NULL ELSE 'Notes of task ' || i END, 'Off' FROM n"),
        {taskCount});
    transaction.commit();
}

// The main window over the tasks, the fake clock stepped a minute per tick,
// a user who answers every reminder window, and the rows worked out apart.
class Week
{
public:
    Week()
    {
        fillTasks(f.db);
        Connection &connection = f.db.connection();
        Transaction transaction(connection);
        for (const Seed &seed : seeds()) {
            const ExpectedReminders::Row row{seed.task, QString::fromLatin1(seed.type), seed.due};
            f.db.addReminder(row.task, row.type, row.due);
            expected.add(row);
            const ResultSet status = connection.query(
                QStringLiteral("SELECT s.Status FROM TaskMaster t JOIN StatusMaster s ON s.StatusId = t.StatusId"
                               " WHERE t.TaskId = ?"),
                {seed.task});
            if (status.value(0, 0).toString() == QLatin1String("Completed"))
                expected.setCompleted(seed.task);
            if (seed.on) {
                connection.execute(QStringLiteral("UPDATE TaskMaster SET Reminder = 'On' WHERE TaskId = ?"),
                                   {seed.task});
                expected.setReminderOn(seed.task);
            }
        }
        transaction.commit();
    }

    MainWindowFixture f;
    ExpectedReminders expected;
    QList<Pending> pending;
    int opened = 0;
    QMap<Action, int> answers;

    // Ticks at minute TICK of the week and checks the windows it opened
    // against the rows due; the user picks an answer for each.
    void tick(int tick)
    {
        const QDateTime now = startTime.addSecs(60 * tick);
        f.t.clock.set(now);
        f.window.Timer1_Timer();

        QStringList windows;
        QList<frmReminder *> fresh;
        for (frmReminder *window : f.window.openReminders()) {
            if (std::none_of(pending.begin(), pending.end(), [window](const Pending &p) { return p.window == window; })) {
                windows << ExpectedReminders::text(rowOf(window));
                fresh << window;
            }
        }
        const QDateTime from = minuteOf(tick == 1 ? startTime : now);
        QStringList due;
        for (const ExpectedReminders::Row &row : expected.fire(from, minuteOf(now)))
            due << ExpectedReminders::text(row);
        // The first tick covered two minutes: chains behind the second catch up.
        if (tick == 1)
            expected.catchUp(minuteOf(now).addSecs(60));
        windows.sort();
        due.sort();
        if (windows != due) {
            QFAIL(qPrintable(QStringLiteral("the tick at %1 opened [%2]; due were [%3]")
                                 .arg(DateText::toStored(now), windows.join(u", "), due.join(u", "))));
        }
        opened += int(fresh.size());
        for (frmReminder *window : std::as_const(fresh)) {
            checkChainGoesOn(rowOf(window));
            if (QTest::currentTestFailed())
                return;
            const int roll = percent(random);
            const Action action = roll < 40 ? Action::closeBox : roll < 75 ? Action::snooze : Action::dismiss;
            pending.append({window, rowOf(window), action, snoozeEntry(random), tick + delay(random)});
        }
    }

    // The fired chain row's next occurrence is there (a snoozed copy and a
    // type that does not recur have none).
    void checkChainGoesOn(const ExpectedReminders::Row &row)
    {
        const std::optional<QDateTime> next = ExpectedReminders::step(row.type, row.due);
        if (!next || row.snoozed)
            return;
        const ResultSet written = f.db.connection().query(
            QStringLiteral("SELECT COUNT(*) FROM ReminderMaster WHERE TaskId = ? AND ReminderType = ? AND"
                           " ReminderDateTime IS ?"),
            {row.task, row.type, DateText::toStored(*next)});
        QVERIFY2(written.value(0, 0).toInt() >= 1, qPrintable(ExpectedReminders::text(row) + u" has no next row"));
    }

    // Answers the windows whose time has come (UPTO: the tick), oldest first.
    void answerUpTo(int upTo)
    {
        while (!pending.isEmpty() && pending.first().answerAt <= upTo && !QTest::currentTestFailed())
            answer(pending.takeFirst());
    }

    void answer(const Pending &p)
    {
        QVERIFY2(p.window, qPrintable(ExpectedReminders::text(p.row) + u" closed by itself"));
        switch (p.action) {
        case Action::closeBox:
            p.window->close();
            break;
        case Action::snooze:
            p.window->cmbSnooze->setCurrentIndex(p.snoozeEntry);
            QTest::mouseClick(p.window->Image1, Qt::LeftButton);
            // Counted from the minute of the click.
            expected.add({p.row.task, p.row.type, minuteOf(f.t.clock.now()).addSecs(60 * snoozeMinutes[p.snoozeEntry]),
                          true});
            break;
        case Action::dismiss:
            QTest::mouseClick(p.window->Image2, Qt::LeftButton);
            expected.dismiss(p.row.task);
            break;
        }
        ++answers[p.action];
        QVERIFY2(!p.window || !p.window->isVisible(), qPrintable(ExpectedReminders::text(p.row) + u" stayed open"));
    }

    // The rows the table holds, as text, sorted.
    QStringList storedRows()
    {
        QStringList stored;
        const ResultSet rs = f.db.connection().query(
            QStringLiteral("SELECT TaskId, ReminderType, ReminderDateTime FROM ReminderMaster"));
        for (int r = 0; r < rs.rowCount(); ++r) {
            stored << ExpectedReminders::text({rs.value(r, 0).toLongLong(), rs.value(r, 1).toString(),
                                               DateText::parseStored(rs.value(r, 2).toString())});
        }
        stored.sort();
        return stored;
    }

    QString reminderFlag(qint64 task)
    {
        return f.db.connection()
            .query(QStringLiteral("SELECT Reminder FROM TaskMaster WHERE TaskId = ?"), {task})
            .value(0, 0)
            .toString();
    }

private:
    // The user's answers: 40 % close box, 35 % snooze, 25 % dismiss; at once
    // or one or two minutes later.
    std::mt19937 random{20240226};
    std::uniform_int_distribution<int> percent{0, 99};
    std::uniform_int_distribution<int> delay{0, 2};
    std::uniform_int_distribution<int> snoozeEntry{0, 7};
};

} // namespace

class TestSoak : public QObject
{
    Q_OBJECT
private slots:
    void week();
};

void TestSoak::week()
{
    QElapsedTimer elapsed;
    elapsed.start();
    Week w;
    QCOMPARE(w.f.db.count(QStringLiteral("TaskMaster")), taskCount);
    w.f.t.clock.set(startTime);
    QVERIFY(w.f.load());
    w.f.window.Timer1.stop(); // the test gives the ticks
    // Each tick stores its minute; a week of them need not wait for the disk.
    w.f.window.MainConnection.execute(QStringLiteral("PRAGMA synchronous = OFF"));
    w.expected.catchUp(minuteOf(startTime));
    QCOMPARE(w.storedRows(), w.expected.rows());

    std::optional<ProcessUse> warm;
    for (int tick = 1; tick <= weekMinutes && !QTest::currentTestFailed(); ++tick) {
        w.tick(tick);
        w.answerUpTo(tick);
        // Back in the event loop: windows closed meanwhile are deleted.
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!warm && tick >= warmUpMinutes && w.pending.isEmpty())
            warm = ProcessUse::now();
    }
    w.answerUpTo(std::numeric_limits<int>::max());
    if (QTest::currentTestFailed())
        return;
    QVERIFY(w.f.window.openReminders().isEmpty());
    const ProcessUse end = ProcessUse::now();

    // Nothing fired that was not due, nothing due was missed, nothing else
    // was written: the table holds exactly the rows worked out here.
    QCOMPARE(w.storedRows(), w.expected.rows());
    for (const Seed &seed : seeds())
        QCOMPARE(w.reminderFlag(seed.task), w.expected.reminderOn(seed.task) ? QStringLiteral("On") : QStringLiteral("Off"));
    QVERIFY(w.f.t.dialogs.messages.isEmpty());
    QCOMPARE(w.f.t.endRequests, 0);
    QVERIFY(w.answers[Action::closeBox] > 0 && w.answers[Action::snooze] > 0 && w.answers[Action::dismiss] > 0);

    QVERIFY(warm);
    qInfo("%d reminder windows over the week: %d closed, %d snoozed, %d dismissed; %lld s", w.opened,
          w.answers[Action::closeBox], w.answers[Action::snooze], w.answers[Action::dismiss], elapsed.elapsed() / 1000);
    qInfo("after the first day: %lld KiB of memory, %d descriptors, %d top-level widgets", warm->memory / 1024,
          warm->fds, warm->topLevels);
    qInfo("after the week:      %lld KiB of memory, %d descriptors, %d top-level widgets", end.memory / 1024, end.fds,
          end.topLevels);
    QCOMPARE(end.fds, warm->fds);
    QCOMPARE(end.topLevels, warm->topLevels);
    QVERIFY2(end.memory - warm->memory < memoryAllowance,
             qPrintable(QStringLiteral("memory grew by %1 KiB").arg((end.memory - warm->memory) / 1024)));
}

QTEST_MAIN(TestSoak)
#include "tst_soak.moc"
