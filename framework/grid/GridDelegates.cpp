/*
 * Keeps one draw hook shared by a common delegate and the column delegates, and puts them on the
 * panes. The shared pointer to the hook doubles as a mark of ownership: a delegate still holding
 * it draws for this object. setColumn changes the panes it is given at once, while installOn
 * replays the common delegate and the recorded columns on a new pane.
 */
#include "framework/grid/GridDelegates.h"

#include "framework/grid/EditorDelegate.h"

#include <QAbstractItemView>

namespace zx {

GridDelegates::GridDelegates(QObject* owner, TGridCellDrawHook rules, int rowHeight)
    : m_owner(owner)
    , m_rules(std::make_shared<TGridCellDrawHook>(std::move(rules)))
    , m_common(new TGridItemDelegate(owner))
{
    m_common->setDrawHook(m_rules);
    m_common->setRowHeight(rowHeight);
}

GridDelegates::~GridDelegates()
{
    // A delegate that has since been given another hook keeps it; a null QPointer means the
    // delegate was deleted first.
    for (const QPointer<TGridItemDelegate>& d : std::as_const(m_columns))
        if (d && d->drawHook() == m_rules)
            d->setDrawHook(nullptr);
}

void GridDelegates::setColumn(int column, TGridItemDelegate* delegate, int rowHeight,
                              const QList<QAbstractItemView*>& panes)
{
    if (column < 0)
        return;
    if (QPointer<TGridItemDelegate> old = m_columns.value(column); old && old != delegate
        && old->drawHook() == m_rules)
        old->setDrawHook(nullptr);
    if (delegate) {
        // A delegate with a parent of its own keeps it and may die before the grid, which the
        // QPointer in m_columns then shows.
        if (!delegate->parent())
            delegate->setParent(m_owner);
        delegate->setDrawHook(m_rules);
        delegate->setRowHeight(rowHeight);
        m_columns.insert(column, delegate);
    } else {
        m_columns.remove(column);
    }
    auto* editor = qobject_cast<TEditorDelegate*>(delegate);
    for (QAbstractItemView* pane : panes) {
        if (!pane)
            continue;
        // With a null delegate Qt drops the column's own one and falls back to the pane's general
        // delegate.
        pane->setItemDelegateForColumn(column, delegate);
        // F8 and Enter on a cell that is not being edited are the editor's.
        if (editor)
            editor->installOn(pane);
    }
}

void GridDelegates::installOn(QAbstractItemView* pane) const
{
    pane->setItemDelegate(m_common);
    for (auto it = m_columns.cbegin(); it != m_columns.cend(); ++it)
        if (it.value()) {
            pane->setItemDelegateForColumn(it.key(), it.value());
            if (auto* editor = qobject_cast<TEditorDelegate*>(it.value().data()))
                editor->installOn(pane);
        }
}

void GridDelegates::setRowHeight(int height)
{
    m_common->setRowHeight(height);
    for (const QPointer<TGridItemDelegate>& delegate : std::as_const(m_columns))
        if (delegate)
            delegate->setRowHeight(height);
}

} // namespace zx
