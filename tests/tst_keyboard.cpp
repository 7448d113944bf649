/*
 * Drives the main task window through MainWindowFixture with key presses. Shortcuts run actions
 * that depend on which widget has focus. Grid keys load the current row's task into the editor.
 * Tab walks the editors in a fixed order. Picture buttons and the focus marker show focus, and the
 * reminder window reacts to Enter and Escape. Each test makes a fresh fixture, seeds tasks through
 * f.db, loads the window, and checks database row counts, grid text and the dialogs recorded in
 * f.t.dialogs. Answers to questions are queued in buttonAnswers before the key that asks.
 */
#include "MainWindowFixture.h"
#include "platform/FocusMarker.h"
#include "platform/PictureButton.h"
#include "reminders/frmReminder.h"
#include "store/DateText.h"
#include "tools/frmCategory.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {

// A fixed date, so seeded due dates and the reminder time set on the fixture's clock do not depend
// on the real date.
const QDate today(2024, 3, 7);

// Fills every editor so that saving goes through with no message; the due date is five days after
// the start. Category and status are picked by their shown text.
void fillValid(frmTaskManager &w)
{
    w.txtSubject->setText(QStringLiteral("typed task"));
    w.txtStartDate->setDate(today);
    w.txtDueDate->setDate(today.addDays(5));
    w.cmbCategory->setCurrentIndex(w.cmbCategory->findText(QStringLiteral("Work")));
    w.cmbStatus->setCurrentIndex(w.cmbStatus->findText(QStringLiteral("Waiting")));
}

// Maps the focus names used in test data to widgets; any other name gives nullptr.
QWidget *byName(frmTaskManager &w, const QString &name)
{
    const QHash<QString, QWidget *> widgets = {
        {"grid", w.MSFlexGrid1},     {"subject", w.txtSubject},    {"due", w.txtDueDate},
        {"notes", w.txtNotes},       {"time", w.cmbReminderTime},  {"filter", w.txtFilter},
    };
    return widgets.value(name);
}

} // namespace

class TestKeyboard : public QObject
{
    Q_OBJECT
private slots:
    void keysRunTheirActions_data();
    void keysRunTheirActions();
    void arrowKeysLoadTasks();
    void arrowKeyAskesFirstAndCancelPutsRowBack();
    void tabFollowsTheEditorsOrder();
    void pictureButtonsShowShortcutsAndTakeFocus();
    void focusShownAroundBoxes();
    void reminderWindowKeys_data();
    void reminderWindowKeys();
};

void TestKeyboard::keysRunTheirActions_data()
{
    QTest::addColumn<QString>("focus");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<QString>("effect");
    const int ctrl = int(Qt::ControlModifier);
    // Delete and Enter mean different things by focus: Delete removes the task only from the grid,
    // and Enter in the notes adds a line instead of saving.
    QTest::newRow("Ctrl+N") << "grid" << int(Qt::Key_N) << ctrl << "new task";
    QTest::newRow("Ctrl+S in the notes") << "notes" << int(Qt::Key_S) << ctrl << "saved";
    QTest::newRow("Enter in the subject") << "subject" << int(Qt::Key_Return) << 0 << "saved";
    QTest::newRow("keypad Enter in a date") << "due" << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << "saved";
    QTest::newRow("Enter in the reminder time") << "time" << int(Qt::Key_Return) << 0 << "saved";
    QTest::newRow("Enter in the notes is a new line") << "notes" << int(Qt::Key_Return) << 0 << "new line";
    QTest::newRow("Delete in the grid") << "grid" << int(Qt::Key_Delete) << 0 << "deleted";
    QTest::newRow("Delete in the subject is text") << "subject" << int(Qt::Key_Delete) << 0 << "nothing";
    QTest::newRow("Ctrl+F") << "grid" << int(Qt::Key_F) << ctrl << "filter";
    QTest::newRow("F1") << "subject" << int(Qt::Key_F1) << 0 << "help";
    QTest::newRow("Ctrl+T") << "grid" << int(Qt::Key_T) << ctrl << "tools";
    QTest::newRow("Ctrl+Q") << "grid" << int(Qt::Key_Q) << ctrl << "closed";
}

void TestKeyboard::keysRunTheirActions()
{
    QFETCH(QString, focus);
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(QString, effect);
    MainWindowFixture f;
    f.db.addTask(QStringLiteral("first"), today.addDays(1));
    f.db.addTask(QStringLiteral("second"), today.addDays(2));
    QVERIFY(f.load());
    frmTaskManager &w = f.window;
    // Selects "first" as the current task, so Delete has a task to remove.
    f.clickRow(1);
    QCOMPARE(w.txtSubject->text(), QStringLiteral("first"));
    // Save and new-line rows start a fresh task. Saving it makes a third row, and its notes start
    // empty, so Enter leaves exactly "\n".
    if (effect == QLatin1String("saved") || effect == QLatin1String("new line")) {
        w.btnAddTask->click();
        fillValid(w);
        // The reminder time box only takes part with the reminder on and a time set.
        if (focus == QLatin1String("time")) {
            w.chkReminder->setChecked(true);
            w.cmbReminderTime->setCurrentText(QStringLiteral("9:00 AM"));
        }
    }
    QWidget *target = byName(w, focus);
    target->setFocus();
    // Focus can need events to arrive, hence the retrying check.
    QTRY_VERIFY(target->hasFocus());
    QTest::keyClick(target, Qt::Key(key), Qt::KeyboardModifiers(modifiers));

    const int tasks = f.db.count(QStringLiteral("TaskMaster"));
    if (effect == QLatin1String("new task")) {
        QVERIFY(w.hidTaskId->text().isEmpty());
        QVERIFY(w.txtSubject->text().isEmpty());
        QVERIFY(w.txtSubject->hasFocus());
    } else if (effect == QLatin1String("saved")) {
        // The two seeded tasks plus the typed one.
        QCOMPARE(tasks, 3);
        QVERIFY(f.gridSubjects().contains(QStringLiteral("typed task")));
        QVERIFY(f.t.dialogs.messages.isEmpty());
    } else if (effect == QLatin1String("new line")) {
        QCOMPARE(tasks, 2);
        QCOMPARE(w.txtNotes->toPlainText(), QStringLiteral("\n"));
    } else if (effect == QLatin1String("deleted")) {
        // Only "second" remains, and no question blocked the delete.
        QCOMPARE(tasks, 1);
        QCOMPARE(f.gridSubjects(), QStringList{"second"});
    } else if (effect == QLatin1String("nothing")) {
        QCOMPARE(tasks, 2);
    } else if (effect == QLatin1String("filter")) {
        QVERIFY(w.txtFilter->hasFocus());
    } else if (effect == QLatin1String("help")) {
        QVERIFY(w.helpWindow());
    } else if (effect == QLatin1String("tools")) {
        QVERIFY(w.toolsWindow());
    } else if (effect == QLatin1String("closed")) {
        QVERIFY(!w.isVisible());
    }
}

void TestKeyboard::arrowKeysLoadTasks()
{
    MainWindowFixture f;
    f.db.addTask(QStringLiteral("first"), today.addDays(1));
    f.db.addTask(QStringLiteral("second"), today.addDays(2));
    f.db.addTask(QStringLiteral("third"), today.addDays(3));
    QVERIFY(f.load());
    frmTaskManager &w = f.window;
    f.clickRow(1);
    w.MSFlexGrid1->setFocus();
    // Each key loads what the new current row shows; a row without a task
    // leaves the editor empty for a new one.
    const QList<std::pair<Qt::Key, Qt::KeyboardModifiers>> steps = {
        {Qt::Key_Down, {}},     {Qt::Key_Down, {}},     {Qt::Key_Up, {}},
        {Qt::Key_PageDown, {}}, {Qt::Key_PageUp, {}},   {Qt::Key_End, Qt::ControlModifier},
        {Qt::Key_Home, Qt::ControlModifier}};
    QStringList seen;
    for (const auto &[key, modifiers] : steps) {
        const int before = w.MSFlexGrid1->row();
        QTest::keyClick(w.MSFlexGrid1, key, modifiers);
        const int row = w.MSFlexGrid1->row();
        // Every step must move the row, or the load check below would prove nothing.
        QVERIFY(row != before);
        // The subject comes from grid column 1 and the hidden task id from column 5 of the new
        // row.
        QCOMPARE(w.txtSubject->text(), w.MSFlexGrid1->textMatrix(row, 1));
        QCOMPARE(w.hidTaskId->text(), w.MSFlexGrid1->textMatrix(row, 5));
        QVERIFY(w.MSFlexGrid1->hasFocus());
        seen << w.txtSubject->text();
    }
    QCOMPARE(seen.mid(0, 3), (QStringList{"second", "third", "second"}));
    QVERIFY(seen.contains(QString()));
    QCOMPARE(seen.last(), QStringLiteral("first"));
}

void TestKeyboard::arrowKeyAskesFirstAndCancelPutsRowBack()
{
    MainWindowFixture f;
    f.db.addTask(QStringLiteral("first"), today.addDays(1));
    f.db.addTask(QStringLiteral("second"), today.addDays(2));
    QVERIFY(f.load());
    frmTaskManager &w = f.window;
    f.clickRow(1);
    w.txtStartDate->setDate(today);
    // The edit leaves the row with unsaved changes, so leaving it asks first.
    w.txtSubject->setText(QStringLiteral("first, edited"));
    w.MSFlexGrid1->setFocus();
    // Cancel keeps the row where it was and keeps the edit in the editor.
    f.t.dialogs.buttonAnswers << QStringLiteral("Cancel");
    QTest::keyClick(w.MSFlexGrid1, Qt::Key_Down);
    QCOMPARE(f.t.dialogs.questions.size(), 1);
    QCOMPARE(w.MSFlexGrid1->row(), 1);
    QCOMPARE(w.txtSubject->text(), QStringLiteral("first, edited"));

    // Save stores the edit under the same task, then moves on and loads "second".
    f.t.dialogs.buttonAnswers << QStringLiteral("Save");
    QTest::keyClick(w.MSFlexGrid1, Qt::Key_Down);
    QCOMPARE(w.txtSubject->text(), QStringLiteral("second"));
    QCOMPARE(f.gridSubjects(), (QStringList{"first, edited", "second"}));
}

void TestKeyboard::tabFollowsTheEditorsOrder()
{
    MainWindowFixture f;
    QVERIFY(f.load());
    frmTaskManager &w = f.window;
    // With the reminder on, its date, time and type editors join the order; the notes are filled
    // to catch a typed tab.
    w.chkReminder->setChecked(true);
    w.txtNotes->setPlainText(QStringLiteral("notes"));
    w.txtSubject->setFocus();
    QTRY_VERIFY(w.txtSubject->hasFocus());
    QList<QWidget *> visited = {w.txtSubject};
    // A date box takes Tab from one part of the date to the next first.
    for (int presses = 0; presses < 60 && visited.size() < 16; ++presses) {
        // Each press goes to whatever holds focus now.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *now = QApplication::focusWidget();
        // Climbs to the window's direct child, so a box's inner editor counts as the box itself.
        while (now && !byName(w, QString()) && now->parentWidget() != &w)
            now = now->parentWidget();
        // Several presses inside one date box are recorded once.
        if (now && now != visited.last())
            visited << now;
    }
    const QList<QWidget *> expected = {w.txtSubject,      w.chkDueDate,      w.txtDueDate,      w.txtStartDate,
                                       w.cmbCategory,     w.cmbStatus,       w.txtNotes,        w.chkReminder,
                                       w.txtReminderDate, w.cmbReminderTime, w.cmbReminderType, w.btnAddTask,
                                       w.btnDeleteTask,   w.Image1,          w.btnAddCategory,  w.btnHelp};
    QStringList names;
    for (QWidget *widget : std::as_const(visited))
        names << widget->metaObject()->className();
    // On failure, the message lists the class names in the order visited.
    QVERIFY2(visited == expected, qPrintable(names.join(u',')));
    // No tab was typed into the notes.
    QCOMPARE(w.txtNotes->toPlainText(), QStringLiteral("notes"));
}

void TestKeyboard::pictureButtonsShowShortcutsAndTakeFocus()
{
    MainWindowFixture f;
    QVERIFY(f.load());
    frmTaskManager &w = f.window;
    const QList<std::pair<PictureButton *, QString>> buttons = {{w.btnAddTask, "Ctrl+N"},
                                                                {w.btnDeleteTask, "Delete"},
                                                                {w.Image1, "Ctrl+S"},
                                                                {w.btnAddCategory, "Ctrl+T"},
                                                                {w.btnHelp, "F1"}};
    for (const auto &[button, keys] : buttons) {
        // Each tooltip names the button's shortcut.
        QVERIFY2(button->toolTip().contains(keys), qPrintable(button->toolTip()));
        // Drawn differently with the focus.
        const QImage plain = button->grab().toImage();
        button->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(button->hasFocus());
        QVERIFY(button->grab().toImage() != plain);
    }
    // Enter on a focused button presses it.
    w.btnHelp->setFocus(Qt::TabFocusReason);
    QTest::keyClick(w.btnHelp, Qt::Key_Return);
    QVERIFY(w.helpWindow());
}

void TestKeyboard::focusShownAroundBoxes()
{
    MainWindowFixture f;
    QVERIFY(f.load());
    frmTaskManager &w = f.window;
    w.chkReminder->setChecked(true);
    // Each box given focus by Tab gets the marker: it names that box, is shown, and covers the box
    // with a different rectangle.
    for (QWidget *box : std::initializer_list<QWidget *>{w.cmbCategory, w.cmbStatus, w.cmbReminderTime,
                                                         w.cmbReminderType, w.chkDueDate, w.txtDueDate,
                                                         w.chkReminder}) {
        box->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY(box->hasFocus());
        QCOMPARE(w.focusMarker()->marked(), box);
        QVERIFY(w.focusMarker()->isVisible());
        QVERIFY(w.focusMarker()->geometry().contains(box->geometry()));
        QVERIFY(w.focusMarker()->geometry() != box->geometry());
    }
    w.txtSubject->setFocus();
    QTRY_VERIFY(w.txtSubject->hasFocus());
    // A text line gets no marker, so it is hidden again.
    QVERIFY(!w.focusMarker()->isVisible());
}

void TestKeyboard::reminderWindowKeys_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("snoozed");
    QTest::newRow("Enter snoozes") << int(Qt::Key_Return) << true;
    QTest::newRow("keypad Enter snoozes") << int(Qt::Key_Enter) << true;
    QTest::newRow("Escape closes") << int(Qt::Key_Escape) << false;
}

void TestKeyboard::reminderWindowKeys()
{
    QFETCH(int, key);
    QFETCH(bool, snoozed);
    MainWindowFixture f;
    // A task with its reminder "On" and a "Once" reminder due at 10:16 today.
    const qint64 task = f.db.addTask(QStringLiteral("water the plants"), today, QStringLiteral("Home"),
                                     QStringLiteral("Waiting"), {}, QStringLiteral("On"));
    f.db.addReminder(task, QStringLiteral("Once"), DateText::wallClock(today, QTime(10, 16)));
    QVERIFY(f.load());
    // With the fixture's clock at the reminder's time, one direct timer tick opens exactly one
    // reminder window.
    f.t.clock.set(DateText::wallClock(today, QTime(10, 16)));
    f.window.Timer1_Timer();
    QCOMPARE(f.window.openReminders().size(), 1);
    QPointer<frmReminder> reminder = f.window.openReminders().first();
    reminder->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(reminder));
    QTest::keyClick(reminder, Qt::Key(key));
    // The QPointer becomes null once the window is deleted, after either key.
    QTRY_VERIFY(reminder.isNull());
    // A snooze leaves a copy due later; the close box leaves the reminder on.
    const int rows = f.db.count(QStringLiteral("ReminderMaster"));
    // A snooze adds a second ReminderMaster row; Escape leaves the one row.
    QCOMPARE(rows, snoozed ? 2 : 1);
    // Grid column 4 still shows the task's reminder as "On".
    QCOMPARE(f.grid()->textMatrix(1, 4), QStringLiteral("On"));
}

QTEST_MAIN(TestKeyboard)
#include "tst_keyboard.moc"
