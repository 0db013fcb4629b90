#include "mainwindow/MainMenu.h"

#include "core/gui/ErrorHandler.h"
#include "core/text/Error.h"
#include "framework/base/Availability.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "mainwindow/MainServices.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QToolBar>

namespace zx {

namespace {

constexpr int kGroup = 1;
constexpr int kHidden = 2;

TMenuEntry e(const char* name, const char* caption, int flags = 0)
{
    return {QLatin1String(name), QString::fromUtf8(caption), (flags & kHidden) != 0, (flags & kGroup) != 0};
}

TMenuEntry q(const char* name, bool beginGroup = false)
{
    return {QLatin1String(name), QString(), false, beginGroup};
}

} // namespace

const QList<TMenuTop>& MainMenuTree()
{
    static const QList<TMenuTop> tree = {
    {QStringLiteral("mnFile"), QStringLiteral("Файл"), {
        e("mnLoadEvaFile", "Загрузить файл отчёта EVA-DTS..."),
        e("mnDownloadAndroidApp", "Скачать приложение для Android"),
        e("mnAttachment", "Прикрепленные файлы"),
        e("mnWriteFirmware", "Загрузить прошивку терминала", kHidden),
        e("mnWriteBCFirmware", "Загрузить прошивку Bianchi Control", kHidden),
        e("mnHistoryTable", "История изменений таблиц"),
        e("mnChangePassword", "Смена пароля", kGroup),
        e("mnScreenNotificationSettings", "Экранные уведомления"),
        e("mnClearPictureCache", "Очистить кэш изображений"),
        e("mnSQLHistory", "История SQL-запросов", kHidden),
        e("mnExit", "Выход", kGroup),
    }},
    {QStringLiteral("mnVMGroup"), QStringLiteral("ТА"), {
        e("mnVMModel", "Модели ТА"),
        e("mnVMSettings", "Расписания аудита ТА"),
        e("mnVMStgTempl", "Шаблоны настроек ТА"),
        e("mnPMParams", "Шаблоны параметров платёжных модулей"),
        e("mnVmPark", "Состояние парка ТА", kGroup),
        e("mnPointState", "Состояние торговых точек"),
        e("mnVM", "Торговые автоматы"),
        e("mnDocVMPlacing", "Установки ТА"),
        e("mnDocVMRemoval", "Снятия ТА"),
        e("mnDocVmCost", "Оценка стоимости ТА"),
        e("mnDocVMService", "Обслуживания ТА", kGroup),
        e("mnVMAudit", "Файлы аудита ТА"),
        e("mnDocOperatorForm", "Бланки обслуживания ТА"),
        e("mnDocPmTuning", "Настройки платёжных модулей"),
        e("mnCollection", "Инкассации", kGroup),
        e("mnDocVmInventory", "Корректировки товарных остатков в ТА"),
        e("mnRegVMGoods", "Товары в ТА"),
        e("mnRegVMCash", "Денежные средства в ТА"),
        e("mnDocVmServiceSearch", "Поиск документа обслуживания ТА", kGroup),
        e("mnMonitor", "Монитор ТА"),
    }},
    {QStringLiteral("mnService"), QStringLiteral("Сервис"), {
        e("mnServiceWorkType", "Типы заявок"),
        e("mnServiceJob", "Типы работ"),
        e("mnServiceStandardHourPrice", "Стоимость нормо-часа"),
        e("mnServiceRequest", "Сервисные заявки", kGroup),
        e("mnDocServiceRequestSpare", "Расход запчастей"),
        e("mnDocServiceRequestJob", "Выполненные работы"),
    }},
    {QStringLiteral("mnLogistics"), QStringLiteral("Логистика"), {
        e("mnCar", "Автомобили"),
        e("mnDocDeliveryOrder", "Наряды на доставку"),
        e("mnWaybill", "Путевые листы"),
        e("mnDocWaybillTrip", "Маршруты путевых листов"),
        e("mnServiceShedule", "План-график обслуживания", kGroup),
    }},
    {QStringLiteral("mnCRM"), QStringLiteral("CRM"), {
        e("mnClient", "Контрагенты"),
        e("mnContactPerson", "Контактные лица контрагентов"),
        e("mnContract", "Договоры"),
        e("mnDocClientRest", "Ввод начальных остатков по взаиморасчётам", kGroup),
        e("mnDocClientInv", "Инвентаризация взаиморасчётов"),
        e("mnDocRent", "Начисления арендной платы", kGroup),
        e("mnDocCounterAct", "Акты фиксации счётчиков продаж"),
        e("mnRegClient", "Задолженность контрагентов"),
        e("mnCardProject", "Проекты использования идентификационных карт", kGroup),
        e("mnCardReaderModel", "Модели считывателей"),
        e("mnCard", "Идентификационные карты"),
        e("mnCardVerificationLog", "Лог верификации идентификационных карт"),
        e("mnCrmTaskType", "Типы задач", kGroup),
        e("mnCRMTask", "Задачи"),
        e("mnCrmCalendar", "Календарь"),
    }},
    {QStringLiteral("mnOperators"), QStringLiteral("Операторы"), {
        e("mnDocEmplEntrance", "Поступления товаров операторам"),
        e("mnDocEmplDistr", "Выдачи операторам"),
        e("mnDocEmplReturn", "Возвраты операторов"),
        e("mnDocEmplShift", "Перемещения товаров между операторами"),
        e("mnDocEmplInv", "Инвентаризации товаров у операторов", kGroup),
        e("mnDocEmplPosting", "Оприходования товаров на операторов"),
        e("mnDocEmplDisc", "Списания товаров с операторов"),
        e("mnRegEmplGoods", "Товары у операторов", kGroup),
        e("mnRegEmplCash", "ДС у сотрудников"),
    }},
    {QStringLiteral("mnGoods"), QStringLiteral("Товары"), {
        e("mnNomenclature", "Номенклатура"),
        e("mnPriceList", "Прайс-лист"),
        e("mnDocOrder", "Заявки поставщикам", kGroup),
        e("mnDocEntrance", "Поступления товаров"),
        e("mnDocReturn", "Возвраты товаров поставщикам"),
        e("mnDocShift", "Перемещения товаров", kGroup),
        e("mnDocComplete", "Комплектация номенклатуры"),
        e("mnDocRequest", "Заявки покупателей", kGroup),
        e("mnDocSale", "Реализации товаров и услуг"),
        e("mnDocSaleReturn", "Возвраты от покупателей"),
        e("mnSaleDocJourn", "Журнал документов покупателей"),
        e("mnDocInventory", "Инвентаризации товаров на складах", kGroup),
        e("mnDocPosting", "Оприходования товаров"),
        e("mnDocDiscarding", "Списания товаров"),
        e("mnDocReserveRemoval", "Снятия резервов"),
        e("mnRegWarehouse", "Товары на складах", kGroup),
        e("mnRegReserve", "Зарезервированные товары"),
        e("mnRegFreeRest", "Свободные остатки товаров"),
    }},
    {QStringLiteral("mnCashResources"), QStringLiteral("ДС"), {
        e("mnCash", "Кассы"),
        e("mnDocCashIncome", "Приходные кассовые ордера"),
        e("mnDocCashExpense", "Расходные кассовые ордера"),
        e("mnCashDocJourn", "Журнал кассовых документов"),
        e("mnRegCash", "ДС в кассах"),
        e("mnOrgBankAccount", "Счета организаций", kGroup),
        e("mnDocBankIncome", "Входящие платежные поручения"),
        e("mnDocBankExpense", "Исходящие платежные поручения"),
        e("mnRegBankAccount", "ДС на банковских счетах"),
        e("mnBankClientLoading", "Загрузка выписки банка"),
        e("mnCashFlowType", "Статьи движения денежных средств", kGroup),
        e("mnCurrency", "Валюты"),
        e("mnBank", "Банки"),
        e("mnDocOperation", "Операции", kGroup),
        e("mnRegOperation", "Баланс операций"),
        e("mnWebMoneyPayments", "Платежи WebMoney", kHidden),
        e("mnSbpPayments", "Продажи через внешние платёжные системы"),
        e("mnRegMoney", "ДС в кассах и на счетах", kGroup),
    }},
    {QStringLiteral("mnEnterprise"), QStringLiteral("Предприятие"), {
        e("mnFirm", "Организации"),
        e("mnSubdivision", "Подразделения"),
        e("mnSalePoint", "Торговые точки"),
        e("mnWarehouse", "Склады"),
        e("mnDepartment", "Отделы", kGroup),
        e("mnEmployee", "Сотрудники"),
        e("mnWorkDay", "Рабочие дни"),
        e("mnDocEmployeeLeave", "Отпуска сотрудников"),
        e("mnDocSalary", "Начисления заработной платы", kGroup),
        e("mnRegSalary", "Начисленная и выплаченная зарплата"),
        e("mnFiscalParams", "Параметры фискализации", kGroup),
        e("mnCashServer", "Фискальные серверы"),
        e("mnCashRegister", "Кассовые модули"),
        e("mnVmSale", "Кассовые чеки"),
        e("mnCorrectionCheck", "Чеки коррекции"),
        e("mnDocJourn", "Журнал документов", kGroup),
        e("mnDocFurl", "Свёртки базы данных"),
        e("mnRegParams", "Параметры учёта"),
        e("mnPersonalAccount", "Личный кабинет", kGroup),
        e("mnBugTracker", "Bug Tracker", kHidden),
    }},
    {QStringLiteral("mnAnalysis"), QStringLiteral("Анализ"), {
        e("mnDocVMServiceSale", "Продажи"),
        e("mnSbpPayments", "Продажи через внешние платёжные системы"),
        e("mnDocVmServiceFiller", "Расходные материалы"),
        e("mnSnackLoadingAndImpressment", "Загрузка и изъятие снеков"),
        e("mnGoodsRestAndOrder", "Товарные запасы"),
        e("mnVmError", "Простой торговых автоматов", kGroup),
        e("mnPointServicePriority", "Приоритет обслуживания торговых точек"),
        e("mnUserReport", "Открыть отчёт...", kGroup),
    }},
    {QStringLiteral("mnAdministration"), QStringLiteral("Администрирование"), {
        e("mnTerminalSettings", "Настройки терминалов"),
        e("mnTerminal", "Терминалы"),
        e("mnTerminalLog", "События терминалов"),
        e("mnSimProfile", "Профили соединений", kGroup),
        e("mnSimCard", "SIM-карты"),
        e("mnSMS", "Сообщения SMS", kGroup),
        e("mnMailMessage", "Сообщения электронной почты"),
        e("mnCsdCall", "CSD-соединения"),
        e("mnMailServer", "Почтовые серверы", kGroup),
        e("mnServerModem", "Серверный GSM-модем"),
        e("mnNotificationSettings", "Уведомления и отчёты"),
        e("mnRole", "Роли", kGroup),
        e("mnUser", "Пользователи"),
        e("mnUserActionLog", "Лог действий пользователей"),
        e("mnStepMonitor", "Задачи", kGroup),
        e("mnRestore", "Восстановление БД", kHidden),
        e("mnNumerator", "Нумераторы", kGroup),
        e("mnDocumentNumeration", "Нумерация документов"),
        e("mnEditingProhibitionDate", "Дата запрета редактирования"),
        e("mnExchangePlan", "Планы обмена", kGroup),
        e("mnVMAuditUnloading", "Выгрузка файлов аудита ТА"),
        e("mnMobileSettings", "Мобильные приложения", kGroup),
    }},
    {QStringLiteral("mnWindow"), QStringLiteral("Окно"), {
        e("mnCascade", "Каскадом"),
        e("mnHorizontal", "Слева направо"),
        e("mnVertical", "Сверху вниз"),
        e("mnMinimize", "Свернуть все", kGroup),
        e("mnCloseAll", "Закрыть все"),
    }},
    {QStringLiteral("mnHelp"), QStringLiteral("Справка"), {
        e("mnQuickStartGuide", "Инструкция по быстрому запуску"),
        e("mnUserManual", "Справка"),
        e("mnPDFHelp", "Руководство пользователя (PDF)"),
        e("mnCheckUpdate", "Проверить наличие обновлений", kGroup),
        e("mnUpdateDescr", "Комментарии к обновлениям ПО"),
        e("mnLicenseAgreement", "Лицензионное соглашение", kGroup),
        e("mnSupport", "Техническая поддержка"),
        e("mnAdvertising", "Акции и специальные предложения"),
        e("mnDbStatistics", "Информация о базе данных", kGroup),
        e("mnAbout", "О программе"),
    }},
    };
    return tree;
}

const QList<TMenuEntry>& QuickLaunchEntries()
{
    static const QList<TMenuEntry> entries = {
    q("mnMonitor"),
    q("mnDocJourn"),
    q("mnVmPark", true),
    q("mnPointState"),
    q("mnVM"),
    q("mnDocVMPlacing"),
    q("mnDocVMRemoval"),
    q("mnDocVMService"),
    q("mnRegVMGoods"),
    q("mnRegVMCash"),
    q("mnDocVmServiceSearch"),
    q("mnServiceRequest"),
    q("mnCRMTask"),
    q("mnCrmCalendar"),
    q("mnDocDeliveryOrder", true),
    q("mnWaybill"),
    q("mnServiceShedule"),
    q("mnClient", true),
    q("mnRegClient"),
    q("mnDocEmplEntrance", true),
    q("mnDocEmplDistr"),
    q("mnDocEmplReturn"),
    q("mnDocEmplInv"),
    q("mnDocEmplPosting"),
    q("mnDocEmplDisc"),
    q("mnRegEmplGoods"),
    q("mnRegEmplCash"),
    q("mnNomenclature", true),
    q("mnDocEntrance"),
    q("mnDocReturn"),
    q("mnDocShift"),
    q("mnDocRequest"),
    q("mnDocSale"),
    q("mnDocSaleReturn"),
    q("mnSaleDocJourn"),
    q("mnDocInventory"),
    q("mnDocPosting"),
    q("mnDocDiscarding"),
    q("mnRegWarehouse"),
    q("mnDocBankIncome", true),
    q("mnDocBankExpense"),
    q("mnRegBankAccount"),
    q("mnCashDocJourn"),
    q("mnRegCash"),
    q("mnRegMoney"),
    q("mnDocVMServiceSale", true),
    q("mnUserReport"),
    };
    return entries;
}

TMenuTarget MenuTargetOf(const QString& itemName)
{
    using K = TMenuTargetKind;
    static const QHash<QString, TMenuTarget> exceptions = [] {
        QHash<QString, TMenuTarget> map;
        const auto put = [&](const char* item, K kind, const char* target) {
            map.insert(QLatin1String(item), {kind, QLatin1String(target)});
        };
        // Lists whose interface is named apart from the item.
        put("mnSalePoint", K::Interface, "fiPoint");
        put("mnServiceRequest", K::Interface, "fiDocServiceRequest");
        put("mnWaybill", K::Interface, "fiDocWaybill");
        put("mnSimCard", K::Interface, "fiSIMCard");
        put("mnWorkDay", K::Interface, "fiWorkday");
        put("mnDocVmServiceFiller", K::Interface, "fiDocVMServiceFiller");
        put("mnCRMTask", K::Interface, "fiCrmTask");
        // Kept by the exchange module, which registers them under these names.
        put("mnExchangePlan", K::Interface, "fiExchangePlan");
        put("mnStepMonitor", K::Interface, "fiStepMonitor");
        // Modal dialogs of the subsystems, known by their class.
        put("mnDbStatistics", K::Dialog, "TfmDbStatistics");
        put("mnLicenseAgreement", K::Dialog, "TfmLicenseAgreement");
        put("mnSupport", K::Dialog, "TfmSupport");
        put("mnChangePassword", K::Dialog, "TfmChangePassword");
        put("mnRegParams", K::Dialog, "TfmRegParams");
        put("mnMobileSettings", K::Dialog, "TfmMobileSettings");
        put("mnLoadEvaFile", K::Dialog, "TfmLoadEvaFileDialog");
        put("mnVMAuditUnloading", K::Dialog, "TfmVMAuditUnloading");
        put("mnMailServer", K::Dialog, "TfmMailServer");
        put("mnServerModem", K::Dialog, "TfmServerModem");
        put("mnNotificationSettings", K::Dialog, "TfmNotificationSettings");
        put("mnEditingProhibitionDate", K::Dialog, "TfmEditingProhibitionDate");
        put("mnRestore", K::Dialog, "TfmRestoreDialog");
        put("mnScreenNotificationSettings", K::Dialog, "ShowScreenNotificationSettings");
        put("mnFiscalParams", K::Dialog, "TfmFiscalParams");
        put("mnServiceStandardHourPrice", K::Dialog, "TfmServiceStandardHourPrice");
        put("mnTerminalSettings", K::Dialog, "TfmTerminalSettings");
        put("mnDocVmServiceSearch", K::Dialog, "TfmDocVmServiceSearch");
        // The corrections are filled by the goods subsystem's progress window:
        // the command lights up once that is installed.
        put("mnDocVmInventory", K::Dialog, "TfmVmInventoryProgress");
        put("mnWriteFirmware", K::Dialog, "WriteFirmware");
        put("mnWriteBCFirmware", K::Dialog, "WriteBCFirmware");
        put("mnUserReport", K::Dialog, "UserReport");
        // The notes and the promotions are the interfaces fiUpdateDescr and
        // fiAdvertising (the latter greyed until its subsystem registers it).
        put("mnCheckUpdate", K::MainWindow, "mnCheckUpdate");
        // The monitor's unit registers it; the main window docks it.
        put("mnMonitor", K::Dialog, "TfmMonitor");
        put("mnDownloadAndroidApp", K::Dialog, "DownloadAndroidApp");
        // What the main window does itself.
        for (const char* own : {"mnExit", "mnCascade", "mnHorizontal", "mnVertical", "mnMinimize", "mnCloseAll",
                                "mnUserManual", "mnSQLHistory", "mnAbout", "mnClearPictureCache",
                                "mnPDFHelp", "mnQuickStartGuide"})
            put(own, K::MainWindow, own);
        return map;
    }();
    const auto found = exceptions.constFind(itemName);
    if (found != exceptions.constEnd())
        return *found;
    return {K::Interface, QStringLiteral("fi") + itemName.mid(2)};
}

TMainMenu::TMainMenu(QMainWindow* owner) : QObject(owner), m_owner(owner)
{
    setObjectName(QStringLiteral("mnMain"));
    QMenuBar* bar = owner->menuBar();
    bar->setNativeMenuBar(false);
    for (const TMenuTop& top : MainMenuTree()) {
        QMenu* menu = bar->addMenu(top.caption);
        menu->setObjectName(top.name);
        menu->menuAction()->setObjectName(top.name);
        m_menus.insert(top.name, menu);
        m_items.insert(top.name, menu->menuAction());
        for (const TMenuEntry& entry : top.items) {
            if (entry.beginGroup)
                menu->addSeparator();
            // An item met again is the same component linked once more.
            QAction* action = m_items.value(entry.name);
            if (!action) {
                action = new QAction(entry.caption, owner);
                action->setObjectName(entry.name);
                action->setVisible(!entry.hidden);
                m_items.insert(entry.name, action);
                const QString name = entry.name;
                connect(action, &QAction::triggered, this, [this, name] { Guarded([&] { click(name); }); });
                const TMenuTarget target = MenuTargetOf(name);
                if (target.kind == TMenuTargetKind::Interface)
                    TAvailability::bindInterface(action, target.name);
                else if (target.kind == TMenuTargetKind::Dialog)
                    TAvailability::bindDialog(action, target.name);
            }
            menu->addAction(action);
        }
    }
    // The monitor opens and closes with its button, which stays down between runs.
    if (QAction* monitor = m_items.value(QStringLiteral("mnMonitor"))) {
        monitor->setCheckable(true);
        monitor->setChecked(true);
    }

    m_quickLaunch = new QToolBar(QStringLiteral("Быстрый запуск"), owner);
    m_quickLaunch->setObjectName(QStringLiteral("tbQuickLaunch"));
    m_quickLaunch->setMovable(false);
    m_quickLaunch->setFloatable(false);
    m_quickLaunch->toggleViewAction()->setEnabled(false);
    m_quickLaunch->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (const TMenuEntry& entry : QuickLaunchEntries()) {
        if (entry.beginGroup)
            m_quickLaunch->addSeparator();
        if (QAction* action = m_items.value(entry.name)) {
            m_quickLaunch->addAction(action);
            // Rights and start-up hide commands one by one, at any time.
            connect(action, &QAction::visibleChanged, this, &TMainMenu::tidyQuickLaunch);
        }
    }
    owner->addToolBar(Qt::TopToolBarArea, m_quickLaunch);
    tidyQuickLaunch();
}

void TMainMenu::tidyQuickLaunch()
{
    // A tool bar, unlike a menu, draws every separator it holds: a group whose
    // commands are all hidden would leave two lines side by side, or one at
    // an end. A separator shows only between two groups that show something.
    QAction* pending = nullptr;
    bool shownBefore = false;
    for (QAction* action : m_quickLaunch->actions()) {
        if (action->isSeparator()) {
            if (pending)
                pending->setVisible(false);
            pending = action;
            continue;
        }
        if (!action->isVisible())
            continue;
        if (pending) {
            pending->setVisible(shownBefore);
            pending = nullptr;
        }
        shownBefore = true;
    }
    if (pending)
        pending->setVisible(false);
}

QAction* TMainMenu::item(const QString& name) const
{
    return m_items.value(name);
}

QMenu* TMainMenu::menu(const QString& name) const
{
    return m_menus.value(name);
}

void TMainMenu::setHandler(const QString& name, std::function<void()> handler)
{
    m_handlers.insert(name, std::move(handler));
}

void TMainMenu::refreshAvailability()
{
    for (QAction* action : std::as_const(m_items))
        TAvailability::apply(action, TAvailability::available(action));
}

void TMainMenu::click(const QString& name)
{
    const auto handler = m_handlers.constFind(name);
    if (handler != m_handlers.constEnd() && *handler) {
        (*handler)();
        return;
    }
    const TMenuTarget target = MenuTargetOf(name);
    if (target.kind == TMenuTargetKind::Interface) {
        TFmInterface* fi = TfmManager::findFmInterface(target.name);
        if (!fi || !TAvailability::interfaceAvailable(target.name))
            throw Error(TAvailability::notImplementedTip());
        fi->open({}, QStringLiteral("0"), false);
        return;
    }
    // A dialog opens through the handler its subsystem installs.
    if (target.kind == TMenuTargetKind::Dialog) {
        if (const std::function<void()>* open = menuDialog(target.name)) {
            (*open)();
            return;
        }
    }
    throw Error(TAvailability::notImplementedTip());
}

} // namespace zx
