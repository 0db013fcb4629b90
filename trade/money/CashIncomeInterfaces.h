#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>
#include <QString>
#include <QStringList>

namespace zx {

class TJClient;
class TfmCard;

// Cash income orders: the list "Приходные кассовые ордера" with what the
// machine collections behind them brought, the card whose payer rows follow
// the operation kind and whose cascade keeps the payment and settlement
// amounts, banknotes and coins and VAT together, the printed KO-1, and the
// kinds' small list and card. The server posts an order into the money
// registers and the client's settlements.
class TCashIncomeInterfaces : public QObject {
    Q_OBJECT
public:
    // connection is the main one (the cards' own when null).
    TCashIncomeInterfaces(QObject* owner, TJClient* connection);

    TFmInterface* fiDocCashIncome = nullptr;
    TFmInterface* fiDocCashIncomeCard = nullptr;
    TFmInterface* fiCashIncomeKind = nullptr;
    TFmInterface* fiCashIncomeKindCard = nullptr;

    static QString actionCashExpense(); // "Создать расходный кассовый ордер"
    static QString categoryPayer();     // "Плательщик"
    static QString categoryPayment();   // "Платёж"

    // The list's FROM: the payers joined, and the service document behind a
    // collection's order found by the text of its journal key; T is
    // tbDocVmService's table id.
    static QString listFrom(int serviceTableId);
    // The payer's type as an SQL expression of the translated captions.
    static QString payerTypeExpression();

    void fiDocCashIncomeFormCreate(TFmCreateArgs& a);
    void fiDocCashIncomeCardFormCreate(TFmCreateArgs& a);
    void fiDocCashIncomeCardAfterRefresh(TFmTableArgs& a);
    void fiDocCashIncomeCardBeforePost(TFmTableArgs& a);
    void fiDocCashIncomeCardActionClick(TFmActionArgs& a);
    void fiDocCashIncomeCardFieldChange(TFmFieldChangeArgs& a);
    static void fiCashIncomeKindFormCreate(TFmCreateArgs& a);
    static void fiCashIncomeKindCardFormCreate(TFmCreateArgs& a);
    // Shows the payer rows of the card's kind.
    static void updateCashIncomePayerRows(TfmCard& card);
    // The rows of the payer's fields, and those a kind shows.
    static QStringList payerFields();
    static QStringList payerRowsOfKind(int kind);

private:
    TJClient* client() const;

    TJClient* m_connection;
};

} // namespace zx
