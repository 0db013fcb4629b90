#include "framework/grid/SelfRefTreeProxyModel.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "framework/grid/DataSetModel.h"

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
    m_parent.assign(size_t(rows), -1);
    m_rowInParent.assign(size_t(rows), 0);
    m_children.assign(size_t(rows), {});
    m_keys.resize(size_t(rows));
    m_parents.resize(size_t(rows));
    m_rowOfKey.reserve(rows);
    for (int r = 0; r < rows; ++r) {
        m_keys[size_t(r)] = keyText(fieldValue(m_keyIndex, r));
        m_parents[size_t(r)] = keyText(fieldValue(m_parentIndex, r));
        // The first record with a key owns it: duplicates become leaves of
        // their own parents but nothing hangs under them.
        if (!m_keys[size_t(r)].isNull() && !m_rowOfKey.contains(m_keys[size_t(r)]))
            m_rowOfKey.insert(m_keys[size_t(r)], r);
    }
    int nullKeyRow = -1;
    if (m_nullParentsUnderNullKey)
        for (int r = 0; r < rows && nullKeyRow < 0; ++r)
            if (m_keys[size_t(r)].isNull())
                nullKeyRow = r;
    for (int r = 0; r < rows; ++r) {
        const QString& p = m_parents[size_t(r)];
        if (p.isNull()) {
            if (nullKeyRow >= 0 && r != nullKeyRow)
                m_parent[size_t(r)] = nullKeyRow;
            continue;
        }
        const auto it = m_rowOfKey.constFind(p);
        if (it != m_rowOfKey.constEnd() && it.value() != r)
            m_parent[size_t(r)] = it.value();
    }
    // Break cycles: walk up from each row, marking the walk; meeting the walk
    // again means a loop, cut at the row where it closed.
    std::vector<int> mark(size_t(rows), -1);
    for (int r = 0; r < rows; ++r) {
        int at = r;
        while (at >= 0 && mark[size_t(at)] < 0) {
            mark[size_t(at)] = r;
            const int up = m_parent[size_t(at)];
            if (up >= 0 && mark[size_t(up)] == r) {
                m_parent[size_t(at)] = -1;
                break;
            }
            at = up;
        }
    }
    for (int r = 0; r < rows; ++r) {
        auto& siblings = m_parent[size_t(r)] < 0 ? m_roots : m_children[size_t(m_parent[size_t(r)])];
        m_rowInParent[size_t(r)] = int(siblings.size());
        siblings.push_back(r);
    }
}

bool SelfRefTreeProxyModel::keysOfRowChanged(int row) const
{
    if (row < 0 || row >= int(m_keys.size()))
        return true;
    return keyText(fieldValue(m_keyIndex, row)) != m_keys[size_t(row)]
           || keyText(fieldValue(m_parentIndex, row)) != m_parents[size_t(row)];
}

void SelfRefTreeProxyModel::sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                              const QList<int>& roles)
{
    if (resetting() || !topLeft.isValid())
        return;
    for (int r = topLeft.row(); r <= bottomRight.row(); ++r) {
        if (keysOfRowChanged(r)) {
            beginResetModel();
            rebuild();
            endResetModel();
            return;
        }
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
    return createIndex(m_rowInParent[size_t(r)], sourceIndex.column(), quintptr(m_parent[size_t(r)] + 1));
}

QModelIndex SelfRefTreeProxyModel::sibling(int row, int column, const QModelIndex& idx) const
{
    return idx.isValid() ? index(row, column, idx.parent()) : QModelIndex();
}

} // namespace zx
