#pragma once

#include "fleet/kit/fmCommandDialog.h"

class QComboBox;
class QSpinBox;

namespace zx {

// The motor a machine is to run: its number, 11 to 99.
class TfmRunMotor : public TfmCommandDialog {
    Q_OBJECT
public:
    explicit TfmRunMotor(QWidget* parent = nullptr);
    QSpinBox* edMotor = nullptr;
};

// The same for a board that names a motor by its row letter and number.
class TfmBcRunMotor : public TfmCommandDialog {
    Q_OBJECT
public:
    explicit TfmBcRunMotor(QWidget* parent = nullptr);
    QSpinBox* edMotor = nullptr;
    QComboBox* edSnackNo = nullptr;
    // The row letter and the number as typed: "A11", "B99".
    QString cellCode() const;
};

} // namespace zx
