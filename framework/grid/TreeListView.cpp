#include "framework/grid/TreeListView.h"

#include "framework/grid/BandedHeaderView.h"
#include "framework/grid/DataSetModel.h"

#include <QChildEvent>
#include <QHeaderView>
#include <QTimer>
#include <QTreeView>

#include <utility>

namespace zx {

TTreeListView::TTreeListView(QWidget* parent)
    : GridView(parent)
{
    m_tree = new TTreeListModel(this);
    m_dataModel = new DataSetModel(this);
    // Before any pane hears of the reset; the panes reopen nodes after they
    // have been reset themselves (configurePanes).
    connect(m_tree, &QAbstractItemModel::modelAboutToBeReset, this, &TTreeListView::rememberExpanded);
    // GridView asks a layout of its own to be a tree list when it is given one;
    // without one the grouping machinery stays out of the tree anyway.
    setGroupPanelVisible(false);
}

TTreeListView::~TTreeListView()
{
    for (const QMetaObject::Connection& c : std::as_const(m_paneConnections))
        disconnect(c);
    disconnect(m_tree, nullptr, this, nullptr);
}

void TTreeListView::setTreeDataSet(TDataSet* dataSet, const QString& keyField, const QString& parentField)
{
    setModel(nullptr);
    m_tree->setSourceModel(nullptr);
    m_dataModel->setDataSet(dataSet);
    m_tree->setFields(keyField, parentField);
    m_tree->setSourceModel(m_dataModel);
    m_expanded.clear();
    setModel(m_tree);
    if (GridLayoutModel* layout = layoutModel())
        layout->isTreeList = true;
    configurePanes();
}

QTreeView* TTreeListView::treePane() const
{
    // The leftmost pane shown draws the tree.
    for (TGridPaneSide side : {TGridPaneSide::Left, TGridPaneSide::Center})
        if (auto* view = qobject_cast<QTreeView*>(pane(side)); view && view->model() && view->isVisibleTo(this))
            return view;
    return qobject_cast<QTreeView*>(pane(TGridPaneSide::Center));
}

void TTreeListView::configurePanes()
{
    if (!m_tree)
        return;
    for (const QMetaObject::Connection& c : std::as_const(m_paneConnections))
        disconnect(c);
    m_paneConnections.clear();
    m_paneConnections << connect(m_tree, &QAbstractItemModel::modelReset, this, &TTreeListView::restoreExpanded);
    for (TGridPaneSide side : {TGridPaneSide::Left, TGridPaneSide::Center, TGridPaneSide::Right}) {
        auto* view = qobject_cast<QTreeView*>(pane(side));
        if (!view)
            continue;
        view->setHeaderHidden(!m_headerVisible);
        view->setDragEnabled(m_dragDrop);
        view->setAcceptDrops(m_dragDrop);
        view->setDropIndicatorShown(m_dragDrop);
        view->setDragDropMode(m_dragDrop ? QAbstractItemView::DragDrop : QAbstractItemView::NoDragDrop);
        view->setDefaultDropAction(Qt::MoveAction);
        // Some styles open a node without asking the model for more rows.
        m_paneConnections << connect(view, &QTreeView::expanded, this, [this](const QModelIndex& index) {
            if (index.model() == m_tree && m_tree->canFetchMore(index))
                m_tree->fetchMore(index);
        });
    }
    fitSingleColumn();
}

void TTreeListView::setHeaderVisible(bool visible)
{
    m_headerVisible = visible;
    configurePanes();
}

void TTreeListView::setNodeDragDrop(bool on)
{
    m_dragDrop = on;
    m_tree->setDragDropEnabled(on);
    configurePanes();
}

void TTreeListView::setSingleColumn(const QString& fieldName)
{
    m_singleColumn = fieldName;
    const int shown = columnOf(fieldName);
    if (!model() || shown < 0)
        return;
    for (int c = 0; c < model()->columnCount(); ++c)
        setColumnVisible(c, c == shown);
    m_headerVisible = false;
    sortByColumn(shown, TColumnSort::Ascending);
    configurePanes();
}

void TTreeListView::fitSingleColumn()
{
    if (m_singleColumn.isEmpty())
        return;
    const int shown = columnOf(m_singleColumn);
    QTreeView* view = treePane();
    if (shown < 0 || !view)
        return;
    const int lc = layoutColumnOf(shown);
    const int width = std::max(16, view->viewport()->width());
    if (GridLayoutModel* layout = layoutModel(); layout && lc >= 0 && layout->column(lc).width != width) {
        layout->column(lc).width = width;
        applyLayout();
    }
}

void TTreeListView::childEvent(QChildEvent* event)
{
    GridView::childEvent(event);
    // The child is not built yet when it is added: look at it once control
    // is back in the event loop.
    if (event->type() == QEvent::ChildAdded && !m_configureQueued) {
        m_configureQueued = true;
        QTimer::singleShot(0, this, [this] {
            m_configureQueued = false;
            configurePanes();
        });
    }
}

void TTreeListView::resizeEvent(QResizeEvent* event)
{
    GridView::resizeEvent(event);
    fitSingleColumn();
}

QModelIndex TTreeListView::indexOfKey(const TJValue& key) const
{
    return m_tree->indexOfKey(key);
}

bool TTreeListView::isExpanded(const QModelIndex& viewIndex) const
{
    QTreeView* view = treePane();
    return view && view->isExpanded(viewIndex.siblingAtColumn(0));
}

QSet<QString> TTreeListView::expandedKeys() const
{
    QSet<QString> keys;
    QTreeView* view = treePane();
    if (!view || view->model() != m_tree)
        return keys;
    // Only open nodes are walked into, so this costs what is on screen.
    QList<QModelIndex> pending{QModelIndex()};
    while (!pending.isEmpty()) {
        const QModelIndex parent = pending.takeLast();
        const int rows = m_tree->rowCount(parent);
        for (int r = 0; r < rows; ++r) {
            const QModelIndex child = m_tree->index(r, 0, parent);
            if (view->isExpanded(child)) {
                keys.insert(m_tree->keyTextOf(child));
                pending << child;
            }
        }
    }
    return keys;
}

void TTreeListView::rememberExpanded()
{
    m_expanded = expandedKeys();
}

void TTreeListView::restoreExpanded()
{
    if (m_expanded.isEmpty())
        return;
    const QSet<QString> keys = std::exchange(m_expanded, {});
    for (const QString& key : keys) {
        const QModelIndex index = m_tree->indexOfKeyText(key);
        if (index.isValid())
            setExpanded(index, true);
    }
}

} // namespace zx
