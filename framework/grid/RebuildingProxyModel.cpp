#include "framework/grid/RebuildingProxyModel.h"

namespace zx {

void RebuildingProxyModel::setSourceModel(QAbstractItemModel* sourceModel)
{
    beginResetModel();
    if (QAbstractItemModel* old = this->sourceModel())
        disconnect(old, nullptr, this, nullptr);
    QAbstractProxyModel::setSourceModel(sourceModel);
    if (sourceModel) {
        auto begin = [this] {
            if (!m_resetting) {
                m_resetting = true;
                beginResetModel();
            }
        };
        // Some changes come without their "about to" signal.
        auto end = [this] {
            if (!m_resetting)
                beginResetModel();
            rebuild();
            m_resetting = false;
            endResetModel();
        };
        connect(sourceModel, &QAbstractItemModel::modelAboutToBeReset, this, begin);
        connect(sourceModel, &QAbstractItemModel::modelReset, this, end);
        connect(sourceModel, &QAbstractItemModel::rowsAboutToBeInserted, this, begin);
        connect(sourceModel, &QAbstractItemModel::rowsInserted, this, end);
        connect(sourceModel, &QAbstractItemModel::rowsAboutToBeRemoved, this, begin);
        connect(sourceModel, &QAbstractItemModel::rowsRemoved, this, end);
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
