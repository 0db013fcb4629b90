#include "fleet/machine/VmServiceForm.h"

#include "core/text/Translate.h"
#include "fleet/machine/MachineServices.h"
#include "framework/report/Report.h"
#include "framework/report/ReportTemplate.h"

#include <QStringList>

#include <initializer_list>
#include <memory>
#include <utility>

namespace zx {

namespace {

constexpr double kVmServiceFormWidth = 190; // A4 portrait within margins of 10

// The cell number the operator reads on the machine: models numbered by the
// user carry their own numbers.
const char* const kVmServiceFormCell =
    "case when Model.user_numbering = 1 then coalesce(S.user_cell, S.cell) else S.cell end";

QString vmServiceFormQuoted(const QString& text)
{
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

TReportText vmServiceFormText(const QString& name, double left, double top, double width, double height,
                              const QString& text, bool frame = true, double size = 8, bool bold = false)
{
    return ReportText(name, left, top, width, height, text, size, bold, frame);
}

// A row of framed cells across the form: each a caption or an expression
// text, with its width.
void vmServiceFormRow(TReportBand& band, const QString& prefix, double top, double height,
                      std::initializer_list<std::pair<double, QString>> cells, bool bold = false)
{
    double left = 0;
    int n = 0;
    for (const auto& [width, text] : cells) {
        // Headings a size smaller: the narrow blank columns must hold their words.
        TReportText t =
            vmServiceFormText(prefix + QString::number(++n), left, top, width, height, text, true, bold ? 7 : 8, bold);
        if (bold)
            t.align = TReportAlign::Center;
        band.objects.push_back(t);
        left += width;
    }
}

TReportBand vmServiceFormBand(TReportBandKind kind, const QString& name, double height,
                              const QString& dataSet = QString())
{
    TReportBand b;
    b.kind = kind;
    b.name = name;
    b.height = height;
    b.dataSet = dataSet;
    return b;
}

QString vmServiceFormField(const char* dataSet, const char* field)
{
    return QStringLiteral("[<%1.\"%2\">]").arg(QLatin1String(dataSet), QLatin1String(field));
}

TReportQueryDef vmServiceFormQuery(const QString& name, const QString& sql)
{
    TReportQueryDef q;
    q.name = name;
    q.sql = sql;
    q.params.push_back({QStringLiteral("par1"), 3, QStringLiteral("<ID>")});
    return q;
}

} // namespace

const QString& TVmServiceForm::reportName()
{
    static const QString s = QStringLiteral("Бланк обслуживания ТА");
    return s;
}

QString TVmServiceForm::mainSql()
{
    // The location line goes away with an empty location: the caption is
    // part of the row, not of the form.
    return QStringList{
        QStringLiteral("select trim(VM.name) as name, P.name as point,"),
        QStringLiteral("  case when trim(coalesce(VM.location, '')) > '' then ")
            + vmServiceFormQuoted(Translate(QStringLiteral("Местоположение: ")))
            + QStringLiteral(" || trim(VM.location) end as location_line"),
        QStringLiteral("from tbVM VM left join tbPoint P on P.id = VM.point_id"),
        QStringLiteral("where VM.id = ?"),
    }
        .join(u'\n');
}

QString TVmServiceForm::snackSql()
{
    return QStringList{
        QStringLiteral("select ") + QLatin1String(kVmServiceFormCell)
            + QStringLiteral(" as cell, N.name as goods, S.new_normal_price as price, S.snack_volume as capacity"),
        QStringLiteral("from tbVM VM"),
        QStringLiteral("inner join tbDocVMServiceSale S on S.docVMService_id = VM.last_docVmService_id"),
        QStringLiteral("left join tbVMModel Model on Model.id = VM.vmModel_id"),
        QStringLiteral("left join tbNomenclature N on N.id = S.new_nomenclature_id"),
        QStringLiteral("where VM.id = ? and S.isSnack = 1"),
        QStringLiteral("order by 1, S.id"),
    }
        .join(u'\n');
}

QString TVmServiceForm::fillerSql()
{
    return QStringList{
        QStringLiteral("select F.container_no, N.name as ingredient, F.volume, F.min_volume, U.name as unit"),
        QStringLiteral("from tbVM VM"),
        QStringLiteral("inner join tbDocVMServiceFiller F on F.docVMService_id = VM.last_docVmService_id"),
        QStringLiteral("left join tbNomenclature N on N.id = F.new_nomenclature_id"),
        QStringLiteral("left join tbOKEI U on U.id = N.base_okei_id"),
        QStringLiteral("where VM.id = ?"),
        QStringLiteral("order by F.container_no, F.id"),
    }
        .join(u'\n');
}

QString TVmServiceForm::drinkSql()
{
    // The drinks of the last posted document: an unposted last visit may be a
    // draft whose recipes nobody confirmed.
    return QStringList{
        QStringLiteral("select ") + QLatin1String(kVmServiceFormCell)
            + QStringLiteral(" as cell, N.name as drink, S.new_normal_price as price"),
        QStringLiteral("from tbDocVMServiceSale S"),
        QStringLiteral("inner join tbDocVMService D on D.id = S.docVMService_id"),
        QStringLiteral("inner join tbVM VM on VM.id = D.vm_id"),
        QStringLiteral("left join tbVMModel Model on Model.id = VM.vmModel_id"),
        QStringLiteral("left join tbNomenclature N on N.id = S.new_nomenclature_id"),
        QStringLiteral("where S.isSnack = 0 and D.id = (select first 1 L.id from tbDocVMService L"),
        QStringLiteral("  where L.vm_id = ? and L.isActual = 1 and L.isDeleted = 0 order by L.docDt desc, L.id desc)"),
        QStringLiteral("order by 1, S.id"),
    }
        .join(u'\n');
}

TReportTemplate TVmServiceForm::reportTemplate()
{
    const auto tr = [](const char* text) { return Translate(QString::fromUtf8(text)); };

    TReportTemplate t;
    for (const char* name : {"docWaybill_id", "DOC_DATE", "OPERATOR", "WAYBILL_PACKET"})
        t.variables.push_back({QLatin1String(name), name[0] == 'd' ? QStringLiteral("0") : QStringLiteral("''")});
    t.queries.push_back(vmServiceFormQuery(QStringLiteral("tbMain"), mainSql()));
    t.queries.push_back(vmServiceFormQuery(QStringLiteral("tbSnack"), snackSql()));
    t.queries.push_back(vmServiceFormQuery(QStringLiteral("tbFiller"), fillerSql()));
    t.queries.push_back(vmServiceFormQuery(QStringLiteral("tbDrink"), drinkSql()));

    TReportPage page;
    const double w = kVmServiceFormWidth;

    TReportBand title = vmServiceFormBand(TReportBandKind::ReportTitle, QStringLiteral("Title"), 10);
    TReportText heading = vmServiceFormText(QStringLiteral("Caption"), 0, 0, w, 8, tr("Обслуживание ТА"), false, 14, true);
    heading.align = TReportAlign::Center;
    title.objects.push_back(heading);
    page.bands.push_back(title);

    TReportBand machine = vmServiceFormBand(TReportBandKind::MasterData, QStringLiteral("Machine"), 19, QStringLiteral("tbMain"));
    machine.objects.push_back(vmServiceFormText(QStringLiteral("Vm"), 0, 0, w, 6,
                                                tr("ТА: ") + vmServiceFormField("tbMain", "name"), false, 10, true));
    machine.objects.push_back(vmServiceFormText(QStringLiteral("Point"), 0, 6, w, 6,
                                                tr("Торговая точка: ") + vmServiceFormField("tbMain", "point"), false, 10));
    machine.objects.push_back(vmServiceFormText(QStringLiteral("Location"), 0, 12, w, 6,
                                                vmServiceFormField("tbMain", "location_line"), false, 10));
    page.bands.push_back(machine);

    // The money the operator counts: nothing printed, everything written in.
    TReportBand cashHeader = vmServiceFormBand(TReportBandKind::Header, QStringLiteral("CashHeader"), 6);
    vmServiceFormRow(cashHeader, QStringLiteral("CashHead"), 0, 6,
                     {{55, QString()}, {45, tr("Инкассировано")}, {45, tr("Загружено")}, {45, tr("Остаток")}}, true);
    page.bands.push_back(cashHeader);
    TReportBand cash = vmServiceFormBand(TReportBandKind::MasterData, QStringLiteral("Cash"), 34);
    int row = 0;
    for (const char* storage : {"Бункер сдачи", "Стекер", "Сейф"}) {
        vmServiceFormRow(cash, QStringLiteral("Cash%1_").arg(row + 1), row * 7, 7,
                         {{55, tr(storage)}, {45, QString()}, {45, QString()}, {45, QString()}});
        ++row;
    }
    cash.objects.push_back(vmServiceFormText(QStringLiteral("Complaints"), 0, 23, 55, 5, tr("Сумма возврата по жалобам:"), false));
    cash.objects.push_back(vmServiceFormText(QStringLiteral("ComplaintsValue"), 55, 23, 45, 5, QString()));
    cash.objects.push_back(vmServiceFormText(QStringLiteral("AuditNo"), 0, 29, 55, 5, tr("№ файла аудита:"), false));
    cash.objects.push_back(vmServiceFormText(QStringLiteral("AuditNoValue"), 55, 29, 45, 5, QString()));
    page.bands.push_back(cash);

    TReportBand snackHeader = vmServiceFormBand(TReportBandKind::Header, QStringLiteral("SnackHeader"), 17);
    snackHeader.objects.push_back(vmServiceFormText(QStringLiteral("SnackCaption"), 0, 2, w, 6, tr("Снеки"), false, 10, true));
    vmServiceFormRow(snackHeader, QStringLiteral("SnackHead"), 9, 8,
                     {{14, tr("Ячейка")},
                      {60, tr("Товар")},
                      {18, tr("Цена")},
                      {18, tr("Ёмкость")},
                      {18, tr("Загружено")},
                      {18, tr("Изъято")},
                      {16, tr("Пустые ячейки")},
                      {14, tr("Тесты")},
                      {14, tr("Возвраты")}},
                     true);
    page.bands.push_back(snackHeader);
    TReportBand snack = vmServiceFormBand(TReportBandKind::MasterData, QStringLiteral("Snack"), 6, QStringLiteral("tbSnack"));
    vmServiceFormRow(snack, QStringLiteral("Snack"), 0, 6,
                     {{14, vmServiceFormField("tbSnack", "cell")},
                      {60, vmServiceFormField("tbSnack", "goods")},
                      {18, vmServiceFormField("tbSnack", "price")},
                      {18, vmServiceFormField("tbSnack", "capacity")},
                      {18, QString()},
                      {18, QString()},
                      {16, QString()},
                      {14, QString()},
                      {14, QString()}});
    page.bands.push_back(snack);

    TReportBand fillerHeader = vmServiceFormBand(TReportBandKind::Header, QStringLiteral("FillerHeader"), 17);
    fillerHeader.objects.push_back(
        vmServiceFormText(QStringLiteral("FillerCaption"), 0, 2, w, 6, tr("Расходные материалы"), false, 10, true));
    vmServiceFormRow(fillerHeader, QStringLiteral("FillerHead"), 9, 8,
                     {{20, tr("Контейнер")},
                      {70, tr("Ингредиент")},
                      {25, tr("Нормальная загрузка")},
                      {25, tr("Минимальная загрузка")},
                      {20, tr("Ед. изм.")},
                      {30, tr("Кол-во")}},
                     true);
    page.bands.push_back(fillerHeader);
    TReportBand filler = vmServiceFormBand(TReportBandKind::MasterData, QStringLiteral("Filler"), 6, QStringLiteral("tbFiller"));
    vmServiceFormRow(filler, QStringLiteral("Filler"), 0, 6,
                     {{20, vmServiceFormField("tbFiller", "container_no")},
                      {70, vmServiceFormField("tbFiller", "ingredient")},
                      {25, vmServiceFormField("tbFiller", "volume")},
                      {25, vmServiceFormField("tbFiller", "min_volume")},
                      {20, vmServiceFormField("tbFiller", "unit")},
                      {30, QString()}});
    page.bands.push_back(filler);

    TReportBand drinkHeader = vmServiceFormBand(TReportBandKind::Header, QStringLiteral("DrinkHeader"), 15);
    vmServiceFormRow(drinkHeader, QStringLiteral("DrinkHead"), 9, 6,
                     {{20, tr("Ячейка")}, {100, tr("Напиток")}, {30, tr("Тесты")}, {40, tr("Цена")}}, true);
    page.bands.push_back(drinkHeader);
    TReportBand drink = vmServiceFormBand(TReportBandKind::MasterData, QStringLiteral("Drink"), 6, QStringLiteral("tbDrink"));
    vmServiceFormRow(drink, QStringLiteral("Drink"), 0, 6,
                     {{20, vmServiceFormField("tbDrink", "cell")},
                      {100, vmServiceFormField("tbDrink", "drink")},
                      {30, QString()},
                      {40, vmServiceFormField("tbDrink", "price")}});
    page.bands.push_back(drink);

    TReportBand summary = vmServiceFormBand(TReportBandKind::ReportSummary, QStringLiteral("Summary"), 24);
    summary.objects.push_back(vmServiceFormText(QStringLiteral("Start"), 0, 5, 75, 6,
                                                tr("Дата и время начала обслуживания:"), false, 10));
    summary.objects.push_back(vmServiceFormText(QStringLiteral("StartValue"), 75, 5, 60, 6, QStringLiteral("[DOC_DATE]")));
    summary.objects.push_back(vmServiceFormText(QStringLiteral("Duration"), 0, 12, 75, 6, tr("Продолжительность, мин.:"), false, 10));
    summary.objects.push_back(vmServiceFormText(QStringLiteral("DurationValue"), 75, 12, 60, 6, QString()));
    summary.objects.push_back(vmServiceFormText(QStringLiteral("Operator"), 0, 19, 75, 5, tr("Оператор:"), false, 10));
    summary.objects.push_back(vmServiceFormText(QStringLiteral("OperatorValue"), 75, 18, 60, 6, QStringLiteral("[OPERATOR]")));
    page.bands.push_back(summary);

    TReportBand footer = vmServiceFormBand(TReportBandKind::PageFooter, QStringLiteral("Footer"), 6);
    footer.objects.push_back(vmServiceFormText(QStringLiteral("Packet"), 0, 1, w, 5, QStringLiteral("[WAYBILL_PACKET]"), false, 7));
    page.bands.push_back(footer);

    t.pages.push_back(page);
    return t;
}

std::shared_ptr<TReport> TVmServiceForm::report()
{
    auto report = std::make_shared<TReport>();
    report->setTemplate(reportTemplate());
    report->name = Translate(reportName());
    return report;
}

void TVmServiceForm::setCardVariables(TReport& report)
{
    // Printed from the card the form belongs to no waybill: no planned
    // loading, no date and no operator to print.
    report.setVariable(QStringLiteral("docWaybill_id"), QStringLiteral("0"));
    report.setVariable(QStringLiteral("DOC_DATE"), QString());
    report.setVariable(QStringLiteral("OPERATOR"), QString());
}

std::shared_ptr<TReport> vmServiceFormReport()
{
    return TVmServiceForm::report();
}

} // namespace zx
