#pragma once

#include <QDialog>

class QPushButton;
class QSpinBox;

namespace zx {

// How many products the operator puts into the parcel locker.
class TfmCellVmLoading : public QDialog {
    Q_OBJECT
public:
    explicit TfmCellVmLoading(QWidget* parent = nullptr);

    QSpinBox* edQuantity = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;
};

} // namespace zx
