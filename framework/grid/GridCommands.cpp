#include "framework/grid/GridCommands.h"

#include "framework/grid/BandedHeaderView.h"
#include "framework/grid/ButtonEdit.h"
#include "framework/grid/ExportFile.h"
#include "framework/grid/GridColumnWidths.h"
#include "framework/grid/GridExport.h"
#include "framework/grid/GridHelpers.h"
#include "framework/grid/GridView.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QTreeView>

#include <algorithm>
#include <vector>

namespace zx {

namespace {

bool isTreeList(const GridView& view)
{
    return view.layoutModel() && view.layoutModel()->isTreeList;
}

// An open editor keeps what was typed: its value goes into the model first.
void closeEditors(GridView& view)
{
    for (TGridPaneSide side : {TGridPaneSide::Left, TGridPaneSide::Center, TGridPaneSide::Right}) {
        QAbstractItemView* pane = view.pane(side);
        if (!pane)
            continue;
        if (QWidget* editor = pane->indexWidget(pane->currentIndex())) {
            if (QAbstractItemDelegate* d = pane->itemDelegateForIndex(pane->currentIndex())) {
                emit d->commitData(editor);
                emit d->closeEditor(editor, QAbstractItemDelegate::NoHint);
            }
        }
    }
}

} // namespace

TExportTable ExportTableOf(const GridView& view)
{
    const QAbstractItemModel* model = view.viewModel();
    TExportTable table = view.layoutModel() ? TExportTable(model, *view.layoutModel()) : TExportTable(model);
    if (view.isTreeMode()) {
        const auto* tree = qobject_cast<const QTreeView*>(view.pane(TGridPaneSide::Center));
        if (tree)
            table.isExpanded = [tree](const QModelIndex& index) { return tree->isExpanded(index.siblingAtColumn(0)); };
    }
    if (view.footerVisible())
        table.setFooter([&view](int column) { return view.footerText(column); });
    return table;
}

void CopyGridView(const GridView& view)
{
    if (isTreeList(view))
        CopyTreeListToClipboard(ExportTableOf(view));
    else
        CopyGridToClipboard(ExportTableOf(view));
}

QString SaveGridView(const GridView& view, QWidget* dialogParent)
{
    const QString name = AskExportFileName(dialogParent);
    if (name.isEmpty())
        return {};
    return SaveExportTable(ExportTableOf(view), name, view.windowTitle());
}

namespace {

TBestFitInput fitInputOf(const GridView& view, int lc, int column)
{
    const QAbstractItemModel* model = view.model();
    TBestFitInput in = BestFitInputOf(*view.layoutModel(), lc, model);
    in.modelColumn = column;
    in.cellFont = QFontMetrics(view.font());
    QFont headerFont = view.font();
    if (BandedHeaderView* header = view.header(TGridPaneSide::Center))
        headerFont = header->font();
    in.headerFont = QFontMetrics(headerFont);
    if (in.caption.isEmpty())
        in.caption = model->headerData(column, Qt::Horizontal).toString();
    in.buttonWidth = TButtonEdit::buttonWidth();
    return in;
}

} // namespace

void BestFitColumn(GridView& view, int column)
{
    GridLayoutModel* layout = view.layoutModel();
    const QAbstractItemModel* model = view.model();
    if (!layout || !model)
        return;
    if (column < 0) {
        const QModelIndex current = view.selectionModel() ? view.selectionModel()->currentIndex() : QModelIndex();
        if (!current.isValid())
            return;
        column = current.column();
    }
    const int lc = view.layoutColumnOf(column);
    if (lc < 0 || !layout->column(lc).sizable)
        return;
    closeEditors(view);
    TBestFitInput in = fitInputOf(view, lc, column);
    if (view.footerVisible())
        in.footerText = view.footerText(column);
    const std::vector<GridColumnWidths::TRowFont> ownFont =
        GridColumnWidths::ownFontRows(view, SampleRows(model->rowCount(), in.sampleRows));
    const int ownFontCells = GridColumnWidths::ownFontWidth(view, ownFont, column, in.cellMargin);
    layout->column(lc).width =
        std::max(BestFitWidth(in), ownFontCells > 0 ? ownFontCells + in.buttonCount * in.buttonWidth : 0);
    view.applyLayout();
}

int CellTextMargin(const QWidget& view)
{
    return GridColumnWidths::cellTextMargin(view);
}

void FitColumnsToSample(GridView& view, int limit)
{
    view.fitColumnsToRows(limit);
}

void BestFitColumns(GridView& view)
{
    const QAbstractItemModel* model = view.model();
    if (!model)
        return;
    // One repaint at the end, as for a single column.
    view.setUpdatesEnabled(false);
    for (int c = 0; c < model->columnCount(); ++c)
        BestFitColumn(view, c);
    view.setUpdatesEnabled(true);
}

bool StretchColumnsToWidth(GridView& view)
{
    return view.stretchColumnsToWidth();
}

void ShowAllGridColumns(GridView& view)
{
    if (GridLayoutModel* layout = view.layoutModel()) {
        ShowAllColumns(*layout);
        view.applyLayout();
    }
}

} // namespace zx
