/*
 * Drives the task editor window's save button (Image1) through MainWindowFixture and checks what
 * reaches the database, what the window shows, and which dialogs it raises, along with the
 * ReminderTime::read parser behind the reminder time box. A typical test seeds tasks with f.db,
 * calls f.load(), optionally clicks grid row 1 to open an existing task, fills the editor, clicks
 * Image1, and then inspects f.t.dialogs, the tables and the editor. The helpers in the anonymous
 * namespace turn rows and editor state into plain strings, so each expectation is a single string
 * or string-list comparison. The cases cover validation order and focus, insert and update paths
 * for the Reminder flag and rows, the stored reminder minute, exact text storage, sort kept after
 * a refresh, rollback when a write fails, merging with changes made by another program, and
 * reminders that came from an iCalendar import.
 */
#include "MainWindowFixture.h"
#include "app/UndoNotice.h"
#include "ical/IcsImport.h"
#include "platform/PictureButton.h"
#include "store/ReminderTime.h"

#include <QLabel>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <limits>
#include <optional>
#include <sqlite3.h>

namespace {

// Rows give dates as day offsets from this date, and the fixed dates in the other tests (10 March,
// 12 March) are read against it.
const QDate today(2024, 3, 7);
// A due date in days from today that stands for "no due date".
constexpr int noDue = std::numeric_limits<int>::min();

// Empty text picks index 0, the placeholder entry, as a way to leave the box unset. A text missing
// from the list fails the test and names the text.
void select(QComboBox *combo, const QString &text)
{
    const int index = text.isEmpty() ? 0 : combo->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    combo->setCurrentIndex(index);
}

// A task the checks accept: today to five days on, "Work", "Not Started".
void fillValid(frmTaskManager &w)
{
    w.txtSubject->setText(QStringLiteral("saved task"));
    w.txtStartDate->setDate(today);
    // Due five days on (12 March) so the reminder dates used below, such as 10 March, fall between
    // start and due.
    w.txtDueDate->setDate(today.addDays(5));
    select(w.cmbCategory, QStringLiteral("Work"));
    select(w.cmbStatus, QStringLiteral("Not Started"));
}

// Ticks Reminder (when it is not) and sets the reminder's date and time.
void setReminder(frmTaskManager &w, const QDate &date, const QString &time)
{
    w.chkReminder->setChecked(true);
    w.txtReminderDate->setDate(date);
    // setEditText writes into the editable combo as typing would, so texts that are not in its
    // list, including bad ones, reach the save.
    w.cmbReminderTime->setEditText(time);
}

// The task's reminder rows in the order they were added, as "when|type".
QStringList reminderRows(Connection &db, qint64 taskId)
{
    // ReminderId order gives insertion order. Both columns are read as stored text, so times
    // compare in their "yyyy-MM-dd HH:mm:ss" form.
    const ResultSet rs = db.query(QStringLiteral("SELECT ReminderDateTime, ReminderType FROM ReminderMaster"
                                                 " WHERE TaskId = ? ORDER BY ReminderId"),
                                  {taskId});
    QStringList rows;
    for (int r = 0; r < rs.rowCount(); ++r)
        rows << rs.value(r, 0).toString() + QLatin1Char('|') + rs.value(r, 1).toString();
    return rows;
}

// Every row of both task tables, to show that nothing changed.
QStringList contents(Connection &db)
{
    QStringList rows;
    for (const QString &table : {QStringLiteral("TaskMaster"), QStringLiteral("ReminderMaster")}) {
        // SELECT * with ORDER BY 1 sorts by the first column, giving a stable snapshot to compare
        // before and after a click.
        const ResultSet rs = db.query(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" ORDER BY 1"));
        for (int r = 0; r < rs.rowCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < rs.columnCount(); ++c)
                cells << (rs.value(r, c).isNull() ? QStringLiteral("<null>") : rs.value(r, c).toString());
            rows << table + QLatin1Char(':') + cells.join(QLatin1Char('|'));
        }
    }
    return rows;
}

qint64 lastTaskId(Connection &db)
{
    // The highest TaskId is the newest inserted task. In tests with one task it is that task, so
    // the same query serves inserts and updates.
    return db.query(QStringLiteral("SELECT MAX(TaskId) FROM TaskMaster")).value(0, 0).toLongLong();
}

// The task as the editor shows it: subject|notes|due|category|status|reminder.
QString editorText(const frmTaskManager &w)
{
    // The reminder part is "off" in lower case when unchecked, which keeps it apart from the
    // stored flag "Off" in storedText.
    const QString reminder = w.chkReminder->isChecked()
        ? w.txtReminderDate->date().toString(Qt::ISODate) + QLatin1Char(' ') + w.cmbReminderTime->currentText()
            + QLatin1Char(' ') + w.cmbReminderType->currentText()
        : QStringLiteral("off");
    return QStringList{w.txtSubject->text(), w.txtNotes->toPlainText(), w.txtDueDate->date().toString(Qt::ISODate),
                       w.cmbCategory->currentText(), w.cmbStatus->currentText(), reminder}
        .join(QLatin1Char('|'));
}

// The task as stored, in the same order; the reminder as its flag and rows.
QString storedText(Connection &db, qint64 taskId)
{
    // substr keeps only the date part of DueDate so it matches the editor's ISO date. The joins
    // turn the ids into the category and status names the combos show.
    const ResultSet task = db.query(
        QStringLiteral("SELECT Subject, Notes, substr(DueDate, 1, 10), Category, Status, Reminder FROM TaskMaster"
                       " JOIN CategoryMaster USING (CategoryId) JOIN StatusMaster USING (StatusId) WHERE TaskId = ?"),
        {taskId});
    QStringList cells;
    for (int c = 0; c < task.columnCount(); ++c)
        cells << task.value(0, c).toString();
    // The Reminder flag is followed by every reminder row, so an unchecked reminder reads
    // "...|Off" and a set one reads "...|On|when|type".
    return (cells + reminderRows(db, taskId)).join(QLatin1Char('|'));
}

bool focusIn(const frmTaskManager &w, const QWidget *target)
{
    const QWidget *focus = w.focusWidget();
    // Focus may sit in a child of the control, such as the line edit inside an editable combo box,
    // so a descendant counts too. No focus at all fails.
    return focus && (focus == target || target->isAncestorOf(focus));
}

} // namespace

class TestSave : public QObject
{
    Q_OBJECT
private slots:
    void readReminderTime_data();
    void readReminderTime();
    void validation_data();
    void validation();
    void paths_data();
    void paths();
    void reminderMinute_data();
    void reminderMinute();
    void textStoredExactly_data();
    void textStoredExactly();
    void refreshKeepsSortAndSelectsSaved();
    void failedSaveWritesNothing_data();
    void failedSaveWritesNothing();
    void saveKeepsWhatChangedElsewhere_data();
    void saveKeepsWhatChangedElsewhere();
    void importedReminderStaysEditable_data();
    void importedReminderStaysEditable();
};

void TestSave::readReminderTime_data()
{
    QTest::addColumn<QString>("text");
    // An invalid QTime marks a row whose text must be refused.
    QTest::addColumn<QTime>("time"); // invalid: refused

    // Accepted forms: h:mm or hh:mm with AM/PM in any letter case and at most one blank before it,
    // optional seconds that are dropped, 24-hour h:mm, and blanks around the whole text.
    QTest::newRow("entry") << "8:30 AM" << QTime(8, 30);
    QTest::newRow("lower case, no blank") << "8:30pm" << QTime(20, 30);
    QTest::newRow("mixed case") << "11:05 pM" << QTime(23, 5);
    QTest::newRow("leading zero") << "08:30 AM" << QTime(8, 30);
    QTest::newRow("noon") << "12:00 PM" << QTime(12, 0);
    QTest::newRow("midnight") << "12:00 AM" << QTime(0, 0);
    QTest::newRow("seconds dropped") << "2:15:45 PM" << QTime(14, 15);
    QTest::newRow("24-hour") << "14:05" << QTime(14, 5);
    QTest::newRow("24-hour midnight") << "0:00" << QTime(0, 0);
    QTest::newRow("blanks around") << "  9:15 AM " << QTime(9, 15);

    // Refused: a date, an hour past the range of its clock (24 or 25 in 24-hour form, 13 with PM,
    // 0 with AM), minute 60 or one-digit minutes, seconds in 24-hour form, two blanks, trailing
    // letters, no minutes, and digits or letters outside ASCII.
    const QTime refused;
    QTest::newRow("empty") << "" << refused;
    QTest::newRow("blanks") << "   " << refused;
    QTest::newRow("word") << "abc" << refused;
    QTest::newRow("date") << "3/7/2024" << refused;
    QTest::newRow("date and time") << "3/7/2024 8:30 AM" << refused;
    QTest::newRow("hour 25") << "25:00" << refused;
    QTest::newRow("hour 24") << "24:00" << refused;
    QTest::newRow("13 PM") << "13:00 PM" << refused;
    QTest::newRow("0 AM") << "0:30 AM" << refused;
    QTest::newRow("minute 60") << "8:60 AM" << refused;
    QTest::newRow("one-digit minute") << "8:5 AM" << refused;
    QTest::newRow("24-hour with seconds") << "14:05:00" << refused;
    QTest::newRow("two blanks") << "8:30  AM" << refused;
    QTest::newRow("trailing text") << "8:30 AMX" << refused;
    QTest::newRow("hour only") << "8 AM" << refused;
    QTest::newRow("non-Latin digits") << QStringLiteral("\u0668:30 AM") << refused;
    QTest::newRow("full-width letters") << QStringLiteral("8:30 \uFF21\uFF2D") << refused;
}

void TestSave::readReminderTime()
{
    QFETCH(QString, text);
    QFETCH(QTime, time);
    const std::optional<QTime> read = ReminderTime::read(text);
    // A refused text must yield an empty optional. The value is compared only when one was
    // returned.
    QCOMPARE(read.has_value(), time.isValid());
    if (read)
        QCOMPARE(*read, time);
}

void TestSave::validation_data()
{
    QTest::addColumn<bool>("existing");
    QTest::addColumn<QString>("subject");
    // start, due and reminderDay are day offsets from today. A due of noDue unticks the due-date
    // box instead.
    QTest::addColumn<int>("start"); // days from today
    QTest::addColumn<int>("due");
    QTest::addColumn<QString>("category"); // empty: "Select Category"
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("reminder");
    QTest::addColumn<int>("reminderDay");
    QTest::addColumn<QString>("time");
    // noType sets the reminder type combo back to its placeholder entry.
    QTest::addColumn<bool>("noType");
    QTest::addColumn<QString>("message"); // empty: saved
    // The name of the control expected to hold focus after the refusal. It is looked up in the
    // table built in validation().
    QTest::addColumn<QString>("focus");

    const QString work = QStringLiteral("Work");
    const QString open = QStringLiteral("Not Started");
    const QString nine = QStringLiteral("9:00 AM");
    // Each refusal, in order.
    QTest::newRow("no subject") << false << "" << 0 << 5 << work << open << false << 0 << nine << false
                                << "Enter your subject" << "txtSubject";
    QTest::newRow("new task starts yesterday") << false << "s" << -1 << 5 << work << open << false << 0 << nine
                                               << false << "Start date can't be less than current date"
                                               << "txtStartDate";
    QTest::newRow("start after due") << false << "s" << 6 << 5 << work << open << false << 0 << nine << false
                                     << "Due date can't be less than start date" << "txtDueDate";
    QTest::newRow("no category") << false << "s" << 0 << 5 << "" << open << false << 0 << nine << false
                                 << "Enter category" << "cmbCategory";
    QTest::newRow("no status") << false << "s" << 0 << 5 << work << "" << false << 0 << nine << false
                               << "Enter status" << "cmbStatus";
    QTest::newRow("reminder after due") << false << "s" << 0 << 5 << work << open << true << 6 << nine << false
                                        << "Due date can't be less than reminder date" << "txtReminderDate";
    QTest::newRow("reminder before start") << false << "s" << 1 << 5 << work << open << true << 0 << nine << false
                                           << "Reminder date can't be less than start date" << "txtReminderDate";
    QTest::newRow("no time") << false << "s" << 0 << 5 << work << open << true << 2 << "" << false
                             << "Choose reminder time" << "cmbReminderTime";
    for (const char *bad : {"abc", "3/7/2024", "25:00", "13:00 PM", "0:30 AM"})
        QTest::addRow("time %s", bad) << false << "s" << 0 << 5 << work << open << true << 2 << bad << false
                                      << "Choose reminder time" << "cmbReminderTime";
    QTest::newRow("no type") << false << "s" << 0 << 5 << work << open << true << 2 << nine << true
                             << "Enter reminder type" << "chkReminder";
    QTest::newRow("completed task's reminder is still checked")
        << false << "s" << 0 << 5 << work << "Completed" << true << 2 << "abc" << false << "Choose reminder time"
        << "cmbReminderTime";

    // The first failing check wins.
    QTest::newRow("no subject, no category") << false << "" << 0 << 5 << "" << open << false << 0 << nine << false
                                             << "Enter your subject" << "txtSubject";
    QTest::newRow("new task starts yesterday, due the day before")
        << false << "s" << -1 << -2 << work << open << false << 0 << nine << false
        << "Start date can't be less than current date" << "txtStartDate";
    QTest::newRow("no category, no status") << false << "s" << 0 << 5 << "" << "" << false << 0 << nine << false
                                            << "Enter category" << "cmbCategory";
    QTest::newRow("start after due, no status") << false << "s" << 6 << 5 << work << "" << false << 0 << nine
                                                << false << "Due date can't be less than start date"
                                                << "txtDueDate";
    QTest::newRow("no status, bad time") << false << "s" << 0 << 5 << work << "" << true << 2 << "abc" << false
                                         << "Enter status" << "cmbStatus";
    QTest::newRow("reminder after due, bad time") << false << "s" << 0 << 5 << work << open << true << 6 << "abc"
                                                  << false << "Due date can't be less than reminder date"
                                                  << "txtReminderDate";

    // Boundaries that pass.
    QTest::newRow("subject of blanks") << false << "   " << 0 << 5 << work << open << false << 0 << nine << false
                                       << "" << "";
    QTest::newRow("start equals due") << false << "s" << 3 << 3 << work << open << false << 0 << nine << false
                                      << "" << "";
    QTest::newRow("reminder on start") << false << "s" << 1 << 5 << work << open << true << 1 << nine << false
                                       << "" << "";
    QTest::newRow("reminder on due") << false << "s" << 1 << 5 << work << open << true << 5 << nine << false
                                     << "" << "";
    // The reminder time lies in the past today, and it is still saved; dates are checked only
    // against start and due.
    QTest::newRow("reminder in the past") << false << "s" << 0 << 5 << work << open << true << 0 << "12:30 AM"
                                          << false << "" << "";
    // An existing task may start before today, since the start-against-today check applies only to
    // new tasks. The other date checks still apply, as the next rows show.
    QTest::newRow("existing task started before today") << true << "s" << -10 << 5 << work << open << false << 0
                                                        << nine << false << "" << "";
    QTest::newRow("existing task, start after due") << true << "s" << -10 << -11 << work << open << false << 0
                                                    << nine << false << "Due date can't be less than start date"
                                                    << "txtDueDate";
    QTest::newRow("existing task, reminder before start")
        << true << "s" << -10 << 5 << work << open << true << -11 << nine << false
        << "Reminder date can't be less than start date" << "txtReminderDate";
    QTest::newRow("existing task, reminder after due") << true << "s" << -10 << 5 << work << open << true << 6
                                                       << nine << false << "Due date can't be less than reminder date"
                                                       << "txtReminderDate";
    // Without a due date nothing is compared with it; the other checks stay.
    QTest::newRow("no due date, starts next week") << false << "s" << 7 << noDue << work << open << false << 0
                                                   << nine << false << "" << "";
    QTest::newRow("no due date, reminder next month") << false << "s" << 0 << noDue << work << open << true << 30
                                                      << nine << false << "" << "";
    QTest::newRow("no due date, reminder before start") << false << "s" << 2 << noDue << work << open << true << 1
                                                        << nine << false
                                                        << "Reminder date can't be less than start date"
                                                        << "txtReminderDate";
    QTest::newRow("no due date, new task starts yesterday") << false << "s" << -1 << noDue << work << open << false
                                                            << 0 << nine << false
                                                            << "Start date can't be less than current date"
                                                            << "txtStartDate";
}

void TestSave::validation()
{
    QFETCH(bool, existing);
    QFETCH(QString, subject);
    QFETCH(int, start);
    QFETCH(int, due);
    QFETCH(QString, category);
    QFETCH(QString, status);
    QFETCH(bool, reminder);
    QFETCH(int, reminderDay);
    QFETCH(QString, time);
    QFETCH(bool, noType);
    QFETCH(QString, message);
    QFETCH(QString, focus);

    MainWindowFixture f;
    // The stored task differs from what the row then types into the editor, so the save is an
    // update with new values.
    if (existing)
        f.db.addTask(QStringLiteral("old"), today.addDays(-5), QStringLiteral("Home"), QStringLiteral("Waiting"),
                     today.addDays(-20));
    QVERIFY(f.load());
    frmTaskManager &w = f.window;
    if (existing)
        f.clickRow(1);
    const QString key = w.hidTaskId->text();
    w.txtSubject->setText(subject);
    w.txtStartDate->setDate(today.addDays(start));
    if (due == noDue)
        w.chkDueDate->setChecked(false);
    else
        w.txtDueDate->setDate(today.addDays(due));
    select(w.cmbCategory, category);
    select(w.cmbStatus, status);
    if (reminder) {
        setReminder(w, today.addDays(reminderDay), time);
        if (noType)
            w.cmbReminderType->setCurrentIndex(0);
    }
    // Snapshot of both tables, taken after the editor is filled but before the click.
    const QStringList before = contents(f.db.connection());

    w.Image1->click();

    if (message.isEmpty()) {
        QVERIFY2(f.t.dialogs.messages.isEmpty(), qPrintable(f.t.dialogs.lastText()));
        QVERIFY(contents(f.db.connection()) != before);
        // A successful save clears the editor, including the hidden key.
        QCOMPARE(w.hidTaskId->text(), QString());
        const ResultSet saved = f.db.connection().query(
            QStringLiteral("SELECT DueDate FROM TaskMaster WHERE TaskId = ?"), {lastTaskId(f.db.connection())});
        // Checks only the newest task. That is the saved task in both the new and the existing
        // cases, because each database holds at most one task.
        QCOMPARE(saved.isNull(0, 0), due == noDue);
        return;
    }
    QCOMPARE(f.t.dialogs.messages.size(), 1);
    QCOMPARE(f.t.dialogs.messages.first().text, message);
    // Validation refusals are titled "Error!". Failures from the database use "Error", checked in
    // failedSaveWritesNothing.
    QCOMPARE(f.t.dialogs.messages.first().title, QStringLiteral("Error!"));
    const QHash<QString, QWidget *> controls = {
        {"txtSubject", w.txtSubject},     {"txtStartDate", w.txtStartDate},       {"txtDueDate", w.txtDueDate},
        {"cmbCategory", w.cmbCategory},   {"cmbStatus", w.cmbStatus},             {"chkReminder", w.chkReminder},
        {"txtReminderDate", w.txtReminderDate}, {"cmbReminderTime", w.cmbReminderTime}};
    QVERIFY2(focusIn(w, controls.value(focus)),
             qPrintable(w.focusWidget() ? w.focusWidget()->metaObject()->className() : QStringLiteral("none")));
    QCOMPARE(contents(f.db.connection()), before);
    QCOMPARE(w.txtSubject->text(), subject);
    QCOMPARE(w.hidTaskId->text(), key);
    // The editor is left as the user filled it, reminder tick included, so nothing typed is lost.
    QCOMPARE(w.chkReminder->isChecked(), reminder);
}

void TestSave::paths_data()
{
    QTest::addColumn<bool>("existing");
    // The Reminder flag and reminder rows stored for the existing task before it is opened. Both
    // are unused for a new task.
    QTest::addColumn<QString>("storedFlag");
    QTest::addColumn<QStringList>("storedRows"); // "when|type", in the order added
    QTest::addColumn<QString>("status");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QString>("flag");
    QTest::addColumn<QStringList>("rows");

    const QString open = QStringLiteral("Not Started");
    const QString done = QStringLiteral("Completed");
    // The reminder every checked row sets, 10 March at 9:00. A new reminder row gets the type
    // Daily.
    const QString saved = QStringLiteral("2024-03-10 09:00:00|Daily");
    const QStringList three = {"2024-03-08 08:00:00|Weekly", "2024-03-11 10:00:00|Weekly",
                               "2024-03-09 07:00:00|Daily"};

    QTest::newRow("new, no reminder") << false << "" << QStringList() << open << false << "Off" << QStringList();
    QTest::newRow("new, reminder") << false << "" << QStringList() << open << true << "On" << QStringList{saved};
    // A Completed task stores the flag "Off" and no rows even when Reminder is ticked.
    QTest::newRow("new, completed") << false << "" << QStringList() << done << true << "Off" << QStringList();
    QTest::newRow("existing, reminder added") << true << "Off" << QStringList() << open << true << "On"
                                              << QStringList{saved};
    // A flag of "On" with no row behind it gets a row inserted.
    QTest::newRow("existing, on without a row") << true << "On" << QStringList() << open << true << "On"
                                                << QStringList{saved};
    // Only the latest row moves, and it keeps the type it was loaded with.
    QTest::newRow("existing, latest row moves") << true << "On" << three << open << true << "On"
                                                << QStringList{three[0], "2024-03-10 09:00:00|Weekly", three[2]};
    // Unticking, or completing the task, deletes every reminder row of the task and turns the flag
    // off.
    QTest::newRow("existing, unchecked") << true << "On" << three << open << false << "Off" << QStringList();
    QTest::newRow("existing, completed") << true << "On" << three << done << true << "Off" << QStringList();
    QTest::newRow("existing completed, unchecked") << true << "On" << three << done << false << "Off"
                                                   << QStringList();
}

void TestSave::paths()
{
    QFETCH(bool, existing);
    QFETCH(QString, storedFlag);
    QFETCH(QStringList, storedRows);
    QFETCH(QString, status);
    QFETCH(bool, checked);
    QFETCH(QString, flag);
    QFETCH(QStringList, rows);

    MainWindowFixture f;
    // A second task with its own reminder. The end of the test checks that the save touched
    // neither.
    const qint64 other = f.db.addTask(QStringLiteral("other"), today.addDays(1), QStringLiteral("Home"),
                                      QStringLiteral("Waiting"), {}, QStringLiteral("On"));
    f.db.addReminder(other, QStringLiteral("Daily"), DateText::wallClock(today.addDays(1), QTime(7, 0)));
    qint64 id = 0;
    if (existing) {
        id = f.db.addTask(QStringLiteral("old"), today, QStringLiteral("Home"), QStringLiteral("Waiting"), {},
                          storedFlag);
        for (const QString &row : storedRows) {
            const QStringList parts = row.split(QLatin1Char('|'));
            // Each "when|type" string is split and stored as a row, with the time parsed back from
            // its stored text form.
            f.db.addReminder(id, parts[1], DateText::parseStored(parts[0]));
        }
    }
    QVERIFY(f.load());
    frmTaskManager &w = f.window;
    if (existing)
        f.clickRow(1);
    fillValid(w);
    select(w.cmbStatus, status);
    if (checked)
        setReminder(w, QDate(2024, 3, 10), QStringLiteral("9:00 AM"));
    else
        w.chkReminder->setChecked(false);

    w.Image1->click();
    QVERIFY2(f.t.dialogs.messages.isEmpty(), qPrintable(f.t.dialogs.lastText()));

    if (!existing) {
        QCOMPARE(f.db.count(QStringLiteral("TaskMaster")), 2);
        id = lastTaskId(f.db.connection());
        // The new task's id must come after the other task's, so the MAX query found the inserted
        // task and not the seeded one.
        QVERIFY(id > other);
    }
    const ResultSet task = f.db.connection().query(
        QStringLiteral("SELECT Subject, StartDate, DueDate, CategoryId, StatusId, Reminder FROM TaskMaster"
                       " WHERE TaskId = ?"),
        {id});
    QCOMPARE(task.rowCount(), 1);
    QCOMPARE(task.value(0, 0).toString(), QStringLiteral("saved task"));
    // The dates are stored with a midnight time; the due date is today plus 5.
    QCOMPARE(task.value(0, 1).toString(), QStringLiteral("2024-03-07 00:00:00"));
    QCOMPARE(task.value(0, 2).toString(), QStringLiteral("2024-03-12 00:00:00"));
    QCOMPARE(task.value(0, 3).toInt(), f.db.categoryId(QStringLiteral("Work")));
    QCOMPARE(task.value(0, 4).toInt(), f.db.statusId(status));
    QCOMPARE(task.value(0, 5).toString(), flag);
    QCOMPARE(reminderRows(f.db.connection(), id), rows);
    // The other task and its reminder are untouched.
    QCOMPARE(reminderRows(f.db.connection(), other), QStringList{"2024-03-08 07:00:00|Daily"});

    QCOMPARE(w.hidTaskId->text(), QString());
    QCOMPARE(w.txtSubject->text(), QString());
    QVERIFY(!w.chkReminder->isChecked());
    // The grid is reloaded after the save and shows the stored flag; row 2 is the saved task.
    QCOMPARE(f.gridSubjects(), (QStringList{"other", "saved task"}));
    QCOMPARE(f.grid()->textMatrix(2, 4), flag);
}

void TestSave::reminderMinute_data()
{
    QTest::addColumn<bool>("existing");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("stored");

    // A reminder at exactly midnight is stored one minute later, 00:01, in every input form and on
    // both insert and update. 12:30 AM stays 00:30.
    QTest::newRow("midnight") << false << "12:00 AM" << "2024-03-10 00:01:00";
    QTest::newRow("midnight in lower case") << false << "12:00 am" << "2024-03-10 00:01:00";
    QTest::newRow("24-hour midnight") << false << "0:00" << "2024-03-10 00:01:00";
    QTest::newRow("midnight, existing task") << true << "12:00 AM" << "2024-03-10 00:01:00";
    QTest::newRow("half past midnight") << false << "12:30 AM" << "2024-03-10 00:30:00";
    // Seconds typed in the box are dropped, so the stored time is on the minute.
    QTest::newRow("seconds dropped") << false << "2:15:45 PM" << "2024-03-10 14:15:00";
    QTest::newRow("24-hour") << true << "14:05" << "2024-03-10 14:05:00";
    QTest::newRow("last minute") << false << "11:59 pm" << "2024-03-10 23:59:00";
}

void TestSave::reminderMinute()
{
    QFETCH(bool, existing);
    QFETCH(QString, time);
    QFETCH(QString, stored);

    MainWindowFixture f;
    if (existing)
        f.db.addTask(QStringLiteral("old"), today);
    QVERIFY(f.load());
    if (existing)
        f.clickRow(1);
    fillValid(f.window);
    setReminder(f.window, QDate(2024, 3, 10), time);
    f.window.Image1->click();
    QVERIFY2(f.t.dialogs.messages.isEmpty(), qPrintable(f.t.dialogs.lastText()));
    QCOMPARE(reminderRows(f.db.connection(), lastTaskId(f.db.connection())),
             QStringList{stored + QStringLiteral("|Daily")});
}

void TestSave::textStoredExactly_data()
{
    QTest::addColumn<bool>("existing");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("notes");
    QTest::addColumn<QVariant>("storedNotes");

    // Texts with SQL quote, comment, escape and LIKE wildcard characters, letters outside Latin,
    // characters outside the Basic Multilingual Plane, and surrounding blanks.
    const QList<QPair<const char *, QString>> texts = {
        {"apostrophes", QStringLiteral("O'Brien's 'plan'")},
        {"quotes", QStringLiteral("say \"hello\"; --")},
        {"backslashes", QStringLiteral("C:\\temp\\new\\")},
        {"percent and underscore", QStringLiteral("100% _done_ %s")},
        {"non-Latin", QStringLiteral("Задача 任务 مهمة")},
        {"emoji", QStringLiteral("launch \U0001F680 party \U0001F389")},
        {"blanks kept", QStringLiteral("  padded  ")},
    };
    for (const bool existing : {false, true}) {
        for (const auto &[name, text] : texts)
            QTest::addRow("%s, %s", existing ? "update" : "insert", name)
                << existing << text << text + QStringLiteral("\nline two") << QVariant(text + "\nline two");
        QTest::addRow("%s, blank notes", existing ? "update" : "insert")
            << existing << QStringLiteral("plain") << QStringLiteral("  \n\t ") << QVariant();
    }
}

void TestSave::textStoredExactly()
{
    QFETCH(bool, existing);
    QFETCH(QString, subject);
    QFETCH(QString, notes);
    QFETCH(QVariant, storedNotes);

    MainWindowFixture f;
    if (existing)
        f.db.addTask(QStringLiteral("old"), today, QStringLiteral("Home"), QStringLiteral("Waiting"), {},
                     QStringLiteral("Off"), QStringLiteral("old notes"));
    QVERIFY(f.load());
    frmTaskManager &w = f.window;
    if (existing)
        f.clickRow(1);
    fillValid(w);
    w.txtSubject->setText(subject);
    w.txtNotes->setPlainText(notes);
    w.Image1->click();
    QVERIFY2(f.t.dialogs.messages.isEmpty(), qPrintable(f.t.dialogs.lastText()));

    const qint64 id = lastTaskId(f.db.connection());
    const ResultSet row =
        f.db.connection().query(QStringLiteral("SELECT Subject, Notes FROM TaskMaster WHERE TaskId = ?"), {id});
    QCOMPARE(row.value(0, 0).toString(), subject);
    // Null is checked on its own because toString gives an empty string for both NULL and "".
    QCOMPARE(row.value(0, 1).isNull(), storedNotes.isNull());
    QCOMPARE(row.value(0, 1).toString(), storedNotes.toString());

    // And it comes back into the editor as it went in.
    f.clickRow(1);
    QCOMPARE(w.txtSubject->text(), subject);
    QCOMPARE(w.txtNotes->toPlainText(), storedNotes.toString());
}

void TestSave::refreshKeepsSortAndSelectsSaved()
{
    MainWindowFixture f;
    f.db.addTask(QStringLiteral("b"), today.addDays(1));
    f.db.addTask(QStringLiteral("a"), today.addDays(9));
    QVERIFY(f.load());
    // Sorted by subject, descending, before the save.
    const QPoint subjectHeader(f.grid()->horizontalHeader()->sectionViewportPosition(1) + 5, 5);
    QTest::mouseClick(f.grid()->horizontalHeader()->viewport(), Qt::LeftButton, {}, subjectHeader);
    QTest::mouseClick(f.grid()->horizontalHeader()->viewport(), Qt::LeftButton, {}, subjectHeader);
    QCOMPARE(f.gridSubjects(), (QStringList{"b", "a"}));
    fillValid(f.window);
    f.window.txtSubject->setText(QStringLiteral("c"));
    f.window.Image1->click();
    // The refresh after the save keeps the descending subject order, so "c" comes first.
    QCOMPARE(f.gridSubjects(), (QStringList{"c", "b", "a"}));
    // The saved task is selected. Its row, 1, is the first task row, since row 2 held the second
    // task in paths.
    QCOMPARE(f.grid()->selectedRows(), QList<int>{1});
}

void TestSave::failedSaveWritesNothing_data()
{
    QTest::addColumn<bool>("existing");
    QTest::addColumn<bool>("storedRow");
    // Run on the test's connection after the task is open. Triggers and deletes live in the
    // database, so the window's own connection meets them too.
    QTest::addColumn<QString>("sabotage"); // run on the test's own connection once the task is loaded
    QTest::addColumn<QString>("message");

    const QString refuseInsert = QStringLiteral(
        "CREATE TRIGGER refuse BEFORE INSERT ON ReminderMaster BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const QString refuseUpdate = QStringLiteral(
        "CREATE TRIGGER refuse BEFORE UPDATE ON ReminderMaster BEGIN SELECT RAISE(ABORT, 'refused'); END");
    // The error text is the source and message joined by "-->".
    QTest::newRow("new task, reminder row refused") << false << false << refuseInsert << "SQLite-->refused";
    QTest::newRow("existing task, reminder row refused") << true << false << refuseInsert << "SQLite-->refused";
    // With a stored reminder row, the save moves that row with an UPDATE, which this trigger
    // refuses.
    QTest::newRow("existing task, moving refused") << true << true << refuseUpdate << "SQLite-->refused";
    QTest::newRow("existing task deleted meanwhile")
        << true << false << "DELETE FROM TaskMaster"
        << "Dayloom-->The task no longer exists; it may have been deleted meanwhile.";
}

void TestSave::failedSaveWritesNothing()
{
    QFETCH(bool, existing);
    QFETCH(bool, storedRow);
    QFETCH(QString, sabotage);
    QFETCH(QString, message);

    MainWindowFixture f;
    if (existing) {
        const qint64 id = f.db.addTask(QStringLiteral("old"), today, QStringLiteral("Home"), QStringLiteral("Waiting"),
                                       {}, storedRow ? QStringLiteral("On") : QStringLiteral("Off"));
        // Due later today, so that the catch-up after loading leaves it alone.
        if (storedRow)
            f.db.addReminder(id, QStringLiteral("Weekly"), DateText::wallClock(today, QTime(18, 0)));
    }
    QVERIFY(f.load());
    frmTaskManager &w = f.window;
    if (existing)
        f.clickRow(1);
    fillValid(w);
    setReminder(w, QDate(2024, 3, 10), QStringLiteral("9:00 AM"));
    // The editor's key before the click, to show a failed save keeps it.
    const QString key = w.hidTaskId->text();
    f.db.connection().execute(sabotage);
    // Taken after the sabotage, so the snapshot includes its effect: a failed save must add
    // nothing more.
    const QStringList before = contents(f.db.connection());

    w.Image1->click();

    QCOMPARE(f.t.dialogs.messages.size(), 1);
    QCOMPARE(f.t.dialogs.lastText(), message);
    QCOMPARE(f.t.dialogs.messages.first().title, QStringLiteral("Error"));
    // A database failure shows an error but does not ask the program to end.
    QCOMPARE(f.t.endRequests, 0);
    QCOMPARE(contents(f.db.connection()), before);
    // The window's connection is back in autocommit mode, so no transaction was left open after
    // the rollback.
    QCOMPARE(sqlite3_get_autocommit(w.MainConnection.handle()), 1);
    // The editor still holds what the user asked for.
    QCOMPARE(w.hidTaskId->text(), key);
    QCOMPARE(w.txtSubject->text(), QStringLiteral("saved task"));
    QVERIFY(w.chkReminder->isChecked());
    QCOMPARE(w.txtReminderDate->date(), QDate(2024, 3, 10));
    QCOMPARE(w.cmbReminderTime->currentText(), QStringLiteral("9:00 AM"));

    if (sabotage.startsWith(QLatin1String("CREATE TRIGGER"))) {
        // Once the cause is gone, the same click saves.
        f.db.connection().execute(QStringLiteral("DROP TRIGGER refuse"));
        // The same editor contents save without another dialog. A moved row keeps its loaded type
        // Weekly; a new row is Daily.
        w.Image1->click();
        QCOMPARE(f.t.dialogs.messages.size(), 1);
        QCOMPARE(reminderRows(f.db.connection(), lastTaskId(f.db.connection())),
                 QStringList{"2024-03-10 09:00:00|" + QString(storedRow ? "Weekly" : "Daily")});
    }
}

// A sync or another program changes the task in the editor while the user
// edits it: the parts the user left alone show the change at the next look
// at the file, and the save writes only the user's parts. Where both changed
// the same part, the user's save is the later change, and the notice says so.
void TestSave::saveKeepsWhatChangedElsewhere_data()
{
    // Each statement runs on the test's connection after the user's edits and before the save.
    QTest::addColumn<QStringList>("elsewhere"); // SQL run by another program
    QTest::addColumn<QStringList>("edits");     // the user's, in the editor
    QTest::addColumn<bool>("tick");             // the window looks at the file before the save
    QTest::addColumn<QString>("shown");         // the editor before the save
    QTest::addColumn<QString>("stored");        // the task after it
    QTest::addColumn<QString>("notice");

    const QString rename = QStringLiteral("UPDATE TaskMaster SET Subject = 'Dentist moved'");
    const QString renote = QStringLiteral("UPDATE TaskMaster SET Notes = 'phone notes'");
    const QStringList remind = {QStringLiteral("UPDATE TaskMaster SET Reminder = 'On'"),
                                QStringLiteral("INSERT INTO ReminderMaster (TaskId, ReminderDateTime, ReminderType)"
                                               " SELECT TaskId, '2024-03-10 08:00:00', 'Weekly' FROM TaskMaster")};
    QTest::newRow("renamed there, notes here")
        << QStringList{rename} << QStringList{"notes"} << true
        << "Dentist moved|my notes|2024-03-12|Work|Not Started|off"
        << "Dentist moved|my notes|2024-03-12|Work|Not Started|Off" << "";
    // Without a look the editor still shows the old subject, yet the save keeps the rename made
    // elsewhere, because it writes only the parts the user changed.
    QTest::newRow("renamed there, notes here, saved before the next look")
        << QStringList{rename} << QStringList{"notes"} << false
        << "Dentist|my notes|2024-03-12|Work|Not Started|off"
        << "Dentist moved|my notes|2024-03-12|Work|Not Started|Off" << "";
    QTest::newRow("notes there, renamed here")
        << QStringList{renote} << QStringList{"subject"} << true
        << "Dentist at ten|phone notes|2024-03-12|Work|Not Started|off"
        << "Dentist at ten|phone notes|2024-03-12|Work|Not Started|Off" << "";
    QTest::newRow("due date and category there, status here")
        << QStringList{"UPDATE TaskMaster SET DueDate = '2024-03-14 00:00:00',"
                       " CategoryId = (SELECT CategoryId FROM CategoryMaster WHERE Category = 'Home')"}
        << QStringList{"status"} << true << "Dentist|old notes|2024-03-14|Home|In Progress|off"
        << "Dentist|old notes|2024-03-14|Home|In Progress|Off" << "";
    QTest::newRow("reminder there, notes here")
        << remind << QStringList{"notes"} << true << "Dentist|my notes|2024-03-12|Work|Not Started|2024-03-10 8:00 AM Weekly"
        << "Dentist|my notes|2024-03-12|Work|Not Started|On|2024-03-10 08:00:00|Weekly" << "";
    QTest::newRow("renamed on both")
        << QStringList{rename} << QStringList{"subject"} << true
        << "Dentist at ten|old notes|2024-03-12|Work|Not Started|off"
        << "Dentist at ten|old notes|2024-03-12|Work|Not Started|Off"
        << "Subject was also changed on another device; your text was kept.";
    // The same new subject on both sides is no conflict, so no notice appears.
    QTest::newRow("renamed alike on both")
        << QStringList{rename} << QStringList{"same subject"} << true
        << "Dentist moved|old notes|2024-03-12|Work|Not Started|off"
        << "Dentist moved|old notes|2024-03-12|Work|Not Started|Off" << "";
    // The clash is found at the save even without an earlier look, and the notice names both
    // parts.
    QTest::newRow("subject and notes on both, saved before the next look")
        << QStringList{rename, renote} << QStringList{"subject", "notes"} << false
        << "Dentist at ten|my notes|2024-03-12|Work|Not Started|off"
        << "Dentist at ten|my notes|2024-03-12|Work|Not Started|Off"
        << "Subject and notes were also changed on another device; your changes were kept.";
    // The user's reminder replaces the one added elsewhere, so only one row remains: 9 March,
    // Daily.
    QTest::newRow("reminder on both")
        << remind << QStringList{"reminder"} << true
        << "Dentist|old notes|2024-03-12|Work|Not Started|2024-03-09 9:00 AM Daily"
        << "Dentist|old notes|2024-03-12|Work|Not Started|On|2024-03-09 09:00:00|Daily"
        << "Reminder was also changed on another device; your reminder was kept.";
}

void TestSave::saveKeepsWhatChangedElsewhere()
{
    QFETCH(QStringList, elsewhere);
    QFETCH(QStringList, edits);
    QFETCH(bool, tick);
    QFETCH(QString, shown);
    QFETCH(QString, stored);
    QFETCH(QString, notice);

    MainWindowFixture f;
    // One task, due 12 March with old notes and no reminder, matching the "Dentist|old
    // notes|2024-03-12|Work|Not Started|Off" starting point of the rows.
    const qint64 id = f.db.addTask(QStringLiteral("Dentist"), QDate(2024, 3, 12), QStringLiteral("Work"),
                                   QStringLiteral("Not Started"), today, QStringLiteral("Off"),
                                   QStringLiteral("old notes"));
    QVERIFY(f.load());
    frmTaskManager &w = f.window;
    f.clickRow(1);
    for (const QString &edit : edits) {
        if (edit == QLatin1String("subject"))
            w.txtSubject->setText(QStringLiteral("Dentist at ten"));
        else if (edit == QLatin1String("same subject"))
            w.txtSubject->setText(QStringLiteral("Dentist moved"));
        else if (edit == QLatin1String("notes"))
            w.txtNotes->setPlainText(QStringLiteral("my notes"));
        else if (edit == QLatin1String("status"))
            select(w.cmbStatus, QStringLiteral("In Progress"));
        else if (edit == QLatin1String("reminder"))
            setReminder(w, QDate(2024, 3, 9), QStringLiteral("9:00 AM"));
    }
    // Edits come first and changes from elsewhere after, so the window cannot have seen the
    // outside change when the user typed.
    for (const QString &sql : elsewhere)
        f.db.connection().execute(sql);
    if (tick)
        w.Timer1_Timer();
    QCOMPARE(editorText(w), shown);
    // The user's edits still count as changes after the look, so the editor has not been
    // overwritten.
    QVERIFY(w.editorHasChanges());

    w.Image1->click();
    QVERIFY2(f.t.dialogs.messages.isEmpty(), qPrintable(f.t.dialogs.lastText()));
    QCOMPARE(w.hidTaskId->text(), QString());
    QCOMPARE(storedText(f.db.connection(), id), stored);
    QCOMPARE(w.undoNotice()->isVisible(), !notice.isEmpty());
    if (!notice.isEmpty())
        QCOMPARE(w.undoNotice()->text()->text(), notice);
}

// A task imported with an alarm a day before its start: every other edit
// saves and leaves the reminder as it came; a reminder the user sets here
// is checked as ever.
void TestSave::importedReminderStaysEditable_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("message"); // empty: saved
    QTest::addColumn<QStringList>("rows");

    // The imported row: the alarm is one day before the 10 March 9:00 start, so 9 March 9:00 with
    // type Once.
    const QStringList imported = {QStringLiteral("2024-03-09 09:00:00|Once")};
    for (const char *edit : {"subject", "due date", "start date", "category", "status", "notes"})
        QTest::newRow(edit) << edit << "" << imported;
    // A new time saves although the date is still before the start, so the start check is not run
    // against the untouched imported date. The type stays Once.
    QTest::newRow("reminder time") << "reminder time" << "" << QStringList{"2024-03-09 10:00:00|Once"};
    QTest::newRow("reminder date on the start") << "reminder date 10" << ""
                                                << QStringList{"2024-03-10 09:00:00|Once"};
    // Changing the date itself brings back the check, and a date before the start is refused.
    QTest::newRow("reminder date before the start")
        << "reminder date 8" << "Reminder date can't be less than start date" << imported;
    QTest::newRow("reminder off") << "reminder off" << "" << QStringList();
}

void TestSave::importedReminderStaysEditable()
{
    QFETCH(QString, edit);
    QFETCH(QString, message);
    QFETCH(QStringList, rows);

    MainWindowFixture f;
    // A to-do starting 10 March 9:00, due 12 March 17:00, with a display alarm one day before its
    // start.
    const QByteArray phone = "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nPRODID:-//Phone//Tasks//EN\r\n"
                             "BEGIN:VTODO\r\nUID:dentist-1\r\nSUMMARY:Dentist\r\n"
                             "DTSTART:20240310T090000\r\nDUE:20240312T170000\r\n"
                             "BEGIN:VALARM\r\nACTION:DISPLAY\r\nDESCRIPTION:Dentist\r\nTRIGGER:-P1D\r\nEND:VALARM\r\n"
                             "END:VTODO\r\nEND:VCALENDAR\r\n";
    // Exactly one task is added from the text.
    QCOMPARE(IcsImport::run(f.db.connection(), phone).added, 1);
    const qint64 id = lastTaskId(f.db.connection());
    QCOMPARE(reminderRows(f.db.connection(), id), QStringList{"2024-03-09 09:00:00|Once"});
    QVERIFY(f.load());
    frmTaskManager &w = f.window;
    f.clickRow(1);
    // The imported reminder opens ticked in the editor.
    QVERIFY(w.chkReminder->isChecked());

    if (edit == QLatin1String("subject"))
        w.txtSubject->setText(QStringLiteral("Dentist at ten"));
    else if (edit == QLatin1String("due date"))
        w.txtDueDate->setDate(QDate(2024, 3, 13));
    else if (edit == QLatin1String("start date"))
        w.txtStartDate->setDate(QDate(2024, 3, 11));
    else if (edit == QLatin1String("category"))
        select(w.cmbCategory, QStringLiteral("Work"));
    else if (edit == QLatin1String("status"))
        select(w.cmbStatus, QStringLiteral("In Progress"));
    else if (edit == QLatin1String("notes"))
        w.txtNotes->setPlainText(QStringLiteral("bring the card"));
    else if (edit == QLatin1String("reminder time"))
        w.cmbReminderTime->setEditText(QStringLiteral("10:00 AM"));
    else if (edit.startsWith(QLatin1String("reminder date ")))
        w.txtReminderDate->setDate(QDate(2024, 3, edit.section(QLatin1Char(' '), 2).toInt()));
    else if (edit == QLatin1String("reminder off"))
        w.chkReminder->setChecked(false);
    // Every edit must count as a change, so the click performs a save rather than treating the
    // editor as untouched.
    QVERIFY(w.editorHasChanges());
    const QStringList before = contents(f.db.connection());

    w.Image1->click();

    if (message.isEmpty()) {
        QVERIFY2(f.t.dialogs.messages.isEmpty(), qPrintable(f.t.dialogs.lastText()));
        QCOMPARE(w.hidTaskId->text(), QString());
        QVERIFY(contents(f.db.connection()) != before);
    } else {
        QCOMPARE(f.t.dialogs.lastText(), message);
        QCOMPARE(contents(f.db.connection()), before);
    }
    // On success the reminder is as the row expects, and on refusal it is as imported.
    QCOMPARE(reminderRows(f.db.connection(), id), rows);
}

QTEST_MAIN(TestSave)
#include "tst_save.moc"
