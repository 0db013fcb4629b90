#include "stock/operators/TtnReport.h"

#include "core/text/Translate.h"
#include "framework/report/Report.h"
#include "framework/report/ReportTemplate.h"
#include "stock/rules/GoodsReportKit.h"

#include <utility>

namespace zx {

namespace {

using K = TGoodsReportKit;

constexpr double kTtnWidth = 277; // A4 landscape within margins of 10

const QString kTtnHeader = QStringLiteral("Header");
const QString kTtnLines = QStringLiteral("Lines");

QString ttnHeaderSql()
{
    return QStringLiteral(
        "select Main.docNo, cast(Main.docDt as date) as docDate, coalesce(F.fullName, F.name) as firm, "
        "F.legalAddress as firm_address, F.phones as firm_phones, F.okpo as firm_okpo, "
        "F.generalManager as firm_manager, F.accountantGeneral as firm_accountant, W.name as warehouse, "
        "W.address as warehouse_address, W.phones as warehouse_phones, P.name as point, P.address as point_address, "
        "P.phones as point_phones, E.name as driver, E.drivingLicenceNo as driver_licence, C.carNumber, "
        "CM.name as carModel, WB.docNo as docWaybill_docNo from tbDocEmplDistr Main "
        "left join tbFirm F on F.id = Main.firm_id left join tbWarehouse W on W.id = Main.warehouse_id "
        "left join tbPoint P on P.id = Main.point_id left join tbEmployee E on E.id = Main.employee_id "
        "left join tbDocWaybill WB on WB.id = Main.docWaybill_id left join tbCar C on C.id = WB.car_id "
        "left join tbCarModel CM on CM.id = C.carModel_id where Main.id = ?");
}

// A labelled line of the heading: the label at left, the value after it.
void ttnLine(TReportBand& band, const QString& name, double top, const QString& label, const QString& value,
             double labelWidth = 45)
{
    band.objects.push_back(K::text(name + QStringLiteral("Label"), 0, top, labelWidth, 5, Translate(label)));
    // A firm's full name, address and phones take the whole line.
    TReportText v = K::text(name, labelWidth, top, kTtnWidth - labelWidth, 5, value, false, 8, true);
    v.wordWrap = false;
    band.objects.push_back(v);
}

} // namespace

const QString& TTtnReport::reportName()
{
    static const QString s = QStringLiteral("Товарно-транспортная накладная");
    return s;
}

TReportTemplate TTtnReport::reportTemplate()
{
    TReportTemplate t;
    t.variables.push_back({QStringLiteral("WAYBILL_PACKET"), QStringLiteral("''")});
    t.queries.push_back(K::byId(kTtnHeader, ttnHeaderSql()));
    t.queries.push_back(K::byId(
        kTtnLines, QStringLiteral("select coalesce(N.fullName, N.name) as nomenclature, N.marking, L.quantity, "
                               "O.name as okei, L.keepingTime from tbDocEmplDistrDetail L "
                               "left join tbNomenclature N on N.id = L.nomenclature_id "
                               "left join tbOKEI O on O.id = L.okei_id where L.docEmplDistr_id = ? "
                               "order by N.name, L.keepingTime")));
    TReportPage page;
    page.width = 297;
    page.height = 210;
    const double w = kTtnWidth;

    TReportBand form = K::band(TReportBandKind::ReportTitle, QStringLiteral("Form"), 16);
    TReportText code =
        K::text(QStringLiteral("FormCode"), w - 120, 0, 120, 8,
                Translate(QStringLiteral("Типовая межотраслевая форма № 1-Т")) + QStringLiteral("\n")
                    + Translate(QStringLiteral("Утверждена постановлением Госкомстата России от 28.11.97 № 78")),
                false, 7);
    code.align = TReportAlign::Right;
    form.objects.push_back(code);
    TReportText okpo = K::text(QStringLiteral("Okpo"), w - 60, 9, 60, 5,
                               Translate(QStringLiteral("по ОКПО")) + QStringLiteral(" ")
                                   + K::field(kTtnHeader, QStringLiteral("firm_okpo")),
                               true, 8);
    okpo.align = TReportAlign::Right;
    form.objects.push_back(okpo);
    form.objects.push_back(K::text(QStringLiteral("Caption"), 0, 8, w - 65, 8,
                                   Translate(QStringLiteral("ТОВАРНО-ТРАНСПОРТНАЯ НАКЛАДНАЯ №")) + QStringLiteral(" ")
                                       + K::field(kTtnHeader, QStringLiteral("docNo")) + QStringLiteral(" ")
                                       + Translate(QStringLiteral("от")) + QStringLiteral(" ")
                                       + K::field(kTtnHeader, QStringLiteral("docDate")),
                                   false, 12, true));
    page.bands.push_back(form);

    TReportBand parties = K::band(TReportBandKind::ReportTitle, QStringLiteral("Parties"), 44);
    ttnLine(parties, QStringLiteral("Car"), 0, QStringLiteral("Автомобиль:"),
            K::field(kTtnHeader, QStringLiteral("carModel")) + QStringLiteral(", ")
                + Translate(QStringLiteral("гос. номер")) + QStringLiteral(" ")
                + K::field(kTtnHeader, QStringLiteral("carNumber")));
    ttnLine(parties, QStringLiteral("Driver"), 5.5, QStringLiteral("Водитель:"),
            K::field(kTtnHeader, QStringLiteral("driver")) + QStringLiteral(", ")
                + Translate(QStringLiteral("удостоверение №")) + QStringLiteral(" ")
                + K::field(kTtnHeader, QStringLiteral("driver_licence")));
    ttnLine(parties, QStringLiteral("Consignor"), 11, QStringLiteral("Грузоотправитель:"),
            K::field(kTtnHeader, QStringLiteral("firm")) + QStringLiteral(", ")
                + K::field(kTtnHeader, QStringLiteral("firm_address")) + QStringLiteral(", ")
                + Translate(QStringLiteral("тел.")) + QStringLiteral(" ") + K::field(kTtnHeader, QStringLiteral("firm_phones")));
    ttnLine(parties, QStringLiteral("Consignee"), 16.5, QStringLiteral("Грузополучатель:"),
            K::field(kTtnHeader, QStringLiteral("firm")));
    ttnLine(parties, QStringLiteral("Payer"), 22, QStringLiteral("Плательщик:"), K::field(kTtnHeader, QStringLiteral("firm")));
    ttnLine(parties, QStringLiteral("Loading"), 27.5, QStringLiteral("Пункт погрузки:"),
            K::field(kTtnHeader, QStringLiteral("warehouse")) + QStringLiteral(", ")
                + K::field(kTtnHeader, QStringLiteral("warehouse_address")) + QStringLiteral(", ")
                + Translate(QStringLiteral("тел.")) + QStringLiteral(" ")
                + K::field(kTtnHeader, QStringLiteral("warehouse_phones")));
    ttnLine(parties, QStringLiteral("Unloading"), 33, QStringLiteral("Пункт разгрузки:"),
            K::field(kTtnHeader, QStringLiteral("point")) + QStringLiteral(", ")
                + K::field(kTtnHeader, QStringLiteral("point_address")) + QStringLiteral(", ")
                + Translate(QStringLiteral("тел.")) + QStringLiteral(" ") + K::field(kTtnHeader, QStringLiteral("point_phones")));
    TReportText section = K::text(QStringLiteral("GoodsSection"), 0, 39, w, 5,
                                  Translate(QStringLiteral("ТОВАРНЫЙ РАЗДЕЛ")), false, 9, true);
    section.align = TReportAlign::Center;
    parties.objects.push_back(section);
    page.bands.push_back(parties);

    TReportBand captions = K::band(TReportBandKind::Header, QStringLiteral("Captions"), 10);
    K::row(captions, QStringLiteral("Head"), 10,
           {{12, Translate(QStringLiteral("№ п/п"))},
            {40, Translate(QStringLiteral("Код продукции (номенклатурный номер)"))},
            {140, Translate(QStringLiteral("Наименование продукции, товара (груза)"))},
            {25, Translate(QStringLiteral("Единица измерения"))},
            {30, Translate(QStringLiteral("Количество"))},
            {30, Translate(QStringLiteral("Срок годности"))}},
           true);
    page.bands.push_back(captions);
    TReportBand lines = K::band(TReportBandKind::MasterData, QStringLiteral("LinesData"), 6, kTtnLines);
    K::row(lines, QStringLiteral("Line"), 6,
           {{12, QStringLiteral("[Line]")},
            {40, K::field(kTtnLines, QStringLiteral("marking"))},
            {140, K::field(kTtnLines, QStringLiteral("nomenclature"))},
            {25, K::field(kTtnLines, QStringLiteral("okei"))},
            {30, K::quantity(kTtnLines, QStringLiteral("quantity"))},
            {30, K::field(kTtnLines, QStringLiteral("keepingTime"))}},
           false, {1, 5});
    page.bands.push_back(lines);
    TReportBand total = K::band(TReportBandKind::Footer, QStringLiteral("Total"), 6);
    TReportText count = K::text(QStringLiteral("TotalLabel"), 0, 0, 217, 6,
                                Translate(QStringLiteral("Итого наименований:")) + QStringLiteral(" [COUNT()]; ")
                                    + Translate(QStringLiteral("количество:")),
                                false, 9, true);
    count.align = TReportAlign::Right;
    total.objects.push_back(count);
    TReportText sum = K::text(QStringLiteral("TotalQuantity"), 217, 0, 30, 6,
                              QStringLiteral("[FormatFloat('### ### ##0.##', SUM(<Lines.\"quantity\">))]"), true, 9, true);
    sum.align = TReportAlign::Right;
    total.objects.push_back(sum);
    page.bands.push_back(total);

    TReportBand signatures = K::band(TReportBandKind::ReportSummary, QStringLiteral("Signatures"), 26);
    const std::pair<const char*, QString> signs[] = {
        {"Отпуск разрешил:", K::field(kTtnHeader, QStringLiteral("firm_manager"))},
        {"Главный (старший) бухгалтер:", K::field(kTtnHeader, QStringLiteral("firm_accountant"))},
        {"Отпуск груза произвёл:", QString()},
        {"Груз к перевозке принял (водитель):", K::field(kTtnHeader, QStringLiteral("driver"))},
        {"Груз получил:", QString()},
    };
    double top = 3;
    int n = 0;
    for (const auto& [label, name] : signs) {
        const double left = n % 2 == 0 ? 0 : w / 2;
        signatures.objects.push_back(K::text(QStringLiteral("Sign%1").arg(++n), left, top, w / 2 - 5, 5,
                                             Translate(QString::fromUtf8(label)) + QStringLiteral(" ____________ ")
                                                 + name));
        if (n % 2 == 0)
            top += 7;
    }
    page.bands.push_back(signatures);
    page.bands.push_back(K::packetFooter(w));
    t.pages.push_back(page);
    return t;
}

std::shared_ptr<TReport> TTtnReport::report()
{
    auto report = std::make_shared<TReport>();
    report->setTemplate(reportTemplate());
    report->name = Translate(reportName());
    return report;
}

} // namespace zx
