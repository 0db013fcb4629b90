#pragma once

#include <QDialog>

class QRadioButton;
class QSpinBox;

namespace zx {

// How long the payment module keeps an unused credit: never reset, or reset
// after 60 to 300 seconds.
class TfmCreditHoldPeriod : public QDialog {
    Q_OBJECT
public:
    explicit TfmCreditHoldPeriod(QWidget* parent = nullptr);

    QRadioButton* rbZero = nullptr;
    QRadioButton* rbValue = nullptr;
    QSpinBox* edValue = nullptr;

    // 0 or null chooses "never"; a period above 0 is put into the edit
    // (kept within its 60 to 300 seconds).
    void setPeriod(qint64 period);
    // 0 for "never", else the edit's seconds.
    int period() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace zx
