#pragma once

#include "platform/FlexGridCells.h"

#include <QAbstractTableModel>
#include <QColor>
#include <QHash>
#include <memory>

// The cells of a FlexGrid: texts and per-cell text and background colours.
// Grid row 0 is the header and is served as the horizontal header; grid
// rows 1.. are the model's rows 0...
//
// The cells come from a source handed over whole (FlexGridCells), with the
// cells written one by one since kept on top of it.
class FlexGridModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit FlexGridModel(QObject *parent = nullptr);

    // Colours are stored with full alpha; 0 stands for "not set".
    static QRgb stored(const QColor &color) { return color.isValid() ? (color.rgb() | 0xff000000u) : 0; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    int rows() const { return m_rows; }
    int cols() const { return m_cols; }
    // Keeps the cells that remain inside the new size; new ones are empty.
    void setSize(int rows, int cols);
    // Empties every text and colour; the size stays.
    void clearCells();
    // Every cell of the grid, at its present size, now comes from CELLS.
    void setCells(std::shared_ptr<const FlexGridCells> cells);

    QString text(int row, int col) const { return cell(row, col).text; }
    QColor foreColor(int row, int col) const;
    QColor backColor(int row, int col) const;
    void setText(int row, int col, const QString &text);
    void setForeColor(int row, int col, const QColor &color);
    void setBackColor(int row, int col, const QColor &color);

    // The source gained a row at grid row ROW, lost the one at ROW, or
    // changed rows FROM to TO: the views update only those.
    void sourceRowInserted(int row);
    void sourceRowRemoved(int row);
    void sourceRowsChanged(int from, int to);

    // While batching, changes are not announced one by one; the end of the
    // batch resets the views once.
    void beginBatch();
    void endBatch();

private:
    struct Cell
    {
        QString text;
        QRgb fore = 0;
        QRgb back = 0;
    };
    static qint64 key(int row, int col) { return (qint64(row) << 32) | quint32(col); }
    Cell cell(int row, int col) const;
    // The cell to write, made from what it shows now.
    Cell &written(int row, int col);
    void cellChanged(int row, int col, int role);
    // Written cells from grid row FROM down move BY rows.
    void shiftWritten(int from, int by);
    void beginChange();
    void endChange();

    int m_rows = 0;
    int m_cols = 0;
    std::shared_ptr<const FlexGridCells> m_source;
    // The part of the grid the source still covers: shrinking the grid
    // cuts it, growing it adds empty cells.
    int m_sourceRows = 0;
    int m_sourceCols = 0;
    QHash<qint64, Cell> m_written;
    bool m_batching = false;
};
