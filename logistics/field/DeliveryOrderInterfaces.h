#pragma once

#include "framework/base/FmInterface.h"
#include "logistics/field/DeliveryOrderRules.h"

#include <QObject>
#include <QString>

namespace zx {

class TDataSet;
class TField;
class TJClient;
class TJTable;
class TfmCard;

// Delivery orders: what the dispatcher orders carried from a sender to a
// recipient within a delivery interval, mostly made from a base document
// whose type, firm, end date, route and goods it takes over; the list shows
// where each order stands on its waybills. The server posts an order: its
// totals, its status and its waybill side are the server's.
class TDeliveryOrderInterfaces : public QObject {
    Q_OBJECT
public:
    // The interfaces join the program's registry under owner; connection is
    // the main one (the cards' own when null).
    TDeliveryOrderInterfaces(QObject* owner, TJClient* connection);

    TFmInterface* fiDocDeliveryOrder = nullptr;
    TFmInterface* fiDocDeliveryOrderCard = nullptr;
    TFmInterface* fiDeliveryOrderType = nullptr;
    TFmInterface* fiOrderStatus = nullptr;

    static QString pageRoute();   // "Маршрут"
    static QString pageGoods();   // "Товары"
    static QString pageWaybills(); // "Путевые листы"
    static QString actionFill();  // "Заполнить по документу-основанию"
    static QString actionCreateWaybill();
    static QString actionAddToWaybill();

    void fiDocDeliveryOrderFormCreate(TFmCreateArgs& a);
    void fiDocDeliveryOrderCardFormCreate(TFmCreateArgs& a);
    void fiDocDeliveryOrderCardAfterRefresh(TFmTableArgs& a);
    void fiDocDeliveryOrderCardActionClick(TFmActionArgs& a);
    void fiDocDeliveryOrderCardButtonColumnClick(TFmButtonColumnArgs& a);
    void fiDocDeliveryOrderCardFieldChange(TFmFieldChangeArgs& a);
    static void fiDocDeliveryOrderCardCalcFields(TFmTableArgs& a);
    static void fiDeliveryOrderTypeFormCreate(TFmCreateArgs& a);
    static void fiOrderStatusFormCreate(TFmCreateArgs& a);

    // Shows the route rows of the types chosen: of the three entity rows of
    // each side only the one its table id names.
    static void updateDeliveryOrderRoute(TfmCard& card);

private:
    TJClient* client() const;
    TDeliveryTableLookup schema() const;
    int tableId(const QString& name) const;
    void headerFieldChange(TfmCard& card, TField& field);
    void lineFieldChange(TfmCard& card, TJTable& lines, TField& field);
    void baseChanged(TfmCard& card, const QString& reference);
    void directoryChanged(TfmCard& card, TField& field);
    void fillFromBase(TfmCard& card);

    TJClient* m_connection;
};

} // namespace zx
