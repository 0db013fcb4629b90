#pragma once

#include <QSet>

namespace zx {

class GridView;

// Rows as high as their texts need wrapped in their columns' widths, while a
// flat grid asks for it (GridView::setRowAutoHeight), or as high as the
// view's row height hook says. Only the rows on screen
// are measured, again whenever they change, so a long list costs no more than
// a short one; the panes side by side give a row the same height.
class GridRowHeights {
public:
    // Above and below a row's lines of text, measured or counted.
    static constexpr int kRowPadding = 6;

    explicit GridRowHeights(GridView& view);

    // Measures the rows on screen once the panes have their sizes and the
    // model its rows: a burst of changes is measured once.
    void queue();
    // Rows measured once go back to the common height.
    void reset();
    // New panes start with every row at the common height.
    void forget() { m_sized.clear(); }

private:
    void fitShown();
    int fitted(int row, int cap) const;
    // The row's height by the view's row height hook.
    int hookedHeight(int row) const;

    GridView& m_view;
    bool m_queued = false;
    // The rows given a height of their own, by view row.
    QSet<int> m_sized;
};

} // namespace zx
