#include "framework/grid/GridColumnWidths.h"

#include "framework/grid/GridHelpers.h"
#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/GridView.h"

#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QFontMetrics>
#include <QSet>
#include <QStyle>
#include <QTimer>

#include <algorithm>

namespace zx {

namespace {

constexpr int kSampleHead = 50;
constexpr int kSampleTail = 50;
constexpr int kSampleMiddle = 100;
constexpr int kMaxFitWidth = 400;

} // namespace

GridColumnWidths::GridColumnWidths(GridView& view)
    : m_view(view)
{
}

std::vector<int> GridColumnWidths::sampleRows(int rowCount)
{
    std::vector<int> rows;
    if (rowCount <= 0)
        return rows;
    const int head = std::min(rowCount, kSampleHead);
    for (int r = 0; r < head; ++r)
        rows.push_back(r);
    const int tailStart = std::max(head, rowCount - kSampleTail);
    const int middle = tailStart - head;
    if (middle > 0) {
        const int step = std::max(1, middle / kSampleMiddle);
        for (int r = head; r < tailStart && int(rows.size()) < head + kSampleMiddle; r += step)
            rows.push_back(r);
    }
    for (int r = tailStart; r < rowCount; ++r)
        rows.push_back(r);
    return rows;
}

int GridColumnWidths::sampleWidth(int column) const
{
    const QAbstractItemModel* model = m_view.model();
    if (!model || column < 0 || column >= model->columnCount())
        return 64;
    const QFontMetrics fm(m_view.font());
    int width = fm.horizontalAdvance(model->headerData(column, Qt::Horizontal).toString()) + 24;
    // Shaping a text is most of what sizing a column costs, and a column's
    // sample repeats its values (states, places, dates): each once.
    QSet<QString> measured;
    for (int row : sampleRows(model->rowCount())) {
        const QModelIndex index = model->index(row, column);
        const QString text = index.data(Qt::DisplayRole).toString();
        if (!measured.contains(text)) {
            measured.insert(text);
            width = std::max(width, fm.horizontalAdvance(text) + 12);
        }
        if (index.data(Qt::CheckStateRole).isValid())
            width = std::max(width, m_view.style()->pixelMetric(QStyle::PM_IndicatorWidth) + 12);
    }
    return std::clamp(width, 24, kMaxFitWidth);
}

void GridColumnWidths::queueStretch()
{
    if (!m_view.columnAutoWidth() || m_queued)
        return;
    m_queued = true;
    QTimer::singleShot(0, &m_view, [this] {
        m_queued = false;
        if (m_view.columnAutoWidth() && m_view.isVisible())
            stretch();
    });
}

bool GridColumnWidths::stretch()
{
    GridLayoutModel* layout = m_view.layoutModel();
    if (!layout)
        return false;
    std::vector<int> layoutColumns, widths;
    int available = 0;
    int visible = 0;
    for (TGridPaneSide side : {TGridPaneSide::Left, TGridPaneSide::Center, TGridPaneSide::Right}) {
        QAbstractItemView* view = m_view.pane(side);
        const QList<int> shown = m_view.paneColumns(side);
        if (!view || shown.isEmpty())
            continue;
        available += view->viewport()->width();
        for (int c : shown) {
            const int lc = m_view.layoutColumnOf(c);
            if (lc < 0 || !layout->column(lc).visible)
                continue;
            ++visible;
            // A column of fixed width counts, but keeps its width.
            if (!layout->column(lc).sizable) {
                available -= layout->column(lc).width;
                continue;
            }
            layoutColumns.push_back(lc);
            widths.push_back(layout->column(lc).width);
        }
    }
    if (layoutColumns.empty() || !(m_view.columnsFitWidth() || StretchesColumns(visible)) || available <= 0)
        return false;
    const std::vector<int> stretched = StretchedWidths(widths, available);
    for (size_t i = 0; i < layoutColumns.size(); ++i)
        layout->column(layoutColumns[i]).width = stretched[i];
    m_view.applyLayout();
    return true;
}

} // namespace zx
