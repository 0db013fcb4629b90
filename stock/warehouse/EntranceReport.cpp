#include "stock/warehouse/EntranceReport.h"

#include "core/text/Translate.h"
#include "framework/report/Report.h"
#include "framework/report/ReportTemplate.h"

#include <initializer_list>
#include <utility>

namespace zx {

namespace {

constexpr double kEntranceReportWidth = 277; // A4 landscape within margins of 10

QString entranceReportField(const char* dataSet, const char* field)
{
    return QStringLiteral("[<%1.\"%2\">]").arg(QLatin1String(dataSet), QLatin1String(field));
}

TReportText entranceReportText(const QString& name, double left, double top, double width, double height,
                               const QString& text, bool frame = false, double size = 9, bool bold = false)
{
    return ReportText(name, left, top, width, height, text, size, bold, frame);
}

TReportBand entranceReportBand(TReportBandKind kind, const QString& name, double height,
                               const QString& dataSet = QString())
{
    TReportBand b;
    b.kind = kind;
    b.name = name;
    b.height = height;
    b.dataSet = dataSet;
    return b;
}

// A row of framed cells across the page, each with its width; numbers to
// the right.
void entranceReportRow(TReportBand& band, const QString& prefix, double height,
                       std::initializer_list<std::pair<double, QString>> cells, bool heading)
{
    double left = 0;
    int n = 0;
    for (const auto& [width, text] : cells) {
        TReportText t = entranceReportText(prefix + QString::number(++n), left, 0, width, height, text, true, 8, heading);
        if (heading)
            t.align = TReportAlign::Center;
        else if (n >= 4 && n != 9)
            t.align = TReportAlign::Right;
        band.objects.push_back(t);
        left += width;
    }
}

} // namespace

const QString& TEntranceReport::reportName()
{
    static const QString s = QStringLiteral("Поступление товаров");
    return s;
}

TReportTemplate TEntranceReport::reportTemplate()
{
    TReportTemplate t;
    TReportPage page;
    page.width = 297;
    page.height = 210;
    const double w = kEntranceReportWidth;

    TReportBand title = entranceReportBand(TReportBandKind::ReportTitle, QStringLiteral("Title"), 48);
    TReportText heading = entranceReportText(
        QStringLiteral("Caption"), 0, 0, w, 9,
        Translate(QStringLiteral("Поступление товаров №")) + QStringLiteral(" ") + entranceReportField("table", "docNo")
            + QStringLiteral(" ") + Translate(QStringLiteral("от")) + QStringLiteral(" ")
            + entranceReportField("table", "docDt"),
        false, 14, true);
    title.objects.push_back(heading);
    const std::pair<const char*, const char*> header[] = {
        {"Организация:", "firm"},   {"Склад:", "warehouse"},  {"Поставщик:", "client"},
        {"Договор:", "contract"},   {"Валюта:", "currency"},
    };
    double top = 11;
    int n = 0;
    for (const auto& [caption, field] : header) {
        ++n;
        title.objects.push_back(entranceReportText(QStringLiteral("Label%1").arg(n), 0, top, 40, 5,
                                                   Translate(QString::fromUtf8(caption)), false, 9, true));
        title.objects.push_back(
            entranceReportText(QStringLiteral("Value%1").arg(n), 40, top, w - 40, 5, entranceReportField("table", field)));
        top += 5.5;
    }
    title.objects.push_back(entranceReportText(
        QStringLiteral("Incoming"), 0, top, w, 5,
        Translate(QStringLiteral("Входящий документ:")) + QStringLiteral(" ") + entranceReportField("table", "incomingDocNo")
            + QStringLiteral(" ") + entranceReportField("table", "incomingDocDt")));
    page.bands.push_back(title);

    TReportBand columns = entranceReportBand(TReportBandKind::Header, QStringLiteral("LinesHeader"), 10);
    entranceReportRow(columns, QStringLiteral("Head"), 10,
                      {{10, Translate(QStringLiteral("№"))},
                       {92, Translate(QStringLiteral("Товар"))},
                       {16, Translate(QStringLiteral("Ед."))},
                       {20, Translate(QStringLiteral("Кол-во"))},
                       {26, Translate(QStringLiteral("Цена"))},
                       {30, Translate(QStringLiteral("Сумма"))},
                       {22, Translate(QStringLiteral("НДС"))},
                       {30, Translate(QStringLiteral("Сумма НДС"))},
                       {31, Translate(QStringLiteral("Срок годности"))}},
                      true);
    page.bands.push_back(columns);

    TReportBand lines = entranceReportBand(TReportBandKind::MasterData, QStringLiteral("Lines"), 6, QStringLiteral("table1"));
    entranceReportRow(lines, QStringLiteral("Line"), 6,
                      {{10, QStringLiteral("[Line]")},
                       {92, entranceReportField("table1", "nomenclature")},
                       {16, entranceReportField("table1", "okei")},
                       {20, entranceReportField("table1", "quantity")},
                       {26, entranceReportField("table1", "price")},
                       {30, entranceReportField("table1", "amount")},
                       {22, entranceReportField("table1", "ndsRate")},
                       {30, entranceReportField("table1", "ndsAmount")},
                       {31, entranceReportField("table1", "keepingTime")}},
                      false);
    page.bands.push_back(lines);

    TReportBand total = entranceReportBand(TReportBandKind::Footer, QStringLiteral("Total"), 7);
    TReportText label = entranceReportText(QStringLiteral("TotalLabel"), 0, 0, 164, 6,
                                           Translate(QStringLiteral("Итого:")), false, 9, true);
    label.align = TReportAlign::Right;
    total.objects.push_back(label);
    TReportText sum = entranceReportText(QStringLiteral("TotalAmount"), 164, 0, 30, 6,
                                         QStringLiteral("[SUM(<table1.\"amount\">)]"), true, 9, true);
    sum.align = TReportAlign::Right;
    total.objects.push_back(sum);
    TReportText nds = entranceReportText(QStringLiteral("TotalNds"), 216, 0, 30, 6,
                                         QStringLiteral("[SUM(<table1.\"ndsAmount\">)]"), true, 9, true);
    nds.align = TReportAlign::Right;
    total.objects.push_back(nds);
    page.bands.push_back(total);

    TReportBand summary = entranceReportBand(TReportBandKind::ReportSummary, QStringLiteral("Summary"), 20);
    summary.objects.push_back(entranceReportText(QStringLiteral("Note"), 0, 3, w, 5,
                                                 Translate(QStringLiteral("Примечание:")) + QStringLiteral(" ")
                                                     + entranceReportField("table", "note")));
    summary.objects.push_back(entranceReportText(QStringLiteral("Received"), 0, 12, 130, 5,
                                                 Translate(QStringLiteral("Принял: ____________________"))));
    summary.objects.push_back(entranceReportText(QStringLiteral("Delivered"), 147, 12, 130, 5,
                                                 Translate(QStringLiteral("Сдал: ____________________"))));
    page.bands.push_back(summary);

    t.pages.push_back(page);
    return t;
}

std::shared_ptr<TReport> TEntranceReport::report()
{
    auto report = std::make_shared<TReport>();
    report->setTemplate(reportTemplate());
    report->name = Translate(reportName());
    return report;
}

} // namespace zx
