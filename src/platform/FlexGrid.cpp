/*
 * A QTableView over its own FlexGridModel, in which grid row 0 is the header and body row r is
 * model row r - 1. Beside Qt's current index it keeps an anchor row, given by row(): mouse
 * presses, plain key moves and selectRows set it, while drags and Shift leave it, so rowSel() can
 * give the block's other end. Column widths are kept in twips, at 15 per pixel.
 */
#include "platform/FlexGrid.h"

#include <QHeaderView>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>

FlexGrid::FlexGrid(QWidget *parent)
    : QTableView(parent)
{
    setModel(&m_model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ContiguousSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultSectionSize(18);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    horizontalHeader()->setSectionsClickable(true);

    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
        // A header click reports row 0, with the section as its column.
        m_mouseRow = 0;
        m_mouseCol = section;
        emit clicked();
    });
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            [this](const QModelIndex &current) { onCurrentChanged(current); });
    // A reset drops the selection, so the anchor goes back to 0, no row.
    connect(&m_model, &QAbstractItemModel::modelReset, this, [this] { m_anchorRow = 0; });
}

void FlexGrid::clear()
{
    m_model.clearCells();
}

void FlexGrid::setRows(int rows)
{
    m_model.setSize(rows, m_model.cols());
}

void FlexGrid::setCols(int cols)
{
    m_model.setSize(m_model.rows(), cols);
}

void FlexGrid::setColWidth(int col, int twips)
{
    // Columns skipped over are filled with -1, meaning no width was given.
    if (m_colTwips.size() <= col)
        m_colTwips.resize(col + 1, -1);
    m_colTwips[col] = twips;
    // Integer division: 14 twips gives 0 pixels and hides the column, 30 gives 2 pixels; the twips
    // are stored as given, so colWidth still returns 14.
    const int pixels = twips / twipsPerPixel;
    setColumnHidden(col, pixels == 0);
    if (pixels > 0)
        setColumnWidth(col, pixels);
}

int FlexGrid::colWidth(int col) const
{
    if (col < m_colTwips.size() && m_colTwips[col] >= 0)
        return m_colTwips[col];
    // Without a stored value the width comes from the view, 100 pixels giving 1500 twips.
    return isColumnHidden(col) ? 0 : columnWidth(col) * twipsPerPixel;
}

QString FlexGrid::textMatrix(int row, int col) const
{
    return m_model.text(row, col);
}

int FlexGrid::rowSel() const
{
    const QModelIndex current = currentIndex();
    if (m_anchorRow == 0 || !current.isValid())
        return m_anchorRow;
    // The current index holds the block's far end: after selectRows(5, 2) the anchor is 5 and this
    // returns 2.
    return current.row() + 1;
}

QList<int> FlexGrid::selectedRows() const
{
    // Ranges, not indexes: a whole grid of 100,000 rows is one range.
    QList<int> rows;
    QItemSelection ranges = selectionModel()->selection();
    // Sorted by top, with next holding the first row not yet listed, so overlapping ranges list
    // each row once: grid rows 3-5 and 4-7 give 3, 4, 5, 6, 7.
    std::sort(ranges.begin(), ranges.end(),
              [](const QItemSelectionRange &a, const QItemSelectionRange &b) { return a.top() < b.top(); });
    int next = 1;
    for (const QItemSelectionRange &range : std::as_const(ranges)) {
        for (int r = std::max(range.top() + 1, next); r <= range.bottom() + 1; ++r)
            rows << r;
        next = std::max(next, range.bottom() + 2);
    }
    return rows;
}

void FlexGrid::selectRows(int row, int end)
{
    // A row outside the body, row 0 included, clears both the selection and the anchor.
    if (row < 1 || row >= rows()) {
        clearSelection();
        m_anchorRow = 0;
        return;
    }
    // END is clamped into the body: with 10 grid rows, an END of 50 becomes 9.
    end = std::clamp(end, 1, rows() - 1);
    const QModelIndex from = m_model.index(row - 1, 0);
    const QModelIndex to = m_model.index(end - 1, 0);
    m_anchorRow = row;
    selectionModel()->setCurrentIndex(to, QItemSelectionModel::NoUpdate);
    selectionModel()->select(QItemSelection(from, to),
                             QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // Set again because setCurrentIndex fires currentChanged, whose handler moves the anchor to
    // END unless Shift is held or the mouse is down.
    m_anchorRow = row;
}

void FlexGrid::setRedraw(bool on)
{
    // Redraw off starts a model batch; redraw on ends it with a single reset.
    if (on)
        m_model.endBatch();
    else
        m_model.beginBatch();
}

void FlexGrid::setBackColorBkg(const QColor &color)
{
    QPalette p = palette();
    p.setColor(QPalette::Base, color);
    p.setColor(QPalette::Window, color);
    setPalette(p);
}

void FlexGrid::setGridColor(const QColor &color)
{
    QPalette p = palette();
    p.setColor(QPalette::Mid, color);
    setPalette(p);
    // setStyleSheet replaces any style sheet that was set on the grid before.
    setStyleSheet(QStringLiteral("QTableView { gridline-color: %1; }").arg(color.name()));
}

void FlexGrid::onCurrentChanged(const QModelIndex &current)
{
    // The start of the block moves only on a plain click or key, not while
    // the block is being extended by a drag or with Shift.
    if (m_pressed || (QGuiApplication::keyboardModifiers() & Qt::ShiftModifier))
        return;
    // An invalid current index leaves no row selected.
    m_anchorRow = current.isValid() ? current.row() + 1 : 0;
}

QItemSelectionModel::SelectionFlags FlexGrid::selectionCommand(const QModelIndex &index, const QEvent *event) const
{
    // Shift with Ctrl extends the block as Shift alone does, as in a
    // spreadsheet: Shift+Ctrl+Home selects up to the first row. Qt would
    // only move the current row there and select that row alone.
    if (event && event->type() == QEvent::KeyPress) {
        const Qt::KeyboardModifiers modifiers = static_cast<const QKeyEvent *>(event)->modifiers();
        if ((modifiers & Qt::ShiftModifier) && (modifiers & Qt::ControlModifier))
            return QItemSelectionModel::SelectCurrent | QItemSelectionModel::Rows;
    }
    return QTableView::selectionCommand(index, event);
}

void FlexGrid::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    if (index.isValid()) {
        m_mouseRow = index.row() + 1;
        m_mouseCol = index.column();
        if (!(event->modifiers() & Qt::ShiftModifier) || m_anchorRow == 0)
            m_anchorRow = m_mouseRow;
    }
    // Set before the base handler, so the currentChanged it causes leaves the anchor where this
    // press put it.
    m_pressed = true;
    QTableView::mousePressEvent(event);
}

void FlexGrid::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressed = false;
    // Taken before the base handler; clicked is sent only for a left-button release over a cell,
    // with the row and column recorded at the press.
    const bool onCell = indexAt(event->position().toPoint()).isValid();
    QTableView::mouseReleaseEvent(event);
    if (onCell && event->button() == Qt::LeftButton)
        emit clicked();
}

void FlexGrid::keyPressEvent(QKeyEvent *event)
{
    const int from = m_anchorRow;
    QTableView::keyPressEvent(event);
    // Sent only for a key without Shift that moved the anchor onto a body row; FROM may be 0.
    if (!(event->modifiers() & Qt::ShiftModifier) && m_anchorRow != from && m_anchorRow > 0)
        emit keyMoved(from);
}
