#pragma once

#include "framework/grid/RebuildingProxyModel.h"
#include <QList>

#include <vector>

namespace zx {

// Groups the rows of a flat model by the values of one or more of its
// columns: a group row per value (ordered by value), nested per grouping
// column, the source rows under the last level in their own order. A group
// row shows "<value> | Записей: N" in its first column and nothing
// in the others. Without grouping columns the proxy is the flat source.
class GroupingProxyModel : public RebuildingProxyModel {
    Q_OBJECT
public:
    // The values a group row carries for views and footers.
    enum Roles {
        IsGroupRole = Qt::UserRole + 100, // bool
        GroupCountRole,                   // records under the group
        GroupValueRole,                   // the grouped value's text
        GroupLevelRole,                   // 0 for the outer grouping column
    };

    explicit GroupingProxyModel(QObject* parent = nullptr);

    void setGroupColumns(const QList<int>& columns);
    const QList<int>& groupColumns() const { return m_groupColumns; }
    // The role whose values order the groups (the display text when the
    // source gives nothing for it).
    void setGroupSortRole(int role);

    void setSourceModel(QAbstractItemModel* sourceModel) override;

    bool isGroup(const QModelIndex& index) const;
    // Group rows in depth-first order, column 0: what expand/collapse all walk.
    QModelIndexList groupIndexes() const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    QModelIndex sibling(int row, int column, const QModelIndex& idx) const override;

private:
    // Node 0 is the invisible root. A node's children are either groups (all
    // levels but the last) or source rows.
    struct Node {
        int parent = -1;
        int rowInParent = 0;
        int level = -1;
        int count = 0;
        QString value; // the grouped column's text
        QString text;
        std::vector<int> groups;
        std::vector<int> rows;
    };

    void rebuild() override;
    void sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) override;
    // The grouped values of the source row differ from its group's.
    bool groupValuesChanged(int sourceRow) const;
    bool leafLevel(int node) const { return m_nodes[size_t(node)].level + 1 >= int(m_groupColumns.size()); }
    int childCount(int node) const;
    // The node an index stands for, or -1 for a source row.
    int nodeOf(const QModelIndex& index) const;

    QList<int> m_groupColumns;
    int m_sortRole = Qt::UserRole + 1; // a dataset model's typed value
    std::vector<Node> m_nodes;
    // Per source row: the node it hangs under and its place there.
    std::vector<int> m_leafNode, m_leafRow;
};

} // namespace zx
