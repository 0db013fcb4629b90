/*
 * Builds two printable layouts of a waybill: a detailed card that lists its trips and tasks, and a
 * one-page form with a blank trip table to fill in by hand. SQL text is assembled first, then
 * wrapped into report queries bound to the waybill's id, and the bands of the templates read the
 * results through field expressions. Both templates share the main query, the page footer and the
 * ID and WAYBILL_PACKET variables, while the card adds a second query whose rows carry a kind that
 * selects the band to print them. Formatting of dates and joining of captions happen in SQL, so
 * the templates place ready text. The report factories at the end set a template and a translated
 * name on a new TReport.
 */
#include "logistics/waybills/WaybillReport.h"

#include "core/text/Translate.h"
#include "core/wire/FieldType.h"
#include "framework/report/Report.h"

#include <utility>

namespace zx {

namespace {

// The column widths and offsets below add up to this number, so changing it alone would leave the
// fixed columns of the trip block and the tables out of line.
constexpr double kWbWidth = 190; // A4 portrait within margins of 10

// A date as dd.mm.yyyy, empty when there is none.
QString wbDateSql(const QString& column)
{
    // Concatenation with a null gives null in SQL, so one outer coalesce covers a missing date.
    // The column text goes in three times, which lets a caller pass a whole expression, as mainSql
    // does. Day 7 becomes 07 through lpad; the year is not padded.
    return QStringLiteral("coalesce(lpad(extract(day from %1), 2, '0') || '.' || lpad(extract(month from %1), 2, '0') "
                          "|| '.' || extract(year from %1), '')")
        .arg(column);
}

// A moment as dd.mm.yyyy hh:mm, empty when there is none.
QString wbDateTimeSql(const QString& column)
{
    // The whole text is built inside one coalesce, as in wbDateSql, so a null moment gives an
    // empty text and not stray dots and colons.
    return QStringLiteral("coalesce(lpad(extract(day from %1), 2, '0') || '.' || lpad(extract(month from %1), 2, '0') "
                          "|| '.' || extract(year from %1) || ' ' || lpad(extract(hour from %1), 2, '0') || ':' || "
                          "lpad(extract(minute from %1), 2, '0'), '')")
        .arg(column);
}

// The name of a warehouse, point or client side of an order, as the lists
// name it; empty when there is none.
QString wbSideNameSql(const QString& prefix, const char* warehouse, const char* point, const char* client)
{
    // The prefix is from_ or to_ and completes column names such as O.to_warehouse_id. The first
    // id that is set wins, in the order warehouse, point, client. The other three arguments are
    // the aliases under which the calling query joins those tables.
    return QStringLiteral("coalesce(case when O.%1warehouse_id is not null then %2.name when O.%1point_id is not null "
                          "then %3.name when O.%1client_id is not null then %4.name end, '')")
        .arg(prefix, QLatin1String(warehouse), QLatin1String(point), QLatin1String(client));
}

// One kind of task of the trips: a loading or an unloading of the orders
// the waybill carries. The cancelled ones are left out, and so are those
// without a status, as the packet leaves out their forms.
QString wbOrderTaskSql(bool loading)
{
    // The side picks the trip the task belongs to: a loading is matched by WO.from_trip_no, an
    // unloading by WO.to_trip_no. It also picks the status column, so one order can appear under
    // two trips, and cancelling one side leaves the other in place.
    const QString side = loading ? QStringLiteral("from_") : QStringLiteral("to_");
    // A loading names where the goods go, an unloading where they came from.
    const QString other = loading ? QStringLiteral("to_") : QStringLiteral("from_");
    // The aliases SW, SP and SC must match the left joins at the end of the query. The result is
    // never null, which is why it can be compared with '' below.
    const QString name = wbSideNameSql(other, "SW", "SP", "SC");
    // The two arg calls apply to this first literal alone, before anything is appended, so the
    // fragments added later are not scanned for placeholders. With a counterpart the caption ends
    // in "(type. Получатель: name)", without one in "(type)". The condition deliveryStatus_id <> 3
    // also drops null statuses, because comparing null with 3 is not true in SQL.
    return QStringLiteral("select T2.id as trip_id, %1 as sort, 'T' as kind, '%2' || coalesce(O.docNo, '') || ' от ' "
                          "|| ")
               .arg(loading ? 40 : 50)
               .arg(loading ? QStringLiteral("Загрузка по наряду №") : QStringLiteral("Разгрузка по наряду №"))
        + wbDateSql(QStringLiteral("O.docDt")) + QStringLiteral(" || ' (' || coalesce(OT.name, '') || case when ")
        + name + QStringLiteral(" = '' then '' else '. ") + (loading ? QStringLiteral("Получатель: ") : QStringLiteral("Отправитель: "))
        + QStringLiteral("' || ") + name
        + QStringLiteral(" end || ')' as caption, '' as val, WO.id as ord from tbDocWaybillOrder WO join tbDocWaybillTrip "
                         "T2 on T2.docWaybill_id = WO.docWaybill_id and T2.trip_no = WO.")
        + side
        + QStringLiteral("trip_no join tbDocDeliveryOrder O on O.id = WO.docDeliveryOrder_id left join "
                         "tbDeliveryOrderType OT on OT.id = O.deliveryOrderType_id left join tbWarehouse SW on SW.id = O.")
        + other + QStringLiteral("warehouse_id left join tbPoint SP on SP.id = O.") + other
        + QStringLiteral("point_id left join tbClient SC on SC.id = O.") + other
        + QStringLiteral("client_id where WO.docWaybill_id = ? and WO.") + side
        + QStringLiteral("deliveryStatus_id <> 3");
}

TReportText wbText(const QString& name, double left, double top, double width, double height, const QString& value,
                   double size = 9, bool bold = false, bool frame = false, TReportAlign align = TReportAlign::Left)
{
    return ReportText(name, left, top, width, height, value, size, bold, frame, align);
}

// The data set is given for bands that run over a query, the condition for the child bands that
// print for one kind of row. Objects, grouping and a height computed later are set on the returned
// band by the caller.
TReportBand wbBand(TReportBandKind kind, const QString& name, double height, const QString& dataSet = QString(),
                   const QString& condition = QString())
{
    TReportBand b;
    b.kind = kind;
    b.name = name;
    b.height = height;
    b.dataSet = dataSet;
    b.condition = condition;
    return b;
}

// For docNo this gives [<tbMain."docNo">]: a field reference in square brackets, so it can be
// joined with plain text in the same object.
QString wbMain(const char* field)
{
    return QStringLiteral("[<tbMain.\"%1\">]").arg(QLatin1String(field));
}

// The same form of reference for tbLines, usable in templates that declare that query; the short
// form has no such query.
QString wbLine(const char* field)
{
    return QStringLiteral("[<tbLines.\"%1\">]").arg(QLatin1String(field));
}

// A query of the template reading the waybill: every "?" of its text is the
// waybill's id.
TReportQueryDef wbQuery(const char* name, const QString& sql)
{
    TReportQueryDef q;
    q.name = QLatin1String(name);
    q.sql = sql;
    // One parameter is added per question mark, all of them bound to the report variable ID. The
    // main query has one and gets one parameter; the lines query is a union of ten selects with
    // one each and gets ten. The count does not skip quoted literals, so a question mark inside a
    // caption would add a parameter too many.
    for (qsizetype i = 0, n = sql.count(u'?'); i < n; ++i)
        q.params.push_back({QStringLiteral("ID"), int(TFieldType::Integer), QStringLiteral("<ID>")});
    return q;
}

// A template using this footer has to declare WAYBILL_PACKET, since the left text reads it. The
// two texts share the width as 140 and 50.
TReportBand wbPageFooter()
{
    TReportBand footer = wbBand(TReportBandKind::PageFooter, QStringLiteral("PageFooter"), 6);
    footer.objects.push_back(wbText(QStringLiteral("WaybillPacket"), 0, 0, 140, 5, QStringLiteral("[WAYBILL_PACKET]"), 8));
    footer.objects.push_back(wbText(QStringLiteral("PageNo"), 140, 0, kWbWidth - 140, 5,
                                    QStringLiteral("Страница [Page] из [TotalPages]"), 8, false, false,
                                    TReportAlign::Right));
    return footer;
}

// A caption in bold and its value on one line of a band.
void wbCaptionValue(TReportBand& band, const QString& name, double top, const QString& caption, const QString& value,
                    double captionWidth = 40)
{
    // The caption object takes the value's name plus "Caption", so the name passed in has to be
    // unique within the template for both to stay distinct.
    band.objects.push_back(wbText(name + QStringLiteral("Caption"), 0, top, captionWidth, 5, caption, 9, true));
    band.objects.push_back(wbText(name, captionWidth, top, kWbWidth - captionWidth, 5, value));
}

} // namespace

// The untranslated name. The report made by cardReport carries its translation, so the two can
// differ.
QString TWaybillReport::cardReportName()
{
    return QStringLiteral("Путевой лист");
}

QString TWaybillReport::form3ReportName()
{
    return QStringLiteral("Путевой лист (форма № 3)");
}

// Returns the waybill's own record with the related names joined in. The left joins keep the row
// when the employee, car or firm is not set, and the coalesces turn those gaps into empty texts.
QString TWaybillReport::mainSql()
{
    // Used twice below: alone when the waybill covers one day, and as the start of the range when
    // it covers several.
    const QString minDate = wbDateSql(QStringLiteral("W.min_planned_date"));
    // The document's date falls back to the date part of docDt when docDate is null. The planned
    // dates have three outcomes: empty without a first date, one date when the last is null or
    // equal to the first, otherwise "first - last".
    return QStringLiteral("select W.id, coalesce(W.docNo, '') as docNo, ")
        + wbDateSql(QStringLiteral("coalesce(W.docDate, cast(W.docDt as date))"))
        + QStringLiteral(" as docDate, coalesce(E.name, '') as employee, case when W.min_planned_date is null then '' "
                         "when W.max_planned_date is null or W.max_planned_date = W.min_planned_date then ")
        + minDate + QStringLiteral(" else ") + minDate + QStringLiteral(" || ' - ' || ")
        + wbDateSql(QStringLiteral("W.max_planned_date"))
        + QStringLiteral(" end as planned_dates, coalesce(C.name, '') as car, coalesce(C.carNumber, '') as carNumber, "
                         "coalesce(F.name, '') as firm, ")
        + wbDateTimeSql(QStringLiteral("W.min_planned_dt")) + QStringLiteral(" as planned_start, ")
        + wbDateTimeSql(QStringLiteral("W.max_planned_dt"))
        + QStringLiteral(" as planned_end from tbDocWaybill W left join tbEmployee E on E.id = W.employee_id left join "
                         "tbCar C on C.id = W.car_id left join tbFirm F on F.id = W.firm_id where W.id = ?");
}

// The parts of the union must keep the same six columns in the same order: trip_id, sort, kind,
// caption, val, ord. The outer select then attaches the trip's own data to every row.
QString TWaybillReport::linesSql()
{
    // Every line of the form is a row: a trip's filled details ("D"), the
    // head of its task table ("H", which every trip has, so that a trip
    // with nothing else still prints) and its tasks ("T") in the order of
    // their kinds.
    QStringList parts;
    // The order here is the order of printing, because sort numbers 1 to 5 are given out in turn.
    // The numbers must stay below 10, the number of the task head.
    const std::pair<const char*, const char*> details[] = {{"address", "Адрес: "},
                                                           {"business_hours", "Режим работы: "},
                                                           {"phone", "Телефоны: "},
                                                           {"person", "Контактные лица: "},
                                                           {"note", "Примечание: "}};
    int sort = 0;
    for (const auto& [field, caption] : details) {
        ++sort;
        // The first part of the union casts its texts explicitly, so the wide sizes do not depend
        // on the short literals around them. A null or blank field gives no row, so its caption is
        // not printed either. The field name, placeholder 3, is used both for the value and in the
        // filter.
        parts << QStringLiteral("select T2.id as trip_id, %1 as sort, cast('D' as char(1)) as kind, cast('%2' as "
                                "varchar(1000)) as caption, cast(trim(T2.%3) as varchar(4000)) as val, 0 as ord from "
                                "tbDocWaybillTrip T2 where T2.docWaybill_id = ? and trim(coalesce(T2.%3, '')) <> ''")
                     .arg(sort)
                     .arg(QString::fromUtf8(caption), QLatin1String(field));
    }
    // The number 10 places the head after the details and before the tasks, which start at 20.
    // This part has no filter beyond the waybill, and the outer query has no other source of
    // trips.
    parts << QStringLiteral("select T2.id as trip_id, 10 as sort, 'H' as kind, 'Задача' as caption, 'Выполнение' as "
                            "val, 0 as ord from tbDocWaybillTrip T2 where T2.docWaybill_id = ?");
    // Without a work type the bracketed part is left out altogether. With one it reads "(model
    // №serial, type)", or just "(type)" when the model or the serial is missing. Serial and model
    // come from the request first and from the machine it refers to second.
    parts << QStringLiteral("select T2.id as trip_id, 20 as sort, 'T' as kind, 'Сервисная заявка №' || "
                            "coalesce(R.docNo, '') || ' от ' || ")
            + wbDateSql(QStringLiteral("R.docDt"))
            + QStringLiteral(" || case when WT.name is null then '' else ' (' || case when coalesce(M.name, '') <> '' "
                             "and coalesce(R.serialNumber, V.serialNumber, '') <> '' then M.name || ' №' || "
                             "coalesce(R.serialNumber, V.serialNumber) || ', ' else '' end || WT.name || ')' end as "
                             "caption, '' as val, SR.id as ord from tbDocWaybillServiceReq SR join tbDocWaybillTrip T2 "
                             "on T2.docWaybill_id = SR.docWaybill_id and T2.trip_no = SR.trip_no join "
                             "tbDocServiceRequest R on R.id = SR.docServiceRequest_id left join tbServiceWorkType WT on "
                             "WT.id = R.serviceWorkType_id left join tbVM V on V.id = R.vm_id left join tbVMModel M on "
                             "M.id = coalesce(R.vmModel_id, V.vmModel_id) where SR.docWaybill_id = ? and "
                             "SR.deliveryStatus_id <> 3");
    // A single summary row per trip, such as "Обслуживания ТА (4)". The comparison with zero also
    // drops trips whose count is null, which would otherwise give a null caption.
    parts << QStringLiteral("select T2.id as trip_id, 30 as sort, 'T' as kind, 'Обслуживания ТА (' || "
                            "T2.planned_vmService_count || ')' as caption, '' as val, 0 as ord from tbDocWaybillTrip T2 "
                            "where T2.docWaybill_id = ? and T2.planned_vmService_count > 0");
    // Loadings get the number 40 and unloadings 50, so within a trip they follow requests and
    // machine services in that order.
    parts << wbOrderTaskSql(true);
    parts << wbOrderTaskSql(false);
    // Trip columns repeat on each line because the trip's header band reads them from tbLines. The
    // sort by trip_no first is essential: the band groups on that field, so a trip's rows have to
    // be adjacent. Then sort sets the order of the kinds and ord, the id of the link row, the
    // order within one kind. A null delay prints as blank, a zero as 0.
    return QStringLiteral("select T.trip_no, L.sort, L.kind, L.caption, L.val, 'Пункт назначения №' || T.trip_no || "
                          "': ' || coalesce(case when T.warehouse_id is not null then W.name when T.point_id is not "
                          "null then P.name when T.client_id is not null then C.name end, '') || coalesce(' (' || "
                          "TB.caption || ')', '') as destination, ")
        + wbDateTimeSql(QStringLiteral("T.planned_arrival_dt"))
        + QStringLiteral(" as planned_arrival, coalesce(cast(T.planned_delay as varchar(20)), '') as planned_delay, ")
        + wbDateTimeSql(QStringLiteral("T.planned_departure_dt")) + QStringLiteral(" as planned_departure from (")
        + parts.join(QStringLiteral(" union all "))
        + QStringLiteral(") L join tbDocWaybillTrip T on T.id = L.trip_id left join tbWarehouse W on W.id = "
                         "T.warehouse_id left join tbPoint P on P.id = T.point_id left join tbClient C on C.id = "
                         "T.client_id left join tbTable TB on TB.id = T.table_id order by T.trip_no, L.sort, L.ord");
}

// The order in which bands are added is the layout: title, trip header, lines with their child
// bands, signature, footer.
TReportTemplate TWaybillReport::cardTemplate()
{
    TReportTemplate t;
    // The id comes from the record set the report is run on, and both queries receive it through
    // this variable.
    t.variables.push_back({QStringLiteral("ID"), QStringLiteral("<table.\"id\">")});
    // Set by the waybill's packet; empty on the form printed alone.
    t.variables.push_back({QStringLiteral("WAYBILL_PACKET"), QStringLiteral("''")});
    t.queries.push_back(wbQuery("tbMain", mainSql()));
    t.queries.push_back(wbQuery("tbLines", linesSql()));

    TReportPage page;
    const QString main = QStringLiteral("tbMain");
    const QString lines = QStringLiteral("tbLines");
    // Bound to tbMain, so it prints for the waybill's record and not for each line. The last row
    // starts at 22 and is 5 high, which fits the height of 28.
    TReportBand title = wbBand(TReportBandKind::MasterData, QStringLiteral("Title"), 28, main);
    title.objects.push_back(wbText(QStringLiteral("Caption"), 0, 0, kWbWidth, 8,
                                   QStringLiteral("Путевой лист №") + wbMain("docNo") + QStringLiteral(" от ")
                                       + wbMain("docDate"),
                                   14, true, false, TReportAlign::Center));
    wbCaptionValue(title, QStringLiteral("Employee"), 10, QStringLiteral("Сотрудник:"), wbMain("employee"));
    wbCaptionValue(title, QStringLiteral("Dates"), 16, QStringLiteral("Дата выполнения:"), wbMain("planned_dates"));
    wbCaptionValue(title, QStringLiteral("Car"), 22, QStringLiteral("Автомобиль:"), wbMain("car"));
    page.bands.push_back(title);

    // The trip's block: where to, when by plan, and blanks for the fact.
    TReportBand trip = wbBand(TReportBandKind::GroupHeader, QStringLiteral("Trip"), 22);
    // A new value of trip_no starts a new block; this relies on the order by of linesSql.
    trip.groupBy = QStringLiteral("<tbLines.\"trip_no\">");
    trip.objects.push_back(wbText(QStringLiteral("Destination"), 0, 3, kWbWidth, 6, wbLine("destination"), 10, true));
    // Lays out one row of seven cells whose widths, 16, 20, 34, 30, 20, 18 and 52, fill the 190 of
    // the page. The prefix keeps object names of the plan row and the fact row apart.
    const auto planFact = [&](const QString& prefix, double top, const QString& caption, const QString& arrival,
                              const QString& delay, const QString& departure) {
        trip.objects.push_back(wbText(prefix + QStringLiteral("Caption"), 0, top, 16, 5, caption, 9, true));
        trip.objects.push_back(wbText(prefix + QStringLiteral("ArrivalCaption"), 16, top, 20, 5,
                                      QStringLiteral("Прибытие:")));
        trip.objects.push_back(wbText(prefix + QStringLiteral("Arrival"), 36, top, 34, 5, arrival));
        trip.objects.push_back(wbText(prefix + QStringLiteral("DelayCaption"), 70, top, 30, 5,
                                      QStringLiteral("Задержка, мин.:")));
        trip.objects.push_back(wbText(prefix + QStringLiteral("Delay"), 100, top, 20, 5, delay));
        trip.objects.push_back(wbText(prefix + QStringLiteral("DepartureCaption"), 120, top, 18, 5,
                                      QStringLiteral("Убытие:")));
        trip.objects.push_back(wbText(prefix + QStringLiteral("Departure"), 138, top, 52, 5, departure));
    };
    planFact(QStringLiteral("Plan"), 10, QStringLiteral("План:"), wbLine("planned_arrival"), wbLine("planned_delay"),
             wbLine("planned_departure"));
    // The fact row reuses the layout of the plan row with underscores in place of fields, so the
    // written times stand right under the planned ones.
    const QString blank = QStringLiteral("________________");
    planFact(QStringLiteral("Fact"), 16, QStringLiteral("Факт:"), blank, QStringLiteral("________"), blank);
    page.bands.push_back(trip);

    // Each line of a trip in its shape.
    page.bands.push_back(wbBand(TReportBandKind::MasterData, QStringLiteral("Line"), 0, lines));
    // The Line band above has no height and no objects; it just steps through the rows. Its three
    // child bands test the kind, and as a row's kind is D, H or T, one of them matches. A new kind
    // in linesSql would need a child band of its own here.
    TReportBand detail = wbBand(TReportBandKind::Child, QStringLiteral("Detail"), 5, QString(),
                                QStringLiteral("<tbLines.\"kind\"> = 'D'"));
    detail.objects.push_back(wbText(QStringLiteral("DetailCaption"), 0, 0, 40, 5, wbLine("caption"), 9, true));
    detail.objects.push_back(wbText(QStringLiteral("DetailValue"), 40, 0, kWbWidth - 40, 5, wbLine("val")));
    page.bands.push_back(detail);
    // The texts start 2 below the top of the band, which leaves a gap between the details and the
    // table, while the frames still meet the first task row.
    TReportBand head = wbBand(TReportBandKind::Child, QStringLiteral("TaskHead"), 8, QString(),
                              QStringLiteral("<tbLines.\"kind\"> = 'H'"));
    head.objects.push_back(
        wbText(QStringLiteral("TaskCaption"), 0, 2, 130, 6, wbLine("caption"), 9, true, true, TReportAlign::Center));
    head.objects.push_back(wbText(QStringLiteral("TaskDoneCaption"), 130, 2, kWbWidth - 130, 6, wbLine("val"), 9, true,
                                  true, TReportAlign::Center));
    page.bands.push_back(head);
    TReportBand task = wbBand(TReportBandKind::Child, QStringLiteral("Task"), 6, QString(),
                              QStringLiteral("<tbLines.\"kind\"> = 'T'"));
    task.objects.push_back(wbText(QStringLiteral("Task"), 0, 0, 130, 6, wbLine("caption"), 8, false, true));
    // Left empty but framed, as the cell where the employee marks the task done. Its edges match
    // the head's second column, at 130 and 60 wide.
    task.objects.push_back(wbText(QStringLiteral("TaskDone"), 130, 0, kWbWidth - 130, 6, QString(), 8, false, true));
    page.bands.push_back(task);

    // Bound to tbMain again, so it follows the last trip once per waybill record.
    TReportBand signature = wbBand(TReportBandKind::MasterData, QStringLiteral("Signature"), 16, main);
    signature.objects.push_back(wbText(QStringLiteral("SignatureCaption"), 0, 8, 25, 5, QStringLiteral("Сотрудник:"), 9,
                                       true));
    signature.objects.push_back(wbText(QStringLiteral("Signature"), 25, 8, kWbWidth - 25, 5,
                                       QStringLiteral("____________________ /") + wbMain("employee")
                                           + QStringLiteral("/")));
    page.bands.push_back(signature);
    page.bands.push_back(wbPageFooter());
    t.pages.push_back(page);
    return t;
}

// Everything sits in one band read from tbMain; the trips of the waybill are not queried, and
// their table is printed blank.
TReportTemplate TWaybillReport::form3Template()
{
    TReportTemplate t;
    t.variables.push_back({QStringLiteral("ID"), QStringLiteral("<table.\"id\">")});
    t.variables.push_back({QStringLiteral("WAYBILL_PACKET"), QStringLiteral("''")});
    t.queries.push_back(wbQuery("tbMain", mainSql()));

    TReportPage page;
    // The height stays 0 until the layout below has been run through, then it is set from the
    // final offset.
    TReportBand form = wbBand(TReportBandKind::MasterData, QStringLiteral("Form"), 0, QStringLiteral("tbMain"));
    form.objects.push_back(wbText(QStringLiteral("Firm"), 0, 0, kWbWidth, 6, wbMain("firm"), 10, true));
    form.objects.push_back(wbText(QStringLiteral("Caption"), 0, 10, kWbWidth, 8,
                                  QStringLiteral("ПУТЕВОЙ ЛИСТ № ") + wbMain("docNo") + QStringLiteral(" от ")
                                      + wbMain("docDate"),
                                  14, true, false, TReportAlign::Center));
    // A running offset from the top of the band. Five rows of 7 take it from 24 to 59, and the
    // title of the table lands at 64.
    double top = 24;
    const std::pair<const char*, const char*> rows[] = {{"Автомобиль:", "car"},
                                                        {"Государственный номер:", "carNumber"},
                                                        {"Водитель:", "employee"},
                                                        {"Выезд по плану:", "planned_start"},
                                                        {"Возвращение по плану:", "planned_end"}};
    for (const auto& [caption, field] : rows) {
        // The captions are Cyrillic and need fromUtf8; the field names are plain ASCII, so Latin-1
        // is enough. The field name doubles as the object's name.
        wbCaptionValue(form, QLatin1String(field), top, QString::fromUtf8(caption), wbMain(field), 50);
        top += 7;
    }
    top += 5;
    form.objects.push_back(wbText(QStringLiteral("TripsTitle"), 0, top, kWbWidth, 6,
                                  QStringLiteral("Поездки"), 10, true, false, TReportAlign::Center));
    top += 8;
    struct TColumn {
        const char* caption;
        double width;
    };
    // The widths add up to 190, the full width of the page; widening one column means narrowing
    // another.
    const TColumn columns[] = {{"№", 10},
                               {"Пункт назначения", 60},
                               {"Прибытие", 25},
                               {"Убытие", 25},
                               {"Показания спидометра", 35},
                               {"Подпись", 35}};
    constexpr int kBlankTrips = 15;
    // Row 0 is the head, so the loop runs 16 times for 15 blank trips. The head is 10 high and the
    // others 8, which moves the offset from 72 to 202.
    for (int row = 0; row <= kBlankTrips; ++row) {
        double left = 0;
        int column = 0;
        for (const TColumn& c : columns) {
            // The head shows captions, the first column of the other rows shows the numbers 1 to
            // 15, and the remaining cells are empty.
            const QString text = row == 0 ? QString::fromUtf8(c.caption) : column == 0 ? QString::number(row) : QString();
            // Row and column make each name unique, for example Trip3_2.
            form.objects.push_back(wbText(QStringLiteral("Trip%1_%2").arg(row).arg(column), left, top, c.width,
                                          row == 0 ? 10 : 8, text, 8, row == 0, true, TReportAlign::Center));
            left += c.width;
            ++column;
        }
        top += row == 0 ? 10 : 8;
    }
    top += 10;
    form.objects.push_back(wbText(QStringLiteral("DriverCaption"), 0, top, 50, 5, QStringLiteral("Водитель:"), 9, true));
    form.objects.push_back(wbText(QStringLiteral("Driver"), 50, top, kWbWidth - 50, 5,
                                  QStringLiteral("____________________ /") + wbMain("employee") + QStringLiteral("/")));
    top += 10;
    form.objects.push_back(
        wbText(QStringLiteral("DispatcherCaption"), 0, top, 50, 5, QStringLiteral("Диспетчер:"), 9, true));
    form.objects.push_back(
        wbText(QStringLiteral("Dispatcher"), 50, top, kWbWidth - 50, 5, QStringLiteral("____________________")));
    // Adds 6 under the last line, whose text is 5 high. With the present rows the offset is 222
    // and the height 228; more blank trips raise it by 8 each, and the whole form is a single
    // band.
    form.height = top + 6;
    page.bands.push_back(form);
    page.bands.push_back(wbPageFooter());
    t.pages.push_back(page);
    return t;
}

// Creates a new report on each call, so a caller can change its report without touching another's.
// The name is translated here, while the captions inside the template stay as written.
std::shared_ptr<TReport> TWaybillReport::cardReport()
{
    auto report = std::make_shared<TReport>();
    report->setTemplate(cardTemplate());
    report->name = Translate(cardReportName());
    return report;
}

std::shared_ptr<TReport> TWaybillReport::form3Report()
{
    auto report = std::make_shared<TReport>();
    report->setTemplate(form3Template());
    report->name = Translate(form3ReportName());
    return report;
}

} // namespace zx
