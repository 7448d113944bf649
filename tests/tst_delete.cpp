/*
 * Drives the main window's delete button through MainWindowFixture, which supplies a test database
 * and a dialog stub that records messages and questions and replays queued button answers. Tasks
 * come from addTasks. Three query helpers read the database back: the stored subjects, the
 * subjects that still have reminders, and a dump of every row of every table, which is compared
 * before a delete and after its undo. The cases cover which rows a selection yields, a delete that
 * the database refuses partway, the confirmation asked above ten tasks, undo by the notice or by
 * Ctrl+Z, and undo ending with the user's next own change. Each case builds its own fixture, so no
 * state carries from one row to the next.
 */
#include "MainWindowFixture.h"
#include "platform/PictureButton.h"

#include "app/UndoNotice.h"
#include "store/ReminderStore.h"
#include "store/TaskIdentity.h"
#include "store/Transaction.h"
#include "sync/SyncTables.h"
#include "tools/frmCategory.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <sqlite3.h>

namespace {

// The day that addTasks counts due dates and reminder times from, so the stored dates do not
// depend on the real clock.
const QDate today(2024, 3, 7);

// Tasks "t1" .. "tN", due on following days, each with two reminder rows.
void addTasks(TestDatabase &db, int count)
{
    // Counting from 1 gives subjects "t1" to "tN" in TaskId order, and a count of 0 adds nothing.
    // Task i is due i days after today. Its two reminders fall at 9:00 and at 9:15 on that day, so
    // a database built here holds exactly 2 × count reminder rows, a figure deleteSelected relies
    // on.
    for (int i = 1; i <= count; ++i) {
        const qint64 id = db.addTask(QStringLiteral("t%1").arg(i), today.addDays(i), QStringLiteral("Work"),
                                     QStringLiteral("Not Started"), today, QStringLiteral("On"));
        db.addReminder(id, QStringLiteral("Daily"), DateText::wallClock(today.addDays(i), QTime(9, 0)));
        db.addReminder(id, QStringLiteral("Daily"), DateText::wallClock(today.addDays(i), QTime(9, 15)));
    }
}

// Sorting by TaskId keeps insertion order, t1 first. The expected lists are built from this list
// with removeOne, so their order must match it.
QStringList storedSubjects(Connection &db)
{
    const ResultSet rs = db.query(QStringLiteral("SELECT Subject FROM TaskMaster ORDER BY TaskId"));
    QStringList subjects;
    for (int r = 0; r < rs.rowCount(); ++r)
        subjects << rs.value(r, 0).toString();
    return subjects;
}

// The subjects of the tasks that still have reminder rows.
QStringList subjectsWithReminders(Connection &db)
{
    // DISTINCT folds each task's two reminder rows into one subject. The join hides reminder rows
    // whose task is gone, which is why deleteSelected also counts ReminderMaster directly.
    const ResultSet rs = db.query(QStringLiteral(
        "SELECT DISTINCT t.Subject FROM ReminderMaster r JOIN TaskMaster t ON t.TaskId = r.TaskId ORDER BY t.TaskId"));
    QStringList subjects;
    for (int r = 0; r < rs.rowCount(); ++r)
        subjects << rs.value(r, 0).toString();
    return subjects;
}

// Every row of every table, as text: what a delete and its undo must keep.
QStringList everyRow(Connection &db)
{
    QStringList all;
    // Tables are listed from sqlite_master, skipping SQLite's own internal ones, so tables created
    // by a test or by the program are dumped without being named here.
    const ResultSet tables = db.query(QStringLiteral(
        "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name"));
    for (int t = 0; t < tables.rowCount(); ++t) {
        const QString table = tables.value(t, 0).toString();
        // Sorting each table by its first column makes the dump independent of the order in which
        // an undo inserts rows back.
        const ResultSet rs = db.query(QStringLiteral("SELECT * FROM ") + table + QStringLiteral(" ORDER BY 1"));
        for (int r = 0; r < rs.rowCount(); ++r) {
            QStringList cells{table};
            for (int c = 0; c < rs.columnCount(); ++c) {
                const QVariant v = rs.value(r, c);
                // Each cell records its type name as well as its value. A NULL that comes back as
                // empty text, or a number that comes back as text, therefore makes the dumps
                // differ.
                cells << (v.isNull() ? QStringLiteral("<null>") : QStringLiteral("%1:%2").arg(v.typeName(), v.toString()));
            }
            // Each row becomes the table name followed by its cells, joined with "|".
            all << cells.join(QLatin1Char('|'));
        }
    }
    return all;
}

// How a selection is made, starting from a click on a row.
enum class Gesture { Keys, DragTo };

} // namespace

// Registers Gesture so that it can serve as a QTest column type in addColumn and QFETCH.
Q_DECLARE_METATYPE(Gesture)

class TestDelete : public QObject
{
    Q_OBJECT
private slots:
    void deleteSelected_data();
    void deleteSelected();
    void deletesAllOrNothing();
    void deletesWhatIsDrawn_data();
    void deletesWhatIsDrawn();
    void manyTasksAskFirst_data();
    void manyTasksAskFirst();
    void undoPutsEverythingBack_data();
    void undoPutsEverythingBack();
    void undoEndsWithTheNextChange_data();
    void undoEndsWithTheNextChange();
};

// Rows are grid rows counted from 1, and a start after the end selects upwards. Rows past the last
// task are empty filler rows. keylessRow blanks column 5 of one row, and the code expects that row
// to be skipped: "empty row between" selects 2 to 4 with row 3 blanked and deletes only t2 and t4.
// A selection holding only filler rows is refused with an error. No selection at all, or an empty
// grid, deletes nothing and shows nothing.
void TestDelete::deleteSelected_data()
{
    QTest::addColumn<int>("tasks");
    QTest::addColumn<int>("start"); // 0: nothing selected
    QTest::addColumn<int>("end");
    QTest::addColumn<int>("keylessRow"); // a row inside the block that shows no key; 0: none
    QTest::addColumn<QStringList>("deleted");
    QTest::addColumn<bool>("refused");

    QTest::newRow("one row") << 5 << 2 << 2 << 0 << QStringList{"t2"} << false;
    QTest::newRow("three downwards") << 5 << 2 << 4 << 0 << QStringList{"t2", "t3", "t4"} << false;
    QTest::newRow("three upwards") << 5 << 4 << 2 << 0 << QStringList{"t2", "t3", "t4"} << false;
    QTest::newRow("empty rows after") << 5 << 4 << 8 << 0 << QStringList{"t4", "t5"} << false;
    QTest::newRow("empty rows before") << 5 << 8 << 4 << 0 << QStringList{"t4", "t5"} << false;
    QTest::newRow("empty row between") << 5 << 2 << 4 << 3 << QStringList{"t2", "t4"} << false;
    QTest::newRow("whole grid") << 5 << 1 << 19 << 0 << QStringList{"t1", "t2", "t3", "t4", "t5"} << false;
    QTest::newRow("only empty rows") << 5 << 7 << 9 << 0 << QStringList() << true;
    QTest::newRow("nothing selected") << 5 << 0 << 0 << 0 << QStringList() << false;
    QTest::newRow("no task at all") << 0 << 3 << 3 << 0 << QStringList() << false;
}

void TestDelete::deleteSelected()
{
    QFETCH(int, tasks);
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(int, keylessRow);
    QFETCH(QStringList, deleted);
    QFETCH(bool, refused);

    // The fixture is built afresh for each row, so every delete starts from the same N tasks.
    MainWindowFixture f;
    addTasks(f.db, tasks);
    QVERIFY(f.load());
    if (start > 0)
        f.selectRows(start, end);
    if (keylessRow > 0)
        f.grid()->setTextMatrix(keylessRow, 5, QString());
    // Text is typed into the editor before the click. The final checks expect the editor to be
    // cleared after the button in every row, including the rows where nothing is deleted or the
    // delete is refused.
    f.window.txtSubject->setText(QStringLiteral("being typed"));
    // The expected survivors are the stored subjects minus those named in the row. removeOne drops
    // the first match, which works because the subjects are unique.
    QStringList remaining = storedSubjects(f.db.connection());
    for (const QString &subject : deleted)
        remaining.removeOne(subject);

    f.window.btnDeleteTask->click();

    QCOMPARE(storedSubjects(f.db.connection()), remaining);
    QCOMPARE(subjectsWithReminders(f.db.connection()), remaining);
    // Exactly two reminder rows per surviving task: the deleted tasks leave none behind.
    QCOMPARE(f.db.count(QStringLiteral("ReminderMaster")), 2 * int(remaining.size()));
    if (refused) {
        QCOMPARE(f.t.dialogs.messages.size(), 1);
        QCOMPARE(f.t.dialogs.lastText(), QStringLiteral("Please select atleast one task to delete"));
        QCOMPARE(f.t.dialogs.messages.first().title, QStringLiteral("Error!"));
    } else {
        QVERIFY2(f.t.dialogs.messages.isEmpty(), qPrintable(f.t.dialogs.lastText()));
    }
    QCOMPARE(f.gridSubjects(), remaining);
    QCOMPARE(f.window.txtSubject->text(), QString());
    QCOMPARE(f.window.hidTaskId->text(), QString());
}

// The trigger makes every delete from ReminderMaster abort with the message "refused", so the
// delete fails partway through. What is expected is one message ending in that SQLite text, one
// end request recorded by the stub instead of a real exit, all three tasks and six reminders still
// stored, and autocommit back at 1, meaning no transaction is left open on the window's
// connection.
void TestDelete::deletesAllOrNothing()
{
    MainWindowFixture f;
    addTasks(f.db, 3);
    QVERIFY(f.load());
    f.selectRows(1, 2);
    f.db.connection().execute(QStringLiteral(
        "CREATE TRIGGER refuse BEFORE DELETE ON ReminderMaster BEGIN SELECT RAISE(ABORT, 'refused'); END"));

    f.window.btnDeleteTask->click();

    // An unexpected error: reported, the program ends, and no task went without its reminders.
    QCOMPARE(f.t.endRequests, 1);
    QCOMPARE(f.t.dialogs.messages.size(), 1);
    QVERIFY2(f.t.dialogs.lastText().endsWith(QLatin1String(": refused")), qPrintable(f.t.dialogs.lastText()));
    QCOMPARE(storedSubjects(f.db.connection()), (QStringList{"t1", "t2", "t3"}));
    QCOMPARE(f.db.count(QStringLiteral("ReminderMaster")), 6);
    QCOMPARE(sqlite3_get_autocommit(f.window.MainConnection.handle()), 1);
}

// A first or last of -1 leaves that end unchecked. Page keys move by as many rows as the view
// shows, so only the end the selection started from is known.
void TestDelete::deletesWhatIsDrawn_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<Gesture>("gesture");
    QTest::addColumn<QKeySequence>("keys"); // with Gesture::Keys, pressed one after another
    QTest::addColumn<int>("dragTo");        // with Gesture::DragTo
    QTest::addColumn<int>("first");         // the block expected, as drawn
    QTest::addColumn<int>("last");

    // shiftDown[0] is the combined key with its modifier, and a QKeySequence holds up to four such
    // keys, pressed here one after another.
    const QKeySequence shiftDown(Qt::SHIFT | Qt::Key_Down);
    QTest::newRow("Shift+Down twice") << 3 << Gesture::Keys << QKeySequence(shiftDown[0], shiftDown[0]) << 0 << 3 << 5;
    QTest::newRow("Shift+Up twice") << 7 << Gesture::Keys
                                    << QKeySequence(Qt::SHIFT | Qt::Key_Up, Qt::SHIFT | Qt::Key_Up) << 0 << 5 << 7;
    QTest::newRow("Shift+Page Down") << 2 << Gesture::Keys << QKeySequence(Qt::SHIFT | Qt::Key_PageDown) << 0 << 2 << -1;
    QTest::newRow("Shift+Page Up") << 25 << Gesture::Keys << QKeySequence(Qt::SHIFT | Qt::Key_PageUp) << 0 << -1 << 25;
    QTest::newRow("Shift+Ctrl+Home") << 7 << Gesture::Keys << QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_Home) << 0
                                     << 1 << 7;
    QTest::newRow("Shift+Ctrl+End") << 24 << Gesture::Keys << QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_End) << 0
                                    << 24 << 30;
    QTest::newRow("Ctrl+A") << 4 << Gesture::Keys << QKeySequence(Qt::CTRL | Qt::Key_A) << 0 << 1 << 30;
    QTest::newRow("drag down") << 2 << Gesture::DragTo << QKeySequence() << 6 << 2 << 6;
    QTest::newRow("drag up") << 9 << Gesture::DragTo << QKeySequence() << 4 << 4 << 9;
}

void TestDelete::deletesWhatIsDrawn()
{
    QFETCH(int, start);
    QFETCH(Gesture, gesture);
    QFETCH(QKeySequence, keys);
    QFETCH(int, dragTo);
    QFETCH(int, first);
    QFETCH(int, last);

    MainWindowFixture f;
    addTasks(f.db, 30);
    QVERIFY(f.load());
    FlexGrid *grid = f.grid();
    // The click on the start row anchors the selection, and the keys or the drag then extend it
    // from there.
    f.clickRow(start);
    if (gesture == Gesture::Keys) {
        grid->setFocus();
        for (int k = 0; k < keys.count(); ++k)
            QTest::keyClick(grid, keys[k].key(), keys[k].keyboardModifiers());
    } else {
        // Grid row r is model row r - 1. Column 1 holds the subject, so the drag goes from the
        // centre of one subject cell to another.
        const QPoint from = grid->visualRect(grid->model().index(start - 1, 1)).center();
        const QPoint to = grid->visualRect(grid->model().index(dragTo - 1, 1)).center();
        QTest::mousePress(grid->viewport(), Qt::LeftButton, {}, from);
        // The move event is built by hand so that it carries the held left button, which makes the
        // view extend the selection as a real drag does.
        QMouseEvent move(QEvent::MouseMove, to, grid->viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(grid->viewport(), &move);
        QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, to);
    }

    // The rows drawn as selected, read from what the view paints.
    QStringList drawn;
    // Selected rows are read from the selection model, in order, as their subject text. first and
    // last are compared against the two ends of this list.
    for (int r = 1; r <= 30; ++r) {
        if (grid->selectionModel()->isRowSelected(r - 1, {}))
            drawn << grid->textMatrix(r, 1);
    }
    QVERIFY(!drawn.isEmpty());
    // A page is however many rows the view shows: only one end is fixed then.
    if (first > 0)
        QCOMPARE(drawn.first(), grid->textMatrix(first, 1));
    if (last > 0)
        QCOMPARE(drawn.last(), grid->textMatrix(last, 1));
    QStringList remaining = storedSubjects(f.db.connection());
    for (const QString &subject : std::as_const(drawn))
        remaining.removeOne(subject);

    // The queued answer confirms the question that selections above ten tasks raise. Ctrl+A
    // selects all 30 tasks.
    f.t.dialogs.buttonAnswers << QStringLiteral("Delete");
    f.window.btnDeleteTask->click();
    QCOMPARE(storedSubjects(f.db.connection()), remaining);
    QCOMPARE(f.gridSubjects(), remaining);
}

// Ten is the largest selection deleted without a question. With eleven, an empty answer queues no
// button, which the stub treats as the dialog being closed, and nothing may be deleted then.
void TestDelete::manyTasksAskFirst_data()
{
    QTest::addColumn<int>("selected");
    QTest::addColumn<QString>("answer");
    QTest::addColumn<bool>("asked");
    QTest::addColumn<bool>("deleted");
    QTest::newRow("ten: no question") << 10 << QString() << false << true;
    QTest::newRow("eleven, Delete") << 11 << "Delete" << true << true;
    QTest::newRow("eleven, Cancel") << 11 << "Cancel" << true << false;
    QTest::newRow("eleven, Escape") << 11 << QString() << true << false;
}

void TestDelete::manyTasksAskFirst()
{
    QFETCH(int, selected);
    QFETCH(QString, answer);
    QFETCH(bool, asked);
    QFETCH(bool, deleted);
    MainWindowFixture f;
    addTasks(f.db, 15);
    QVERIFY(f.load());
    f.selectRows(1, selected);
    if (!answer.isEmpty())
        f.t.dialogs.buttonAnswers << answer;

    f.window.btnDeleteTask->click();
    // Cancel is both the default and the escape button, so pressing Enter or Escape on the
    // question never deletes.
    QCOMPARE(f.t.dialogs.questions.size(), asked ? 1 : 0);
    if (asked) {
        const QuestionRequest &question = f.t.dialogs.questions.first();
        QCOMPARE(question.text, QStringLiteral("Delete %1 tasks?").arg(selected));
        QCOMPARE(question.buttons, (QStringList{"Delete", "Cancel"}));
        QCOMPARE(question.defaultButton, QStringLiteral("Cancel"));
        QCOMPARE(question.cancelButton, QStringLiteral("Cancel"));
    }
    QCOMPARE(f.db.count(QStringLiteral("TaskMaster")), deleted ? 15 - selected : 15);
    // The undo notice appears exactly when tasks were deleted.
    QCOMPARE(f.window.undoNotice()->isVisible(), deleted);
}

// The counts 501 and 1001 follow from slices of 500 keys: 501 needs two slices and 1001 needs
// three. Tasks t2 to t(deleted + 1) are deleted, keeping the first and the last task.
void TestDelete::undoPutsEverythingBack_data()
{
    QTest::addColumn<bool>("byKeys");
    QTest::addColumn<int>("deleted"); // t2 onwards, between t1 and the last task
    QTest::newRow("the notice's Undo") << false << 3;
    QTest::newRow("Ctrl+Z in the grid") << true << 3;
    // Keys go to SQLite in slices: one past a slice, and past two.
    QTest::newRow("501 tasks") << false << 501;
    QTest::newRow("1,001 tasks") << false << 1001;
}

void TestDelete::undoPutsEverythingBack()
{
    QFETCH(bool, byKeys);
    QFETCH(int, deleted);
    QStringList all;
    for (int i = 1; i <= deleted + 2; ++i)
        all << QStringLiteral("t%1").arg(i);
    MainWindowFixture f;
    // All the inserts go into one transaction and one commit, which keeps the setup of 1,003 tasks
    // short.
    Transaction adding(f.db.connection());
    addTasks(f.db, int(all.size()));
    adding.commit();
    // Values of every kind, and tables of the program's own that keep rows per task and per reminder row.
    f.db.connection().execute(QStringLiteral("UPDATE TaskMaster SET Notes = 'a, \"b\"\n', StartDate = NULL WHERE TaskId = 3"));
    // This table has integer, text, blob and real columns, one row per task, so undo must restore
    // a blob and a real as well.
    f.db.connection().execute(QStringLiteral("CREATE TABLE TaskExtra (TaskId INTEGER, Tag TEXT, Data BLOB, Weight REAL)"));
    f.db.connection().execute(QStringLiteral("INSERT INTO TaskExtra SELECT TaskId, 'tag' || TaskId, x'00ff', 1.5 FROM TaskMaster"));
    f.db.connection().execute(QStringLiteral("CREATE TABLE ReminderExtra (ReminderId INTEGER PRIMARY KEY, Mark TEXT)"));
    // These rows are keyed by ReminderId and exist only for task 3, so the delete removes all of
    // them and the undo must restore them under the same ids.
    f.db.connection().execute(QStringLiteral("INSERT INTO ReminderExtra SELECT ReminderId, 'm' FROM ReminderMaster WHERE TaskId = 3"));
    // The identity, the sync state and the snooze marks the program keeps itself.
    TaskIdentity::ensure(f.db.connection());
    TaskIdentity::assignMissing(f.db.connection());
    SyncTables::ensure(f.db.connection());
    // One SyncTask row per task, holding a path, a tag and a state built from the TaskId, so every
    // row is distinct.
    f.db.connection().execute(QStringLiteral(
        "INSERT INTO SyncTask SELECT TaskId, '/tasks/' || TaskId || '.ics', 'e' || TaskId, 'copy' FROM TaskMaster"));
    ReminderStore::ensureTables(f.db.connection());
    f.db.connection().execute(QStringLiteral("INSERT INTO ReminderSnoozed SELECT ReminderId FROM ReminderMaster"));
    // The window loads only after all the tables exist and are filled.
    QVERIFY(f.load());
    // The least limit SQLite builds have had on the values one statement binds.
    sqlite3_limit(f.window.MainConnection.handle(), SQLITE_LIMIT_VARIABLE_NUMBER, 999);
    // The snapshot is taken before anything is selected, so it holds every task.
    const QStringList before = everyRow(f.db.connection());
    f.selectRows(2, deleted + 1);
    f.t.dialogs.buttonAnswers << QStringLiteral("Delete"); // asked from 11 tasks on

    f.window.btnDeleteTask->click();
    QCOMPARE(f.gridSubjects(), (QStringList{all.first(), all.last()}));
    // Each per-task table keeps only the two tasks that were not selected. The two reminder tables
    // keep 2 × 2 = 4 rows, and ReminderExtra is empty because all its rows belonged to task 3.
    for (const char *table : {"TaskMaster", "TaskIdentity", "SyncTask", "TaskExtra"})
        QCOMPARE(f.db.count(QLatin1String(table)), 2);
    QCOMPARE(f.db.count(QStringLiteral("ReminderMaster")), 4);
    QCOMPARE(f.db.count(QStringLiteral("ReminderSnoozed")), 4);
    QCOMPARE(f.db.count(QStringLiteral("ReminderExtra")), 0);
    QVERIFY(f.window.undoNotice()->isVisible());
    // For example "3 tasks deleted." for the first two rows.
    QCOMPARE(f.window.undoNotice()->text()->text(), QStringLiteral("%1 tasks deleted.").arg(deleted));

    if (byKeys) {
        // In a text field Ctrl+Z is that field's own undo.
        f.window.txtSubject->setFocus();
        // Typing "ab" and then pressing Ctrl+Z undoes the typing only, so just the two kept tasks
        // remain stored afterwards.
        QTest::keyClicks(f.window.txtSubject, QStringLiteral("ab"));
        QTest::keyClick(f.window.txtSubject, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(f.db.count(QStringLiteral("TaskMaster")), 2);
        f.window.txtSubject->clear();
        // Once focus is on the grid, Ctrl+Z reaches the delete's undo.
        f.grid()->setFocus();
        QTest::keyClick(f.grid(), Qt::Key_Z, Qt::ControlModifier);
    } else {
        f.window.undoNotice()->undoButton()->click();
    }
    // The dump matches row for row, type for type, in every table, including the ones created
    // above.
    QCOMPARE(everyRow(f.db.connection()), before);
    QCOMPARE(f.gridSubjects(), all);
    QVERIFY(!f.window.undoNotice()->isVisible());
    // Undo works once: after it there is nothing left to undo.
    QVERIFY(!f.window.canUndoDelete());
}

// The undo lasts until the user's own next change, whatever other
// programs (or a sync) write meanwhile.
void TestDelete::undoEndsWithTheNextChange_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<bool>("ends");
    QTest::newRow("a save") << "save" << true;
    QTest::newRow("a category added in the Tools window") << "category" << true;
    QTest::newRow("another program's write") << "elsewhere" << false;
}

// One task is deleted, a change is then made, and Ctrl+Z in the grid shows whether the undo still
// holds. t1 comes back only when the change was not the user's own.
void TestDelete::undoEndsWithTheNextChange()
{
    QFETCH(QString, change);
    QFETCH(bool, ends);
    MainWindowFixture f;
    addTasks(f.db, 3);
    QVERIFY(f.load());
    f.selectRows(1, 1);
    f.window.btnDeleteTask->click();
    QVERIFY(f.window.canUndoDelete());

    if (change == QLatin1String("save")) {
        // With a subject, category and status filled in, the Image1 click saves a new task.
        f.window.txtSubject->setText(QStringLiteral("new"));
        f.window.cmbCategory->setCurrentIndex(1);
        f.window.cmbStatus->setCurrentIndex(1);
        f.window.Image1->click();
    } else if (change == QLatin1String("category")) {
        // The category is added through the Tools window, which the button opens. Closing that
        // window afterwards leaves the main window as the only one.
        f.window.btnAddCategory->click();
        QVERIFY(f.window.toolsWindow());
        f.window.toolsWindow()->txtCategory->setText(QStringLiteral("Garden"));
        f.window.toolsWindow()->Image1->click();
        f.window.toolsWindow()->close();
    } else {
        // The fixture's connection is not the window's, so these writes stand for another program.
        f.db.connection().execute(QStringLiteral("UPDATE TaskMaster SET Subject = 't2 renamed' WHERE Subject = 't2'"));
        f.db.addTask(QStringLiteral("t4"), today.addDays(4));
        // The timer handler refreshes the grid. The renamed and the new task show there, t1 stays
        // gone, and the undo must survive the refresh.
        f.window.Timer1_Timer();
        QCOMPARE(f.gridSubjects(), (QStringList{"t2 renamed", "t3", "t4"}));
    }
    QVERIFY2(f.t.dialogs.messages.isEmpty(), qPrintable(f.t.dialogs.lastText()));
    QCOMPARE(f.window.canUndoDelete(), !ends);
    QCOMPARE(f.window.undoNotice()->isVisible(), !ends);
    f.grid()->setFocus();
    QTest::keyClick(f.grid(), Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(storedSubjects(f.db.connection()).contains(QStringLiteral("t1")), !ends);
}

QTEST_MAIN(TestDelete)
#include "tst_delete.moc"
