#include "trade/accruals/CounterActReport.h"

#include "core/text/Translate.h"
#include "core/wire/FieldType.h"
#include "framework/report/Report.h"

namespace zx {

namespace {

QString field(const char* dataSet, const char* name)
{
    return QStringLiteral("[<%1.\"%2\">]").arg(QLatin1String(dataSet), QLatin1String(name));
}

TReportText text(const QString& name, double left, double width, double height, const QString& value,
                 double size = 8, bool bold = false, bool frame = false, TReportAlign align = TReportAlign::Left)
{
    return ReportText(name, left, 0, width, height, value, size, bold, frame, align);
}

TReportText at(TReportText t, double top)
{
    t.top = top;
    return t;
}

// The columns of a line and of a product total: left edge and width.
struct TColumn {
    double left;
    double width;
};
constexpr TColumn kCell{0, 12};
constexpr TColumn kProduct{12, 66};
constexpr TColumn kOld{78, 22};
constexpr TColumn kNew{100, 22};
constexpr TColumn kQuantity{122, 20};
constexpr TColumn kPrice{142, 20};
constexpr TColumn kAmount{162, 28};

TReportText cellText(const char* name, TColumn c, const QString& value, bool bold = false,
                     TReportAlign align = TReportAlign::Right)
{
    return text(QLatin1String(name), c.left, c.width, 5, value, 8, bold, true, align);
}

} // namespace

const QString& TCounterActReport::reportName()
{
    static const QString s = QStringLiteral("Акт фиксации счётчиков продаж");
    return s;
}

QString TCounterActReport::infoSql()
{
    return QStringLiteral(
        "select Main.id, Main.docNo, Main.docDt, Main.vmCount, "
        "lpad(extract(day from Main.period_start_dt), 2, '0') || '.' || lpad(extract(month from "
        "Main.period_start_dt), 2, '0') || '.' || extract(year from Main.period_start_dt) as periodStart, "
        "lpad(extract(day from Main.period_end_dt), 2, '0') || '.' || lpad(extract(month from "
        "Main.period_end_dt), 2, '0') || '.' || extract(year from Main.period_end_dt) as periodEnd, "
        "case when Main.printVmGroup = 1 then Main.vmGroup end as vmGroup, "
        "case when trim(coalesce(C.fullName, '')) <> '' then C.fullName else C.name end as clientName, "
        "C.legalAddress as clientAddress, "
        "case when trim(coalesce(F.fullName, '')) <> '' then F.fullName else F.name end as firmName, "
        "F.legalAddress as firmAddress, K.name as contract "
        "from tbDocCounterAct Main left join tbClient C on C.id = Main.client_id "
        "left join tbFirm F on F.id = Main.firm_id left join tbContract K on K.id = Main.contract_id "
        "where Main.id = ?");
}

QString TCounterActReport::linesSql()
{
    return QStringLiteral(
        "select L.vm_id, coalesce(V.name, cast(L.vm_id as varchar(11))) as vm, VM.name as vmModel, "
        "case when A.printSerialNumber = 1 then V.serialNumber end as serialNumber, "
        "case when A.printLocation = 1 then M.location end as location, "
        "(select count(*) from tbDocCounterActCnt X where X.docCounterAct_id = A.id and X.vm_id = L.vm_id) "
        "as lineCount, "
        "L.cell, N.name as nomenclature, L.normal_old, L.normal_new, L.quantity, "
        "coalesce(L.contractPrice, L.price) as price, "
        "case when L.contractPrice is not null then L.contractAmount else L.amount end as amount "
        "from tbDocCounterAct A inner join tbDocCounterActCnt L on L.docCounterAct_id = A.id "
        "left join tbDocCounterActVM M on M.id = (select min(Y.id) from tbDocCounterActVM Y "
        "where Y.docCounterAct_id = A.id and Y.vm_id = L.vm_id) "
        "left join tbVM V on V.id = L.vm_id left join tbVMModel VM on VM.id = V.vmModel_id "
        "left join tbNomenclature N on N.id = L.nomenclature_id "
        "where A.id = ? order by V.name, L.vm_id, L.cell, L.isSnack");
}

QString TCounterActReport::totalsSql()
{
    return QStringLiteral(
        "select T.nomenclature, T.quantity, T.amount, "
        "case when T.quantity <> 0 then cast(T.amount / T.quantity as numeric(15, 2)) end as price from ("
        "select coalesce(N.name, '') as nomenclature, sum(L.quantity) as quantity, "
        "sum(case when L.contractPrice is not null then L.contractAmount else L.amount end) as amount "
        "from tbDocCounterActCnt L left join tbNomenclature N on N.id = L.nomenclature_id "
        "where L.docCounterAct_id = ? group by 1) T order by T.nomenclature");
}

TReportTemplate TCounterActReport::reportTemplate()
{
    TReportTemplate t;
    t.variables.push_back({QStringLiteral("ID"), QStringLiteral("<table.\"id\">")});
    auto query = [&](const char* name, const QString& sql) {
        TReportQueryDef q;
        q.name = QLatin1String(name);
        q.sql = sql;
        q.params = {{QStringLiteral("ID"), int(TFieldType::Integer), QStringLiteral("<ID>")}};
        t.queries.push_back(q);
    };
    query("tbInfo", infoSql());
    query("tbLines", linesSql());
    query("tbTotals", totalsSql());

    TReportPage page;

    TReportBand title;
    title.kind = TReportBandKind::MasterData;
    title.name = QStringLiteral("Title");
    title.dataSet = QStringLiteral("tbInfo");
    auto& o = title.objects;
    o.push_back(at(text(QStringLiteral("Caption"), 0, 190, 7,
                        Translate(reportName()) + QStringLiteral(" № ") + field("tbInfo", "docNo"), 12, true, false,
                        TReportAlign::Center),
                   0));
    o.push_back(at(text(QStringLiteral("Period"), 0, 190, 5,
                        QStringLiteral("за период с ") + field("tbInfo", "periodStart") + QStringLiteral(" по ")
                            + field("tbInfo", "periodEnd"),
                        9, false, false, TReportAlign::Center),
                   8));
    o.push_back(at(text(QStringLiteral("Firm"), 0, 190, 5, QStringLiteral("Исполнитель: ") + field("tbInfo", "firmName")
                                                              + QStringLiteral(", ") + field("tbInfo", "firmAddress")),
                   15));
    o.push_back(at(text(QStringLiteral("Client"), 0, 190, 5,
                        QStringLiteral("Заказчик: ") + field("tbInfo", "clientName") + QStringLiteral(", ")
                            + field("tbInfo", "clientAddress")),
                   21));
    o.push_back(at(text(QStringLiteral("Contract"), 0, 190, 5, QStringLiteral("Договор: ") + field("tbInfo", "contract")),
                   27));
    o.push_back(at(text(QStringLiteral("Group"), 0, 190, 5, field("tbInfo", "vmGroup"), 9, true), 33));
    title.height = 40;
    page.bands.push_back(title);

    TReportBand machine;
    machine.kind = TReportBandKind::GroupHeader;
    machine.name = QStringLiteral("Machine");
    machine.groupBy = QStringLiteral("<tbLines.\"vm_id\">");
    machine.objects.push_back(at(text(QStringLiteral("Vm"), 0, 190, 5,
                                      QStringLiteral("ТА ") + field("tbLines", "vm") + QStringLiteral(" (")
                                          + field("tbLines", "vmModel") + QStringLiteral(") ")
                                          + field("tbLines", "serialNumber") + QStringLiteral("  ")
                                          + field("tbLines", "location") + QStringLiteral(", строк: ")
                                          + field("tbLines", "lineCount"),
                                      9, true),
                                 1));
    machine.objects.push_back(at(cellText("HCell", kCell, QStringLiteral("№"), true, TReportAlign::Center), 7));
    machine.objects.push_back(at(cellText("HProduct", kProduct, QStringLiteral("Продукт"), true, TReportAlign::Left), 7));
    machine.objects.push_back(at(cellText("HOld", kOld, QStringLiteral("Старый"), true), 7));
    machine.objects.push_back(at(cellText("HNew", kNew, QStringLiteral("Новый"), true), 7));
    machine.objects.push_back(at(cellText("HQuantity", kQuantity, QStringLiteral("Кол-во"), true), 7));
    machine.objects.push_back(at(cellText("HPrice", kPrice, QStringLiteral("Цена"), true), 7));
    machine.objects.push_back(at(cellText("HAmount", kAmount, QStringLiteral("Сумма"), true), 7));
    machine.height = 12;
    page.bands.push_back(machine);

    TReportBand lines;
    lines.kind = TReportBandKind::MasterData;
    lines.name = QStringLiteral("Lines");
    lines.dataSet = QStringLiteral("tbLines");
    lines.objects.push_back(cellText("Cell", kCell, field("tbLines", "cell"), false, TReportAlign::Center));
    lines.objects.push_back(cellText("Product", kProduct, field("tbLines", "nomenclature"), false, TReportAlign::Left));
    lines.objects.push_back(cellText("Old", kOld, field("tbLines", "normal_old")));
    lines.objects.push_back(cellText("New", kNew, field("tbLines", "normal_new")));
    lines.objects.push_back(cellText("Quantity", kQuantity, field("tbLines", "quantity")));
    lines.objects.push_back(cellText("Price", kPrice, field("tbLines", "price")));
    lines.objects.push_back(cellText("Amount", kAmount, field("tbLines", "amount")));
    lines.height = 5;
    page.bands.push_back(lines);

    TReportBand totalsHeader;
    totalsHeader.kind = TReportBandKind::Header;
    totalsHeader.name = QStringLiteral("TotalsHeader");
    totalsHeader.objects.push_back(at(text(QStringLiteral("TotalsCaption"), 0, 190, 5,
                                           QStringLiteral("Итого по продуктам"), 9, true),
                                      3));
    totalsHeader.objects.push_back(
        at(cellText("THProduct", {0, 122}, QStringLiteral("Продукт"), true, TReportAlign::Left), 9));
    totalsHeader.objects.push_back(at(cellText("THQuantity", kQuantity, QStringLiteral("Кол-во"), true), 9));
    totalsHeader.objects.push_back(at(cellText("THPrice", kPrice, QStringLiteral("Цена"), true), 9));
    totalsHeader.objects.push_back(at(cellText("THAmount", kAmount, QStringLiteral("Сумма"), true), 9));
    totalsHeader.height = 14;
    page.bands.push_back(totalsHeader);

    TReportBand totals;
    totals.kind = TReportBandKind::MasterData;
    totals.name = QStringLiteral("Totals");
    totals.dataSet = QStringLiteral("tbTotals");
    totals.objects.push_back(cellText("TProduct", {0, 122}, field("tbTotals", "nomenclature"), false,
                                      TReportAlign::Left));
    totals.objects.push_back(cellText("TQuantity", kQuantity, field("tbTotals", "quantity")));
    totals.objects.push_back(cellText("TPrice", kPrice, field("tbTotals", "price")));
    totals.objects.push_back(cellText("TAmount", kAmount, field("tbTotals", "amount")));
    totals.height = 5;
    page.bands.push_back(totals);

    TReportBand signatures;
    signatures.kind = TReportBandKind::ReportSummary;
    signatures.name = QStringLiteral("Signatures");
    signatures.objects.push_back(at(text(QStringLiteral("FirmSign"), 0, 95, 5, QStringLiteral("Исполнитель ____________")),
                                    8));
    signatures.objects.push_back(at(text(QStringLiteral("ClientSign"), 95, 95, 5,
                                         QStringLiteral("Заказчик ____________")),
                                    8));
    signatures.height = 14;
    page.bands.push_back(signatures);

    t.pages.push_back(page);
    return t;
}

std::shared_ptr<TReport> TCounterActReport::report()
{
    auto report = std::make_shared<TReport>();
    report->setTemplate(reportTemplate());
    report->name = Translate(reportName());
    return report;
}

} // namespace zx
