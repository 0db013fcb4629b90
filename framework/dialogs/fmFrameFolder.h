#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;

namespace zx {

// The folder name box of the table page: the page sets the header and the
// name, shows it modally and does the saving itself with the name read on OK.
class TfmFrameFolder : public QDialog {
    Q_OBJECT
public:
    explicit TfmFrameFolder(QWidget* parent = nullptr);

    // Raises "Введите наименование папки." for an empty name (the dialog
    // stays open), else closes with OK.
    void btOkClick();

    QLabel* lbTop = nullptr;
    QLineEdit* edName = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;
};

} // namespace zx
