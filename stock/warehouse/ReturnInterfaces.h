#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>
#include <QString>

namespace zx {

class TJClient;
class TfmCard;

// Returns of goods to suppliers: the list "Возвраты товаров поставщикам"
// with what each supplier has refunded, and the return card with its lines
// (each may name the receipt the goods came with), its refunds, notes and
// posting errors. The server takes the goods out of the warehouse.
class TReturnInterfaces : public QObject {
    Q_OBJECT
public:
    // The interfaces join the program's registry under owner; connection is
    // the main one (the cards' own when null).
    TReturnInterfaces(QObject* owner, TJClient* connection);

    TFmInterface* fiDocReturn = nullptr;
    TFmInterface* fiDocReturnCard = nullptr;

    static QString pageGoods();   // "Товары"
    static QString pageRefunds(); // "Возврат ДС"
    static QString actionCashIncome();
    static QString actionBankIncome();

    // The list's FROM: the returns with their posted cash and bank incomes
    // summed in the base currency; T is tbDocReturn's table id.
    static QString listFrom(int tableId);
    static QString cardFrom();

    void fiDocReturnFormCreate(TFmCreateArgs& a);
    void fiDocReturnCardFormCreate(TFmCreateArgs& a);
    void fiDocReturnCardBeforePost(TFmTableArgs& a);
    void fiDocReturnCardFieldChange(TFmFieldChangeArgs& a);
    void fiDocReturnCardActionClick(TFmActionArgs& a);
    void fiDocReturnCardAfterRefresh(TFmTableArgs& a);
    static void fiDocReturnCardMenuEdit(TFmMenuArgs& a);

private:
    TJClient* client() const;
    void createRefund(TfmCard& card, bool cash);

    TJClient* m_connection;
};

} // namespace zx
