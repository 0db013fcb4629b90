/*
 * Builds the SQL texts of the service plan and the values for their question marks, from the
 * period, the login, the subdivision and the display options. The statements that read points
 * carry the subdivision condition, which is empty for admin without a choice. A hidden kind of
 * action keeps its statement and columns but gets a false condition, so the result has the same
 * shape with fewer or no rows. Parameters are positional, so a question mark added to a text needs
 * its value at the same place in params. The finished texts are also the source of the table names
 * to listen to.
 */
#include "logistics/plan/ServiceSheduleQueries.h"

#include "core/query/DatabaseStructure.h"

#include <QStringList>

namespace zx {

namespace {

// Put before a condition, it makes the condition false: the rows only that
// kind of action would bring are left out.
QString off(bool shown) { return shown ? QString() : QStringLiteral(" 0=1 and "); }

// Kept as text because they are joined straight into the statements. The two values of 2 are
// unrelated: one is compared with deliveryOrderType_id, the other with a delivery status, while
// kOpen serves for both delivery and waybill statuses.
const QString kPlacingType = QStringLiteral("1");
const QString kRemovalType = QStringLiteral("2");
const QString kDelivered = QStringLiteral("2");
const QString kOpen = QStringLiteral("1");

} // namespace

bool TServiceSheduleQueryBuilder::isAdmin(const QString& login)
{
    return login.compare(QStringLiteral("admin"), Qt::CaseInsensitive) == 0;
}

QString TServiceSheduleQueryBuilder::subdivisionListSql(const QString& login, int userId)
{
    const QString user = QString::number(userId);
    QStringList lines;
    lines << QStringLiteral("select Main.id, Main.name from tbSubdivision Main ");
    // The join is on a fixed id, so it puts one user row beside each subdivision and multiplies
    // nothing; if that user does not exist, the list is empty.
    if (!isAdmin(login))
        lines << QStringLiteral("inner join tbUser FirmFilterUser on FirmFilterUser.id = ") + user + QLatin1Char(' ');
    lines << QStringLiteral("where Main.isDeleted = 0 ");
    if (!isAdmin(login))
        lines << QStringLiteral("and (FirmFilterUser.allFirms = 1 or ")
                     + QStringLiteral("     exists(select {F first 1}{M top 1} id from tbUserFirm where user_id = ") + user
                     + QStringLiteral(" and firm_id = Main.firm_id and hasAccess = 1))");
    lines << QStringLiteral("order by Main.name");
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

// Gives nothing, or a fragment that starts with "and", so it only fits after an existing
// condition, and ends with a blank, so the next join does not run into it. Picked ids 3 and 7 with
// the column S.id give "and S.id in (3,7)". A chosen subdivision goes before the picked ids and
// applies to admin as well.
QString TServiceSheduleQueryBuilder::subdivisionCondition(const TServiceSheduleQueryInput& input, const QString& column)
{
    if (input.subdivisionId > 0)
        return QStringLiteral(" and ") + column + QStringLiteral(" = ") + QString::number(input.subdivisionId)
               + QLatin1Char(' ');
    if (isAdmin(input.login))
        return QString();
    QStringList ids;
    for (int id : input.pickIds)
        ids << QString::number(id);
    // An empty "in ()" is not valid SQL, so an empty pick becomes "in (0)", which matches just the
    // id 0 instead of dropping the condition and showing everything.
    const QString list = ids.isEmpty() ? QStringLiteral("0") : ids.join(QLatin1Char(','));
    return QStringLiteral(" and ") + column + QStringLiteral(" in (") + list + QStringLiteral(") ");
}

TServiceSheduleQueries TServiceSheduleQueryBuilder::queries(const TServiceSheduleQueryInput& in)
{
    const TServiceSheduleOptions& o = in.options;
    const double p1 = std::floor(in.date1);
    const double p2 = std::floor(in.date2);
    // The last day's final second: for a last day of 45030 this is 45031 less 1/86400. Arrival and
    // execution times are compared with it, since a bound of 45030 would lose that day after
    // midnight; docDate is compared with p2.
    const double p2end = p2 + 1 - 1.0 / 86400;
    const QString onS = subdivisionCondition(in, QStringLiteral("S.id"));
    // The documents stand at a point of a subdivision the user sees. The
    // database keeps a point's subdivision as a key, so a point that has one
    // has its row: asking the point alone spares the engine a look-up of the
    // subdivision for every trip and visit, whose row nothing here reads.
    const QString onP = subdivisionCondition(in, QStringLiteral("P.subdivision_id"));
    TServiceSheduleQueries q;

    QString ops;
    // arg replaces the number in the alias and in the column, so n = 3 gives E1_3 on
    // operator1_3_employee_id. The aliases must match E1_1 to E1_7 and E2_1 to E2_7 in the point
    // statement's select list.
    for (int n = 1; n <= 7; ++n)
        ops += QStringLiteral("left join tbEmployee E1_%1 on E1_%1.id = Main.operator1_%1_employee_id ").arg(n);
    ops += QStringLiteral("left join tbEmployee E2 on E2.id = Main.operator2_employee_id ");
    for (int n = 1; n <= 7; ++n)
        ops += QStringLiteral("left join tbEmployee E2_%1 on E2_%1.id = Main.operator2_%1_employee_id ").arg(n);
    // The machines are grouped by point before they are joined, so several of them do not multiply
    // the point's row; inside that subquery Main means tbVM, not tbPoint. The sums have no else,
    // so a count is null rather than 0 when no machine fits. A machine without a terminal and
    // without error text counts in vm_ok and not in vm_disconnected, because a missing isConnected
    // is read as 1 there.
    q[0].sql =
        QStringLiteral(
            "select Main.*,  S.name as subdivision,  S.firm_id,  F.name as firm,  case when Main.shedule_type=1 and "
            "coalesce(Main.shedule_serve_on_holiday, 0)=0 and coalesce(Main.shedule_works_on_holiday, 0)=0 then     "
            "(select count(*)      from tbWorkDay      where dt between Main.shedule_start_dt and ?      and "
            "isWorkday=0)  end as holiday_count,  VmState.vm_cnt,  VmState.vm_ok,  VmState.vm_error,  "
            "VmState.vm_disconnected,  VmState.vm_low_product,  S.coordinator1_employee_id,  "
            "S.coordinator2_employee_id,  CE1.name as coordinator1,  CE2.name as coordinator2,  E1.name as "
            "operator1_employee,  E1_1.name as operator1_1_employee,  E1_2.name as operator1_2_employee,  E1_3.name "
            "as operator1_3_employee,  E1_4.name as operator1_4_employee,  E1_5.name as operator1_5_employee,  "
            "E1_6.name as operator1_6_employee,  E1_7.name as operator1_7_employee,  E2.name as operator2_employee,  "
            "E2_1.name as operator2_1_employee,  E2_2.name as operator2_2_employee,  E2_3.name as "
            "operator2_3_employee,  E2_4.name as operator2_4_employee,  E2_5.name as operator2_5_employee,  E2_6.name "
            "as operator2_6_employee,  E2_7.name as operator2_7_employee from tbPoint Main inner join tbSubdivision S "
            "On S.id = Main.subdivision_id ")
        + onS + QStringLiteral("left join tbFirm F on F.id = S.firm_id ")
        + QStringLiteral("left join tbEmployee CE1 on CE1.id = S.coordinator1_employee_id ")
        + QStringLiteral("left join tbEmployee CE2 on CE2.id = S.coordinator2_employee_id ")
        + QStringLiteral("left join (") + QStringLiteral("select Main.point_id, count(*) as vm_cnt, ")
        + QStringLiteral("       sum(case when coalesce(T.isConnected,1)=1 and coalesce(Main.err_descr,'')='' then 1 "
                         "end) as vm_ok, ")
        + QStringLiteral("       sum(case when T.isConnected = 0 then 1 end) as vm_disconnected, ")
        + QStringLiteral("       sum(case when has_vm_error=1 then 1 end) as vm_error, ")
        + QStringLiteral("       sum(case when coalesce(low_fillers,'') > '' or low_snack=1 then 1 end) as "
                         "vm_low_product ")
        + QStringLiteral("from tbVM Main ") + QStringLiteral("left join tbTerminal T on Main.terminal_id = T.id ")
        + QStringLiteral("where Main.isDeleted = 0 ")
        + QStringLiteral("group by Main.point_id) VmState On VmState.point_id = Main.id ")
        + QStringLiteral("left join tbEmployee E1 on E1.id = Main.operator1_employee_id ") + ops
        + QStringLiteral("where Main.isDeleted = 0 ") + QStringLiteral("order by Main.name ");
    // Fills the upper bound of holiday_count: the non-working days from the schedule's start to
    // the day before the period. The column is null unless shedule_type is 1 and both holiday
    // flags are 0 or null.
    q[0].params = {p1 - 1};

    // image_index combines terminal and error. Without a terminal it is 10, or 11 with error text;
    // with a connected one it is 0, 2 for a machine error or 8 for other error text; with a
    // disconnected one 1, 3 or 9. A null isConnected counts as disconnected here, unlike in vm_ok
    // above. The two status columns are typed nulls that only give the result its columns.
    q[1].sql =
        QStringLiteral(
            "select Main.id,  Main.point_id,  M.name as vmModel,  Main.serialNumber,  case when Main.terminal_id is "
            "null and COALESCE(Main.err_descr, '') = '' then 10 when Main.terminal_id is null then 11 when "
            "COALESCE(T.isConnected,0) = 1 then  case when COALESCE(Main.err_descr, '') = '' then 0       when "
            "has_vm_error=1 then 2       else 8  end else  case when COALESCE(Main.err_descr, '') = '' then 1       "
            "when has_vm_error=1 then 3       else 9  end  end as image_index,  T.isConnected,  T.connection_tm,  "
            "T.disconnection_tm,  Main.state_tm,  Main.err_descr,  Main.location,  cast(null as varChar(200)) as "
            "vm_status,  cast(null as varChar(200)) as terminal_status from tbVM Main left join tbVmModel M on M.id = "
            "Main.vmModel_id left join tbTerminal T on Main.terminal_id = T.id inner join tbPoint P on P.id = "
            "Main.point_id ")
        + subdivisionCondition(in, QStringLiteral("P.subdivision_id")) + QStringLiteral(" ")
        + QStringLiteral("where Main.isDeleted = 0");

    q[2].sql = QStringLiteral("select dt from tbWorkday where dt between ? and ? and isWorkday = 0");
    // The range opens 31 days before the period, so for 45000 to 45030 it asks from 44969 on.
    q[2].params = {p1 - 31, p2};

    // The machines served at the trip's point on its day are counted in the
    // client from the period's visits (TServiceSheduleCells::countServed):
    // asked here per trip, the count cost the engine more than the rest of
    // the trip statement, and it made a changed visit re-read every trip.
    q[3].sql =
        QStringLiteral(
            "select   Main.id,   Main.point_id,   Main.trip_no,   Main.planned_vmService_count,   "
            "Main.real_vmService_count,   cast(null as bigint) as served_vm_cnt,   Main.planned_arrival_dt,   "
            "Main.real_arrival_dt,   W.id as docId,   W.docNo as docNo,   W.docDt as docDt,   W.waybillStatus_id,   "
            "E.name as employee,  case when TDO.deliveryOrderType_id = ")
        + kPlacingType + QStringLiteral(" then 1 else 0 end as hasVmPlacing, ")
        + QStringLiteral(" case when TDO.deliveryOrderType_id = ") + kPlacingType
        + QStringLiteral(" and TWO.to_deliveryStatus_id = ") + kDelivered
        + QStringLiteral(" then 1 else 0 end as vmPlacingDone, ")
        + QStringLiteral(" case when FDO.deliveryOrderType_id = ") + kRemovalType
        + QStringLiteral(" then 1 else 0 end as hasVmRemoval, ")
        + QStringLiteral(" case when FDO.deliveryOrderType_id = ") + kRemovalType
        + QStringLiteral(" and FWO.from_deliveryStatus_id = ") + kDelivered
        + QStringLiteral(" then 1 else 0 end as vmRemovalDone, ")
        + QStringLiteral(" case when WSR.id is not null then 1 else 0 end as hasServiceRequest ")
        + QStringLiteral("from tbDocWaybillTrip Main ")
        + QStringLiteral("inner join tbDocWaybill W On W.id = Main.docWaybill_id and W.isActual = 1 ")
        + QStringLiteral("inner join tbPoint P On P.id = Main.point_id ")
        + QStringLiteral("and P.subdivision_id is not null ") + onP
        + QStringLiteral("left join tbEmployee E on E.id = W.employee_id ")
        + QStringLiteral("left join tbDocWaybillOrder FWO on FWO.docWaybill_id = Main.docWaybill_id and "
                         "FWO.from_trip_no = Main.trip_no ")
        + QStringLiteral("and (FWO.from_deliveryStatus_id = ") + kDelivered + QStringLiteral(" or ")
        + QStringLiteral(" FWO.from_deliveryStatus_id = ") + kOpen + QStringLiteral(" and W.waybillStatus_id = ")
        + kOpen + QStringLiteral(") ")
        + QStringLiteral("left join tbDocDeliveryOrder FDO on FDO.id = FWO.docDeliveryOrder_id ")
        + QStringLiteral("left join tbDocWaybillOrder TWO on TWO.docWaybill_id = Main.docWaybill_id and "
                         "TWO.to_trip_no = Main.trip_no ")
        + QStringLiteral("and (TWO.to_deliveryStatus_id = ") + kDelivered + QStringLiteral(" or ")
        + QStringLiteral(" TWO.to_deliveryStatus_id = ") + kOpen + QStringLiteral(" and W.waybillStatus_id = ")
        + kOpen + QStringLiteral(") ")
        + QStringLiteral("left join tbDocDeliveryOrder TDO on TDO.id = TWO.docDeliveryOrder_id ")
        + QStringLiteral("left join tbDocWaybillServiceReq WSR on ") + off(o.showServiceReq)
        + QStringLiteral(" WSR.docWaybill_id = Main.docWaybill_id and WSR.trip_no = Main.trip_no ")
        + QStringLiteral("and (WSR.deliveryStatus_id = ") + kDelivered + QStringLiteral(" or ")
        + QStringLiteral(" WSR.deliveryStatus_id = ") + kOpen + QStringLiteral(" and W.waybillStatus_id = ") + kOpen
        + QStringLiteral(") ") + QStringLiteral("where ")
        + QStringLiteral(" Main.planned_arrival_dt between ? and ? ") + QStringLiteral(" and Main.point_id is not null ")
        + QStringLiteral(" and (") + off(o.showVmService) + QStringLiteral(" Main.planned_vmService_count > 0 or ")
        + QStringLiteral("      ") + off(o.showVmService) + QStringLiteral(" Main.real_vmService_count > 0 or ")
        + QStringLiteral("      ") + off(o.showPlacing) + QStringLiteral(" TDO.deliveryOrderType_id = ") + kPlacingType
        + QStringLiteral(" or ") + QStringLiteral("      ") + off(o.showRemoval)
        + QStringLiteral(" FDO.deliveryOrderType_id = ") + kRemovalType + QStringLiteral(" or ")
        + QStringLiteral("      WSR.id is not null) ")
        + QStringLiteral("order by Main.point_id, Main.planned_arrival_dt, Main.trip_no");
    // The trip statement joins the orders twice, by from_trip_no for removals and by to_trip_no
    // for placings. An order counts when it is delivered, or when both it and the waybill are
    // open; these tests stand in the join, so a trip without a fitting order can stay, with 0 in
    // its flags. In the where part "and" binds tighter than "or", so a hidden kind silences just
    // its own branch: with placings hidden, a trip with a planned service count of 2 is still
    // kept. For requests the false condition sits in the join, which clears hasServiceRequest too.
    q[3].params = {p1, p2end};

    // Visits take their point from the placing document they belong to, so the inner join leaves
    // out a visit without one. Everything after "where" is joined by "and" here, so hiding the
    // services empties the whole result.
    q[4].sql =
        QStringLiteral(
            "select   Placing.point_id,   Main.id as docId,   Main.docDate,   Main.docDt,   Main.docNo,   "
            "ServiceKind.name as vmServiceKind,   E.name as employee,   Main.vm_id from tbDocVmService Main inner join "
            "tbDocVmPlacing Placing on Placing.id = Main.docVmPlacing_id inner join tbPoint P On P.id = "
            "Placing.point_id and P.subdivision_id is not null ")
        + onP + QStringLiteral("inner join tbVmServiceKind ServiceKind On ServiceKind.id = Main.vmServiceKind_id ")
        + QStringLiteral("left join tbEmployee E On E.id = Main.employee_id ") + QStringLiteral("where ")
        + off(o.showVmService)
        + QStringLiteral(" Main.docDate between ? and ? and Main.isActual = 1 and Main.vmServiceKind_id > 1 ")
        + QStringLiteral("order by Placing.point_id, Main.docDate");
    q[4].params = {p1, p2};

    q[5].sql =
        QStringLiteral(
            "select   Main.id as docId,   Main.docNo,   Main.docDt,   Main.docDate,   Main.point_id,   VM.name as "
            "vm,   Main.location from tbDocVmPlacing Main inner join tbPoint P On P.id = Main.point_id and "
            "P.subdivision_id is not null ")
        + onP + QStringLiteral("left join tbVM VM on VM.id = Main.vm_id ") + QStringLiteral("where ")
        + off(o.showPlacing) + QStringLiteral(" Main.docDate between ? and ? and Main.isActual = 1 ")
        + QStringLiteral("order by Main.point_id, Main.docDate");
    q[5].params = {p1, p2};

    q[6].sql =
        QStringLiteral(
            "select   Main.id as docId,   Main.docNo,   Main.docDt,   Main.docDate,   Main.point_id,   VM.name as "
            "vm,  W.name as warehouse from tbDocVmRemoval Main left join tbWarehouse W on W.id = Main.warehouse_id "
            "inner join tbPoint P On P.id = Main.point_id and P.subdivision_id is not null ")
        + onP + QStringLiteral("left join tbVM VM on VM.id = Main.vm_id ") + QStringLiteral("where ")
        + off(o.showRemoval) + QStringLiteral(" Main.docDate between ? and ? and Main.isActual = 1 ")
        + QStringLiteral("order by Main.point_id, Main.docDate");
    q[6].params = {p1, p2};

    // A request belongs to the period when either its execution time or its planned time falls in
    // it; execDt stands in when real_dt is null. The brackets around the "or" are needed: without
    // them the false condition for hidden requests would cover just the first half, and planned
    // ones would still come.
    q[7].sql =
        QStringLiteral(
            "select   Main.id as docId,   Main.docNo,   Main.docDt,   Main.docDate,   Main.point_id,   E.name as "
            "employee,   Main.planned_dt as planned_arrival_dt,   coalesce(Main.real_dt,Main.execDt) as execDt,   "
            "SWT.name as serviceWorkType,   W.waybillStatus_id from tbDocServiceRequest Main inner join tbPoint P On "
            "P.id = Main.point_id and P.subdivision_id is not null ")
        + onP + QStringLiteral("left join tbEmployee E on E.id = Main.employee_id ")
        + QStringLiteral("left join tbServiceWorkType SWT On SWT.id = Main.serviceWorkType_id ")
        + QStringLiteral("left join tbDocWaybill W on W.id = Main.docWaybill_id ") + QStringLiteral("where ")
        + off(o.showServiceReq)
        + QStringLiteral(" (coalesce(Main.real_dt,Main.execDt) between ? and ? or Main.planned_dt between ? and ?) "
                         "and Main.isActual = 1 and Main.isDeparture = 1 ")
        + QStringLiteral("order by Main.point_id, Main.docDate");
    // The same bounds twice, once for each between, in the order of the question marks.
    q[7].params = {p1, p2end, p1, p2end};

    q[8].sql = QStringLiteral("select Main.id, Main.name, ST.name as stepType, Main.stepStatus from tbStep Main left join "
                              "tbStepType ST on ST.id = Main.stepType_id where Main.stepType_id in (")
               + QStringLiteral("1002") + QStringLiteral(", ") + QStringLiteral("1003") + QStringLiteral(", ")
               + QStringLiteral("1004") + QStringLiteral(") and Main.isDeleted = 0 ") + QStringLiteral("order by name");
    return q;
}

QStringList TServiceSheduleQueryBuilder::listenedTables(const TServiceSheduleQueries& queries)
{
    QStringList tables;
    // Statements 1 and 8, the machines and the steps, are left out by position, so a new or moved
    // statement means changing this list. Hidden kinds of action still name their tables, since
    // they only gain a condition.
    for (int i : {0, 2, 3, 4, 5, 6, 7})
        GetSQLTables(queries[size_t(i)].sql, tables);
    // Lower case has to come before removeDuplicates, which compares case: the point statement
    // spells tbWorkDay and the holiday one tbWorkday, and both become tbworkday.
    for (QString& t : tables)
        t = t.toLower();
    tables.removeDuplicates();
    return tables;
}

} // namespace zx
