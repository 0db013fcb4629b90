#pragma once

#include <QModelIndex>
#include <QObject>
#include <QPointer>

class QItemSelectionModel;

namespace zx {

class DataSetModel;

// Keeps a view's current row and its dataset's cursor in step, both ways.
// Leaving a row posts the record being edited; when the post is refused (a
// BeforePost handler or the server raising) the selection goes back to the
// edited row, the record keeps what was typed and the error is shown through
// the prompt service.
//
// The selection model may sit on a chain of proxies over the dataset model.
class CurrentRowSync : public QObject {
    Q_OBJECT
public:
    CurrentRowSync(DataSetModel* model, QItemSelectionModel* selection, QObject* parent = nullptr);

    // The row of the dataset model under an index of the selection's model,
    // -1 when it has none (a group row).
    int sourceRow(const QModelIndex& index) const;
    // The selection's index of a dataset model's row and column.
    QModelIndex viewIndex(int row, int column) const;

private:
    void viewCurrentChanged(const QModelIndex& current, const QModelIndex& previous);
    void dataSetCurrentChanged(int row);
    void selectView(const QModelIndex& index);

    QPointer<DataSetModel> m_model;
    QPointer<QItemSelectionModel> m_selection;
    bool m_syncing = false;
};

} // namespace zx
