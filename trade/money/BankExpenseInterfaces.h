#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace zx {

class TJClient;
class TfmCard;

// Outgoing payment orders: the list "Исходящие платежные поручения", the
// card whose recipient rows follow the kind (a client with his account and
// contract, another account of the firm, an employee), filled from what it
// pays and keeping the payment and settlement amounts and VAT together, and
// the kinds' list and card. The server posts a payment off the firm's
// account and onto the recipient's side.
class TBankExpenseInterfaces : public QObject {
    Q_OBJECT
public:
    TBankExpenseInterfaces(QObject* owner, TJClient* connection);

    TFmInterface* fiDocBankExpense = nullptr;
    TFmInterface* fiDocBankExpenseCard = nullptr;
    TFmInterface* fiBankExpenseKind = nullptr;
    TFmInterface* fiBankExpenseKindCard = nullptr;

    // The recipient account's lookup: in the card's currency (any without
    // one), another account of the firm for kind 3, the client's for 1, 2, 4.
    static QString recipientAccountSpec();

    void fiDocBankExpenseFormCreate(TFmCreateArgs& a);
    void fiDocBankExpenseCardFormCreate(TFmCreateArgs& a);
    void fiDocBankExpenseCardAfterRefresh(TFmTableArgs& a);
    void fiDocBankExpenseCardBeforePost(TFmTableArgs& a);
    void fiDocBankExpenseCardFieldChange(TFmFieldChangeArgs& a);
    static void fiBankExpenseKindFormCreate(TFmCreateArgs& a);
    static void fiBankExpenseKindCardFormCreate(TFmCreateArgs& a);
    static void updateBankExpensePayerRows(TfmCard& card);
    static QStringList payerFields();
    static QStringList payerRowsOfKind(int kind);
    // The list the recipient account's row chooses from for a kind.
    static QString recipientAccountChooser(int kind);

private:
    TJClient* client() const;

    TJClient* m_connection;
};

} // namespace zx
