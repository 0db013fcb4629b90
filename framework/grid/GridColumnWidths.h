#pragma once

#include <QFont>

#include <vector>

class QWidget;

namespace zx {

class GridView;

// The widths a grid gives its columns by itself: measured from a sample of
// rows, never from all of them, and, under auto width, shared out over the
// panes' width once they have their sizes. Widths go into the grid's layout.
// A width the user gave by hand is his: nothing here changes it.
class GridColumnWidths {
public:
    explicit GridColumnWidths(GridView& view);

    // The first and last rows and an even spread of those between.
    static std::vector<int> sampleRows(int rowCount);
    // As wide as the caption and the sampled texts of a model column, within
    // bounds.
    int sampleWidth(int column) const;
    // The room a cell takes beside its text.
    static int cellTextMargin(const QWidget& view);

    // Rows of the sample that the grid's rules draw in a font other than the
    // grid's own (a form's rule making rows bold), each with that font: a
    // width measured in the grid's font would cut their texts. Asked once
    // per row, of its first column, so a fit costs one rule call a row.
    struct TRowFont {
        int row = -1;
        QFont font;
    };
    static std::vector<TRowFont> ownFontRows(const GridView& view, const std::vector<int>& rows);
    // The widest text of those rows in a model column, in its own font,
    // with the margin; 0 without such rows.
    static int ownFontWidth(const GridView& view, const std::vector<TRowFont>& rows, int column, int margin);

    // Stretches the columns once control is back in the event loop, while
    // the grid asks for auto width and is shown.
    void queueStretch();
    // The shown columns fill the panes' width when there are two of them or
    // fewer, or whenever the grid asks them to fit; true when they did.
    bool stretch();

    // Every visible column becomes as wide as the widest of a sample of its
    // rows (its cells' part no wider than limit), and from then on again
    // whenever rows of the grid's first screen change: widths only grow, so
    // columns do not jump as the user moves about.
    void fitToRows(int limit);
    // Rows from `firstRow` on changed (0 for all of them).
    void rowsChanged(int firstRow);
    // Columns become as wide as their captions and bands as wide as theirs,
    // the band's last column taking what its band lacks; true when a width
    // changed. The layout is not rendered again.
    bool fitCaptions();

private:
    // True when a width changed.
    bool fitCells();
    // The rows the grid's first screen holds.
    int firstScreenRows() const;
    // The columns share the panes' width out among themselves.
    bool sharesWidth() const;

    GridView& m_view;
    bool m_queued = false;
    bool m_fitsRows = false;
    bool m_refitQueued = false;
    int m_limit = 320;
};

} // namespace zx
