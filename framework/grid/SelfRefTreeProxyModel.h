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
//
// Inserted, removed and edited records are followed with the proxy's own
// insert, remove, move and change signals (a record given a new parent moves
// there with its subtree; children of a removed record become roots); only a
// reset or a new order of the source lays the tree out again.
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
    // The key as the tree was built from it (a null text for a Null key), so
    // that a node can be found again after the rows were laid out anew.
    QString keyTextOf(const QModelIndex& proxyIndex) const;
    QModelIndex indexOfKeyText(const QString& keyText) const;
    // The row of the dataset model behind a node; -1 for none.
    int dataSetRowOf(const QModelIndex& proxyIndex) const { return sourceRowOf(proxyIndex); }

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
    void sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) override;
    void sourceRowsAboutToBeInserted(int first, int last) override;
    void sourceRowsInserted(int first, int last) override;
    void sourceRowsAboutToBeRemoved(int first, int last) override;
    void sourceRowsRemoved(int first, int last) override;

    // Each row's parent row (-1 for a root) as the keys make it, leaving out
    // the rows marked in skip (-2 for them); the owner of each key in owners.
    std::vector<int> computeParents(const std::vector<char>* skip, QHash<QString, int>& owners) const;
    // Brings the tree to the given parents with the proxy's signals: rows
    // that change parent move (by way of the roots), rows with -2 go, rows
    // not yet in the tree arrive.
    void applyParents(const std::vector<int>& target);
    void detach(int row);
    void attach(int row, int parentRow);
    int positionUnder(int parentRow, int row) const;
    QModelIndex indexOfRow(int row) const;
    bool keysOfRowChanged(int row) const;
    TJValue fieldValue(int fieldIndex, int row) const;
    const std::vector<int>& childrenOf(int sourceRow) const;
    std::vector<int>& childrenOf(int sourceRow);
    int sourceRowOf(const QModelIndex& proxyIndex) const;

    QPointer<DataSetModel> m_model;
    QString m_keyField, m_parentField;
    int m_keyIndex = -1, m_parentIndex = -1; // field indexes in the dataset
    bool m_nullParentsUnderNullKey = false;

    // Per source row: its parent row (-1 for a root, -2 while out of the tree), its place among its
    // siblings, its children, and the key and parent texts it was built from.
    std::vector<int> m_parent;
    std::vector<int> m_rowInParent;
    std::vector<std::vector<int>> m_children;
    std::vector<int> m_roots;
    std::vector<QString> m_keys, m_parents;
    QHash<QString, int> m_rowOfKey;
};

} // namespace zx
