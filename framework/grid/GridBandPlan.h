#pragma once

#include "framework/grid/BandedHeaderView.h"

#include <QList>

#include <functional>
#include <set>
#include <vector>

namespace zx {

class GridLayoutModel;

// Where a layout's bands and columns go among a grid's three panes (bands
// fixed left, the scrolling bands, bands fixed right): each pane's header
// bands and the model columns it shows, left to right in the layout's order.
// Hidden bands and columns, grouped columns and columns the model lacks show
// nowhere; a name listed twice shows once. Panes are numbered as
// TGridPaneSide.
struct GridBandPlan {
    // modelColumnOf: the model column a layout column shows, -1 for none;
    // grouped: model columns shown as group rows instead.
    GridBandPlan(const GridLayoutModel& layout, const std::function<int(int layoutColumn)>& modelColumnOf,
                 const std::set<int>& grouped);

    std::vector<THeaderBand> bands[3];
    QList<int> shown[3];
    // Some band shown has a caption: the headers show their band row.
    bool captions = false;
    // The leftmost pane that shows columns, which draws the tree and the
    // group indentation: with every column fixed the scrolling pane still
    // stands, empty. -1 when no pane shows any.
    int decoratedPane = -1;
};

} // namespace zx
