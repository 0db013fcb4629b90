#pragma once

#include <vector>

namespace zx {

class GridView;

// The widths a grid gives its columns by itself: measured from a sample of
// rows, never from all of them, and, under auto width, shared out over the
// panes' width once they have their sizes. Widths go into the grid's layout.
class GridColumnWidths {
public:
    explicit GridColumnWidths(GridView& view);

    // The first and last rows and an even spread of those between.
    static std::vector<int> sampleRows(int rowCount);
    // As wide as the caption and the sampled texts of a model column, within
    // bounds.
    int sampleWidth(int column) const;

    // Stretches the columns once control is back in the event loop, while
    // the grid asks for auto width and is shown.
    void queueStretch();
    // The shown columns fill the panes' width when there are two of them or
    // fewer, or whenever the grid asks them to fit; true when they did.
    bool stretch();

private:
    GridView& m_view;
    bool m_queued = false;
};

} // namespace zx
