#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class QSpinBox;

namespace zx {

class TKernelAPI;

// Sends a terminal to another application server: the host and port it is
// to connect to from now on.
class TfmTerminalAnotherServer : public QDialog {
    Q_OBJECT
public:
    // The provider's public server and its second address, which the port
    // corrections recognise. Their endpoints are not known to us, so both
    // stay empty and the corrections never apply; tests set them.
    static QString defaultHost;
    static QString secondAddress;

    explicit TfmTerminalAnotherServer(TKernelAPI* kernel, QWidget* parent = nullptr);

    int terminalId = 0;

    QLineEdit* edHost = nullptr;
    QSpinBox* edPort = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

    // The corrections, the final question and the request; closes with OK
    // once the request went out.
    void btOkClick();

private:
    TKernelAPI* m_kernel;
};

} // namespace zx
