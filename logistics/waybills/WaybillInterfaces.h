#pragma once

#include "framework/base/FmInterface.h"

#include <QObject>
#include <QString>

#include <functional>

namespace zx {

class TDataSet;
class TJClient;
class TJTable;
class TfmCard;

// Waybills: one car's shift, its numbered trips, the delivery orders loaded
// and unloaded on them and the service requests carried out there. The card
// keeps orders, requests and trips consistent while the dispatcher edits;
// the server posts the waybill, writes its summaries and marks on the orders
// and requests which waybill carries them.
class TWaybillInterfaces : public QObject {
    Q_OBJECT
public:
    TWaybillInterfaces(QObject* owner, TJClient* connection);

    TFmInterface* fiDocWaybill = nullptr;
    TFmInterface* fiDocWaybillCard = nullptr;

    static QString pageRoute();    // "Маршрут"
    static QString pageOrders();   // "Наряды"
    static QString pageRequests(); // "Сервисные заявки"
    static QString pageIssues();   // "Выдачи оператору"
    static QString actionCreateIssues();

    void fiDocWaybillFormCreate(TFmCreateArgs& a);
    void fiDocWaybillCardFormCreate(TFmCreateArgs& a);
    void fiDocWaybillCardAfterInsert(TFmTableArgs& a);
    void fiDocWaybillCardAfterRefresh(TFmTableArgs& a);
    void fiDocWaybillCardFieldChange(TFmFieldChangeArgs& a);
    void fiDocWaybillCardMenuInsert(TFmMenuArgs& a);
    void fiDocWaybillCardMenuEdit(TFmMenuArgs& a);
    void fiDocWaybillCardApply(TFmTableArgs& a);
    // The trips: placing new orders and requests, the trips page's delete
    // and the trip-number columns' buttons.
    void fiDocWaybillCardBeforePost(TFmTableArgs& a);
    void fiDocWaybillCardMenuDelete(TFmMenuArgs& a);
    void fiDocWaybillCardButtonColumnClick(TFmButtonColumnArgs& a);
    static void fiDocWaybillCardGridDrawCell(TFmGridDrawArgs& a);

    // The delivery-order list's actions "Создать путевой лист" and
    // "Добавить в путевой лист...", and the edit of the page "Путевые листы"
    // of the order and the request cards.
    static void fiDocDeliveryOrderActionClick(TFmActionArgs& a);
    static void fiDocDeliveryOrderCardMenuEdit(TFmMenuArgs& a);
    static void fiDocServiceRequestCardMenuEdit(TFmMenuArgs& a);

private:
    TJClient* client() const;
    void headerFieldChange(TfmCard& card, TField& field);
    void markPlanDone(TfmCard& card);
    void addOrder(TfmCard& card, qint64 id);
    void addRequest(TfmCard& card, qint64 id);
    void addMachineServices(TfmCard& card, qint64 pointId);
    void proposeDriver(TfmCard& card, qint64 carId);
    void proposeCar(TfmCard& card, qint64 employeeId);

    TJClient* m_connection;
};

} // namespace zx
