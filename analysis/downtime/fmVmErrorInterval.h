#pragma once

#include <QDialog>

class QPushButton;
class QTimeEdit;

namespace zx {

// "Интервал": the daily window whose errors do not count.
class TfmVmErrorInterval : public QDialog {
    Q_OBJECT
public:
    explicit TfmVmErrorInterval(QWidget* parent = nullptr);

    // Fractions of a day, whole minutes.
    void setTimes(double start, double end);
    double start() const;
    double end() const;

    // Refuses a window that begins where it ends; the dialog stays open.
    void accept() override;

    QTimeEdit* ed1 = nullptr;
    QTimeEdit* ed2 = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;
};

} // namespace zx
