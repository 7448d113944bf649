#include "platform/FlexGridModel.h"

FlexGridModel::FlexGridModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

int FlexGridModel::rowCount(const QModelIndex &parent) const
{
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
    const Cell &cell = m_cells[at(index.row() + 1, index.column())];
    switch (role) {
    case Qt::DisplayRole:
        return cell.text;
    case Qt::ForegroundRole:
        return cell.fore ? QVariant(QColor::fromRgb(cell.fore)) : QVariant();
    case Qt::BackgroundRole:
        return cell.back ? QVariant(QColor::fromRgb(cell.back)) : QVariant();
    default:
        return {};
    }
}

QVariant FlexGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && m_rows > 0 && section >= 0
        && section < m_cols)
        return m_cells[at(0, section)].text;
    return QAbstractTableModel::headerData(section, orientation, role);
}

void FlexGridModel::setSize(int rows, int cols)
{
    rows = std::max(0, rows);
    cols = std::max(0, cols);
    if (rows == m_rows && cols == m_cols)
        return;
    if (!m_batching)
        beginResetModel();
    if (cols == m_cols) {
        m_cells.resize(size_t(rows) * size_t(cols));
    } else {
        std::vector<Cell> cells(size_t(rows) * size_t(cols));
        for (int r = 0; r < std::min(rows, m_rows); ++r)
            for (int c = 0; c < std::min(cols, m_cols); ++c)
                cells[size_t(r) * size_t(cols) + size_t(c)] = std::move(m_cells[at(r, c)]);
        m_cells = std::move(cells);
    }
    m_rows = rows;
    m_cols = cols;
    if (!m_batching)
        endResetModel();
}

void FlexGridModel::clearCells()
{
    if (!m_batching)
        beginResetModel();
    for (Cell &cell : m_cells)
        cell = Cell();
    if (!m_batching)
        endResetModel();
}

void FlexGridModel::setCells(int rows, int cols, std::vector<Cell> cells)
{
    rows = std::max(0, rows);
    cols = std::max(0, cols);
    cells.resize(size_t(rows) * size_t(cols));
    if (!m_batching)
        beginResetModel();
    m_cells = std::move(cells);
    m_rows = rows;
    m_cols = cols;
    if (!m_batching)
        endResetModel();
}

std::vector<FlexGridModel::Cell> FlexGridModel::takeCells()
{
    if (!m_batching)
        beginResetModel();
    std::vector<Cell> cells = std::move(m_cells);
    m_cells.clear();
    m_rows = 0;
    m_cols = 0;
    if (!m_batching)
        endResetModel();
    return cells;
}

QColor FlexGridModel::foreColor(int row, int col) const
{
    const QRgb value = m_cells[at(row, col)].fore;
    return value ? QColor::fromRgb(value) : QColor();
}

QColor FlexGridModel::backColor(int row, int col) const
{
    const QRgb value = m_cells[at(row, col)].back;
    return value ? QColor::fromRgb(value) : QColor();
}

void FlexGridModel::cellChanged(int row, int col, int role)
{
    if (m_batching)
        return;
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
