#pragma once

#include "core/data/JTable.h"
#include "trade/fiscal/CashRegisterRules.h"

#include <QDialog>

#include <memory>
#include <vector>

class QPushButton;

namespace zx {

class GridLayoutModel;
class GridView;

// "Обнаруженные ККТ": the registers a fiscal server found on its ports, each
// ticked to be connected; the user unticks those to leave alone.
class TfmDetectedCashRegisters : public QDialog {
    Q_OBJECT
public:
    explicit TfmDetectedCashRegisters(QWidget* parent = nullptr);
    ~TfmDetectedCashRegisters() override;

    // The rows in the answer's order; the first is current.
    void setFound(const std::vector<TFoundCashRegister>& found);
    // The rows with their ticks as the user left them.
    std::vector<TFoundCashRegister> found() const;

    GridView* grid = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;
    // id, model, worksNumber, comPort, isChecked (1 ticked, 0 not), code.
    TJTable table;

private:
    std::unique_ptr<GridLayoutModel> m_layout;
};

} // namespace zx
