#pragma once

#include "fleet/kit/fmCommandDialog.h"

class QDoubleSpinBox;
class QLabel;

namespace zx {

// An amount for the machine: a credit to put in or, re-captioned, cash to
// pay out.
class TfmBcCredit : public TfmCommandDialog {
    Q_OBJECT
public:
    explicit TfmBcCredit(QWidget* parent = nullptr);
    // The texts of the cash pay-out.
    void captionForCashOut();

    QLabel* lbAmount = nullptr;
    QDoubleSpinBox* edAmount = nullptr;
};

} // namespace zx
