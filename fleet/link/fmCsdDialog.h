#pragma once

#include <QDialog>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;
class QPushButton;

namespace zx {

// "CSD-соединение": warns that a data call costs more than GPRS and asks
// whether the line is to be held open for later requests, and how long it
// may stay idle. Both choices are the user's own settings and are kept when
// the user presses OK.
class TfmCsdDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr double kMinDelay = 0.1;
    static constexpr double kMaxDelay = 5;

    explicit TfmCsdDialog(QWidget* parent = nullptr);

    QLabel* lbHeader = nullptr;
    QLabel* lbWarning = nullptr;
    QCheckBox* chbDelayBeforeDisconnect = nullptr;
    QLabel* lbDelay = nullptr;
    QDoubleSpinBox* edDelay = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

    void btOkClick();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace zx
