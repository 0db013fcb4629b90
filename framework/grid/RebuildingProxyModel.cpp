#include "framework/grid/RebuildingProxyModel.h"

namespace zx {

void RebuildingProxyModel::beginSourceReset()
{
    if (!m_resetting) {
        m_resetting = true;
        beginResetModel();
    }
}

void RebuildingProxyModel::endSourceReset()
{
    // Some changes come without their "about to" signal.
    if (!m_resetting)
        beginResetModel();
    rebuild();
    m_resetting = false;
    endResetModel();
}

void RebuildingProxyModel::relayout()
{
    beginResetModel();
    rebuild();
    endResetModel();
}

void RebuildingProxyModel::sourceRowsAboutToBeInserted(int, int) { beginSourceReset(); }
void RebuildingProxyModel::sourceRowsInserted(int, int) { endSourceReset(); }
void RebuildingProxyModel::sourceRowsAboutToBeRemoved(int, int) { beginSourceReset(); }
void RebuildingProxyModel::sourceRowsRemoved(int, int) { endSourceReset(); }

void RebuildingProxyModel::setSourceModel(QAbstractItemModel* sourceModel)
{
    beginResetModel();
    if (QAbstractItemModel* old = this->sourceModel())
        disconnect(old, nullptr, this, nullptr);
    QAbstractProxyModel::setSourceModel(sourceModel);
    if (sourceModel) {
        auto begin = [this] { beginSourceReset(); };
        auto end = [this] { endSourceReset(); };
        // Rows of a tree-shaped source are not followed one by one.
        auto rowSlot = [this](void (RebuildingProxyModel::*hook)(int, int), bool ending) {
            return [this, hook, ending](const QModelIndex& parent, int first, int last) {
                if (m_resetting && ending) {
                    endSourceReset();
                } else if (m_resetting) {
                } else if (parent.isValid()) {
                    ending ? endSourceReset() : beginSourceReset();
                } else {
                    (this->*hook)(first, last);
                }
            };
        };
        connect(sourceModel, &QAbstractItemModel::modelAboutToBeReset, this, begin);
        connect(sourceModel, &QAbstractItemModel::modelReset, this, end);
        connect(sourceModel, &QAbstractItemModel::rowsAboutToBeInserted, this,
                rowSlot(&RebuildingProxyModel::sourceRowsAboutToBeInserted, false));
        connect(sourceModel, &QAbstractItemModel::rowsInserted, this,
                rowSlot(&RebuildingProxyModel::sourceRowsInserted, true));
        connect(sourceModel, &QAbstractItemModel::rowsAboutToBeRemoved, this,
                rowSlot(&RebuildingProxyModel::sourceRowsAboutToBeRemoved, false));
        connect(sourceModel, &QAbstractItemModel::rowsRemoved, this,
                rowSlot(&RebuildingProxyModel::sourceRowsRemoved, true));
        connect(sourceModel, &QAbstractItemModel::rowsAboutToBeMoved, this, begin);
        connect(sourceModel, &QAbstractItemModel::rowsMoved, this, end);
        connect(sourceModel, &QAbstractItemModel::layoutAboutToBeChanged, this, begin);
        connect(sourceModel, &QAbstractItemModel::layoutChanged, this, end);
        connect(sourceModel, &QAbstractItemModel::columnsAboutToBeInserted, this, begin);
        connect(sourceModel, &QAbstractItemModel::columnsInserted, this, end);
        connect(sourceModel, &QAbstractItemModel::columnsAboutToBeRemoved, this, begin);
        connect(sourceModel, &QAbstractItemModel::columnsRemoved, this, end);
        connect(sourceModel, &QAbstractItemModel::dataChanged, this,
                [this](const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles) {
                    sourceDataChanged(topLeft, bottomRight, roles);
                });
        connect(sourceModel, &QAbstractItemModel::headerDataChanged, this, &QAbstractItemModel::headerDataChanged);
    }
    rebuild();
    endResetModel();
}

QVariant RebuildingProxyModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && sourceModel())
        return sourceModel()->headerData(section, orientation, role);
    return QAbstractProxyModel::headerData(section, orientation, role);
}

} // namespace zx
