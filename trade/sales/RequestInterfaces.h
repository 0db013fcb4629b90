#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>
#include <QString>

namespace zx {

class TJClient;
class TfmCard;

// Customer requests: the list "Заявки покупателей" with what each request
// was paid, shipped and returned, the request card whose header and lines
// follow the shared line rules, with its payments, sales and returns on
// pages of their own and the actions that make them, and the read-only
// list of all request lines. The server posts a request: its goods are
// held back for the client until a sale ships them.
class TRequestInterfaces : public QObject {
    Q_OBJECT
public:
    // The interfaces join the program's registry under owner; connection is
    // the main one (the cards' own when null).
    TRequestInterfaces(QObject* owner, TJClient* connection);

    TFmInterface* fiDocRequest = nullptr;
    TFmInterface* fiDocRequestCard = nullptr;
    TFmInterface* fiDocRequestDetail = nullptr;

    static QString pageGoods();    // "Товары"
    static QString pagePayments(); // "Оплата"
    static QString pageSales();    // "Реализации"
    static QString pageReturns();  // "Возвраты от покупателей"
    static QString actionLines();  // the list's "Заявки покупателей: товары"
    static QString actionCashIncome();
    static QString actionBankIncome();
    static QString actionSale();
    static QString actionSaleReturn();
    static QString actionRecalcPrices();

    // The list's FROM: the requests with their posted payments, sales and
    // returns summed in the base currency; R is tbDocRequest's table id.
    static QString requestFrom(int requestTableId);
    // The card's paid subselect of the request itself.
    static QString paidSubselect(int requestTableId);

    void fiDocRequestFormCreate(TFmCreateArgs& a);
    void fiDocRequestActionClick(TFmActionArgs& a);
    void fiDocRequestCardFormCreate(TFmCreateArgs& a);
    void fiDocRequestCardBeforePost(TFmTableArgs& a);
    void fiDocRequestCardFieldChange(TFmFieldChangeArgs& a);
    void fiDocRequestCardActionClick(TFmActionArgs& a);
    void fiDocRequestCardAfterRefresh(TFmTableArgs& a);
    void fiDocRequestCardMenuEdit(TFmMenuArgs& a);
    void fiDocRequestCardMenuInsert(TFmMenuArgs& a);
    void fiDocRequestDetailFormCreate(TFmCreateArgs& a);
    static void fiDocRequestDetailMenuEdit(TFmMenuArgs& a);

private:
    TJClient* client() const;
    int requestTableId() const;
    // Saves the card first when it has unsaved changes or was never saved,
    // after question; false when the user declined.
    static bool saveFirst(TfmCard& card, const QString& question);
    // A new sale or return of the request, opened with the request's values.
    static void openShipment(TfmCard& card, const QString& fiName, bool withNote);
    void createMoney(TfmCard& card, const QString& fiName, const QString& question);

    TJClient* m_connection;
};

} // namespace zx
