#pragma once

#include "core/data/JTable.h"

#include <QDialog>

#include <memory>

class QLabel;
class QPushButton;

namespace zx {

class GridLayoutModel;
class GridView;
class TDataSet;

// The loading of one snack cell split into batches with their expiry dates.
// The rows come from the line's stored split, or one row of what is loaded;
// OK writes the loaded quantity and the split back into the line.
class TfmSnackKeepingTime : public QDialog {
    Q_OBJECT
public:
    explicit TfmSnackKeepingTime(QWidget* parent = nullptr);
    ~TfmSnackKeepingTime() override;

    // The sales line the dialog edits; its rows are read at once, and a
    // stored split that cannot be read raises the conversion error.
    void bindLine(TDataSet* line);
    // Writes the rows into the line.
    void apply();

    void addRow();
    void deleteRow();

    QLabel* lbNomenclature = nullptr;
    QPushButton* btAdd = nullptr;
    QPushButton* btDelete = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;
    GridView* grid = nullptr;
    // id, quantity, keepingTime.
    TJTable table;

private:
    TDataSet* m_line = nullptr;
    int m_nextId = 1;
    std::unique_ptr<GridLayoutModel> m_layout;
};

// The cell loading dialog over one sales line of the card's header; true
// when the user confirmed. The cell-loading flag stands while it is open.
bool editCellLoading(TDataSet& header, TDataSet& line);

} // namespace zx
