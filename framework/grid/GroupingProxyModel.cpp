/*
 * Turns a flat source into a tree of groups, one level per grouped column, rows being grouped by
 * the text they display. Node 0 is the root; nodes on the deepest level hold source row numbers,
 * the others hold ids of inner groups. m_leafNode and m_leafRow are the way back, from a source
 * row to its node and its place there, and must change together with the nodes. rebuild lays
 * everything out at once; afterwards source signals place, remove or move single rows. A model
 * index carries the node id of its parent, so ids must not change while a node lives.
 */
#include "framework/grid/GroupingProxyModel.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "framework/grid/DataSetModel.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace zx {

namespace {

// Numbers before texts, numbers by value, texts without regard to case (case
// only breaks ties); an empty value first, as a grid sorts it.
bool lessValue(const QVariant& a, const QVariant& b)
{
    // An empty string counts as null, and two empty values compare as equal because neither is
    // less.
    const bool an = a.isNull() || (a.typeId() == QMetaType::QString && a.toString().isEmpty());
    const bool bn = b.isNull() || (b.typeId() == QMetaType::QString && b.toString().isEmpty());
    if (an || bn)
        return an && !bn;
    if (a.typeId() == QMetaType::QString && b.typeId() == QMetaType::QString) {
        // "b" comes after "A" whatever the case, while "ABC" and "abc" tie and are then ordered by
        // their character codes, "ABC" first.
        const QString x = a.toString(), y = b.toString();
        const int c = x.compare(y, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : x < y;
    }
    // Values that QVariant cannot order, such as those of unlike types, fall through to a
    // comparison of their texts.
    const QPartialOrdering order = QVariant::compare(a, b);
    if (order == QPartialOrdering::Less)
        return true;
    if (order == QPartialOrdering::Greater || order == QPartialOrdering::Equivalent)
        return false;
    return a.toString() < b.toString();
}

// Spreads every bit of the key over the whole word. The table looks only at the low bits, so
// without this the integers 0, 256 and 512 would all start at the same slot of a 256-slot table.
uint64_t mix(uint64_t x)
{
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return x;
}

// The distinct stored values of one column over some records: an open
// addressing table of value classes, each named by its first record. Nothing
// is allocated per record, and a record's text is only hashed and compared in
// place.
class TDistinctValues {
public:
    explicit TDistinctValues(const TField& field) : m_field(field), m_class(field.storageClass())
    {
        // The size has to stay a power of two, because slots are found by masking with size - 1.
        m_table.assign(256, -1);
    }

    // The class of the record's value (Null is a class of its own).
    int classOf(int64_t rec)
    {
        // Nulls never enter the table; their class is remembered in m_null. Classes are numbered
        // 0, 1, 2 and on in the order they first appear, which splitNode relies on.
        if (m_field.isNullAt(rec)) {
            if (m_null < 0)
                m_null = add(rec, 0);
            return m_null;
        }
        const uint64_t h = hashOf(rec);
        size_t slot = size_t(h) & (m_table.size() - 1);
        // Linear probing ends because the table is kept at most half full, so a free slot is
        // always met.
        for (;;) {
            const int c = m_table[slot];
            if (c < 0)
                break;
            // The stored hash is compared first, so the field is read again only for a likely
            // match.
            if (m_hashes[size_t(c)] == h && same(m_records[size_t(c)], rec))
                return c;
            slot = (slot + 1) & (m_table.size() - 1);
        }
        const int c = add(rec, h);
        m_table[slot] = c;
        // The limit is half the slots: with 256 of them the 129th class makes 258 > 256 and
        // doubles the table to 512. The new class is already recorded, so grow places it as well.
        if (m_records.size() * 2 > m_table.size())
            grow();
        return c;
    }
    // A class made for a record read some other way (the one being edited).
    int extraClass(int64_t rec)
    {
        // Such a class is not put into the table, so classOf can never return it for another
        // record.
        m_extra.push_back(add(rec, 0));
        return m_extra.back();
    }
    size_t count() const { return m_records.size(); }

private:
    // Must agree with same: values that same calls equal need equal hashes. Doubles are therefore
    // hashed and compared by their bits, which makes 0.0 and -0.0 two classes; splitNode joins
    // classes later if they display alike.
    uint64_t hashOf(int64_t rec) const
    {
        switch (m_class) {
        case TStorageClass::Text:
            return mix(qHash(m_field.textAt(rec)));
        case TStorageClass::Int32:
        case TStorageClass::Int64:
            return mix(uint64_t(m_field.intAt(rec)));
        case TStorageClass::Double: {
            const double d = m_field.floatAt(rec);
            uint64_t bits = 0;
            std::memcpy(&bits, &d, sizeof bits);
            return mix(bits);
        }
        }
        return 0;
    }
    bool same(int64_t a, int64_t b) const
    {
        if (m_field.isNullAt(a))
            return false;
        switch (m_class) {
        case TStorageClass::Text:
            return m_field.textAt(a) == m_field.textAt(b);
        case TStorageClass::Int32:
        case TStorageClass::Int64:
            return m_field.intAt(a) == m_field.intAt(b);
        case TStorageClass::Double: {
            const double x = m_field.floatAt(a), y = m_field.floatAt(b);
            return std::memcmp(&x, &y, sizeof x) == 0;
        }
        }
        return false;
    }
    int add(int64_t rec, uint64_t h)
    {
        m_records.push_back(rec);
        m_hashes.push_back(h);
        return int(m_records.size()) - 1;
    }
    void grow()
    {
        m_table.assign(m_table.size() * 2, -1);
        for (size_t c = 0; c < m_records.size(); ++c) {
            // Null and extra classes were never in the table, and their hash of 0 is only a
            // filler. The rest are known to be distinct, so they are placed without comparing
            // values.
            if (int(c) == m_null || isExtra(c))
                continue;
            size_t slot = size_t(m_hashes[c]) & (m_table.size() - 1);
            while (m_table[slot] >= 0)
                slot = (slot + 1) & (m_table.size() - 1);
            m_table[slot] = int(c);
        }
    }
    bool isExtra(size_t c) const { return std::find(m_extra.begin(), m_extra.end(), int(c)) != m_extra.end(); }

    // Held by reference, so the field must outlive this object.
    const TField& m_field;
    TStorageClass m_class;
    std::vector<int> m_table;
    std::vector<int64_t> m_records;
    std::vector<uint64_t> m_hashes;
    std::vector<int> m_extra;
    int m_null = -1;
};

} // namespace

GroupingProxyModel::GroupingProxyModel(QObject* parent) : RebuildingProxyModel(parent)
{
    // The root exists from the start, so code that begins its walk at node 0 needs no check for an
    // empty model.
    m_nodes.resize(1);
}

void GroupingProxyModel::setGroupColumns(const QList<int>& columns)
{
    if (columns == m_groupColumns)
        return;
    m_groupColumns = columns;
    relayout();
}

void GroupingProxyModel::setGroupSortRole(int role)
{
    m_sortRole = role;
    relayout();
}

void GroupingProxyModel::setSourceModel(QAbstractItemModel* sourceModel)
{
    // Null for a source of another type; splitNode then groups by display text alone. It is set
    // before the base call so that whatever that call sets off sees the new model.
    m_model = qobject_cast<DataSetModel*>(sourceModel);
    RebuildingProxyModel::setSourceModel(sourceModel);
}

// ---- Laying the groups out ----------------------------------------------------------------

int GroupingProxyModel::allocNode()
{
    // Freed ids are used again, else the vector grows. Growing may move all nodes, so a reference
    // to a Node must not be held across this call; callers take theirs afterwards.
    if (!m_freeNodes.empty()) {
        const int id = m_freeNodes.back();
        m_freeNodes.pop_back();
        m_nodes[size_t(id)] = Node();
        return id;
    }
    m_nodes.emplace_back();
    return int(m_nodes.size()) - 1;
}

QString GroupingProxyModel::groupText(int sourceRow, int level) const
{
    // The displayed text is the identity of a group: rows with equal text share it even if their
    // stored values differ.
    QAbstractItemModel* src = sourceModel();
    return src->data(src->index(sourceRow, m_groupColumns[level]), Qt::DisplayRole).toString();
}

QVariant GroupingProxyModel::groupOrder(int sourceRow, int level, const QString& text) const
{
    QAbstractItemModel* src = sourceModel();
    // Groups are ordered by the value of the sort role, so that 9 can precede 10, and by their
    // text when the source gives nothing for that role.
    QVariant v = src->data(src->index(sourceRow, m_groupColumns[level]), m_sortRole);
    return v.isValid() ? v : QVariant(text);
}

void GroupingProxyModel::rebuild()
{
    m_nodes.clear();
    m_nodes.resize(1);
    m_freeNodes.clear();
    m_leafNode.clear();
    m_leafRow.clear();
    QAbstractItemModel* src = sourceModel();
    const int rows = src ? src->rowCount() : 0;
    const int columns = src ? src->columnCount() : 0;
    // Only columns the source still has are kept, since the level of a node is used as an index
    // into m_groupColumns and each entry must be readable.
    QList<int> groupColumns;
    for (int c : m_groupColumns)
        if (c >= 0 && c < columns)
            groupColumns.append(c);
    if (groupColumns.size() != m_groupColumns.size())
        m_groupColumns = groupColumns; // a column that went away groups nothing
    // Begins with the ungrouped layout: every row is a child of the root, at its own source
    // position. Without grouped columns this is already the result.
    m_leafNode.assign(size_t(rows), 0);
    m_leafRow.resize(size_t(rows));
    std::iota(m_leafRow.begin(), m_leafRow.end(), 0);
    m_nodes[0].count = rows;
    m_nodes[0].rows.resize(size_t(rows));
    std::iota(m_nodes[0].rows.begin(), m_nodes[0].rows.end(), 0);
    if (m_groupColumns.isEmpty())
        return;

    // Goes level by level. Each pass splits the nodes of the last one and collects the new groups,
    // so after the final pass pending holds just the deepest groups.
    std::vector<int> pending{0};
    for (int level = 0; level < m_groupColumns.size(); ++level) {
        std::vector<int> next;
        for (int nodeId : pending)
            splitNode(nodeId, next);
        pending = std::move(next);
    }
    // Records the way back for each row now that its final group is known, replacing the root
    // positions filled in above.
    for (int nodeId : pending) {
        const auto& leafRows = m_nodes[size_t(nodeId)].rows;
        for (size_t i = 0; i < leafRows.size(); ++i) {
            m_leafNode[size_t(leafRows[i])] = nodeId;
            m_leafRow[size_t(leafRows[i])] = int(i);
        }
    }
}

// Distributes a node's rows among new child groups and appends their ids to next in display order.
// Inner nodes keep no rows, which is why the list is moved out.
void GroupingProxyModel::splitNode(int nodeId, std::vector<int>& next)
{
    QAbstractItemModel* src = sourceModel();
    const int level = m_nodes[size_t(nodeId)].level + 1;
    const int column = m_groupColumns[level];
    const std::vector<int> rows = std::move(m_nodes[size_t(nodeId)].rows);
    m_nodes[size_t(nodeId)].rows = {};
    const size_t n = rows.size();

    // Each row's group as an index into reps (a row of each group).
    std::vector<int> groupOf(n);
    std::vector<int> reps;
    QHash<QString, int> byText;
    // Gives the group number of a text. The first row with a new text becomes the group's
    // representative, used later to read its value and sort key.
    auto groupOfText = [&](const QString& text, int row) {
        auto it = byText.constFind(text);
        if (it != byText.constEnd())
            return it.value();
        reps.push_back(row);
        byText.insert(text, int(reps.size()) - 1);
        return int(reps.size()) - 1;
    };

    const TDataSet* ds = m_model ? m_model->dataSet() : nullptr;
    const TField* field = ds && ds->active() ? m_model->fieldAt(column) : nullptr;
    // Stored values can be used only with an open dataset that has a record for every model row;
    // otherwise each row is asked for its text.
    if (field && src->rowCount() <= ds->recordCount()) {
        // Distinct stored values first, in place; then the texts a view shows
        // for them, once per value, so values shown alike share a group.
        const int editingRow = ds->isEditing() ? ds->recNo() - 1 : -1;
        TDistinctValues values(*field);
        std::vector<int> classRow;
        int editingClass = -1;
        for (size_t i = 0; i < n; ++i) {
            const int row = rows[i];
            const int64_t rec = ds->recordAt(row);
            int c;
            // The row being edited may show something other than its stored value, so it gets a
            // class to itself and its text is asked for separately.
            if (row == editingRow) {
                if (editingClass < 0)
                    editingClass = values.extraClass(rec);
                c = editingClass;
            } else {
                c = values.classOf(rec);
            }
            // A new class always has the next number, so one push_back keeps classRow indexed by
            // class.
            if (size_t(c) >= classRow.size())
                classRow.push_back(row);
            groupOf[i] = c;
        }
        // Text is fetched once per class: 10000 rows with 5 distinct values need 5 calls. Stored
        // 1.001 and 1.002, both shown as 1.00, end up in the same group.
        std::vector<int> groupOfClass(classRow.size());
        for (size_t c = 0; c < classRow.size(); ++c)
            groupOfClass[c] = groupOfText(src->data(src->index(classRow[c], column), Qt::DisplayRole).toString(),
                                          classRow[c]);
        // Until here groupOf held class numbers; now they become group numbers.
        for (size_t i = 0; i < n; ++i)
            groupOf[i] = groupOfClass[size_t(groupOf[i])];
    } else {
        for (size_t i = 0; i < n; ++i)
            groupOf[i] = groupOfText(src->data(src->index(rows[i], column), Qt::DisplayRole).toString(), rows[i]);
    }

    // The groups, ordered by value, with their rows in source order.
    std::vector<int> counts(reps.size(), 0);
    for (int g : groupOf)
        ++counts[size_t(g)];
    std::vector<int> made(reps.size());
    std::vector<QVariant> orders(reps.size());
    for (size_t g = 0; g < reps.size(); ++g) {
        const int id = allocNode();
        Node& node = m_nodes[size_t(id)];
        node.parent = nodeId;
        node.level = level;
        node.value = groupText(reps[g], level);
        node.order = groupOrder(reps[g], level, node.value);
        node.count = counts[g];
        node.rows.reserve(size_t(counts[g]));
        made[g] = id;
    }
    // Rows are handed out in the order they came, so every list stays ascending. placeRow and
    // regroupRow search these lists by bisection and depend on it.
    for (size_t i = 0; i < n; ++i)
        m_nodes[size_t(made[size_t(groupOf[i])])].rows.push_back(rows[i]);
    std::vector<size_t> order(reps.size());
    std::iota(order.begin(), order.end(), 0);
    // The sort is stable, so groups with equal sort keys stay in the order in which their first
    // rows appear.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return lessValue(m_nodes[size_t(made[a])].order, m_nodes[size_t(made[b])].order);
    });
    // Taken only now, after all calls of allocNode, which could have moved the node.
    Node& parent = m_nodes[size_t(nodeId)];
    parent.groups.reserve(made.size());
    parent.groupOfValue.reserve(qsizetype(made.size()));
    for (size_t i : order) {
        const int id = made[i];
        m_nodes[size_t(id)].rowInParent = int(parent.groups.size());
        parent.groups.push_back(id);
        parent.groupOfValue.insert(m_nodes[size_t(id)].value, id);
        next.push_back(id);
    }
}

// ---- Following the source row by row -------------------------------------------------------

QModelIndex GroupingProxyModel::indexOfNode(int node) const
{
    // The root has no index of its own; the invalid index stands for it.
    if (node <= 0)
        return {};
    const Node& n = m_nodes[size_t(node)];
    // The id inside the index is the parent's, not the node's: the third group of node 5 gets row
    // 2 and id 5.
    return createIndex(n.rowInParent, 0, quintptr(n.parent));
}

int GroupingProxyModel::insertPosition(int parentNode, const QVariant& order) const
{
    const auto& groups = m_nodes[size_t(parentNode)].groups;
    // Needs the groups sorted by their order value. A new group goes behind its equals: a 20
    // entering 10, 20, 20, 30 gets position 3.
    const auto it = std::upper_bound(groups.begin(), groups.end(), order, [&](const QVariant& v, int id) {
        return lessValue(v, m_nodes[size_t(id)].order);
    });
    return int(it - groups.begin());
}

void GroupingProxyModel::attachGroup(int parentNode, int node, int position)
{
    Node& p = m_nodes[size_t(parentNode)];
    p.groups.insert(p.groups.begin() + position, node);
    p.groupOfValue.insert(m_nodes[size_t(node)].value, node);
    // Groups from the insertion point on have shifted, and their indexes are built from
    // rowInParent, so it is renumbered here. Callers do this between the begin and end of a row
    // insertion.
    for (size_t i = size_t(position); i < p.groups.size(); ++i)
        m_nodes[size_t(p.groups[i])].rowInParent = int(i);
}

void GroupingProxyModel::dropNode(int node)
{
    // The children are taken out first because the node is reset before its id is freed. Rows are
    // not unlinked here: the caller sees to m_leafNode.
    const std::vector<int> groups = std::move(m_nodes[size_t(node)].groups);
    for (int g : groups)
        dropNode(g);
    m_nodes[size_t(node)] = Node();
    m_freeNodes.push_back(node);
}

void GroupingProxyModel::countChanged(int node, int delta)
{
    // Changes the count of the node and all its ancestors up to the root. Groups announce it in
    // column 0, where the count is shown; the root has no row to repaint.
    for (int n = node; n >= 0; n = m_nodes[size_t(n)].parent) {
        m_nodes[size_t(n)].count += delta;
        if (n > 0) {
            const QModelIndex at = indexOfNode(n);
            emit dataChanged(at, at);
        }
    }
}

// Builds the missing groups from the given level down and returns the deepest one. With three
// grouped columns and level 1 it makes two nodes, for levels 1 and 2. The outermost, returned in
// top, is not yet listed in its parent, so that the caller can announce the insertion first.
int GroupingProxyModel::makeGroupChain(int node, int level, int sourceRow, const QString& text, int count, int& top)
{
    top = -1;
    int made = node;
    for (int l = level; l < m_groupColumns.size(); ++l) {
        const int id = allocNode();
        Node& g = m_nodes[size_t(id)];
        g.parent = made;
        g.level = l;
        g.count = count;
        g.value = l == level ? text : groupText(sourceRow, l);
        g.order = groupOrder(sourceRow, l, g.value);
        if (made == node) {
            top = id;
        } else {
            // Inner groups can be linked at once, as no view can reach them before top is
            // attached.
            m_nodes[size_t(made)].groups.push_back(id);
            m_nodes[size_t(made)].groupOfValue.insert(g.value, id);
        }
        made = id;
    }
    return made;
}

void GroupingProxyModel::removeGroup(int group, int leavingRow)
{
    const int parent = m_nodes[size_t(group)].parent;
    const int position = m_nodes[size_t(group)].rowInParent;
    // Announced while the group is still in place; the invalid index names the root as parent.
    beginRemoveRows(indexOfNode(parent), position, position);
    Node& p = m_nodes[size_t(parent)];
    p.groups.erase(p.groups.begin() + position);
    for (size_t i = size_t(position); i < p.groups.size(); ++i)
        m_nodes[size_t(p.groups[i])].rowInParent = int(i);
    // The value is read from the node, so this must come before dropNode resets it.
    p.groupOfValue.remove(m_nodes[size_t(group)].value);
    dropNode(group);
    // A row that leaves with the group is unlinked before endRemoveRows, so that a view reacting
    // to the signal no longer finds it through mapFromSource.
    if (leavingRow >= 0)
        m_leafNode[size_t(leavingRow)] = -1;
    endRemoveRows();
}

void GroupingProxyModel::placeRow(int sourceRow)
{
    // Walks down from the root, at each level following the group with the row's text, until a
    // deepest group is reached or one is missing.
    int node = 0;
    while (!leafLevel(node)) {
        const int level = m_nodes[size_t(node)].level + 1;
        const QString text = groupText(sourceRow, level);
        const auto it = m_nodes[size_t(node)].groupOfValue.constFind(text);
        if (it != m_nodes[size_t(node)].groupOfValue.constEnd()) {
            node = it.value();
            continue;
        }
        // A new group (with its inner groups) arrives holding the row.
        int top = -1;
        // The new groups are made with a count of 1 and already hold the row, so one insertion
        // announces them all, and only node and its ancestors still need counting.
        const int made = makeGroupChain(node, level, sourceRow, text, 1, top);
        m_nodes[size_t(made)].rows.push_back(sourceRow);
        const int position = insertPosition(node, m_nodes[size_t(top)].order);
        beginInsertRows(indexOfNode(node), position, position);
        attachGroup(node, top, position);
        m_leafNode[size_t(sourceRow)] = made;
        m_leafRow[size_t(sourceRow)] = 0;
        endInsertRows();
        countChanged(node, 1);
        return;
    }
    auto& rows = m_nodes[size_t(node)].rows;
    // Keeps the list ascending: row 7 entering 2, 5, 9 gets position 2, and 9 moves on to position
    // 3.
    const int position = int(std::lower_bound(rows.begin(), rows.end(), sourceRow) - rows.begin());
    beginInsertRows(indexOfNode(node), position, position);
    rows.insert(rows.begin() + position, sourceRow);
    for (size_t i = size_t(position); i < rows.size(); ++i)
        m_leafRow[size_t(rows[i])] = int(i);
    m_leafNode[size_t(sourceRow)] = node;
    endInsertRows();
    countChanged(node, 1);
}

void GroupingProxyModel::unplaceRow(int sourceRow)
{
    // A row that stands in no group has nothing to remove.
    const int node = m_leafNode[size_t(sourceRow)];
    if (node < 0)
        return;
    // The outermost group holding nothing else goes with the row.
    int victim = 0;
    for (int n = node; n > 0 && m_nodes[size_t(n)].count == 1; n = m_nodes[size_t(n)].parent)
        victim = n;
    // Taking the whole group away in one step avoids showing it empty. Its counts vanish with it,
    // so only the ancestors above are reduced.
    if (victim > 0) {
        const int parent = m_nodes[size_t(victim)].parent;
        removeGroup(victim, sourceRow);
        countChanged(parent, -1);
        return;
    }
    const int position = m_leafRow[size_t(sourceRow)];
    beginRemoveRows(indexOfNode(node), position, position);
    auto& rows = m_nodes[size_t(node)].rows;
    rows.erase(rows.begin() + position);
    for (size_t i = size_t(position); i < rows.size(); ++i)
        m_leafRow[size_t(rows[i])] = int(i);
    m_leafNode[size_t(sourceRow)] = -1;
    endRemoveRows();
    countChanged(node, -1);
}

void GroupingProxyModel::regroupRow(int sourceRow)
{
    const int oldLeaf = m_leafNode[size_t(sourceRow)];
    if (oldLeaf < 0) {
        placeRow(sourceRow);
        return;
    }
    // The group the row's values now name, shown empty first when missing.
    int node = 0;
    while (!leafLevel(node)) {
        const int level = m_nodes[size_t(node)].level + 1;
        const QString text = groupText(sourceRow, level);
        const auto it = m_nodes[size_t(node)].groupOfValue.constFind(text);
        if (it != m_nodes[size_t(node)].groupOfValue.constEnd()) {
            node = it.value();
            continue;
        }
        int top = -1;
        // The groups start with a count of 0 because the row has not arrived yet; countChanged
        // adds it after the move.
        const int made = makeGroupChain(node, level, sourceRow, text, 0, top);
        const int position = insertPosition(node, m_nodes[size_t(top)].order);
        beginInsertRows(indexOfNode(node), position, position);
        attachGroup(node, top, position);
        endInsertRows();
        node = made;
        break;
    }
    if (node == oldLeaf)
        return;
    // A move rather than a removal and an insertion: a view's current row
    // and selection stay on the record.
    const int from = m_leafRow[size_t(sourceRow)];
    const auto& target = m_nodes[size_t(node)].rows;
    const int to = int(std::lower_bound(target.begin(), target.end(), sourceRow) - target.begin());
    // The positions are those before the move, as Qt expects. Source and target parents differ
    // here, so taking the row out does not shift the target position.
    beginMoveRows(indexOfNode(oldLeaf), from, from, indexOfNode(node), to);
    auto& oldRows = m_nodes[size_t(oldLeaf)].rows;
    oldRows.erase(oldRows.begin() + from);
    for (size_t i = size_t(from); i < oldRows.size(); ++i)
        m_leafRow[size_t(oldRows[i])] = int(i);
    auto& newRows = m_nodes[size_t(node)].rows;
    newRows.insert(newRows.begin() + to, sourceRow);
    for (size_t i = size_t(to); i < newRows.size(); ++i)
        m_leafRow[size_t(newRows[i])] = int(i);
    m_leafNode[size_t(sourceRow)] = node;
    endMoveRows();
    countChanged(oldLeaf, -1);
    countChanged(node, 1);
    // The groups the row left empty go.
    int victim = 0;
    for (int n = oldLeaf; n > 0 && m_nodes[size_t(n)].count == 0; n = m_nodes[size_t(n)].parent)
        victim = n;
    // Both counts were settled first, so a shared ancestor stays: when the only row of A moves
    // from A/x to A/y, A goes from 1 to 0 and back to 1, and only x is removed. The -1 says that
    // no row leaves, since the row is already linked to its new group.
    if (victim > 0)
        removeGroup(victim, -1);
}

bool GroupingProxyModel::beingEdited(int sourceRow) const
{
    // recNo counts from 1 and model rows from 0, so record 1 is row 0.
    const TDataSet* ds = m_model ? m_model->dataSet() : nullptr;
    return ds && ds->active() && ds->isEditing() && ds->recNo() - 1 == sourceRow;
}

// Nothing to do yet: row numbers shift only once the source has the new rows.
void GroupingProxyModel::sourceRowsAboutToBeInserted(int, int) {}

void GroupingProxyModel::sourceRowsInserted(int first, int last)
{
    // Renumbers all known rows before placing any new one, because placeRow compares row numbers
    // and reads the source by its new numbering. Inserting rows 3 and 4 turns the old row 3 into
    // 5. New rows start at -1, meaning not placed.
    const int n = last - first + 1;
    for (Node& node : m_nodes)
        for (int& r : node.rows)
            if (r >= first)
                r += n;
    m_leafNode.insert(m_leafNode.begin() + first, size_t(n), -1);
    m_leafRow.insert(m_leafRow.begin() + first, size_t(n), 0);
    for (int r = first; r <= last; ++r)
        placeRow(r);
}

void GroupingProxyModel::sourceRowsAboutToBeRemoved(int first, int last)
{
    // Done while the source still holds the rows, so that views can map what is going away. The
    // upper bound is cut to the rows known here.
    for (int r = std::min(last, int(m_leafNode.size()) - 1); r >= first; --r)
        unplaceRow(r);
}

void GroupingProxyModel::sourceRowsRemoved(int first, int last)
{
    // The rows have left their groups already; what remains is to close the gap. After rows 3 and
    // 4 go, row 7 becomes 5.
    const int n = last - first + 1;
    for (Node& node : m_nodes)
        for (int& r : node.rows)
            if (r > last)
                r -= n;
    const size_t end = std::min(size_t(last) + 1, m_leafNode.size());
    if (size_t(first) < end) {
        m_leafNode.erase(m_leafNode.begin() + first, m_leafNode.begin() + qsizetype(end));
        m_leafRow.erase(m_leafRow.begin() + first, m_leafRow.begin() + qsizetype(end));
    }
}

void GroupingProxyModel::sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                           const QList<int>& roles)
{
    // During a reset the layout is made anew, so single changes have no meaning.
    if (resetting() || !topLeft.isValid())
        return;
    // Texts need comparing only when the changed columns include a grouped one.
    bool grouped = false;
    for (int c : m_groupColumns)
        grouped = grouped || (c >= topLeft.column() && c <= bottomRight.column());
    for (int r = topLeft.row(); r <= bottomRight.row() && r < int(m_leafNode.size()); ++r) {
        // A changed grouped value moves the row to another group once it is
        // posted, not while it is being typed.
        if (grouped && !beingEdited(r) && groupValuesChanged(r)) {
            regroupRow(r);
            continue;
        }
        // One signal for each row, because neighbouring source rows may lie in different groups
        // and so form no single range here.
        const QModelIndex first = mapFromSource(sourceModel()->index(r, topLeft.column()));
        const QModelIndex last = mapFromSource(sourceModel()->index(r, bottomRight.column()));
        if (first.isValid() && last.isValid())
            emit dataChanged(first, last, roles);
    }
}

bool GroupingProxyModel::groupValuesChanged(int sourceRow) const
{
    // A row without a group counts as changed, which leads regroupRow to place it.
    if (sourceRow < 0 || sourceRow >= int(m_leafNode.size()) || m_leafNode[size_t(sourceRow)] < 0)
        return true;
    // Checks the row's current text against each of its groups, from the innermost outwards.
    for (int node = m_leafNode[size_t(sourceRow)]; node > 0; node = m_nodes[size_t(node)].parent) {
        const Node& n = m_nodes[size_t(node)];
        if (groupText(sourceRow, n.level) != n.value)
            return true;
    }
    return false;
}

// ---- The model ------------------------------------------------------------------------------

int GroupingProxyModel::childCount(int node) const
{
    const Node& n = m_nodes[size_t(node)];
    return leafLevel(node) ? int(n.rows.size()) : int(n.groups.size());
}

// Gives 0 for the invalid index, the node id for a group row and -1 for a record row.
int GroupingProxyModel::nodeOf(const QModelIndex& index) const
{
    if (!index.isValid())
        return 0;
    // The id names the parent. If that is on the deepest level, its children are records, not
    // groups; without grouping the root is such a parent, so every row is a record.
    const int parentNode = int(index.internalId());
    if (parentNode >= int(m_nodes.size()) || leafLevel(parentNode))
        return -1;
    const auto& groups = m_nodes[size_t(parentNode)].groups;
    return index.row() < int(groups.size()) ? groups[size_t(index.row())] : -1;
}

bool GroupingProxyModel::isGroup(const QModelIndex& index) const
{
    // An index of another model is ruled out first, since its internal id means nothing here.
    return index.isValid() && index.model() == this && nodeOf(index) > 0;
}

QModelIndexList GroupingProxyModel::groupIndexes() const
{
    // Lists the groups depth first, from top to bottom as a tree shows them: A, A/x, A/y, B.
    // Children are pushed in reverse so that the first one is popped first.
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
    // Only column 0 has children, and a record row, for which nodeOf gives -1, has none.
    const int node = nodeOf(parent);
    if (node < 0 || (parent.isValid() && parent.column() != 0) || row >= childCount(node))
        return {};
    return createIndex(row, column, quintptr(node));
}

QModelIndex GroupingProxyModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    // The id already is the parent's node; 0 is the root, so top rows get an invalid parent.
    const int node = int(child.internalId());
    if (node <= 0 || node >= int(m_nodes.size()))
        return {};
    return indexOfNode(node);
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

void GroupingProxyModel::setShowCount(bool on)
{
    if (m_showCount == on)
        return;
    m_showCount = on;
    // The tree itself stays as it is: only the text of the group rows changes.
    const QModelIndexList groups = groupIndexes();
    for (const QModelIndex& group : groups)
        emit dataChanged(group, group, {Qt::DisplayRole});
}

QVariant GroupingProxyModel::data(const QModelIndex& index, int role) const
{
    const int node = nodeOf(index);
    // Record rows go to the base class, which reads them from the source through mapToSource.
    if (node <= 0)
        return QAbstractProxyModel::data(index, role);
    const Node& n = m_nodes[size_t(node)];
    switch (role) {
    case Qt::DisplayRole:
        // A group row has text only in its first column. The count is added just to the display
        // text; GroupValueRole gives the bare value.
        if (index.column() != 0)
            return {};
        if (!m_showCount)
            return n.value;
        return n.value + QStringLiteral(" | Записей: ") + FormatFloat(QStringLiteral("###,###,##0"), n.count);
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
    // Group rows can be selected but not edited, having no source cell to write to.
    if (nodeOf(index) > 0)
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    Qt::ItemFlags f = QAbstractProxyModel::flags(index);
    // Tells a tree view that it need not ask a record row for children.
    return f | Qt::ItemNeverHasChildren;
}

QModelIndex GroupingProxyModel::mapToSource(const QModelIndex& proxyIndex) const
{
    if (!proxyIndex.isValid() || !sourceModel() || proxyIndex.model() != this)
        return {};
    // Only rows under a deepest group have a source row. Group rows fail this test and map to an
    // invalid index.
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
    // A source row can be unplaced for a moment while rows are inserted or removed, and then has
    // no index here.
    if (m_leafNode[size_t(r)] < 0)
        return {};
    return createIndex(m_leafRow[size_t(r)], sourceIndex.column(), quintptr(m_leafNode[size_t(r)]));
}

QModelIndex GroupingProxyModel::sibling(int row, int column, const QModelIndex& idx) const
{
    // Looked up within this tree, so group rows have siblings too although they have no source
    // index.
    return idx.isValid() ? index(row, column, idx.parent()) : QModelIndex();
}

} // namespace zx
