#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>
#include <QString>

namespace zx {

class TJClient;
class TfmCard;

// Goods an operator bought from a supplier on the road ("Поступления товаров
// операторам"): the list with what is paid of each (all of it when the
// operator paid himself), the card with its lines, payments, notes and
// posting errors, and the read-only list of the lines of all of them. The
// server posts a receipt into the operators' register.
class TEmplEntranceInterfaces : public QObject {
    Q_OBJECT
public:
    // connection: the main one (the cards' own when null).
    TEmplEntranceInterfaces(QObject* owner, TJClient* connection);

    TFmInterface* fiDocEmplEntrance = nullptr;
    TFmInterface* fiDocEmplEntranceCard = nullptr;
    TFmInterface* fiDocEmplEntranceDetail = nullptr;

    static QString pagePayments(); // "Оплата"
    static QString actionCashExpense();
    static QString actionBankExpense();
    static QString actionStorePrices(); // "Занести цены в справочник"
    static QString actionLines();       // "Поступления товаров операторам: товары"

    // The list's FROM: the receipts with their posted cash and bank payments
    // summed in the base currency; tableId is tbDocEmplEntrance's.
    static QString listFrom(int tableId);

    void fiDocEmplEntranceFormCreate(TFmCreateArgs& a);
    static void fiDocEmplEntranceActionClick(TFmActionArgs& a);
    void fiDocEmplEntranceCardFormCreate(TFmCreateArgs& a);
    static void fiDocEmplEntranceCardBeforePost(TFmTableArgs& a);
    void fiDocEmplEntranceCardActionClick(TFmActionArgs& a);
    static void fiDocEmplEntranceCardAfterRefresh(TFmTableArgs& a);
    static void fiDocEmplEntranceCardMenuEdit(TFmMenuArgs& a);
    void fiDocEmplEntranceDetailFormCreate(TFmCreateArgs& a);
    static void fiDocEmplEntranceDetailMenuEdit(TFmMenuArgs& a);

private:
    TJClient* client() const;
    int tableId() const;
    static void createPayment(TfmCard& card, bool cash);

    TJClient* m_connection;
};

} // namespace zx
