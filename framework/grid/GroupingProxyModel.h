#pragma once

#include "framework/grid/RebuildingProxyModel.h"
#include <QHash>
#include <QList>
#include <QPointer>

#include <vector>

namespace zx {

class DataSetModel;

// Groups the rows of a flat model by the values of one or more of its
// columns: a group row per value (ordered by value), nested per grouping
// column, the source rows under the last level in their own order. A group
// row shows "<value> | Записей: N" (or the value alone) in its first column and nothing
// in the others. Without grouping columns the proxy is the flat source.
//
// Inserted, removed and edited source rows are followed row by row (a row
// whose grouped value changed leaves its group and joins another; a group
// appears with its first row and goes with its last); only a reset or a new
// order of the source lays the groups out again. Over a DataSetModel the
// layout reads the dataset's columns directly, so grouping a large table
// costs a pass over its rows and a little per distinct value.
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
    // Whether a group row adds "| Записей: N" to its value (it does unless
    // told otherwise: a short fixed list reads better by its names alone).
    void setShowCount(bool on);
    bool showCount() const { return m_showCount; }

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
    // levels but the last) or source rows, ascending.
    struct Node {
        int parent = -1;
        int rowInParent = 0;
        int level = -1;
        int count = 0;   // source rows under the node
        QString value;   // the grouped column's text
        QVariant order;  // what orders the node among its siblings
        std::vector<int> groups;
        std::vector<int> rows;
        QHash<QString, int> groupOfValue;
    };

    void rebuild() override;
    void sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) override;
    void sourceRowsAboutToBeInserted(int first, int last) override;
    void sourceRowsInserted(int first, int last) override;
    void sourceRowsAboutToBeRemoved(int first, int last) override;
    void sourceRowsRemoved(int first, int last) override;

    // Splits the rows of a node into groups by the column of the next level;
    // the new groups are added to next.
    void splitNode(int nodeId, std::vector<int>& next);
    QString groupText(int sourceRow, int level) const;
    QVariant groupOrder(int sourceRow, int level, const QString& text) const;
    // Puts a mapped-out source row into its group (making the groups it
    // needs), or takes it out (dropping the groups it leaves empty), with the
    // proxy's insert and remove signals.
    // New groups from level down to the leaf group for the row, under node;
    // returns the leaf group, top is the outermost new one (not yet attached).
    int makeGroupChain(int node, int level, int sourceRow, const QString& text, int count, int& top);
    // Takes the group out of its parent with the view told; leavingRow, when
    // not -1, is the source row that no longer sits in any group.
    void removeGroup(int group, int leavingRow);
    void placeRow(int sourceRow);
    void unplaceRow(int sourceRow);
    // Moves a placed row to the group its values now name.
    void regroupRow(int sourceRow);
    // The source row is the dataset's record in edit or insert.
    bool beingEdited(int sourceRow) const;
    int allocNode();
    void countChanged(int node, int delta);
    int insertPosition(int parentNode, const QVariant& order) const;
    void attachGroup(int parentNode, int node, int position);
    void dropNode(int node);
    QModelIndex indexOfNode(int node) const;
    // The grouped values of the source row differ from its group's.
    bool groupValuesChanged(int sourceRow) const;
    bool leafLevel(int node) const { return m_nodes[size_t(node)].level + 1 >= int(m_groupColumns.size()); }
    int childCount(int node) const;
    // The node an index stands for, or -1 for a source row.
    int nodeOf(const QModelIndex& index) const;

    QPointer<DataSetModel> m_model;
    QList<int> m_groupColumns;
    bool m_showCount = true;
    int m_sortRole = Qt::UserRole + 1; // a dataset model's typed value
    std::vector<Node> m_nodes;
    std::vector<int> m_freeNodes;
    // Per source row: the node it hangs under (-1 while mapped out) and its
    // place there.
    std::vector<int> m_leafNode, m_leafRow;
};

} // namespace zx
