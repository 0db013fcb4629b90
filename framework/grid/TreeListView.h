#pragma once

#include "framework/grid/GridView.h"
#include "framework/grid/TreeListModel.h"

#include <QSet>

class QTreeView;

namespace zx {

// A grid over the key/parent tree of a dataset: the folder trees (one sorted
// column, no header), field pickers (a second column, children loaded when a
// node opens) and grouping trees (nodes dragged onto other nodes).
//
// Opened nodes stay open, by key, when the rows are laid out anew (a row
// appended, a reload, loaded children).
class TTreeListView : public GridView {
    Q_OBJECT
public:
    explicit TTreeListView(QWidget* parent = nullptr);
    ~TTreeListView() override;

    void setTreeDataSet(TDataSet* dataSet, const QString& keyField, const QString& parentField);
    TTreeListModel* treeModel() const { return m_tree; }

    // Only the field's column, filling the width, without a header, its
    // nodes sorted by it.
    void setSingleColumn(const QString& fieldName);
    void setHeaderVisible(bool visible);
    bool headerVisible() const { return m_headerVisible; }

    // Nodes may be dragged onto other nodes and onto the empty space (the root).
    void setNodeDragDrop(bool on);

    // The view index (column 0) of the node with the key; invalid when none.
    QModelIndex indexOfKey(const TJValue& key) const;
    TJValue keyOf(const QModelIndex& viewIndex) const { return m_tree->keyOf(viewIndex); }
    bool isExpanded(const QModelIndex& viewIndex) const;
    // Keys of the open nodes.
    QSet<QString> expandedKeys() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    // Panes made anew (a new model or layout) get the tree's settings.
    void childEvent(QChildEvent* event) override;

private:
    // Settings of the panes that GridView makes anew with each model.
    void configurePanes();
    void fitSingleColumn();
    QTreeView* treePane() const;
    void rememberExpanded();
    void restoreExpanded();

    // Before the models: children are added while they are being made.
    bool m_configureQueued = false;
    TTreeListModel* m_tree = nullptr;
    DataSetModel* m_dataModel = nullptr;
    QString m_singleColumn;
    bool m_headerVisible = true;
    bool m_dragDrop = false;
    QSet<QString> m_expanded;
    QList<QMetaObject::Connection> m_paneConnections;
};

} // namespace zx
