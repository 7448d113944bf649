/*
 * Exercises FlexGrid, a table view whose row 0 is its header: a model tester watches its model
 * through row changes and redraw batching, and shown grids take real mouse clicks and drags to
 * check the current row, the selection's far end and the cell a click reports. Grid rows are one
 * higher than model rows, which the tests map with row - 1 and index(2, 3) for grid row 3.
 */
#include "platform/FlexGrid.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QTest>

namespace {
// A shown grid of the header and 19 body rows.
void showGrid(FlexGrid &grid)
{
    grid.resize(600, 400);
    grid.setCols(6);
    grid.setRows(20);
    grid.show();
}
} // namespace

class TestFlexGrid : public QObject
{
    Q_OBJECT
private slots:
    void modelIsSound();
    void headerIsRowZero();
    void selectionKeepsItsDirection_data();
    void selectionKeepsItsDirection();
    void clickReportsCell();
};

void TestFlexGrid::modelIsSound()
{
    FlexGrid grid;
    // Made before any change, so every signal the grid's model sends afterwards is checked; QtTest
    // mode turns a broken rule into a failure of this test.
    QAbstractItemModelTester tester(&grid.model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    grid.setCols(6);
    grid.setRows(20);
    grid.setTextMatrix(3, 2, QStringLiteral("x"));
    grid.setCellForeColor(3, 2, Qt::yellow);
    // Redraw stays off for the 199 writes that follow; the row count and texts must still take
    // effect, as the checks after it show.
    grid.setRedraw(false);
    grid.setRows(200);
    for (int r = 1; r < 200; ++r)
        grid.setTextMatrix(r, 0, QString::number(r));
    grid.setRedraw(true);
    // The grid's row count includes the header row and the model's does not: 200 rows give 199
    // model rows.
    QCOMPARE(grid.model().rowCount(), 199);
    QCOMPARE(grid.textMatrix(3, 2), QStringLiteral("x"));
    QCOMPARE(grid.cellForeColor(3, 2), QColor(Qt::yellow));
    // clear empties texts and colours but leaves the row count at 200.
    grid.clear();
    QCOMPARE(grid.textMatrix(3, 2), QString());
    QVERIFY(!grid.cellForeColor(3, 2).isValid());
    QCOMPARE(grid.rows(), 200);
}

void TestFlexGrid::headerIsRowZero()
{
    FlexGrid grid;
    grid.setCols(3);
    grid.setRows(5);
    // Writing text into row 0 sets the horizontal header of that column.
    grid.setTextMatrix(0, 1, QStringLiteral("Subject"));
    QCOMPARE(grid.model().headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Subject"));
    // A width of 0 hides the column rather than leaving it zero pixels wide.
    grid.setColWidth(2, 0);
    QVERIFY(grid.isColumnHidden(2));
    // The width given is not taken as pixels: 5100 comes back as 340, one fifteenth.
    grid.setColWidth(1, 5100);
    QCOMPARE(grid.columnWidth(1), 340);
}

void TestFlexGrid::selectionKeepsItsDirection_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<int>("end");
    QTest::addColumn<bool>("drag");
    QTest::newRow("one row") << 4 << 4 << false;
    QTest::newRow("shift-click downwards") << 2 << 5 << false;
    QTest::newRow("shift-click upwards") << 5 << 2 << false;
    QTest::newRow("dragged downwards") << 3 << 6 << true;
    QTest::newRow("dragged upwards") << 6 << 3 << true;
}

void TestFlexGrid::selectionKeepsItsDirection()
{
    QFETCH(int, start);
    QFETCH(int, end);
    QFETCH(bool, drag);
    FlexGrid grid;
    showGrid(grid);
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    // Maps a grid row to the centre of its model row, row - 1, in column 1.
    const auto centre = [&grid](int row) { return grid.visualRect(grid.model().index(row - 1, 1)).center(); };
    if (drag) {
        QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, centre(start));
        const int step = end > start ? 1 : -1;
        // Moves over each row after the start up to and including the end, e.g. 6 to 3 passes 5, 4
        // and 3.
        for (int r = start + step; r != end + step; r += step)
            QTest::mouseMove(grid.viewport(), centre(r));
        QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, centre(end));
    } else {
        // A click on the first row, then a shift-click on the last.
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, centre(start));
        if (end != start)
            QTest::mouseClick(grid.viewport(), Qt::LeftButton, Qt::ShiftModifier, centre(end));
    }
    // row() stays where the selection began and rowSel() where it ended, whichever way it ran.
    QCOMPARE(grid.row(), start);
    QCOMPARE(grid.rowSel(), end);
    // Every row between the two ends is selected: 2 to 5 gives 4 rows.
    QCOMPARE(grid.selectionModel()->selectedRows().size(), std::abs(end - start) + 1);
}

void TestFlexGrid::clickReportsCell()
{
    FlexGrid grid;
    showGrid(grid);
    QVERIFY(QTest::qWaitForWindowExposed(&grid));
    QList<QPair<int, int>> clicks;
    // The slot reads mouseRow and mouseCol when clicked fires, so both must already hold the
    // clicked cell.
    connect(&grid, &FlexGrid::clicked, this, [&] { clicks.append({grid.mouseRow(), grid.mouseCol()}); });
    // Model index (2, 3) is grid row 3, column 3.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(grid.model().index(2, 3)).center());
    // Five pixels into header section 1 and five down; this click reports row 0, column 1.
    const QPoint header(grid.horizontalHeader()->sectionViewportPosition(1) + 5, 5);
    QTest::mouseClick(grid.horizontalHeader()->viewport(), Qt::LeftButton, {}, header);
    QCOMPARE(clicks, (QList<QPair<int, int>>{{3, 3}, {0, 1}}));
}

QTEST_MAIN(TestFlexGrid)
#include "tst_flexgrid.moc"
