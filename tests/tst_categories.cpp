/*
 * Tests the category tools window and how the main task window opens it and refreshes after it
 * closes. Each test starts from a fresh TestDatabase and a ToolsFixture that opens the tools
 * window over it. Results are read back both from the list widget and straight from the
 * CategoryMaster table, so the shown list and the stored rows are checked separately. Messages the
 * window would show are collected, not displayed, and checked by text and title. categoryTable
 * drives the add, rename and delete buttons through one table of cases.
 */
#include "ToolsFixture.h"
#include "TestContext.h"
#include "TestDatabase.h"
#include "app/frmTaskManager.h"
#include "platform/FlexGrid.h"
#include "platform/PictureButton.h"
#include "tools/frmCategory.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>

namespace {

// The button categoryTable clicks; declared as a metatype below so it can be a QTest column.
enum class Action { Add, Rename, Delete };

// Entry texts in the widget's order, unsorted.
QStringList listed(const QListWidget *list)
{
    QStringList names;
    for (int i = 0; i < list->count(); ++i)
        names << list->item(i)->text();
    return names;
}

// Stored names ordered by the database's ORDER BY, to compare with the sorted expectations.
QStringList stored(TestDatabase &db)
{
    const ResultSet rows = db.connection().query(QStringLiteral("SELECT Category FROM CategoryMaster ORDER BY Category"));
    QStringList names;
    for (int r = 0; r < rows.rowCount(); ++r)
        names << rows.value(r, 0).toString();
    return names;
}

// QVERIFY2 returns from this function only, failing the test with the missing name. The current
// item set here is what fills txtCategory, as categoryTable checks.
void select(QListWidget *list, const QString &name)
{
    const QList<QListWidgetItem *> found = list->findItems(name, Qt::MatchExactly);
    QVERIFY2(!found.isEmpty(), qPrintable(name));
    list->setCurrentItem(found.first());
}

} // namespace

Q_DECLARE_METATYPE(Action)

class TestCategories : public QObject
{
    Q_OBJECT
private slots:
    void listAndClick();
    void categoryTable_data();
    void categoryTable();
    void keysAbove16Bits();
    void typedNamesAreLimited();
    void oneToolsWindowAndClosingRefresh();
};

void TestCategories::listAndClick()
{
    TestDatabase db;
    ToolsFixture f(db);
    QVERIFY(f.tools);
    QCOMPARE(f.tools->windowTitle(), QStringLiteral("Tools"));
    // The window keeps a fixed size of 327 by 245.
    QCOMPARE(f.tools->size(), QSize(327, 245));
    QCOMPARE(f.tools->Image1->toolTip(), QStringLiteral("Add Category"));
    QCOMPARE(f.tools->Image2->toolTip(), QStringLiteral("Edit Category"));
    QCOMPARE(f.tools->Image3->toolTip(), QStringLiteral("Delete Category"));
    // Entries in the table's own order, each carrying its key.
    QCOMPARE(listed(f.tools->lstCategory), QStringList({"Personal", "Work", "Home", "Errands"}));
    // Each entry keeps its CategoryId under Qt::UserRole; Home is the third entry, index 2.
    QCOMPARE(f.tools->lstCategory->item(2)->data(Qt::UserRole).toInt(), db.categoryId(QStringLiteral("Home")));
    QVERIFY(f.tools->lstCategory->selectedItems().isEmpty());

    // A click on an entry shows its name as the table holds it now.
    f.tools->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.tools));
    // The table changes behind the list's back; the click must read the name again by key.
    db.connection().execute(QStringLiteral("UPDATE CategoryMaster SET Category = 'Garden' WHERE Category = 'Home'"));
    QListWidget *list = f.tools->lstCategory;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2)).center());
    QCOMPARE(f.tools->txtCategory->text(), QStringLiteral("Garden"));
    f.tools->txtCategory->setText(QStringLiteral("typed over"));
    // A second click on the same entry replaces whatever was typed since.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2)).center());
    QCOMPARE(f.tools->txtCategory->text(), QStringLiteral("Garden"));
    // An entry whose row was deleted meanwhile leaves the field as it is.
    db.connection().execute(QStringLiteral("DELETE FROM CategoryMaster WHERE Category = 'Errands'"));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(3)).center());
    QCOMPARE(f.tools->txtCategory->text(), QStringLiteral("Garden"));
    QVERIFY(f.t.dialogs.messages.isEmpty());
}

void TestCategories::categoryTable_data()
{
    QTest::addColumn<QStringList>("names");     // the table before, in key order
    QTest::addColumn<QString>("usedBy");        // a category a task uses
    QTest::addColumn<Action>("action");
    QTest::addColumn<QString>("selected");      // the entry selected first; empty for none
    QTest::addColumn<QString>("typed");         // the field's text when the button is clicked
    QTest::addColumn<QStringList>("after");     // the table after, by name
    QTest::addColumn<bool>("changed");
    QTest::addColumn<QString>("message");

    const QStringList work{"Work"};
    const QStringList workHome{"Work", "Home"};
    // Adding to an empty table; an empty field adds nothing and shows no message.
    QTest::newRow("add to an empty table") << QStringList() << "" << Action::Add << "" << "Work" << work << true << "";
    QTest::newRow("add nothing") << work << "" << Action::Add << "" << "" << work << false << "";
    // Text of blanks only is stored as typed, not trimmed, and "   " sorts before "Work".
    QTest::newRow("add blanks only") << work << "" << Action::Add << "" << "   " << QStringList({"   ", "Work"})
                                     << true << "";
    // A name that exists is refused with a message naming the category as stored.
    const QString workExists = QStringLiteral("The category \"Work\" already exists.");
    QTest::newRow("add lower case") << work << "" << Action::Add << "" << "work" << work << false << workExists;
    QTest::newRow("add upper case") << work << "" << Action::Add << "" << "WORK" << work << false << workExists;
    QTest::newRow("add with end blanks") << work << "" << Action::Add << "" << " work " << work << false
                                         << workExists;
    // The typed name is trimmed, but the stored " Work " is compared as stored, so "Work" counts
    // as new.
    QTest::newRow("add beside a blank-ended name")
        << QStringList{" Work "} << "" << Action::Add << "" << "Work" << QStringList({" Work ", "Work"}) << true << "";
    // The duplicate check ignores case beyond ASCII. É matches é, and "STRASSE" matches "Straße",
    // whose ß has no single upper-case letter.
    QTest::newRow("add unicode case variant") << QStringList{QString::fromUtf8("Éclair")} << "" << Action::Add << ""
                                              << QString::fromUtf8("éCLAIR") << QStringList{QString::fromUtf8("Éclair")}
                                              << false << QString::fromUtf8("The category \"Éclair\" already exists.");
    QTest::newRow("add sharp s variant") << QStringList{QString::fromUtf8("Straße")} << "" << Action::Add << ""
                                         << "STRASSE" << QStringList{QString::fromUtf8("Straße")} << false
                                         << QString::fromUtf8("The category \"Straße\" already exists.");
    // An apostrophe is stored as typed, both when adding and when renaming.
    QTest::newRow("add apostrophe") << work << "" << Action::Add << "" << "Mom's" << QStringList({"Mom's", "Work"})
                                    << true << "";
    QTest::newRow("rename to apostrophe") << workHome << "" << Action::Rename << "Home" << "Mom's"
                                          << QStringList({"Mom's", "Work"}) << true << "";
    QTest::newRow("rename onto another name") << workHome << "" << Action::Rename << "Home" << "Work"
                                              << QStringList({"Home", "Work"}) << false << workExists;
    QTest::newRow("rename onto another name in other case")
        << workHome << "" << Action::Rename << "Home" << " wORK" << QStringList({"Home", "Work"}) << false << workExists;
    // The row being renamed is left out of the duplicate check, so only its case changes.
    QTest::newRow("rename to its own name in other case")
        << workHome << "" << Action::Rename << "Home" << "HOME" << QStringList({"HOME", "Work"}) << true << "";
    // Without a selection or with an empty field, nothing is written and no message is shown.
    QTest::newRow("rename without selection") << workHome << "" << Action::Rename << "" << "Garden"
                                              << QStringList({"Home", "Work"}) << false << "";
    QTest::newRow("rename to nothing") << workHome << "" << Action::Rename << "Home" << ""
                                       << QStringList({"Home", "Work"}) << false << "";
    QTest::newRow("delete unused") << workHome << "Work" << Action::Delete << "Home" << "Home" << work << true << "";
    // A category a task uses cannot be deleted, and the message is shown instead.
    QTest::newRow("delete in use") << workHome << "Work" << Action::Delete << "Work" << "Work"
                                   << QStringList({"Home", "Work"}) << false << "Category is tagged with task!";
    QTest::newRow("delete with an empty field") << workHome << "" << Action::Delete << "Home" << ""
                                                << QStringList({"Home", "Work"}) << false << "";
    QTest::newRow("delete without selection") << workHome << "" << Action::Delete << "" << "Home"
                                              << QStringList({"Home", "Work"}) << false << "";
}

void TestCategories::categoryTable()
{
    QFETCH(QStringList, names);
    QFETCH(QString, usedBy);
    QFETCH(Action, action);
    QFETCH(QString, selected);
    QFETCH(QString, typed);
    QFETCH(QStringList, after);
    QFETCH(bool, changed);
    QFETCH(QString, message);

    TestDatabase db;
    // The table is rebuilt with exactly the row's names, in that insertion order.
    db.connection().execute(QStringLiteral("DELETE FROM CategoryMaster"));
    for (const QString &name : names)
        db.connection().execute(QStringLiteral("INSERT INTO CategoryMaster (Category) VALUES (?)"), {name});
    if (!usedBy.isEmpty())
        db.addTask(QStringLiteral("task"), QDate(2024, 3, 7), usedBy);
    ToolsFixture f(db);
    frmCategory *tools = f.tools;
    // Focus is moved away from txtCategory so the later check that a change returns focus there
    // means something.
    tools->txtCategory->setFocus();
    tools->lstCategory->setFocus();
    if (!selected.isEmpty()) {
        select(tools->lstCategory, selected);
        // Selecting an entry must put its name in the field before the typed text replaces it.
        QCOMPARE(tools->txtCategory->text(), selected);
    }
    tools->txtCategory->setText(typed);

    // Image1 adds, Image2 renames, Image3 deletes.
    PictureButton *button = action == Action::Add ? tools->Image1 : action == Action::Rename ? tools->Image2 : tools->Image3;
    button->click();

    // The table and the list shown must both end with the expected names.
    QCOMPARE(stored(db), after);
    QStringList shown = listed(tools->lstCategory);
    shown.sort();
    QCOMPARE(shown, after);
    // After a change the form is reset: field empty, focus back in the field, no selection.
    // Otherwise the typed text and the selection stay as they were.
    if (changed) {
        QCOMPARE(tools->txtCategory->text(), QString());
        QCOMPARE(tools->focusWidget(), tools->txtCategory);
        QVERIFY(tools->lstCategory->selectedItems().isEmpty());
    } else {
        QCOMPARE(tools->txtCategory->text(), typed);
        QCOMPARE(tools->lstCategory->selectedItems().isEmpty(), selected.isEmpty());
    }
    if (message.isEmpty()) {
        QVERIFY(f.t.dialogs.messages.isEmpty());
    } else {
        QCOMPARE(f.t.dialogs.messages.size(), 1);
        QCOMPARE(f.t.dialogs.messages.first().text, message);
        QCOMPARE(f.t.dialogs.messages.first().title, QStringLiteral("Error!"));
    }
    QCOMPARE(f.t.endRequests, 0);
}

// Keys must travel in full through rename and delete. 70000 - 65536 = 4464, so a key cut to 16
// bits would hit Near instead of Far.
void TestCategories::keysAbove16Bits()
{
    TestDatabase db;
    db.connection().execute(QStringLiteral("INSERT INTO CategoryMaster (CategoryId, Category) VALUES (70000, 'Far')"));
    db.connection().execute(QStringLiteral("INSERT INTO CategoryMaster (CategoryId, Category) VALUES (4464, 'Near')"));
    ToolsFixture f(db);
    select(f.tools->lstCategory, QStringLiteral("Far"));
    QCOMPARE(f.tools->txtCategory->text(), QStringLiteral("Far"));
    f.tools->txtCategory->setText(QStringLiteral("Further"));
    f.tools->Image2->click();
    // 70000 cut to 16 bits is 4464: the other category must keep its name.
    QCOMPARE(db.connection().query(QStringLiteral("SELECT Category FROM CategoryMaster WHERE CategoryId = 70000")).value(0, 0),
             QVariant(QStringLiteral("Further")));
    QCOMPARE(db.connection().query(QStringLiteral("SELECT Category FROM CategoryMaster WHERE CategoryId = 4464")).value(0, 0),
             QVariant(QStringLiteral("Near")));
    select(f.tools->lstCategory, QStringLiteral("Further"));
    f.tools->Image3->click();
    // categoryId gives -1 for a name no longer stored; Near keeps its row and key.
    QCOMPARE(db.categoryId(QStringLiteral("Further")), -1);
    QCOMPARE(db.categoryId(QStringLiteral("Near")), 4464);
}

void TestCategories::typedNamesAreLimited()
{
    TestDatabase db;
    const QString longName(40, QLatin1Char('x'));
    db.connection().execute(QStringLiteral("INSERT INTO CategoryMaster (Category) VALUES (?)"), {longName});
    ToolsFixture f(db);
    f.tools->show();
    QVERIFY(QTest::qWaitForWindowExposed(f.tools));
    // 35 keystrokes leave 30 characters: the field takes at most 30.
    QTest::keyClicks(f.tools->txtCategory, QString(35, QLatin1Char('a')));
    QCOMPARE(f.tools->txtCategory->text(), QString(30, QLatin1Char('a')));
    // A stored name longer than the limit is shown whole, so a rename does not cut it.
    select(f.tools->lstCategory, longName);
    QCOMPARE(f.tools->txtCategory->text(), longName);
}

void TestCategories::oneToolsWindowAndClosingRefresh()
{
    TestDatabase db;
    ToolsFixture f(db);
    frmCategory *tools = f.tools;
    // Clicking the button while the tools window is open must reuse it, not open a second one.
    f.main.btnAddCategory->click();
    QCOMPARE(f.main.toolsWindow(), tools);
    QCOMPARE(f.main.findChildren<frmCategory *>().size(), 1);

    // Work in the main window's editor, a task added elsewhere, a new category here.
    f.main.txtSubject->setText(QStringLiteral("half typed"));
    // Index 2 is Home, after "Select Category" and Errands; the end checks that it stays selected.
    f.main.cmbCategory->setCurrentIndex(2);
    db.addTask(QStringLiteral("added elsewhere"), QDate(2024, 3, 9));
    tools->txtCategory->setText(QStringLiteral("Garden"));
    tools->Image1->click();
    // While the tools window is open, the main grid is not reloaded, so the task added elsewhere
    // does not show yet.
    QCOMPARE(f.main.MSFlexGrid1->textMatrix(1, 1), QString());

    // Closing the window clears the main window's reference and reloads the grid.
    tools->close();
    QVERIFY(!f.main.toolsWindow());
    QCOMPARE(f.main.MSFlexGrid1->textMatrix(1, 1), QStringLiteral("added elsewhere"));
    // The unsaved editor is left alone, its category still selected in the new list.
    QCOMPARE(f.main.txtSubject->text(), QStringLiteral("half typed"));
    QVERIFY(f.main.editorHasChanges());
    QStringList categories;
    for (int i = 0; i < f.main.cmbCategory->count(); ++i)
        categories << f.main.cmbCategory->itemText(i);
    // The reloaded list is sorted after its placeholder entry and includes Garden.
    QCOMPARE(categories, QStringList({"Select Category", "Errands", "Garden", "Home", "Personal", "Work"}));
    QCOMPARE(f.main.cmbCategory->currentText(), QStringLiteral("Home"));
    // The closed window may leave the children only once pending events run, so the check polls.
    QTRY_VERIFY(f.main.findChildren<frmCategory *>().isEmpty());

    // Opened again, it loads afresh.
    f.main.btnAddCategory->click();
    QVERIFY(f.main.toolsWindow());
    // Four categories from before plus Garden, read afresh from the table.
    QCOMPARE(f.main.toolsWindow()->lstCategory->count(), 5);
    QVERIFY(f.t.dialogs.messages.isEmpty());
}

// A full application object is needed, as these tests show and click widgets.
QTEST_MAIN(TestCategories)
#include "tst_categories.moc"
