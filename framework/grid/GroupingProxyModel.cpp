#include "framework/grid/GroupingProxyModel.h"

#include "core/data/Field.h"

#include <QHash>

#include <algorithm>
#include <numeric>

namespace zx {

namespace {

// Numbers before texts, numbers by value, texts by their natural order; an
// empty value first, as a grid sorts it.
bool lessValue(const QVariant& a, const QVariant& b)
{
    const bool an = a.isNull() || (a.typeId() == QMetaType::QString && a.toString().isEmpty());
    const bool bn = b.isNull() || (b.typeId() == QMetaType::QString && b.toString().isEmpty());
    if (an || bn)
        return an && !bn;
    const QPartialOrdering order = QVariant::compare(a, b);
    if (order == QPartialOrdering::Less)
        return true;
    if (order == QPartialOrdering::Greater || order == QPartialOrdering::Equivalent)
        return false;
    return a.toString() < b.toString();
}

} // namespace

GroupingProxyModel::GroupingProxyModel(QObject* parent) : RebuildingProxyModel(parent)
{
    m_nodes.resize(1);
}

void GroupingProxyModel::setGroupColumns(const QList<int>& columns)
{
    if (columns == m_groupColumns)
        return;
    beginResetModel();
    m_groupColumns = columns;
    rebuild();
    endResetModel();
}

void GroupingProxyModel::setGroupSortRole(int role)
{
    beginResetModel();
    m_sortRole = role;
    rebuild();
    endResetModel();
}

void GroupingProxyModel::setSourceModel(QAbstractItemModel* sourceModel)
{
    RebuildingProxyModel::setSourceModel(sourceModel);
}

void GroupingProxyModel::rebuild()
{
    m_nodes.clear();
    m_nodes.resize(1);
    m_leafNode.clear();
    m_leafRow.clear();
    QAbstractItemModel* src = sourceModel();
    const int rows = src ? src->rowCount() : 0;
    const int columns = src ? src->columnCount() : 0;
    QList<int> groupColumns;
    for (int c : m_groupColumns)
        if (c >= 0 && c < columns)
            groupColumns.append(c);
    if (groupColumns.size() != m_groupColumns.size())
        m_groupColumns = groupColumns; // a column that went away groups nothing
    m_leafNode.assign(size_t(rows), 0);
    m_leafRow.assign(size_t(rows), 0);
    m_nodes[0].count = rows;
    if (m_groupColumns.isEmpty()) {
        m_nodes[0].rows.resize(size_t(rows));
        std::iota(m_nodes[0].rows.begin(), m_nodes[0].rows.end(), 0);
        for (int r = 0; r < rows; ++r)
            m_leafRow[size_t(r)] = r;
        return;
    }

    // Split level by level: each node's rows are distributed over child
    // groups keyed by the column's text, then the groups are ordered by value.
    std::vector<int> pending{0};
    m_nodes[0].rows.resize(size_t(rows));
    std::iota(m_nodes[0].rows.begin(), m_nodes[0].rows.end(), 0);
    for (int level = 0; level < m_groupColumns.size(); ++level) {
        const int column = m_groupColumns[level];
        std::vector<int> next;
        for (int nodeId : pending) {
            std::vector<int> rowsOfNode = std::move(m_nodes[size_t(nodeId)].rows);
            m_nodes[size_t(nodeId)].rows.clear();
            QHash<QString, int> groupOf;
            std::vector<QVariant> sortValues;
            std::vector<int> made;
            for (int r : rowsOfNode) {
                const QModelIndex at = src->index(r, column);
                const QString text = src->data(at, Qt::DisplayRole).toString();
                auto it = groupOf.find(text);
                if (it == groupOf.end()) {
                    Node node;
                    node.parent = nodeId;
                    node.level = level;
                    node.value = text;
                    m_nodes.push_back(std::move(node));
                    const int id = int(m_nodes.size()) - 1;
                    it = groupOf.insert(text, id);
                    made.push_back(id);
                    QVariant v = src->data(at, m_sortRole);
                    sortValues.push_back(v.isValid() ? v : QVariant(text));
                }
                m_nodes[size_t(it.value())].rows.push_back(r);
            }
            std::vector<size_t> order(made.size());
            std::iota(order.begin(), order.end(), 0);
            std::stable_sort(order.begin(), order.end(),
                             [&](size_t a, size_t b) { return lessValue(sortValues[a], sortValues[b]); });
            auto& groups = m_nodes[size_t(nodeId)].groups;
            groups.reserve(made.size());
            for (size_t i : order) {
                const int id = made[i];
                Node& node = m_nodes[size_t(id)];
                node.rowInParent = int(groups.size());
                node.count = int(node.rows.size());
                node.text = node.value + QStringLiteral(" | Записей: ")
                            + FormatFloat(QStringLiteral("###,###,##0"), node.count);
                groups.push_back(id);
                next.push_back(id);
            }
        }
        pending = std::move(next);
    }
    for (int nodeId : pending) {
        const auto& leafRows = m_nodes[size_t(nodeId)].rows;
        for (size_t i = 0; i < leafRows.size(); ++i) {
            m_leafNode[size_t(leafRows[i])] = nodeId;
            m_leafRow[size_t(leafRows[i])] = int(i);
        }
    }
}

void GroupingProxyModel::sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                           const QList<int>& roles)
{
    if (resetting() || !topLeft.isValid())
        return;
    // A changed grouped value moves the row to another group.
    bool grouped = false;
    for (int c : m_groupColumns)
        grouped = grouped || (c >= topLeft.column() && c <= bottomRight.column());
    for (int r = topLeft.row(); grouped && r <= bottomRight.row(); ++r) {
        if (groupValuesChanged(r)) {
            beginResetModel();
            rebuild();
            endResetModel();
            return;
        }
    }
    for (int r = topLeft.row(); r <= bottomRight.row(); ++r) {
        const QModelIndex first = mapFromSource(sourceModel()->index(r, topLeft.column()));
        const QModelIndex last = mapFromSource(sourceModel()->index(r, bottomRight.column()));
        if (first.isValid() && last.isValid())
            emit dataChanged(first, last, roles);
    }
}

bool GroupingProxyModel::groupValuesChanged(int sourceRow) const
{
    if (sourceRow < 0 || sourceRow >= int(m_leafNode.size()))
        return true;
    for (int node = m_leafNode[size_t(sourceRow)]; node > 0; node = m_nodes[size_t(node)].parent) {
        const Node& n = m_nodes[size_t(node)];
        const QModelIndex at = sourceModel()->index(sourceRow, m_groupColumns[n.level]);
        if (at.data(Qt::DisplayRole).toString() != n.value)
            return true;
    }
    return false;
}

int GroupingProxyModel::childCount(int node) const
{
    const Node& n = m_nodes[size_t(node)];
    return leafLevel(node) ? int(n.rows.size()) : int(n.groups.size());
}

int GroupingProxyModel::nodeOf(const QModelIndex& index) const
{
    if (!index.isValid())
        return 0;
    const int parentNode = int(index.internalId());
    if (parentNode >= int(m_nodes.size()) || leafLevel(parentNode))
        return -1;
    const auto& groups = m_nodes[size_t(parentNode)].groups;
    return index.row() < int(groups.size()) ? groups[size_t(index.row())] : -1;
}

bool GroupingProxyModel::isGroup(const QModelIndex& index) const
{
    return index.isValid() && index.model() == this && nodeOf(index) > 0;
}

QModelIndexList GroupingProxyModel::groupIndexes() const
{
    QModelIndexList out;
    std::vector<std::pair<int, QModelIndex>> stack{{0, QModelIndex()}};
    while (!stack.empty()) {
        auto [node, at] = stack.back();
        stack.pop_back();
        if (node > 0)
            out.append(at);
        if (leafLevel(node))
            continue;
        const auto& groups = m_nodes[size_t(node)].groups;
        for (size_t i = groups.size(); i-- > 0;) {
            const QModelIndex child = createIndex(int(i), 0, quintptr(node));
            stack.emplace_back(groups[i], child);
        }
    }
    return out;
}

QModelIndex GroupingProxyModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= columnCount(parent))
        return {};
    const int node = nodeOf(parent);
    if (node < 0 || (parent.isValid() && parent.column() != 0) || row >= childCount(node))
        return {};
    return createIndex(row, column, quintptr(node));
}

QModelIndex GroupingProxyModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    const int node = int(child.internalId());
    if (node <= 0 || node >= int(m_nodes.size()))
        return {};
    const Node& n = m_nodes[size_t(node)];
    return createIndex(n.rowInParent, 0, quintptr(n.parent));
}

int GroupingProxyModel::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    const int node = nodeOf(parent);
    return node < 0 ? 0 : childCount(node);
}

int GroupingProxyModel::columnCount(const QModelIndex& /*parent*/) const
{
    return sourceModel() ? sourceModel()->columnCount() : 0;
}

bool GroupingProxyModel::hasChildren(const QModelIndex& parent) const
{
    return rowCount(parent) > 0;
}

QVariant GroupingProxyModel::data(const QModelIndex& index, int role) const
{
    const int node = nodeOf(index);
    if (node <= 0)
        return QAbstractProxyModel::data(index, role);
    const Node& n = m_nodes[size_t(node)];
    switch (role) {
    case Qt::DisplayRole:
        return index.column() == 0 ? QVariant(n.text) : QVariant();
    case IsGroupRole:
        return true;
    case GroupCountRole:
        return n.count;
    case GroupLevelRole:
        return n.level;
    case GroupValueRole:
        return n.value;
    default:
        return {};
    }
}

Qt::ItemFlags GroupingProxyModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    if (nodeOf(index) > 0)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    Qt::ItemFlags f = QAbstractProxyModel::flags(index);
    return f | Qt::ItemNeverHasChildren;
}

QModelIndex GroupingProxyModel::mapToSource(const QModelIndex& proxyIndex) const
{
    if (!proxyIndex.isValid() || !sourceModel() || proxyIndex.model() != this)
        return {};
    const int parentNode = int(proxyIndex.internalId());
    if (parentNode >= int(m_nodes.size()) || !leafLevel(parentNode))
        return {};
    const auto& rows = m_nodes[size_t(parentNode)].rows;
    if (proxyIndex.row() >= int(rows.size()))
        return {};
    return sourceModel()->index(rows[size_t(proxyIndex.row())], proxyIndex.column());
}

QModelIndex GroupingProxyModel::mapFromSource(const QModelIndex& sourceIndex) const
{
    if (!sourceIndex.isValid() || sourceIndex.row() >= int(m_leafNode.size()))
        return {};
    const int r = sourceIndex.row();
    return createIndex(m_leafRow[size_t(r)], sourceIndex.column(), quintptr(m_leafNode[size_t(r)]));
}

QModelIndex GroupingProxyModel::sibling(int row, int column, const QModelIndex& idx) const
{
    return idx.isValid() ? index(row, column, idx.parent()) : QModelIndex();
}

} // namespace zx
