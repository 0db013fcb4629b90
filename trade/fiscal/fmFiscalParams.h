#pragma once

#include "trade/fiscal/FiscalParams.h"

#include <QDialog>
#include <QString>

#include <functional>
#include <vector>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;
class QTimer;
class QToolButton;

namespace zx {

class TJTransport;

// "Параметры фискализации": server setting 1030, read 10 ms after the dialog
// opens and written whole on OK: the fiscal services the server uses (its
// own fiscal servers, Kit Online with the firms' accounts, a proprietary
// server, Checkbox), the longest a receipt may wait, and who is told of
// receipts not created or not sent, by e-mail or SMS.
class TfmFiscalParams : public QDialog {
    Q_OBJECT
public:
    explicit TfmFiscalParams(TJTransport* connection, QWidget* parent = nullptr);

    // Reads the setting into the controls; the timer calls it and closes the
    // dialog when it raises.
    void loadSettings();
    // Writes the setting; false when the user chose not to save after the
    // recipients question. A failed write raises and keeps the changes.
    bool saveSettings();

    bool modified() const { return m_modified; }
    const std::vector<TFiscalKitOnlineAccount>& accounts() const { return m_accounts; }
    QString employeeIds() const { return m_employeeIds; }

    void addAccount();
    void editAccount();
    void deleteAccount();
    void chooseRecipients();

    // The account dialog (TfmFiscalParamsKitOnline by default): edits the
    // account, false when cancelled. Replaceable by tests.
    std::function<bool(TFiscalKitOnlineAccount&)> accountDialog;
    // The recipients dialog (TfmFiscalParamsEmployeeDialog by default): the
    // id list it was given and returns. Replaceable by tests.
    std::function<QString(const QString&)> recipientsDialog;

    QCheckBox* chbOwnServer = nullptr;
    QCheckBox* chbKitOnline = nullptr;
    QTableWidget* grAccounts = nullptr;
    QPushButton* btAccountAdd = nullptr;
    QPushButton* btAccountEdit = nullptr;
    QPushButton* btAccountDelete = nullptr;
    QCheckBox* chbProprietary = nullptr;
    QLineEdit* edOther = nullptr;
    QCheckBox* chbCheckbox = nullptr;
    QSpinBox* edMaxDelay = nullptr;
    QComboBox* cbDelayUnit = nullptr;
    QLineEdit* edRecipients = nullptr;
    QToolButton* btRecipients = nullptr;
    QCheckBox* chbMail = nullptr;
    QCheckBox* chbSms = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;
    QTimer* Timer1 = nullptr;

    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void updateStates();
    void showAccounts();
    void showRecipients();
    bool askClose();
    void setModified();

    TJTransport* m_connection;
    std::vector<TFiscalKitOnlineAccount> m_accounts;
    QString m_employeeIds;
    bool m_modified = false;
    bool m_loading = false;
    bool m_loaded = false;
    bool m_closing = false;
};

} // namespace zx
