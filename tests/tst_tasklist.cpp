#include "MainWindowFixture.h"
#include "app/TaskListCells.h"
#include "platform/PictureButton.h"
#include "reminders/frmReminder.h"
#include "store/DateText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <functional>

namespace {

const QDate today(2024, 3, 7);

void select(QComboBox *combo, const QString &text)
{
    const int index = combo->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    combo->setCurrentIndex(index);
}

void clickHeader(FlexGrid *grid, int column)
{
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
            const bool struck =
                r > 0 && grid->model().index(r - 1, c).data(Qt::FontRole).value<QFont>().strikeOut();
            cells << QStringLiteral("%1,%2 %3 %4 %5%6")
                         .arg(r)
                         .arg(c)
                         .arg(grid->textMatrix(r, c), grid->cellForeColor(r, c).name(),
                              grid->cellBackColor(r, c).name(), struck ? QStringLiteral(" struck") : QString());
        }
    }
    return cells;
}

// The list's view: the filter typed, the sort clicked on the header
// (CLICKS times on COLUMN), completed tasks shown or not.
struct ListView
{
    QString filter;
    int column = -1;
    int clicks = 0;
    bool showCompleted = true;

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

Q_DECLARE_METATYPE(ListView)

class TestTaskList : public QObject
{
    Q_OBJECT
private slots:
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
};

void TestTaskList::initTestCase()
{
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
}

void TestTaskList::filterFindsEveryWord_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QStringList>("expected");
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
    QTest::newRow("percent") << "%" << QStringList{"Call Müller", "Buy 100% juice"};
    QTest::newRow("underscore") << "_" << QStringList{"Fix O'Brien's bike"};
    QTest::newRow("backslash") << "\\tmp" << QStringList{"Fix O'Brien's bike"};
    QTest::newRow("quote") << "o'brien" << QStringList{"Fix O'Brien's bike"};
    QTest::newRow("SQL-like") << "'; drop table" << QStringList{"'; DROP TABLE TaskMaster; --"};
    QTest::newRow("SQL injection") << "x' OR '1'='1" << QStringList{};
    QTest::newRow("emoji") << "🎂" << QStringList{"Émile birthday 🎂"};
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
    QVERIFY(f.grid()->rows() >= 20);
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
    w.Image1->click();
    QCOMPARE(f.gridSubjects(), (QStringList{"write letter", "write memo", "write report"}));
    QCOMPARE(f.grid()->selectedRows(), QList<int>{2});
    QCOMPARE(w.txtFilter->text(), QStringLiteral("write"));

    w.txtFilter->setFocus();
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
    QTest::addColumn<int>("column");
    QTest::addColumn<int>("clicks");
    QTest::addColumn<QStringList>("expected");
    // Added in this order: equal texts keep it, whichever way the sort goes.
    QTest::newRow("subject ascending") << 1 << 1
                                       << QStringList{"Apple", "apple", "banana", "Emile", "Émile", "zebra"};
    QTest::newRow("subject descending") << 1 << 2
                                        << QStringList{"zebra", "Émile", "Emile", "banana", "Apple", "apple"};
    QTest::newRow("category ascending, ties by key")
        << 2 << 1 << QStringList{"banana", "Apple", "Emile", "apple", "Émile", "zebra"};
    QTest::newRow("due date ascending, ties by key")
        << 0 << 1 << QStringList{"Apple", "apple", "banana", "Émile", "zebra", "Emile"};
    QTest::newRow("due date descending, ties by key")
        << 0 << 2 << QStringList{"Emile", "Apple", "apple", "banana", "Émile", "zebra"};
}

void TestTaskList::textSortsFollowTheLocale()
{
    QFETCH(int, column);
    QFETCH(int, clicks);
    QFETCH(QStringList, expected);
    MainWindowFixture f;
    f.db.connection().execute(QStringLiteral("INSERT INTO CategoryMaster (Category) VALUES ('éclair'), ('apples')"));
    f.db.addTask(QStringLiteral("Apple"), today, QStringLiteral("éclair"));
    f.db.addTask(QStringLiteral("apple"), today, QStringLiteral("Home"));
    f.db.addTask(QStringLiteral("banana"), today, QStringLiteral("apples"));
    f.db.addTask(QStringLiteral("Émile"), today, QStringLiteral("Work"));
    f.db.addTask(QStringLiteral("zebra"), today, QStringLiteral("Work"));
    f.db.addTask(QStringLiteral("Emile"), today.addDays(1), QStringLiteral("Errands"));
    QVERIFY(f.load());
    for (int i = 0; i < clicks; ++i)
        clickHeader(f.grid(), column);
    QCOMPARE(f.gridSubjects(), expected);
}

void TestTaskList::listsFollowTheLocale()
{
    TestDatabase db;
    db.connection().execute(QStringLiteral("INSERT INTO CategoryMaster (Category) VALUES ('éclair'), ('apples'), ('Zulu')"));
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
    const QString settings = QDir(db.dir()).filePath(QStringLiteral("settings.ini"));
    {
        TestContext t(db.dir());
        t.context.settingsFile = settings;
        frmTaskManager window(t.context);
        QVERIFY(window.Form_Load());
        QVERIFY(window.chkShowCompleted->isChecked());
        QCOMPARE(window.taskList().shownCount(), 2);
        window.chkShowCompleted->click();
        QCOMPARE(window.taskList().shownCount(), 1);
        QCOMPARE(window.MSFlexGrid1->textMatrix(1, 1), QStringLiteral("open"));
    }
    TestContext t(db.dir());
    t.context.settingsFile = settings;
    frmTaskManager window(t.context);
    QVERIFY(window.Form_Load());
    QVERIFY(!window.chkShowCompleted->isChecked());
    QCOMPARE(window.MSFlexGrid1->textMatrix(1, 1), QStringLiteral("open"));
}

void TestTaskList::changeInPlaceEqualsFullReload_data()
{
    QTest::addColumn<QString>("change");
    QTest::addColumn<ListView>("view");
    const QList<std::pair<const char *, ListView>> views = {
        {"default order", ListView{}},
        {"subject descending, filtered", ListView{QStringLiteral("task"), 1, 2, true}},
        {"category ascending, completed hidden", ListView{QString(), 2, 1, false}},
        {"due date descending", ListView{QString(), 0, 2, true}},
    };
    for (const char *change : {"add", "add unmatched", "edit subject", "complete", "reopen", "delete one",
                               "delete block", "undo delete", "reminder dismissed"}) {
        for (const auto &[name, view] : views)
            QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(QLatin1String(change), QLatin1String(name))))
                << QString::fromLatin1(change) << view;
    }
}

void TestTaskList::changeInPlaceEqualsFullReload()
{
    QFETCH(QString, change);
    QFETCH(ListView, view);
    MainWindowFixture f;
    const QStringList categories = {"Work", "Home", "Errands", "Personal"};
    QList<qint64> keys;
    for (int i = 0; i < 30; ++i) {
        keys << f.db.addTask(QStringLiteral("task %1").arg((i * 7) % 30), today.addDays((i * 5) % 11 - 4),
                             categories[i % 4], i % 5 == 0 ? QStringLiteral("Completed") : QStringLiteral("Waiting"));
    }
    QVERIFY(f.load());
    frmTaskManager &w = f.window;
    view.applyTo(w);
    const auto save = [&w] { w.Image1->click(); };
    const auto editRow = [&f](int row) { f.clickRow(row); };
    if (change.startsWith(QLatin1String("add"))) {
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
    } else if (change == QLatin1String("complete") || change == QLatin1String("reopen")) {
        const bool complete = change == QLatin1String("complete");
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
        f.t.clock.set(DateText::wallClock(today, QTime(10, 16)));
        w.Timer1_Timer();
        QCOMPARE(w.openReminders().size(), 1);
        w.openReminders().first()->Image2->click();
        QTRY_VERIFY(w.openReminders().isEmpty());
    }
    QVERIFY(w.taskList().taskCount() > 0);

    TestContext t(f.db.dir());
    t.context.settingsFile = f.t.context.settingsFile;
    frmTaskManager scratch(t.context);
    QVERIFY(scratch.Form_Load());
    view.applyTo(scratch);
    QCOMPARE(cellsOf(w.MSFlexGrid1), cellsOf(scratch.MSFlexGrid1));
}

QTEST_MAIN(TestTaskList)
#include "tst_tasklist.moc"
