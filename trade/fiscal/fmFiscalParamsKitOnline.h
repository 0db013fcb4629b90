#pragma once

#include "trade/fiscal/FiscalParams.h"

#include <QDialog>

class QLineEdit;
class QPushButton;
class QToolButton;

namespace zx {

// "Учётная запись Kit Online": a firm's account at the cloud service, its
// firm chosen from the firms' list. OK checks the fields in order and stays
// open on the first that is wrong.
class TfmFiscalParamsKitOnline : public QDialog {
    Q_OBJECT
public:
    explicit TfmFiscalParamsKitOnline(QWidget* parent = nullptr);

    void setAccount(const TFiscalKitOnlineAccount& account);
    // The account as the fields hold it; the ID as a whole number.
    TFiscalKitOnlineAccount account() const;
    // OK's checks; true when they passed and the dialog closed.
    bool confirm();

    QLineEdit* edFirm = nullptr;
    QToolButton* btFirm = nullptr;
    QLineEdit* edCompanyId = nullptr;
    QLineEdit* edLogin = nullptr;
    QLineEdit* edPassword = nullptr;
    QPushButton* btOk = nullptr;
    QPushButton* btCancel = nullptr;

private:
    void chooseFirm();

    int m_firmId = 0;
};

} // namespace zx
