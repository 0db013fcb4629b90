#pragma once

#include "framework/grid/GridItemDelegate.h"

#include <QHash>
#include <QList>
#include <QPointer>

#include <memory>

class QAbstractItemView;
class QObject;

namespace zx {

// The delegates a grid's panes draw and edit with: a common one and one for
// each column that has an editor of its own, all drawing under the grid's
// rules at the grid's row height, and set on every pane the grid builds.
class GridDelegates {
public:
    // owner: the grid, which parents the common delegate and any column
    // delegate that comes without a parent.
    GridDelegates(QObject* owner, TGridCellDrawHook rules, int rowHeight);
    // Column delegates that outlive the grid must not call into it.
    ~GridDelegates();
    GridDelegates(const GridDelegates&) = delete;
    GridDelegates& operator=(const GridDelegates&) = delete;

    TGridItemDelegate* common() const { return m_common; }
    TGridItemDelegate* column(int column) const { return m_columns.value(column); }
    // Null gives the column back to the common delegate; the panes the grid
    // has now take the change.
    void setColumn(int column, TGridItemDelegate* delegate, int rowHeight, const QList<QAbstractItemView*>& panes);
    // A pane just built.
    void installOn(QAbstractItemView* pane) const;
    void setRowHeight(int height);

private:
    QObject* m_owner = nullptr;
    std::shared_ptr<TGridCellDrawHook> m_rules;
    TGridItemDelegate* m_common = nullptr;
    QHash<int, QPointer<TGridItemDelegate>> m_columns;
};

} // namespace zx
