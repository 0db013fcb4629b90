/*
 * Builds two print forms of an issue to an operator as report templates made in code: its goods in
 * one list, and its goods machine by machine. Both come from one builder with a flag, which
 * defines the queries Header and Lines and fills a single page with bands, from the title through
 * the data to the signatures and the footer. The texts in the bands are mostly expressions over
 * those queries, evaluated when the report runs, so query names, column aliases and expressions
 * must agree. The public methods put a finished template into a new report under a translated
 * name.
 */
#include "stock/operators/EmplDistrReport.h"

#include "core/text/Translate.h"
#include "framework/report/Report.h"
#include "framework/report/ReportTemplate.h"
#include "stock/rules/GoodsReportKit.h"

namespace zx {

namespace {

using K = TGoodsReportKit;

constexpr double kEmplDistrReportWidth = 190; // A4 portrait within margins of 10

// These names are also spelled out inside the band conditions, the goods cell and the machine
// grouping, where the compiler cannot check them; a renamed query has to be changed there too.
const QString kHeader = QStringLiteral("Header");
const QString kLines = QStringLiteral("Lines");

// The issue with the names of its firm, warehouse, operator, waybill and
// point.
QString emplDistrHeaderSql()
{
    // Left joins keep the header row when the issue has no waybill or point, and the bands'
    // conditions then hide those parts. The document dates are cast to drop the time of day, while
    // planned_arrival_dt stays uncast because its time is what gets printed.
    return QStringLiteral(
        "select Main.docNo, cast(Main.docDt as date) as docDate, F.name as firm, W.name as warehouse, "
        "E.name as employee, WB.docNo as docWaybill_docNo, cast(WB.docDt as date) as docWaybill_docDate, "
        "P.name as point, Main.planned_arrival_dt from tbDocEmplDistr Main "
        "left join tbFirm F on F.id = Main.firm_id left join tbWarehouse W on W.id = Main.warehouse_id "
        "left join tbEmployee E on E.id = Main.employee_id left join tbDocWaybill WB on WB.id = Main.docWaybill_id "
        "left join tbPoint P on P.id = Main.point_id where Main.id = ?");
}

// The title, the warehouse and the operator, and the waybill when there is
// one.
void emplDistrTitle(TReportPage& page, bool pointAndArrival)
{
    const double w = kEmplDistrReportWidth;
    // Positions are in the millimetres of the page width. The caption takes 0 to 8, the warehouse
    // 11 to 16 and the operator 17 to 22, which fits the band's height of 24; a further row needs
    // a taller band.
    TReportBand title = K::band(TReportBandKind::ReportTitle, QStringLiteral("Title"), 24);
    title.objects.push_back(K::text(QStringLiteral("Caption"), 0, 0, w, 8,
                                    Translate(QStringLiteral("Выдача товаров сотруднику №")) + QStringLiteral(" ")
                                        + K::field(kHeader, QStringLiteral("docNo")) + QStringLiteral(" ")
                                        + Translate(QStringLiteral("от")) + QStringLiteral(" ")
                                        + K::field(kHeader, QStringLiteral("docDate")),
                                    false, 13, true));
    title.objects.push_back(
        K::text(QStringLiteral("WarehouseLabel"), 0, 11, 30, 5, Translate(QStringLiteral("Склад:"))));
    title.objects.push_back(K::text(QStringLiteral("Warehouse"), 30, 11, w - 30, 5,
                                    K::field(kHeader, QStringLiteral("warehouse")), false, 9, true));
    title.objects.push_back(
        K::text(QStringLiteral("EmployeeLabel"), 0, 17, 30, 5, Translate(QStringLiteral("Сотрудник:"))));
    title.objects.push_back(K::text(QStringLiteral("Employee"), 30, 17, w - 30, 5,
                                    K::field(kHeader, QStringLiteral("employee")), false, 9, true));
    page.bands.push_back(title);

    // The waybill has a band of its own because the condition belongs to a band, not to a single
    // text; inside the title band it would hide the warehouse and the operator as well.
    TReportBand waybill = K::band(TReportBandKind::ReportTitle, QStringLiteral("Waybill"), 6);
    waybill.condition = QStringLiteral("<Header.\"docWaybill_docNo\"> <> ''");
    waybill.objects.push_back(K::text(QStringLiteral("WaybillText"), 0, 0, w, 5,
                                      Translate(QStringLiteral("Путевой лист №")) + QStringLiteral(" ")
                                          + K::field(kHeader, QStringLiteral("docWaybill_docNo")) + QStringLiteral(" ")
                                          + Translate(QStringLiteral("от")) + QStringLiteral(" ")
                                          + K::field(kHeader, QStringLiteral("docWaybill_docDate")),
                                      false, 9, true));
    page.bands.push_back(waybill);
    // The form by machine stops here, since it prints the point in each machine's heading.
    if (!pointAndArrival)
        return;
    TReportBand point = K::band(TReportBandKind::ReportTitle, QStringLiteral("Point"), 6);
    point.condition = QStringLiteral("<Header.\"point\"> <> ''");
    point.objects.push_back(K::text(QStringLiteral("PointText"), 0, 0, w, 5,
                                    Translate(QStringLiteral("Торговая точка:")) + QStringLiteral(" ")
                                        + K::field(kHeader, QStringLiteral("point"))));
    page.bands.push_back(point);
    TReportBand arrival = K::band(TReportBandKind::ReportTitle, QStringLiteral("Arrival"), 6);
    arrival.condition = QStringLiteral("<Header.\"planned_arrival_dt\"> <> ''");
    arrival.objects.push_back(K::text(QStringLiteral("ArrivalText"), 0, 0, w, 5,
                                      Translate(QStringLiteral("Планируемое время прибытия:")) + QStringLiteral(" ")
                                          + K::field(kHeader, QStringLiteral("planned_arrival_dt"))));
    page.bands.push_back(arrival);
}

// The goods cell: the item and, for a batch of its own, its expiry date.
QString emplDistrGoodsCell()
{
    // The square brackets hold an expression for the report engine, worked out for each line: with
    // an expiry date the item's name is followed by a comma, "годен до" and the date, without one
    // by nothing. Batches of one item with different dates can thus be told apart.
    return K::field(kLines, QStringLiteral("nomenclature"))
           + QStringLiteral("[IIF(<Lines.\"keepingTime\"> <> '', ', ' + _('годен до') + ' ' + <Lines.\"keepingTime\">, '')]");
}

// Fills a band with either the captions or the data cells of the same four columns. The widths are
// written twice and must stay equal, or captions and data drift apart; 12 + 128 + 28 + 22 = 190
// takes up the full report width. The cells get the band's own height, so it has to be set before
// the call.
void emplDistrColumns(TReportBand& band, bool heading)
{
    if (heading)
        K::row(band, QStringLiteral("Head"), band.height,
               {{12, Translate(QStringLiteral("№"))},
                {128, Translate(QStringLiteral("Товар"))},
                {28, Translate(QStringLiteral("Кол-во"))},
                {22, Translate(QStringLiteral("Ед."))}},
               true);
    else
        K::row(band, QStringLiteral("Line"), band.height,
               {{12, QStringLiteral("[Line]")},
                {128, emplDistrGoodsCell()},
                {28, K::quantity(kLines, QStringLiteral("quantity"))},
                {22, K::field(kLines, QStringLiteral("okei"))}},
               false, {1, 3});
}

void emplDistrSignatures(TReportPage& page)
{
    // A summary band comes once, after all the data, so the form by machine also has one pair of
    // signatures for the whole issue and not one per machine. The two texts cover 0 to 90 and 100
    // to 190 of the width.
    TReportBand sign = K::band(TReportBandKind::ReportSummary, QStringLiteral("Signatures"), 20);
    sign.objects.push_back(K::text(QStringLiteral("Released"), 0, 8, 90, 5,
                                   Translate(QStringLiteral("Отпустил:")) + QStringLiteral(" ____________________")));
    sign.objects.push_back(K::text(QStringLiteral("Received"), 100, 8, 90, 5,
                                   Translate(QStringLiteral("Получил:")) + QStringLiteral(" ____________________")));
    page.bands.push_back(sign);
}

TReportTemplate emplDistrTemplate(bool byMachine)
{
    TReportTemplate t;
    t.variables.push_back({QStringLiteral("WAYBILL_PACKET"), QStringLiteral("''")});
    // The header query and either lines query have a single parameter, the issue's id.
    t.queries.push_back(K::byId(kHeader, emplDistrHeaderSql()));
    // Sorting by column 1, the point and machine text, is needed for the grouping below: a group
    // starts when that text changes, so unsorted lines would open several groups, and pages, for
    // one machine. Within a machine, and in the plain list, lines go by item name and then by
    // expiry date.
    if (byMachine)
        t.queries.push_back(K::byId(
            kLines,
            QStringLiteral("select P.name || ', ' || V.name as point_vm, N.name as nomenclature, L.keepingTime, "
                           "L.quantity, O.name as okei, L.coeff from tbDocEmplDistrVM L "
                           "left join tbPoint P on P.id = L.point_id left join tbVM V on V.id = L.vm_id "
                           "left join tbNomenclature N on N.id = L.nomenclature_id left join tbOKEI O on O.id = L.okei_id "
                           "where L.docEmplDistr_id = ? order by 1, N.name, L.keepingTime")));
    else
        t.queries.push_back(K::byId(
            kLines, QStringLiteral("select N.name as nomenclature, L.keepingTime, L.quantity, O.name as okei, L.coeff "
                                   "from tbDocEmplDistrDetail L left join tbNomenclature N on N.id = L.nomenclature_id "
                                   "left join tbOKEI O on O.id = L.okei_id where L.docEmplDistr_id = ? "
                                   "order by N.name, L.keepingTime")));
    TReportPage page;
    emplDistrTitle(page, !byMachine);
    if (byMachine) {
        // Each machine on a page of its own, headed by its point and name.
        TReportBand group = K::band(TReportBandKind::GroupHeader, QStringLiteral("Machine"), 16);
        group.groupBy = QStringLiteral("<Lines.\"point_vm\">");
        group.startNewPage = true;
        group.objects.push_back(K::text(QStringLiteral("PointVm"), 0, 2, kEmplDistrReportWidth, 6,
                                        K::field(kLines, QStringLiteral("point_vm")), false, 10, true));
        // This band is only a workspace and never joins the page. Its cells are moved down by 8
        // and copied into the group heading, so the captions are repeated under each machine's
        // name.
        TReportBand captions = K::band(TReportBandKind::Header, QStringLiteral("Captions"), 8);
        emplDistrColumns(captions, true);
        for (TReportText& cell : captions.objects) {
            cell.top = 8;
            group.objects.push_back(cell);
        }
        page.bands.push_back(group);
    } else {
        TReportBand captions = K::band(TReportBandKind::Header, QStringLiteral("Captions"), 8);
        emplDistrColumns(captions, true);
        page.bands.push_back(captions);
    }
    // Bound to the Lines query, this band is printed once per row; the group heading above watches
    // the same rows.
    TReportBand lines = K::band(TReportBandKind::MasterData, QStringLiteral("LinesData"), 6, kLines);
    emplDistrColumns(lines, false);
    page.bands.push_back(lines);
    emplDistrSignatures(page);
    page.bands.push_back(K::packetFooter(kEmplDistrReportWidth));
    // push_back stores a copy, so the page goes in after its last band; a band added to page later
    // would not reach the template.
    t.pages.push_back(page);
    return t;
}

} // namespace

// The name is kept untranslated and passes through Translate when a report is made. The static
// string is built on the first call and lives on, which keeps the returned reference valid.
const QString& TEmplDistrReport::cardReportName()
{
    static const QString s = QStringLiteral("Выдача товаров сотруднику");
    return s;
}

const QString& TEmplDistrReport::vmReportName()
{
    static const QString s = QStringLiteral("Распределение товаров по автоматам");
    return s;
}

// Each call builds the template anew, so its captions follow the language in force at that moment.
TReportTemplate TEmplDistrReport::cardTemplate()
{
    return emplDistrTemplate(false);
}

TReportTemplate TEmplDistrReport::vmTemplate()
{
    return emplDistrTemplate(true);
}

// Makes a new report on each call, shared with the caller. No issue is chosen here: the queries
// still wait for the id.
std::shared_ptr<TReport> TEmplDistrReport::cardReport()
{
    auto report = std::make_shared<TReport>();
    report->setTemplate(cardTemplate());
    report->name = Translate(cardReportName());
    return report;
}

// Works as cardReport does, with the template grouped by machine.
std::shared_ptr<TReport> TEmplDistrReport::vmReport()
{
    auto report = std::make_shared<TReport>();
    report->setTemplate(vmTemplate());
    report->name = Translate(vmReportName());
    return report;
}

} // namespace zx
