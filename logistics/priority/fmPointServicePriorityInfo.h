#pragma once

#include <QDialog>

#include <array>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace zx {

class TfmPointServicePriority;

// The forecast of the workspace's current snack or container row: its stock,
// the machine's last visit, the sale rates per day and the forecast.
class TfmPointServicePriorityInfo : public QDialog {
    Q_OBJECT
public:
    TfmPointServicePriorityInfo(TfmPointServicePriority* workspace, QWidget* parent = nullptr);

    // Reads the current row; raises "VM % not found." when its machine's row
    // is missing from the tree.
    void fill();

    QLineEdit* edRest = nullptr;
    QLineEdit* edLastAudit = nullptr;
    // v1w, v1h, ... v4h.
    std::array<QLineEdit*, 8> edRates{};
    QLineEdit* edDeadline = nullptr;
    QLabel* lbDelta = nullptr;
    QLabel* lbRest = nullptr;
    QGroupBox* pnVelocity = nullptr;
    QPushButton* btClose = nullptr;

private:
    TfmPointServicePriority* m_workspace = nullptr;
};

} // namespace zx
