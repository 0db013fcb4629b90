#pragma once

#include "core/data/JTable.h"
#include "mainwindow/ParamsDialog.h"

class QCheckBox;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QSpinBox;
class QToolButton;

namespace zx {

// "Параметры учёта": how machine service documents load snacks and
// ingredients and set shelf lives, the cash-flow types of machine service
// money and the minimum sale value of goods.
class TfmRegParams : public TParamsDialog {
    Q_OBJECT
public:
    // The settings in the order they are read and written.
    static const std::vector<int>& constNumbers();

    explicit TfmRegParams(TJTransport& connection, QWidget* parent = nullptr);

    // Shift and operators' option follow automatic shelf lives.
    void edDefineKeepingTimeClick();

    // The choosers; modified when the user chose another record.
    void edMinExtraPriceTypeButtonClick();
    void chooseCashFlowType(TChosenEdit& target);

    TJTable tbCashFlowType;

    QComboBox* edSnack = nullptr;
    QComboBox* edFiller = nullptr;
    QCheckBox* edDefineKeepingTime = nullptr;
    QSpinBox* edKeppingTimeShift = nullptr;
    QCheckBox* edOperatorGoodsKeepingTime = nullptr;
    TChosenEdit edCollectionCashFlowType;
    TChosenEdit edChangeLoadingCashFlowType;
    TChosenEdit edTestCashFlowType;
    TChosenEdit edComplaintCashFlowType;
    TChosenEdit edMinExtraPriceType;
    QSpinBox* edMinExtraPercent = nullptr;
    QCheckBox* edCashIncomeDate = nullptr;

protected:
    void load() override;
    void save() override;

private:
    void showCashFlowType(TChosenEdit& target, const QString& stored);
};

} // namespace zx
