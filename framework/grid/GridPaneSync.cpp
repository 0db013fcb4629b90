/*
 * Mirrors scrolling and expansion between up to three views by way of two re-entrancy flags. A
 * scroll of a pane or of the grid's vertical bar ends in syncVertical, which copies the value to
 * the panes and the bar under m_scrolling; a node opened or closed in one tree ends in
 * syncExpansion, which repeats it in the others under m_expanding. When the range of a pane's own
 * bar changes, updateScrollBars works out the grid's bars again. Both bars must exist before
 * construction, and there is nothing to mirror until setPanes has run.
 */
#include "framework/grid/GridPaneSync.h"

#include <QAbstractItemView>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTreeView>

#include <algorithm>

namespace zx {

GridPaneSync::GridPaneSync(QScrollBar* vertical, QScrollBar* horizontal, QObject* parent)
    : QObject(parent)
    , m_vbar(vertical)
    , m_hbar(horizontal)
{
    connect(m_vbar, &QScrollBar::valueChanged, this, &GridPaneSync::syncVertical);
    connect(m_hbar, &QScrollBar::valueChanged, this, [this](int value) {
        // The slot is null until setPanes has run, and again once the pane has been destroyed,
        // since m_panes holds guarded pointers.
        if (QAbstractItemView* center = m_panes[1])
            center->horizontalScrollBar()->setValue(value);
    });
}

void GridPaneSync::setPanes(QAbstractItemView* left, QAbstractItemView* center, QAbstractItemView* right)
{
    m_panes[0] = left;
    m_panes[1] = center;
    m_panes[2] = right;
    for (QAbstractItemView* view : {left, center, right}) {
        if (!view)
            continue;
        if (auto* tree = qobject_cast<QTreeView*>(view)) {
            connect(tree, &QTreeView::expanded, this,
                    [this, tree](const QModelIndex& index) { syncExpansion(tree, index, true); });
            connect(tree, &QTreeView::collapsed, this,
                    [this, tree](const QModelIndex& index) { syncExpansion(tree, index, false); });
        }
        QScrollBar* vbar = view->verticalScrollBar();
        connect(vbar, &QScrollBar::valueChanged, this, &GridPaneSync::syncVertical);
        connect(vbar, &QScrollBar::rangeChanged, this, &GridPaneSync::updateScrollBars);
    }
    if (center) {
        QScrollBar* hbar = center->horizontalScrollBar();
        connect(hbar, &QScrollBar::rangeChanged, this, &GridPaneSync::updateScrollBars);
        // The two horizontal bars set each other without a flag: a bar given the value it already
        // holds emits nothing, so the exchange ends by itself.
        connect(hbar, &QScrollBar::valueChanged, this, [this](int value) {
            m_hbar->setValue(value);
            emit horizontalScrolled();
        });
    }
}

void GridPaneSync::stop()
{
    // The scoped guards below put back the value they found, so once both flags are up here no
    // later call lowers them.
    m_scrolling = true;
    m_expanding = true;
}

void GridPaneSync::syncVertical(int value)
{
    emit verticalScrolled();
    if (m_scrolling)
        return;
    // Each setValue below makes a pane's bar report its change to this same slot; the raised flag
    // turns those calls back after they have emitted verticalScrolled.
    const QScopedValueRollback<bool> syncing(m_scrolling, true);
    for (QAbstractItemView* view : m_panes)
        if (view)
            view->verticalScrollBar()->setValue(value);
    m_vbar->setValue(value);
}

void GridPaneSync::updateScrollBars()
{
    int maximum = 0, page = 1, step = 1;
    for (const QAbstractItemView* view : m_panes) {
        if (!view || view->isHidden())
            continue;
        const QScrollBar* bar = view->verticalScrollBar();
        // Panes of unequal height differ in range: with maxima of 40 and 42 the grid's bar goes to
        // 42, and the first pane stays at 40 for the last two steps.
        maximum = std::max(maximum, bar->maximum());
        page = std::max(page, bar->pageStep());
        step = bar->singleStep();
    }
    {
        // A shrinking range can pull the bar's value down and make it emit; with the flag up that
        // value is not pushed back into the panes.
        const QScopedValueRollback<bool> syncing(m_scrolling, true);
        m_vbar->setRange(0, maximum);
        m_vbar->setPageStep(page);
        m_vbar->setSingleStep(step);
        // As the horizontal bar: a list that fits shows no bar, and its
        // columns get the room.
        m_vbar->setVisible(maximum > 0);
    }
    if (const QAbstractItemView* center = m_panes[1]) {
        const QScrollBar* bar = center->horizontalScrollBar();
        m_hbar->setRange(bar->minimum(), bar->maximum());
        m_hbar->setPageStep(bar->pageStep());
        m_hbar->setSingleStep(bar->singleStep());
        // The value goes in after the range, because a bar clamps what it is given to the range it
        // has at that moment.
        m_hbar->setValue(bar->value());
        m_hbar->setVisible(bar->maximum() > 0);
    }
}

void GridPaneSync::syncExpansion(const QTreeView* from, const QModelIndex& index, bool expanded)
{
    if (m_expanding)
        return;
    // Opening a node in another tree makes that tree emit in turn, which would come back here for
    // every pane.
    const QScopedValueRollback<bool> syncing(m_expanding, true);
    for (QAbstractItemView* view : m_panes)
        if (auto* tree = qobject_cast<QTreeView*>(view); tree && tree != from)
            tree->setExpanded(index, expanded);
}

void GridPaneSync::setExpanded(const QModelIndex& index, bool expanded)
{
    const QScopedValueRollback<bool> syncing(m_expanding, true);
    for (QAbstractItemView* view : m_panes)
        if (auto* tree = qobject_cast<QTreeView*>(view))
            tree->setExpanded(index, expanded);
}

void GridPaneSync::expandAll()
{
    const QScopedValueRollback<bool> syncing(m_expanding, true);
    for (QAbstractItemView* view : m_panes)
        if (auto* tree = qobject_cast<QTreeView*>(view))
            tree->expandAll();
}

void GridPaneSync::collapseAll()
{
    const QScopedValueRollback<bool> syncing(m_expanding, true);
    for (QAbstractItemView* view : m_panes)
        if (auto* tree = qobject_cast<QTreeView*>(view))
            tree->collapseAll();
}

} // namespace zx
