#pragma once

// The texts a window shows cut: captions of its grids' columns and bands,
// captions of its inspectors' rows, values of the rows on its grids' first
// screen and names in its folder trees, each named with where it stands.

#include "framework/controls/FolderTree.h"
#include "framework/grid/BandedHeaderView.h"
#include "framework/grid/GridCommands.h"
#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/GridView.h"
#include "framework/grid/InspectorModel.h"
#include "framework/grid/InspectorView.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QFontMetrics>
#include <QStringList>
#include <QWidget>

#include <algorithm>

namespace zx::test {

inline QString PlaceOf(const QWidget& widget)
{
    return widget.objectName().isEmpty() ? QString::fromLatin1(widget.metaObject()->className()) : widget.objectName();
}

// Column and band captions of the grid's headers that do not read whole.
inline QStringList CutGridCaptions(const GridView& grid)
{
    QStringList out;
    if (!grid.headerVisible())
        return out;
    for (TGridPaneSide side : {TGridPaneSide::Left, TGridPaneSide::Center, TGridPaneSide::Right}) {
        const BandedHeaderView* header = grid.header(side);
        if (!header)
            continue;
        for (int c : grid.paneColumns(side))
            if (header->sectionCaptionCut(c))
                out << PlaceOf(grid) + QStringLiteral(": \"") + header->sectionCaption(c) + u'"';
        for (const THeaderBand& band : header->bands())
            if (header->bandCaptionCut(band.layoutBand))
                out << PlaceOf(grid) + QStringLiteral(": band \"") + band.caption.trimmed() + u'"';
    }
    return out;
}

// Values of the grid's first screen of rows that do not read whole; texts
// longer than a fitted column may grow (limit) are cut by design.
inline QStringList CutGridValues(const GridView& grid, int limit = 320)
{
    QStringList out;
    const QAbstractItemModel* model = grid.viewModel();
    const GridLayoutModel* layout = grid.layoutModel();
    if (!model || !layout || grid.groupingModel())
        return out;
    const QFontMetrics font(grid.font());
    const int margin = CellTextMargin(grid);
    for (TGridPaneSide side : {TGridPaneSide::Left, TGridPaneSide::Center, TGridPaneSide::Right}) {
        const QAbstractItemView* pane = grid.pane(side);
        if (!pane)
            continue;
        const int screen = std::max(1, pane->viewport()->height() / std::max(1, grid.rowHeight()));
        for (int c : grid.paneColumns(side)) {
            const int lc = grid.layoutColumnOf(c);
            if (grid.captionless(c) || lc < 0 || layout->column(lc).widthByHand)
                continue;
            for (int row = 0; row < std::min(model->rowCount(), screen); ++row) {
                const QModelIndex index = model->index(row, c);
                if (index.data(Qt::CheckStateRole).isValid())
                    continue;
                const QString text = index.data(Qt::DisplayRole).toString().section(u'\n', 0, 0);
                const int need = font.horizontalAdvance(text) + margin;
                const QRect cell = pane->visualRect(index);
                if (text.isEmpty() || need > limit || !cell.isValid())
                    continue;
                if (need - 4 > cell.width())
                    out << PlaceOf(grid) + QStringLiteral(": \"") + text + u'"';
            }
        }
    }
    return out;
}

// Row captions an inspector's caption column cuts.
inline QStringList CutInspectorCaptions(const TInspectorView& inspector)
{
    QStringList out;
    for (int id : inspector.visibleRowsInOrder())
        if (inspector.captionCut(id))
            out << PlaceOf(inspector) + QStringLiteral(": \"") + inspector.inspectorModel()->row(id).caption + u'"';
    return out;
}

// Names a shown folder tree cuts.
inline QStringList CutFolderNames(const TFolderTreeView& tree)
{
    QStringList out;
    if (!tree.isVisible())
        return out;
    const QAbstractItemModel* model = tree.model();
    for (QModelIndex index = model ? tree.indexAt(QPoint(1, 1)) : QModelIndex(); index.isValid();
         index = tree.indexBelow(index)) {
        const QRect cell = tree.visualRect(index);
        if (cell.top() > tree.viewport()->height())
            break;
        const QString name = index.data(Qt::DisplayRole).toString();
        if (cell.left() + tree.sizeHintForIndex(index).width() > tree.viewport()->width())
            out << PlaceOf(tree) + QStringLiteral(": \"") + name + u'"';
    }
    return out;
}

// Everything cut in what the window shows: a grid or inspector not shown
// (on another page, hidden for this record) has no width to judge.
inline QStringList CutTexts(const QWidget& window)
{
    QStringList out;
    for (const GridView* grid : window.findChildren<GridView*>()) {
        if (!grid->isVisible())
            continue;
        out << CutGridCaptions(*grid) << CutGridValues(*grid);
    }
    for (const TInspectorView* inspector : window.findChildren<TInspectorView*>())
        if (inspector->isVisible())
            out << CutInspectorCaptions(*inspector);
    for (const TFolderTreeView* tree : window.findChildren<TFolderTreeView*>())
        out << CutFolderNames(*tree);
    return out;
}

} // namespace zx::test
