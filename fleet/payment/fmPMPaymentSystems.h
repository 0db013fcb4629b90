#pragma once

#include <QDialog>

class QCheckBox;

namespace zx {

// The payment systems on the MDB bus: a mask of bits 1 coins, 2 bills,
// 4 cashless 1, 8 cashless 2, at least one of them.
class TfmPMPaymentSystems : public QDialog {
    Q_OBJECT
public:
    explicit TfmPMPaymentSystems(QWidget* parent = nullptr);

    QCheckBox* chb1 = nullptr;
    QCheckBox* chb2 = nullptr;
    QCheckBox* chb3 = nullptr;
    QCheckBox* chb4 = nullptr;

    // On showing, each box shows its bit of mask; on OK the mask is the
    // boxes' bits.
    int mask = 0;
    void showMask();
    // Raises "Необходимо выбрать хотя бы одну платёжную систему." for none;
    // else sets mask and closes with OK.
    void btOkClick();

    // The four boxes' bits in a mask, and back.
    static int maskOf(bool coins, bool bills, bool cashless1, bool cashless2);

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace zx
