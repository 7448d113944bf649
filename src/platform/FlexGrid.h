#pragma once

#include "platform/FlexGridModel.h"

#include <QList>
#include <QTableView>

// The task grid control: a table of cell texts with per-cell colours, one
// fixed header row (row 0) and whole-row selection. The current row is where
// the user's selection started; the selection end row is where it ends, which
// lies above the current row when the block was selected upwards. Row 0 as
// the current row means no row is selected.
class FlexGrid : public QTableView
{
    Q_OBJECT
public:
    explicit FlexGrid(QWidget *parent = nullptr);

    static constexpr int twipsPerPixel = 15;

    // A colour as FlexGridCells give it.
    static QRgb cellColor(const QColor &color) { return FlexGridModel::stored(color); }

    void clear();
    // Every cell at the grid's present size, row 0 included, now comes from
    // CELLS, which the grid keeps.
    void setCells(std::shared_ptr<const FlexGridCells> cells) { m_model.setCells(std::move(cells)); }
    int rows() const { return m_model.rows(); }
    int cols() const { return m_model.cols(); }
    void setRows(int rows);
    void setCols(int cols);
    void setColWidth(int col, int twips);
    int colWidth(int col) const;

    QString textMatrix(int row, int col) const;
    void setTextMatrix(int row, int col, const QString &text) { m_model.setText(row, col, text); }
    QColor cellForeColor(int row, int col) const { return m_model.foreColor(row, col); }
    QColor cellBackColor(int row, int col) const { return m_model.backColor(row, col); }
    void setCellForeColor(int row, int col, const QColor &color) { m_model.setForeColor(row, col, color); }
    void setCellBackColor(int row, int col, const QColor &color) { m_model.setBackColor(row, col, color); }

    int row() const { return m_anchorRow; }
    int rowSel() const;
    // The body rows drawn as selected, top to bottom, whatever keys or mouse
    // made the selection.
    QList<int> selectedRows() const;
    // Selects the block from ROW (the current row) to END, both included.
    void selectRows(int row, int end);
    void setRow(int row) { selectRows(row, row); }

    int mouseRow() const { return m_mouseRow; }
    int mouseCol() const { return m_mouseCol; }

    // Off: changes are gathered and shown at once when it is turned on again.
    void setRedraw(bool on);
    void setBackColorBkg(const QColor &color);
    void setGridColor(const QColor &color);

    FlexGridModel &model() { return m_model; }

signals:
    // A click on a cell or on the header; mouseRow() and mouseCol() tell where.
    void clicked();
    // A key moved the current row (without extending the selection) away
    // from row FROM.
    void keyMoved(int from);

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event = nullptr) const override;
    void mousePressEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void onCurrentChanged(const QModelIndex &current);

    FlexGridModel m_model;
    QList<int> m_colTwips;
    int m_anchorRow = 0;
    int m_mouseRow = 0;
    int m_mouseCol = 0;
    bool m_pressed = false;
};
