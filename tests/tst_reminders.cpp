/*
 * Exercises the reminder polling of the task manager window against a test database and a fake
 * clock. Each test builds a Session, fills TaskMaster and ReminderMaster rows, starts the main
 * window at a chosen time through Form_Load, then calls Timer1_Timer directly at chosen clock
 * times. It checks which frmReminder windows opened and what they show, which reminder rows were
 * written, the task's Reminder flag, and that no dialog message appeared. Within a Session, start
 * must come before any tick, and stop must come before a second start. Data-driven cases pair each
 * "_data" slot with the QFETCH columns of the slot of the same name.
 */
#include "TestContext.h"
#include "TestDatabase.h"
#include "app/frmTaskManager.h"
#include "platform/FlexGrid.h"
#include "platform/PictureButton.h"
#include "reminders/frmReminder.h"
#include "store/DateText.h"
#include "store/ReminderStore.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <memory>

namespace {

// Builds a local wall-clock time through DateText::wallClock, the same helper the program's times
// go through. It is used directly for days other than the fixed test day, such as the two
// clock-change days in ticks_data.
QDateTime at(int y, int mo, int d, int h, int mi, int s = 0)
{
    return DateText::wallClock(QDate(y, mo, d), QTime(h, mi, s));
}

// Fixes the test day at 7 March 2024. Every expected row text such as "Daily 2024-03-07 10:16:00",
// and every "next day" or "next week" value, is counted from this date.
QDateTime today(int h, int mi, int s = 0)
{
    return at(2024, 3, 7, h, mi, s);
}

// Collects the item texts in index order, so a comparison checks both the entries and their order.
// An empty combo yields an empty list.
QStringList comboEntries(const QComboBox *combo)
{
    QStringList list;
    for (int i = 0; i < combo->count(); ++i)
        list << combo->itemText(i);
    return list;
}

// A program folder with its database, the fakes and the main window.
struct Session
{
    // Declared before t on purpose: members are built in declaration order, and t's initializer
    // reads db.dir(). Swapping the two would hand TestContext a folder from a database that is not
    // yet constructed.
    TestDatabase db;
    // Holds the fakes the tests read back: the clock they set, the dialogs whose messages must
    // stay empty, and the count of end requests.
    TestContext t{db.dir()};
    // Stays null until start runs, and stop resets it. Every helper that goes through window
    // therefore needs a successful start first.
    std::unique_ptr<frmTaskManager> window;

    // Starts the program at NOW; false when loading failed.
    bool start(const QDateTime &now)
    {
        // The fake clock is set before the window is constructed, so the start time is already in
        // place when the constructor and Form_Load run.
        t.clock.set(now);
        window = std::make_unique<frmTaskManager>(t.context);
        return window->Form_Load();
    }
    // Moves the clock and then calls the timer slot itself instead of waiting for Timer1. A test
    // can therefore jump minutes, hours or days between ticks, as the sleep and clock-change cases
    // do.
    void tickAt(const QDateTime &now)
    {
        t.clock.set(now);
        window->Timer1_Timer();
    }
    // Tests index this list directly: open[0], open[1], first(). They rely on the order the window
    // returns; in the shown cases that is the order of the due rows.
    QList<frmReminder *> reminders() const { return window->openReminders(); }
    // Ends the program as a close would, leaving the file as it is.
    void stop()
    {
        // Closes and destroys the window but leaves the database as it stands. A following start
        // reads exactly what the run wrote, which is what onceFiresOnce, missedShowsOnlyOnce and
        // quietMinutesWriteNothing depend on.
        window->close();
        window.reset();
    }
    // A snoozed copy, as a snooze writes it.
    qint64 snoozedRow(qint64 taskId, const QString &type, const QDateTime &due)
    {
        // The copy is first stored as an ordinary row with the given type and time. Only the
        // marker row inserted below sets it apart from other rows.
        const qint64 row = db.addReminder(taskId, type, due);
        // Makes sure the store's tables exist before the INSERT into ReminderSnoozed. A fresh test
        // file is not assumed to have that table.
        ReminderStore::ensureTables(db.connection());
        db.connection().execute(QStringLiteral("INSERT INTO ReminderSnoozed (ReminderId) VALUES (?)"), {row});
        return row;
    }
    // The last minute a previous run examined, in a file without snoozed copies.
    void lastRunExamined(const QDateTime &minute)
    {
        // Has no IF NOT EXISTS, so the CREATE fails if the table is already there. That is why
        // missedAtStart and completedTaskNeverReminds call this first, before the program or
        // snoozedRow touches the file.
        db.connection().execute(QStringLiteral("CREATE TABLE ReminderPollState (Id INTEGER PRIMARY KEY, LastExamined TEXT)"));
        ReminderStore::setLastExamined(db.connection(), minute);
    }

    // Only subject, flag and notes vary between tasks. The fixed due date 9 March, start date 1
    // March, "Work" and "In Progress" are what twoRemindersInOneMinute expects in the window
    // labels.
    qint64 task(const QString &subject, const QString &flag = QStringLiteral("On"), const QVariant &notes = {})
    {
        return db.addTask(subject, QDate(2024, 3, 9), QStringLiteral("Work"), QStringLiteral("In Progress"),
                          QDate(2024, 3, 1), flag, notes);
    }
    // The task's reminder rows as "type stored-time", by time.
    QStringList rows(qint64 taskId)
    {
        // Ordering by the stored text and then by ReminderId keeps rows with equal times in
        // insertion order. The expected lists rely on the stored "yyyy-MM-dd hh:mm:ss" text
        // sorting the same way as the times themselves.
        const ResultSet rs = db.connection().query(
            QStringLiteral("SELECT ReminderType, ReminderDateTime FROM ReminderMaster WHERE TaskId = ?"
                           " ORDER BY ReminderDateTime, ReminderId"),
            {taskId});
        QStringList list;
        for (int r = 0; r < rs.rowCount(); ++r)
            list << rs.value(r, 0).toString() + QLatin1Char(' ')
                    + (rs.value(r, 1).isNull() ? QStringLiteral("null") : rs.value(r, 1).toString());
        return list;
    }
    // Reads TaskMaster.Reminder, the task-level flag. A dismiss turns it from "On" to "Off", while
    // closing a window or snoozing leaves it "On".
    QString flag(qint64 taskId)
    {
        return db.connection()
            .query(QStringLiteral("SELECT Reminder FROM TaskMaster WHERE TaskId = ?"), {taskId})
            .value(0, 0)
            .toString();
    }
};

} // namespace

// QTest runs these slots in declaration order. Every case builds its own Session, so no case sees
// another's database or windows.
class TestReminders : public QObject
{
    Q_OBJECT
private slots:
    void ticks_data();
    void ticks();
    void twoRemindersInOneMinute();
    void oneTaskTwiceInOneMinute();
    void reminderWhileInTray();
    void closeActions_data();
    void closeActions();
    void dismissInOneOfTwoWindows();
    void whatDismissSays_data();
    void whatDismissSays();
    void oneActionForAll_data();
    void oneActionForAll();
    void allRowFollowsTheOpenWindows();
    void lateSnooze();
    void snoozeIsOneOff_data();
    void snoozeIsOneOff();
    void onceFiresOnce();
    void completedTaskNeverReminds();
    void timerArmsForTheMinute_data();
    void timerArmsForTheMinute();
    void missedAtStart_data();
    void missedAtStart();
    void missedShowsOnlyOnce();
    void quietMinutesWriteNothing();
    void snoozeAfterTaskDeleted();
    void catchUpAtStart_data();
    void catchUpAtStart();
    void sleepGivesOneWindowPerChain();
    void catchUpOnlyAfterLateTick_data();
    void catchUpOnlyAfterLateTick();
    void lockedDatabaseSkipsTurn();
    void catchUpFailureAtStartIsShown();
    void closingMainWindowClosesReminders();
};

// Each row gives a start time, a list of Daily due times (one task each), the tick times, and the
// due times whose windows must be open at the end. In "first tick covers the start minute" the
// start is 10:15:20 and the single tick is 10:16:20. That tick opens 10:15 and 10:16, but not
// 10:14, which lies before the start minute, nor 10:17, which is still ahead.
void TestReminders::ticks_data()
{
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<QList<QDateTime>>("due");
    QTest::addColumn<QList<QDateTime>>("ticks");
    QTest::addColumn<QList<QDateTime>>("fired");

    QTest::newRow("no due rows") << today(10, 15, 20) << QList<QDateTime>{today(10, 14), today(10, 20)}
                                 << QList<QDateTime>{today(10, 16, 20), today(10, 17, 20)} << QList<QDateTime>{};
    QTest::newRow("first tick covers the start minute")
        << today(10, 15, 20) << QList<QDateTime>{today(10, 14), today(10, 15), today(10, 16), today(10, 17)}
        << QList<QDateTime>{today(10, 16, 20)} << QList<QDateTime>{today(10, 15), today(10, 16)};
    // Starting at 10:15:50, the second tick lands at 10:18:30 and so skips the 10:17 minute. 10:17
    // must still fire, so a tick has to examine every minute since the last one it examined, not
    // just its own.
    QTest::newRow("late tick covers the skipped minute")
        << today(10, 15, 50) << QList<QDateTime>{today(10, 16), today(10, 17)}
        << QList<QDateTime>{today(10, 16, 10), today(10, 18, 30)} << QList<QDateTime>{today(10, 16), today(10, 17)};
    // Two ticks fall in the 10:16 minute (10:16:10 and 10:16:55), and a third comes at 10:17:05.
    // 10:16 still opens exactly one window.
    QTest::newRow("early tick fires nothing twice")
        << today(10, 15, 50) << QList<QDateTime>{today(10, 16)}
        << QList<QDateTime>{today(10, 16, 10), today(10, 16, 55), today(10, 17, 5)} << QList<QDateTime>{today(10, 16)};
    // The ticks jump from 01:59:30 straight to 03:00:30 as the clock moves forward an hour. The
    // 02:30 reminder inside the jumped span must still open once.
    QTest::newRow("clock forward an hour")
        << at(2024, 3, 31, 1, 58, 30) << QList<QDateTime>{at(2024, 3, 31, 2, 30)}
        << QList<QDateTime>{at(2024, 3, 31, 1, 59, 30), at(2024, 3, 31, 3, 0, 30)}
        << QList<QDateTime>{at(2024, 3, 31, 2, 30)};
    // The wall clock runs through 02:29 to 02:59, goes back to 02:00:30, and passes 02:30 a second
    // time. The 02:30 reminder must open only once across both passes.
    QTest::newRow("clock back an hour")
        << at(2024, 10, 27, 2, 28, 30) << QList<QDateTime>{at(2024, 10, 27, 2, 30)}
        << QList<QDateTime>{at(2024, 10, 27, 2, 29, 30), at(2024, 10, 27, 2, 30, 30), at(2024, 10, 27, 2, 59, 30),
                            at(2024, 10, 27, 2, 0, 30), at(2024, 10, 27, 2, 30, 30), at(2024, 10, 27, 2, 59, 30),
                            at(2024, 10, 27, 3, 0, 30)}
        << QList<QDateTime>{at(2024, 10, 27, 2, 30)};
}

void TestReminders::ticks()
{
    QFETCH(QDateTime, start);
    QFETCH(QList<QDateTime>, due);
    QFETCH(QList<QDateTime>, ticks);
    QFETCH(QList<QDateTime>, fired);
    Session s;
    for (const QDateTime &time : due)
        s.db.addReminder(s.task(DateText::toStored(time)), QStringLiteral("Daily"), time);
    QVERIFY(s.start(start));
    for (const QDateTime &tick : ticks)
        s.tickAt(tick);

    QList<QDateTime> opened;
    for (const frmReminder *reminder : s.reminders()) {
        opened << reminder->dueDateTime();
        QCOMPARE(reminder->lblTask->text(), DateText::toStored(reminder->dueDateTime()));
    }
    QCOMPARE(opened, fired);
    // Each window wrote one next occurrence, and the start gave each chain
    // that was already past one; nothing else changed.
    const auto past = std::count_if(due.begin(), due.end(), [&start](const QDateTime &time) {
        return time.addSecs(60) <= start;
    });
    QCOMPARE(s.db.count(QStringLiteral("ReminderMaster")), due.size() + fired.size() + past);
    // No row may raise a dialog, including the clock-change rows.
    QVERIFY(s.t.dialogs.messages.isEmpty());
}

void TestReminders::twoRemindersInOneMinute()
{
    Session s;
    const qint64 forms = s.task(QStringLiteral("Hand in the forms"), QStringLiteral("On"),
                                QStringLiteral("Room 4, before noon"));
    const qint64 plants = s.task(QStringLiteral("Water the plants"), QStringLiteral("On"), QString());
    // Only the first row's id is kept, to check that the window reports the exact ReminderMaster
    // row it was opened for.
    const qint64 formsRow = s.db.addReminder(forms, QStringLiteral("Daily"), today(10, 16));
    s.db.addReminder(plants, QStringLiteral("Weekly"), today(10, 16));
    QVERIFY(s.start(today(10, 15, 30)));
    s.tickAt(today(10, 16, 30));

    const QList<frmReminder *> open = s.reminders();
    QCOMPARE(open.size(), 2);
    frmReminder *first = open[0];
    QCOMPARE(first->windowTitle(), QStringLiteral("Reminder"));
    // The row of "Snooze all" and "Dismiss all" under the buttons.
    QCOMPARE(first->size(), QSize(415, 330));
    QVERIFY(first->isVisible());
    // Above other windows until answered, the buttons wholly inside it.
    QVERIFY(first->windowFlags() & Qt::WindowStaysOnTopHint);
    // The casts give the initializer list one element type. Without them, three different widget
    // pointer types cannot form a single std::initializer_list.
    for (const QWidget *button : {static_cast<QWidget *>(first->Image1), static_cast<QWidget *>(first->Image2),
                                  static_cast<QWidget *>(first->lblWhen)})
        QVERIFY(first->rect().contains(button->geometry()));
    // The when-label shows the due time on a 12-hour clock followed by the reminder type in lower
    // case.
    QCOMPARE(first->lblWhen->text(), QStringLiteral("10:16 AM, daily"));
    QCOMPARE(first->lblMissed->text(), QString());
    QVERIFY(!first->isMissed() && !first->isSnoozed());
    // taskKey and reminderKey return double, so the qint64 ids are converted before QCOMPARE
    // compares them.
    QCOMPARE(first->taskKey(), double(forms));
    QCOMPARE(first->reminderKey(), double(formsRow));
    QCOMPARE(first->reminderType(), QStringLiteral("Daily"));
    QCOMPARE(first->lblTask->text(), QStringLiteral("Hand in the forms"));
    QCOMPARE(first->lblDueDate->text(), QStringLiteral("09-Mar-2024"));
    QCOMPARE(first->lblStartDate->text(), QStringLiteral("01-Mar-2024"));
    QCOMPARE(first->lblCategory->text(), QStringLiteral("Work"));
    QCOMPARE(first->lblStatus->text(), QStringLiteral("In Progress"));
    QCOMPARE(first->lblNotes->text(), QStringLiteral("Room 4, before noon"));
    // Checks the exact background colour of the status label, read from its palette's Window role.
    QCOMPARE(first->lblStatus->palette().color(QPalette::Window), QColor(185, 212, 239));
    QCOMPARE(comboEntries(first->cmbSnooze), QStringList({"5 minutes", "10 minutes", "15 minutes", "30 minutes",
                                                          "1 hour", "2 hours", "4 hours", "8 hours"}));
    // The default choice is the first entry, 5 minutes. The plain "snooze" rows elsewhere rely on
    // this, for example a click at 10:16:30 giving 10:21.
    QCOMPARE(first->cmbSnooze->currentText(), QStringLiteral("5 minutes"));
    QVERIFY(first->isConnected());

    frmReminder *second = open[1];
    QCOMPARE(second->taskKey(), double(plants));
    QCOMPARE(second->lblTask->text(), QStringLiteral("Water the plants"));
    QCOMPARE(second->lblNotes->text(), QString());
    QCOMPARE(second->lblWhen->text(), QStringLiteral("10:16 AM, weekly"));
    // The record holds the last row handed over.
    QCOMPARE(s.window->DueReminder.ReminderTaskId, double(plants));

    // A Daily row that fires gets its next occurrence one day later, and a Weekly row seven days
    // later: 7 March becomes 8 March and 14 March.
    QCOMPARE(s.rows(forms), QStringList({"Daily 2024-03-07 10:16:00", "Daily 2024-03-08 10:16:00"}));
    QCOMPARE(s.rows(plants), QStringList({"Weekly 2024-03-07 10:16:00", "Weekly 2024-03-14 10:16:00"}));
}

void TestReminders::oneTaskTwiceInOneMinute()
{
    Session s;
    const qint64 task = s.task(QStringLiteral("stretch"));
    // Two identical rows on one task make two windows, as checked below, yet only one new row is
    // written.
    s.db.addReminder(task, QStringLiteral("Daily"), today(10, 16));
    s.db.addReminder(task, QStringLiteral("Daily"), today(10, 16));
    QVERIFY(s.start(today(10, 15, 30)));
    s.tickAt(today(10, 16, 30));
    QCOMPARE(s.reminders().size(), 2);
    // One next occurrence, not two: the chain does not double every day.
    QCOMPARE(s.rows(task), QStringList({"Daily 2024-03-07 10:16:00", "Daily 2024-03-07 10:16:00",
                                        "Daily 2024-03-08 10:16:00"}));
}

void TestReminders::reminderWhileInTray()
{
    Session s;
    const qint64 task = s.task(QStringLiteral("leave for the station"));
    s.db.addReminder(task, QStringLiteral("Daily"), today(10, 20));
    QVERIFY(s.start(today(10, 15, 30)));
    s.window->show();
    // Minimizing makes the main window hide. QTRY_VERIFY keeps processing events until the hide
    // has taken effect, before any tick runs.
    s.window->setWindowState(Qt::WindowMinimized);
    QTRY_VERIFY(!s.window->isVisible());
    // Ticks through 10:16 to 10:21; only the 10:20 row is due in that span, so exactly one window
    // is expected.
    for (int minute = 16; minute <= 21; ++minute)
        s.tickAt(today(10, minute, 30));
    QCOMPARE(s.reminders().size(), 1);
    QVERIFY(s.reminders().first()->isVisible());
    QCOMPARE(s.reminders().first()->lblTask->text(), QStringLiteral("leave for the station"));
    QVERIFY(!s.window->isVisible());
    // curMinState is compared as it stands, as a short holding -1 after the window was minimized
    // and the reminder opened.
    QCOMPARE(s.window->curMinState, short(-1));
}

void TestReminders::closeActions_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("flag");
    // Closing the window keeps the fired row and the next occurrence that firing wrote, and the
    // flag stays "On".
    QTest::newRow("close box") << "close" << QStringList{"Daily 2024-03-07 10:16:00", "Daily 2024-03-08 10:16:00"}
                               << "On";
    // A snooze at the tick's clock of 10:16:30 with the default 5 minutes adds a copy at 10:21,
    // between the fired row and the next day.
    QTest::newRow("snooze") << "snooze"
                            << QStringList{"Daily 2024-03-07 10:16:00", "Daily 2024-03-07 10:21:00",
                                           "Daily 2024-03-08 10:16:00"}
                            << "On";
    // Choosing "2 hours" places the copy at 12:16, two hours after the 10:16 minute of the click.
    QTest::newRow("snooze 2 hours") << "snooze 2 hours"
                                    << QStringList{"Daily 2024-03-07 10:16:00", "Daily 2024-03-07 12:16:00",
                                                   "Daily 2024-03-08 10:16:00"}
                                    << "On";
    // Dismiss deletes every reminder row of the task, including the next occurrence that was
    // already written, and sets the flag to "Off".
    QTest::newRow("dismiss") << "dismiss" << QStringList{} << "Off";
}

void TestReminders::closeActions()
{
    QFETCH(QString, action);
    QFETCH(QStringList, rows);
    QFETCH(QString, flag);
    Session s;
    const qint64 task = s.task(QStringLiteral("renew the lease"));
    s.db.addReminder(task, QStringLiteral("Daily"), today(10, 16));
    QVERIFY(s.start(today(10, 15, 30)));
    s.tickAt(today(10, 16, 30));
    QCOMPARE(s.reminders().size(), 1);
    // Held as a QPointer so the check at the end can see the window deleted, instead of reading a
    // dangling pointer.
    QPointer<frmReminder> reminder = s.reminders().first();

    // Unsaved typing in the editor.
    s.window->txtSubject->setText(QStringLiteral("half typed"));

    if (action == QLatin1String("close")) {
        reminder->close();
    } else if (action.startsWith(QLatin1String("snooze"))) {
        if (action.endsWith(QLatin1String("2 hours")))
            reminder->cmbSnooze->setCurrentText(QStringLiteral("2 hours"));
        reminder->Image1->click();
    } else {
        reminder->Image2->click();
    }

    QVERIFY(s.reminders().isEmpty());
    QCOMPARE(s.rows(task), rows);
    QCOMPARE(s.flag(task), flag);
    // The main grid's first data row, column 4, must show the same flag the database now holds.
    // The grid is updated without touching the editor's unsaved text.
    QCOMPARE(s.window->MSFlexGrid1->textMatrix(1, 4), flag);
    // What the user was typing stays.
    QCOMPARE(s.window->txtSubject->text(), QStringLiteral("half typed"));
    QVERIFY(s.t.dialogs.messages.isEmpty());
    // The window object goes away some time after it is answered. The check therefore keeps
    // running the event loop until the pointer clears.
    QTRY_VERIFY(reminder.isNull());
}

void TestReminders::dismissInOneOfTwoWindows()
{
    Session s;
    const qint64 task = s.task(QStringLiteral("pills"));
    s.db.addReminder(task, QStringLiteral("Daily"), today(10, 16));
    s.db.addReminder(task, QStringLiteral("Weekly"), today(10, 16));
    QVERIFY(s.start(today(10, 15, 30)));
    s.tickAt(today(10, 16, 30));
    const QList<frmReminder *> open = s.reminders();
    QCOMPARE(open.size(), 2);

    // Dismissing from the Daily window also deletes the Weekly row of the same task, because
    // dismiss clears every row of the task.
    open[0]->Image2->click();
    QCOMPARE(s.rows(task), QStringList{});
    QCOMPARE(s.flag(task), QStringLiteral("Off"));
    // The other window still acts on its own copy.
    open[1]->Image1->click();
    // The second window still snoozes from its own data and writes one Weekly copy at 10:21, even
    // though its row is gone. The flag stays "Off".
    QCOMPARE(s.rows(task), QStringList{"Weekly 2024-03-07 10:21:00"});
    QCOMPARE(s.flag(task), QStringLiteral("Off"));
    QVERIFY(s.reminders().isEmpty());
}

void TestReminders::whatDismissSays_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("recurs");
    // The four recurring types expect the repeat note; "Once" and a type the list does not know,
    // "Hourly", expect none.
    for (const char *type : {"Daily", "Weekly", "Monthly", "Yearly"})
        QTest::newRow(type) << type << true;
    QTest::newRow("Once") << "Once" << false;
    QTest::newRow("a type of another program") << "Hourly" << false;
}

void TestReminders::whatDismissSays()
{
    QFETCH(QString, type);
    QFETCH(bool, recurs);
    Session s;
    const qint64 task = s.task(QStringLiteral("water the ferns"));
    s.db.addReminder(task, type, today(10, 16));
    QVERIFY(s.start(today(10, 15, 30)));
    s.tickAt(today(10, 16, 30));
    QCOMPARE(s.reminders().size(), 1);
    frmReminder *reminder = s.reminders().first();
    // The same sentence serves both as the label text and as the tooltip of the dismiss button,
    // Image2.
    const QString says = QStringLiteral("Dismiss stops the repeats; closing this window keeps them.");
    QCOMPARE(reminder->lblRepeats->isVisibleTo(reminder), recurs);
    QCOMPARE(reminder->lblRepeats->text(), recurs ? says : QString());
    QCOMPARE(reminder->Image2->toolTip(), recurs ? says : QString());
    // Alone, it offers nothing for all, and keeps its size.
    QVERIFY(!reminder->btnSnoozeAll->isVisibleTo(reminder));
    QVERIFY(!reminder->btnDismissAll->isVisibleTo(reminder));
    // A window that is alone keeps 415 by 300. With the row of "all" buttons it grows to 415 by
    // 330, as twoRemindersInOneMinute and oneActionForAll check.
    QCOMPARE(reminder->size(), QSize(415, 300));
}

void TestReminders::oneActionForAll_data()
{
    QTest::addColumn<bool>("dismiss");
    QTest::newRow("snooze all") << false;
    QTest::newRow("dismiss all") << true;
}

// Three windows of three tasks; the action is taken in the second, whose
// snooze list says "1 hour" while the others say "5 minutes".
void TestReminders::oneActionForAll()
{
    QFETCH(bool, dismiss);
    Session s;
    const QList<std::pair<QString, QString>> tasks = {
        {"call the plumber", "Daily"}, {"feed the cat", "Weekly"}, {"pick up the parcel", "Once"}};
    QList<qint64> keys;
    for (const auto &[subject, type] : tasks) {
        keys << s.task(subject);
        s.db.addReminder(keys.last(), type, today(10, 16));
    }
    QVERIFY(s.start(today(10, 15, 30)));
    s.tickAt(today(10, 16, 30));
    const QList<frmReminder *> open = s.reminders();
    QCOMPARE(open.size(), 3);
    for (frmReminder *reminder : open) {
        QVERIFY(reminder->btnSnoozeAll->isVisibleTo(reminder));
        // The button text counts every open window, so each of the three says "3".
        QCOMPARE(reminder->btnSnoozeAll->text(), QStringLiteral("Snooze all 3"));
        QCOMPARE(reminder->btnDismissAll->text(), QStringLiteral("Dismiss all 3"));
        QCOMPARE(reminder->size(), QSize(415, 330));
    }
    open[1]->cmbSnooze->setCurrentText(QStringLiteral("1 hour"));
    // The clock moves to 10:17:10 before the click. A snooze counts from the click's minute, not
    // from the due time, so "1 hour" gives 11:17.
    s.t.clock.set(today(10, 17, 10));
    // A real mouse click on the button of the second window. Only that window's "1 hour" choice
    // may decide the copies for all three.
    QTest::mouseClick(dismiss ? open[1]->btnDismissAll : open[1]->btnSnoozeAll, Qt::LeftButton);

    QVERIFY(s.reminders().isEmpty());
    if (dismiss) {
        for (const qint64 key : keys) {
            QCOMPARE(s.rows(key), QStringList());
            QCOMPARE(s.flag(key), QStringLiteral("Off"));
        }
    } else {
        // Each by the hour chosen where the click was, from the minute of the click.
        QCOMPARE(s.rows(keys[0]), QStringList({"Daily 2024-03-07 10:16:00", "Daily 2024-03-07 11:17:00",
                                               "Daily 2024-03-08 10:16:00"}));
        QCOMPARE(s.rows(keys[1]), QStringList({"Weekly 2024-03-07 10:16:00", "Weekly 2024-03-07 11:17:00",
                                               "Weekly 2024-03-14 10:16:00"}));
        // The Once task gets its copy at 11:17 but no next occurrence, so it has two rows where
        // the recurring tasks have three.
        QCOMPARE(s.rows(keys[2]), QStringList({"Once 2024-03-07 10:16:00", "Once 2024-03-07 11:17:00"}));
        for (const qint64 key : keys)
            QCOMPARE(s.flag(key), QStringLiteral("On"));
    }
    QVERIFY(s.t.dialogs.messages.isEmpty());
}

void TestReminders::allRowFollowsTheOpenWindows()
{
    Session s;
    for (const char *subject : {"stretch", "drink water", "look away from the screen"})
        s.db.addReminder(s.task(QString::fromLatin1(subject)), QStringLiteral("Daily"), today(10, 16));
    QVERIFY(s.start(today(10, 15, 30)));
    s.tickAt(today(10, 16, 30));
    const QList<frmReminder *> windows = s.reminders();
    // Held as QPointers so that windows closed later become null rather than dangling. Only
    // open[1] and open[2] are used after open[0] is closed.
    const QList<QPointer<frmReminder>> open(windows.cbegin(), windows.cend());
    QCOMPARE(open.size(), 3);

    open[0]->close();
    for (const frmReminder *reminder : {open[1].data(), open[2].data()})
        QCOMPARE(reminder->btnDismissAll->text(), QStringLiteral("Dismiss all 2"));
    // Snoozing the second window leaves one window open. That window must hide the "all" row and
    // shrink back, as the next checks show.
    open[1]->Image1->click();
    // Alone again: the row goes and the window has its usual size.
    QVERIFY(!open[2]->btnSnoozeAll->isVisibleTo(open[2]));
    QVERIFY(!open[2]->btnDismissAll->isVisibleTo(open[2]));
    QCOMPARE(open[2]->size(), QSize(415, 300));
    QCOMPARE(s.reminders().size(), 1);
}

void TestReminders::lateSnooze()
{
    Session s;
    const qint64 task = s.task(QStringLiteral("call back"));
    s.db.addReminder(task, QStringLiteral("Daily"), today(10, 16));
    QVERIFY(s.start(today(10, 15, 30)));
    s.tickAt(today(10, 16, 30));
    QCOMPARE(s.reminders().size(), 1);
    // The click happens at 10:36:40, twenty minutes after the window opened. The copy is therefore
    // due at 10:41, not 10:21.
    s.t.clock.set(today(10, 36, 40));
    s.reminders().first()->Image1->click();
    // Five minutes after the click.
    QCOMPARE(s.rows(task), QStringList({"Daily 2024-03-07 10:16:00", "Daily 2024-03-07 10:41:00",
                                        "Daily 2024-03-08 10:16:00"}));
    // And the copy does come.
    for (int minute = 37; minute <= 41; ++minute)
        s.tickAt(today(10, minute, 30));
    QCOMPARE(s.reminders().size(), 1);
    QCOMPARE(s.reminders().first()->dueDateTime(), today(10, 41));
    QVERIFY(s.reminders().first()->isSnoozed());
    QCOMPARE(s.reminders().first()->lblWhen->text(), QStringLiteral("10:41 AM, snoozed"));
}

void TestReminders::snoozeIsOneOff_data()
{
    // The answer is either "close" or "snooze", given to the window of the snoozed copy at 02:12.
    QTest::addColumn<QString>("answer"); // to the window of the snoozed copy
    QTest::addColumn<QList<QDateTime>>("later"); // what fires after it, that day
    QTest::addColumn<QStringList>("rows");
    // The three row texts expected in both cases: the original 02:07, the copy at 02:12, and the
    // next day's 02:07 written when 02:07 fired.
    const QString first = QStringLiteral("Daily 2024-03-07 02:07:00");
    const QString copy = QStringLiteral("Daily 2024-03-07 02:12:00");
    const QString next = QStringLiteral("Daily 2024-03-08 02:07:00");
    QTest::newRow("closed") << "close" << QList<QDateTime>{} << QStringList{first, copy, next};
    // Snoozing the copy while the clock still reads 02:12:30 adds 02:17. That time must fire
    // within the same day's ticks, and no daily 02:12 or 02:17 may follow the next day.
    QTest::newRow("snoozed again") << "snooze" << QList<QDateTime>{today(2, 17)}
                                   << QStringList{first, copy, "Daily 2024-03-07 02:17:00", next};
}

// A daily 02:07 snoozed to 02:12: the copy fires once, and the next day
// only 02:07 reminds.
void TestReminders::snoozeIsOneOff()
{
    QFETCH(QString, answer);
    QFETCH(QList<QDateTime>, later);
    QFETCH(QStringList, rows);
    Session s;
    const qint64 task = s.task(QStringLiteral("night dose"));
    s.db.addReminder(task, QStringLiteral("Daily"), today(2, 7));
    QVERIFY(s.start(today(2, 6, 30)));
    s.tickAt(today(2, 7, 30));
    QCOMPARE(s.reminders().size(), 1);
    // The clock still reads 02:07:30, so the default 5 minutes puts the copy at 02:12.
    s.reminders().first()->Image1->click();
    for (int minute = 8; minute <= 12; ++minute)
        s.tickAt(today(2, minute, 30));
    QCOMPARE(s.reminders().size(), 1);
    frmReminder *copy = s.reminders().first();
    QCOMPARE(copy->dueDateTime(), today(2, 12));
    if (answer == QLatin1String("close"))
        copy->close();
    else
        copy->Image1->click();
    // Minute by minute around both times, that day and the next: only
    // 02:07 reminds the next day.
    QList<QDateTime> fired;
    // Ticks once a minute from the start time, records the due time of every window that opens,
    // and closes it at once. A window that lingers therefore cannot hide a later firing.
    const auto tickFrom = [&](const QDateTime &start, int minutes) {
        for (int minute = 0; minute < minutes; ++minute) {
            s.tickAt(start.addSecs(60 * minute));
            for (frmReminder *reminder : s.reminders()) {
                fired << reminder->dueDateTime();
                reminder->close();
            }
        }
    };
    // Covers 02:13:30 to 02:22:30 on the same day, where only a second snooze at 02:17 may fire.
    tickFrom(today(2, 13, 30), 10);
    // Covers 01:55:30 to 02:19:30 on 8 March, which spans 02:07, 02:12 and 02:17. Only 02:07 may
    // fire there.
    tickFrom(at(2024, 3, 8, 1, 55, 30), 25);
    QCOMPARE(fired, later + QList<QDateTime>{at(2024, 3, 8, 2, 7)});
    // The 8 March firing writes 9 March 02:07, the only row added after the snooze rows.
    QCOMPARE(s.rows(task), rows + QStringList{"Daily 2024-03-09 02:07:00"});
    QVERIFY(s.t.dialogs.messages.isEmpty());
}

void TestReminders::onceFiresOnce()
{
    Session s;
    QVERIFY(s.start(today(10, 15, 30)));
    frmTaskManager &w = *s.window;
    w.txtSubject->setText(QStringLiteral("collect the parcel"));
    w.txtDueDate->setDate(QDate(2024, 3, 9));
    w.cmbCategory->setCurrentIndex(w.cmbCategory->findText(QStringLiteral("Errands")));
    w.cmbStatus->setCurrentIndex(w.cmbStatus->findText(QStringLiteral("Not Started")));
    // Ticking the box selects "Daily" as the type by default; the test then switches it to "Once".
    w.chkReminder->click();
    QCOMPARE(w.cmbReminderType->currentText(), QStringLiteral("Daily"));
    w.cmbReminderType->setCurrentText(QStringLiteral("Once"));
    w.txtReminderDate->setDate(QDate(2024, 3, 7));
    w.cmbReminderTime->setEditText(QStringLiteral("10:16 AM"));
    // Image1 of the main window stores the task together with its reminder. Any message from it is
    // printed if the check fails.
    w.Image1->click();
    QVERIFY2(s.t.dialogs.messages.isEmpty(), qPrintable(s.t.dialogs.lastText()));
    // The new task is taken to be the one with the highest TaskId, since it is the only task
    // stored in this Session.
    const qint64 task = s.db.connection().query(QStringLiteral("SELECT MAX(TaskId) FROM TaskMaster")).value(0, 0).toLongLong();
    QCOMPARE(s.rows(task), QStringList{"Once 2024-03-07 10:16:00"});

    s.tickAt(today(10, 16, 30));
    QCOMPARE(s.reminders().size(), 1);
    QCOMPARE(s.reminders().first()->lblWhen->text(), QStringLiteral("10:16 AM, once"));
    s.reminders().first()->close();
    // Closing a Once window writes no next occurrence, so the row stays alone.
    QCOMPARE(s.rows(task), QStringList{"Once 2024-03-07 10:16:00"});
    // Nor does a late tick or a new start bring it back.
    s.tickAt(at(2024, 3, 8, 10, 20, 30));
    s.stop();
    // The run is started again two days later. The Once row answered before the close must not
    // come back as a missed window.
    QVERIFY(s.start(at(2024, 3, 9, 10, 20, 30)));
    QVERIFY(s.reminders().isEmpty());
    QCOMPARE(s.rows(task), QStringList{"Once 2024-03-07 10:16:00"});
}

void TestReminders::completedTaskNeverReminds()
{
    Session s;
    // A task whose status is "Completed", with its reminder flag still "On".
    const qint64 done = s.db.addTask(QStringLiteral("already done"), QDate(2024, 3, 9), QStringLiteral("Work"),
                                     QStringLiteral("Completed"), QDate(2024, 3, 1), QStringLiteral("On"));
    s.db.addReminder(done, QStringLiteral("Daily"), today(10, 16));
    s.db.addReminder(done, QStringLiteral("Weekly"), at(2024, 3, 1, 9, 0));
    const qint64 open = s.task(QStringLiteral("still open"));
    s.db.addReminder(open, QStringLiteral("Daily"), today(10, 16));
    // The last examined minute is stored as 1 March 08:00. Both rows of the completed task
    // therefore lie after it and before the start, where they would otherwise be candidates for
    // missed or catch-up handling.
    s.lastRunExamined(at(2024, 3, 1, 8, 0));
    QVERIFY(s.start(today(10, 15, 30)));
    // Neither missed, nor caught up, nor fired.
    QVERIFY(s.reminders().isEmpty());
    s.tickAt(today(10, 16, 30));
    QCOMPARE(s.reminders().size(), 1);
    QCOMPARE(s.reminders().first()->taskKey(), double(open));
    // The completed task's rows are left exactly as stored, listed by time: no next occurrence and
    // no window.
    QCOMPARE(s.rows(done), QStringList({"Weekly 2024-03-01 09:00:00", "Daily 2024-03-07 10:16:00"}));
}

void TestReminders::timerArmsForTheMinute_data()
{
    QTest::addColumn<QDateTime>("now");
    QTest::addColumn<int>("interval");
    // The expected interval is the time left until the next minute begins, plus tickSlackMsecs.
    const int slack = ReminderPoll::tickSlackMsecs;
    QTest::newRow("on the minute") << today(10, 16, 0) << 60000 + slack;
    // When now is already slack milliseconds past the minute, the time left is 60000 minus slack.
    // Adding slack back gives exactly 60000.
    QTest::newRow("a tick with its slack") << today(10, 16, 0).addMSecs(slack) << 60000;
    // At 10:16:30.250, the time left until 10:17 is 29750 ms, plus the slack.
    QTest::newRow("half a minute in") << today(10, 16, 30).addMSecs(250) << 29750 + slack;
    // At 10:16:59.900, 100 ms are left. The slack keeps the next tick from landing before 10:17
    // begins.
    QTest::newRow("a timer that fired early") << today(10, 16, 59).addMSecs(900) << 100 + slack;
}

// Each tick re-arms the timer for the next minute's beginning, by the clock.
void TestReminders::timerArmsForTheMinute()
{
    QFETCH(QDateTime, now);
    QFETCH(int, interval);
    Session s;
    QVERIFY(s.start(today(10, 15, 40)));
    // Starting at 10:15:40 leaves 20000 ms until 10:16, so the first arming is 20000 plus the
    // slack.
    QCOMPARE(s.window->Timer1.interval(), 20000 + ReminderPoll::tickSlackMsecs);
    s.tickAt(now);
    QVERIFY(s.window->Timer1.isActive());
    // Each arming is single-shot, so each tick has to arm the timer again from the current clock.
    QVERIFY(s.window->Timer1.isSingleShot());
    QCOMPARE(s.window->Timer1.interval(), interval);
}

void TestReminders::missedAtStart_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<bool>("snoozed");
    QTest::addColumn<QDateTime>("due");     // the stored row
    QTest::addColumn<QDateTime>("lastRun"); // invalid: no minute stored
    QTest::addColumn<QDateTime>("shown");   // invalid: no window
    QTest::addColumn<QStringList>("added"); // rows written at the start

    // The program starts at 10:15:30 on 7 March.
    const QDateTime none;
    // A Once row due at 08:30, after the last examined minute of 07:00, opens as a missed window
    // at its own time and writes nothing.
    QTest::newRow("once while closed") << "Once" << false << today(8, 30) << today(7, 0) << today(8, 30)
                                       << QStringList{};
    QTest::newRow("snoozed copy while closed") << "Daily" << true << today(8, 30) << today(7, 0) << today(8, 30)
                                               << QStringList{};
    // The chain is due 4 March 09:00 and the last run examined 4 March 08:00. The window shows 7
    // March 09:00, its latest time before the 10:15:30 start, and the next occurrence written is 8
    // March 09:00.
    QTest::newRow("daily chain, its latest missed time")
        << "Daily" << false << at(2024, 3, 4, 9, 0) << at(2024, 3, 4, 8, 0) << today(9, 0)
        << QStringList{"Daily 2024-03-08 09:00:00"};
    // 5 February 18:00 moved on by whole weeks: four weeks later, 4 March 18:00, is the last time
    // before the start and is shown. 11 March 18:00 is written.
    QTest::newRow("weekly a month behind, on its weekday")
        << "Weekly" << false << at(2024, 2, 5, 18, 0) << at(2024, 2, 5, 17, 0) << at(2024, 3, 4, 18, 0)
        << QStringList{"Weekly 2024-03-11 18:00:00"};
    // A row due in the start minute itself, 10:15, opens no missed window, because that minute
    // belongs to the first tick.
    QTest::newRow("in the start minute, left to the first tick")
        << "Once" << false << today(10, 15) << today(7, 0) << none << QStringList{};
    // The stored last minute equals the due time, so the row counts as already answered and
    // nothing opens.
    QTest::newRow("answered before the close") << "Once" << false << today(8, 30) << today(8, 30) << none
                                               << QStringList{};
    // Without a stored minute no missed window opens, but the past chain is still moved on to 8
    // March.
    QTest::newRow("no stored minute: an older file, a first start")
        << "Daily" << false << at(2024, 3, 4, 9, 0) << none << none << QStringList{"Daily 2024-03-08 09:00:00"};
}

void TestReminders::missedAtStart()
{
    QFETCH(QString, type);
    QFETCH(bool, snoozed);
    QFETCH(QDateTime, due);
    QFETCH(QDateTime, lastRun);
    QFETCH(QDateTime, shown);
    QFETCH(QStringList, added);
    Session s;
    const qint64 task = s.task(QStringLiteral("left behind"));
    // Runs before the reminder row is written, because lastRunExamined must create its table
    // before anything else has.
    if (lastRun.isValid())
        s.lastRunExamined(lastRun);
    if (snoozed)
        s.snoozedRow(task, type, due);
    else
        s.db.addReminder(task, type, due);
    QVERIFY(s.start(today(10, 15, 30)));

    if (shown.isValid()) {
        QCOMPARE(s.reminders().size(), 1);
        frmReminder *reminder = s.reminders().first();
        QVERIFY(reminder->isMissed());
        QCOMPARE(reminder->dueDateTime(), shown);
        // The missed label prints the shown due time as "dd-MMM-yyyy hh:mm AP" after "Missed: due
        // ".
        QCOMPARE(reminder->lblMissed->text(),
                 QStringLiteral("Missed: due ") + shown.toString(QStringLiteral("dd-MMM-yyyy hh:mm AP")));
        QCOMPARE(reminder->lblTask->text(), QStringLiteral("left behind"));
    } else {
        QVERIFY(s.reminders().isEmpty());
    }
    // The original row is always kept, followed by whatever the start added.
    QCOMPARE(s.rows(task), QStringList{QStringLiteral("%1 %2").arg(type, DateText::toStored(due))} + added);
    QVERIFY(s.t.dialogs.messages.isEmpty());
}

// Once seen, a missed reminder stays answered: the next start shows nothing,
// and a snooze from its window comes five minutes after the click.
void TestReminders::missedShowsOnlyOnce()
{
    Session s;
    const qint64 task = s.task(QStringLiteral("seen once"));
    s.db.addReminder(task, QStringLiteral("Once"), today(8, 30));
    s.lastRunExamined(today(7, 0));
    QVERIFY(s.start(today(10, 15, 30)));
    QCOMPARE(s.reminders().size(), 1);
    // The clock moves to 10:15:50 before the snooze, so the copy is due at 10:20.
    s.t.clock.set(today(10, 15, 50));
    s.reminders().first()->Image1->click();
    QCOMPARE(s.rows(task), QStringList({"Once 2024-03-07 08:30:00", "Once 2024-03-07 10:20:00"}));
    s.stop();

    // The second start comes after the missed window was answered. The 08:30 row must not show
    // again.
    QVERIFY(s.start(today(10, 16, 10)));
    QVERIFY(s.reminders().isEmpty());
    for (int minute = 17; minute <= 20; ++minute)
        s.tickAt(today(10, minute, 5));
    QCOMPARE(s.reminders().size(), 1);
    // The copy at 10:20 comes through an ordinary tick, so it is not marked missed even though its
    // chain began as a missed one.
    QVERIFY(!s.reminders().first()->isMissed());
    QCOMPARE(s.reminders().first()->dueDateTime(), today(10, 20));
}

// Minutes in which nothing comes due leave the file alone (no write each
// minute for the disk and for programs watching the file), and a later start
// still shows, once, what came due after the last minute written.
void TestReminders::quietMinutesWriteNothing()
{
    Session s;
    const qint64 seen = s.task(QStringLiteral("seen while running"));
    s.db.addReminder(seen, QStringLiteral("Once"), today(10, 40));
    const qint64 later = s.task(QStringLiteral("due while closed"));
    s.db.addReminder(later, QStringLiteral("Once"), today(11, 0));
    // SQLite's data_version, read on the test's own connection, changes whenever another
    // connection commits to the file. A steady value therefore means the program wrote nothing.
    const auto version = [&s] {
        return s.db.connection().query(QStringLiteral("PRAGMA data_version")).value(0, 0).toLongLong();
    };
    QVERIFY(s.start(today(10, 0, 10)));
    // The baseline is taken after the first tick, so only the quiet minutes 10:02 to 10:39 are
    // measured.
    s.tickAt(today(10, 1, 5));
    const qint64 quiet = version();
    for (int minute = 2; minute <= 39; ++minute)
        s.tickAt(today(10, minute, 5));
    QCOMPARE(version(), quiet);
    s.tickAt(today(10, 40, 5));
    QCOMPARE(s.reminders().size(), 1);
    // Firing the 10:40 reminder is a write, so the value must move.
    QVERIFY(version() != quiet);
    for (int minute = 41; minute <= 50; ++minute)
        s.tickAt(today(10, minute, 5));
    s.stop();

    // Minutes 10:41 to 10:50 wrote nothing, so the last minute in the file is 10:40. The 11:00 row
    // lies after it and is shown once as missed at this start.
    QVERIFY(s.start(today(11, 30, 10)));
    QCOMPARE(s.reminders().size(), 1);
    QVERIFY(s.reminders().first()->isMissed());
    QCOMPARE(s.reminders().first()->dueDateTime(), today(11, 0));
}

void TestReminders::snoozeAfterTaskDeleted()
{
    Session s;
    const qint64 task = s.task(QStringLiteral("gone soon"));
    s.db.addReminder(task, QStringLiteral("Daily"), today(10, 16));
    // A row whose task went long ago still opens a window, with nothing to show.
    s.db.addReminder(task + 100, QStringLiteral("Daily"), today(10, 16));
    QVERIFY(s.start(today(10, 15, 30)));
    s.tickAt(today(10, 16, 30));
    QCOMPARE(s.reminders().size(), 2);
    frmReminder *orphan = s.reminders()[1];
    for (const QLabel *label : {orphan->lblTask, orphan->lblDueDate, orphan->lblStartDate, orphan->lblCategory,
                                orphan->lblStatus, orphan->lblNotes})
        QCOMPARE(label->text(), QString());
    QCOMPARE(orphan->cmbSnooze->count(), 8);
    // The firing wrote no next occurrence for the row without a task; it still has its single
    // stored row.
    QCOMPARE(s.rows(task + 100), QStringList{"Daily 2024-03-07 10:16:00"});

    // The task is deleted while its window is open.
    s.db.connection().execute(QStringLiteral("DELETE FROM TaskMaster WHERE TaskId = ?"), {task});
    s.db.connection().execute(QStringLiteral("DELETE FROM ReminderMaster WHERE TaskId = ?"), {task});
    // The first task's rows were deleted while its window was open. Snoozing there must write no
    // copy and raise no message.
    s.reminders()[0]->Image1->click();
    // The orphan window's snooze also writes nothing, so its task still has only the original row.
    orphan->Image1->click();
    QCOMPARE(s.rows(task), QStringList{});
    QCOMPARE(s.rows(task + 100), QStringList{"Daily 2024-03-07 10:16:00"});
    QVERIFY(s.reminders().isEmpty());
    QVERIFY(s.t.dialogs.messages.isEmpty());
}

void TestReminders::catchUpAtStart_data()
{
    // No last examined minute is stored, so these rows are caught up without windows. The start is
    // 7 March 10:15:30.
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QStringList>("stored"); // "type stored-time"
    QTest::addColumn<QStringList>("added");
    // Two rows at the same time of day form one chain, so only one next occurrence, 8 March 09:00,
    // is written.
    QTest::newRow("daily missed for three days")
        << "On" << QStringList{"Daily 2024-03-03 09:00:00", "Daily 2024-03-04 09:00:00"}
        << QStringList{"Daily 2024-03-08 09:00:00"};
    // Rows at 09:00 and 09:05 each get their own next occurrence on 8 March.
    QTest::newRow("a snoozed chain beside it")
        << "On" << QStringList{"Daily 2024-03-04 09:00:00", "Daily 2024-03-04 09:05:00"}
        << QStringList{"Daily 2024-03-08 09:00:00", "Daily 2024-03-08 09:05:00"};
    // 31 January moves to 29 February in 2024, and then keeps day 29: 29 March, the first
    // occurrence after the start.
    QTest::newRow("monthly keeps its clamped day")
        << "On" << QStringList{"Monthly 2024-01-31 09:30:00"} << QStringList{"Monthly 2024-03-29 09:30:00"};
    // Moving a week from 29 February lands on 7 March 18:00, still ahead of the start. That row is
    // written, and nothing fires.
    QTest::newRow("weekly due later today") << "On" << QStringList{"Weekly 2024-02-29 18:00:00"}
                                            << QStringList{"Weekly 2024-03-07 18:00:00"};
    // A chain whose last row is in the start minute is not moved on at start; the first tick
    // handles that minute.
    QTest::newRow("tail in the start minute is left to the tick")
        << "On" << QStringList{"Daily 2024-03-07 10:15:00"} << QStringList{};
    QTest::newRow("tail still to come") << "On" << QStringList{"Daily 2024-03-07 11:00:00"} << QStringList{};
    QTest::newRow("reminder off") << "Off" << QStringList{"Daily 2024-03-04 09:00:00"} << QStringList{};
    // A type of ".." does not recur, so its past row gets nothing.
    QTest::newRow("type that does not recur") << "On" << QStringList{".. 2024-03-04 09:00:00"} << QStringList{};
    QTest::newRow("dismissed") << "Off" << QStringList{} << QStringList{};
}

void TestReminders::catchUpAtStart()
{
    QFETCH(QString, flag);
    QFETCH(QStringList, stored);
    QFETCH(QStringList, added);
    Session s;
    const qint64 task = s.task(QStringLiteral("chain"), flag);
    for (const QString &row : stored) {
        const QStringList parts = row.split(QLatin1Char(' '));
        // Splits each entry into type, date and time, and rebuilds "date time" for parseStored.
        s.db.addReminder(task, parts[0], DateText::parseStored(QString(parts[1] + QLatin1Char(' ') + parts[2])));
    }
    QVERIFY(s.start(today(10, 15, 30)));
    QStringList expected = stored + added;
    // Sorts by the text after the first space, the stored time, to match the order rows() uses.
    std::sort(expected.begin(), expected.end(), [](const QString &a, const QString &b) {
        return a.section(QLatin1Char(' '), 1) < b.section(QLatin1Char(' '), 1);
    });
    QCOMPARE(s.rows(task), expected);
    // Catch-up only writes rows; no window may open.
    QVERIFY(s.reminders().isEmpty());
    QVERIFY(s.t.dialogs.messages.isEmpty());
}

void TestReminders::sleepGivesOneWindowPerChain()
{
    Session s;
    const qint64 daily = s.task(QStringLiteral("daily pair"));
    // Both rows lie on 8 March, still in the future when the run starts on 7 March, so the first
    // tick opens nothing.
    s.db.addReminder(daily, QStringLiteral("Daily"), at(2024, 3, 8, 9, 0));
    s.db.addReminder(daily, QStringLiteral("Daily"), at(2024, 3, 8, 9, 5));
    const qint64 weekly = s.task(QStringLiteral("weekly"));
    s.db.addReminder(weekly, QStringLiteral("Weekly"), at(2024, 3, 8, 12, 0));
    QVERIFY(s.start(today(10, 15, 30)));
    s.tickAt(today(10, 16, 30));
    QVERIFY(s.reminders().isEmpty());

    // The machine sleeps for two days: each chain shows once, marked missed,
    // at its latest time before the wake-up.
    s.tickAt(at(2024, 3, 10, 10, 16, 30));
    QCOMPARE(s.reminders().size(), 3);
    QList<QDateTime> shown;
    for (const frmReminder *reminder : s.reminders()) {
        QVERIFY(reminder->isMissed());
        shown << reminder->dueDateTime();
    }
    QCOMPARE(shown, QList<QDateTime>({at(2024, 3, 8, 12, 0), at(2024, 3, 10, 9, 0), at(2024, 3, 10, 9, 5)}));
    const auto futureRows = [&s](qint64 task) {
        QStringList future;
        for (const QString &row : s.rows(task)) {
            // Comparing the stored text against the wake-up time works because the stored format
            // sorts the same way the times do.
            if (row.section(QLatin1Char(' '), 1) > QLatin1String("2024-03-10 10:16:30"))
                future << row;
        }
        return future;
    };
    QCOMPARE(futureRows(daily), QStringList({"Daily 2024-03-11 09:00:00", "Daily 2024-03-11 09:05:00"}));
    // The weekly chain moves from 8 March 12:00 to 15 March, its first time after the wake-up.
    QCOMPARE(futureRows(weekly), QStringList{"Weekly 2024-03-15 12:00:00"});

    // Nothing more opens for the skipped days.
    s.tickAt(at(2024, 3, 10, 10, 17, 30));
    QCOMPARE(s.reminders().size(), 3);
    QVERIFY(s.t.dialogs.messages.isEmpty());
}

void TestReminders::catchUpOnlyAfterLateTick_data()
{
    QTest::addColumn<QList<QDateTime>>("ticks");
    QTest::addColumn<bool>("caughtUp");
    // The first tick covers the start minute too, and is punctual all the same.
    QTest::newRow("punctual first tick") << QList<QDateTime>{today(10, 16, 30)} << false;
    // With the start at 10:15:30, a first tick at 10:17:30 misses the 10:16 minute and so counts
    // as late.
    QTest::newRow("first tick a minute late") << QList<QDateTime>{today(10, 17, 30)} << true;
    QTest::newRow("punctual ticks") << QList<QDateTime>{today(10, 16, 30), today(10, 17, 30), today(10, 18, 29)}
                                    << false;
    // The gap from 10:16:30 to 12:00:10 makes the second tick late.
    QTest::newRow("a tick after a sleep") << QList<QDateTime>{today(10, 16, 30), today(12, 0, 10)} << true;
}

void TestReminders::catchUpOnlyAfterLateTick()
{
    QFETCH(QList<QDateTime>, ticks);
    QFETCH(bool, caughtUp);
    Session s;
    QVERIFY(s.start(today(10, 15, 30)));
    // A chain that fell behind after the start-up catch-up.
    const qint64 task = s.task(QStringLiteral("behind"));
    s.db.addReminder(task, QStringLiteral("Daily"), at(2024, 3, 5, 9, 0));
    for (const QDateTime &tick : ticks)
        s.tickAt(tick);
    const QStringList behind{"Daily 2024-03-05 09:00:00"};
    QCOMPARE(s.rows(task), caughtUp ? behind + QStringList{"Daily 2024-03-08 09:00:00"} : behind);
    QVERIFY(s.reminders().isEmpty());
}

void TestReminders::lockedDatabaseSkipsTurn()
{
    Session s;
    const qint64 task = s.task(QStringLiteral("locked out"));
    s.db.addReminder(task, QStringLiteral("Daily"), today(10, 16));
    QVERIFY(s.start(today(10, 15, 30)));
    {
        // A second connection holds an exclusive transaction for the whole of this block, so the
        // program's tick cannot get at the file.
        Connection other = Connection::open(s.db.path());
        other.execute(QStringLiteral("BEGIN EXCLUSIVE"));
        s.tickAt(today(10, 16, 30));
        QVERIFY(s.reminders().isEmpty());
        // The last examined minute stays at 10:14, the one before the start minute. The next tick
        // therefore covers 10:15 through 10:17 and still fires 10:16.
        QCOMPARE(s.window->reminderPoll().lastExamined(), today(10, 14));
        other.execute(QStringLiteral("ROLLBACK"));
    }
    s.tickAt(today(10, 17, 30));
    QCOMPARE(s.reminders().size(), 1);
    QCOMPARE(s.reminders().first()->dueDateTime(), today(10, 16));
    QVERIFY(s.t.dialogs.messages.isEmpty());
    // The locked turn is skipped without a message and without asking the program to end.
    QCOMPARE(s.t.endRequests, 0);
}

void TestReminders::catchUpFailureAtStartIsShown()
{
    Session s;
    const qint64 task = s.task(QStringLiteral("stale"));
    s.db.addReminder(task, QStringLiteral("Daily"), at(2024, 3, 4, 9, 0));
    // The trigger aborts every insert into ReminderMaster with the message "disk full", so the
    // catch-up's next occurrence cannot be written.
    s.db.connection().execute(QStringLiteral("CREATE TRIGGER failing BEFORE INSERT ON ReminderMaster"
                                             " BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
    // Start still succeeds. The failure is reported as one message, while the connection and the
    // timer stay up.
    QVERIFY(s.start(today(10, 15, 30)));
    QCOMPARE(s.t.dialogs.messages.size(), 1);
    QVERIFY2(s.t.dialogs.lastText().contains(QLatin1String("disk full")), qPrintable(s.t.dialogs.lastText()));
    QVERIFY(s.window->MainConnection.isOpen());
    QVERIFY(s.window->Timer1.isActive());
    QCOMPARE(s.t.endRequests, 0);

    // The next tick tries again.
    s.db.connection().execute(QStringLiteral("DROP TRIGGER failing"));
    // Once the trigger is dropped, the first tick writes the 8 March row that the start could not.
    s.tickAt(today(10, 16, 30));
    QCOMPARE(s.rows(task), QStringList({"Daily 2024-03-04 09:00:00", "Daily 2024-03-08 09:00:00"}));
}

void TestReminders::closingMainWindowClosesReminders()
{
    Session s;
    s.db.addReminder(s.task(QStringLiteral("one")), QStringLiteral("Daily"), today(10, 16));
    s.db.addReminder(s.task(QStringLiteral("two")), QStringLiteral("Daily"), today(10, 16));
    QVERIFY(s.start(today(10, 15, 30)));
    s.window->show();
    s.tickAt(today(10, 16, 30));
    const QList<frmReminder *> open = s.reminders();
    QCOMPARE(open.size(), 2);
    QPointer<frmReminder> first = open[0];
    // Counts emissions of unloaded, the signal the main window sends when it unloads.
    QSignalSpy unloaded(s.window.get(), &frmTaskManager::unloaded);

    // Closing a reminder window leaves the program alone.
    open[1]->close();
    QCOMPARE(unloaded.size(), 0);
    s.window->close();
    QCOMPARE(unloaded.size(), 1);
    QVERIFY(s.reminders().isEmpty());
    // The remaining window may be deleted, in which case the pointer is null, or merely hidden.
    // Either passes.
    QVERIFY(!first || !first->isVisible());
    QVERIFY(s.t.dialogs.messages.isEmpty());
}

// QTEST_MAIN supplies main(). The moc include is needed because the Q_OBJECT class is declared in
// this .cpp file.
QTEST_MAIN(TestReminders)
#include "tst_reminders.moc"
