#pragma once

#include "core/data/DataSet.h"
#include "framework/grid/EditorDelegate.h"

#include <QAbstractItemModel>
#include <QString>

#include <vector>

namespace zx {

// The rows of a card inspector over the current record of a dataset: a
// caption column and a value column, category rows holding the rows under
// them. Rows are numbered by id in the order they were added; the layout
// order (what stored layouts count) is depth first.
//
// Values are edited through the dataset's own edit state, as in the grid
// models; nothing is posted here (the card posts when it saves).
class TInspectorModel : public QAbstractItemModel, public TFieldItemModel, private TDataSetObserver {
    Q_OBJECT
public:
    enum Column { CaptionColumn = 0, ValueColumn = 1 };
    // True on both items of a category row.
    static constexpr int IsCategoryRole = Qt::UserRole + 20;
    // The row id of an item.
    static constexpr int RowIdRole = Qt::UserRole + 21;

    struct Row {
        QString caption;
        QString fieldName;
        TEditorKind kind = TEditorKind::Text;
        bool isCategory = false;
        // The caption turns red while the value is empty.
        bool required = false;
        bool readOnly = false;
        // Shown and edited as a run of this character (a secret such as a
        // token or a key); null: shown as it is.
        QChar mask;
        QString hint;
        int parent = -1;          // category id; -1 at the top
        std::vector<int> children;
    };

    explicit TInspectorModel(QObject* parent = nullptr);
    ~TInspectorModel() override;

    // The dataset must outlive the model or be detached first.
    void setDataSet(TDataSet* dataSet);
    TDataSet* dataSet() const { return m_dataSet; }

    // ---- Rows
    int addCategoryRow(const QString& caption);
    // Under category (an id), or at the top for -1.
    int addRow(int category, const QString& caption, const QString& fieldName, TEditorKind kind = TEditorKind::Text);
    int rowTotal() const { return int(m_rows.size()); }
    // Moves a row (a category with its rows) to stand under category (-1:
    // the top level) at position among its rows (-1 or past the end: last).
    // The row keeps its id and value; a row cannot go into itself.
    void moveRow(int id, int category, int position = -1);
    // The row's place among the rows of its category (or the top rows).
    int rowPosition(int id) const { return positionOf(id); }
    // The rows of a category in order; -1: the top rows.
    const std::vector<int>& rowsOf(int category) const { return childrenOf(category); }
    // The row and, for a category, every row under it, depth first.
    std::vector<int> subtreeOf(int id) const;
    const Row& row(int id) const { return m_rows[size_t(id)]; }
    void setRequired(int id, bool on);
    void setRowReadOnly(int id, bool on);
    void setCaption(int id, const QString& caption);
    // The value of the row is a secret: every text that leaves the row (the
    // cell, the copy of the card, the editor's echo) shows mask in place of
    // each character; QChar() shows the value again. The record keeps it as
    // it is.
    void setRowMasked(int id, QChar mask);
    // The rows in layout order (depth first).
    std::vector<int> rowsInOrder() const;
    QModelIndex indexOfRow(int id, int column = ValueColumn) const;
    // -1 for an invalid index.
    int rowIdOf(const QModelIndex& index) const;

    // The row bound to the field, compared without regard to case; -1 when
    // there is none.
    int findRowByFieldName(const QString& fieldName) const;
    // As findRowByFieldName, raising
    // "Row not found (fieldName: <name>)." when there is none.
    int rowByFieldName(const QString& fieldName) const;
    // The last category row with that caption, compared without regard to
    // case; -1 when there is none.
    int findCategory(const QString& caption) const;
    // As findCategory, raising "Category not found (caption: <caption>)."
    int categoryRow(const QString& caption) const;

    // The value a row shows (masked where the row is); empty for a category
    // row and a missing field.
    QString displayedValue(int id) const;
    // Read-only by the row, its field, or the whole model.
    bool isRowReadOnly(int id) const;
    // Required, the dataset open and the value empty: the caption is red.
    bool isRequiredEmpty(int id) const;

    // A read-only model edits nothing.
    void setReadOnly(bool on);
    bool isReadOnly() const { return m_readOnly; }

    // Cancels an insert in which the inspector changed nothing (leaving an
    // inspector that cancels on exit).
    void cancelUnchangedInsert();

    TFieldCell fieldCellOf(const QModelIndex& index) const override;

    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

private:
    void rowInserted(int row) override;
    void rowRemoved(int row) override;
    void rowChanged(int row) override;
    void rowsChanged(int first, int last) override;
    void reset() override;
    void currentChanged(int row) override;
    void stateChanged(TDataSetState state) override;

    TField* fieldOf(int id) const;
    bool hasCurrentRecord() const;
    // The value's text as it is, for the row's editor only.
    QString valueText(int id) const;
    const std::vector<int>& childrenOf(int id) const; // id -1: the top rows
    int positionOf(int id) const;
    // Every item may look different: the record, its state or a value changed.
    void allChanged();
    void appendDepthFirst(int id, std::vector<int>& out) const;

    TDataSet* m_dataSet = nullptr;
    std::vector<Row> m_rows;
    std::vector<int> m_top;
    bool m_readOnly = false;
    // The inspector changed a value since the dataset began its insert.
    bool m_insertTouched = false;
};

} // namespace zx
