#include "stock/operators/EmplOwnReports.h"

#include "core/text/Translate.h"
#include "framework/report/Report.h"
#include "framework/report/ReportTemplate.h"
#include "stock/rules/GoodsReportKit.h"

namespace zx {

namespace {

using K = TGoodsReportKit;

constexpr double kEmplOwnReportWidth = 190;

const QString kEmplOwnHeader = QStringLiteral("table");
const QString kEmplOwnLines = QStringLiteral("table1");

// The title with the number and the day, the operator and the firm.
TReportBand emplOwnTitle(const QString& caption)
{
    const double w = kEmplOwnReportWidth;
    TReportBand title = K::band(TReportBandKind::ReportTitle, QStringLiteral("Title"), 26);
    title.objects.push_back(K::text(QStringLiteral("Caption"), 0, 0, w, 8,
                                    Translate(caption) + QStringLiteral(" ") + K::field(kEmplOwnHeader, QStringLiteral("docNo"))
                                        + Translate(QStringLiteral(" от "))
                                        + K::field(kEmplOwnHeader, QStringLiteral("docDate")),
                                    false, 13, true));
    title.objects.push_back(K::text(QStringLiteral("EmployeeLabel"), 0, 11, 30, 5, Translate(QStringLiteral("Оператор:"))));
    title.objects.push_back(
        K::text(QStringLiteral("Employee"), 30, 11, w - 30, 5, K::field(kEmplOwnHeader, QStringLiteral("employee")), false, 9, true));
    title.objects.push_back(K::text(QStringLiteral("FirmLabel"), 0, 17, 30, 5, Translate(QStringLiteral("Организация:"))));
    title.objects.push_back(
        K::text(QStringLiteral("Firm"), 30, 17, w - 30, 5, K::field(kEmplOwnHeader, QStringLiteral("firm")), false, 9, true));
    return title;
}

// The item with its expiry date, as the lines print it.
QString emplOwnItem()
{
    return K::field(kEmplOwnLines, QStringLiteral("nomenclature"))
           + QStringLiteral("[IIF(<table1.\"keepingTime\"> <> '', ', ' + _('годен до') + ' ' + "
                            "<table1.\"keepingTime\">, '')]");
}

TReportText emplOwnCount(double top)
{
    return K::text(QStringLiteral("Count"), 0, top, 120, 5,
                   Translate(QStringLiteral("Всего наименований:")) + QStringLiteral(" [COUNT()]"), false, 9, true);
}

std::shared_ptr<TReport> emplOwnReport(const TReportTemplate& t, const QString& name)
{
    auto report = std::make_shared<TReport>();
    report->setTemplate(t);
    report->name = Translate(name);
    return report;
}

} // namespace

TReportTemplate TEmplOwnReports::inventoryTemplate()
{
    TReportTemplate t;
    TReportPage page;
    page.bands.push_back(emplOwnTitle(QStringLiteral("Инвентаризация товаров у оператора №")));
    TReportBand captions = K::band(TReportBandKind::Header, QStringLiteral("Captions"), 10);
    K::row(captions, QStringLiteral("Head"), 10,
           {{10, Translate(QStringLiteral("№"))},
            {90, Translate(QStringLiteral("Товар"))},
            {22, Translate(QStringLiteral("Кол-во"))},
            {18, Translate(QStringLiteral("Ед."))},
            {26, Translate(QStringLiteral("Учетное")) + u'\n' + Translate(QStringLiteral("кол-во"))},
            {24, Translate(QStringLiteral("Отклонение"))}},
           true);
    page.bands.push_back(captions);
    TReportBand lines = K::band(TReportBandKind::MasterData, QStringLiteral("Lines"), 6, kEmplOwnLines);
    K::row(lines, QStringLiteral("Line"), 6,
           {{10, QStringLiteral("[Line]")},
            {90, emplOwnItem()},
            {22, K::quantity(kEmplOwnLines, QStringLiteral("real_quantity"))},
            {18, K::field(kEmplOwnLines, QStringLiteral("okei"))},
            {26, K::quantity(kEmplOwnLines, QStringLiteral("reg_quantity"))},
            {24, K::quantity(kEmplOwnLines, QStringLiteral("delta_quantity"))}},
           false, {1, 3, 5, 6});
    page.bands.push_back(lines);
    TReportBand summary = K::band(TReportBandKind::ReportSummary, QStringLiteral("Summary"), 8);
    summary.objects.push_back(emplOwnCount(2));
    page.bands.push_back(summary);
    t.pages.push_back(page);
    return t;
}

TReportTemplate TEmplOwnReports::postingTemplate()
{
    TReportTemplate t;
    TReportPage page;
    page.bands.push_back(emplOwnTitle(QStringLiteral("Оприходование товаров на оператора №")));
    TReportBand captions = K::band(TReportBandKind::Header, QStringLiteral("Captions"), 8);
    K::row(captions, QStringLiteral("Head"), 8,
           {{10, Translate(QStringLiteral("№"))},
            {92, Translate(QStringLiteral("Товар"))},
            {22, Translate(QStringLiteral("Кол-во"))},
            {18, Translate(QStringLiteral("Ед."))},
            {22, Translate(QStringLiteral("Цена"))},
            {26, Translate(QStringLiteral("Сумма"))}},
           true);
    page.bands.push_back(captions);
    TReportBand lines = K::band(TReportBandKind::MasterData, QStringLiteral("Lines"), 6, kEmplOwnLines);
    K::row(lines, QStringLiteral("Line"), 6,
           {{10, QStringLiteral("[Line]")},
            {92, emplOwnItem()},
            {22, K::quantity(kEmplOwnLines, QStringLiteral("quantity"))},
            {18, K::field(kEmplOwnLines, QStringLiteral("okei"))},
            {22, QStringLiteral("[FormatFloat('0.00', <table1.\"price\">)]")},
            {26, QStringLiteral("[FormatFloat('0.00', <table1.\"amount\">)]")}},
           false, {1, 3, 5, 6});
    page.bands.push_back(lines);
    // The sum both under the lines and in words of the summary line, each
    // with the currency.
    const QString sum = QStringLiteral("[FormatFloat('0.00', SUM(<table1.\"amount\">))] ")
                        + K::field(kEmplOwnHeader, QStringLiteral("currency"));
    TReportBand total = K::band(TReportBandKind::Footer, QStringLiteral("Total"), 7);
    TReportText label = K::text(QStringLiteral("TotalLabel"), 0, 0, 142, 6, Translate(QStringLiteral("На сумму:")),
                                false, 9, true);
    label.align = TReportAlign::Right;
    total.objects.push_back(label);
    TReportText amount = K::text(QStringLiteral("TotalAmount"), 142, 0, 48, 6, sum, true, 9, true);
    amount.align = TReportAlign::Right;
    total.objects.push_back(amount);
    page.bands.push_back(total);
    TReportBand summary = K::band(TReportBandKind::ReportSummary, QStringLiteral("Summary"), 8);
    summary.objects.push_back(K::text(QStringLiteral("Count"), 0, 2, 190, 5,
                                      Translate(QStringLiteral("Всего наименований:")) + QStringLiteral(" [COUNT()], ")
                                          + Translate(QStringLiteral("На сумму:")) + QStringLiteral(" ") + sum,
                                      false, 9, true));
    page.bands.push_back(summary);
    t.pages.push_back(page);
    return t;
}

TReportTemplate TEmplOwnReports::writeOffTemplate()
{
    TReportTemplate t;
    TReportPage page;
    // The title keeps the Latin "c" it has always been printed with.
    page.bands.push_back(emplOwnTitle(QStringLiteral("Списание товаров c оператора №")));
    TReportBand captions = K::band(TReportBandKind::Header, QStringLiteral("Captions"), 8);
    K::row(captions, QStringLiteral("Head"), 8,
           {{10, Translate(QStringLiteral("№"))},
            {140, Translate(QStringLiteral("Товар"))},
            {22, Translate(QStringLiteral("Кол-во"))},
            {18, Translate(QStringLiteral("Ед."))}},
           true);
    page.bands.push_back(captions);
    TReportBand lines = K::band(TReportBandKind::MasterData, QStringLiteral("Lines"), 6, kEmplOwnLines);
    K::row(lines, QStringLiteral("Line"), 6,
           {{10, QStringLiteral("[Line]")},
            {140, emplOwnItem()},
            {22, K::quantity(kEmplOwnLines, QStringLiteral("quantity"))},
            {18, K::field(kEmplOwnLines, QStringLiteral("okei"))}},
           false, {1, 3});
    page.bands.push_back(lines);
    TReportBand summary = K::band(TReportBandKind::ReportSummary, QStringLiteral("Summary"), 8);
    summary.objects.push_back(emplOwnCount(2));
    page.bands.push_back(summary);
    t.pages.push_back(page);
    return t;
}

std::shared_ptr<TReport> TEmplOwnReports::inventory()
{
    return emplOwnReport(inventoryTemplate(), QStringLiteral("Инвентаризация товаров"));
}

std::shared_ptr<TReport> TEmplOwnReports::posting()
{
    return emplOwnReport(postingTemplate(), QStringLiteral("Оприходование товаров"));
}

std::shared_ptr<TReport> TEmplOwnReports::writeOff()
{
    return emplOwnReport(writeOffTemplate(), QStringLiteral("Списание товаров"));
}

} // namespace zx
