#include "reference/EmployeeInterfaces.h"

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/query/Selection.h"
#include "core/text/Translate.h"
#include "framework/base/fmManager.h"
#include "framework/forms/CardPageRows.h"
#include "framework/forms/Cover.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/frTable.h"
#include "framework/grid/EditorDelegates.h"
#include "framework/grid/GridView.h"
#include "framework/grid/InspectorModel.h"
#include "framework/grid/InspectorView.h"
#include "reference/EmployeeWeekdays.h"

namespace zx {

namespace {

const QString kEmployeePosted = QStringLiteral("*");

TfrTable* employeePage(TfmCard& card, const QString& caption)
{
    return qobject_cast<TfrTable*>(card.findFrameByPage(caption));
}

int employeeIdOf(const TDataSet& t)
{
    TField* f = t.findField(QStringLiteral("id"));
    return f && !f->isNull() ? f->asInteger() : 0;
}

// A read-only overview of other cards' rows: it shows what they save and
// opens them, and is changed there only.
void makeOverview(TCover& p)
{
    p.setCanInsert(false);
    p.setCanDelete(false);
    p.setCanCopyRec(false);
    p.setGridEditing(false);
    p.registerRecordUpdates();
}

} // namespace

const QString& TEmployeeInterfaces::pageCoordinator()
{
    static const QString s = QStringLiteral("Координатор подразделений");
    return s;
}

const QString& TEmployeeInterfaces::pageOperator()
{
    static const QString s = QStringLiteral("Оператор торговых точек");
    return s;
}

QStringList TEmployeeInterfaces::passTypes()
{
    return {QStringLiteral("Паспорт"), QStringLiteral("Загранпаспорт"),
            QStringLiteral("Паспорт иностранного гражданина")};
}

QString TEmployeeInterfaces::weekdayExpression(int weekday)
{
    const int mask = 1 << (weekday - 1);
    // Stored layouts and reports were made against this very text, the
    // comma without a blank for the two-digit masks included.
    const QString separator = mask < 10 ? QStringLiteral(", ") : QStringLiteral(",");
    return QStringLiteral("case when Main.shedule_type = 2 and bin_and(Main.shedule_week_days") + separator
        + QString::number(mask) + QStringLiteral(") > 0 and           ?employee_id = coalesce(operator1_")
        + QString::number(weekday) + QStringLiteral("_employee_id, operator1_employee_id) then 1 end");
}

TEmployeeInterfaces::TEmployeeInterfaces(QObject* owner, TJTransport* connection)
    : QObject(owner), m_connection(connection)
{
    setObjectName(QStringLiteral("EmployeeInterfaces"));
    fiEmployeeCard = NewCardInterface(owner, QStringLiteral("fiEmployeeCard"), QStringLiteral("Сотрудник ^name"),
                                      QStringLiteral("Новый сотрудник"));
    fiEmployee = NewListInterface(owner, QStringLiteral("fiEmployee"), QStringLiteral("Сотрудники"), fiEmployeeCard);
    fiAppointmentCard = NewCardInterface(owner, QStringLiteral("fiAppointmentCard"),
                                         QStringLiteral("Должность ^name"), QStringLiteral("Новая должность"));
    fiAppointment =
        NewListInterface(owner, QStringLiteral("fiAppointment"), QStringLiteral("Должности"), fiAppointmentCard);

    fiEmployee->OnFormCreate = [this](TFmCreateArgs& a) { fiEmployeeFormCreate(a); };
    fiEmployeeCard->OnFormCreate = [this](TFmCreateArgs& a) { fiEmployeeCardFormCreate(a); };
    fiEmployeeCard->AfterRefresh = [this](TFmTableArgs& a) { fiEmployeeCardAfterRefresh(a); };
    fiEmployeeCard->OnGridDrawCell = [this](TFmGridDrawArgs& a) { fiEmployeeCardGridDrawCell(a); };
    fiEmployeeCard->OnMenuEdit = [this](TFmMenuArgs& a) { fiEmployeeCardMenuEdit(a); };
    fiAppointment->OnFormCreate = [this](TFmCreateArgs& a) { fiAppointmentFormCreate(a); };
    fiAppointmentCard->OnFormCreate = [this](TFmCreateArgs& a) { fiAppointmentCardFormCreate(a); };
}

void TEmployeeInterfaces::fiEmployeeFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbEmployee"));
    c.setFrom(QStringLiteral("tbEmployee Main"));
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), kEmployeePosted);
    c.addCol(QStringLiteral("Main.name"), QString(), kEmployeePosted).AddColumn(QStringLiteral("ФИО | Сотрудник"));
    c.addModalCol(QStringLiteral("Main.department_id tbDepartment id name"), QString(), kEmployeePosted)
        .AddColumn(QStringLiteral("Отдел | Сотрудник"));
    c.addModalCol(QStringLiteral("Main.appointment_id tbAppointment id name"), QString(), kEmployeePosted)
        .AddColumn(QStringLiteral("Должность | Сотрудник"));
    const char* const columns[][2] = {
        {"Main.receivingDate", "Дата приема | Сотрудник"},
        {"Main.dischargeDate", "Дата увольнения | Сотрудник"},
        {"Main.mobilePhone", "Мобильный телефон | Сотрудник"},
        {"Main.mail", "Электронная почта | Сотрудник"},
    };
    for (const auto& column : columns)
        c.addCol(QLatin1String(column[0]), QString(), kEmployeePosted).AddColumn(QString::fromUtf8(column[1]));
    const char* const counts[][3] = {
        {"(select count(*) from tbSubdivision where coordinator1_employee_id = Main.id)", "coordinator1",
         "Координатор | Координатор подразделений"},
        {"(select count(*) from tbSubdivision where coordinator2_employee_id = Main.id)", "coordinator2",
         "Заместитель | Координатор подразделений"},
        {"(select count(*) from tbPoint where operator1_employee_id = Main.id)", "operator1",
         "Оператор | Оператор торговых точек"},
        {"(select count(*) from tbPoint where operator2_employee_id = Main.id)", "operator2",
         "Заместитель | Оператор торговых точек"},
    };
    for (const auto& count : counts)
        c.addCol(QLatin1String(count[0]), QLatin1String(count[1])).AddColumn(QString::fromUtf8(count[2]));
}

void TEmployeeInterfaces::fiEmployeeCardFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbEmployee"));
    c.setFrom(QStringLiteral("tbEmployee Main"));
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), kEmployeePosted);
    c.addCol(QStringLiteral("Main.attachment_count"));
    c.addCol(QStringLiteral("Main.name"), QString(), kEmployeePosted)
        .AddField(QStringLiteral("ФИО"), QString(), nullptr, true);
    // The departments are the service requests' directory: without their
    // windows the chooser stays greyed with the reason.
    c.addModalCol(QStringLiteral("Main.department_id tbDepartment id name"), QString(), kEmployeePosted)
        .AddField(QStringLiteral("Отдел"), QStringLiteral("Modal"),
                  TfmManager::findFmInterface(QStringLiteral("fiDepartment")));
    c.addModalCol(QStringLiteral("Main.appointment_id tbAppointment id name"), QString(), kEmployeePosted)
        .AddField(QStringLiteral("Должность"), QStringLiteral("Modal"), fiAppointment);
    const char* const rows[][3] = {
        {"Main.receivingDate", "Дата приема", "Date"},
        {"Main.dischargeDate", "Дата увольнения", "Date"},
        {"Main.mobilePhone", "Мобильный телефон", ""},
        {"Main.mail", "Электронная почта", ""},
        {"Main.drivingLicenceNo", "Номер | Водительское удостоверение", ""},
        {"Main.drivingLicenceCategory", "Категории | Водительское удостоверение", ""},
    };
    for (const auto& row : rows)
        c.addCol(QLatin1String(row[0]), QString(), kEmployeePosted)
            .AddField(QString::fromUtf8(row[1]), QLatin1String(row[2]));
    const TCoverBuiltRow passType = c.addCol(QStringLiteral("Main.pass_type"), QString(), kEmployeePosted)
                                        .AddField(QStringLiteral("Тип документа | Паспортные данные"),
                                                  QStringLiteral("Pick"));
    const char* const passRows[][3] = {
        {"Main.pass_series", "Серия | Паспортные данные", ""},
        {"Main.pass_number", "Номер | Паспортные данные", ""},
        {"Main.pass_issue_date", "Дата выдачи | Паспортные данные", "Date"},
        {"Main.pass_issue_org", "Кем выдан | Паспортные данные", ""},
        {"Main.pass_issue_code", "Код подразделения | Паспортные данные", ""},
    };
    for (const auto& row : passRows)
        c.addCol(QLatin1String(row[0]), QString(), kEmployeePosted)
            .AddField(QString::fromUtf8(row[1]), QLatin1String(row[2]));
    if (auto* card = qobject_cast<TfmCard*>(a.fm); card && passType.index >= 0) {
        if (auto* pick = qobject_cast<TPickDelegate*>(card->cardEdit->rowDelegate(passType.index))) {
            // The text is stored as chosen, in the user's language.
            QStringList items;
            for (const QString& item : passTypes())
                items << Translate(item);
            pick->setItems(items);
        }
    }

    // Neither page is tied to the card by a field: the employee appears in
    // several columns of each, so the after-refresh handler passes his id.
    {
        TCover p = addTablePage(a.sel, a.fm, QString(), pageCoordinator());
        p.setTable(QStringLiteral("tbSubdivision"));
        p.setFrom(QStringLiteral("tbSubdivision Main"));
        p.setWhere(QStringLiteral("?employee_id in (coordinator1_employee_id, coordinator2_employee_id)"));
        makeOverview(p);
        p.addCol(QStringLiteral("Main.id"));
        p.addCol(QStringLiteral("Main.name"), QString(), kEmployeePosted).AddColumn(QStringLiteral("Подразделение"));
        p.addCol(QStringLiteral("case when Main.coordinator1_employee_id = ?employee_id then 1 else 0 end"),
                 QStringLiteral("coordinator1"))
            .AddColumn(QStringLiteral("Координатор"), QStringLiteral("Check"));
        p.addCol(QStringLiteral("case when Main.coordinator2_employee_id = ?employee_id then 1 else 0 end"),
                 QStringLiteral("coordinator2"))
            .AddColumn(QStringLiteral("Заместитель"), QStringLiteral("Check"));
    }
    {
        TCover p = addTablePage(a.sel, a.fm, QString(), pageOperator());
        p.setTable(QStringLiteral("tbPoint"));
        p.setFrom(QStringLiteral("tbPoint Main"));
        p.setWhere(QStringLiteral(
            "?employee_id in (Main.operator1_employee_id, Main.operator2_employee_id, operator1_1_employee_id, "
            "operator1_2_employee_id, operator1_3_employee_id, operator1_4_employee_id, operator1_5_employee_id, "
            "operator1_6_employee_id, operator1_7_employee_id)"));
        makeOverview(p);
        p.addCol(QStringLiteral("Main.id"));
        p.addCol(QStringLiteral("Main.name"), QString(), kEmployeePosted)
            .AddColumn(QStringLiteral("Наименование | Торговая точка"));
        p.addCol(QStringLiteral("case when Main.operator1_employee_id = ?employee_id then 1 else 0 end"),
                 QStringLiteral("operator1"))
            .AddColumn(QStringLiteral("Оператор | Торговая точка"), QStringLiteral("Check"), 1);
        p.addCol(QStringLiteral("case when Main.operator2_employee_id = ?employee_id then 1 else 0 end"),
                 QStringLiteral("operator2"))
            .AddColumn(QStringLiteral("Заместитель | Торговая точка"), QStringLiteral("Check"), 1);
        const char* const days[] = {"Пн", "Вт", "Ср", "Чт", "Пт", "Сб", "Вс"};
        for (int day = 1; day <= 7; ++day) {
            p.addCol(weekdayExpression(day), QStringLiteral("wd") + QString::number(day))
                .AddColumn(QString::fromUtf8(days[day - 1]) + QStringLiteral(" | Дни недели"), QString(), 1);
            p.setColumnHeaderDrawHook([day](TGridHeaderDrawArgs& h) { drawWeekdayColumnHeader(day, h); });
        }
    }
}

void TEmployeeInterfaces::fiEmployeeCardAfterRefresh(TFmTableArgs& a)
{
    auto* card = qobject_cast<TfmCard*>(a.fm);
    if (!card || a.table != &card->table)
        return;
    // A new employee's id is negative and matches no row: both pages empty.
    const int id = employeeIdOf(card->table);
    for (const QString& caption : {pageCoordinator(), pageOperator()}) {
        TfrTable* page = employeePage(*card, caption);
        TSelection* sel = page ? page->pageSelection() : nullptr;
        if (!sel)
            continue;
        sel->clearParams();
        sel->addParam(QStringLiteral("employee_id"), TJValue(id), TFieldType::Integer);
        sel->selectFromDB();
    }
}

void TEmployeeInterfaces::fiEmployeeCardGridDrawCell(TFmGridDrawArgs& a)
{
    auto* card = qobject_cast<TfmCard*>(a.fm);
    auto* grid = qobject_cast<GridView*>(a.grid);
    if (!card || !grid || !a.table || a.table != CardPageTable(*card, pageOperator()))
        return;
    const int weekday = weekdayOfField(grid->columnName(a.column));
    if (weekday == 0)
        return;
    TGridCellDrawArgs cell;
    cell.focused = a.focused;
    cell.text = a.text;
    cell.background = a.color;
    cell.alignment = a.alignment;
    drawEmployeeWeekdayCell(weekday, cell);
    a.text = cell.text;
    a.color = cell.background;
    a.alignment = cell.alignment;
}

void TEmployeeInterfaces::fiEmployeeCardMenuEdit(TFmMenuArgs& a)
{
    auto* card = qobject_cast<TfmCard*>(a.fm);
    if (!card || !a.table || a.table->isEmpty())
        return;
    QString cardName;
    if (a.table == CardPageTable(*card, pageCoordinator()))
        cardName = QStringLiteral("fiSubdivisionCard");
    else if (a.table == CardPageTable(*card, pageOperator()))
        cardName = QStringLiteral("fiPointCard");
    else
        return;
    a.done = true;
    OpenInterfaceFrom(card, cardName, QString::number(employeeIdOf(*a.table)));
}

void TEmployeeInterfaces::fiAppointmentFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbAppointment"));
    c.setFrom(QStringLiteral("tbAppointment Main"));
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), kEmployeePosted);
    c.addCol(QStringLiteral("Main.name"), QString(), kEmployeePosted).AddColumn(QStringLiteral("Наименование"));
}

void TEmployeeInterfaces::fiAppointmentCardFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbAppointment"));
    c.setFrom(QStringLiteral("tbAppointment Main"));
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), kEmployeePosted);
    c.addCol(QStringLiteral("Main.attachment_count"));
    c.addCol(QStringLiteral("Main.name"), QString(), kEmployeePosted)
        .AddField(QStringLiteral("Наименование"), QString(), nullptr, true);
}

} // namespace zx
