#pragma once

#include <QColor>
#include <QString>

namespace zx {

// What the sales page of a service document shows of one row, as its cell
// colouring reads it.
struct TServiceSaleRowFacts {
    bool isSnack = false;
    // The cell's goods before and after differ.
    bool goodsChanged = false;
    // The loaded snacks came with expiry dates (a load split by expiry).
    bool hasKeepingTimes = false;
};

// How a cell of the sales page is drawn: its text blanked, its background
// (invalid: the grid's own) and a bold font.
struct TServiceSaleCellLook {
    bool blank = false;
    QColor color;
    bool bold = false;
};

// The look of the cell in the column of that field name. A focused cell
// keeps the grid's background, so the user sees where he is, but is blanked
// and bold all the same.
TServiceSaleCellLook serviceSaleCellLook(const QString& fieldName, const TServiceSaleRowFacts& row, bool focused);

} // namespace zx
