#pragma once

#include <QDialog>

class QCheckBox;
class QRadioButton;

namespace zx {

// The payment systems the module works with: its own choice (255) or the
// ones checked (bits 1, 2, 4, 8; none checked is 0, which is allowed).
class TfmPMActivePaymentSystems : public QDialog {
    Q_OBJECT
public:
    explicit TfmPMActivePaymentSystems(QWidget* parent = nullptr);

    QRadioButton* rbAuto = nullptr;
    QRadioButton* rbList = nullptr;
    QCheckBox* chb1 = nullptr;
    QCheckBox* chb2 = nullptr;
    QCheckBox* chb3 = nullptr;
    QCheckBox* chb4 = nullptr;

    int value = 255;
    // Puts value into the controls (done on showing).
    void showValue();
    // The controls' value: 255 for automatic, else the checked bits.
    int chosenValue() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void enableBoxes();
};

} // namespace zx
