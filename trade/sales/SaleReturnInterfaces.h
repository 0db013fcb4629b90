#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>
#include <QString>

namespace zx {

class TJClient;
class TfmCard;

// Returns from customers: the list "Возвраты от покупателей" with the money
// paid back for each, and the return card whose header and lines follow the
// shared line rules, filled from its request with what the request's sales
// shipped and its other returns did not take back. The server posts a
// return: the goods come back into the warehouse, the client's debt goes
// down.
class TSaleReturnInterfaces : public QObject {
    Q_OBJECT
public:
    TSaleReturnInterfaces(QObject* owner, TJClient* connection);

    TFmInterface* fiDocSaleReturn = nullptr;
    TFmInterface* fiDocSaleReturnCard = nullptr;

    static QString pageGoods();    // "Товары"
    static QString pageRefunds();  // "Возврат ДС"
    static QString actionCashExpense();
    static QString actionBankExpense();
    static QString actionFillFromRequest();
    static QString actionRecalcPrices();

    // The list's FROM: the returns with the money paid back for them summed
    // in the base currency; T is tbDocSaleReturn's table id.
    static QString saleReturnFrom(int returnTableId);

    void fiDocSaleReturnFormCreate(TFmCreateArgs& a);
    void fiDocSaleReturnCardFormCreate(TFmCreateArgs& a);
    void fiDocSaleReturnCardBeforePost(TFmTableArgs& a);
    void fiDocSaleReturnCardFieldChange(TFmFieldChangeArgs& a);
    void fiDocSaleReturnCardActionClick(TFmActionArgs& a);
    void fiDocSaleReturnCardAfterRefresh(TFmTableArgs& a);
    static void fiDocSaleReturnCardMenuEdit(TFmMenuArgs& a);

private:
    TJClient* client() const;
    TJClient& connection() const;
    int tableId(const QString& name) const;
    void createRefund(TfmCard& card, const QString& fiName, const QString& question);

    TJClient* m_connection;
};

} // namespace zx
