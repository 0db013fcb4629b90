#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <QVariantList>

namespace zx {

// The documents the dispatcher makes from a point and day of the plan.
enum class TPlanDocument { VmPlacing, VmRemoval, Waybill, ServiceRequest, DeliveryOrder };

// The delivery order kinds, as tbDeliveryOrderType numbers them.
enum TPlanDeliveryOrderKind { pdoPlacing = 1, pdoRemoval = 2, pdoPurchase = 3, pdoDelivery = 4 };

// What the plan offers a new document: its current row (the dataset's, which
// on a group row is still the row the cursor stands on) and the focused day.
struct TPlanFocus {
    // The plan is open and has a current row.
    bool planOpen = false;
    // The grid's focused row is a point's, not a subdivision group's.
    bool pointRow = false;
    qint64 firmId = 0;
    QString firm;
    qint64 pointId = 0;
    QString point;
    QString address;
    QString timetable;
    QString phones;
    QString contactPerson;
    // The day number of the focused day column; 0 when another column is
    // focused.
    int day = 0;
};

// The card a command opens.
QString PlanDocumentInterface(TPlanDocument kind);

// The name/value pairs the new card takes, in the order it sets them. Only
// a delivery order reads kind and typeName.
QVariantList PlanDocumentValues(TPlanDocument kind, const TPlanFocus& focus, int orderKind = 0,
                                const QVariant& orderTypeName = QVariant());

// The type name of a delivery order kind, as the server keeps it.
QString DeliveryOrderTypeSql(int orderKind);

// Where the planning dialog starts: the point of a point row (0 on a group
// row) and the focused day of a point row, else today.
struct TVmServicePlanStart {
    qint64 pointId = 0;
    QDate date;
};
TVmServicePlanStart VmServicePlanStart(const TPlanFocus& focus, const QDate& today);

// The outcome of the planning dialog confirmed with OK.
struct TVmServicePlan {
    qint64 pointId = 0;
    QDateTime date;
    int count = 1;
    // "Создать путевой лист" is chosen.
    bool create = true;
    qint64 waybillId = 0;
    // Null without an operator or without a firm.
    QVariant employeeId;
    QString employee;
    QVariant firmId;
    QString firm;
};

// The waybill card the outcome opens: the found waybill by its key, or a
// new one ("-1") for the operator and the firm. The waybill card turns the
// three inserted values into a trip once the point comes, so they go last
// and in this order.
struct TPlanCardOpening {
    QString key;
    QVariantList values;
};
TPlanCardOpening VmServicePlanOpening(const TVmServicePlan& plan);

} // namespace zx
