#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace zx {

class TJClient;
class TfmCard;

// Cash expense orders: the list "Расходные кассовые ордера", the card whose
// recipient rows follow the operation kind (a client, an employee, the
// firm's bank account or another desk), filled from what it pays (a goods
// receipt, an order, a customer's return, a salary or rent accrual, the
// opposite income order) and keeping the payment and settlement amounts
// and VAT together, and the kinds' small list and card. The server posts
// an order out of the desk and onto the recipient's side.
class TCashExpenseInterfaces : public QObject {
    Q_OBJECT
public:
    TCashExpenseInterfaces(QObject* owner, TJClient* connection);

    TFmInterface* fiDocCashExpense = nullptr;
    TFmInterface* fiDocCashExpenseCard = nullptr;
    TFmInterface* fiCashExpenseKind = nullptr;
    TFmInterface* fiCashExpenseKindCard = nullptr;

    static QString actionCashIncome(); // "Создать приходный кассовый ордер"
    static QString categoryRecipient(); // "Получатель"

    static QString listFrom();

    void fiDocCashExpenseFormCreate(TFmCreateArgs& a);
    void fiDocCashExpenseCardFormCreate(TFmCreateArgs& a);
    void fiDocCashExpenseCardAfterRefresh(TFmTableArgs& a);
    void fiDocCashExpenseCardBeforePost(TFmTableArgs& a);
    void fiDocCashExpenseCardActionClick(TFmActionArgs& a);
    void fiDocCashExpenseCardFieldChange(TFmFieldChangeArgs& a);
    static void fiCashExpenseKindFormCreate(TFmCreateArgs& a);
    static void fiCashExpenseKindCardFormCreate(TFmCreateArgs& a);
    static void updateCashExpensePayerRows(TfmCard& card);
    // The rows of the recipient's fields, and those a kind shows.
    static QStringList payerFields();
    static QStringList payerRowsOfKind(int kind);

private:
    TJClient* client() const;

    TJClient* m_connection;
};

} // namespace zx
