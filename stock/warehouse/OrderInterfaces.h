#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>
#include <QString>
#include <QVariantList>

namespace zx {

class TJClient;
class TfmCard;

// Supplier orders: the list "Заявки поставщикам" with what each order has
// received, and the order card with its lines, the payments made for it or
// for its receipts, and its receipts. From an order the buyer makes its
// payments and the receipt of what is still to come.
class TOrderInterfaces : public QObject {
    Q_OBJECT
public:
    // The interfaces join the program's registry under owner; connection is
    // the main one (the cards' own when null).
    TOrderInterfaces(QObject* owner, TJClient* connection);

    TFmInterface* fiDocOrder = nullptr;
    TFmInterface* fiDocOrderCard = nullptr;

    static QString pageGoods();     // "Товары"
    static QString pagePayments();  // "Оплата"
    static QString pageReceipts();  // "Поступления"
    static QString actionCashExpense();
    static QString actionBankExpense();
    static QString actionReceipt(); // "Создать документ поступления товаров"

    // The list's FROM: the orders with their posted receipts summed in the
    // base currency.
    static QString listFrom();
    static QString cardFrom();
    // The rows of "Оплата": the cash expenses ("c" + id) and outgoing
    // payment orders ("b" + id) made from order orderId (table orderTableId)
    // or from any of its receipts (table entranceTableId).
    static QString paymentsFrom(int orderTableId, int entranceTableId, qint64 orderId);
    // What a receipt made from the order is opened with: the order, its
    // number, date, amount in the base currency, what it has received so
    // far, and its note, so that the receipt fills itself from it.
    static QVariantList receiptValues(const TDataSet& order);

    void fiDocOrderFormCreate(TFmCreateArgs& a);
    // The list shows its amounts and rates to the kopeck, as its footers do.
    static void fiDocOrderAfterRefresh(TFmTableArgs& a);
    void fiDocOrderCardFormCreate(TFmCreateArgs& a);
    void fiDocOrderCardBeforePost(TFmTableArgs& a);
    void fiDocOrderCardActionClick(TFmActionArgs& a);
    void fiDocOrderCardAfterRefresh(TFmTableArgs& a);
    void fiDocOrderCardMenuInsert(TFmMenuArgs& a);
    static void fiDocOrderCardMenuEdit(TFmMenuArgs& a);

private:
    TJClient* client() const;
    int tableId(const QString& table) const;
    void createPayment(TfmCard& card, bool cash);

    TJClient* m_connection;
};

} // namespace zx
