// What a document made from the service plan is given: the values of every
// command for a point row on a day, on the name column, on a group row, with
// no plan and for a point without a firm; where the planning dialog starts;
// and the waybill card its outcome opens. No server and no widget.

#include "logistics/plan/ServiceSheduleCells.h"
#include "logistics/plan/ServiceSheduleDocuments.h"
#include "testsupport/SuiteLabels.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>

#include <gtest/gtest.h>

// Builds a plan focus by hand, passes it to the functions that turn a focus or a planning outcome
// into card values, and compares the result as one line of text. The tests start from the same
// station, copy it and change the fields in question, so they share nothing but constants and can
// run in any order. Returned name and value lists go through pairs(), while the expected text is
// put together from the shared pieces by join(). A change in the names, their order or the
// station's data therefore has to be made in those pieces too.
ZX_SUITE_LABELS(ServiceSheduleDocuments, "unit");

using namespace zx;

namespace {

// The expected texts spell this day out as 2026-12-15, so changing it here means changing those
// literals as well.
const QDate kDay(2026, 12, 15);

// Returned by value, so a test may alter its copy freely. The same texts stand again in kFirm,
// kPoint, kDetails and the to_ and from_ pieces, and must stay equal to them.
TPlanFocus stationOnDay()
{
    TPlanFocus f;
    f.planOpen = true;
    f.pointRow = true;
    f.firmId = 1;
    f.firm = QStringLiteral("ООО Вендинг");
    f.pointId = 73;
    f.point = QStringLiteral("Вокзал");
    f.address = QStringLiteral("Комсомольская пл, 3");
    f.timetable = QStringLiteral("Круглосуточно");
    f.phones = QStringLiteral("+7 499 266-00-01");
    f.contactPerson = QStringLiteral("Дежурный");
    f.day = DayNumber(kDay);
    return f;
}

// "name=value" pairs in order; dates as ISO texts, so a wrong order, a
// missing value or a value too many all show.
QString pairs(const QVariantList& values)
{
    QStringList out;
    // Steps over names and reads the value after each; the bound on i + 1 keeps that read inside
    // the list, and an empty list gives an empty text.
    for (qsizetype i = 0; i + 1 < values.size(); i += 2) {
        const QVariant& v = values[i + 1];
        // The date type is tested first because its plain text would not be the ISO form expected
        // here. NULL stands for a variant without a value: in Qt 6 a variant holding an empty or
        // null QString is not null itself, so such a text prints as nothing after the equals sign,
        // and the two cases stay distinct.
        const QString text = v.metaType().id() == QMetaType::QDateTime ? v.toDateTime().toString(Qt::ISODate)
                             : v.isNull()                               ? QStringLiteral("NULL")
                                                                        : v.toString();
        out << values[i].toString() + QLatin1Char('=') + text;
    }
    return out.join(QStringLiteral("; "));
}

const char* const kFirm = "firm_id=1; firm=ООО Вендинг";
const char* const kPoint = "point_id=73; point=Вокзал";
const char* const kDetails = "address=Комсомольская пл, 3; business_hours=Круглосуточно; phone=+7 499 266-00-01; "
                             "person=Дежурный";

// Skips empty parts so that no stray separator appears, and decodes the parts as UTF-8 because the
// pieces hold Cyrillic text. It uses the same separator as pairs(), without which no comparison
// would match.
QString join(std::initializer_list<const char*> parts)
{
    QStringList out;
    for (const char* p : parts)
        if (*p)
            out << QString::fromUtf8(p);
    return out.join(QStringLiteral("; "));
}

} // namespace

TEST(ServiceSheduleDocuments, EachCommandOpensItsCard)
{
    EXPECT_EQ(PlanDocumentInterface(TPlanDocument::VmPlacing), "fiDocVMPlacingCard");
    EXPECT_EQ(PlanDocumentInterface(TPlanDocument::VmRemoval), "fiDocVMRemovalCard");
    EXPECT_EQ(PlanDocumentInterface(TPlanDocument::Waybill), "fiDocWaybillCard");
    EXPECT_EQ(PlanDocumentInterface(TPlanDocument::ServiceRequest), "fiDocServiceRequestCard");
    EXPECT_EQ(PlanDocumentInterface(TPlanDocument::DeliveryOrder), "fiDocDeliveryOrderCard");
    EXPECT_EQ(DeliveryOrderTypeSql(3), "select name from tbDeliveryOrderType where id = 3");
}

// Every command on the same four focuses: the day column of a point row, the
// name column of a point row, a group row (the cursor still on the station)
// and no plan at all.
TEST(ServiceSheduleDocuments, ValuesOfEveryCommandByFocus)
{
    const TPlanFocus day = stationOnDay();
    TPlanFocus name = day;
    // Day 0 stands for the name column. The cases on this focus expect the same values as on a
    // day, less docDt, deadLine or endDt.
    name.day = 0;
    TPlanFocus group = day;
    // Only the row flag is cleared; pointId stays 73. This separates the commands that go by the
    // point alone (placing and request still give it) from the delivery order, which drops its to_
    // values when the flag is off.
    group.pointRow = false;
    // A default focus with nothing but the day set: the expected texts still carry the date, so it
    // depends neither on an open plan nor on a firm or point.
    TPlanFocus none;
    none.day = day.day;

    const char* const docDt = "docDt=2026-12-15T00:00:00";
    // The same six values of the station appear under to_ or from_ names depending on the order
    // kind: 1 takes them as the destination, 2 as the origin, 3 and 4 take neither.
    const char* const toPoint = "to_point_id=73; to_point=Вокзал; to_address=Комсомольская пл, 3; "
                                "to_business_hours=Круглосуточно; to_phone=+7 499 266-00-01; to_person=Дежурный";
    const char* const fromPoint = "from_point_id=73; from_point=Вокзал; from_address=Комсомольская пл, 3; "
                                  "from_business_hours=Круглосуточно; from_phone=+7 499 266-00-01; "
                                  "from_person=Дежурный";
    const auto order = [](int kind, const char* type) {
        return QStringLiteral("deliveryOrderType_id=%1; deliveryOrderType=%2").arg(kind).arg(QString::fromUtf8(type));
    };
    const QString endDt = QStringLiteral("endDt=2026-12-15T00:00:00");

    // The focus is a pointer to one of the locals above, which outlive the loop. Commands other
    // than the delivery order pass kind 0 and an empty type name.
    struct TCase {
        const char* what;
        const TPlanFocus* focus;
        TPlanDocument kind;
        int orderKind;
        const char* typeName;
        QString expected;
    } cases[] = {
        {"placing on a day", &day, TPlanDocument::VmPlacing, 0, "", join({kFirm, kPoint, docDt})},
        {"placing on the name", &name, TPlanDocument::VmPlacing, 0, "", join({kFirm, kPoint})},
        {"placing on a group row keeps the current point", &group, TPlanDocument::VmPlacing, 0, "",
         join({kFirm, kPoint, docDt})},
        {"placing without a plan", &none, TPlanDocument::VmPlacing, 0, "", join({docDt})},
        {"removal on a day", &day, TPlanDocument::VmRemoval, 0, "", join({kFirm, docDt})},
        {"removal on the name", &name, TPlanDocument::VmRemoval, 0, "", join({kFirm})},
        {"waybill on a day", &day, TPlanDocument::Waybill, 0, "", join({kFirm, docDt})},
        {"waybill on a group row", &group, TPlanDocument::Waybill, 0, "", join({kFirm, docDt})},
        {"request on a day", &day, TPlanDocument::ServiceRequest, 0, "",
         join({"isDeparture=1", kFirm, kPoint, kDetails, "deadLine=2026-12-15T00:00:00"})},
        {"request on the name: no dead line", &name, TPlanDocument::ServiceRequest, 0, "",
         join({"isDeparture=1", kFirm, kPoint, kDetails})},
        {"request on a group row keeps the current point", &group, TPlanDocument::ServiceRequest, 0, "",
         join({"isDeparture=1", kFirm, kPoint, kDetails, "deadLine=2026-12-15T00:00:00"})},
        {"request without a plan", &none, TPlanDocument::ServiceRequest, 0, "",
         join({"isDeparture=1", "deadLine=2026-12-15T00:00:00"})},
        {"placing order goes to the point", &day, TPlanDocument::DeliveryOrder, 1, "Установка ТА",
         order(1, "Установка ТА") + "; " + join({kFirm}) + "; " + endDt + "; " + toPoint},
        {"removal order comes from the point", &day, TPlanDocument::DeliveryOrder, 2, "Снятие ТА",
         order(2, "Снятие ТА") + "; " + join({kFirm}) + "; " + endDt + "; " + fromPoint},
        {"purchase: no point", &day, TPlanDocument::DeliveryOrder, 3, "Закупка",
         order(3, "Закупка") + "; " + join({kFirm}) + "; " + endDt},
        {"delivery: no point", &day, TPlanDocument::DeliveryOrder, 4, "Доставка",
         order(4, "Доставка") + "; " + join({kFirm}) + "; " + endDt},
        {"placing order on a group row: no destination", &group, TPlanDocument::DeliveryOrder, 1, "Установка ТА",
         order(1, "Установка ТА") + "; " + join({kFirm}) + "; " + endDt},
        {"placing order on the name: no end", &name, TPlanDocument::DeliveryOrder, 1, "Установка ТА",
         order(1, "Установка ТА") + "; " + join({kFirm}) + "; " + toPoint},
        {"placing order without a plan", &none, TPlanDocument::DeliveryOrder, 1, "Установка ТА",
         order(1, "Установка ТА") + "; " + endDt},
    };
    // EXPECT_EQ lets the loop go on after a mismatch, so one run reports all failing rows, told
    // apart by their description.
    for (const TCase& c : cases)
        EXPECT_EQ(pairs(PlanDocumentValues(c.kind, *c.focus, c.orderKind, QString::fromUtf8(c.typeName))),
                  c.expected)
            << c.what;
}

// A point whose subdivision has no firm, and a row without a point: no firm
// or point values, whatever else the command takes.
TEST(ServiceSheduleDocuments, NoFirmAndNoPointGiveNoValues)
{
    TPlanFocus f = stationOnDay();
    // A firm name is left in place beside id 0 to show that the id decides: with it at 0 the name
    // must not reach the card either.
    f.firmId = 0;
    f.firm = QStringLiteral("не та фирма");
    EXPECT_EQ(pairs(PlanDocumentValues(TPlanDocument::VmPlacing, f)),
              join({kPoint, "docDt=2026-12-15T00:00:00"}));
    EXPECT_EQ(pairs(PlanDocumentValues(TPlanDocument::DeliveryOrder, f, 4, QStringLiteral("Доставка"))),
              "deliveryOrderType_id=4; deliveryOrderType=Доставка; endDt=2026-12-15T00:00:00");
    // The row flag, point name and address stay set, so it is the zero id alone that removes the
    // point and its details from the request and the to_ values from an order of kind 1.
    f.pointId = 0;
    EXPECT_EQ(pairs(PlanDocumentValues(TPlanDocument::ServiceRequest, f)),
              "isDeparture=1; deadLine=2026-12-15T00:00:00");
    EXPECT_EQ(pairs(PlanDocumentValues(TPlanDocument::DeliveryOrder, f, 1, QStringLiteral("Установка ТА"))),
              "deliveryOrderType_id=1; deliveryOrderType=Установка ТА; endDt=2026-12-15T00:00:00");
    // The server's name may be missing; the kind is still given.
    EXPECT_EQ(pairs(PlanDocumentValues(TPlanDocument::DeliveryOrder, f, 3)),
              "deliveryOrderType_id=3; deliveryOrderType=NULL; endDt=2026-12-15T00:00:00");
}

TEST(ServiceSheduleDocuments, ThePlanningDialogStartsAtThePointRowsDayElseToday)
{
    // One day after kDay, so falling back to today cannot be mistaken for taking the focused day.
    const QDate today(2026, 12, 16);
    struct TCase {
        const char* what;
        bool pointRow;
        int day;
        qint64 point;
        QDate date;
    } cases[] = {
        {"a day of a point row", true, DayNumber(kDay), 73, kDay},
        {"the name of a point row", true, 0, 73, today},
        {"a day of a group row", false, DayNumber(kDay), 0, today},
    };
    for (const TCase& c : cases) {
        // The station keeps pointId 73 in all three rows. On the group row the expected 0 thus
        // comes from the cleared flag, and its valid day is ignored too; on the name column the
        // point is kept and only the date falls back.
        TPlanFocus f = stationOnDay();
        f.pointRow = c.pointRow;
        f.day = c.day;
        const TVmServicePlanStart start = VmServicePlanStart(f, today);
        EXPECT_EQ(start.pointId, c.point) << c.what;
        EXPECT_EQ(start.date, c.date) << c.what;
    }
    const TVmServicePlanStart none = VmServicePlanStart(TPlanFocus{}, today);
    EXPECT_EQ(none.pointId, 0);
    EXPECT_EQ(none.date, today);
}

// The found waybill opens by its key with the three inserted values alone;
// otherwise (no waybill, or "Создать путевой лист" chosen over a found one) a
// new card gets the operator and firm first.
TEST(ServiceSheduleDocuments, ThePlanningOutcomeOpensTheWaybillCard)
{
    TVmServicePlan plan;
    plan.pointId = 73;
    plan.date = QDateTime(kDay, QTime(0, 0));
    plan.count = 3;
    plan.employeeId = 2;
    plan.employee = QStringLiteral("Иванов Иван Петрович");
    plan.firmId = 1;
    plan.firm = QStringLiteral("ООО Вендинг");
    // These three pairs end the values in all three outcomes below, whether the card is found or
    // new.
    const QString inserted = QStringLiteral(
        "inserted_vmService_count=3; inserted_vmService_dt=2026-12-15T00:00:00; inserted_point_id=73");

    plan.create = false;
    plan.waybillId = 15100;
    TPlanCardOpening o = VmServicePlanOpening(plan);
    EXPECT_EQ(o.key, "15100");
    EXPECT_EQ(pairs(o.values), inserted);

    // waybillId is still 15100 here: the create flag outranks it, giving key -1 and putting the
    // employee and firm before the inserted values.
    plan.create = true;
    o = VmServicePlanOpening(plan);
    EXPECT_EQ(o.key, "-1") << "a found waybill the user did not take";
    EXPECT_EQ(pairs(o.values),
              "employee_id=2; employee=Иванов Иван Петрович; firm_id=1; firm=ООО Вендинг; " + inserted);

    // With the flag off, a zero waybillId leads to a new card as well, so an existing key needs
    // both the flag off and a nonzero id.
    plan.create = false;
    plan.waybillId = 0;
    // Cleared ids come out as NULL and cleared names as empty text, yet all four pairs remain.
    // This differs from PlanDocumentValues, where a firm id of 0 leaves the firm pairs out
    // altogether.
    plan.employeeId = QVariant();
    plan.employee.clear();
    plan.firmId = QVariant();
    plan.firm.clear();
    o = VmServicePlanOpening(plan);
    EXPECT_EQ(o.key, "-1");
    EXPECT_EQ(pairs(o.values), "employee_id=NULL; employee=; firm_id=NULL; firm=; " + inserted)
        << "nobody serves the point and its subdivision has no firm";
}
