#pragma once

#include "core/data/JTable.h"

#include <QDialog>

#include <memory>

class QMenu;
class QTimer;

namespace zx {

class GridLayoutModel;
class GridView;

// What the EVA-DTS event codes a machine reports mean: one row per code with
// the general description and the one the machine's model gives it, and
// whether the model ignores it.
class TfmEvaDtsError : public QDialog {
    Q_OBJECT
public:
    explicit TfmEvaDtsError(TJTransport* connection, QWidget* parent = nullptr);
    ~TfmEvaDtsError() override;

    // Set by the opener before the dialog is shown: the machine's codes
    // (separated by blanks) and its model.
    QString evaErrCodes;
    int vmModelId = 0;

    // Runs the query; a failure is shown and leaves the grid empty.
    void loadEvents();
    // The focused column's value of the current row, as "Копировать" puts it
    // on the clipboard; empty when there is nothing to copy.
    QString focusedValue() const;
    void copyValue();

    TJTable table;
    GridView* grid = nullptr;
    QMenu* pmGrid = nullptr;
    QTimer* Timer1 = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TJTransport* m_connection = nullptr;
    std::unique_ptr<GridLayoutModel> m_layout;
};

} // namespace zx
