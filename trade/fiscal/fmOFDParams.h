#pragma once

#include <QDialog>

class QPushButton;
class QRadioButton;

namespace zx {

// "Установка параметров ОФД": which of an operator's servers a cash register
// is to send to, its working one or its test one. A server the operator did
// not give cannot be chosen; without a working one the test one is chosen.
class TfmOFDParams : public QDialog {
    Q_OBJECT
public:
    explicit TfmOFDParams(QWidget* parent = nullptr);

    // Which servers the operator gives.
    void setServers(bool working, bool test);
    // The test server was chosen.
    bool testChosen() const;

    QRadioButton* rbWorking = nullptr;
    QRadioButton* rbTest = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;
};

} // namespace zx
