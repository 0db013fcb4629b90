#include "framework/grid/SelfRefTreeProxyModel.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "framework/grid/DataSetModel.h"

#include <algorithm>

namespace zx {

namespace {

// Keys compare as their texts, so an integer parent finds a key stored as a
// float or a string of the same value.
QString keyText(const TJValue& value)
{
    return value.isNull() ? QString() : value.toString();
}

} // namespace

SelfRefTreeProxyModel::SelfRefTreeProxyModel(QObject* parent) : RebuildingProxyModel(parent) {}

void SelfRefTreeProxyModel::setFields(const QString& keyField, const QString& parentField)
{
    beginResetModel();
    m_keyField = keyField;
    m_parentField = parentField;
    rebuild();
    endResetModel();
}

void SelfRefTreeProxyModel::setNullParentsUnderNullKey(bool on)
{
    beginResetModel();
    m_nullParentsUnderNullKey = on;
    rebuild();
    endResetModel();
}

void SelfRefTreeProxyModel::setSourceModel(QAbstractItemModel* sourceModel)
{
    m_model = qobject_cast<DataSetModel*>(sourceModel);
    RebuildingProxyModel::setSourceModel(sourceModel);
}

TJValue SelfRefTreeProxyModel::fieldValue(int fieldIndex, int row) const
{
    const TDataSet* ds = m_model ? m_model->dataSet() : nullptr;
    if (!ds || !ds->active() || fieldIndex < 0 || fieldIndex >= ds->fieldCount() || row >= ds->recordCount())
        return {};
    return ds->field(fieldIndex)->valueAt(ds->recordAt(row));
}

void SelfRefTreeProxyModel::rebuild()
{
    m_parent.clear();
    m_rowInParent.clear();
    m_children.clear();
    m_roots.clear();
    m_keys.clear();
    m_parents.clear();
    m_rowOfKey.clear();
    m_keyIndex = m_parentIndex = -1;
    const int rows = sourceModel() ? sourceModel()->rowCount() : 0;
    if (rows == 0)
        return;
    if (const TDataSet* ds = m_model ? m_model->dataSet() : nullptr) {
        if (const TField* f = ds->findField(m_keyField))
            m_keyIndex = f->index();
        if (const TField* f = ds->findField(m_parentField))
            m_parentIndex = f->index();
    }
    m_rowInParent.assign(size_t(rows), 0);
    m_children.assign(size_t(rows), {});
    m_keys.resize(size_t(rows));
    m_parents.resize(size_t(rows));
    for (int r = 0; r < rows; ++r) {
        m_keys[size_t(r)] = keyText(fieldValue(m_keyIndex, r));
        m_parents[size_t(r)] = keyText(fieldValue(m_parentIndex, r));
    }
    m_parent = computeParents(nullptr, m_rowOfKey);
    for (int r = 0; r < rows; ++r) {
        auto& siblings = childrenOf(m_parent[size_t(r)]);
        m_rowInParent[size_t(r)] = int(siblings.size());
        siblings.push_back(r);
    }
}

std::vector<int> SelfRefTreeProxyModel::computeParents(const std::vector<char>* skip, QHash<QString, int>& owners) const
{
    const int rows = int(m_keys.size());
    auto skipped = [&](int r) { return skip && (*skip)[size_t(r)]; };
    owners.clear();
    owners.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        // The first record with a key owns it: duplicates become leaves of
        // their own parents but nothing hangs under them.
        if (!skipped(r) && !m_keys[size_t(r)].isNull() && !owners.contains(m_keys[size_t(r)]))
            owners.insert(m_keys[size_t(r)], r);
    }
    std::vector<int> parent(size_t(rows), -1);
    int nullKeyRow = -1;
    if (m_nullParentsUnderNullKey)
        for (int r = 0; r < rows && nullKeyRow < 0; ++r)
            if (!skipped(r) && m_keys[size_t(r)].isNull())
                nullKeyRow = r;
    for (int r = 0; r < rows; ++r) {
        if (skipped(r)) {
            parent[size_t(r)] = -2;
            continue;
        }
        const QString& p = m_parents[size_t(r)];
        if (p.isNull()) {
            if (nullKeyRow >= 0 && r != nullKeyRow)
                parent[size_t(r)] = nullKeyRow;
            continue;
        }
        const auto it = owners.constFind(p);
        if (it != owners.constEnd() && it.value() != r)
            parent[size_t(r)] = it.value();
    }
    // Break cycles: walk up from each row, marking the walk; meeting the walk
    // again means a loop, cut at the row where it closed.
    std::vector<int> mark(size_t(rows), -1);
    for (int r = 0; r < rows; ++r) {
        int at = r;
        while (at >= 0 && mark[size_t(at)] < 0) {
            mark[size_t(at)] = r;
            const int up = parent[size_t(at)];
            if (up >= 0 && mark[size_t(up)] == r) {
                parent[size_t(at)] = -1;
                break;
            }
            at = up;
        }
    }
    return parent;
}

// ---- Following the source row by row -------------------------------------------------------

std::vector<int>& SelfRefTreeProxyModel::childrenOf(int sourceRow)
{
    return sourceRow < 0 ? m_roots : m_children[size_t(sourceRow)];
}

int SelfRefTreeProxyModel::positionUnder(int parentRow, int row) const
{
    const auto& siblings = childrenOf(parentRow);
    return int(std::lower_bound(siblings.begin(), siblings.end(), row) - siblings.begin());
}

void SelfRefTreeProxyModel::detach(int row)
{
    auto& siblings = childrenOf(m_parent[size_t(row)]);
    const int at = m_rowInParent[size_t(row)];
    siblings.erase(siblings.begin() + at);
    for (size_t i = size_t(at); i < siblings.size(); ++i)
        m_rowInParent[size_t(siblings[i])] = int(i);
    m_parent[size_t(row)] = -2;
}

void SelfRefTreeProxyModel::attach(int row, int parentRow)
{
    auto& siblings = childrenOf(parentRow);
    const int at = positionUnder(parentRow, row);
    siblings.insert(siblings.begin() + at, row);
    for (size_t i = size_t(at); i < siblings.size(); ++i)
        m_rowInParent[size_t(siblings[i])] = int(i);
    m_parent[size_t(row)] = parentRow;
}

QModelIndex SelfRefTreeProxyModel::indexOfRow(int row) const
{
    if (row < 0)
        return {};
    return createIndex(m_rowInParent[size_t(row)], 0, quintptr(m_parent[size_t(row)] + 1));
}

void SelfRefTreeProxyModel::applyParents(const std::vector<int>& target)
{
    const int rows = int(target.size());
    auto move = [&](int r, int to) {
        const int from = m_parent[size_t(r)];
        const int at = m_rowInParent[size_t(r)];
        const int dest = positionUnder(to, r);
        beginMoveRows(indexOfRow(from), at, at, indexOfRow(to), dest);
        detach(r);
        attach(r, to);
        endMoveRows();
    };
    // Rows changing parent wait among the roots, where no move can put a
    // row under its own descendant; so do the children of rows that go.
    std::vector<int> moving;
    for (int r = 0; r < rows; ++r) {
        if (m_parent[size_t(r)] == -2 || target[size_t(r)] == -2 || target[size_t(r)] == m_parent[size_t(r)])
            continue;
        moving.push_back(r);
        if (m_parent[size_t(r)] != -1)
            move(r, -1);
    }
    for (int r = 0; r < rows; ++r) {
        if (m_parent[size_t(r)] == -2 || target[size_t(r)] != -2)
            continue;
        // Whatever still hangs under a leaving row leaves with it.
        int top = r;
        while (m_parent[size_t(top)] >= 0 && target[size_t(m_parent[size_t(top)])] == -2)
            top = m_parent[size_t(top)];
        if (top != r)
            continue;
        const int at = m_rowInParent[size_t(r)];
        beginRemoveRows(indexOfRow(m_parent[size_t(r)]), at, at);
        detach(r);
        std::vector<int> stack{r};
        while (!stack.empty()) {
            const int x = stack.back();
            stack.pop_back();
            for (int c : m_children[size_t(x)]) {
                m_parent[size_t(c)] = -2;
                stack.push_back(c);
            }
            m_children[size_t(x)].clear();
        }
        endRemoveRows();
    }
    // Arrivals come after their parents.
    for (bool more = true; more;) {
        more = false;
        for (int r = 0; r < rows; ++r) {
            const int to = target[size_t(r)];
            if (m_parent[size_t(r)] != -2 || to == -2 || (to >= 0 && m_parent[size_t(to)] == -2))
                continue;
            const int at = positionUnder(to, r);
            beginInsertRows(indexOfRow(to), at, at);
            attach(r, to);
            endInsertRows();
            more = true;
        }
    }
    for (int r : moving)
        if (target[size_t(r)] >= 0 && m_parent[size_t(r)] != target[size_t(r)])
            move(r, target[size_t(r)]);
}

void SelfRefTreeProxyModel::sourceRowsAboutToBeInserted(int, int) {}

void SelfRefTreeProxyModel::sourceRowsInserted(int first, int last)
{
    const int n = last - first + 1;
    auto shift = [&](int& r) {
        if (r >= first)
            r += n;
    };
    for (int& p : m_parent)
        shift(p);
    for (auto& children : m_children)
        for (int& c : children)
            shift(c);
    for (int& r : m_roots)
        shift(r);
    for (auto it = m_rowOfKey.begin(); it != m_rowOfKey.end(); ++it)
        shift(it.value());
    m_parent.insert(m_parent.begin() + first, size_t(n), -2);
    m_rowInParent.insert(m_rowInParent.begin() + first, size_t(n), 0);
    m_children.insert(m_children.begin() + first, size_t(n), {});
    m_keys.insert(m_keys.begin() + first, size_t(n), QString());
    m_parents.insert(m_parents.begin() + first, size_t(n), QString());
    for (int r = first; r <= last; ++r) {
        m_keys[size_t(r)] = keyText(fieldValue(m_keyIndex, r));
        m_parents[size_t(r)] = keyText(fieldValue(m_parentIndex, r));
    }
    QHash<QString, int> owners;
    const std::vector<int> target = computeParents(nullptr, owners);
    applyParents(target);
    m_rowOfKey = std::move(owners);
}

void SelfRefTreeProxyModel::sourceRowsAboutToBeRemoved(int first, int last)
{
    last = std::min(last, int(m_parent.size()) - 1);
    if (first > last)
        return;
    std::vector<char> skip(m_parent.size(), 0);
    std::fill(skip.begin() + first, skip.begin() + last + 1, 1);
    QHash<QString, int> owners;
    const std::vector<int> target = computeParents(&skip, owners);
    applyParents(target);
    m_rowOfKey = std::move(owners);
}

void SelfRefTreeProxyModel::sourceRowsRemoved(int first, int last)
{
    last = std::min(last, int(m_parent.size()) - 1);
    if (first > last)
        return;
    const int n = last - first + 1;
    auto shift = [&](int& r) {
        if (r > last)
            r -= n;
    };
    const auto from = qsizetype(first), to = qsizetype(last) + 1;
    m_parent.erase(m_parent.begin() + from, m_parent.begin() + to);
    m_rowInParent.erase(m_rowInParent.begin() + from, m_rowInParent.begin() + to);
    m_children.erase(m_children.begin() + from, m_children.begin() + to);
    m_keys.erase(m_keys.begin() + from, m_keys.begin() + to);
    m_parents.erase(m_parents.begin() + from, m_parents.begin() + to);
    for (int& p : m_parent)
        shift(p);
    for (auto& children : m_children)
        for (int& c : children)
            shift(c);
    for (int& r : m_roots)
        shift(r);
    for (auto it = m_rowOfKey.begin(); it != m_rowOfKey.end(); ++it)
        shift(it.value());
}

bool SelfRefTreeProxyModel::keysOfRowChanged(int row) const
{
    if (row < 0 || row >= int(m_keys.size()))
        return false;
    return keyText(fieldValue(m_keyIndex, row)) != m_keys[size_t(row)]
           || keyText(fieldValue(m_parentIndex, row)) != m_parents[size_t(row)];
}

void SelfRefTreeProxyModel::sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                              const QList<int>& roles)
{
    if (resetting() || !topLeft.isValid())
        return;
    bool moved = false;
    for (int r = topLeft.row(); r <= bottomRight.row(); ++r) {
        if (keysOfRowChanged(r)) {
            m_keys[size_t(r)] = keyText(fieldValue(m_keyIndex, r));
            m_parents[size_t(r)] = keyText(fieldValue(m_parentIndex, r));
            moved = true;
        }
    }
    if (moved) {
        QHash<QString, int> owners;
        const std::vector<int> target = computeParents(nullptr, owners);
        applyParents(target);
        m_rowOfKey = std::move(owners);
    }
    // Neighbouring source rows may sit under different parents.
    for (int r = topLeft.row(); r <= bottomRight.row(); ++r) {
        const QModelIndex first = mapFromSource(sourceModel()->index(r, topLeft.column()));
        const QModelIndex last = mapFromSource(sourceModel()->index(r, bottomRight.column()));
        if (first.isValid() && last.isValid())
            emit dataChanged(first, last, roles);
    }
}

const std::vector<int>& SelfRefTreeProxyModel::childrenOf(int sourceRow) const
{
    return sourceRow < 0 ? m_roots : m_children[size_t(sourceRow)];
}

int SelfRefTreeProxyModel::sourceRowOf(const QModelIndex& proxyIndex) const
{
    if (!proxyIndex.isValid() || proxyIndex.model() != this)
        return -1;
    const int parentRow = int(proxyIndex.internalId()) - 1;
    if (parentRow >= int(m_children.size()))
        return -1;
    const auto& siblings = childrenOf(parentRow);
    return proxyIndex.row() < int(siblings.size()) ? siblings[size_t(proxyIndex.row())] : -1;
}

QModelIndex SelfRefTreeProxyModel::indexOfKey(const TJValue& key) const
{
    const auto it = m_rowOfKey.constFind(keyText(key));
    if (it == m_rowOfKey.constEnd() || !sourceModel())
        return {};
    return mapFromSource(sourceModel()->index(it.value(), 0));
}

QString SelfRefTreeProxyModel::keyTextOf(const QModelIndex& proxyIndex) const
{
    const int row = sourceRowOf(proxyIndex);
    return row >= 0 && size_t(row) < m_keys.size() ? m_keys[size_t(row)] : QString();
}

QModelIndex SelfRefTreeProxyModel::indexOfKeyText(const QString& keyText) const
{
    const auto it = m_rowOfKey.constFind(keyText);
    if (keyText.isNull() || it == m_rowOfKey.constEnd() || !sourceModel())
        return {};
    return mapFromSource(sourceModel()->index(it.value(), 0));
}

QModelIndex SelfRefTreeProxyModel::index(int row, int column, const QModelIndex& parent) const
{
    if (row < 0 || column < 0 || column >= columnCount(parent))
        return {};
    const int parentRow = parent.isValid() ? sourceRowOf(parent) : -1;
    if (parent.isValid() && parentRow < 0)
        return {};
    if (row >= int(childrenOf(parentRow).size()))
        return {};
    return createIndex(row, column, quintptr(parentRow + 1));
}

QModelIndex SelfRefTreeProxyModel::parent(const QModelIndex& child) const
{
    if (!child.isValid())
        return {};
    const int parentRow = int(child.internalId()) - 1;
    if (parentRow < 0 || parentRow >= int(m_parent.size()))
        return {};
    return createIndex(m_rowInParent[size_t(parentRow)], 0, quintptr(m_parent[size_t(parentRow)] + 1));
}

int SelfRefTreeProxyModel::rowCount(const QModelIndex& parent) const
{
    if (!parent.isValid())
        return int(m_roots.size());
    if (parent.column() > 0)
        return 0;
    const int row = sourceRowOf(parent);
    return row < 0 ? 0 : int(m_children[size_t(row)].size());
}

int SelfRefTreeProxyModel::columnCount(const QModelIndex& /*parent*/) const
{
    return sourceModel() ? sourceModel()->columnCount() : 0;
}

bool SelfRefTreeProxyModel::hasChildren(const QModelIndex& parent) const
{
    return rowCount(parent) > 0;
}

Qt::ItemFlags SelfRefTreeProxyModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags f = QAbstractProxyModel::flags(index);
    f &= ~Qt::ItemNeverHasChildren;
    if (index.isValid() && !hasChildren(index))
        f |= Qt::ItemNeverHasChildren;
    return f;
}

QModelIndex SelfRefTreeProxyModel::mapToSource(const QModelIndex& proxyIndex) const
{
    const int row = sourceRowOf(proxyIndex);
    return row < 0 || !sourceModel() ? QModelIndex() : sourceModel()->index(row, proxyIndex.column());
}

QModelIndex SelfRefTreeProxyModel::mapFromSource(const QModelIndex& sourceIndex) const
{
    if (!sourceIndex.isValid() || sourceIndex.row() >= int(m_parent.size()))
        return {};
    const int r = sourceIndex.row();
    if (m_parent[size_t(r)] == -2)
        return {};
    return createIndex(m_rowInParent[size_t(r)], sourceIndex.column(), quintptr(m_parent[size_t(r)] + 1));
}

QModelIndex SelfRefTreeProxyModel::sibling(int row, int column, const QModelIndex& idx) const
{
    return idx.isValid() ? index(row, column, idx.parent()) : QModelIndex();
}

} // namespace zx
