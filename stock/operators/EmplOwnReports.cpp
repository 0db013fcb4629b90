#include "stock/operators/EmplOwnReports.h"

#include "core/text/Translate.h"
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

TReportText emplOwnCount(double top)
{
    return K::text(QStringLiteral("Count"), 0, top, 120, 5,
                   Translate(QStringLiteral("Всего наименований:")) + QStringLiteral(" [COUNT()]"), false, 9, true);
}

} // namespace

TReportTemplate TEmplOwnReports::inventoryTemplate()
{
    TReportTemplate t;
    TReportPage page;
    page.bands.push_back(emplOwnTitle(QStringLiteral("Инвентаризация товаров у оператора №")));
    K::countLines(page, kEmplOwnLines, K::itemWithExpiry(kEmplOwnLines), Translate(QStringLiteral("Кол-во")));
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
    K::pricedLines(page, kEmplOwnLines, K::itemWithExpiry(kEmplOwnLines));
    // The sum both under the lines and in words of the summary line, each
    // with the currency.
    const QString sum = K::linesSum(kEmplOwnHeader, kEmplOwnLines);
    page.bands.push_back(K::sumFooter(Translate(QStringLiteral("На сумму:")), sum));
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
    K::quantityLines(page, kEmplOwnLines, K::itemWithExpiry(kEmplOwnLines));
    TReportBand summary = K::band(TReportBandKind::ReportSummary, QStringLiteral("Summary"), 8);
    summary.objects.push_back(emplOwnCount(2));
    page.bands.push_back(summary);
    t.pages.push_back(page);
    return t;
}

std::shared_ptr<TReport> TEmplOwnReports::inventory()
{
    return K::named(inventoryTemplate(), QStringLiteral("Инвентаризация товаров"));
}

std::shared_ptr<TReport> TEmplOwnReports::posting()
{
    return K::named(postingTemplate(), QStringLiteral("Оприходование товаров"));
}

std::shared_ptr<TReport> TEmplOwnReports::writeOff()
{
    return K::named(writeOffTemplate(), QStringLiteral("Списание товаров"));
}

} // namespace zx
