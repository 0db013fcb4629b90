/*
 * Gives the table rows on screen heights of their own and takes them back. queue posts a single
 * fitShown to the event loop; that walks down from the top visible row, gets each height from
 * hookedHeight or fitted, and sets it in all shown panes alike. Rows that differ from the common
 * height are noted in m_sized, which is what reset works from, so the set has to be cleared when
 * the panes it speaks of are replaced. Tree mode is left out.
 */
#include "framework/grid/GridRowHeights.h"

#include "framework/grid/BandedHeaderView.h"
#include "framework/grid/GridItemDelegate.h"
#include "framework/grid/GridPanes.h"
#include "framework/grid/GridView.h"

#include <QHeaderView>
#include <QList>
#include <QTimer>

#include <algorithm>

namespace zx {

namespace {

constexpr TGridPaneSide kSides[] = {TGridPaneSide::Left, TGridPaneSide::Center, TGridPaneSide::Right};

} // namespace

GridRowHeights::GridRowHeights(GridView& view)
    : m_view(view)
{
}

void GridRowHeights::queue()
{
    if ((!m_view.rowAutoHeight() && !m_view.rowHeightHook()) || m_queued)
        return;
    m_queued = true;
    // The view is the timer's context, so the call is dropped if the view goes first; this object
    // belongs to the view.
    QTimer::singleShot(0, &m_view, [this] {
        // The flag falls before the work, so that a request raised by the resizing itself can post
        // another pass.
        m_queued = false;
        fitShown();
    });
}

void GridRowHeights::reset()
{
    if (m_sized.isEmpty())
        return;
    const int height = m_view.rowHeight();
    for (TGridPaneSide side : kSides) {
        auto* table = qobject_cast<QTableView*>(m_view.pane(side));
        if (!table || !table->model())
            continue;
        // Rows may have gone since they were measured, and numbers past the end have no section to
        // resize.
        const int rows = table->model()->rowCount();
        for (int row : std::as_const(m_sized))
            if (row < rows && table->verticalHeader()->sectionSize(row) != height)
                table->verticalHeader()->resizeSection(row, height);
    }
    m_sized.clear();
}

void GridRowHeights::fitShown()
{
    const QAbstractItemModel* model = m_view.viewModel();
    const bool hooked = bool(m_view.rowHeightHook());
    // Tested again here because the settings or the model may have changed between queue and the
    // timer.
    if ((!m_view.rowAutoHeight() && !hooked) || m_view.isTreeMode() || !model)
        return;
    QList<QTableView*> tables;
    QTableView* lead = nullptr;
    // The center pane is looked at first, so it leads whenever it qualifies; the leading pane's
    // viewport decides which rows count as shown.
    for (TGridPaneSide side : {TGridPaneSide::Center, TGridPaneSide::Left, TGridPaneSide::Right}) {
        auto* table = qobject_cast<QTableView*>(m_view.pane(side));
        if (!table || table->model() != model || table->isHidden())
            continue;
        tables << table;
        if (!lead)
            lead = table;
    }
    if (!lead)
        return;
    const int first = lead->rowAt(0);
    if (first < 0)
        return;
    const int rows = model->rowCount();
    const int bottom = lead->viewport()->height();
    const int common = m_view.rowHeight();
    // A text longer than the view would leave no room for its neighbours.
    const int cap = std::max(common, bottom);
    int y = lead->rowViewportPosition(first);
    // y adds up the new heights. In a viewport of 100 with heights 20, 60 and 30, rows start at 0,
    // 20 and 80, and the next would start at 110, so three rows are measured.
    for (int row = first; row < rows && y < bottom; ++row) {
        const int height = hooked ? hookedHeight(row) : fitted(row, cap);
        for (QTableView* table : std::as_const(tables))
            if (table->verticalHeader()->sectionSize(row) != height)
                table->verticalHeader()->resizeSection(row, height);
        if (height != common)
            m_sized.insert(row);
        y += height;
    }
}

int GridRowHeights::hookedHeight(int row) const
{
    const int asked = m_view.rowHeightHook()(m_view.dataSetRow(m_view.viewModel()->index(row, 0)));
    // Zero or less from the hook means the common height. A positive answer is taken as it is,
    // without padding or cap, and may be lower than the common height.
    return asked > 0 ? asked : m_view.rowHeight();
}

int GridRowHeights::fitted(int row, int cap) const
{
    const QAbstractItemModel* model = m_view.viewModel();
    int height = m_view.rowHeight();
    for (TGridPaneSide side : kSides) {
        auto* table = qobject_cast<GridTablePane*>(m_view.pane(side));
        if (!table || table->model() != model || table->isHidden())
            continue;
        const BandedHeaderView* header = m_view.header(side);
        for (int column : m_view.paneColumns(side)) {
            const int width = header->sectionSize(column);
            if (width <= 0)
                continue;
            const QModelIndex index = model->index(row, column);
            QStyleOptionViewItem option = table->cellOption(index);
            // The width is the one the text has to wrap in; the height here is just a starting
            // value.
            option.rect = QRect(0, 0, width, height);
            QAbstractItemDelegate* delegate = table->itemDelegateForIndex(index);
            const auto* own = qobject_cast<const TGridItemDelegate*>(delegate);
            const int needed = own ? own->fittedHeight(option, index)
                                   : delegate ? delegate->sizeHint(option, index).height() : 0;
            // Height starts at the common one and can only grow: at 22, a cell that needs 45
            // raises it to 45 + 6 = 51, and a cell that needs 10 leaves it alone.
            height = std::max(height, needed + kRowPadding);
            // Once the cap is reached no further column can change the result, so the rest are not
            // measured.
            if (height >= cap)
                return cap;
        }
    }
    return height;
}

} // namespace zx
