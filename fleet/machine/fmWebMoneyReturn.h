#pragma once

#include "fleet/kit/fmCommandDialog.h"

class QDoubleSpinBox;
class QLineEdit;

namespace zx {

class TKernelAPI;

// Money of an electronic payment returned to the payer: the payer's purse is
// shown, the amount may be lowered; OK checks it against what is left of the
// payment, asks once more, then the server refunds it.
class TfmWebMoneyReturn : public TfmCommandDialog {
    Q_OBJECT
public:
    explicit TfmWebMoneyReturn(TKernelAPI* kernel, QWidget* parent = nullptr);

    QString txnId;
    // What is left of the payment to return: the amount less the refunds.
    double most = 0;
    QLineEdit* edWMID = nullptr;
    QLineEdit* edPurse = nullptr;
    QDoubleSpinBox* edAmount = nullptr;

public slots:
    void accept() override;

private:
    TKernelAPI* m_kernel;
};

} // namespace zx
