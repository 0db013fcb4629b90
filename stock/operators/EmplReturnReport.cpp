#include "stock/operators/EmplReturnReport.h"

#include "core/text/Translate.h"
#include "framework/report/Report.h"
#include "framework/report/ReportTemplate.h"
#include "stock/rules/GoodsReportKit.h"

namespace zx {

namespace {

using K = TGoodsReportKit;

constexpr double kEmplReturnReportWidth = 190;

const QString kTable = QStringLiteral("table");
const QString kTable1 = QStringLiteral("table1");

} // namespace

const QString& TEmplReturnReport::reportName()
{
    static const QString s = QStringLiteral("Возврат товаров от сотрудника");
    return s;
}

TReportTemplate TEmplReturnReport::reportTemplate()
{
    TReportTemplate t;
    TReportPage page;
    const double w = kEmplReturnReportWidth;
    TReportBand title = K::band(TReportBandKind::ReportTitle, QStringLiteral("Title"), 26);
    title.objects.push_back(K::text(QStringLiteral("Caption"), 0, 0, w, 8,
                                    Translate(QStringLiteral("Возврат товаров от сотрудника №")) + QStringLiteral(" ")
                                        + K::field(kTable, QStringLiteral("docNo")) + QStringLiteral(" ")
                                        + Translate(QStringLiteral("от")) + QStringLiteral(" ")
                                        + K::field(kTable, QStringLiteral("docDate")),
                                    false, 13, true));
    title.objects.push_back(K::text(QStringLiteral("WarehouseLabel"), 0, 11, 30, 5, Translate(QStringLiteral("Склад:"))));
    title.objects.push_back(
        K::text(QStringLiteral("Warehouse"), 30, 11, w - 30, 5, K::field(kTable, QStringLiteral("warehouse")), false, 9, true));
    title.objects.push_back(
        K::text(QStringLiteral("EmployeeLabel"), 0, 17, 30, 5, Translate(QStringLiteral("Сотрудник:"))));
    title.objects.push_back(
        K::text(QStringLiteral("Employee"), 30, 17, w - 30, 5, K::field(kTable, QStringLiteral("employee")), false, 9, true));
    page.bands.push_back(title);

    TReportBand captions = K::band(TReportBandKind::Header, QStringLiteral("Captions"), 8);
    K::row(captions, QStringLiteral("Head"), 8,
           {{12, Translate(QStringLiteral("№"))},
            {128, Translate(QStringLiteral("Товар"))},
            {28, Translate(QStringLiteral("Кол-во"))},
            {22, Translate(QStringLiteral("Ед."))}},
           true);
    page.bands.push_back(captions);
    TReportBand lines = K::band(TReportBandKind::MasterData, QStringLiteral("Lines"), 6, kTable1);
    K::row(lines, QStringLiteral("Line"), 6,
           {{12, QStringLiteral("[Line]")},
            {128, K::field(kTable1, QStringLiteral("nomenclature"))
                      + QStringLiteral("[IIF(<table1.\"keepingTime\"> <> '', ', ' + _('годен до') + ' ' + "
                                       "<table1.\"keepingTime\">, '')]")},
            {28, K::quantity(kTable1, QStringLiteral("quantity"))},
            {22, K::field(kTable1, QStringLiteral("okei"))}},
           false, {1, 3});
    page.bands.push_back(lines);
    TReportBand sign = K::band(TReportBandKind::ReportSummary, QStringLiteral("Signatures"), 20);
    sign.objects.push_back(K::text(QStringLiteral("Released"), 0, 8, 90, 5,
                                   Translate(QStringLiteral("Отпустил:")) + QStringLiteral(" ____________________")));
    sign.objects.push_back(K::text(QStringLiteral("Received"), 100, 8, 90, 5,
                                   Translate(QStringLiteral("Получил:")) + QStringLiteral(" ____________________")));
    page.bands.push_back(sign);
    t.pages.push_back(page);
    return t;
}

std::shared_ptr<TReport> TEmplReturnReport::report()
{
    auto report = std::make_shared<TReport>();
    report->setTemplate(reportTemplate());
    report->name = Translate(reportName());
    return report;
}

} // namespace zx
