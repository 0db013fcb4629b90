#pragma once

#include "core/data/DataSet.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>

#include <cstdint>
#include <exception>
#include <vector>

namespace zx {

class TField;

// A table model over a client dataset: one column per visible field, one row
// per record of the dataset's current order. It follows the dataset's change
// notifications row by row, so a view over it needs no refresh calls and only
// a reload re-lays it out, and it reads the cells straight from the columns.
// Edits go through the dataset's own edit state: setData puts the row's record
// into edit, submit posts it, revert cancels it.
//
// The dataset must outlive the model or be detached first (setDataSet(nullptr)).
class DataSetModel : public QAbstractTableModel, private TDataSetObserver {
    Q_OBJECT
public:
    // The stored value of a cell, typed (qint64, double or QString; null for
    // Null), for ordering and grouping by value rather than by text.
    static constexpr int ValueRole = Qt::UserRole + 1;

    explicit DataSetModel(QObject* parent = nullptr);
    explicit DataSetModel(TDataSet* dataSet, QObject* parent = nullptr);
    ~DataSetModel() override;

    void setDataSet(TDataSet* dataSet);
    TDataSet* dataSet() const { return m_dataSet; }

    // The field shown in the column; null outside the columns.
    TField* fieldAt(int column) const;
    // -1 when the field is not shown.
    int columnOf(const QString& fieldName) const;

    // Shows a numeric field as a check box (non-zero checked) instead of its
    // number; Boolean fields always are.
    void setCheckBoxField(const QString& fieldName, bool on = true);

    // The caption this model heads a field's column with instead of the
    // field's label, which every view of the dataset shares; empty puts the
    // label back.
    void setHeaderCaption(const QString& fieldName, const QString& caption);
    const QHash<QString, QString>& headerCaptions() const { return m_headerCaptions; }

    // The row of the dataset's current record; -1 when it has none.
    int currentRow() const;
    // Moves the dataset's cursor (with its scroll events); a row outside the
    // model does nothing.
    void setCurrentRow(int row);

    // The text a cell shows: numbers through the field's display format,
    // dates as the dataset writes them, empty for null.
    static QString cellText(const TField& field, int64_t record);
    // Writes an editor's value into the field of the record being edited:
    // null or an empty text clears it, typed values keep their type, other
    // texts go through the field's own parsing.
    static void setFieldValue(TField& field, const QVariant& value);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    // Errors of the dataset (a refused value, a handler's refusal) are shown
    // through the prompt service and leave the record as it was typed.
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // A read-only model edits nothing, whatever its fields allow.
    void setReadOnly(bool on) { m_readOnly = on; }
    bool isReadOnly() const { return m_readOnly; }

public slots:
    bool submit() override;
    void revert() override;

signals:
    void currentRowChanged(int row);

private:
    void rowAboutToBeInserted(int row) override;
    void rowInserted(int row) override;
    void rowAboutToBeRemoved(int row) override;
    void rowRemoved(int row) override;
    void rowChanged(int row) override;
    void rowsChanged(int first, int last) override;
    void aboutToReset() override;
    void reset() override;
    void currentChanged(int row) override;
    void stateChanged(TDataSetState state) override;

    void rebuildColumns();
    bool isCheckBox(const TField& field) const;
    int storedRowCount() const;
    // The record under the row, or -1 when the dataset no longer has it (a
    // change arriving while its controls are disabled).
    int64_t recordOfRow(int row) const;

    TDataSet* m_dataSet = nullptr;
    // Field indexes rather than pointers: a reload clears and redefines the
    // fields while a view may still paint from the event loop of its request.
    std::vector<int> m_columns;
    QStringList m_checkBoxFields;
    QHash<QString, QString> m_headerCaptions; // by lower-case field name
    int m_rows = 0;
    bool m_resetting = false;
    bool m_inserting = false;
    bool m_removing = false;
    bool m_readOnly = false;
};

// Reports an error of the dataset through the prompt service; a silent abort
// shows nothing.
void ReportDataSetError(std::exception_ptr error);

} // namespace zx
