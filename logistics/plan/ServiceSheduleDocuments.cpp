/*
 * Turns the focused row and day of the plan into what a new document card needs: the card's name
 * and a flat list of alternating names and values. Small helpers append pairs to that list and
 * leave out whatever the focus cannot supply. The planning dialog is served in two steps, first
 * its starting point and date, then the waybill card its outcome opens. The functions work only on
 * their arguments; the query for an order type is returned as text, not run.
 */
#include "logistics/plan/ServiceSheduleDocuments.h"

#include "logistics/plan/ServiceSheduleCells.h"

#include <QTime>

namespace zx {

namespace {

void planValue(QVariantList& values, const char* name, const QVariant& value)
{
    // Name and value are pushed together, since a lone entry would shift every pair after it.
    values << QString::fromLatin1(name) << value;
}

void planAddFirm(QVariantList& values, const TPlanFocus& focus)
{
    // Without an open plan or a positive firm id neither pair is added, so the card gets no zero
    // id.
    if (focus.planOpen && focus.firmId > 0) {
        planValue(values, "firm_id", focus.firmId);
        planValue(values, "firm", focus.firm);
    }
}

bool planHasPoint(const TPlanFocus& focus)
{
    return focus.planOpen && focus.pointId > 0;
}

void planAddPoint(QVariantList& values, const TPlanFocus& focus)
{
    if (planHasPoint(focus)) {
        planValue(values, "point_id", focus.pointId);
        planValue(values, "point", focus.point);
    }
}

void planAddDay(QVariantList& values, const char* name, const TPlanFocus& focus)
{
    // Day 0 means the focus is outside the day columns, and the date is then left out; otherwise
    // it is midnight of that day.
    if (focus.day != 0)
        planValue(values, name, QDateTime(DayDate(focus.day), QTime(0, 0)));
}

// The six values of the point a delivery order goes to or comes from.
void planAddOrderPoint(QVariantList& values, const QString& prefix, const TPlanFocus& focus)
{
    // The prefix picks the side of the order: "to_" and "point_id" give "to_point_id".
    const auto put = [&](const char* name, const QVariant& value) {
        values << prefix + QString::fromLatin1(name) << value;
    };
    put("point_id", focus.pointId);
    put("point", focus.point);
    put("address", focus.address);
    put("business_hours", focus.timetable);
    put("phone", focus.phones);
    put("person", focus.contactPerson);
}

} // namespace

QString PlanDocumentInterface(TPlanDocument kind)
{
    switch (kind) {
    case TPlanDocument::VmPlacing:
        return QStringLiteral("fiDocVMPlacingCard");
    case TPlanDocument::VmRemoval:
        return QStringLiteral("fiDocVMRemovalCard");
    case TPlanDocument::Waybill:
        return QStringLiteral("fiDocWaybillCard");
    case TPlanDocument::ServiceRequest:
        return QStringLiteral("fiDocServiceRequestCard");
    case TPlanDocument::DeliveryOrder:
        return QStringLiteral("fiDocDeliveryOrderCard");
    }
    // Reached only by a value outside the enumeration.
    return QString();
}

QVariantList PlanDocumentValues(TPlanDocument kind, const TPlanFocus& focus, int orderKind,
                                const QVariant& orderTypeName)
{
    QVariantList values;
    switch (kind) {
    case TPlanDocument::VmPlacing:
        planAddFirm(values, focus);
        planAddPoint(values, focus);
        planAddDay(values, "docDt", focus);
        break;
    // The focused point is not passed to these two kinds, even when there is one.
    case TPlanDocument::VmRemoval:
    case TPlanDocument::Waybill:
        planAddFirm(values, focus);
        planAddDay(values, "docDt", focus);
        break;
    case TPlanDocument::ServiceRequest:
        planValue(values, "isDeparture", QStringLiteral("1"));
        planAddFirm(values, focus);
        // planAddPoint() checks for a point itself, but the address and contact pairs do not, so
        // the whole group is guarded here.
        if (planHasPoint(focus)) {
            planAddPoint(values, focus);
            planValue(values, "address", focus.address);
            planValue(values, "business_hours", focus.timetable);
            planValue(values, "phone", focus.phones);
            planValue(values, "person", focus.contactPerson);
        }
        planAddDay(values, "deadLine", focus);
        break;
    case TPlanDocument::DeliveryOrder:
        planValue(values, "deliveryOrderType_id", orderKind);
        planValue(values, "deliveryOrderType", orderTypeName);
        planAddFirm(values, focus);
        planAddDay(values, "endDt", focus);
        // A group row stands for no point, whatever row the cursor is on.
        if (focus.pointRow && planHasPoint(focus)) {
            // A placing fills the destination and a removal the origin; the other order kinds get
            // no point.
            if (orderKind == pdoPlacing)
                planAddOrderPoint(values, QStringLiteral("to_"), focus);
            else if (orderKind == pdoRemoval)
                planAddOrderPoint(values, QStringLiteral("from_"), focus);
        }
        break;
    }
    return values;
}

QString DeliveryOrderTypeSql(int orderKind)
{
    return QStringLiteral("select name from tbDeliveryOrderType where id = ") + QString::number(orderKind);
}

TVmServicePlanStart VmServicePlanStart(const TPlanFocus& focus, const QDate& today)
{
    TVmServicePlanStart start;
    // On a group row the start is point 0 and today, even if day 45292 is focused. A point row
    // focused outside the day columns keeps its point but also starts today.
    const bool point = focus.planOpen && focus.pointRow;
    start.pointId = point ? focus.pointId : 0;
    start.date = point && focus.day != 0 ? DayDate(focus.day) : today;
    return start;
}

TPlanCardOpening VmServicePlanOpening(const TVmServicePlan& plan)
{
    TPlanCardOpening opening;
    const QVariantList inserted = {QStringLiteral("inserted_vmService_count"), plan.count,
                                   QStringLiteral("inserted_vmService_dt"), plan.date,
                                   QStringLiteral("inserted_point_id"), plan.pointId};
    // With create off and waybill 57 the key is "57" and only the inserted values go along. With
    // create on, or no waybill id, a new card is opened instead.
    if (!plan.create && plan.waybillId > 0) {
        opening.key = QString::number(plan.waybillId);
        opening.values = inserted;
        return opening;
    }
    opening.key = QStringLiteral("-1");
    opening.values = {QStringLiteral("employee_id"), plan.employeeId, QStringLiteral("employee"), plan.employee,
                      QStringLiteral("firm_id"), plan.firmId, QStringLiteral("firm"), plan.firm};
    // Appends the elements one by one, so the list stays flat and the inserted values end it.
    opening.values << inserted;
    return opening;
}

} // namespace zx
