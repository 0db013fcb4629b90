#include "stock/warehouse/WarehouseCountReports.h"

#include "core/text/Translate.h"
#include "framework/report/ReportTemplate.h"
#include "stock/rules/GoodsReportKit.h"

namespace zx {

namespace {

using K = TGoodsReportKit;

constexpr double kCountReportWidth = 190;

const QString kCountHeader = QStringLiteral("table");
const QString kCountLines = QStringLiteral("table1");

// The number and the day, the firm and the warehouse, and the inventory
// the document was made from, when there is one.
TReportBand countTitle(const QString& caption, bool fromInventory)
{
    const double w = kCountReportWidth;
    TReportBand title = K::band(TReportBandKind::ReportTitle, QStringLiteral("Title"), fromInventory ? 32 : 26);
    title.objects.push_back(K::text(QStringLiteral("Caption"), 0, 0, w, 8,
                                    Translate(caption) + QStringLiteral(" ") + K::field(kCountHeader, QStringLiteral("docNo"))
                                        + Translate(QStringLiteral(" от ")) + K::field(kCountHeader, QStringLiteral("docDt")),
                                    false, 13, true));
    const std::pair<const char*, const char*> rows[] = {{"Организация:", "firm"}, {"Склад:", "warehouse"}};
    double top = 11;
    int n = 0;
    for (const auto& [label, field] : rows) {
        ++n;
        title.objects.push_back(
            K::text(QStringLiteral("Label%1").arg(n), 0, top, 30, 5, Translate(QString::fromUtf8(label))));
        title.objects.push_back(K::text(QStringLiteral("Value%1").arg(n), 30, top, w - 30, 5,
                                        K::field(kCountHeader, QLatin1String(field)), false, 9, true));
        top += 6;
    }
    if (fromInventory)
        title.objects.push_back(K::text(
            QStringLiteral("Inventory"), 0, top, w, 5,
            QStringLiteral("[IIF(<table.\"docInventory\"> <> '', _('По инвентаризации') + ' № ' + "
                           "<table.\"docInventory\"> + ' ' + _('от') + ' ' + <table.\"docInventoryDt\">, '')]")));
    return title;
}

// The note, the count of items, the sum where there is one, and the signatures.
TReportBand countSummary(const QString& sum)
{
    const double w = kCountReportWidth;
    TReportBand summary = K::band(TReportBandKind::ReportSummary, QStringLiteral("Summary"), 30);
    QString count = Translate(QStringLiteral("Всего наименований:")) + QStringLiteral(" [COUNT()]");
    if (!sum.isEmpty())
        count += QStringLiteral(", ") + Translate(QStringLiteral("На сумму:")) + QStringLiteral(" ") + sum;
    summary.objects.push_back(K::text(QStringLiteral("Count"), 0, 2, w, 5, count, false, 9, true));
    summary.objects.push_back(K::text(QStringLiteral("Note"), 0, 9, w, 5,
                                      Translate(QStringLiteral("Примечание:")) + QStringLiteral(" ")
                                          + K::field(kCountHeader, QStringLiteral("note"))));
    summary.objects.push_back(K::text(QStringLiteral("Storekeeper"), 0, 20, 90, 5,
                                      Translate(QStringLiteral("Кладовщик: ____________________"))));
    summary.objects.push_back(K::text(QStringLiteral("Approved"), 100, 20, 90, 5,
                                      Translate(QStringLiteral("Утвердил: ____________________"))));
    return summary;
}

} // namespace

TReportTemplate TWarehouseCountReports::inventoryTemplate()
{
    TReportTemplate t;
    TReportPage page;
    page.bands.push_back(countTitle(QStringLiteral("Инвентаризация товаров на складе №"), false));
    K::countLines(page, kCountLines, K::itemWithExpiry(kCountLines),
                  Translate(QStringLiteral("Факт.")) + u'\n' + Translate(QStringLiteral("кол-во")));
    page.bands.push_back(countSummary(QString()));
    t.pages.push_back(page);
    return t;
}

TReportTemplate TWarehouseCountReports::postingTemplate()
{
    TReportTemplate t;
    TReportPage page;
    page.bands.push_back(countTitle(QStringLiteral("Оприходование товаров №"), true));
    K::pricedLines(page, kCountLines, K::itemWithExpiry(kCountLines));
    const QString sum = K::linesSum(kCountHeader, kCountLines);
    page.bands.push_back(K::sumFooter(Translate(QStringLiteral("Итого:")), sum));
    page.bands.push_back(countSummary(sum));
    t.pages.push_back(page);
    return t;
}

TReportTemplate TWarehouseCountReports::writeOffTemplate()
{
    TReportTemplate t;
    TReportPage page;
    page.bands.push_back(countTitle(QStringLiteral("Списание товаров №"), true));
    K::quantityLines(page, kCountLines, K::itemWithExpiry(kCountLines));
    page.bands.push_back(countSummary(QString()));
    t.pages.push_back(page);
    return t;
}

std::shared_ptr<TReport> TWarehouseCountReports::inventory()
{
    return K::named(inventoryTemplate(), QStringLiteral("Инвентаризация товаров"));
}

std::shared_ptr<TReport> TWarehouseCountReports::posting()
{
    return K::named(postingTemplate(), QStringLiteral("Оприходование товаров"));
}

std::shared_ptr<TReport> TWarehouseCountReports::writeOff()
{
    return K::named(writeOffTemplate(), QStringLiteral("Списание товаров"));
}

} // namespace zx
