#pragma once

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QImage>
#include <QRect>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>

namespace zx {

// What a cell is about to be drawn with. The view's built-in rules and then a
// form's own hook may change the var part; `done` stops the rules after the
// one that set it. Tests assert on these arguments instead of on pixels.
struct TGridCellDrawArgs {
    // in
    int row = -1;
    int column = -1;
    bool selected = false;
    // The cell is the view's current cell, whether or not the view has focus.
    bool focused = false;
    // The cell lies in the current cell's row.
    bool focusedRow = false;
    bool newItemRow = false;
    // A group row of a grouped grid: its text is the group's.
    bool groupRow = false;
    // The cell's rectangle on its pane; empty when the arguments are asked
    // for outside a paint.
    QRect rect;
    // var
    // The cell shows a check box instead of a text. A hook that clears it
    // leaves the cell empty in its background: a flag that means nothing for
    // the row.
    bool checkBox = false;
    QString text;
    QColor background;   // invalid: the style's own
    // The background shows on a selected cell too, in place of the
    // selection's colour (the find highlight's green).
    bool backgroundOverSelection = false;
    QColor textColor;    // invalid: the style's own
    QFont font;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignVCenter;
    // A state picture drawn in place of the text when set.
    QIcon picture;
    // A picture of any size drawn over the cell's background, stretched into
    // PictureFitRect of the cell: the picture directory shows its pictures so.
    QImage image;
    bool done = false;
};

// Where a picture of pictureSize goes in a cell: as large as fits 3 px inside
// each edge of the cell's longer side, in the picture's proportions, centred.
// Empty when either has no area.
QRect PictureFitRect(const QRect& cell, const QSize& pictureSize);

// Decides a cell's drawing arguments; a view shares one among its panes.
using TGridCellDrawHook = std::function<void(const QModelIndex& index, TGridCellDrawArgs& args)>;

// The base of every delegate of the grid kit. Drawing arguments are applied in
// initStyleOption, so an editor kind that draws its own way (a check box, a
// picture) still gets the colours and font the rules chose.
class TGridItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit TGridItemDelegate(QObject* parent = nullptr);

    void setDrawHook(std::shared_ptr<const TGridCellDrawHook> hook) { m_drawHook = std::move(hook); }
    const std::shared_ptr<const TGridCellDrawHook>& drawHook() const { return m_drawHook; }

    // Every row of a grid is as high as this (0: the style's own height), so
    // panes side by side keep their rows level.
    void setRowHeight(int height) { m_rowHeight = height; }
    int rowHeight() const { return m_rowHeight; }
    // The height the cell's text needs wrapped in the option's width, under
    // the same rules the cell is drawn with; pictures ask for nothing.
    int fittedHeight(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    // The arguments the cell would be drawn with under the given option.
    TGridCellDrawArgs drawArgs(const QStyleOptionViewItem& option, const QModelIndex& index) const;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The rules run once per paint: the cell is drawn from the option they
    // made, with their picture over it.
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
    // What the editor kind draws in place of the plain text (a check box),
    // set before the rules and the hook see the cell.
    virtual void initKindOption(QStyleOptionViewItem* /*option*/, const QModelIndex& /*index*/) const {}

private:
    TGridCellDrawArgs decide(QStyleOptionViewItem* option, const QModelIndex& index) const;

    std::shared_ptr<const TGridCellDrawHook> m_drawHook;
    int m_rowHeight = 0;
    mutable bool m_painting = false;
    mutable QImage m_paintImage;
};

} // namespace zx
