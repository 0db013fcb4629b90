#pragma once

#include <QAbstractProxyModel>

namespace zx {

// A proxy whose rows are laid out from the whole source: a reset, a new
// order or a change of columns lays it out again. Rows inserted into or
// removed from a flat source and changes of values are passed to the proxy,
// which follows them row by row; a proxy that cannot is laid out again.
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
    // Rows first..last of a flat source. The removed rows can still be read
    // before they go; the inserted ones only once they are in. By default the
    // proxy is laid out again.
    virtual void sourceRowsAboutToBeInserted(int first, int last);
    virtual void sourceRowsInserted(int first, int last);
    virtual void sourceRowsAboutToBeRemoved(int first, int last);
    virtual void sourceRowsRemoved(int first, int last);
    // Lays the proxy out again inside a reset.
    void relayout();

private:
    void beginSourceReset();
    void endSourceReset();

    // Between a source's "about to" and its "done": the reset has begun.
    bool m_resetting = false;
};

} // namespace zx
