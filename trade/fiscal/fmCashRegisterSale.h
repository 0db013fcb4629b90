#pragma once

#include "core/services/KernelAPI.h"
#include "trade/fiscal/CashRegisterSaleLines.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QToolButton;

namespace zx {

class TJTransport;
class TKernelAPI;

// "Тестовый чек": the server prints a sale receipt for a chosen machine with
// lines and payments made up here (kernel request 1068), to try the whole
// fiscal chain; the new receipt's card opens, and the receipt list, when
// open, shows the receipt anew. The dialog stays for more receipts and
// remembers the machine.
class TfmCashRegisterSale : public QDialog {
    Q_OBJECT
public:
    // connection and kernel: the main window's when null.
    explicit TfmCashRegisterSale(QWidget* parent = nullptr, TJTransport* connection = nullptr,
                                 TKernelAPI* kernel = nullptr);

    static constexpr int kMaxAmount = 10000;
    static constexpr int kAmountStep = 10;

    QLineEdit* edVm = nullptr;
    QToolButton* btVmChoose = nullptr;
    QToolButton* btVmCard = nullptr;
    QTableWidget* grLines = nullptr;
    QLabel* lbTotal = nullptr;
    QSpinBox* edCash = nullptr;
    QSpinBox* edCashless = nullptr;
    QPushButton* btAdd = nullptr;
    QPushButton* btDelete = nullptr;
    QPushButton* btMake = nullptr;
    QPushButton* btClose = nullptr;

    TCashRegisterSaleLines& lines() { return m_lines; }
    int vmId() const { return m_vmId; }
    void setVm(int id, const QString& name);

    // Setting 1002 as the 64-bit number 1068 carries; raises when it is not one.
    static qint64 settingValue(const QString& text);
    // The receipt as 1068 sends it; raises for a product name the register's
    // code page cannot print.
    TSaleCheck saleCheck(qint64 setting) const;
    // "Сформировать чек": the server makes and prints the receipt; returns
    // its id after its card closed and the open list re-read it. When the
    // answer does not come, the receipt is looked up by its moment, machine
    // and sums before the user is offered to send it again; sent again, it
    // keeps its first moment, by which the server knows a repeat.
    int makeCheck();
    // The receipt the server made for the check, 0 when there is none.
    int findReceipt(const TSaleCheck& check);
    static QString timeoutQuestion(); // asked when no answer came and no receipt was found
    // Seconds the server is given to answer 1068.
    int timeoutSec = 30;
    // Where the receipt's card opens (modally, by default).
    std::function<void(int receiptId)> openReceiptCard;

    // The grid shows the lines anew.
    void showLines();

    void done(int result) override;

private:
    void lineEdited(int row, int column);
    void chooseVm();
    void openVmCard();
    TJTransport* connection() const;

    // The check sent last whose answer never came, kept to be sent again as it was.
    std::optional<TSaleCheck> m_unanswered;
    TCashRegisterSaleLines m_lines;
    TJTransport* m_connection;
    TKernelAPI* m_kernel;
    int m_vmId = 0;
    bool m_filling = false;
};

} // namespace zx
