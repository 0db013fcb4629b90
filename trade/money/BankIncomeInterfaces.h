#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

namespace zx {

class TJClient;
class TfmCard;

// Incoming payment orders: the list "Входящие платежные поручения" with the
// fiscal receipts made for each payment, the card whose payer rows follow
// the kind and whose cascade keeps the payment and settlement amounts and
// VAT together, and the kinds' list and card. The server posts a payment
// onto the firm's account and into the client's settlements.
class TBankIncomeInterfaces : public QObject {
    Q_OBJECT
public:
    TBankIncomeInterfaces(QObject* owner, TJClient* connection);

    TFmInterface* fiDocBankIncome = nullptr;
    TFmInterface* fiDocBankIncomeCard = nullptr;
    TFmInterface* fiBankIncomeKind = nullptr;
    TFmInterface* fiBankIncomeKindCard = nullptr;

    static QString actionReceipt();           // "Создать кассовый чек"
    static QString actionCorrectionReceipt(); // "Создать кассовый чек коррекции"

    // Where the fiscal receipts and the correction receipts hand their
    // handlers of the two receipt actions in; until then each stays greyed.
    static void setReceiptActionHandler(std::function<void(TFmActionArgs&)> handler);
    static void setCorrectionActionHandler(std::function<void(TFmActionArgs&)> handler);

    void fiDocBankIncomeFormCreate(TFmCreateArgs& a);
    void fiDocBankIncomeCardFormCreate(TFmCreateArgs& a);
    void fiDocBankIncomeCardAfterRefresh(TFmTableArgs& a);
    void fiDocBankIncomeCardBeforePost(TFmTableArgs& a);
    void fiDocBankIncomeCardFieldChange(TFmFieldChangeArgs& a);
    void fiDocBankIncomeCardActionClick(TFmActionArgs& a);
    static void fiBankIncomeKindFormCreate(TFmCreateArgs& a);
    static void fiBankIncomeKindCardFormCreate(TFmCreateArgs& a);
    static void updateBankIncomePayerRows(TfmCard& card);
    static QStringList payerFields();
    static QStringList payerRowsOfKind(int kind);

private:
    TJClient* client() const;

    TJClient* m_connection;
};

} // namespace zx
