#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>
#include <QString>

namespace zx {

class TJClient;
class TfmCard;

// Goods receipts from suppliers: the list "Поступления товаров" with what is
// paid of each, the receipt card with its lines, payments, notes and posting
// errors, and the read-only list of the lines of all receipts. The server
// posts a receipt into the warehouse register.
class TEntranceInterfaces : public QObject {
    Q_OBJECT
public:
    // The interfaces join the program's registry under owner; connection is
    // the main one (the cards' own when null).
    TEntranceInterfaces(QObject* owner, TJClient* connection);

    TFmInterface* fiDocEntrance = nullptr;
    TFmInterface* fiDocEntranceCard = nullptr;
    TFmInterface* fiDocEntranceDetail = nullptr;

    static QString pageGoods();    // "Товары"
    static QString pagePayments(); // "Оплата"
    static QString actionCashExpense();
    static QString actionBankExpense();
    static QString actionFillFromOrder();
    static QString actionLines(); // the list's "Поступления товаров: товары"

    // The list's FROM: the receipts with their posted cash and bank
    // payments summed in the base currency; T is tbDocEntrance's table id.
    static QString listFrom(int tableId);
    static QString cardFrom();
    static QString detailFrom();

    void fiDocEntranceFormCreate(TFmCreateArgs& a);
    void fiDocEntranceActionClick(TFmActionArgs& a);
    void fiDocEntranceCardFormCreate(TFmCreateArgs& a);
    void fiDocEntranceCardBeforePost(TFmTableArgs& a);
    void fiDocEntranceCardFieldChange(TFmFieldChangeArgs& a);
    void fiDocEntranceCardActionClick(TFmActionArgs& a);
    void fiDocEntranceCardAfterRefresh(TFmTableArgs& a);
    static void fiDocEntranceCardMenuEdit(TFmMenuArgs& a);
    void fiDocEntranceDetailFormCreate(TFmCreateArgs& a);
    static void fiDocEntranceDetailMenuEdit(TFmMenuArgs& a);

private:
    TJClient* client() const;
    int entranceTableId() const;
    // The supplier order chosen on the header: its firm, supplier and
    // contract always, price type, currency, warehouse and note where the
    // receipt has none, then the lines still due.
    void takeOrder(TfmCard& card);
    void createPayment(TfmCard& card, bool cash);

    TJClient* m_connection;
};

} // namespace zx
