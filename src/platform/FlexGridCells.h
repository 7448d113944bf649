#pragma once

#include <QRgb>
#include <QString>

// Cells that a FlexGrid shows without holding them one by one: the grid asks
// for a cell when it paints it or is asked for it. A large list is handed
// over in one step this way, whatever its length.
class FlexGridCells
{
public:
    virtual ~FlexGridCells() = default;
    virtual QString text(int row, int col) const = 0;
    // Colours with full alpha; 0 when the cell has none of its own.
    virtual QRgb foreColor(int row, int col) const = 0;
    virtual QRgb backColor(int row, int col) const = 0;
    // Text drawn struck through.
    virtual bool struckOut(int, int) const { return false; }
};
