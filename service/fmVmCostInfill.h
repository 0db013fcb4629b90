#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;
class QRadioButton;

namespace zx {

// "Заполнение списка торговых автоматов": what the machine cost card's fill
// adds (every machine or the document firm's) and whether it sets their
// current cost. The user's last choice is kept.
class TfmVmCostInfill : public QDialog {
    Q_OBJECT
public:
    explicit TfmVmCostInfill(QWidget* parent = nullptr);
    ~TfmVmCostInfill() override;

    QRadioButton* rbAll = nullptr;
    QRadioButton* rbFirm = nullptr;
    QCheckBox* chbSetupCost = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

protected:
    void done(int result) override;

private:
    bool m_saved = false;
};

} // namespace zx
