/*
 * Builds the printable application for registering a cash register with the tax service. Two
 * queries, both keyed by the id of the register, supply the data: one gives the register with its
 * firm, the other the firm's vending machines that have a cash register terminal. The template
 * places a form of captioned values first, then a framed table of machines. Bands find their query
 * by its name and values find their column by its alias, so the SQL and the layout have to change
 * together.
 */
#include "trade/fiscal/CashRegisterReport.h"

#include "core/text/Translate.h"
#include "core/wire/FieldType.h"
#include "framework/report/Report.h"

#include <utility>
#include <vector>

namespace zx {

namespace {

constexpr double kReportWidth = 190; // A4 portrait within margins of 10

// The address parts of the row alias as the form writes them, each named
// after its part.
QString addressParts(const QString& a)
{
    // Joins a part's type and its name with the type first. Either may be null: a null type with
    // the name "Lenina" gives "Lenina", because coalesce keeps the concatenation from turning null
    // and trim removes the spare space.
    const auto typed = [&](const char* part) {
        return QStringLiteral("trim(coalesce(%1.address_%2Type, '') || ' ' || coalesce(%1.address_%2, ''))")
            .arg(a, QLatin1String(part));
    };
    // The area is written the other way round, name before type. The city falls back to the region
    // when the city, the area and the settlement type are all blank, as for a city that is a
    // region itself: region "Москва" with those three empty gives city "Москва".
    return QStringLiteral("%1.address_postalCode as postalCode, %1.address_regionCode as regionCode, "
                          "%1.address_region as region, "
                          "trim(coalesce(%1.address_area, '') || ' ' || coalesce(%1.address_areaType, '')) as area, "
                          "case when coalesce(trim(%1.address_city), '') = '' and coalesce(trim(%1.address_area), '') = '' "
                          "and coalesce(trim(%1.address_settlementType), '') = '' then %1.address_region else %2 end "
                          "as city, ")
               .arg(a, typed("city"))
           + typed("settlement") + QStringLiteral(" as settlement, ") + typed("street") + QStringLiteral(" as street, ")
           + typed("house") + QStringLiteral(" as house, ") + typed("block") + QStringLiteral(" as block, ")
           + typed("flat") + QStringLiteral(" as flat");
}

// Builds the expression that the report engine evaluates for a value, for example
// [<Register."inn">]. Both names pass through Latin-1, so they must be plain ASCII.
QString reportField(const char* dataSet, const char* field)
{
    return QStringLiteral("[<%1.\"%2\">]").arg(QLatin1String(dataSet), QLatin1String(field));
}

// Supplies the defaults most of the form uses: size 9, not bold, no frame. Positions and sizes are
// in the same units as the page width.
TReportText reportText(const QString& name, double left, double top, double width, double height, const QString& text,
                       double size = 9, bool bold = false, bool frame = false)
{
    return ReportText(name, left, top, width, height, text, size, bold, frame);
}

} // namespace

const QString& TCashRegisterReport::reportName()
{
    static const QString s = QStringLiteral("Заявление о регистрации ККТ");
    return s;
}

// The inner join means a register without a firm gives no row. The firm's full name is preferred,
// and its short name is used when the full one is null or blank. The single placeholder is filled
// by the id parameter.
QString TCashRegisterReport::registerSql()
{
    // The application's kind is 1 for a first registration and 2 for a
    // re-registration, which alone carries its reason's code.
    return QStringLiteral("select f.ogrn, f.inn, f.kpp, "
                          "case when coalesce(r.reg_type, 0) = 0 then 1 else 2 end as docKind, "
                          "case when coalesce(r.reg_type, 0) = 0 then '' else 'V' end as reasonCode, "
                          "case when trim(coalesce(f.fullName, '')) <> '' then trim(f.fullName) else f.name end "
                          "as firmName, "
                          "f.generalManager, f.generalManagerAppointment, r.regNumber, r.worksNumber, r.reg_dt, "
                          "r.fnSerialNumber, r.fnModel, r.reg_ofd, r.reg_ofd_inn, ")
           + addressParts(QStringLiteral("r"))
           + QStringLiteral(", r.location from tbCashRegister r inner join tbFirm f on f.id = r.firm_id where r.id = ?");
}

// The parameter is the register's id, from which the subquery takes the firm. A machine's own firm
// wins over that of its point's subdivision, and the left joins keep a machine that has no point.
// Using exists instead of a join lists a machine once even if several of its terminals match.
QString TCashRegisterReport::machinesSql()
{
    return QStringLiteral("select v.serialNumber, ") + addressParts(QStringLiteral("p"))
           + QStringLiteral(", v.location from tbVM v left join tbPoint p on p.id = v.point_id "
                            "left join tbSubdivision s on s.id = p.subdivision_id "
                            "where v.isDeleted = 0 "
                            "and coalesce(v.firm_id, s.firm_id) = (select firm_id from tbCashRegister where id = ?) "
                            "and exists (select 1 from tbTerminal t where t.pm_vm_id = v.id and t.cashRegisterType > 0) "
                            "order by v.serialNumber");
}

TReportTemplate TCashRegisterReport::reportTemplate()
{
    TReportTemplate t;
    // Both queries share this parameter; its value is the id of the current record of the data set
    // named table.
    const TReportParamDef id{QStringLiteral("id"), int(TFieldType::Integer), QStringLiteral("<table.\"id\">")};
    TReportQueryDef reg;
    reg.name = QStringLiteral("Register");
    reg.sql = registerSql();
    reg.params = {id};
    t.queries.push_back(reg);
    TReportQueryDef vms;
    vms.name = QStringLiteral("Machines");
    vms.sql = machinesSql();
    vms.params = {id};
    t.queries.push_back(vms);

    TReportPage page;
    const double w = kReportWidth;

    TReportBand title;
    title.kind = TReportBandKind::MasterData;
    title.name = QStringLiteral("Application");
    title.dataSet = QStringLiteral("Register");
    // Each pair is a caption and a column alias of the Register query. The order here is the
    // printed order, and a new row needs only a new pair, as positions and the band's height are
    // computed below.
    const std::pair<const char*, const char*> rows[] = {
        {"Вид документа:", "docKind"},
        {"Код причины перерегистрации:", "reasonCode"},
        {"Пользователь:", "firmName"},
        {"ОГРН / ОГРНИП:", "ogrn"},
        {"ИНН:", "inn"},
        {"КПП:", "kpp"},
        {"Регистрационный номер ККТ:", "regNumber"},
        {"Модель ФН:", "fnModel"},
        {"Заводской номер ФН:", "fnSerialNumber"},
        {"Заводской номер ККТ:", "worksNumber"},
        {"ОФД:", "reg_ofd"},
        {"ИНН ОФД:", "reg_ofd_inn"},
        {"Индекс:", "postalCode"},
        {"Код региона:", "regionCode"},
        {"Район:", "area"},
        {"Город:", "city"},
        {"Населённый пункт:", "settlement"},
        {"Улица:", "street"},
        {"Дом:", "house"},
        {"Корпус:", "block"},
        {"Квартира:", "flat"},
        {"Место установки:", "location"},
        {"Руководитель:", "generalManager"},
        {"Должность:", "generalManagerAppointment"},
    };
    title.objects.push_back(reportText(QStringLiteral("Caption"), 0, 0, w, 9, Translate(reportName()), 14, true));
    // Rows start below the 9-high caption and step by 5.5, leaving 0.5 between texts 5 high. The
    // 24 rows end at 12 + 24 * 5.5 = 144, so the band is 148 high.
    double top = 12;
    int n = 0;
    for (const auto& [caption, field] : rows) {
        ++n;
        title.objects.push_back(reportText(QStringLiteral("Label%1").arg(n), 0, top, 70, 5,
                                           Translate(QString::fromUtf8(caption)), 9, true));
        title.objects.push_back(
            reportText(QStringLiteral("Value%1").arg(n), 70, top, w - 70, 5, reportField("Register", field)));
        top += 5.5;
    }
    title.height = top + 4;
    page.bands.push_back(title);

    TReportBand heading;
    heading.kind = TReportBandKind::Header;
    heading.name = QStringLiteral("MachinesHeader");
    heading.height = 12;
    heading.objects.push_back(reportText(QStringLiteral("MachinesCaption"), 0, 0, w, 6,
                                         Translate(QStringLiteral("Автоматические устройства для расчётов")), 11, true));
    // The columns are 40, 100 and the remaining 50 wide. The machine band below repeats these
    // positions, so a change to one must be made in both for the frames to line up.
    heading.objects.push_back(reportText(QStringLiteral("HeadSerial"), 0, 6, 40, 6,
                                         Translate(QStringLiteral("Заводской номер")), 8, true, true));
    heading.objects.push_back(
        reportText(QStringLiteral("HeadAddress"), 40, 6, 100, 6, Translate(QStringLiteral("Адрес")), 8, true, true));
    heading.objects.push_back(
        reportText(QStringLiteral("HeadLocation"), 140, 6, w - 140, 6, Translate(QStringLiteral("Место")), 8, true, true));
    page.bands.push_back(heading);

    TReportBand machine;
    machine.kind = TReportBandKind::MasterData;
    machine.name = QStringLiteral("Machine");
    machine.dataSet = QStringLiteral("Machines");
    // Equal to the height of the cells, so the frames of successive machines meet without a gap.
    machine.height = 6;
    machine.objects.push_back(
        reportText(QStringLiteral("Serial"), 0, 0, 40, 6, reportField("Machines", "serialNumber"), 8, false, true));
    // One text holds an expression for each part, separated by spaces. The trim works on this
    // template text, not on the printed address, and removes the space after the last expression.
    QString address;
    for (const char* part : {"postalCode", "region", "area", "city", "settlement", "street", "house", "block", "flat"})
        address += reportField("Machines", part) + u' ';
    machine.objects.push_back(
        reportText(QStringLiteral("Address"), 40, 0, 100, 6, address.trimmed(), 8, false, true));
    machine.objects.push_back(
        reportText(QStringLiteral("Location"), 140, 0, w - 140, 6, reportField("Machines", "location"), 8, false, true));
    page.bands.push_back(machine);

    t.pages.push_back(page);
    return t;
}

// Makes a new report on each call, so callers don't share one. Only the name is translated here;
// the template translates its captions while it is built, so they follow the language in use at
// that moment.
std::shared_ptr<TReport> TCashRegisterReport::report()
{
    auto report = std::make_shared<TReport>();
    report->setTemplate(reportTemplate());
    report->name = Translate(reportName());
    return report;
}

} // namespace zx
