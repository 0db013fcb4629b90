#include "stock/warehouse/WarehouseCountReports.h"

#include "core/text/Translate.h"
#include "framework/report/Report.h"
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

// The item with its expiry date, as the lines print it.
QString countItem()
{
    return K::field(kCountLines, QStringLiteral("nomenclature"))
           + QStringLiteral("[IIF(<table1.\"keepingTime\"> <> '', ', ' + _('годен до') + ' ' + "
                            "<table1.\"keepingTime\">, '')]");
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

std::shared_ptr<TReport> countReport(const TReportTemplate& t, const QString& name)
{
    auto report = std::make_shared<TReport>();
    report->setTemplate(t);
    report->name = Translate(name);
    return report;
}

} // namespace

TReportTemplate TWarehouseCountReports::inventoryTemplate()
{
    TReportTemplate t;
    TReportPage page;
    page.bands.push_back(countTitle(QStringLiteral("Инвентаризация товаров на складе №"), false));
    TReportBand captions = K::band(TReportBandKind::Header, QStringLiteral("Captions"), 10);
    K::row(captions, QStringLiteral("Head"), 10,
           {{10, Translate(QStringLiteral("№"))},
            {90, Translate(QStringLiteral("Товар"))},
            {22, Translate(QStringLiteral("Факт.")) + u'\n' + Translate(QStringLiteral("кол-во"))},
            {18, Translate(QStringLiteral("Ед."))},
            {26, Translate(QStringLiteral("Учетное")) + u'\n' + Translate(QStringLiteral("кол-во"))},
            {24, Translate(QStringLiteral("Отклонение"))}},
           true);
    page.bands.push_back(captions);
    TReportBand lines = K::band(TReportBandKind::MasterData, QStringLiteral("Lines"), 6, kCountLines);
    K::row(lines, QStringLiteral("Line"), 6,
           {{10, QStringLiteral("[Line]")},
            {90, countItem()},
            {22, K::quantity(kCountLines, QStringLiteral("real_quantity"))},
            {18, K::field(kCountLines, QStringLiteral("okei"))},
            {26, K::quantity(kCountLines, QStringLiteral("reg_quantity"))},
            {24, K::quantity(kCountLines, QStringLiteral("delta_quantity"))}},
           false, {1, 3, 5, 6});
    page.bands.push_back(lines);
    page.bands.push_back(countSummary(QString()));
    t.pages.push_back(page);
    return t;
}

TReportTemplate TWarehouseCountReports::postingTemplate()
{
    TReportTemplate t;
    TReportPage page;
    page.bands.push_back(countTitle(QStringLiteral("Оприходование товаров №"), true));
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
    TReportBand lines = K::band(TReportBandKind::MasterData, QStringLiteral("Lines"), 6, kCountLines);
    K::row(lines, QStringLiteral("Line"), 6,
           {{10, QStringLiteral("[Line]")},
            {92, countItem()},
            {22, K::quantity(kCountLines, QStringLiteral("quantity"))},
            {18, K::field(kCountLines, QStringLiteral("okei"))},
            {22, QStringLiteral("[FormatFloat('0.00', <table1.\"price\">)]")},
            {26, QStringLiteral("[FormatFloat('0.00', <table1.\"amount\">)]")}},
           false, {1, 3, 5, 6});
    page.bands.push_back(lines);
    const QString sum = QStringLiteral("[FormatFloat('0.00', SUM(<table1.\"amount\">))] ")
                        + K::field(kCountHeader, QStringLiteral("currency"));
    TReportBand total = K::band(TReportBandKind::Footer, QStringLiteral("Total"), 7);
    TReportText label =
        K::text(QStringLiteral("TotalLabel"), 0, 0, 142, 6, Translate(QStringLiteral("Итого:")), false, 9, true);
    label.align = TReportAlign::Right;
    total.objects.push_back(label);
    TReportText amount = K::text(QStringLiteral("TotalAmount"), 142, 0, 48, 6, sum, true, 9, true);
    amount.align = TReportAlign::Right;
    total.objects.push_back(amount);
    page.bands.push_back(total);
    page.bands.push_back(countSummary(sum));
    t.pages.push_back(page);
    return t;
}

TReportTemplate TWarehouseCountReports::writeOffTemplate()
{
    TReportTemplate t;
    TReportPage page;
    page.bands.push_back(countTitle(QStringLiteral("Списание товаров №"), true));
    TReportBand captions = K::band(TReportBandKind::Header, QStringLiteral("Captions"), 8);
    K::row(captions, QStringLiteral("Head"), 8,
           {{10, Translate(QStringLiteral("№"))},
            {140, Translate(QStringLiteral("Товар"))},
            {22, Translate(QStringLiteral("Кол-во"))},
            {18, Translate(QStringLiteral("Ед."))}},
           true);
    page.bands.push_back(captions);
    TReportBand lines = K::band(TReportBandKind::MasterData, QStringLiteral("Lines"), 6, kCountLines);
    K::row(lines, QStringLiteral("Line"), 6,
           {{10, QStringLiteral("[Line]")},
            {140, countItem()},
            {22, K::quantity(kCountLines, QStringLiteral("quantity"))},
            {18, K::field(kCountLines, QStringLiteral("okei"))}},
           false, {1, 3});
    page.bands.push_back(lines);
    page.bands.push_back(countSummary(QString()));
    t.pages.push_back(page);
    return t;
}

std::shared_ptr<TReport> TWarehouseCountReports::inventory()
{
    return countReport(inventoryTemplate(), QStringLiteral("Инвентаризация товаров"));
}

std::shared_ptr<TReport> TWarehouseCountReports::posting()
{
    return countReport(postingTemplate(), QStringLiteral("Оприходование товаров"));
}

std::shared_ptr<TReport> TWarehouseCountReports::writeOff()
{
    return countReport(writeOffTemplate(), QStringLiteral("Списание товаров"));
}

} // namespace zx
