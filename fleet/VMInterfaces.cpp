#include "fleet/VMInterfaces.h"

#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/query/Selection.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "fleet/FleetServices.h"
#include "fleet/VMCardTexts.h"
#include "framework/base/Availability.h"
#include "framework/base/fmManager.h"
#include "framework/forms/Cover.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmTable.h"
#include "framework/forms/frCard.h"
#include "framework/grid/EditorDelegates.h"
#include "framework/grid/GridView.h"
#include "framework/grid/InspectorModel.h"
#include "framework/grid/InspectorView.h"
#include "mainwindow/MainServices.h"

#include <QApplication>
#include <QStyle>

namespace zx {

namespace {

const QString kVmPosted = QStringLiteral("*");

QString vmText(const TDataSet& t, const char* name)
{
    TField* f = t.findField(QLatin1String(name));
    return f && !f->isNull() ? f->asString() : QString();
}

// A time as the card shows it: to the second, whatever the server stored.
QString vmTimeText(const TDataSet& t, const char* name)
{
    TField* f = t.findField(QLatin1String(name));
    if (!f || f->isNull())
        return QString();
    if (f->dataType() != TFieldType::DateTime)
        return f->asString();
    return f->asDateTime().toString(QStringLiteral("dd.MM.yyyy hh:mm:ss"));
}

int vmInt(const TDataSet& t, const char* name)
{
    TField* f = t.findField(QLatin1String(name));
    return f && !f->isNull() ? f->asInteger() : 0;
}

TFmInterface* vmChooser(const char* name)
{
    return TfmManager::findFmInterface(QLatin1String(name));
}

// The card's own record, not one of its pages.
TfmCard* vmCardOf(QWidget* fm, const TDataSet* table)
{
    auto* card = qobject_cast<TfmCard*>(fm);
    return card && table == &card->table ? card : nullptr;
}

// Opens a window of the machine's surroundings by its key; a window this
// version lacks says so and nothing opens.
void openVmRelated(TfmCard& card, const char* fiName, int key)
{
    if (!TAvailability::interfaceAvailable(QLatin1String(fiName)))
        throw Error(TAvailability::notImplementedTip());
    OpenInterfaceFrom(&card, QLatin1String(fiName), QString::number(key));
}

void requireVmDialog(const char* dialogName)
{
    if (!TAvailability::dialogAvailable(QLatin1String(dialogName)))
        throw Error(TAvailability::notImplementedTip());
}

QIcon vmGlyph(const char* themeName, QStyle::StandardPixmap fallback)
{
    return QIcon::fromTheme(QLatin1String(themeName), QApplication::style()->standardIcon(fallback));
}

// Glyph 1 of the common buttons opens, glyph 0 unbinds.
QIcon vmOpenGlyph()
{
    return vmGlyph("document-open", QStyle::SP_DirOpenIcon);
}

QIcon vmUnbindGlyph()
{
    return vmGlyph("edit-delete", QStyle::SP_DialogDiscardButton);
}

void setRowButtons(TInspectorView* view, int row, QList<QIcon> glyphs)
{
    if (auto* buttons = qobject_cast<TButtonDelegate*>(view->rowDelegate(row)))
        buttons->setButtons(std::move(glyphs));
}


struct TVmPageRegistry {
    struct Page {
        int order = 0;
        QString caption;
        TVMCardPageBuilder build;
    };
    std::vector<Page> pages;
};

TVmPageRegistry& vmPageRegistry()
{
    static TVmPageRegistry registry;
    return registry;
}

} // namespace

void registerVMCardPage(int order, const QString& caption, TVMCardPageBuilder builder)
{
    unregisterVMCardPage(caption);
    auto& pages = vmPageRegistry().pages;
    auto at = std::find_if(pages.begin(), pages.end(), [&](const auto& p) { return p.order > order; });
    pages.insert(at, {order, caption, std::move(builder)});
}

void unregisterVMCardPage(const QString& caption)
{
    auto& pages = vmPageRegistry().pages;
    pages.erase(std::remove_if(pages.begin(), pages.end(), [&](const auto& p) { return p.caption == caption; }),
                pages.end());
}

const QString& TVMInterfaces::pageOther()
{
    static const QString s = QStringLiteral("Прочее");
    return s;
}

const QString& TVMInterfaces::rowVmStatus()
{
    static const QString s = QStringLiteral("row_vm_status");
    return s;
}

TVMInterfaces::TVMInterfaces(QObject* owner, TJClient* connection) : QObject(owner), m_connection(connection)
{
    setObjectName(QStringLiteral("VMInterfaces"));
    fiVMCard = NewCardInterface(owner, QStringLiteral("fiVMCard"), QStringLiteral("Торговый автомат ^name"),
                                QStringLiteral("Новый торговый автомат"));
    fiVM = NewListInterface(owner, QStringLiteral("fiVM"), QStringLiteral("Торговые автоматы"), fiVMCard);
    fiVM->OnFormCreate = [this](TFmCreateArgs& a) { fiVMFormCreate(a); };
    fiVM->OnGridDrawCell = [this](TFmGridDrawArgs& a) { fiVMGridDrawCell(a); };
    fiVMCard->OnFormCreate = [this](TFmCreateArgs& a) { fiVMCardFormCreate(a); };
    fiVMCard->AfterInsert = [this](TFmTableArgs& a) { fiVMCardAfterInsert(a); };
    fiVMCard->AfterRefresh = [this](TFmTableArgs& a) { fiVMCardAfterRefresh(a); };
    fiVMCard->OnCalcFields = [this](TFmTableArgs& a) { fiVMCardCalcFields(a); };
    fiVMCard->OnCardDrawValue = [this](TFmCardDrawArgs& a) { fiVMCardCardDrawValue(a); };
    fiVMCard->OnButtonColumnClick = [this](TFmButtonColumnArgs& a) { fiVMCardButtonColumnClick(a); };
    fiVMCard->OnFieldChange = [this](TFmFieldChangeArgs& a) { fiVMCardFieldChange(a); };

    registerVMCardPage(80, pageOther(), [](TFmCreateArgs& a) {
        auto* card = qobject_cast<TfmCard*>(a.fm);
        if (!card)
            return;
        TfrCard* page = card->addCardPage(pageOther());
        TInspectorModel* rows = page->cardEdit->inspectorModel();
        struct Row {
            const char* field;
            const char* caption;
            const char* kind;
            const char* chooser;
            bool readOnly;
        };
        const Row list[] = {
            {"vmSettings", "Расписание аудита | Торговый автомат", "Modal", "fiVMSettings", false},
            {"priceType", "Тип цен | Торговый автомат", "Modal", "fiPriceType", false},
            {"maintenance_time", "Время обслуживания, мин. | Торговый автомат", "", nullptr, false},
            {"softwareVersion", "Версия ПО | Торговый автомат", "", nullptr, true},
            {"protocolSerialNumber", "Внутренний серийный номер | Торговый автомат", "", nullptr, true},
            {"slave_vm", "Ведомый автомат | Торговый автомат", "Modal", "fiVM", false},
            {"vmProtocol", "Протокол обмена | Торговый автомат", "Modal", "fiVmProtocol", true},
            {"firm", "Организация | Торговый автомат", "Modal", "fiFirm", false},
            {"purchaseDate", "Дата закупки | Торговый автомат", "Date", nullptr, false},
            {"purchaseCost", "Закупочная стоимость | Торговый автомат", "", nullptr, false},
            {"currentCost", "Текущая стоимость | Торговый автомат", "", nullptr, true},
            {"warehouse", "Склад | Торговый автомат", "Modal", "fiWarehouse", true},
            {"code", "Код | Торговый автомат", "", nullptr, false},
            {"decimalPointPosition", "Положение десятичной точки | Торговый автомат", "", nullptr, false},
            {"banknoteDPPosition", "Положение десятичной точки банкнотоприёмника | Торговый автомат", "", nullptr,
             false},
            {"plasticCards", "Приём банковских карт | Торговый автомат", "Check", nullptr, false},
            {"ignore_free_sales", "Не учитывать бесплатные продажи | Торговый автомат", "Check", nullptr, false},
            {"key", "Ключ | Торговый автомат", "", nullptr, false},
            {"seal", "Пломба | Торговый автомат", "", nullptr, false},
            {"note", "Примечание | Торговый автомат", "Memo", nullptr, false},
            {"docPmTuning_docNo", "Номер | Настройка платёжного модуля", "Button", nullptr, true},
            {"docPmTuning_docDt", "Дата | Настройка платёжного модуля", "", nullptr, true},
            {"docPmTuning_uploading_dt", "Дата применения настроек | Настройка платёжного модуля", "", nullptr, true},
            {"changegiver_rest", "Монетоприёмник | Денежные средства", "", nullptr, true},
            {"stacker_rest", "Стекер | Денежные средства", "", nullptr, true},
            {"safe_rest", "Сейф | Денежные средства", "", nullptr, true},
            {"recycler_rest", "Ресайклер | Денежные средства", "", nullptr, true},
            {"terminal_id", "№ | Терминал", "", nullptr, true},
            {"imei", "IMEI | Терминал", "Modal", "fiTerminal", true},
            {"terminal_hardware_version", "Версия устройства | Терминал", "", nullptr, true},
            {"terminal_software_version_", "Версия ПО | Терминал", "", nullptr, true},
            {"bc_hardware_version", "Версия устройства | Платёжный модуль", "", nullptr, true},
            {"bc_pm_software_version_", "Версия ПО | Платёжный модуль", "", nullptr, true},
            {"phone", "Номер | SIM-карта", "Button", nullptr, true},
            {"iccid", "ICCID | SIM-карта", "", nullptr, true},
            {"profile", "Профиль | SIM-карта", "", nullptr, true},
            {"balance", "Сумма | Баланс", "Button", nullptr, true},
            {"balance_tm", "Дата запроса | Баланс", "", nullptr, true},
            {"balance_reply", "Ответ | Баланс", "Memo", nullptr, true},
            {"gsm_signal", "Уровень сигнала, dBm | Сеть", "Button", nullptr, true},
            {"gsm_rxQual", "Вероятность ошибки, % | Сеть", "", nullptr, true},
            {"gsm_echo_interval", "Время отклика, сек. | Сеть", "", nullptr, true},
            {"cashless_enabled", "Включено | Системы безналичной оплаты", "Check", nullptr, false},
            {"cashless_account", "Идентификатор | Системы безналичной оплаты", "", nullptr, false},
            {"bankAcquiringContract", "Договор эквайринга | Системы безналичной оплаты", "Button", nullptr, true},
            {"vendista_sn", "Серийный номер терминала Vendista | Системы безналичной оплаты", "Button", nullptr,
             true},
            {"fd_serialNumber", "Номер автомата | Кассовый чек", "", nullptr, false},
            {"fd_address", "Адрес расчётов | Кассовый чек", "", nullptr, false},
            {"fd_place", "Место расчётов | Кассовый чек", "", nullptr, false},
        };
        for (const Row& r : list) {
            const int id = page->addField(QLatin1String(r.field), QString::fromUtf8(r.caption), QLatin1String(r.kind),
                                          r.chooser ? vmChooser(r.chooser) : nullptr);
            if (r.readOnly)
                rows->setRowReadOnly(id, true);
            const QString field = QLatin1String(r.field);
            if (field == QLatin1String("docPmTuning_docNo"))
                setRowButtons(page->cardEdit, id, {vmOpenGlyph()});
            else if (field == QLatin1String("vendista_sn"))
                setRowButtons(page->cardEdit, id, {vmUnbindGlyph()});
        }
    });
}

// ---- The list

void TVMInterfaces::fiVMFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbVM"));
    c.setFrom(QStringLiteral("tbVM Main left join tbTerminal T on T.id = Main.terminal_id"));
    if (a.sel) {
        addFirmFilter(*a.sel, QStringLiteral("tbFirm__Dict.id"));
        addVmFilter(*a.sel, QStringLiteral("Main.id"));
    }
    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), kVmPosted);
    // The expression names the builder's own join of the terminal, which the
    // terminal's columns below make.
    c.addCol(QStringLiteral(
                 "case when Main.terminal_id is null and COALESCE(Main.err_descr, '') = '' then 6 when Main.terminal_id "
                 "is null then 7 when COALESCE(tbTerminal__Dict.isConnected,0) = 1 then  case when "
                 "COALESCE(Main.err_descr, '') = '' then 0       when Main.has_vm_error=1 then 2       else 4  end else  "
                 "case when COALESCE(Main.err_descr, '') = '' then 1       when Main.has_vm_error=1 then 3       else 5  "
                 "end end"),
             QStringLiteral("vm_state_image"))
        .AddColumn(QStringLiteral("Состояние | Торговый автомат"), QStringLiteral("Image"));
    {
        QList<TImageChoice> states;
        for (int state = 0; state <= 7; ++state)
            states.push_back({QString::number(state), state, QString::number(state)});
        // The picture says it all; the digits would only crowd the column.
        c.setImageColumn(imVMState(), states, QString(), false);
    }
    c.addCol(QStringLiteral("Main.name"), QString(), kVmPosted).AddColumn(QStringLiteral("Наименование | Торговый автомат"));
    c.addLJCol(QStringLiteral("Main.vmModel_id tbVMModel id manufacturer_id tbManufacturer id name"),
               QStringLiteral("manufacturer"))
        .AddColumn(QStringLiteral("Производитель | Торговый автомат"));
    c.addModalCol(QStringLiteral("Main.vmModel_id tbVMModel id name"), QStringLiteral("vmModel"))
        .AddColumn(QStringLiteral("Модель | Торговый автомат"));
    c.addCol(QStringLiteral("Main.serialNumber"), QString(), kVmPosted)
        .AddColumn(QStringLiteral("Серийный номер | Торговый автомат"));
    c.addLJCol(QStringLiteral("Main.vmModel_id tbVMModel id vmKind_id"), QStringLiteral("vmKind_id"));
    c.addLJCol(QStringLiteral("Main.vmModel_id tbVMModel id vmKind_id tbVMKind id name"), QStringLiteral("vmKind"))
        .AddColumn(QStringLiteral("Тип | Торговый автомат"));
    c.addCol(QStringLiteral("Main.ins_dt")).AddColumn(QStringLiteral("Создан | Торговый автомат"));
    c.addLJCol(QStringLiteral("Main.last_docVmService_id tbDocVmService id docDt"), QStringLiteral("last_audit"))
        .AddColumn(QStringLiteral("Последний аудит | Торговый автомат"));
    c.addModalCol(QStringLiteral("Main.point_id tbPoint id name"), QStringLiteral("point"))
        .AddColumn(QStringLiteral("Наименование | Торговая точка"));
    c.addCol(QStringLiteral("Main.location"), QString(), kVmPosted)
        .AddColumn(QStringLiteral("Местоположение | Торговая точка"));
    c.addLJCol(QStringLiteral("Main.point_id tbPoint id subdivision_id tbSubdivision id name"),
               QStringLiteral("subdivision"))
        .AddColumn(QStringLiteral("Наименование | Подразделение"));
    c.addLJCol(QStringLiteral("Main.point_id tbPoint id subdivision_id tbSubdivision id firm_id tbFirm id name"),
               QStringLiteral("firm"))
        .AddColumn(QStringLiteral("Организация | Подразделение"));
    c.addModalCol(QStringLiteral("Main.warehouse_id tbWarehouse id name"), QStringLiteral("warehouse"))
        .AddColumn(QStringLiteral("Наименование | Склад"));
    c.addModalCol(QStringLiteral("Main.vmSettings_id tbVMSettings id name"), QStringLiteral("vmSettings"))
        .AddColumn(QStringLiteral("Расписание | Аудит"));
    c.addCol(QStringLiteral("Main.softwareVersion"), QString(), kVmPosted)
        .AddColumn(QStringLiteral("Версия ПО | Торговый автомат"));
    c.addLJCol(QStringLiteral("Main.vmProtocol_id tbVMProtocol id name"), QStringLiteral("vmProtocol"))
        .AddColumn(QStringLiteral("Протокол обмена | Торговый автомат"));
    c.addCol(QStringLiteral("Main.maintenance_time"), QString(), kVmPosted)
        .AddColumn(QStringLiteral("Время, мин. | Обслуживание"));
    c.addCol(QStringLiteral("Main.power_switched_off")).AddColumn(QStringLiteral("Питание отключено | Состояние ТА"),
                                                                  QStringLiteral("Check"));
    c.addCol(QStringLiteral("Main.state_tm")).AddColumn(QStringLiteral("Время | Состояние ТА"));
    c.addCol(QStringLiteral("Main.err_descr")).AddColumn(QStringLiteral("Ошибка | Состояние ТА"), QStringLiteral("Memo"));
    c.addCol(QStringLiteral("Main.terminal_id")).AddColumn(QStringLiteral("№ | Терминал"));
    c.addModalCol(QStringLiteral("Main.terminal_id tbTerminal id imei"), QStringLiteral("imei"))
        .AddColumn(QStringLiteral("IMEI | Терминал"));
    c.addLJCol(QStringLiteral("Main.terminal_id tbTerminal id hardware_version"), QStringLiteral("hardware_version"))
        .AddColumn(QStringLiteral("Версия устройства | Терминал"));
    c.addLJCol(QStringLiteral("Main.terminal_id tbTerminal id software_version"), QStringLiteral("software_version"))
        .AddColumn(QStringLiteral("Версия ПО | Терминал"));
    c.addCol(terminalUpdateExpression(), QStringLiteral("sw_update")).AddColumn(QStringLiteral("Обновление ПО | Терминал"));
    c.addLJCol(QStringLiteral("Main.terminal_id tbTerminal id isConnected"), QStringLiteral("isConnected"))
        .AddColumn(QStringLiteral("Активен | Терминал"), QStringLiteral("Check"));
    c.addLJCol(QStringLiteral("Main.terminal_id tbTerminal id connection_tm"), QStringLiteral("connection_tm"))
        .AddColumn(QStringLiteral("Соединение | Терминал"));
    c.addLJCol(QStringLiteral("Main.terminal_id tbTerminal id disconnection_tm"), QStringLiteral("disconnection_tm"))
        .AddColumn(QStringLiteral("Отсоединение | Терминал"));
    c.addCol(QStringLiteral("case when T.bc_hardware_version = '3.0' then 'Bianchi Control'      when "
                            "T.bc_hardware_version > '' then 'Payment Module' end"),
             QStringLiteral("pm_bc"))
        .AddColumn(QStringLiteral("Тип | Платёжный модуль"));
    c.addCol(QStringLiteral("T.bc_hardware_version"), QStringLiteral("bc_hardware_version"))
        .AddColumn(QStringLiteral("Версия устройства | Платёжный модуль"));
    c.addCol(QStringLiteral("T.bc_firmware_version"), QStringLiteral("bc_firmware_version"))
        .AddColumn(QStringLiteral("Версия ПО | Платёжный модуль"));
    c.addCol(boardUpdateExpression(), QStringLiteral("pm_bc_sw_update"))
        .AddColumn(QStringLiteral("Обновление ПО | Платёжный модуль"));
    c.addLJCol(QStringLiteral("Main.terminal_id tbTerminal id qr_hardware_version"),
               QStringLiteral("qr_hardware_version"));
    const char* const sim[][3] = {
        {"Main.terminal_id tbTerminal id simCard_id tbSimCard id phone", "phone", "Номер | SIM-карта"},
        {"Main.terminal_id tbTerminal id simCard_id tbSimCard id iccid", "iccid", "ICCID | SIM-карта"},
        {"Main.terminal_id tbTerminal id simCard_id tbSimCard id simProfile_id tbSimProfile id name", "profile",
         "Профиль | SIM-карта"},
        {"Main.terminal_id tbTerminal id simCard_id tbSimCard id balance", "balance", "Сумма | Баланс"},
        {"Main.terminal_id tbTerminal id simCard_id tbSimCard id balance_tm", "balance_tm", "Дата запроса | Баланс"},
    };
    for (const auto& s : sim)
        c.addLJCol(QLatin1String(s[0]), QLatin1String(s[1])).AddColumn(QString::fromUtf8(s[2]));
    c.addLJCol(QStringLiteral("Main.terminal_id tbTerminal id simCard_id tbSimCard id balance_reply"),
               QStringLiteral("balance_reply"))
        .AddColumn(QStringLiteral("Ответ | Баланс"), QStringLiteral("Memo"));
    c.addCol(QStringLiteral("Main.decimalPointPosition"));
    c.addCol(QStringLiteral("Main.banknoteDPPosition"));
    c.addCol(QStringLiteral("Main.ignore_free_sales"));
    if (auto* list = qobject_cast<TfmTable*>(a.fm))
        list->setColumnReadOnly(QStringLiteral("vm_state_image"));
}

void TVMInterfaces::fiVMGridDrawCell(TFmGridDrawArgs& a)
{
    auto* grid = qobject_cast<GridView*>(a.grid);
    if (!grid || !a.table || a.groupRow || a.focused)
        return;
    const int row = grid->dataSetRow(a.node);
    if (row < 0 || row >= a.table->recordCount())
        return;
    const TBookmark rec = a.table->recordAt(row);
    TField* power = a.table->findField(QStringLiteral("power_switched_off"));
    TField* error = a.table->findField(QStringLiteral("err_descr"));
    if (power && !power->isNullAt(rec) && power->intAt(rec) == 1)
        a.textColor = QColor(255, 0, 0);
    if (error && !error->isNullAt(rec) && !error->textAt(rec).isEmpty())
        a.color = QColor(255, 238, 238);
}

// ---- The card

void TVMInterfaces::fiVMCardFormCreate(TFmCreateArgs& a)
{
    TCover c = getCover(a.sel, a.fm);
    c.setTable(QStringLiteral("tbVM"));
    c.setFrom(QStringLiteral("tbVM Main "));
    if (a.sel) {
        addFirmFilter(*a.sel, QStringLiteral("tbSubdivision__Dict.firm_id"));
        addVmFilter(*a.sel, QStringLiteral("Main.id"));
    }
    // Machines are merged by their own action, which carries their history.
    c.setCanMerge(false);
    auto* card = qobject_cast<TfmCard*>(a.fm);

    c.addCol(QStringLiteral("Main.id"));
    c.addCol(QStringLiteral("Main.isDeleted"), QString(), kVmPosted);
    c.addCol(QStringLiteral("Main.attachment_count"));
    c.addCol(QStringLiteral("Main.name"), QString(), kVmPosted);
    c.addModalCol(QStringLiteral("Main.vmModel_id tbVMModel id name"), QString(), kVmPosted)
        .AddField(QStringLiteral("Модель"), QStringLiteral("Modal"), vmChooser("fiVMModel"), true);
    for (const char* field : {"eva_code", "saeco_code", "vmKind_id", "use_EA101"})
        c.addLJCol(QStringLiteral("Main.vmModel_id tbVMModel id ") + QLatin1String(field), QLatin1String(field));
    c.addCol(QStringLiteral("Main.serialNumber"), QString(), kVmPosted)
        .AddField(QStringLiteral("Серийный номер"), QString(), nullptr, true);
    const TCoverBuiltRow subdivision =
        c.addLJCol(QStringLiteral("Main.point_id tbPoint id subdivision_id tbSubdivision id name"),
                   QStringLiteral("subdivision"))
            .AddField(QStringLiteral("Подразделение"));
    const TCoverBuiltRow point = c.addModalCol(QStringLiteral("Main.point_id tbPoint id name"))
                                     .AddField(QStringLiteral("Торговая точка"), QStringLiteral("Modal"),
                                               vmChooser("fiPoint"));
    const TCoverBuiltRow location = c.addCol(QStringLiteral("Main.location")).AddField(QStringLiteral("Местоположение"));
    c.addModalCol(QStringLiteral("Main.firm_id tbFirm id name"), QString(), kVmPosted);
    c.addModalCol(QStringLiteral("Main.warehouse_id tbWarehouse id name"));
    for (const char* field : {"maintenance_time", "code", "decimalPointPosition", "banknoteDPPosition",
                              "ignore_free_sales"})
        c.addCol(QStringLiteral("Main.") + QLatin1String(field), QString(), kVmPosted);
    for (const char* field : {"eva_err_codes", "err_descr", "not_fresh_snack_cells", "expired_snack_cells",
                              "blocked_snack_cells", "state_tm"})
        c.addCol(QStringLiteral("Main.") + QLatin1String(field));
    const TCoverBuiltRow status = c.addCalcField(QStringLiteral("vm_status"), TFieldType::String, 1000, 0)
                                      .AddField(QStringLiteral("Состояние"), QStringLiteral("Button"));
    const TCoverBuiltRow power =
        c.addCol(QStringLiteral("Main.power_switched_off")).AddField(QStringLiteral("Питание отключено"), QStringLiteral("Check"));
    c.addCol(QStringLiteral("Main.pm_table_6"));
    const TCoverBuiltRow terminal = c.addCalcField(QStringLiteral("terminal_status"), TFieldType::String, 70, 0)
                                        .AddField(QStringLiteral("Терминал"), QStringLiteral("Button"));
    c.addCol(QStringLiteral("Main.softwareVersion"));
    c.addCol(QStringLiteral("Main.protocolSerialNumber"));
    c.addModalCol(QStringLiteral("Main.vmProtocol_id tbVMProtocol id name"), QStringLiteral("vmProtocol"));
    c.addCol(QStringLiteral("Main.hasBrontavikExt"));
    c.addModalCol(QStringLiteral("Main.vmSettings_id tbVMSettings id name"), QString(), kVmPosted);
    c.addModalCol(QStringLiteral("Main.terminal_id tbTerminal id imei"), QStringLiteral("imei"));
    const char* const terminalFields[][2] = {
        {"hardware_version", "terminal_hardware_version"},
        {"software_version", "terminal_software_version"},
        {"preffered_sw_version", "terminal_preffered_sw_version"},
    };
    for (const auto& f : terminalFields)
        c.addLJCol(QStringLiteral("Main.terminal_id tbTerminal id ") + QLatin1String(f[0]), QLatin1String(f[1]));
    c.addCalcField(QStringLiteral("terminal_software_version_"), TFieldType::String, 70, 0);
    for (const char* field : {"bc_hardware_version", "bc_firmware_version", "preffered_pm_sw_version",
                              "preffered_bc_sw_version"})
        c.addLJCol(QStringLiteral("Main.terminal_id tbTerminal id ") + QLatin1String(field), QLatin1String(field));
    c.addCalcField(QStringLiteral("bc_pm_software_version_"), TFieldType::String, 70, 0);
    for (const char* field : {"isConnected", "connection_tm", "disconnection_tm", "simCard_id"})
        c.addLJCol(QStringLiteral("Main.terminal_id tbTerminal id ") + QLatin1String(field), QLatin1String(field));
    for (const char* field : {"phone", "iccid"})
        c.addLJCol(QStringLiteral("Main.terminal_id tbTerminal id simCard_id tbSimCard id ") + QLatin1String(field),
                   QLatin1String(field));
    c.addLJCol(QStringLiteral("Main.terminal_id tbTerminal id simCard_id tbSimCard id simProfile_id tbSimProfile id name"),
               QStringLiteral("profile"));
    for (const char* field : {"balance", "balance_tm", "balance_reply"})
        c.addLJCol(QStringLiteral("Main.terminal_id tbTerminal id simCard_id tbSimCard id ") + QLatin1String(field),
                   QLatin1String(field));
    c.addLJCol(QStringLiteral("Main.vmModel_id tbVMModel id picture_id"), QStringLiteral("picture_id"));
    c.addLJCol(QStringLiteral("Main.vmModel_id tbVMModel id picture_id tbPicture id img_version"),
               QStringLiteral("picture_version"));
    for (const char* field : {"gsm_signal", "gsm_rxQual", "gsm_echo_interval", "pm_CHLS1Type", "pm_CHLS2Type",
                              "latitude", "longitude"})
        c.addLJCol(QStringLiteral("Main.terminal_id tbTerminal id ") + QLatin1String(field), QLatin1String(field));
    c.addCol(QStringLiteral("Main.last_docVMService_id"));
    c.addCol(QStringLiteral("Main.hasRecycler"), QString(), kVmPosted, QStringLiteral("0"));
    const char* const storages[][2] = {{"2", "changegiver_rest"}, {"3", "stacker_rest"}, {"1", "safe_rest"},
                                       {"4", "recycler_rest"}};
    for (const auto& s : storages)
        c.addCol(QStringLiteral("round((select sum(case when amount_in is null then 0 else amount_in end - case when "
                                "amount_out is null then 0 else amount_out end) from TbRegVMCash where vm_id  = "
                                "Main.id and vmCashStorage_id = ")
                     + QLatin1String(s[0]) + QStringLiteral("),6)"),
                 QLatin1String(s[1]));
    for (const char* field : {"key", "seal", "purchaseDate", "purchaseCost"})
        c.addCol(QStringLiteral("Main.") + QLatin1String(field), QString(), kVmPosted);
    c.addCol(QStringLiteral("Main.currentCost"));
    // The chooser never offers the machine itself.
    c.addModalCol(QStringLiteral("Main.slave_vm_id tbVm{Main.id <> @id} id name"), QString(), kVmPosted);
    c.addLJCol(QStringLiteral("Main.terminal_id tbTerminal id bianchi_control_gpio_no"),
               QStringLiteral("bianchi_control_gpio_no"));
    for (const char* field : {"plasticCards", "note", "cashless_account", "cashless_enabled"})
        c.addCol(QStringLiteral("Main.") + QLatin1String(field), QString(), kVmPosted);
    c.addModalCol(QStringLiteral("Main.docPmTuning_id tbDocPmTuning id docNo"), QStringLiteral("docPmTuning_docNo"));
    c.addLJCol(QStringLiteral("Main.docPmTuning_id tbDocPmTuning id docDt"), QStringLiteral("docPmTuning_docDt"));
    c.addLJCol(QStringLiteral("Main.docPmTuning_id tbDocPmTuning id uploading_dt"),
               QStringLiteral("docPmTuning_uploading_dt"));
    c.addCol(QStringLiteral("(select name from tbContract where id = (select first 1 contract_id from "
                            "tbVmBankAcquiring where vm_id = Main.id order by dt desc))"),
             QStringLiteral("bankAcquiringContract"));
    c.addCol(QStringLiteral("Main.vendista_sn"));
    for (const char* field : {"fd_serialNumber", "fd_address", "fd_place"})
        c.addCol(QStringLiteral("Main.") + QLatin1String(field), QString(), kVmPosted);
    c.addModalCol(QStringLiteral("Main.priceType_id tbPriceType id name"), QString(), kVmPosted);
    c.addLJCol(QStringLiteral("Main.vmModel_id tbVMModel id isCarimali"), QStringLiteral("isCarimali"));

    if (!card)
        return;
    TInspectorModel* rows = card->cardEdit->inspectorModel();
    for (const TCoverBuiltRow& r : {subdivision, point, location, status, power, terminal})
        if (r.index >= 0)
            rows->setRowReadOnly(r.index, true);
    if (status.index >= 0) {
        card->cardEdit->setProperty(rowVmStatus().toLatin1().constData(), status.index);
        setRowButtons(card->cardEdit, status.index, {});
    }
    if (terminal.index >= 0)
        setRowButtons(card->cardEdit, terminal.index, {vmOpenGlyph(), vmUnbindGlyph()});
    card->setPictureFields(QStringLiteral("picture_id"), QStringLiteral("picture_version"), QString(), nullptr, true);

    for (const auto& page : vmPageRegistry().pages)
        if (page.build)
            page.build(a);
}

void TVMInterfaces::fiVMCardAfterInsert(TFmTableArgs& a)
{
    if (!vmCardOf(a.fm, a.table))
        return;
    if (TField* protocol = a.table->findField(QStringLiteral("vmProtocol_id")))
        protocol->setAsInteger(3);
}

void TVMInterfaces::fiVMCardAfterRefresh(TFmTableArgs& a)
{
    TfmCard* card = vmCardOf(a.fm, a.table);
    if (!card)
        return;
    const int protocol = vmInt(card->table, "vmProtocol_id");
    // Pages of subsystems not linked in are simply absent.
    if (card->findFrameByPage(QStringLiteral("Настройка")))
        card->PageControl->setTabVisible(card->getPageIndex(QStringLiteral("Настройка")), protocol == 1);
    if (card->findFrameByPage(QStringLiteral("Talento")))
        card->PageControl->setTabVisible(card->getPageIndex(QStringLiteral("Talento")),
                                         protocol == 5
                                             && vmText(card->table, "eva_code").compare(QLatin1String("Talento"),
                                                                                       Qt::CaseInsensitive)
                                                    == 0);
    if (card->firstLoad)
        card->restoreActivePage();
    // The state row offers its button only when there are codes to show.
    const QVariant statusRow = card->cardEdit->property(rowVmStatus().toLatin1().constData());
    if (statusRow.isValid()) {
        const bool codes = !vmText(card->table, "eva_err_codes").isEmpty();
        setRowButtons(card->cardEdit, statusRow.toInt(), codes ? QList<QIcon>{QIcon()} : QList<QIcon>{});
    }
}

void TVMInterfaces::fiVMCardCalcFields(TFmTableArgs& a)
{
    if (!vmCardOf(a.fm, a.table))
        return;
    TDataSet& t = *a.table;
    const auto set = [&](const char* name, const QString& text) {
        if (TField* f = t.findField(QLatin1String(name)))
            f->setAsString(text);
    };
    set("terminal_status", terminalStatusText(vmInt(t, "isConnected") == 1, vmTimeText(t, "connection_tm"),
                                              vmTimeText(t, "disconnection_tm")));
    set("vm_status", vmStatusText(vmText(t, "err_descr"), vmTimeText(t, "state_tm")));
    set("terminal_software_version_",
        terminalSoftwareVersionText(vmText(t, "terminal_software_version"), vmText(t, "terminal_preffered_sw_version")));
    set("bc_pm_software_version_",
        bcPmSoftwareVersionText(vmText(t, "bc_hardware_version"), vmText(t, "bc_firmware_version"),
                                vmText(t, "preffered_bc_sw_version"), vmText(t, "preffered_pm_sw_version")));
}

void TVMInterfaces::fiVMCardCardDrawValue(TFmCardDrawArgs& a)
{
    TfmCard* card = vmCardOf(a.fm, a.table);
    if (!card || !card->table.active())
        return;
    // A long error wraps inside its row: the inspector sizes the row to the
    // text.
    if (a.fieldName == QLatin1String("vm_status") && !vmText(card->table, "err_descr").isEmpty())
        a.textColor = QColor(255, 0, 0);
    else if (a.fieldName == QLatin1String("terminal_status") && vmInt(card->table, "isConnected") == 0)
        a.textColor = QColor(255, 0, 0);
}

void TVMInterfaces::fiVMCardButtonColumnClick(TFmButtonColumnArgs& a)
{
    TfmCard* card = vmCardOf(a.fm, a.table);
    if (!card)
        return;
    const TDataSet& t = card->table;
    const QString& field = a.fieldName;
    if (field == QLatin1String("gsm_signal")) {
        requireVmDialog("TfmGsmSignalChart");
    } else if (field == QLatin1String("bankAcquiringContract")) {
        if (vmInt(t, "id") < 1)
            throw Error(Translate(QStringLiteral("Необходимо сохранить изменения в карточке торгового автомата.")));
        if (!TAvailability::interfaceAvailable(QStringLiteral("fiBankAcquiringContract")))
            throw Error(TAvailability::notImplementedTip());
        acquiringContractVmId() = vmInt(t, "id");
        TfmManager::findFmInterface(QStringLiteral("fiBankAcquiringContract"))->open({}, QString(), true);
    } else if (field == QLatin1String("terminal_status")) {
        if (vmInt(t, "terminal_id") <= 0)
            return;
        if (a.absoluteIndex == 0)
            openVmRelated(*card, "fiTerminalCard", vmInt(t, "terminal_id"));
        else if (AskOkCancel(Translate(QStringLiteral("Привязка торгового автомата к терминалу будет отменена."))))
            unbindTerminal(*card);
    } else if (field == QLatin1String("docPmTuning_docNo")) {
        if (vmInt(t, "docPmTuning_id") > 0)
            openVmRelated(*card, "fiDocPmTuningCard", vmInt(t, "docPmTuning_id"));
    } else if (field == QLatin1String("phone")) {
        if (vmInt(t, "simCard_id") > 0)
            openVmRelated(*card, "fiSIMCardCard", vmInt(t, "simCard_id"));
    } else if (field == QLatin1String("balance")) {
        if (vmInt(t, "simCard_id") > 0)
            requireVmDialog("TfmSimBalanceChart");
    } else if (field == QLatin1String("vm_status")) {
        if (!vmText(t, "eva_err_codes").isEmpty())
            requireVmDialog("TfmEvaDtsError");
    } else if (field == QLatin1String("vendista_sn")) {
        if (!vmText(t, "vendista_sn").isEmpty()
            && AskOkCancel(Translate(QStringLiteral("Привязка терминала Vendista к автомату будет отменена."))))
            unbindVendista(*card);
    }
}

void TVMInterfaces::unbindTerminal(TfmCard& card)
{
    TJTable vm;
    vm.JClient = card.table.JClient.get();
    vm.TableName = QStringLiteral("tbVM");
    vm.SQL = {QStringLiteral("select id, terminal_id, notResponses, saeco_err, saeco_motor_err, eva_err_codes,        "
                             "no_sales_error, low_change, bc_state_array, has_vm_error, err_descr from tbVM where id = ")
              + QString::number(vmInt(card.table, "id"))};
    vm.PostedFields = {QStringLiteral("terminal_id"), QStringLiteral("notResponses"), QStringLiteral("saeco_err"),
                       QStringLiteral("saeco_motor_err"), QStringLiteral("eva_err_codes"),
                       QStringLiteral("no_sales_error"), QStringLiteral("low_change"), QStringLiteral("bc_state_array"),
                       QStringLiteral("has_vm_error"), QStringLiteral("err_descr")};
    vm.selectFromDB(30);
    if (vm.isEmpty())
        return;
    vm.edit();
    for (const QString& field : vm.PostedFields)
        vm.fieldByName(field)->clear();
    vm.post();
    vm.applyToDB();
    refreshVmCardState(card);
}

void TVMInterfaces::unbindVendista(TfmCard& card)
{
    TSystemRequests(*card.table.JClient)
        .execSQL(QStringLiteral("update tbVM set vendista_sn = null where id = ") + QString::number(vmInt(card.table, "id")),
                 30);
    refreshVmCardState(card);
}

void TVMInterfaces::fiVMCardFieldChange(TFmFieldChangeArgs& a)
{
    TfmCard* card = vmCardOf(a.fm, a.table);
    if (!card || !a.field || a.field->fieldName().compare(QLatin1String("vmModel_id"), Qt::CaseInsensitive) != 0)
        return;
    const TJValue previous = card->table.getPrevValue(a.field);
    const bool newSet = !a.field->isNull();
    if (!evaDtsCodeCheckApplies(vmInt(card->table, "vmProtocol_id"), !previous.isNull(), newSet))
        return;
    TJTable codes;
    codes.JClient = card->table.JClient.get();
    codes.SQL = {QStringLiteral("select eva_code as new_eva_code,        (select eva_code from tbVmModel where id = ")
                 + QString::number(previous.toInt()) + QStringLiteral(") as old_eva_code ")
                 + QStringLiteral("from tbVmModel where id = ") + QString::number(a.field->asInteger())};
    codes.selectFromDB(30);
    if (codes.isEmpty())
        return;
    const QString warning = evaDtsCodeWarning(vmText(codes, "new_eva_code"), vmText(codes, "old_eva_code"));
    if (!warning.isEmpty())
        ShowInfo(warning);
}

} // namespace zx
