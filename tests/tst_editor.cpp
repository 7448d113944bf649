/*
 * Exercises the editor of the main window: what each field shows after Add Task, after a click on
 * a task, on a filler row or on a task that has vanished. It also covers the reminder and due date
 * check boxes, the 50-character subject limit and the 250-character notes limit with their
 * counters, and texts stored longer than those limits. Tasks are written straight into the fixture
 * database, the window loads them, and clicks on grid rows drive the editor. Queued button answers
 * reply to the "save changes" question, and the stub's recorded messages and questions are checked
 * afterwards. The two apply() overloads perform the same five edits on a line edit and on the
 * notes box, so both limits face identical gestures.
 */
#include "MainWindowFixture.h"
#include "platform/LengthCounter.h"
#include "platform/PictureButton.h"
#include "platform/PlainTextBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <limits>

namespace {

// The tests expect the window to treat this day as today: every reset date field is compared with
// it.
const QDate today(2024, 3, 7);
// A start in days from today that stands for none stored.
constexpr int noStart = std::numeric_limits<int>::min();

QDateTime at(int month, int day, int hour, int minute)
{
    // A wall-clock time in the year that all tasks here use.
    return DateText::wallClock(QDate(2024, month, day), QTime(hour, minute));
}

} // namespace

class TestEditor : public QObject
{
    Q_OBJECT
private slots:
    void addTaskResetsEveryField();
    void reminderCheckBox();
    void showSelectedTask_data();
    void showSelectedTask();
    void fillerRowResetsEditor();
    void vanishedTaskLeavesEditor();
    void taskWithoutDueDate_data();
    void taskWithoutDueDate();
    void dueDateChoiceAsksToSave_data();
    void dueDateChoiceAsksToSave();
    void subjectLimit();
    void notesLimit_data();
    void notesLimit();
    void longStoredTexts_data();
    void longStoredTexts();
    void counters();
};

void TestEditor::addTaskResetsEveryField()
{
    MainWindowFixture f;
    const qint64 id = f.db.addTask(QStringLiteral("pay rent"), QDate(2024, 3, 20), QStringLiteral("Home"),
                                   QStringLiteral("Waiting"), QDate(2024, 3, 10), QStringLiteral("On"),
                                   QStringLiteral("notes"));
    // One Weekly reminder at 8:30, so the click below fills every reminder field.
    f.db.addReminder(id, QStringLiteral("Weekly"), at(3, 15, 8, 30));
    QVERIFY(f.load());
    f.clickRow(1);
    QCOMPARE(f.window.hidTaskId->text(), QString::number(id));
    // A time typed over the default entry must go as well.
    QCOMPARE(f.window.cmbReminderTime->currentIndex(), 16);
    // setEditText puts typed text over the chosen entry. The reset must still bring back the
    // default time text, not keep what was typed.
    f.window.cmbReminderTime->setEditText(QStringLiteral("7:45 PM"));

    // The typed time counts as an unsaved change, so Add Task asks first. Discard drops the change
    // and lets the reset go ahead.
    f.t.dialogs.buttonAnswers << QStringLiteral("Discard");
    f.window.btnAddTask->click();
    QCOMPARE(f.window.txtSubject->text(), QString());
    for (QDateEdit *picker : {f.window.txtDueDate, f.window.txtStartDate, f.window.txtReminderDate})
        QCOMPARE(picker->date(), today);
    QCOMPARE(f.window.cmbCategory->currentText(), QStringLiteral("Select Category"));
    QCOMPARE(f.window.cmbStatus->currentText(), QStringLiteral("Select Status"));
    QCOMPARE(f.window.txtNotes->toPlainText(), QString());
    QVERIFY(!f.window.chkReminder->isChecked());
    QVERIFY(!f.window.txtReminderDate->isEnabled());
    QVERIFY(!f.window.cmbReminderTime->isEnabled());
    // The reset restores the default time "8:30 AM" and the ".." type, the value shown when no
    // reminder is set.
    QCOMPARE(f.window.cmbReminderTime->currentText(), QStringLiteral("8:30 AM"));
    QCOMPARE(f.window.cmbReminderType->currentText(), QStringLiteral(".."));
    QCOMPARE(f.window.hidTaskId->text(), QString());
    QCOMPARE(f.window.focusWidget(), f.window.txtSubject);
}

void TestEditor::reminderCheckBox()
{
    MainWindowFixture f;
    QVERIFY(f.load());
    f.window.txtDueDate->setDate(QDate(2024, 3, 12));
    f.window.cmbReminderTime->setCurrentIndex(20);

    // Ticking the box enables both fields, copies the due date into the reminder date and picks
    // Daily, but keeps the chosen time entry, 20.
    f.window.chkReminder->click();
    QVERIFY(f.window.txtReminderDate->isEnabled());
    QVERIFY(f.window.cmbReminderTime->isEnabled());
    QCOMPARE(f.window.txtReminderDate->date(), QDate(2024, 3, 12));
    QCOMPARE(f.window.cmbReminderType->currentText(), QStringLiteral("Daily"));
    QCOMPARE(f.window.cmbReminderTime->currentIndex(), 20);

    // Setting the value the box already has runs nothing.
    f.window.cmbReminderType->setCurrentIndex(4);
    f.window.txtReminderDate->setDate(QDate(2024, 3, 10));
    f.window.chkReminder->setChecked(true);
    QCOMPARE(f.window.cmbReminderType->currentText(), QStringLiteral("Monthly"));

    // Unticking disables both fields and shows ".." again, yet keeps the date and the time entry
    // as they were.
    f.window.chkReminder->click();
    QVERIFY(!f.window.txtReminderDate->isEnabled());
    QVERIFY(!f.window.cmbReminderTime->isEnabled());
    QCOMPARE(f.window.cmbReminderType->currentText(), QStringLiteral(".."));
    QCOMPARE(f.window.txtReminderDate->date(), QDate(2024, 3, 10));
    QCOMPARE(f.window.cmbReminderTime->currentIndex(), 20);
}

// The reminder box is ticked only for the exact flag "On", so "on" shows as off with default
// fields. Of several reminder rows, the latest time wins, not the last row inserted. Times on the
// half hour are list entries, while 2:15 and midnight appear only as edit text. The type is
// matched without regard to case. A null time, or "On" with no row, falls back to the due date and
// 8:30, and with no row the type becomes Daily. Null notes and empty notes both show as empty.
void TestEditor::showSelectedTask_data()
{
    QTest::addColumn<QString>("flag");
    // Stored reminder rows as "yyyy-MM-dd HH:mm:ss|type"; an empty time is null.
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QVariant>("notes");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QDate>("reminderDate");
    QTest::addColumn<QString>("time");
    QTest::addColumn<bool>("timeIsEntry");
    QTest::addColumn<QString>("type");

    const QDate due(2024, 3, 20);
    QTest::newRow("on the half hour") << "On" << QStringList{"2024-03-15 14:00:00|Weekly"} << QVariant("notes")
                                      << true << QDate(2024, 3, 15) << "2:00 PM" << true << "Weekly";
    QTest::newRow("off the half hour") << "On" << QStringList{"2024-03-15 14:15:00|Yearly"} << QVariant()
                                       << true << QDate(2024, 3, 15) << "2:15 PM" << false << "Yearly";
    QTest::newRow("latest of several") << "On"
                                       << QStringList{"2024-03-12 09:00:00|Daily", "2024-03-18 07:30:00|Monthly",
                                                      "2024-03-16 18:00:00|Weekly"}
                                       << QVariant("") << true << QDate(2024, 3, 18) << "7:30 AM" << true
                                       << "Monthly";
    QTest::newRow("midnight") << "On" << QStringList{"2024-03-15 00:00:00|Daily"} << QVariant() << true
                              << QDate(2024, 3, 15) << "12:00 AM" << false << "Daily";
    QTest::newRow("type in another case") << "On" << QStringList{"2024-03-15 08:00:00|weekly"} << QVariant()
                                          << true << QDate(2024, 3, 15) << "8:00 AM" << true << "Weekly";
    QTest::newRow("null time") << "On" << QStringList{"|Weekly"} << QVariant() << true << due << "8:30 AM" << true
                               << "Weekly";
    QTest::newRow("on without a row") << "On" << QStringList() << QVariant() << true << due << "8:30 AM" << true
                                      << "Daily";
    QTest::newRow("reminder off") << "Off" << QStringList{"2024-03-15 14:00:00|Weekly"} << QVariant() << false
                                  << today << "8:30 AM" << true << "..";
    QTest::newRow("on in lower case") << "on" << QStringList{"2024-03-15 14:00:00|Weekly"} << QVariant() << false
                                      << today << "8:30 AM" << true << "..";
}

void TestEditor::showSelectedTask()
{
    QFETCH(QString, flag);
    QFETCH(QStringList, rows);
    QFETCH(QVariant, notes);
    QFETCH(bool, checked);
    QFETCH(QDate, reminderDate);
    QFETCH(QString, time);
    QFETCH(bool, timeIsEntry);
    QFETCH(QString, type);

    MainWindowFixture f;
    f.db.addTask(QStringLiteral("first"), QDate(2024, 3, 8));
    const qint64 id = f.db.addTask(QStringLiteral("pay rent"), QDate(2024, 3, 20), QStringLiteral("Home"),
                                   QStringLiteral("Waiting"), QDate(2024, 3, 10), flag, notes);
    for (const QString &row : rows) {
        const QStringList parts = row.split(QLatin1Char('|'));
        f.db.addReminder(id, parts[1], DateText::parseStored(parts[0]));
    }
    QVERIFY(f.load());
    // Something else in the editor first, so that every field must change.
    f.window.txtNotes->setPlainText(QStringLiteral("left over"));
    f.t.dialogs.buttonAnswers << QStringLiteral("Discard");
    f.clickRow(2);

    QCOMPARE(f.window.txtSubject->text(), QStringLiteral("pay rent"));
    QCOMPARE(f.window.txtDueDate->date(), QDate(2024, 3, 20));
    QCOMPARE(f.window.txtStartDate->date(), QDate(2024, 3, 10));
    QCOMPARE(f.window.cmbCategory->currentText(), QStringLiteral("Home"));
    QCOMPARE(f.window.cmbStatus->currentText(), QStringLiteral("Waiting"));
    QCOMPARE(f.window.txtNotes->toPlainText(), notes.toString());
    QCOMPARE(f.window.chkReminder->isChecked(), checked);
    QCOMPARE(f.window.txtReminderDate->isEnabled(), checked);
    QCOMPARE(f.window.txtReminderDate->date(), reminderDate);
    QCOMPARE(f.window.cmbReminderTime->currentText(), time);
    // An index of -1 means the time is only edit text and matches no entry in the list.
    QCOMPARE(f.window.cmbReminderTime->currentIndex() >= 0, timeIsEntry);
    QCOMPARE(f.window.cmbReminderType->currentText(), type);
    QCOMPARE(f.window.hidTaskId->text(), QString::number(id));
    QVERIFY(f.t.dialogs.messages.isEmpty());
}

// Row 4 is a filler row past the single task. Clicking it resets the editor as Add Task does, and
// puts focus on the subject.
void TestEditor::fillerRowResetsEditor()
{
    MainWindowFixture f;
    f.db.addTask(QStringLiteral("pay rent"), QDate(2024, 3, 20), QStringLiteral("Home"), QStringLiteral("Waiting"),
                 {}, QStringLiteral("On"));
    QVERIFY(f.load());
    f.clickRow(1);
    QVERIFY(f.window.chkReminder->isChecked());
    f.clickRow(4);
    QCOMPARE(f.window.hidTaskId->text(), QString());
    QCOMPARE(f.window.txtSubject->text(), QString());
    QCOMPARE(f.window.cmbCategory->currentIndex(), 0);
    QVERIFY(!f.window.chkReminder->isChecked());
    QCOMPARE(f.window.txtDueDate->date(), today);
    QCOMPARE(f.window.focusWidget(), f.window.txtSubject);
}

// Clicking a row whose task has gone from the database leaves the editor on the task it showed
// before, and no message appears.
void TestEditor::vanishedTaskLeavesEditor()
{
    MainWindowFixture f;
    const qint64 kept = f.db.addTask(QStringLiteral("kept"), QDate(2024, 3, 8));
    const qint64 gone = f.db.addTask(QStringLiteral("gone"), QDate(2024, 3, 9));
    QVERIFY(f.load());
    f.clickRow(1);
    // Another window deletes the second task; the grid still lists it.
    f.db.connection().execute(QStringLiteral("DELETE FROM TaskMaster WHERE TaskId = ?"), {gone});
    f.clickRow(2);
    QCOMPARE(f.window.txtSubject->text(), QStringLiteral("kept"));
    QCOMPARE(f.window.hidTaskId->text(), QString::number(kept));
    QVERIFY(f.t.dialogs.messages.isEmpty());
}

// The reminder date expected is the later of today and the start: -7 gives 0, 3 gives 3, and no
// start gives 0.
void TestEditor::taskWithoutDueDate_data()
{
    QTest::addColumn<int>("start"); // days from today
    QTest::addColumn<int>("reminderDay");
    // A reminder ticked on comes on the later of today and the start.
    QTest::newRow("started last week") << -7 << 0;
    QTest::newRow("starts in three days") << 3 << 3;
    // As a VTODO with neither date arrives: the start shows today.
    QTest::newRow("no start either") << noStart << 0;
}

void TestEditor::taskWithoutDueDate()
{
    QFETCH(int, start);
    QFETCH(int, reminderDay);
    MainWindowFixture f;
    const qint64 dated = f.db.addTask(QStringLiteral("dated"), QDate(2024, 3, 20));
    const qint64 undated =
        f.db.addTask(QStringLiteral("undated"), QDate(), QStringLiteral("Home"), QStringLiteral("Waiting"),
                     start == noStart ? QDate() : today.addDays(start));
    QVERIFY(f.load());
    frmTaskManager &w = f.window;
    f.clickRow(1);
    QCOMPARE(w.hidTaskId->text(), QString::number(dated));
    QVERIFY(w.chkDueDate->isChecked());
    f.clickRow(2);
    QCOMPARE(w.hidTaskId->text(), QString::number(undated));
    QVERIFY(!w.chkDueDate->isChecked());
    QVERIFY(!w.txtDueDate->isEnabled());
    // With the due date box unticked, the disabled picker shows "None" instead of a date.
    QCOMPARE(w.txtDueDate->text(), QStringLiteral("None"));
    QCOMPARE(w.txtStartDate->date(), start == noStart ? today : today.addDays(start));

    w.chkReminder->click();
    QCOMPARE(w.txtReminderDate->date(), today.addDays(reminderDay));
    w.txtSubject->setText(QStringLiteral("still undated"));
    // Saving keeps DueDate NULL while storing the new subject and the reminder flag "On".
    w.Image1->click();
    QVERIFY2(f.t.dialogs.messages.isEmpty(), qPrintable(f.t.dialogs.lastText()));
    const ResultSet stored = f.db.connection().query(
        QStringLiteral("SELECT Subject, DueDate, Reminder FROM TaskMaster WHERE TaskId = ?"), {undated});
    QCOMPARE(stored.value(0, 0).toString(), QStringLiteral("still undated"));
    QVERIFY(stored.isNull(0, 1));
    QCOMPARE(stored.value(0, 2).toString(), QStringLiteral("On"));

    // The box goes by the keyboard too; a new task has a due date, today.
    f.clickRow(2);
    w.chkDueDate->setFocus();
    QTest::keyClick(w.chkDueDate, Qt::Key_Space);
    QVERIFY(w.txtDueDate->isEnabled());
    QCOMPARE(w.txtDueDate->date(), today);
    f.t.dialogs.buttonAnswers << QStringLiteral("Discard");
    // Add Task asks about the unsaved tick, Discard answers, and the new task starts with its due
    // date box ticked at today.
    w.btnAddTask->click();
    QVERIFY(w.chkDueDate->isChecked());
    QCOMPARE(w.txtDueDate->date(), today);
}

// Only a net change counts: two clicks bring the box back to its stored state, so leaving the task
// asks nothing.
void TestEditor::dueDateChoiceAsksToSave_data()
{
    QTest::addColumn<bool>("undated");
    QTest::addColumn<int>("clicks"); // on the box
    QTest::addColumn<bool>("asked");
    QTest::newRow("due date taken away") << false << 1 << true;
    QTest::newRow("taken away and given back") << false << 2 << false;
    QTest::newRow("due date given") << true << 1 << true;
}

void TestEditor::dueDateChoiceAsksToSave()
{
    QFETCH(bool, undated);
    QFETCH(int, clicks);
    QFETCH(bool, asked);
    MainWindowFixture f;
    f.db.addTask(QStringLiteral("first"), QDate(2024, 3, 8));
    f.db.addTask(QStringLiteral("second"), undated ? QDate() : QDate(2024, 3, 20));
    QVERIFY(f.load());
    f.clickRow(2);
    for (int i = 0; i < clicks; ++i)
        f.window.chkDueDate->click();
    f.clickRow(1);
    QCOMPARE(f.t.dialogs.questions.size(), asked ? 1 : 0);
    if (asked)
        QCOMPARE(f.t.dialogs.questions.first().text, QStringLiteral("Save changes to this task?"));
}

void TestEditor::subjectLimit()
{
    MainWindowFixture f;
    QVERIFY(f.load());
    f.window.txtSubject->setFocus();
    // Sixty keys are pressed, but only the first 50 characters are taken.
    QTest::keyClicks(f.window.txtSubject, QString(60, QLatin1Char('s')));
    QCOMPARE(f.window.txtSubject->text(), QString(50, QLatin1Char('s')));
    // The refused keys leave the typing before them undoable.
    QTest::keyClick(f.window.txtSubject, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(f.window.txtSubject->text(), QString());
    f.window.txtSubject->clear();
    QGuiApplication::clipboard()->setText(QString(70, QLatin1Char('p')));
    // A 70-character paste is cut down to the 50 that fit.
    f.window.txtSubject->paste();
    QCOMPARE(f.window.txtSubject->text().size(), 50);
}

// The notes limit counts UTF-16 code units, newlines included. A paste is cut to the room left and
// inserted at the caret, so the text after the caret stays whole: 200 characters plus an
// 80-character paste keeps only 50 of the pasted characters, at position 100. A full box takes
// nothing.
void TestEditor::notesLimit_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<int>("caret");
    QTest::addColumn<QString>("pasted");
    QTest::addColumn<QString>("after");

    const QString head(100, QLatin1Char('a'));
    const QString tail(100, QLatin1Char('z'));
    QTest::newRow("fits") << head + tail << 100 << QString(50, QLatin1Char('m'))
                          << head + QString(50, QLatin1Char('m')) + tail;
    QTest::newRow("cut where it was added") << head + tail << 100 << QString(80, QLatin1Char('m'))
                                            << head + QString(50, QLatin1Char('m')) + tail;
    QTest::newRow("full box takes nothing") << QString(250, QLatin1Char('a')) << 10 << QStringLiteral("xyz")
                                            << QString(250, QLatin1Char('a'));
    QTest::newRow("lines count") << QString() << 0 << QString(300, QLatin1Char('\n'))
                                 << QString(250, QLatin1Char('\n'));
    // 249 letters and an emoji of two code units: the emoji does not fit.
    QTest::newRow("no half character") << QString(249, QLatin1Char('a')) << 249 << QStringLiteral("\U0001F389")
                                       << QString(249, QLatin1Char('a'));
}

void TestEditor::notesLimit()
{
    QFETCH(QString, before);
    QFETCH(int, caret);
    QFETCH(QString, pasted);
    QFETCH(QString, after);

    MainWindowFixture f;
    QVERIFY(f.load());
    QPlainTextEdit *notes = f.window.txtNotes;
    notes->setPlainText(before);
    QTextCursor cursor = notes->textCursor();
    cursor.setPosition(caret);
    notes->setTextCursor(cursor);
    QGuiApplication::clipboard()->setText(pasted);
    notes->paste();
    QCOMPARE(notes->toPlainText(), after);

    // Typing into a full box adds nothing either.
    notes->setFocus();
    notes->setPlainText(QString(250, QLatin1Char('b')));
    notes->moveCursor(QTextCursor::Start);
    QTest::keyClicks(notes, QStringLiteral("cd"));
    QCOMPARE(notes->toPlainText(), QString(250, QLatin1Char('b')));
}

namespace {

// An edit made as the user makes it, in a line edit or in the notes box.
enum class Edit { None, TypeAtEnd, PasteInside, DeleteThenType, ReplaceByShorter };

// Each edit works from the line's current text. PasteInside inserts at position 10, DeleteThenType
// removes one character and types two, and ReplaceByShorter pastes two characters over the first
// five. Focus comes first so the key clicks reach this line.
void apply(Edit edit, QLineEdit *line)
{
    line->setFocus();
    switch (edit) {
    case Edit::None: break;
    case Edit::TypeAtEnd: line->end(false); QTest::keyClicks(line, QStringLiteral("xy")); break;
    case Edit::PasteInside:
        line->setCursorPosition(10);
        QGuiApplication::clipboard()->setText(QStringLiteral("xyz"));
        line->paste();
        break;
    case Edit::DeleteThenType:
        line->end(false);
        QTest::keyClick(line, Qt::Key_Backspace);
        QTest::keyClicks(line, QStringLiteral("ab"));
        break;
    case Edit::ReplaceByShorter:
        line->setSelection(0, 5);
        QGuiApplication::clipboard()->setText(QStringLiteral("ab"));
        line->paste();
        break;
    }
}

// The same edits as for the line edit, on the notes box. The selection for ReplaceByShorter is
// made by anchoring at 0 and moving to 5.
void apply(Edit edit, QPlainTextEdit *box)
{
    box->setFocus();
    QTextCursor cursor = box->textCursor();
    switch (edit) {
    case Edit::None: break;
    case Edit::TypeAtEnd: box->moveCursor(QTextCursor::End); QTest::keyClicks(box, QStringLiteral("xy")); break;
    case Edit::PasteInside:
        cursor.setPosition(10);
        box->setTextCursor(cursor);
        QGuiApplication::clipboard()->setText(QStringLiteral("xyz"));
        box->paste();
        break;
    case Edit::DeleteThenType:
        box->moveCursor(QTextCursor::End);
        QTest::keyClick(box, Qt::Key_Backspace);
        QTest::keyClicks(box, QStringLiteral("ab"));
        break;
    case Edit::ReplaceByShorter:
        cursor.setPosition(0);
        cursor.setPosition(5, QTextCursor::KeepAnchor);
        box->setTextCursor(cursor);
        QGuiApplication::clipboard()->setText(QStringLiteral("ab"));
        box->paste();
        break;
    }
}

// A text of SIZE code units that shows where it was cut: "0123456789" over again.
QString numbered(int size)
{
    // numbered(12) gives "012345678901", so the last digit shows where a text was cut.
    QString text;
    for (int i = 0; i < size; ++i)
        text += QChar(u'0' + i % 10);
    return text;
}

} // namespace

// Registers Edit so that it can serve as a QTest column type.
Q_DECLARE_METATYPE(Edit)

void TestEditor::longStoredTexts_data()
{
    QTest::addColumn<Edit>("edit");
    QTest::addColumn<QString>("subject"); // what the box holds and the save stores
    QTest::addColumn<QString>("notes");

    const QString subject = numbered(60);
    const QString notes = numbered(300);
    QTest::newRow("not edited") << Edit::None << subject << notes;
    QTest::newRow("typing over the limit is refused") << Edit::TypeAtEnd << subject << notes;
    QTest::newRow("pasting over the limit is refused") << Edit::PasteInside << subject << notes;
    QTest::newRow("deleting works, typing still refused")
        << Edit::DeleteThenType << subject.chopped(1) << notes.chopped(1);
    QTest::newRow("a shorter paste over a selection")
        << Edit::ReplaceByShorter << QStringLiteral("ab") + subject.mid(5) << QStringLiteral("ab") + notes.mid(5);
}

void TestEditor::longStoredTexts()
{
    QFETCH(Edit, edit);
    QFETCH(QString, subject);
    QFETCH(QString, notes);

    // Texts past the editor's limits, as an earlier version or another
    // program may have stored them.
    MainWindowFixture f;
    const qint64 id = f.db.addTask(numbered(60), QDate(2024, 3, 20), QStringLiteral("Home"),
                                   QStringLiteral("Waiting"), QDate(2024, 3, 1), QStringLiteral("Off"), numbered(300));
    QVERIFY(f.load());
    f.clickRow(1);
    QCOMPARE(f.window.txtSubject->text(), numbered(60));
    QCOMPARE(PlainTextBox::text(f.window.txtNotes), numbered(300));
    // Loading an overlong text is not an edit, so the editor reports no changes yet.
    QVERIFY(!f.window.editorHasChanges());
    const auto *subjectCounter = f.window.findChild<LengthCounter *>(QStringLiteral("subjectCounter"));
    const auto *notesCounter = f.window.findChild<LengthCounter *>(QStringLiteral("notesCounter"));
    // The counters show the true length over the limit, "60/50", and not a clamped count.
    QCOMPARE(subjectCounter->text(), QStringLiteral("60/50"));
    QCOMPARE(notesCounter->text(), QStringLiteral("300/250"));

    apply(edit, f.window.txtSubject);
    apply(edit, f.window.txtNotes);
    QCOMPARE(f.window.txtSubject->text(), subject);
    QCOMPARE(PlainTextBox::text(f.window.txtNotes), notes);
    QCOMPARE(subjectCounter->text(), QString::number(subject.size()) + QStringLiteral("/50"));
    // Only the edits that changed the text count as changes; refused typing and refused pasting
    // leave the editor unchanged.
    QCOMPARE(f.window.editorHasChanges(), edit != Edit::None && edit != Edit::TypeAtEnd && edit != Edit::PasteInside);

    // Saving stores both texts exactly as shown, with no cut to the limits.
    f.window.Image1->click();
    QVERIFY2(f.t.dialogs.messages.isEmpty(), qPrintable(f.t.dialogs.lastText()));
    const ResultSet row =
        f.db.connection().query(QStringLiteral("SELECT Subject, Notes FROM TaskMaster WHERE TaskId = ?"), {id});
    QCOMPARE(row.value(0, 0).toString(), subject);
    QCOMPARE(row.value(0, 1).toString(), notes);
}

void TestEditor::counters()
{
    MainWindowFixture f;
    QVERIFY(f.load());
    frmTaskManager &w = f.window;
    auto *subjectCounter = w.findChild<LengthCounter *>(QStringLiteral("subjectCounter"));
    auto *notesCounter = w.findChild<LengthCounter *>(QStringLiteral("notesCounter"));
    QVERIFY(subjectCounter && notesCounter);
    QCOMPARE(subjectCounter->text(), QStringLiteral("0/50"));
    QCOMPARE(notesCounter->text(), QStringLiteral("0/250"));

    w.txtSubject->setFocus();
    QTest::keyClicks(w.txtSubject, QString(49, QLatin1Char('s')));
    // The counter's colour is captured one character below the limit and must differ once the
    // limit is reached.
    const QColor below = subjectCounter->palette().color(QPalette::WindowText);
    QVERIFY(!subjectCounter->atLimit());
    QTest::keyClicks(w.txtSubject, QStringLiteral("ss"));
    QCOMPARE(subjectCounter->text(), QStringLiteral("50/50"));
    QVERIFY(subjectCounter->palette().color(QPalette::WindowText) != below);
    // Text set from code updates the counter as typing does.
    w.txtNotes->setPlainText(QString(250, QLatin1Char('n')));
    QCOMPARE(notesCounter->text(), QStringLiteral("250/250"));
    QVERIFY(notesCounter->atLimit());

    // Long stored texts take the widest counts; every counter still shows
    // its whole text inside the window, over no other control, and the
    // subject's text stops short of its counter.
    f.db.addTask(numbered(1000), QDate(2024, 3, 20), QStringLiteral("Home"), QStringLiteral("Waiting"), {},
                 QStringLiteral("Off"), numbered(1000));
    // The reload brings the new task into the grid. The Discard queued next answers the question
    // about the text typed above.
    f.reloadGrid();
    f.t.dialogs.buttonAnswers << QStringLiteral("Discard");
    f.clickRow(1);
    QCOMPARE(subjectCounter->text(), QStringLiteral("1000/50"));
    QCOMPARE(notesCounter->text(), QStringLiteral("1000/250"));
    for (const LengthCounter *counter : {subjectCounter, notesCounter}) {
        QVERIFY(counter->isVisible());
        // A width at least the size hint means the counter's widest text, such as "1000/250", is
        // not clipped.
        QVERIFY(counter->width() >= counter->sizeHint().width());
        const QRect inWindow(counter->mapTo(&w, QPoint(0, 0)), counter->size());
        QVERIFY2(w.rect().contains(inWindow), qPrintable(counter->objectName()));
        // Every visible direct child of the window is checked, except the counter and its parent,
        // for overlap with the counter.
        for (const QWidget *other : w.findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly)) {
            if (other != counter && other != counter->parentWidget() && other->isVisible())
                QVERIFY2(!other->geometry().intersects(inWindow),
                         qPrintable(counter->objectName() + QStringLiteral(" covers ")
                                    + other->metaObject()->className()));
        }
    }
    // The subject counter sits inside the subject box. The box's right text margin is at least the
    // counter's width, so typed text ends before reaching it.
    QVERIFY(w.txtSubject->rect().contains(subjectCounter->geometry()));
    QVERIFY(w.txtSubject->textMargins().right() >= subjectCounter->width());
}

QTEST_MAIN(TestEditor)
#include "tst_editor.moc"
