#pragma once

#include <QDialog>

class QPushButton;
class QSpinBox;

namespace zx {

// "Минимальная длительность": pieces shorter than this many minutes do not count.
class TfmVmErrorMinDuration : public QDialog {
    Q_OBJECT
public:
    explicit TfmVmErrorMinDuration(QWidget* parent = nullptr);

    QSpinBox* ed = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;
};

} // namespace zx
