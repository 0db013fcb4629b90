#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>
#include <QString>

namespace zx {

class TJClient;

// Two journals over the server's tbDocJourn: the cash documents (income and
// expense orders, with the signed sum that nets the desk's movement) and the
// customer documents (requests, sales and returns). Rows open, are created
// and are deleted through the documents' own cards and tables.
class TCashSaleJournInterfaces : public QObject {
    Q_OBJECT
public:
    // connection is the main one (the form's own when null).
    TCashSaleJournInterfaces(QObject* owner, TJClient* connection);

    TFmInterface* fiCashDocJourn = nullptr;
    TFmInterface* fiSaleDocJourn = nullptr;

    static QString actionCashIncome();  // "Создать приходный кассовый ордер"
    static QString actionCashExpense(); // "Создать расходный кассовый ордер"
    static QString actionRequest();     // "Создать заявку покупателя"
    static QString actionSale();        // "Создать реализацию товаров и услуг"
    static QString actionSaleReturn();  // "Создать возврат от покупателя"

    // The FROMs with the schema ids of the documents' tables.
    static QString cashFrom(int incomeTableId, int expenseTableId);
    static QString saleFrom(int requestTableId, int saleTableId, int returnTableId);
    // The payer's or recipient's type as an SQL expression of the translated
    // captions.
    static QString cashPayerTypeExpression();

    void fiCashDocJournFormCreate(TFmCreateArgs& a);
    void fiCashDocJournActionClick(TFmActionArgs& a);
    void fiSaleDocJournFormCreate(TFmCreateArgs& a);
    void fiSaleDocJournActionClick(TFmActionArgs& a);

private:
    TJClient* client(QWidget* fm) const;
    int tableId(QWidget* fm, const QString& table) const;

    TJClient* m_connection;
};

} // namespace zx
