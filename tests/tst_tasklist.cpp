/*
 * Qt Test suite that drives the task manager window through its own widgets and checks what the
 * task grid shows. It covers word filtering, locale-aware sorting and list order, and the
 * completed-tasks box being remembered in a settings file. It also checks that updating the grid
 * in place after saves, deletes, reminders and category renames ends cell for cell equal to a
 * freshly loaded window. Each test seeds tasks through the database helper, loads a window, then
 * clicks, types or calls slots as the user or timer would. The helpers below pick combo items,
 * click headers and snapshot cells or keys so that two windows can be compared.
 */
#include "MainWindowFixture.h"
#include "app/TaskListCells.h"
#include "platform/PictureButton.h"
#include "reminders/frmReminder.h"
#include "store/DateText.h"
#include "tools/frmCategory.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <functional>

namespace {

// Every seeded due date is an offset from this fixed day, so expected orders never depend on the
// real date.
const QDate today(2024, 3, 7);

void select(QComboBox *combo, const QString &text)
{
    // A missing item fails the test with the text as its message; the macro returns only from this
    // helper, not from the calling test.
    const int index = combo->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    combo->setCurrentIndex(index);
}

void clickHeader(FlexGrid *grid, int column)
{
    // The point is 5 pixels inside the left edge of the section in viewport coordinates. One click
    // sorts the column ascending and a second click sorts it descending, as the sort rows below
    // expect.
    const QPoint at(grid->horizontalHeader()->sectionViewportPosition(column) + 5, 5);
    QTest::mouseClick(grid->horizontalHeader()->viewport(), Qt::LeftButton, {}, at);
}

QStringList entries(const QComboBox *combo)
{
    QStringList list;
    for (int i = 0; i < combo->count(); ++i)
        list << combo->itemText(i);
    return list;
}

// Every cell as the user sees it, row by row: text, colours, strike-through.
QStringList cellsOf(FlexGrid *grid)
{
    QStringList cells;
    for (int r = 0; r < grid->rows(); ++r) {
        for (int c = 0; c < grid->cols(); ++c) {
            // Grid row 0 is the header, so grid row r reads its font from model row r - 1. The
            // header itself is never reported as struck.
            const bool struck =
                r > 0 && grid->model().index(r - 1, c).data(Qt::FontRole).value<QFont>().strikeOut();
            // Row, column, text, foreground and background colour names and the strike flag go
            // into one string per cell, so comparing two lists compares everything visible at
            // once.
            cells << QStringLiteral("%1,%2 %3 %4 %5%6")
                         .arg(r)
                         .arg(c)
                         .arg(grid->textMatrix(r, c), grid->cellForeColor(r, c).name(),
                              grid->cellBackColor(r, c).name(), struck ? QStringLiteral(" struck") : QString());
        }
    }
    return cells;
}

// The task keys the grid shows, in its order.
QList<qint64> shownKeys(const frmTaskManager &w)
{
    QList<qint64> keys;
    // The keys come in grid order, so equal lists mean the same tasks in the same order.
    for (int i = 0; i < w.taskList().shownCount(); ++i)
        keys << w.taskList().shownKey(i);
    return keys;
}

// Renames category FROM to TO in the Tools window, as the user does, and
// closes the window.
void renameCategory(frmTaskManager &w, const QString &from, const QString &to)
{
    // This button opens the Tools window that toolsWindow returns.
    w.btnAddCategory->click();
    frmCategory *tools = w.toolsWindow();
    QVERIFY(tools);
    const QList<QListWidgetItem *> found = tools->lstCategory->findItems(from, Qt::MatchExactly);
    QVERIFY2(!found.isEmpty(), qPrintable(from));
    tools->lstCategory->setCurrentItem(found.first());
    tools->txtCategory->setText(to);
    // The spy must exist before the click so that it catches the single categoryRenamed emission;
    // its second argument is the new name.
    QSignalSpy renamed(tools, &frmCategory::categoryRenamed);
    tools->Image2->click();
    QCOMPARE(renamed.size(), 1);
    QCOMPARE(renamed.first().at(1).toString(), to);
    tools->close();
}

// The list's view: the filter typed, the sort clicked on the header
// (CLICKS times on COLUMN), completed tasks shown or not.
struct ListView
{
    QString filter;
    int column = -1;
    int clicks = 0;
    bool showCompleted = true;

    // The box is set before the header clicks and the filter last. applyFilter is called directly
    // so the test need not wait for the typing pause. With the defaults, clicks is 0, so column -1
    // is never clicked.
    void applyTo(frmTaskManager &w) const
    {
        w.chkShowCompleted->setChecked(showCompleted);
        for (int i = 0; i < clicks; ++i)
            clickHeader(w.MSFlexGrid1, column);
        w.txtFilter->setText(filter);
        w.applyFilter();
    }
};

} // namespace

// This lets ListView be a QTest data column and be read back with QFETCH.
Q_DECLARE_METATYPE(ListView)

class TestTaskList : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs each private slot in turn, and a slot with a _data partner runs once per row
    // that partner adds.
    void initTestCase();
    void filterFindsEveryWord_data();
    void filterFindsEveryWord();
    void filterStaysAcrossSortSaveAndEscapeClears();
    void filterWaitsForTypingToPause();
    void textSortsFollowTheLocale_data();
    void textSortsFollowTheLocale();
    void listsFollowTheLocale();
    void completedHiddenAndRemembered();
    void changeInPlaceEqualsFullReload_data();
    void changeInPlaceEqualsFullReload();
    void savedTaskStaysInView_data();
    void savedTaskStaysInView();
};

void TestTaskList::initTestCase()
{
    // The default locale is pinned to US English so that sorts and combo lists collate the same on
    // every machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestTaskList::filterFindsEveryWord_data()
{
    // Every word typed must occur, ignoring case and accents, in a task's subject, notes or
    // category. Symbols are matched as plain text, and no word at all shows every task.
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("expected");
    // This list is in due-date order, which is also the grid's default order.
    const QStringList all = {"Call Müller", "Buy 100% juice", "Fix O'Brien's bike", "Émile birthday 🎂",
                             "'; DROP TABLE TaskMaster; --", "Straße fegen"};
    QTest::newRow("empty") << "" << all;
    QTest::newRow("only spaces") << "   " << all;
    QTest::newRow("no accent finds accent") << "muller" << QStringList{"Call Müller"};
    QTest::newRow("capitals and accent") << "MÜLLER" << QStringList{"Call Müller"};
    QTest::newRow("words in subject and notes") << "call DISCOUNT" << QStringList{"Call Müller"};
    QTest::newRow("a word nowhere") << "call juice" << QStringList{};
    QTest::newRow("category") << "errands" << QStringList{"Buy 100% juice"};
    QTest::newRow("accent in the filter") << "émile" << QStringList{"Émile birthday 🎂"};
    // "%" matches the "5% discount" notes and the "100%" subject. "_" and "\tmp" match only the
    // notes path "C:\tmp\spoke_list".
    QTest::newRow("percent") << "%" << QStringList{"Call Müller", "Buy 100% juice"};
    QTest::newRow("underscore") << "_" << QStringList{"Fix O'Brien's bike"};
    QTest::newRow("backslash") << "\\tmp" << QStringList{"Fix O'Brien's bike"};
    QTest::newRow("quote") << "o'brien" << QStringList{"Fix O'Brien's bike"};
    QTest::newRow("SQL-like") << "'; drop table" << QStringList{"'; DROP TABLE TaskMaster; --"};
    QTest::newRow("SQL injection") << "x' OR '1'='1" << QStringList{};
    QTest::newRow("emoji") << "🎂" << QStringList{"Émile birthday 🎂"};
    // This word occurs only in the notes "party שלום".
    QTest::newRow("right-to-left") << "שלום" << QStringList{"Émile birthday 🎂"};
    QTest::newRow("control character") << QString(QChar(1)) << QStringList{};
    QTest::newRow("very long") << QString(5000, QLatin1Char('a')) << QStringList{};
    QTest::newRow("sharp s") << "straße" << QStringList{"Straße fegen"};
}

void TestTaskList::filterFindsEveryWord()
{
    QFETCH(QString, typed);
    QFETCH(QStringList, expected);
    MainWindowFixture f;
    // The last argument is the notes text that the filter searches along with subject and
    // category.
    f.db.addTask(QStringLiteral("Call Müller"), today, QStringLiteral("Work"), QStringLiteral("Not Started"), {},
                 QStringLiteral("Off"), QStringLiteral("about the 5% discount"));
    f.db.addTask(QStringLiteral("Buy 100% juice"), today.addDays(1), QStringLiteral("Errands"));
    f.db.addTask(QStringLiteral("Fix O'Brien's bike"), today.addDays(2), QStringLiteral("Home"),
                 QStringLiteral("Not Started"), {}, QStringLiteral("Off"), QStringLiteral("C:\\tmp\\spoke_list"));
    f.db.addTask(QStringLiteral("Émile birthday 🎂"), today.addDays(3), QStringLiteral("Personal"),
                 QStringLiteral("Not Started"), {}, QStringLiteral("Off"), QStringLiteral("party שלום"));
    f.db.addTask(QStringLiteral("'; DROP TABLE TaskMaster; --"), today.addDays(4));
    f.db.addTask(QStringLiteral("Straße fegen"), today.addDays(5), QStringLiteral("Home"));
    QVERIFY(f.load());
    f.window.txtFilter->setText(typed);
    f.window.applyFilter();
    QCOMPARE(f.gridSubjects(), expected);
    // The grid keeps at least 20 rows however few tasks match.
    QVERIFY(f.grid()->rows() >= 20);
    // isVisibleTo checks the label relative to the window, which works even though the window is
    // never shown. The label is visible exactly when nothing matches.
    QCOMPARE(f.window.lblNoMatch->isVisibleTo(&f.window), expected.isEmpty());
    // Nothing stored changed.
    QCOMPARE(f.db.count(QStringLiteral("TaskMaster")), 6);
}

void TestTaskList::filterStaysAcrossSortSaveAndEscapeClears()
{
    MainWindowFixture f;
    f.db.addTask(QStringLiteral("write report"), today.addDays(1));
    f.db.addTask(QStringLiteral("read book"), today.addDays(2));
    f.db.addTask(QStringLiteral("write letter"), today.addDays(3));
    QVERIFY(f.load());
    frmTaskManager &w = f.window;
    // keyClicks types the letters one by one, as a user would.
    QTest::keyClicks(w.txtFilter, QStringLiteral("write"));
    w.applyFilter();
    QCOMPARE(f.gridSubjects(), (QStringList{"write report", "write letter"}));
    clickHeader(f.grid(), 1); // subject, ascending
    QCOMPARE(f.gridSubjects(), (QStringList{"write letter", "write report"}));

    // A new task that matches comes in at its sorted place, selected; one
    // that does not stays out of the list.
    w.txtSubject->setText(QStringLiteral("write memo"));
    w.txtStartDate->setDate(today);
    w.txtDueDate->setDate(today.addDays(4));
    select(w.cmbCategory, QStringLiteral("Work"));
    select(w.cmbStatus, QStringLiteral("Not Started"));
    // Image1 saves the editor, here as a new task.
    w.Image1->click();
    QCOMPARE(f.gridSubjects(), (QStringList{"write letter", "write memo", "write report"}));
    // Grid row 2 is "write memo", because row 0 is the header.
    QCOMPARE(f.grid()->selectedRows(), QList<int>{2});
    QCOMPARE(w.txtFilter->text(), QStringLiteral("write"));

    w.txtFilter->setFocus();
    // Escape clears the filter and shows every task while keeping the subject sort.
    QTest::keyClick(w.txtFilter, Qt::Key_Escape);
    QVERIFY(w.txtFilter->text().isEmpty());
    QCOMPARE(f.gridSubjects(), (QStringList{"read book", "write letter", "write memo", "write report"}));
}

void TestTaskList::filterWaitsForTypingToPause()
{
    MainWindowFixture f;
    f.db.addTask(QStringLiteral("alpha"), today);
    f.db.addTask(QStringLiteral("beta"), today);
    QVERIFY(f.load());
    QTest::keyClicks(f.window.txtFilter, QStringLiteral("bet"));
    // Not yet while typing goes on; then on its own.
    QCOMPARE(f.gridSubjects().size(), 2);
    QTRY_COMPARE(f.gridSubjects(), QStringList{"beta"});
}

void TestTaskList::textSortsFollowTheLocale_data()
{
    // Column 0 is the due date, 1 the subject and 2 the category. One click sorts ascending and
    // two sort descending.
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<QStringList>("expected");
    // Added in this order: equal texts keep it, whichever way the sort goes.
    // "yak" has no due date: after the dated tasks both ways.
    QTest::newRow("as listed") << 0 << 0
                               << QStringList{"Apple", "apple", "banana", "Émile", "zebra", "Emile", "yak"};
    // "Apple" and "apple" keep insertion order in both directions, so case alone makes a tie.
    // "Emile" and "Émile" swap places between the two directions, so an accent is not a tie.
    QTest::newRow("subject ascending") << 1 << 1
                                       << QStringList{"Apple", "apple", "banana", "Emile", "Émile", "yak", "zebra"};
    QTest::newRow("subject descending") << 1 << 2
                                        << QStringList{"zebra", "yak", "Émile", "Emile", "banana", "Apple", "apple"};
    // The categories "apples" < "éclair" < "Errands" < "Home" < "Work" collate without regard to
    // accent or case. Among ties, "apple" comes before "yak" and "Émile" before "zebra" by key.
    QTest::newRow("category ascending, ties by key")
        << 2 << 1 << QStringList{"banana", "Apple", "Emile", "apple", "yak", "Émile", "zebra"};
    QTest::newRow("due date ascending, ties by key")
        << 0 << 1 << QStringList{"Apple", "apple", "banana", "Émile", "zebra", "Emile", "yak"};
    // "Emile" is due a day later, so it leads. The tasks due today follow in key order, and the
    // undated "yak" stays last.
    QTest::newRow("due date descending, ties by key")
        << 0 << 2 << QStringList{"Emile", "Apple", "apple", "banana", "Émile", "zebra", "yak"};
}

void TestTaskList::textSortsFollowTheLocale()
{
    QFETCH(int, column);
    QFETCH(int, clicks);
    QFETCH(QStringList, expected);
    MainWindowFixture f;
    // Extra categories with an accent and a lowercase start make the category sort depend on the
    // locale.
    f.db.connection().execute(QStringLiteral("INSERT INTO CategoryMaster (Category) VALUES ('éclair'), ('apples')"));
    f.db.addTask(QStringLiteral("Apple"), today, QStringLiteral("éclair"));
    f.db.addTask(QStringLiteral("apple"), today, QStringLiteral("Home"));
    f.db.addTask(QStringLiteral("banana"), today, QStringLiteral("apples"));
    f.db.addTask(QStringLiteral("Émile"), today, QStringLiteral("Work"));
    f.db.addTask(QStringLiteral("zebra"), today, QStringLiteral("Work"));
    f.db.addTask(QStringLiteral("Emile"), today.addDays(1), QStringLiteral("Errands"));
    f.db.addTask(QStringLiteral("yak"), QDate(), QStringLiteral("Home"));
    QVERIFY(f.load());
    for (int i = 0; i < clicks; ++i)
        clickHeader(f.grid(), column);
    QCOMPARE(f.gridSubjects(), expected);
}

void TestTaskList::listsFollowTheLocale()
{
    TestDatabase db;
    // Three categories and a lowercase status are added beside the seeded ones. The expected lists
    // show them sorted by name after the placeholder, ignoring case and accents, not by insertion
    // or id.
    db.connection().execute(QStringLiteral("INSERT INTO CategoryMaster (Category) VALUES ('éclair'), ('apples'), ('Zulu')"));
    // The lowercase "blocked" sorts first among the statuses despite its id of 9.
    db.connection().execute(QStringLiteral("INSERT INTO StatusMaster (StatusId, Status) VALUES (9, 'blocked')"));
    TestContext t(db.dir());
    frmTaskManager window(t.context);
    QVERIFY(window.Form_Load());
    QCOMPARE(entries(window.cmbCategory),
             QStringList({"Select Category", "apples", "éclair", "Errands", "Home", "Personal", "Work", "Zulu"}));
    QCOMPARE(entries(window.cmbStatus), QStringList({"Select Status", "blocked", "Completed", "Deferred",
                                                     "In Progress", "Not Started", "Waiting"}));
}

void TestTaskList::completedHiddenAndRemembered()
{
    TestDatabase db;
    db.addTask(QStringLiteral("done"), today, QStringLiteral("Work"), QStringLiteral("Completed"));
    db.addTask(QStringLiteral("open"), today.addDays(1));
    // Both windows share this settings file, which is how the second window learns the box state.
    const QString settings = QDir(db.dir()).filePath(QStringLiteral("settings.ini"));
    {
        TestContext t(db.dir());
        t.context.settingsFile = settings;
        frmTaskManager window(t.context);
        QVERIFY(window.Form_Load());
        // Completed tasks are shown by default.
        QVERIFY(window.chkShowCompleted->isChecked());
        QCOMPARE(window.taskList().shownCount(), 2);
        // Unticking the box hides "done" at once, leaving only "open" in grid row 1.
        window.chkShowCompleted->click();
        QCOMPARE(window.taskList().shownCount(), 1);
        QCOMPARE(window.MSFlexGrid1->textMatrix(1, 1), QStringLiteral("open"));
    }
    TestContext t(db.dir());
    t.context.settingsFile = settings;
    frmTaskManager window(t.context);
    QVERIFY(window.Form_Load());
    // The second window reads the unticked state back from the file.
    QVERIFY(!window.chkShowCompleted->isChecked());
    QCOMPARE(window.MSFlexGrid1->textMatrix(1, 1), QStringLiteral("open"));
}

void TestTaskList::changeInPlaceEqualsFullReload_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<ListView>("view");
    // A save whose task the view would leave out: that task stays in view.
    QTest::addColumn<bool>("savedOutOfView");
    // These five views are crossed with the 12 changes below, giving 60 rows named like "add,
    // default order".
    const QList<std::pair<const char *, ListView>> views = {
        {"default order", ListView{}},
        {"subject descending, filtered", ListView{QStringLiteral("task"), 1, 2, true}},
        {"category ascending, completed hidden", ListView{QString(), 2, 1, false}},
        {"due date descending", ListView{QString(), 0, 2, true}},
        {"category descending, filtered by a category", ListView{QStringLiteral("home"), 2, 2, true}},
    };
    for (const char *change : {"add", "add unmatched", "edit subject", "due date taken away", "complete",
                               "reopen", "delete one",
                               "delete block", "undo delete", "reminder dismissed", "rename category",
                               "rename large category"}) {
        for (const auto &[name, view] : views) {
            // Only two cases leave the saved task outside the view. The first is "other" added
            // under the filter "task". The second is a completion while completed tasks are
            // hidden. Under the "home" filter an unmatched add still matches through its Home
            // category.
            const bool outOfView = (qstrcmp(change, "add unmatched") == 0 && view.filter == QLatin1String("task"))
                || (qstrcmp(change, "complete") == 0 && !view.showCompleted);
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(change), QLatin1String(name))))
                << QString::fromLatin1(change) << view << outOfView;
        }
    }
}

void TestTaskList::changeInPlaceEqualsFullReload()
{
    QFETCH(QString, change);
    QFETCH(ListView, view);
    QFETCH(bool, savedOutOfView);
    MainWindowFixture f;
    const QStringList categories = {"Work", "Home", "Errands", "Personal"};
    QList<qint64> keys;
    // Since 7 and 30 share no factor, (i * 7) % 30 gives each subject 0..29 once, scrambled: i =
    // 0, 1, 2, 3 give tasks 0, 7, 14, 21. Their due dates are today -4, +1, +6 and +0. Every fifth
    // task is Completed, six in all.
    for (int i = 0; i < 30; ++i) {
        keys << f.db.addTask(QStringLiteral("task %1").arg((i * 7) % 30), today.addDays((i * 5) % 11 - 4),
                             categories[i % 4], i % 5 == 0 ? QStringLiteral("Completed") : QStringLiteral("Waiting"));
    }
    // More tasks in one category than are changed one by one.
    if (change == QLatin1String("rename large category")) {
        // Every sixth chore is Completed, and all of them are in Home.
        for (int i = 0; i < 220; ++i)
            f.db.addTask(QStringLiteral("chore %1").arg(i), today.addDays(i % 9 - 3), QStringLiteral("Home"),
                         i % 6 == 0 ? QStringLiteral("Completed") : QStringLiteral("In Progress"));
    }
    QVERIFY(f.load());
    frmTaskManager &w = f.window;
    // The view is set before the change so that the change is applied to a sorted, filtered grid
    // in place.
    view.applyTo(w);
    const auto save = [&w] { w.Image1->click(); };
    // Clicking a data row loads that task into the editor.
    const auto editRow = [&f](int row) { f.clickRow(row); };
    if (change.startsWith(QLatin1String("add"))) {
        // "task new" matches the filter "task", while "other" does not.
        w.txtSubject->setText(change == QLatin1String("add") ? QStringLiteral("task new") : QStringLiteral("other"));
        w.txtStartDate->setDate(today);
        w.txtDueDate->setDate(today.addDays(2));
        select(w.cmbCategory, QStringLiteral("Home"));
        select(w.cmbStatus, QStringLiteral("Waiting"));
        save();
    } else if (change == QLatin1String("edit subject")) {
        editRow(3);
        w.txtSubject->setText(QStringLiteral("task 00 renamed"));
        save();
    } else if (change == QLatin1String("due date taken away")) {
        editRow(3);
        // Clicking this box takes the due date away from the loaded task.
        w.chkDueDate->click();
        save();
    } else if (change == QLatin1String("complete") || change == QLatin1String("reopen")) {
        const bool complete = change == QLatin1String("complete");
        // The loop finds the first row not already in the target state: a row that is not
        // Completed for "complete", or a Completed row for "reopen". Reopening sets the task to
        // Deferred.
        int row = 1;
        while (row < w.taskList().shownCount()
               && (w.MSFlexGrid1->textMatrix(row, 3) == QLatin1String("Completed")) == complete)
            ++row;
        editRow(row);
        select(w.cmbStatus, complete ? QStringLiteral("Completed") : QStringLiteral("Deferred"));
        save();
    } else if (change == QLatin1String("delete one")) {
        editRow(2);
        w.btnDeleteTask->click();
    } else if (change == QLatin1String("delete block") || change == QLatin1String("undo delete")) {
        // Grid rows 4 to 7 are deleted together, and undoDelete brings them back.
        f.selectRows(4, 7);
        w.btnDeleteTask->click();
        if (change == QLatin1String("undo delete"))
            w.undoDelete();
    } else if (change == QLatin1String("reminder dismissed")) {
        // The task was renamed meanwhile: its row moves when the window closes.
        f.db.connection().execute(QStringLiteral("UPDATE TaskMaster SET Reminder = 'On', Subject = 'task 99'"
                                                 " WHERE TaskId = ?"),
                                  {keys[4]});
        f.db.addReminder(keys[4], QStringLiteral("Once"), DateText::wallClock(today, QTime(10, 16)));
        // The clock is set to the reminder's own time so that the next tick opens it.
        f.t.clock.set(DateText::wallClock(today, QTime(10, 16)));
        w.Timer1_Timer();
        QCOMPARE(w.openReminders().size(), 1);
        // Image2 on the reminder window dismisses it. QTRY_VERIFY waits until the window is gone.
        w.openReminders().first()->Image2->click();
        QTRY_VERIFY(w.openReminders().isEmpty());
    } else if (change.startsWith(QLatin1String("rename"))) {
        // Its tasks move to the top of a category sort and out of a filter on
        // the old name; neither the rename nor the window's close fills the
        // grid afresh, unless the category has many tasks.
        QSignalSpy refills(&w.MSFlexGrid1->model(), &QAbstractItemModel::modelReset);
        renameCategory(w, QStringLiteral("Home"), QStringLiteral("Attic"));
        QVERIFY(!w.toolsWindow());
        // Only the small category must be updated without a refill; the large one may refill.
        if (change == QLatin1String("rename category"))
            QCOMPARE(refills.size(), 0);
        // The file is as the list shows it: the next tick reads nothing again.
        w.Timer1_Timer();
        if (change == QLatin1String("rename category"))
            QCOMPARE(refills.size(), 0);
    }
    // The change must not leave the task store empty.
    QVERIFY(w.taskList().taskCount() > 0);

    // The scratch window loads the same database and settings from scratch. With the same view
    // applied, it is the full-reload reference.
    TestContext t(f.db.dir());
    t.context.settingsFile = f.t.context.settingsFile;
    frmTaskManager scratch(t.context);
    QVERIFY(scratch.Form_Load());
    view.applyTo(scratch);
    if (savedOutOfView) {
        // The saved task is shown and selected where its order puts it; the
        // other rows are those of a fresh window.
        const QList<int> selected = w.MSFlexGrid1->selectedRows();
        // The saved task is the only selected row, and column 5 holds its key.
        QCOMPARE(selected.size(), 1);
        const qint64 saved = w.MSFlexGrid1->textMatrix(selected.first(), 5).toLongLong();
        QCOMPARE(scratch.taskList().shownIndexOf(saved), -1);
        QList<qint64> others = shownKeys(w);
        // Without the saved task, the kept list must equal the fresh window's list, order
        // included.
        QVERIFY(others.removeOne(saved));
        QCOMPARE(others, shownKeys(scratch));
        // Another filter text lets it go.
        w.txtFilter->setText(QStringLiteral("x"));
        w.applyFilter();
        w.txtFilter->setText(view.filter);
        w.applyFilter();
        QCOMPARE(w.taskList().shownIndexOf(saved), -1);
    }
    // Both grids must match in text, colours and strike-through for every cell.
    QCOMPARE(cellsOf(w.MSFlexGrid1), cellsOf(scratch.MSFlexGrid1));
}

void TestTaskList::savedTaskStaysInView_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<bool>("showCompleted");
    QTest::addColumn<QString>("saved");  // "new" or the subject of the task edited
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("then");   // what the user does next
    QTest::addColumn<bool>("stillShown");
    // Under a subject sort, "read memo" sorts first and stays.
    QTest::newRow("new, unmatched, then a header sort")
        << "write" << true << "new" << "read memo" << "Waiting" << "sort" << true;
    // Typing "wri" is a new filter text and lets the task go. "write " with a trailing blank keeps
    // the same words, so the task stays.
    QTest::newRow("edited out of the filter, then the filter typed")
        << "write" << true << "write report" << "read report" << "Waiting" << "typing" << false;
    QTest::newRow("edited out of the filter, then a blank typed")
        << "write" << true << "write report" << "read report" << "Waiting" << "blank" << true;
    // A timer tick that reads another program's change reloads the grid and drops the kept task.
    QTest::newRow("new, unmatched, then a change by another program")
        << "write" << true << "new" << "read memo" << "Waiting" << "refresh" << false;
    QTest::newRow("completed while completed are hidden, then another save")
        << "" << false << "write letter" << "write letter" << "Completed" << "save another" << true;
    QTest::newRow("completed while completed are hidden, then the box ticked and unticked")
        << "" << false << "write letter" << "write letter" << "Completed" << "show completed" << false;
}

void TestTaskList::savedTaskStaysInView()
{
    QFETCH(QString, filter);
    QFETCH(bool, showCompleted);
    QFETCH(QString, saved);
    QFETCH(QString, subject);
    QFETCH(QString, status);
    QFETCH(QString, then);
    QFETCH(bool, stillShown);
    MainWindowFixture f;
    f.db.addTask(QStringLiteral("write report"), today.addDays(1));
    f.db.addTask(QStringLiteral("read book"), today.addDays(2));
    f.db.addTask(QStringLiteral("write letter"), today.addDays(3));
    QVERIFY(f.load());
    frmTaskManager &w = f.window;
    // No header clicks, so the default order holds.
    ListView{filter, -1, 0, showCompleted}.applyTo(w);
    const auto saveEditor = [&w](const QString &subject, const QString &status) {
        w.txtSubject->setText(subject);
        w.txtStartDate->setDate(today);
        select(w.cmbCategory, QStringLiteral("Work"));
        select(w.cmbStatus, status);
        w.Image1->click();
    };
    // A new task uses the editor as loaded, and only its due date is set here.
    if (saved == QLatin1String("new")) {
        w.txtDueDate->setDate(today.addDays(4));
    } else {
        // The subject's grid row is its list index plus one for the header, and the click must
        // load it into the editor.
        f.clickRow(int(f.gridSubjects().indexOf(saved)) + 1);
        QCOMPARE(w.txtSubject->text(), saved);
    }
    saveEditor(subject, status);
    // No message box may have been raised by the save.
    QVERIFY(f.t.dialogs.messages.isEmpty());
    // Shown, selected, and nothing else that the view leaves out.
    QVERIFY(f.gridSubjects().contains(subject));
    // The saved task must be the one selected row.
    QCOMPARE(f.grid()->selectedRows(), QList<int>{int(f.gridSubjects().indexOf(subject)) + 1});
    QCOMPARE(f.gridSubjects().size(), w.taskList().shownCount());

    if (then == QLatin1String("sort")) {
        clickHeader(f.grid(), 1);
        QCOMPARE(f.gridSubjects().first(), subject);
    } else if (then == QLatin1String("typing") || then == QLatin1String("blank")) {
        // filter.left(3) is "wri", and filter + ' ' is "write ".
        w.txtFilter->setText(then == QLatin1String("typing") ? filter.left(3) : filter + QLatin1Char(' '));
        w.applyFilter();
    } else if (then == QLatin1String("refresh")) {
        f.db.addTask(QStringLiteral("write more"), today.addDays(5));
        // This tick picks up the task added straight to the database.
        w.Timer1_Timer();
        QVERIFY(f.gridSubjects().contains(QStringLiteral("write more")));
    } else if (then == QLatin1String("save another")) {
        // This button starts a fresh task in the editor before the second save.
        w.btnAddTask->click();
        w.txtDueDate->setDate(today.addDays(6));
        saveEditor(QStringLiteral("water plants"), QStringLiteral("Waiting"));
        QVERIFY(f.gridSubjects().contains(QStringLiteral("water plants")));
    } else if (then == QLatin1String("show completed")) {
        // Ticking and unticking the box shows the completed task, then hides it again.
        w.chkShowCompleted->click();
        w.chkShowCompleted->click();
    }
    QCOMPARE(f.gridSubjects().contains(subject), stillShown);
    QCOMPARE(f.gridSubjects().size(), w.taskList().shownCount());
}

// QTEST_MAIN supplies main and runs every slot. The moc include is needed because the Q_OBJECT
// class is declared in this source file.
QTEST_MAIN(TestTaskList)
#include "tst_tasklist.moc"
