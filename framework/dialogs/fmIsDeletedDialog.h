#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QPushButton;

namespace zx {

// The question before a folder's deletion mark is set or cleared; the check
// box asks to do the same to everything inside the folder. The caller sets
// the message and the box's text, and reads the box after OK.
class TfmIsDeletedDialog : public QDialog {
    Q_OBJECT
public:
    explicit TfmIsDeletedDialog(QWidget* parent = nullptr);

    QLabel* lbMsg = nullptr;
    QLabel* image = nullptr;
    QCheckBox* chbRecursion = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
};

} // namespace zx
