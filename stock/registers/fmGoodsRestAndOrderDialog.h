#pragma once

#include <QDialog>

class QPushButton;
class QSpinBox;

namespace zx {

// "Параметры" of the stock and reorder report: the three day counts it is
// built with. OK applies what was changed (unchanged, it closes as Cancel);
// leaving it otherwise with changes asks whether to apply them. The caller
// looks at applied.
class TfmGoodsRestAndOrderDialog : public QDialog {
    Q_OBJECT
public:
    explicit TfmGoodsRestAndOrderDialog(QWidget* parent = nullptr);
    ~TfmGoodsRestAndOrderDialog() override;

    QSpinBox* edStatistics = nullptr;
    QSpinBox* edNormal = nullptr;
    QSpinBox* edMin = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

    bool changed = false;
    bool applied = false;

    // The spin values become the running day counts.
    void apply();
    void accept() override;
    void reject() override;
};

} // namespace zx
