#include "framework/grid/CurrentRowSync.h"

#include "framework/grid/DataSetModel.h"

#include <QAbstractProxyModel>
#include <QItemSelectionModel>

#include <algorithm>
#include <vector>

namespace zx {

namespace {

class SyncGuard {
public:
    explicit SyncGuard(bool& flag) : m_flag(flag), m_previous(flag) { m_flag = true; }
    ~SyncGuard() { m_flag = m_previous; }
    SyncGuard(const SyncGuard&) = delete;
    SyncGuard& operator=(const SyncGuard&) = delete;

private:
    bool& m_flag;
    bool m_previous;
};

} // namespace

CurrentRowSync::CurrentRowSync(DataSetModel* model, QItemSelectionModel* selection, QObject* parent)
    : QObject(parent), m_model(model), m_selection(selection)
{
    connect(selection, &QItemSelectionModel::currentRowChanged, this, &CurrentRowSync::viewCurrentChanged);
    connect(model, &DataSetModel::currentRowChanged, this, &CurrentRowSync::dataSetCurrentChanged);
    // Rows reordered or reloaded under the view, or a proxy rebuilt (a tree
    // whose parents changed, groups regrouped): the cursor decides again.
    auto reselect = [this] {
        if (m_model)
            dataSetCurrentChanged(m_model->currentRow());
    };
    connect(model, &QAbstractItemModel::modelReset, this, reselect);
    if (selection->model() && selection->model() != model)
        connect(selection->model(), &QAbstractItemModel::modelReset, this, reselect);
    dataSetCurrentChanged(model->currentRow());
}

int CurrentRowSync::sourceRow(const QModelIndex& index) const
{
    QModelIndex at = index;
    while (at.isValid() && at.model() != m_model) {
        const auto* proxy = qobject_cast<const QAbstractProxyModel*>(at.model());
        if (!proxy)
            return -1;
        at = proxy->mapToSource(at);
    }
    return at.isValid() ? at.row() : -1;
}

QModelIndex CurrentRowSync::viewIndex(int row, int column) const
{
    if (!m_model || !m_selection || row < 0 || row >= m_model->rowCount())
        return {};
    // The chain from the selection's model down to the dataset model, mapped
    // back up from the bottom.
    std::vector<const QAbstractProxyModel*> chain;
    const QAbstractItemModel* m = m_selection->model();
    while (m && m != m_model) {
        const auto* proxy = qobject_cast<const QAbstractProxyModel*>(m);
        if (!proxy)
            return {};
        chain.push_back(proxy);
        m = proxy->sourceModel();
    }
    if (!m)
        return {};
    QModelIndex at = m_model->index(row, std::max(column, 0));
    for (auto it = chain.rbegin(); it != chain.rend() && at.isValid(); ++it)
        at = (*it)->mapFromSource(at);
    return at;
}

void CurrentRowSync::viewCurrentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    if (m_syncing || !m_model || !m_model->dataSet())
        return;
    const int row = sourceRow(current);
    if (row < 0)
        return;
    TDataSet* ds = m_model->dataSet();
    if (!ds->active() || ds->recNo() == row + 1)
        return;
    try {
        SyncGuard guard(m_syncing);
        ds->checkBrowseMode();
        m_model->setCurrentRow(row);
    } catch (...) {
        // The record stays in edit with what was typed; the view goes back to it.
        const int back = m_model->currentRow();
        selectView(back >= 0 ? viewIndex(back, previous.isValid() ? previous.column() : current.column()) : previous);
        ReportDataSetError(std::current_exception());
        return;
    }
    // A scroll handler may have moved the cursor elsewhere.
    if (m_model->currentRow() != row)
        dataSetCurrentChanged(m_model->currentRow());
}

void CurrentRowSync::dataSetCurrentChanged(int row)
{
    if (m_syncing || !m_selection)
        return;
    const QModelIndex current = m_selection->currentIndex();
    if (row >= 0 && sourceRow(current) == row)
        return;
    selectView(row >= 0 ? viewIndex(row, current.isValid() ? current.column() : 0) : QModelIndex());
}

void CurrentRowSync::selectView(const QModelIndex& index)
{
    if (!m_selection)
        return;
    SyncGuard guard(m_syncing);
    if (index.isValid())
        m_selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    else
        m_selection->clearCurrentIndex();
}

} // namespace zx
