#pragma once

#include <QAbstractProxyModel>

namespace zx {

// A proxy whose rows are laid out from the whole source: any change of the
// source's rows, columns or layout resets it and lays it out again; a change
// of values is left to the proxy, which can often pass it on row by row.
class RebuildingProxyModel : public QAbstractProxyModel {
    Q_OBJECT
public:
    using QAbstractProxyModel::QAbstractProxyModel;

    void setSourceModel(QAbstractItemModel* sourceModel) override;
    // Columns are the source's: captions come straight from it, also while
    // the proxy has no rows or its first row is a group.
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

protected:
    // A source change is under way: its rows are not to be read now.
    bool resetting() const { return m_resetting; }
    virtual void rebuild() = 0;
    virtual void sourceDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight,
                                   const QList<int>& roles) = 0;

private:
    // Between a source's "about to" and its "done": the reset has begun.
    bool m_resetting = false;
};

} // namespace zx
