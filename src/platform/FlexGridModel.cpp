/*
 * The table model behind FlexGrid: grid row 0 is served as horizontal header text and grid rows
 * from 1 as model rows from 0. A cell comes first from m_written, cells set one by one and keyed
 * with the row in the high 32 bits and the column in the low 32, then from the shared
 * FlexGridCells source inside m_sourceRows by m_sourceCols, and is otherwise empty. Size changes
 * and source swaps reset the model, except in a batch, where one reset spans beginBatch to
 * endBatch.
 */
#include "platform/FlexGridModel.h"

#include <QFont>

FlexGridModel::FlexGridModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

int FlexGridModel::rowCount(const QModelIndex &parent) const
{
    // m_rows counts the header row, so a grid of 1 row has an empty body.
    return parent.isValid() ? 0 : std::max(0, m_rows - 1);
}

int FlexGridModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_cols;
}

QVariant FlexGridModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const int row = index.row() + 1;
    switch (role) {
    case Qt::DisplayRole:
        return text(row, index.column());
    case Qt::ForegroundRole: {
        const QRgb fore = cell(row, index.column()).fore;
        // A colour of 0 means the cell has none, so no value is given and the view's default
        // applies.
        return fore ? QVariant(QColor::fromRgb(fore)) : QVariant();
    }
    case Qt::BackgroundRole: {
        const QRgb back = cell(row, index.column()).back;
        return back ? QVariant(QColor::fromRgb(back)) : QVariant();
    }
    case Qt::FontRole:
        // Strike-out comes only from the source and only inside its bounds; written cells never
        // set it.
        if (m_source && row < m_sourceRows && index.column() < m_sourceCols
            && m_source->struckOut(row, index.column())) {
            QFont font;
            font.setStrikeOut(true);
            return font;
        }
        return {};
    default:
        return {};
    }
}

QVariant FlexGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The header has text only while the grid has a row 0.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && m_rows > 0 && section >= 0
        && section < m_cols)
        return text(0, section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

FlexGridModel::Cell FlexGridModel::cell(int row, int col) const
{
    // A written cell overrides the source's cell entirely.
    if (!m_written.isEmpty()) {
        const auto found = m_written.constFind(key(row, col));
        if (found != m_written.constEnd())
            return found.value();
    }
    if (m_source && row < m_sourceRows && col < m_sourceCols)
        return {m_source->text(row, col), m_source->foreColor(row, col), m_source->backColor(row, col)};
    return {};
}

FlexGridModel::Cell &FlexGridModel::written(int row, int col)
{
    const qint64 at = key(row, col);
    auto found = m_written.find(at);
    if (found == m_written.end())
        found = m_written.insert(at, cell(row, col));
    return found.value();
}

void FlexGridModel::beginChange()
{
    // Outside a batch every change is a full reset of its own.
    if (!m_batching)
        beginResetModel();
}

void FlexGridModel::endChange()
{
    if (!m_batching)
        endResetModel();
}

void FlexGridModel::setSize(int rows, int cols)
{
    rows = std::max(0, rows);
    cols = std::max(0, cols);
    if (rows == m_rows && cols == m_cols)
        return;
    beginChange();
    if (rows < m_rows || cols < m_cols) {
        // Shrinking from 10 rows to 5 drops the written cells of rows 5 to 9.
        m_written.removeIf([rows, cols](const QHash<qint64, Cell>::iterator &it) {
            return int(it.key() >> 32) >= rows || int(it.key() & 0xffffffff) >= cols;
        });
    }
    // The source bounds follow a shrink but never a growth, so cells added later by setSize show
    // empty until written.
    m_sourceRows = std::min(m_sourceRows, rows);
    m_sourceCols = std::min(m_sourceCols, cols);
    m_rows = rows;
    m_cols = cols;
    endChange();
}

void FlexGridModel::clearCells()
{
    beginChange();
    m_source.reset();
    m_sourceRows = 0;
    m_sourceCols = 0;
    m_written.clear();
    endChange();
}

void FlexGridModel::setCells(std::shared_ptr<const FlexGridCells> cells)
{
    beginChange();
    m_source = std::move(cells);
    // The source covers the grid's size at this moment; a null source gives no bounds.
    m_sourceRows = m_source ? m_rows : 0;
    m_sourceCols = m_source ? m_cols : 0;
    m_written.clear();
    endChange();
}

QColor FlexGridModel::foreColor(int row, int col) const
{
    const QRgb value = cell(row, col).fore;
    return value ? QColor::fromRgb(value) : QColor();
}

QColor FlexGridModel::backColor(int row, int col) const
{
    const QRgb value = cell(row, col).back;
    return value ? QColor::fromRgb(value) : QColor();
}

void FlexGridModel::setText(int row, int col, const QString &text)
{
    written(row, col).text = text;
    cellChanged(row, col, Qt::DisplayRole);
}

void FlexGridModel::setForeColor(int row, int col, const QColor &color)
{
    written(row, col).fore = stored(color);
    cellChanged(row, col, Qt::ForegroundRole);
}

void FlexGridModel::setBackColor(int row, int col, const QColor &color)
{
    written(row, col).back = stored(color);
    cellChanged(row, col, Qt::BackgroundRole);
}

void FlexGridModel::cellChanged(int row, int col, int role)
{
    if (m_batching)
        return;
    // For row 0 only text changes are signalled, as header data; colour changes there send
    // nothing.
    if (row == 0) {
        if (role == Qt::DisplayRole)
            emit headerDataChanged(Qt::Horizontal, col, col);
        return;
    }
    const QModelIndex changed = index(row - 1, col);
    emit dataChanged(changed, changed, {role});
}

void FlexGridModel::beginBatch()
{
    if (m_batching)
        return;
    // The reset begins before the flag is set, and beginChange skips its own reset while the flag
    // is on, so a batch sends one reset pair.
    beginResetModel();
    m_batching = true;
}

void FlexGridModel::endBatch()
{
    if (!m_batching)
        return;
    m_batching = false;
    endResetModel();
}

void FlexGridModel::shiftWritten(int from, int by)
{
    if (m_written.isEmpty())
        return;
    QHash<qint64, Cell> moved;
    for (auto it = m_written.cbegin(); it != m_written.cend(); ++it) {
        const int row = int(it.key() >> 32);
        const int col = int(it.key() & 0xffffffff);
        // With an insertion at row 4 (FROM 4, BY 1), a written cell of row 3 keeps its key and one
        // of row 4 moves to row 5.
        if (row < from)
            moved.insert(it.key(), it.value());
        else if (row + by >= from)
            moved.insert(key(row + by, col), it.value());
    }
    m_written = std::move(moved);
}

void FlexGridModel::sourceRowInserted(int row)
{
    // ROW may equal m_rows, which appends after the last row.
    if (row < 1 || row > m_rows)
        return;
    beginInsertRows({}, row - 1, row - 1);
    shiftWritten(row, 1);
    ++m_rows;
    // The source bounds grow with the insertion only when a source is set, and never past m_rows.
    if (m_source)
        m_sourceRows = std::min(m_sourceRows + 1, m_rows);
    endInsertRows();
}

void FlexGridModel::sourceRowRemoved(int row)
{
    // Row 0, the header, and rows past the end cannot be removed.
    if (row < 1 || row >= m_rows)
        return;
    beginRemoveRows({}, row - 1, row - 1);
    m_written.removeIf([row](const QHash<qint64, Cell>::iterator &it) { return int(it.key() >> 32) == row; });
    shiftWritten(row + 1, -1);
    --m_rows;
    m_sourceRows = std::min(m_sourceRows, m_rows);
    endRemoveRows();
}

void FlexGridModel::sourceRowsChanged(int from, int to)
{
    from = std::max(from, 1);
    to = std::min(to, m_rows - 1);
    // Inside a batch nothing is sent, since endBatch resets the whole model anyway.
    if (from > to || m_cols == 0 || m_batching)
        return;
    emit dataChanged(index(from - 1, 0), index(to - 1, m_cols - 1));
}
