#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <vector>

// The cells of a FlexGrid: texts and per-cell text and background colours.
// Grid row 0 is the header and is served as the horizontal header; grid
// rows 1.. are the model's rows 0...
class FlexGridModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit FlexGridModel(QObject *parent = nullptr);

    // One cell: its text and its colours, stored with full alpha; 0 stands
    // for "not set" (the grid's default).
    struct Cell
    {
        QString text;
        QRgb fore = 0;
        QRgb back = 0;
    };
    static QRgb stored(const QColor &color) { return color.isValid() ? (color.rgb() | 0xff000000u) : 0; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    int rows() const { return m_rows; }
    int cols() const { return m_cols; }
    // Keeps the cells that remain inside the new size.
    void setSize(int rows, int cols);
    // Empties every text and colour; the size stays.
    void clearCells();
    // Replaces every cell at once with CELLS, ROWS × COLS of them row by
    // row: a large fill writes them straight into place.
    void setCells(int rows, int cols, std::vector<Cell> cells);
    // Hands the cells over, leaving the grid empty (0 × 0), so that a fill
    // can reuse their memory.
    std::vector<Cell> takeCells();

    const QString &text(int row, int col) const { return m_cells[at(row, col)].text; }
    QColor foreColor(int row, int col) const;
    QColor backColor(int row, int col) const;
    // Inline: a fill sets every cell of a large grid.
    void setText(int row, int col, QString text)
    {
        m_cells[at(row, col)].text = std::move(text);
        if (!m_batching)
            cellChanged(row, col, Qt::DisplayRole);
    }
    void setForeColor(int row, int col, const QColor &color)
    {
        m_cells[at(row, col)].fore = stored(color);
        if (!m_batching)
            cellChanged(row, col, Qt::ForegroundRole);
    }
    void setBackColor(int row, int col, const QColor &color)
    {
        m_cells[at(row, col)].back = stored(color);
        if (!m_batching)
            cellChanged(row, col, Qt::BackgroundRole);
    }

    // While batching, changes are not announced one by one; the end of the
    // batch resets the views once.
    void beginBatch();
    void endBatch();

private:
    size_t at(int row, int col) const { return size_t(row) * size_t(m_cols) + size_t(col); }
    void cellChanged(int row, int col, int role);

    int m_rows = 0;
    int m_cols = 0;
    std::vector<Cell> m_cells;
    bool m_batching = false;
};
