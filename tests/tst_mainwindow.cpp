/*
 * Drives the main task window and checks what it loads and shows: its lists, date pickers, date
 * label and reminder timer, the task grid's rows, colours, texts and header sorting, starting
 * minimised with or without a tray, the help window and its guide, and the report of an unexpected
 * database error. Each test builds its own TestDatabase, then a TestContext over that database's
 * folder, then frmTaskManager, and calls Form_Load (or showModeless) before it reads any control.
 * Data-driven tests pair a _data slot with the test slot of the same name, and each row is one
 * case.
 */
#include "TestContext.h"
#include "TestDatabase.h"
#include "app/Module1.h"
#include "app/frmTaskManager.h"
#include "platform/FlexGrid.h"
#include "platform/PictureButton.h"
#include "store/Sql.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QDateEdit>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>

namespace {

// Texts of a combo box's entries in list order, so a whole list can be compared in one QCOMPARE.
QStringList entries(const QComboBox *combo)
{
    QStringList list;
    for (int i = 0; i < combo->count(); ++i)
        list << combo->itemText(i);
    return list;
}

// Texts of one grid column from row 1 down, skipping the header at row 0. Padding rows give empty
// strings.
QStringList column(const FlexGrid *grid, int col)
{
    QStringList list;
    for (int r = 1; r < grid->rows(); ++r)
        list << grid->textMatrix(r, col);
    return list;
}

// Expected fore colours, matched to the cases in colourRule_data: yellow for the overdue open
// task, white for the other open tasks, muted for completed ones.
const QColor yellow(255, 255, 0);
const QColor white(255, 255, 255);
const QColor muted(150, 170, 200);

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT
private slots:
    void loadFillsListsAndLabel();
    void pickerCalendarsAreEnglish();
    void emptyStatusAndCategoryTables();
    void gridRowsAndStripes_data();
    void gridRowsAndStripes();
    void colourRule_data();
    void colourRule();
    void cellTexts();
    void headerClickSortsAlternately();
    void minimizeSwitch_data();
    void minimizeSwitch();
    void startsMinimized_data();
    void startsMinimized();
    void helpWindowOpensOnce();
    void helpShowsTheUserGuide();
    void helpShowsALongPathWhole();
    void unexpectedErrorIsReportedAndEnds();
};

void TestMainWindow::loadFillsListsAndLabel()
{
    TestDatabase db;
    TestContext t(db.dir());
    frmTaskManager window(t.context);
    QVERIFY(window.Form_Load());

    // Each list starts with a placeholder whose item data is 0, followed by the table's names in
    // alphabetical order, each carrying its database id.
    QCOMPARE(entries(window.cmbStatus),
             QStringList({"Select Status", "Completed", "Deferred", "In Progress", "Not Started", "Waiting"}));
    QCOMPARE(window.cmbStatus->currentIndex(), 0);
    QCOMPARE(window.cmbStatus->itemData(0).toInt(), 0);
    QCOMPARE(window.cmbStatus->itemData(1).toInt(), db.statusId(QStringLiteral("Completed")));
    QCOMPARE(entries(window.cmbCategory), QStringList({"Select Category", "Errands", "Home", "Personal", "Work"}));
    QCOMPARE(window.cmbCategory->itemData(4).toInt(), db.categoryId(QStringLiteral("Work")));
    QCOMPARE(window.cmbCategory->currentIndex(), 0);
    QCOMPARE(entries(window.cmbReminderType),
             QStringList({"..", "Once", "Daily", "Weekly", "Monthly", "Yearly"}));
    QCOMPARE(window.cmbReminderType->currentIndex(), 0);
    // The type list sits right of the time, inside the editor and clear of
    // its buttons; date, time and type are each wide enough for their contents.
    QVERIFY(window.cmbReminderType->isVisibleTo(&window));
    // The type list is visible but disabled while the reminder check box is off, like the date and
    // time below.
    QVERIFY(!window.cmbReminderType->isEnabled());
    QWidget *row[] = {window.txtReminderDate, window.cmbReminderTime, window.cmbReminderType};
    // Date, time and type: each must be at least as wide as its size hint, sit at the check box's
    // top, and start to the right of the previous one's right edge.
    for (int i = 0; i < 3; ++i) {
        const QRect place = row[i]->geometry();
        QVERIFY2(place.width() >= row[i]->sizeHint().width(),
                 qPrintable(QStringLiteral("%1: %2 wide, needs %3")
                                .arg(row[i]->metaObject()->className())
                                .arg(place.width())
                                .arg(row[i]->sizeHint().width())));
        QCOMPARE(place.top(), window.chkReminder->geometry().top());
        if (i > 0)
            QVERIFY(place.left() > row[i - 1]->geometry().right());
    }
    QVERIFY(window.cmbReminderType->geometry().right() < window.btnAddTask->geometry().left());

    const QStringList times = entries(window.cmbReminderTime);
    // Half-hour steps from 12:30 AM to 11:30 PM with 12:00 AM left out make 47 entries. Entry n is
    // 12:30 AM plus n times 30 minutes, so entry 23 is noon and entry 46 is 11:30 PM.
    QCOMPARE(times.size(), 47);
    QCOMPARE(times.first(), QStringLiteral("12:30 AM"));
    QCOMPARE(times[1], QStringLiteral("1:00 AM"));
    QCOMPARE(times[23], QStringLiteral("12:00 PM"));
    QCOMPARE(times.last(), QStringLiteral("11:30 PM"));
    QVERIFY(!times.contains(QStringLiteral("12:00 AM")));
    QCOMPARE(window.cmbReminderTime->currentText(), QStringLiteral("8:30 AM"));

    // The label writes the day with an ordinal suffix and the full month name, while the pickers
    // use day-month-year with a three-letter month.
    QCOMPARE(window.lblDatetime->text(), QStringLiteral("7th March 2024"));
    for (QDateEdit *picker : {window.txtDueDate, window.txtStartDate, window.txtReminderDate})
        QCOMPARE(picker->date(), QDate(2024, 3, 7));
    QCOMPARE(window.txtDueDate->text(), QStringLiteral("07-Mar-2024"));
    // Loaded at 10:15:00: the first tick comes at the next minute's beginning.
    QCOMPARE(window.Timer1.interval(), 60000 + ReminderPoll::tickSlackMsecs);
    QVERIFY(window.Timer1.isSingleShot());
    QVERIFY(window.Timer1.isActive());
    QVERIFY(!window.chkReminder->isChecked());
    QVERIFY(!window.txtReminderDate->isEnabled());
    QVERIFY(!window.cmbReminderTime->isEnabled());
    QVERIFY(window.MainConnection.isOpen());
    QVERIFY(t.dialogs.messages.isEmpty());
}

void TestMainWindow::pickerCalendarsAreEnglish()
{
    // Whatever the system's language, the pickers' calendars name months
    // and weekdays in English.
    const QLocale system;
    // The default locale is switched before the window exists. The scope guard restores it even
    // when a failed QCOMPARE returns early.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const auto restore = qScopeGuard([system] { QLocale::setDefault(system); });
    TestDatabase db;
    TestContext t(db.dir());
    frmTaskManager window(t.context);
    QVERIFY(window.Form_Load());
    for (QDateEdit *picker : {window.txtDueDate, window.txtStartDate, window.txtReminderDate}) {
        QCOMPARE(picker->calendarWidget()->locale().language(), QLocale::English);
        QCOMPARE(picker->text(), QStringLiteral("07-Mar-2024"));
    }
}

void TestMainWindow::emptyStatusAndCategoryTables()
{
    TestDatabase db;
    // With both master tables empty, only the placeholders remain, and each is selected at index
    // 0.
    db.connection().execute(QStringLiteral("DELETE FROM StatusMaster"));
    db.connection().execute(QStringLiteral("DELETE FROM CategoryMaster"));
    TestContext t(db.dir());
    frmTaskManager window(t.context);
    QVERIFY(window.Form_Load());
    QCOMPARE(entries(window.cmbStatus), QStringList{"Select Status"});
    QCOMPARE(entries(window.cmbCategory), QStringList{"Select Category"});
    QCOMPARE(window.cmbStatus->currentIndex(), 0);
    QCOMPARE(window.cmbCategory->currentIndex(), 0);
}

void TestMainWindow::gridRowsAndStripes_data()
{
    QTest::addColumn<int>("tasks");
    QTest::addColumn<int>("bodyRows");
    // Up to 19 tasks the grid is padded to 19 body rows; more tasks grow it to one row per task,
    // so 25 tasks give 25 body rows plus the header.
    QTest::newRow("none") << 0 << 19;
    QTest::newRow("five") << 5 << 19;
    QTest::newRow("twenty-five") << 25 << 25;
}

void TestMainWindow::gridRowsAndStripes()
{
    QFETCH(int, tasks);
    QFETCH(int, bodyRows);
    TestDatabase db;
    for (int i = 0; i < tasks; ++i)
        db.addTask(QStringLiteral("task %1").arg(i), QDate(2024, 3, 8).addDays(i));
    TestContext t(db.dir());
    frmTaskManager window(t.context);
    QVERIFY(window.Form_Load());
    FlexGrid *grid = window.MSFlexGrid1;

    QCOMPARE(grid->rows(), bodyRows + 1);
    QCOMPARE(grid->cols(), 6);
    QCOMPARE((QStringList{grid->textMatrix(0, 0), grid->textMatrix(0, 1), grid->textMatrix(0, 2),
                          grid->textMatrix(0, 3), grid->textMatrix(0, 4), grid->textMatrix(0, 5)}),
             QStringList({"Due Date", "Subject", "Category", "Status", "Reminder", "TaskId"}));
    // The TaskId column keeps the id at zero width.
    const int widths[] = {1500, 5100, 1000, 1190, 1000, 0};
    for (int c = 0; c < 6; ++c)
        QCOMPARE(grid->colWidth(c), widths[c]);
    for (int r = 1; r <= bodyRows; ++r) {
        // Stripes alternate by row number, even rows in one blue and odd rows in the other,
        // padding rows included.
        const QColor stripe = r % 2 == 0 ? QColor(30, 89, 156) : QColor(43, 97, 157);
        for (int c = 0; c < 6; ++c)
            QCOMPARE(grid->cellBackColor(r, c), stripe);
        // Rows after the last task are padding with an empty Subject.
        QCOMPARE(grid->textMatrix(r, 1).isEmpty(), r > tasks);
    }
    if (tasks > 0)
        QCOMPARE(grid->textMatrix(tasks, 1), QStringLiteral("task %1").arg(tasks - 1));
}

void TestMainWindow::colourRule_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<int>("dueInDays");
    QTest::addColumn<QColor>("colour");
    // Overdue open tasks are yellow, open tasks due today or later are white, and tasks with the
    // status "Completed" are muted whether overdue or not. The extra lower-case "completed" status
    // shows that the match depends on case.
    QTest::newRow("due yesterday") << "Not Started" << -1 << yellow;
    QTest::newRow("due today") << "Not Started" << 0 << white;
    QTest::newRow("due next week") << "In Progress" << 7 << white;
    QTest::newRow("completed next week") << "Completed" << 7 << muted;
    QTest::newRow("completed and overdue") << "Completed" << -3 << muted;
    QTest::newRow("lower-case completed") << "completed" << 7 << white;
}

void TestMainWindow::colourRule()
{
    QFETCH(QString, status);
    QFETCH(int, dueInDays);
    QFETCH(QColor, colour);
    TestDatabase db;
    // StatusId 9 adds the lower-case status that the last case uses.
    db.connection().execute(QStringLiteral("INSERT INTO StatusMaster (StatusId, Status) VALUES (9, 'completed')"));
    TestContext t(db.dir());
    db.addTask(QStringLiteral("task"), t.clock.today().addDays(dueInDays), QStringLiteral("Work"), status);
    frmTaskManager window(t.context);
    QVERIFY(window.Form_Load());
    // Every cell of the task's row takes the expected colour, and only muted rows are struck out.
    // The font is read from model row 0, the colour from grid row 1.
    for (int c = 0; c < 6; ++c) {
        QCOMPARE(window.MSFlexGrid1->cellForeColor(1, c), colour);
        const QModelIndex cell = window.MSFlexGrid1->model().index(0, c);
        QCOMPARE(cell.data(Qt::FontRole).value<QFont>().strikeOut(), colour == muted);
    }
}

void TestMainWindow::cellTexts()
{
    TestDatabase db;
    const qint64 id = db.addTask(QStringLiteral("pay rent"), QDate(2024, 3, 7), QStringLiteral("Home"),
                                 QStringLiteral("Waiting"), {}, QStringLiteral("On"));
    const qint64 unnamed = db.addTask(QString(), QDate(2024, 12, 31));
    // A direct UPDATE after the insert sets the second task's Subject to NULL.
    db.connection().execute(QStringLiteral("UPDATE TaskMaster SET Subject = NULL WHERE TaskId = ?"), {unnamed});
    TestContext t(db.dir());
    frmTaskManager window(t.context);
    QVERIFY(window.Form_Load());
    FlexGrid *grid = window.MSFlexGrid1;
    QCOMPARE((QStringList{grid->textMatrix(1, 0), grid->textMatrix(1, 1), grid->textMatrix(1, 2),
                          grid->textMatrix(1, 3), grid->textMatrix(1, 4), grid->textMatrix(1, 5)}),
             QStringList({"3/7/2024, Thu", "pay rent", "Home", "Waiting", "On", QString::number(id)}));
    QCOMPARE(grid->textMatrix(2, 0), QStringLiteral("12/31/2024, Tue"));
    // A null value leaves its cell empty, without a colour of its own.
    QCOMPARE(grid->textMatrix(2, 1), QString());
    // The NULL cell has no colour of its own, while the next cell in that row is still white.
    QVERIFY(!grid->cellForeColor(2, 1).isValid());
    QCOMPARE(grid->cellForeColor(2, 2), white);
}

void TestMainWindow::headerClickSortsAlternately()
{
    TestDatabase db;
    db.addTask(QStringLiteral("b"), QDate(2024, 3, 9), QStringLiteral("Home"));
    db.addTask(QStringLiteral("c"), QDate(2024, 3, 8), QStringLiteral("Work"));
    db.addTask(QStringLiteral("a"), QDate(2024, 3, 10), QStringLiteral("Errands"));
    TestContext t(db.dir());
    frmTaskManager window(t.context);
    QVERIFY(window.Form_Load());
    FlexGrid *grid = window.MSFlexGrid1;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The first load orders by due date, earliest first: c on the 8th, b on the 9th, a on the
    // 10th.
    QCOMPARE(column(grid, 1).mid(0, 3), QStringList({"c", "b", "a"}));

    // Clicks 5 pixels into the given header section, in the header viewport's coordinates.
    const auto clickHeader = [grid](int col) {
        const QPoint at(grid->horizontalHeader()->sectionViewportPosition(col) + 5, 5);
        QTest::mouseClick(grid->horizontalHeader()->viewport(), Qt::LeftButton, {}, at);
    };
    // The direction alternates across clicks whatever the column: ascending, then descending on
    // Category, then ascending again on Due Date. After each ascending sort, NextSortAscending is
    // 0.
    clickHeader(1); // Subject, ascending
    QCOMPARE(column(grid, 1).mid(0, 3), QStringList({"a", "b", "c"}));
    QCOMPARE(window.NextSortAscending, short(0));
    clickHeader(2); // Category, descending
    QCOMPARE(column(grid, 2).mid(0, 3), QStringList({"Work", "Home", "Errands"}));
    clickHeader(0); // Due Date, ascending again
    QCOMPARE(column(grid, 1).mid(0, 3), QStringList({"c", "b", "a"}));
    QCOMPARE(window.NextSortAscending, short(0));
    QVERIFY(t.dialogs.messages.isEmpty());
}

void TestMainWindow::minimizeSwitch_data()
{
    QTest::addColumn<QString>("commandLine");
    QTest::addColumn<bool>("minimized");
    // Only a lower-case "-m" standing as its own word counts, wherever it stands and however many
    // blanks come before it; "-M", "/m" and "-mm" do not.
    QTest::newRow("alone") << "-m" << true;
    QTest::newRow("among others") << "foo -m bar" << true;
    QTest::newRow("two blanks") << "foo  -m" << true;
    QTest::newRow("none") << "" << false;
    QTest::newRow("upper case") << "-M" << false;
    QTest::newRow("slash") << "/m" << false;
    QTest::newRow("longer") << "-mm" << false;
}

void TestMainWindow::minimizeSwitch()
{
    QFETCH(QString, commandLine);
    QFETCH(bool, minimized);
    QCOMPARE(Module1::hasMinimizeSwitch(commandLine), minimized);
}

void TestMainWindow::startsMinimized_data()
{
    QTest::addColumn<bool>("tray");
    QTest::newRow("with a tray") << true;
    QTest::newRow("without a tray") << false;
}

void TestMainWindow::startsMinimized()
{
    QFETCH(bool, tray);
    TestDatabase db;
    TestContext t(db.dir());
    t.tray.available = tray;
    frmTaskManager window(t.context);
    // StartMinimized is a static flag. showModeless reads it and clears it, as the next check
    // shows.
    Module1::StartMinimized = true;
    QVERIFY(window.showModeless());
    QVERIFY(!Module1::StartMinimized);
    // With a tray the window goes hidden, with one tray icon and no minimised state; without a
    // tray it is minimised and no icon is added.
    QVERIFY(!window.isVisible() || (window.windowState() & Qt::WindowMinimized));
    // With a tray, straight into it without a minimised state that a window
    // manager could apply again after a restore; without one, on the taskbar.
    QCOMPARE(t.tray.icons, tray ? 1 : 0);
    QCOMPARE(bool(window.windowState() & Qt::WindowMinimized), !tray);
    if (tray) {
        // The tray's show entry brings the window back unminimised and removes the tray icon.
        t.tray.entry(QStringLiteral("Show Dayloom"))->trigger();
        QVERIFY(window.isVisible());
        QVERIFY(!(window.windowState() & Qt::WindowMinimized));
        QCOMPARE(t.tray.icons, 0);
    }
}

void TestMainWindow::helpWindowOpensOnce()
{
    TestDatabase db;
    TestContext t(db.dir());
    frmTaskManager window(t.context);
    QVERIFY(window.Form_Load());
    window.btnHelp->click();
    frmHelp *help = window.helpWindow();
    QVERIFY(help);
    // A second click reuses the open help window, so only one frmHelp child exists.
    window.btnHelp->click();
    QCOMPARE(window.helpWindow(), help);
    QCOMPARE(window.findChildren<frmHelp *>().size(), 1);
    QCOMPARE(help->windowTitle(), QStringLiteral("Dayloom Help"));
    QVERIFY(QTest::qWaitForWindowExposed(help));
    // Resizable, from a size that shows a good part of the guide.
    QVERIFY(help->minimumSize() != help->maximumSize());
    QVERIFY(help->width() >= 600 && help->height() >= 450);
    // The file to back up, under the guide: inside the window, over none of
    // it, nothing of it cut off.
    const QLabel *line = help->lblDatabase;
    // The label shows the database path with the platform's native separators.
    QCOMPARE(line->text(), QStringLiteral("Your tasks are kept in ") + QDir::toNativeSeparators(db.path()));
    QVERIFY(line->isVisible());
    QVERIFY(line->geometry().top() > help->txtGuide->geometry().bottom());
    QVERIFY(help->rect().contains(line->geometry()));
    QVERIFY(line->width() >= line->fontMetrics().horizontalAdvance(line->text())
            && line->height() >= line->sizeHint().height());
    // The main window's pointer to the help window clears after the close, so the check is retried
    // until it holds.
    help->close();
    QTRY_VERIFY(!window.helpWindow());
}

// The guide as written in docs/ is what the window shows, rendered from its
// Markdown, and it can be read and left with the keys alone.
void TestMainWindow::helpShowsTheUserGuide()
{
    QFile source(QStringLiteral(DAYLOOM_SOURCE_DIR "/docs/user-guide.md"));
    QVERIFY(source.open(QIODevice::ReadOnly));
    QStringList headings;
    // Each line starting with '#' is a heading, and the text after the first space is its title,
    // so "## Reminders" gives "Reminders".
    for (const QString &line : QString::fromUtf8(source.readAll()).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1Char('#')))
            headings << line.section(QLatin1Char(' '), 1).trimmed();
    }
    QVERIFY(headings.size() > 5);

    TestDatabase db;
    TestContext t(db.dir());
    frmTaskManager window(t.context);
    QVERIFY(window.Form_Load());
    window.btnHelp->click();
    QPointer<frmHelp> help = window.helpWindow();
    QVERIFY(help);
    QVERIFY(QTest::qWaitForWindowExposed(help));
    QTextBrowser *guide = help->txtGuide;
    QStringList shownHeadings;
    QStringList links;
    // Walks the rendered document block by block, collecting heading texts in order and the href
    // of every anchor fragment.
    for (QTextBlock block = guide->document()->begin(); block.isValid(); block = block.next()) {
        if (block.blockFormat().headingLevel() > 0)
            shownHeadings << block.text();
        for (auto piece = block.begin(); !piece.atEnd(); ++piece) {
            if (piece.fragment().charFormat().isAnchor())
                links << piece.fragment().charFormat().anchorHref();
        }
    }
    QCOMPARE(shownHeadings, headings);
    // Markdown rendered, not shown as text.
    QVERIFY(!guide->toPlainText().contains(QRegularExpression(QStringLiteral(R"(^#|\*\*|\]\()"),
                                                                QRegularExpression::MultilineOption)));
    // A link to another page of docs/ would lead nowhere here.
    for (const QString &link : links)
        QVERIFY2(link.startsWith(QLatin1String("https://")), qPrintable(link));

    // A grab of the window is saved to an artifacts folder beside the test binary's folder.
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../artifacts");
    QDir().mkpath(folder);
    QVERIFY(help->grab().save(folder + QStringLiteral("/help-window.png")));

    // Focus must already be in the guide, so the keys scroll it without a click. Escape closes the
    // window, and the QPointer becomes null once the window is deleted.
    help->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(help));
    QVERIFY(guide->hasFocus());
    QScrollBar *scroll = guide->verticalScrollBar();
    QCOMPARE(scroll->value(), 0);
    QTest::keyClick(guide, Qt::Key_PageDown);
    QVERIFY(scroll->value() > 0);
    QTest::keyClick(guide, Qt::Key_End);
    QCOMPARE(scroll->value(), scroll->maximum());
    QTest::keyClick(guide, Qt::Key_Home);
    QCOMPARE(scroll->value(), 0);
    QTest::keyClick(guide, Qt::Key_Escape);
    QTRY_VERIFY(!help);
    QVERIFY(!window.helpWindow());
}

void TestMainWindow::helpShowsALongPathWhole()
{
    QString folder = QDir::tempPath();
    // Twelve nested long folder names make the path far wider than the window, so the label has to
    // break it over several lines.
    for (int i = 0; i < 12; ++i)
        folder += QStringLiteral("/a rather long folder name %1").arg(i);
    const QString path = folder + QStringLiteral("/TaskDetails.mdb");
    frmHelp help(path);
    help.show();
    QVERIFY(QTest::qWaitForWindowExposed(&help));
    const QLabel *line = help.lblDatabase;
    // At the window's first size and again after the user narrowed it.
    for (const int width : {help.width(), help.minimumWidth()}) {
        help.resize(width, help.height());
        QTRY_COMPARE(help.width(), width);
        const QStringList lines = line->text().split(QLatin1Char('\n'));
        QVERIFY(lines.size() > 1);
        // The line breaks only add newlines: joined without a separator, the lines give back the
        // full text.
        QCOMPARE(lines.join(QString()), QStringLiteral("Your tasks are kept in ") + QDir::toNativeSeparators(path));
        for (const QString &text : lines)
            QVERIFY2(line->fontMetrics().horizontalAdvance(text) <= line->width(), qPrintable(text));
        // The label's height settles after the relayout, so this check is retried.
        QTRY_VERIFY(line->height() >= line->sizeHint().height());
        QVERIFY(line->geometry().top() > help.txtGuide->geometry().bottom());
        QVERIFY(help.rect().contains(line->geometry()));
    }
}

void TestMainWindow::unexpectedErrorIsReportedAndEnds()
{
    TestDatabase db;
    db.addTask(QStringLiteral("task"), QDate(2024, 3, 7));
    TestContext t(db.dir());
    frmTaskManager window(t.context);
    QVERIFY(window.Form_Load());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The file is swapped for garbage behind the program's back.
    db.closeConnection();
    window.MainConnection.close();
    // The first filter reads every task's notes.
    QTest::keyClicks(window.txtFilter, QStringLiteral("x"));
    QTRY_COMPARE(t.dialogs.messages.size(), 1);
    QVERIFY2(t.dialogs.lastText().startsWith(QLatin1String("Error 21: ")), qPrintable(t.dialogs.lastText()));
    QCOMPARE(t.dialogs.messages.first().title, QStringLiteral("Dayloom"));
    QCOMPARE(t.endRequests, 1);
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
