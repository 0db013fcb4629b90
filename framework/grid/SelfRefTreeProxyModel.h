#pragma once

#include "core/wire/JValue.h"

#include "framework/grid/RebuildingProxyModel.h"
#include <QHash>
#include <QPointer>

#include <vector>

namespace zx {

class DataSetModel;

// The rows of a flat dataset model as a tree: each record's parent is the
// record whose key field equals its parent field. Records whose parent is
// Null or names no record are roots, and so is a record caught in a cycle of
// parents, so a bad table still shows every row once.
class SelfRefTreeProxyModel : public RebuildingProxyModel {
    Q_OBJECT
public:
    explicit SelfRefTreeProxyModel(QObject* parent = nullptr);

    // The fields may be hidden: they are read from the dataset, not the columns.
    void setFields(const QString& keyField, const QString& parentField);
    const QString& keyField() const { return m_keyField; }
    const QString& parentField() const { return m_parentField; }
    // A folder tree's root row carries no key: with this set, the records
    // whose parent is Null hang under the first record whose key is Null.
    void setNullParentsUnderNullKey(bool on);
    bool nullParentsUnderNullKey() const { return m_nullParentsUnderNullKey; }

    void setSourceModel(QAbstractItemModel* sourceModel) override;

    // The index (column 0) of the record with the key; invalid when none has it.
    QModelIndex indexOfKey(const TJValue& key) const;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    bool hasChildren(const QModelIndex& parent = QModelIndex()) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    // The source is flat, so the proxy's siblings are found through it.
    QModelIndex sibling(int row, int column, const QModelIndex& idx) const override;

private:
    void rebuild() override;
    void resetFromSource();
    void sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) override;
    bool keysOfRowChanged(int row) const;
    TJValue fieldValue(int fieldIndex, int row) const;
    const std::vector<int>& childrenOf(int sourceRow) const;
    int sourceRowOf(const QModelIndex& proxyIndex) const;

    QPointer<DataSetModel> m_model;
    QString m_keyField, m_parentField;
    int m_keyIndex = -1, m_parentIndex = -1; // field indexes in the dataset
    bool m_nullParentsUnderNullKey = false;

    // Per source row: its parent row (-1 for a root), its place among its
    // siblings, its children, and the key and parent texts it was built from.
    std::vector<int> m_parent;
    std::vector<int> m_rowInParent;
    std::vector<std::vector<int>> m_children;
    std::vector<int> m_roots;
    std::vector<QString> m_keys, m_parents;
    QHash<QString, int> m_rowOfKey;
};

} // namespace zx
