#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>
#include <QString>

namespace zx {

class TJClient;
class TfmCard;

// Sales of goods and services: the list "Реализации товаров и услуг" with
// what each sale's request was paid and shipped, the sale card whose header
// and lines follow the shared line rules, and the read-only list of the
// lines of all sales. The server posts a sale: goods out of the warehouse at
// their cost, the client's debt, a request made for a sale without one.
class TSaleInterfaces : public QObject {
    Q_OBJECT
public:
    // The interfaces join the program's registry under owner; connection is
    // the main one (the cards' own when null).
    TSaleInterfaces(QObject* owner, TJClient* connection);

    TFmInterface* fiDocSale = nullptr;
    TFmInterface* fiDocSaleCard = nullptr;
    TFmInterface* fiDocSaleDetail = nullptr;

    static QString pageGoods(); // "Товары"
    static QString actionLines(); // the list's "Реализации товаров: товары"
    static QString actionCashIncome();
    static QString actionBankIncome();
    static QString actionSaleReturn();
    static QString actionFillFromRequest();
    static QString actionRecalcPrices();
    static QString actionKeepingTime();
    static QString actionFillFromStock();

    // The list's and the card's FROM: the sales with the posted payments and
    // sales of their requests summed in the base currency; R is
    // tbDocRequest's table id.
    static QString saleFrom(int requestTableId);
    // The card's paid subselect of the sale's request.
    static QString paidSubselect(int requestTableId);
    // The stock of a warehouse before a date, by item and expiry date, for
    // "Заполнить по остаткам на складе"; folderCondition may be empty.
    static QString stockFrom(qint64 firmId, qint64 warehouseId, const QString& folderCondition);

    void fiDocSaleFormCreate(TFmCreateArgs& a);
    void fiDocSaleActionClick(TFmActionArgs& a);
    void fiDocSaleCardFormCreate(TFmCreateArgs& a);
    void fiDocSaleCardBeforePost(TFmTableArgs& a);
    void fiDocSaleCardFieldChange(TFmFieldChangeArgs& a);
    void fiDocSaleCardActionClick(TFmActionArgs& a);
    void fiDocSaleDetailFormCreate(TFmCreateArgs& a);
    static void fiDocSaleDetailMenuEdit(TFmMenuArgs& a);

private:
    TJClient* client() const;
    int requestTableId() const;
    void createLinked(TfmCard& card, const QString& fiName, const QString& question, bool isReturn);
    void recalcPrices(TfmCard& card);
    void setKeepingTimes(TfmCard& card);
    void fillFromStock(TfmCard& card);

    TJClient* m_connection;
};

} // namespace zx
