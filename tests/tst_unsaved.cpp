/*
 * Checks that the task editor asks before unsaved edits are thrown away. MainWindowFixture
 * supplies the database, the window and scripted dialogs: buttonAnswers queues the reply to the
 * next question, while questions and messages record what was shown. One data-driven test crosses
 * five actions that replace the editor's contents with four replies. Another changes each editor
 * field alone, and a last one shows that typing a change and then typing it back asks nothing.
 */
#include "MainWindowFixture.h"
#include "app/Module1.h"
#include "platform/PictureButton.h"
#include "tools/frmCategory.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>

namespace {

// Tasks get rising day offsets from this date, and the tests expect grid row 1 to hold "first" and
// row 3 to hold "third".
const QDate today(2024, 3, 7);

// What replaces the editor's contents.
enum class Action { ClickOtherRow, AddTask, CloseWindow, ExitFromTray, RestoreBackup };

// Reads the stored subject straight from the database, apart from the editor; value(0, 0) is the
// first column of the first row.
QString subjectOf(Connection &db, qint64 id)
{
    return db.query(QStringLiteral("SELECT Subject FROM TaskMaster WHERE TaskId = ?"), {id}).value(0, 0).toString();
}

} // namespace

// Needed so Action can be a QTest column.
Q_DECLARE_METATYPE(Action)

class TestUnsaved : public QObject
{
    Q_OBJECT
private slots:
    void cleanup() { Module1::StartMinimized = false; }
    void askedBeforeLosingTyping_data();
    void askedBeforeLosingTyping();
    void askedForEachFieldAlone_data();
    void askedForEachFieldAlone();
    void nothingAskedWithoutChanges();
};

void TestUnsaved::askedBeforeLosingTyping_data()
{
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("answer");     // "Save", "Discard", "Cancel", or "Save" over a failing check
    QTest::addColumn<bool>("failingCheck");  // the edit leaves no category: Save fails its check
    QTest::addColumn<bool>("goesOn");
    QTest::addColumn<bool>("saved");

    // Five actions times four replies gives twenty rows. Save and Discard go on, with only Save
    // storing the edit; Cancel stays put; Save over a failing check stays put, stores nothing and
    // shows one message.
    const QList<QPair<const char *, Action>> actions = {{"click another row", Action::ClickOtherRow},
                                                        {"ADD TASK", Action::AddTask},
                                                        {"close", Action::CloseWindow},
                                                        {"tray Exit", Action::ExitFromTray},
                                                        {"restore", Action::RestoreBackup}};
    for (const auto &[name, action] : actions) {
        QTest::addRow("%s, Save", name) << action << "Save" << false << true << true;
        QTest::addRow("%s, Discard", name) << action << "Discard" << false << true << false;
        QTest::addRow("%s, Cancel", name) << action << "Cancel" << false << false << false;
        QTest::addRow("%s, Save failing its check", name) << action << "Save" << true << false << false;
    }
}

void TestUnsaved::askedBeforeLosingTyping()
{
    QFETCH(Action, action);
    QFETCH(QString, answer);
    QFETCH(bool, failingCheck);
    QFETCH(bool, goesOn);
    QFETCH(bool, saved);

    MainWindowFixture f;
    // Only "first" gets a category, so setting the category box to index 0 can take it away and
    // make Save fail its check.
    const qint64 first = f.db.addTask(QStringLiteral("first"), today.addDays(1), QStringLiteral("Work"),
                                      QStringLiteral("Not Started"), today);
    f.db.addTask(QStringLiteral("second"), today.addDays(2));
    const qint64 third = f.db.addTask(QStringLiteral("third"), today.addDays(3));
    QTemporaryDir backups;
    const QString backup = QDir(backups.path()).filePath(QStringLiteral("tasks.snb"));
    // Only the copy gets a changed subject for "third", so a restore can be told apart from the
    // live database.
    QVERIFY(QFile::copy(f.db.path(), backup));
    {
        Connection copy = Connection::open(backup);
        copy.execute(QStringLiteral("UPDATE TaskMaster SET Subject = 'from the backup' WHERE TaskId = ?"), {third});
    }
    QVERIFY(f.load());
    QSignalSpy unloaded(&f.window, &frmTaskManager::unloaded);

    f.clickRow(1);
    QCOMPARE(f.window.hidTaskId->text(), QString::number(first));
    f.window.txtSubject->setText(QStringLiteral("first, edited"));
    if (failingCheck)
        f.window.cmbCategory->setCurrentIndex(0);
    QVERIFY(f.window.editorHasChanges());
    // The queued answer is used by the first question, which is the save question for every
    // action.
    f.t.dialogs.buttonAnswers << answer;

    switch (action) {
    case Action::ClickOtherRow:
        f.clickRow(3);
        break;
    case Action::AddTask:
        f.window.btnAddTask->click();
        break;
    case Action::CloseWindow:
        f.window.close();
        break;
    case Action::ExitFromTray:
        // Exit exists only in the tray menu, so the window must first be hidden in the tray.
        f.window.setWindowState(f.window.windowState() | Qt::WindowMinimized);
        QTRY_VERIFY(!f.window.isVisible());
        QVERIFY(f.t.tray.entry(QStringLiteral("Exit")));
        f.t.tray.entry(QStringLiteral("Exit"))->trigger();
        break;
    case Action::RestoreBackup:
        f.window.btnAddCategory->click();
        // The file answer picks the backup, and the second button answer confirms the restore's
        // own question.
        f.t.dialogs.answers = {backup};
        f.t.dialogs.buttonAnswers << QStringLiteral("Restore");
        f.window.toolsWindow()->ImgRestore->click();
        break;
    }

    // Where the restore goes on, its own question follows.
    QCOMPARE(f.t.dialogs.questions.size(), action == Action::RestoreBackup && goesOn ? 2 : 1);
    const QuestionRequest &question = f.t.dialogs.questions.first();
    QCOMPARE(question.text, QStringLiteral("Save changes to this task?"));
    QCOMPARE(question.buttons, (QStringList{"Save", "Discard", "Cancel"}));
    QCOMPARE(question.defaultButton, QStringLiteral("Save"));
    QCOMPARE(question.cancelButton, QStringLiteral("Cancel"));
    QCOMPARE(f.t.dialogs.messages.size(), failingCheck ? 1 : (action == Action::RestoreBackup && goesOn ? 1 : 0));
    if (failingCheck)
        QCOMPARE(f.t.dialogs.messages.first().text, QStringLiteral("Enter category"));

    if (action == Action::RestoreBackup) {
        // A restore that goes on replaces the whole database, so even after Save, "first" holds
        // the backup's text, and the checks stop here.
        QCOMPARE(subjectOf(f.db.connection(), third), goesOn ? QStringLiteral("from the backup")
                                                            : QStringLiteral("third"));
        if (goesOn)
            return; // the restore put back the backup's own "first"
    }
    QCOMPARE(subjectOf(f.db.connection(), first), saved ? QStringLiteral("first, edited") : QStringLiteral("first"));
    // When the action is stopped, the typed text, the task id, the changes flag and the current
    // row all stay, the window is not unloaded, and after Exit the tray icon is still there.
    if (!goesOn) {
        // The editor and the current row as they were.
        QCOMPARE(f.window.txtSubject->text(), QStringLiteral("first, edited"));
        QCOMPARE(f.window.hidTaskId->text(), QString::number(first));
        QVERIFY(f.window.editorHasChanges());
        QCOMPARE(unloaded.count(), 0);
        if (action == Action::ClickOtherRow)
            QCOMPARE(f.grid()->row(), 1);
        if (action == Action::ExitFromTray)
            QCOMPARE(f.t.tray.icons, 1);
        return;
    }
    // When the action goes on, each one leaves its own trace: the other task loaded clean, an
    // empty editor for a new task, or the window unloaded with the icon gone.
    switch (action) {
    case Action::ClickOtherRow:
        QCOMPARE(f.window.hidTaskId->text(), QString::number(third));
        QCOMPARE(f.window.txtSubject->text(), QStringLiteral("third"));
        QVERIFY(!f.window.editorHasChanges());
        break;
    case Action::AddTask:
        QCOMPARE(f.window.hidTaskId->text(), QString());
        QCOMPARE(f.window.txtSubject->text(), QString());
        break;
    case Action::CloseWindow:
    case Action::ExitFromTray:
        QCOMPARE(unloaded.count(), 1);
        QCOMPARE(f.t.tray.icons, 0);
        break;
    case Action::RestoreBackup:
        break;
    }
}

void TestUnsaved::askedForEachFieldAlone_data()
{
    QTest::addColumn<QString>("field");
    // Ten fields, each changed alone, must each be enough to trigger the question.
    for (const char *field : {"start date", "due date", "due date box", "category", "status", "notes", "reminder box",
                              "reminder date", "reminder time", "reminder type"})
        QTest::newRow(field) << QString::fromLatin1(field);
}

void TestUnsaved::askedForEachFieldAlone()
{
    QFETCH(QString, field);
    MainWindowFixture f;
    // The task has a reminder switched on and a daily reminder, so every reminder field has a
    // stored value to move away from.
    const qint64 first = f.db.addTask(QStringLiteral("first"), today.addDays(3), QStringLiteral("Work"),
                                      QStringLiteral("Not Started"), today, QStringLiteral("On"));
    f.db.addReminder(first, QStringLiteral("Daily"), DateText::wallClock(today.addDays(1), QTime(9, 0)));
    f.db.addTask(QStringLiteral("second"), today.addDays(4));
    QVERIFY(f.load());
    frmTaskManager &w = f.window;
    f.clickRow(1);
    QCOMPARE(w.hidTaskId->text(), QString::number(first));
    QVERIFY(w.chkReminder->isChecked());

    // The target must exist past index 0 and differ from the current text, so setCurrentIndex is a
    // real change; a failing QVERIFY here returns only from the lambda.
    const auto choose = [](QComboBox *box, const QString &text) {
        QVERIFY(box->findText(text) > 0 && box->currentText() != text);
        box->setCurrentIndex(box->findText(text));
    };
    if (field == QLatin1String("start date"))
        w.txtStartDate->setDate(today.addDays(1));
    else if (field == QLatin1String("due date"))
        w.txtDueDate->setDate(today.addDays(5));
    else if (field == QLatin1String("due date box"))
        w.chkDueDate->click();
    else if (field == QLatin1String("category"))
        choose(w.cmbCategory, QStringLiteral("Home"));
    else if (field == QLatin1String("status"))
        choose(w.cmbStatus, QStringLiteral("In Progress"));
    else if (field == QLatin1String("notes"))
        w.txtNotes->setPlainText(QStringLiteral("n"));
    else if (field == QLatin1String("reminder box"))
        w.chkReminder->click();
    else if (field == QLatin1String("reminder date"))
        w.txtReminderDate->setDate(today.addDays(2));
    else if (field == QLatin1String("reminder time"))
        choose(w.cmbReminderTime, QStringLiteral("9:30 AM"));
    else if (field == QLatin1String("reminder type"))
        choose(w.cmbReminderType, QStringLiteral("Weekly"));
    // Cancel keeps the editor on "first", which the last three checks confirm along with grid row
    // 1.
    f.t.dialogs.buttonAnswers << QStringLiteral("Cancel");

    f.clickRow(2);
    QCOMPARE(f.t.dialogs.questions.size(), 1);
    QCOMPARE(f.t.dialogs.questions.first().text, QStringLiteral("Save changes to this task?"));
    QCOMPARE(w.hidTaskId->text(), QString::number(first));
    QCOMPARE(f.grid()->row(), 1);
}

void TestUnsaved::nothingAskedWithoutChanges()
{
    MainWindowFixture f;
    f.db.addTask(QStringLiteral("first"), today.addDays(1));
    f.db.addTask(QStringLiteral("second"), today.addDays(2));
    QVERIFY(f.load());
    // Moving to another row, adding a task and closing must all pass without any question.
    f.clickRow(1);
    // Typing a change and typing it back leaves nothing to save.
    f.window.txtSubject->setText(QStringLiteral("changed"));
    // Typing the stored subject back leaves the editor with nothing to save.
    f.window.txtSubject->setText(QStringLiteral("first"));
    f.clickRow(2);
    f.window.btnAddTask->click();
    f.window.close();
    QVERIFY(f.t.dialogs.questions.isEmpty());
}

QTEST_MAIN(TestUnsaved)
#include "tst_unsaved.moc"
