#include "logistics/field/ServiceRequestReport.h"

#include "core/text/Translate.h"
#include "core/wire/FieldType.h"
#include "framework/report/Report.h"

namespace zx {

namespace {

constexpr double kWidth = 190; // A4 portrait within margins of 10
constexpr int kBlankRows = 10;

QString mainField(const char* field)
{
    return QStringLiteral("[<tbMain.\"%1\">]").arg(QLatin1String(field));
}

QString notEmpty(const char* field)
{
    return QStringLiteral("<tbMain.\"%1\"> <> ''").arg(QLatin1String(field));
}

TReportText text(const QString& name, double left, double top, double width, double height, const QString& value,
                 double size = 9, bool bold = false, bool frame = false, TReportAlign align = TReportAlign::Left)
{
    return ReportText(name, left, top, width, height, value, size, bold, frame, align);
}

TReportBand mainBand(const QString& name, double height, const QString& condition = QString())
{
    TReportBand b;
    b.kind = TReportBandKind::MasterData;
    b.name = name;
    b.dataSet = QStringLiteral("tbMain");
    b.height = height;
    b.condition = condition;
    return b;
}

// A caption in bold and its value on one line.
TReportBand captionLine(const QString& name, const QString& caption, const char* field, const QString& condition)
{
    TReportBand b = mainBand(name, 6, condition);
    b.objects.push_back(text(name + QStringLiteral("Caption"), 0, 0, 45, 5, caption, 9, true));
    b.objects.push_back(text(name + QStringLiteral("Value"), 45, 0, kWidth - 45, 5, mainField(field)));
    return b;
}

// A titled table of numbered blank rows to be filled in by hand.
TReportBand blankTable(const QString& name, const QString& title, const QString& amountCaption)
{
    TReportBand b = mainBand(name, 8 + 6 * (kBlankRows + 1) + 4);
    b.objects.push_back(text(name + QStringLiteral("Title"), 0, 0, kWidth, 6, title, 10, true));
    const double top = 8;
    b.objects.push_back(text(name + QStringLiteral("HeadNo"), 0, top, 12, 6, QStringLiteral("№"), 9, true, true,
                             TReportAlign::Center));
    b.objects.push_back(text(name + QStringLiteral("HeadName"), 12, top, 148, 6, QStringLiteral("Наименование"), 9, true,
                             true, TReportAlign::Center));
    b.objects.push_back(text(name + QStringLiteral("HeadAmount"), 160, top, 30, 6, amountCaption, 9, true, true,
                             TReportAlign::Center));
    for (int row = 1; row <= kBlankRows; ++row) {
        const double y = top + 6 * row;
        const QString n = QString::number(row);
        b.objects.push_back(text(name + QStringLiteral("No") + n, 0, y, 12, 6, n, 9, false, true, TReportAlign::Center));
        b.objects.push_back(text(name + QStringLiteral("Name") + n, 12, y, 148, 6, QString(), 9, false, true));
        b.objects.push_back(text(name + QStringLiteral("Amount") + n, 160, y, 30, 6, QString(), 9, false, true));
    }
    return b;
}

} // namespace

QString TServiceRequestReport::reportName()
{
    return QStringLiteral("Сервисная заявка");
}

QString TServiceRequestReport::mainSql()
{
    const auto date = [](const char* field) {
        return QStringLiteral("coalesce(lpad(extract(day from Main.%1), 2, '0') || '.' || lpad(extract(month from "
                              "Main.%1), 2, '0') || '.' || extract(year from Main.%1), '')")
            .arg(QLatin1String(field));
    };
    return QStringLiteral("select Main.id, coalesce(Main.docNo, '') as docNo, ") + date("docDt")
           + QStringLiteral(" as docDate, ") + date("deadLine")
           + QStringLiteral(" as deadLine, coalesce(W.name, '') as serviceWorkType, coalesce(F.name, '') as firm, "
                            "coalesce(M.name, '') as vmModel, coalesce(Main.serialNumber, '') as serialNumber, "
                            "trim(coalesce(M.name, '') || case when coalesce(Main.serialNumber, '') <> '' then ' №' || "
                            "Main.serialNumber else '' end) as vmText, coalesce(E.name, '') as employee, "
                            "coalesce(Main.isDeparture, 0) as isDeparture, coalesce(P.name, '') as point, "
                            "coalesce(Main.address, '') as address, coalesce(Main.business_hours, '') as business_hours, "
                            "coalesce(Main.phone, '') as phone, coalesce(Main.person, '') as person, "
                            "trim(coalesce(Main.workDescr, '')) as workDescr "
                            "from tbDocServiceRequest Main left join tbServiceWorkType W on W.id = "
                            "Main.serviceWorkType_id left join tbFirm F on F.id = Main.firm_id left join tbVMModel M on "
                            "M.id = Main.vmModel_id left join tbEmployee E on E.id = Main.employee_id left join tbPoint "
                            "P on P.id = Main.point_id where Main.id = ?");
}

TReportTemplate TServiceRequestReport::reportTemplate()
{
    TReportTemplate t;
    t.variables.push_back({QStringLiteral("ID"), QStringLiteral("<table.\"id\">")});
    t.variables.push_back({QStringLiteral("DOC_DATE"), QStringLiteral("''")});
    t.variables.push_back({QStringLiteral("OPERATOR"), QStringLiteral("''")});
    t.variables.push_back({QStringLiteral("WAYBILL_PACKET"), QStringLiteral("''")});
    TReportQueryDef q;
    q.name = QStringLiteral("tbMain");
    q.sql = mainSql();
    q.params = {{QStringLiteral("ID"), int(TFieldType::Integer), QStringLiteral("<ID>")}};
    t.queries.push_back(q);

    TReportPage page;
    TReportBand title = mainBand(QStringLiteral("Title"), 22);
    title.objects.push_back(text(QStringLiteral("Caption"), 0, 0, kWidth, 8,
                                 QStringLiteral("Сервисная заявка № ") + mainField("docNo") + QStringLiteral(" от ")
                                     + mainField("docDate"),
                                 14, true, false, TReportAlign::Center));
    title.objects.push_back(
        text(QStringLiteral("WorkType"), 0, 8, kWidth, 6, mainField("serviceWorkType"), 11, false, false,
             TReportAlign::Center));
    title.objects.push_back(text(QStringLiteral("DeadLineCaption"), 0, 16, 45, 5, QStringLiteral("Дедлайн: "), 9, true));
    title.objects.push_back(text(QStringLiteral("DeadLine"), 45, 16, kWidth - 45, 5, mainField("deadLine")));
    page.bands.push_back(title);
    page.bands.push_back(
        captionLine(QStringLiteral("Firm"), QStringLiteral("Организация: "), "firm", notEmpty("firm")));
    page.bands.push_back(
        captionLine(QStringLiteral("Machine"), QStringLiteral("Торговый автомат: "), "vmText", notEmpty("vmText")));
    page.bands.push_back(
        captionLine(QStringLiteral("Executor"), QStringLiteral("Исполнитель: "), "employee", notEmpty("employee")));

    const QString departure = QStringLiteral("<tbMain.\"isDeparture\"> <> 0");
    TReportBand departureTitle =
        mainBand(QStringLiteral("Departure"), 8,
                 departure + QStringLiteral(" and (") + notEmpty("point") + QStringLiteral(" or ") + notEmpty("address")
                     + QStringLiteral(" or ") + notEmpty("business_hours") + QStringLiteral(" or ")
                     + notEmpty("phone") + QStringLiteral(" or ") + notEmpty("person") + QStringLiteral(")"));
    departureTitle.objects.push_back(
        text(QStringLiteral("DepartureTitle"), 0, 2, kWidth, 6, QStringLiteral("Выезд"), 10, true));
    page.bands.push_back(departureTitle);
    const std::pair<const char*, const char*> lines[] = {{"point", "Торговая точка: "},
                                                         {"address", "Адрес: "},
                                                         {"business_hours", "Режим работы: "},
                                                         {"phone", "Телефоны: "},
                                                         {"person", "Контактные лица: "}};
    for (const auto& [field, caption] : lines)
        page.bands.push_back(captionLine(QStringLiteral("Departure_") + QLatin1String(field), QString::fromUtf8(caption),
                                         field, departure + QStringLiteral(" and ") + notEmpty(field)));

    TReportBand description = mainBand(QStringLiteral("Description"), 22, notEmpty("workDescr"));
    description.objects.push_back(
        text(QStringLiteral("DescriptionTitle"), 0, 2, kWidth, 6, QStringLiteral("Описание"), 10, true));
    description.objects.push_back(text(QStringLiteral("DescriptionText"), 0, 8, kWidth, 14, mainField("workDescr")));
    page.bands.push_back(description);

    page.bands.push_back(blankTable(QStringLiteral("Spares"), QStringLiteral("Запчасти"), QStringLiteral("Кол-во")));
    page.bands.push_back(blankTable(QStringLiteral("Jobs"), QStringLiteral("Работы"), QStringLiteral("Нормо-часы")));

    TReportBand signature = mainBand(QStringLiteral("Signature"), 14);
    signature.objects.push_back(text(QStringLiteral("DateCaption"), 0, 2, 25, 5, QStringLiteral("Дата:"), 9, true));
    signature.objects.push_back(text(QStringLiteral("DocDate"), 25, 2, 70, 5, QStringLiteral("[DOC_DATE]")));
    signature.objects.push_back(text(QStringLiteral("OperatorCaption"), 95, 2, 25, 5, QStringLiteral("Сотрудник:"), 9, true));
    signature.objects.push_back(text(QStringLiteral("Operator"), 120, 2, 70, 5, QStringLiteral("[OPERATOR]")));
    page.bands.push_back(signature);

    TReportBand footer;
    footer.kind = TReportBandKind::PageFooter;
    footer.name = QStringLiteral("PageFooter");
    footer.height = 6;
    footer.objects.push_back(text(QStringLiteral("WaybillPacket"), 0, 0, 140, 5, QStringLiteral("[WAYBILL_PACKET]"), 8));
    footer.objects.push_back(text(QStringLiteral("PageNo"), 140, 0, 50, 5,
                                  QStringLiteral("Страница [Page] из [TotalPages]"), 8, false, false,
                                  TReportAlign::Right));
    page.bands.push_back(footer);
    t.pages.push_back(page);
    return t;
}

std::shared_ptr<TReport> TServiceRequestReport::report()
{
    auto report = std::make_shared<TReport>();
    report->setTemplate(reportTemplate());
    report->name = Translate(reportName());
    return report;
}

} // namespace zx
