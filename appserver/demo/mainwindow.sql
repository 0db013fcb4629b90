-- Demo staff: the service department headed by Сидоров, with Иванов in it;
-- the user ivanov is Иванов and manages the client "ООО "Ромашка"".

update tbTable set caption = 'Подразделения', tableType_id = 1 where name = 'tbDepartment';
update tbTable set caption = 'Сотрудники', tableType_id = 1 where name = 'tbEmployee';

insert into tbDepartment (id, name) values (1, 'Служба сервиса');
insert into tbDepartment (id, name) values (2, 'Бухгалтерия');
insert into tbEmployee (id, name, department_id) values (1, 'Сидоров Пётр Ильич', 1);
insert into tbEmployee (id, name, department_id) values (2, 'Иванов Иван Петрович', 1);
insert into tbEmployee (id, name, department_id) values (3, 'Кузнецова Анна Сергеевна', 2);
update tbDepartment set chief_employee_id = 1 where id = 1;
update tbDepartment set chief_employee_id = 3 where id = 2;
update tbUser set employee_id = 2 where login = 'ivanov';
update tbClient set employee_id = 2 where id = 2;

-- The menu: every submenu and command under the menus the rights govern, as
-- the role card registers them. The operator works with machines, their
-- service and his clients; the accountant role, closed to ivanov, keeps the money.
insert into tbGUIObject (objectType, name, caption) select 1, 'VMGroup', 'ТА' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 1 and name = 'VMGroup');
insert into tbGUIObject (objectType, name, caption) select 2, 'VMModel', 'ТА -> Модели ТА' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'VMModel');
insert into tbGUIObject (objectType, name, caption) select 2, 'VMSettings', 'ТА -> Расписания аудита ТА' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'VMSettings');
insert into tbGUIObject (objectType, name, caption) select 2, 'VMStgTempl', 'ТА -> Шаблоны настроек ТА' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'VMStgTempl');
insert into tbGUIObject (objectType, name, caption) select 2, 'PMParams', 'ТА -> Шаблоны параметров платёжных модулей' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'PMParams');
insert into tbGUIObject (objectType, name, caption) select 2, 'VmPark', 'ТА -> Состояние парка ТА' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'VmPark');
insert into tbGUIObject (objectType, name, caption) select 2, 'PointState', 'ТА -> Состояние торговых точек' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'PointState');
insert into tbGUIObject (objectType, name, caption) select 2, 'VM', 'ТА -> Торговые автоматы' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'VM');
insert into tbGUIObject (objectType, name, caption) select 2, 'DocVMPlacing', 'ТА -> Установки ТА' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'DocVMPlacing');
insert into tbGUIObject (objectType, name, caption) select 2, 'DocVMRemoval', 'ТА -> Снятия ТА' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'DocVMRemoval');
insert into tbGUIObject (objectType, name, caption) select 2, 'DocVmCost', 'ТА -> Оценка стоимости ТА' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'DocVmCost');
insert into tbGUIObject (objectType, name, caption) select 2, 'DocVMService', 'ТА -> Обслуживания ТА' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'DocVMService');
insert into tbGUIObject (objectType, name, caption) select 2, 'VMAudit', 'ТА -> Файлы аудита ТА' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'VMAudit');
insert into tbGUIObject (objectType, name, caption) select 2, 'DocOperatorForm', 'ТА -> Бланки обслуживания ТА' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'DocOperatorForm');
insert into tbGUIObject (objectType, name, caption) select 2, 'DocPmTuning', 'ТА -> Настройки платёжных модулей' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'DocPmTuning');
insert into tbGUIObject (objectType, name, caption) select 2, 'Collection', 'ТА -> Инкассации' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'Collection');
insert into tbGUIObject (objectType, name, caption) select 2, 'DocVmInventory', 'ТА -> Корректировки товарных остатков в ТА' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'DocVmInventory');
insert into tbGUIObject (objectType, name, caption) select 2, 'RegVMGoods', 'ТА -> Товары в ТА' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'RegVMGoods');
insert into tbGUIObject (objectType, name, caption) select 2, 'RegVMCash', 'ТА -> Денежные средства в ТА' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'RegVMCash');
insert into tbGUIObject (objectType, name, caption) select 2, 'DocVmServiceSearch', 'ТА -> Поиск документа обслуживания ТА' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'DocVmServiceSearch');
insert into tbGUIObject (objectType, name, caption) select 2, 'Monitor', 'ТА -> Монитор ТА' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'Monitor');
insert into tbGUIObject (objectType, name, caption) select 1, 'Service', 'Сервис' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 1 and name = 'Service');
insert into tbGUIObject (objectType, name, caption) select 2, 'ServiceWorkType', 'Сервис -> Типы заявок' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'ServiceWorkType');
insert into tbGUIObject (objectType, name, caption) select 2, 'ServiceJob', 'Сервис -> Типы работ' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'ServiceJob');
insert into tbGUIObject (objectType, name, caption) select 2, 'ServiceStandardHourPrice', 'Сервис -> Стоимость нормо-часа' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'ServiceStandardHourPrice');
insert into tbGUIObject (objectType, name, caption) select 2, 'ServiceRequest', 'Сервис -> Сервисные заявки' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'ServiceRequest');
insert into tbGUIObject (objectType, name, caption) select 2, 'DocServiceRequestSpare', 'Сервис -> Расход запчастей' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'DocServiceRequestSpare');
insert into tbGUIObject (objectType, name, caption) select 2, 'DocServiceRequestJob', 'Сервис -> Выполненные работы' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'DocServiceRequestJob');
insert into tbGUIObject (objectType, name, caption) select 1, 'Logistics', 'Логистика' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 1 and name = 'Logistics');
insert into tbGUIObject (objectType, name, caption) select 2, 'Car', 'Логистика -> Автомобили' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'Car');
insert into tbGUIObject (objectType, name, caption) select 2, 'DocDeliveryOrder', 'Логистика -> Наряды на доставку' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'DocDeliveryOrder');
insert into tbGUIObject (objectType, name, caption) select 2, 'Waybill', 'Логистика -> Путевые листы' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'Waybill');
insert into tbGUIObject (objectType, name, caption) select 2, 'DocWaybillTrip', 'Логистика -> Маршруты путевых листов' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'DocWaybillTrip');
insert into tbGUIObject (objectType, name, caption) select 2, 'ServiceShedule', 'Логистика -> План-график обслуживания' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'ServiceShedule');
insert into tbGUIObject (objectType, name, caption) select 1, 'CRM', 'CRM' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 1 and name = 'CRM');
insert into tbGUIObject (objectType, name, caption) select 2, 'Client', 'CRM -> Контрагенты' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'Client');
insert into tbGUIObject (objectType, name, caption) select 2, 'ContactPerson', 'CRM -> Контактные лица контрагентов' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'ContactPerson');
insert into tbGUIObject (objectType, name, caption) select 2, 'Contract', 'CRM -> Договоры' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'Contract');
insert into tbGUIObject (objectType, name, caption) select 2, 'DocClientRest', 'CRM -> Ввод начальных остатков по взаиморасчётам' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'DocClientRest');
insert into tbGUIObject (objectType, name, caption) select 2, 'DocClientInv', 'CRM -> Инвентаризация взаиморасчётов' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'DocClientInv');
insert into tbGUIObject (objectType, name, caption) select 2, 'DocRent', 'CRM -> Начисления арендной платы' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'DocRent');
insert into tbGUIObject (objectType, name, caption) select 2, 'DocCounterAct', 'CRM -> Акты фиксации счётчиков продаж' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'DocCounterAct');
insert into tbGUIObject (objectType, name, caption) select 2, 'RegClient', 'CRM -> Задолженность контрагентов' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'RegClient');
insert into tbGUIObject (objectType, name, caption) select 2, 'CardProject', 'CRM -> Проекты использования идентификационных карт' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'CardProject');
insert into tbGUIObject (objectType, name, caption) select 2, 'CardReaderModel', 'CRM -> Модели считывателей' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'CardReaderModel');
insert into tbGUIObject (objectType, name, caption) select 2, 'Card', 'CRM -> Идентификационные карты' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'Card');
insert into tbGUIObject (objectType, name, caption) select 2, 'CardVerificationLog', 'CRM -> Лог верификации идентификационных карт' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'CardVerificationLog');
insert into tbGUIObject (objectType, name, caption) select 2, 'CrmTaskType', 'CRM -> Типы задач' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'CrmTaskType');
insert into tbGUIObject (objectType, name, caption) select 2, 'CRMTask', 'CRM -> Задачи' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'CRMTask');
insert into tbGUIObject (objectType, name, caption) select 2, 'CrmCalendar', 'CRM -> Календарь' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'CrmCalendar');
insert into tbGUIObject (objectType, name, caption) select 1, 'Operators', 'Операторы' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 1 and name = 'Operators');
insert into tbGUIObject (objectType, name, caption) select 2, 'DocEmplEntrance', 'Операторы -> Поступления товаров операторам' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'DocEmplEntrance');
insert into tbGUIObject (objectType, name, caption) select 2, 'DocEmplDistr', 'Операторы -> Выдачи операторам' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'DocEmplDistr');
insert into tbGUIObject (objectType, name, caption) select 2, 'DocEmplReturn', 'Операторы -> Возвраты операторов' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'DocEmplReturn');
insert into tbGUIObject (objectType, name, caption) select 2, 'DocEmplShift', 'Операторы -> Перемещения товаров между операторами' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'DocEmplShift');
insert into tbGUIObject (objectType, name, caption) select 2, 'DocEmplInv', 'Операторы -> Инвентаризации товаров у операторов' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'DocEmplInv');
insert into tbGUIObject (objectType, name, caption) select 2, 'DocEmplPosting', 'Операторы -> Оприходования товаров на операторов' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'DocEmplPosting');
insert into tbGUIObject (objectType, name, caption) select 2, 'DocEmplDisc', 'Операторы -> Списания товаров с операторов' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'DocEmplDisc');
insert into tbGUIObject (objectType, name, caption) select 2, 'RegEmplGoods', 'Операторы -> Товары у операторов' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'RegEmplGoods');
insert into tbGUIObject (objectType, name, caption) select 2, 'RegEmplCash', 'Операторы -> ДС у сотрудников' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'RegEmplCash');
insert into tbGUIObject (objectType, name, caption) select 1, 'Goods', 'Товары' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 1 and name = 'Goods');
insert into tbGUIObject (objectType, name, caption) select 2, 'Nomenclature', 'Товары -> Номенклатура' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'Nomenclature');
insert into tbGUIObject (objectType, name, caption) select 2, 'PriceList', 'Товары -> Прайс-лист' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'PriceList');
insert into tbGUIObject (objectType, name, caption) select 2, 'DocOrder', 'Товары -> Заявки поставщикам' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'DocOrder');
insert into tbGUIObject (objectType, name, caption) select 2, 'DocEntrance', 'Товары -> Поступления товаров' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'DocEntrance');
insert into tbGUIObject (objectType, name, caption) select 2, 'DocReturn', 'Товары -> Возвраты товаров поставщикам' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'DocReturn');
insert into tbGUIObject (objectType, name, caption) select 2, 'DocShift', 'Товары -> Перемещения товаров' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'DocShift');
insert into tbGUIObject (objectType, name, caption) select 2, 'DocComplete', 'Товары -> Комплектация номенклатуры' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'DocComplete');
insert into tbGUIObject (objectType, name, caption) select 2, 'DocRequest', 'Товары -> Заявки покупателей' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'DocRequest');
insert into tbGUIObject (objectType, name, caption) select 2, 'DocSale', 'Товары -> Реализации товаров и услуг' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'DocSale');
insert into tbGUIObject (objectType, name, caption) select 2, 'DocSaleReturn', 'Товары -> Возвраты от покупателей' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'DocSaleReturn');
insert into tbGUIObject (objectType, name, caption) select 2, 'SaleDocJourn', 'Товары -> Журнал документов покупателей' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'SaleDocJourn');
insert into tbGUIObject (objectType, name, caption) select 2, 'DocInventory', 'Товары -> Инвентаризации товаров на складах' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'DocInventory');
insert into tbGUIObject (objectType, name, caption) select 2, 'DocPosting', 'Товары -> Оприходования товаров' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'DocPosting');
insert into tbGUIObject (objectType, name, caption) select 2, 'DocDiscarding', 'Товары -> Списания товаров' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'DocDiscarding');
insert into tbGUIObject (objectType, name, caption) select 2, 'DocReserveRemoval', 'Товары -> Снятия резервов' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'DocReserveRemoval');
insert into tbGUIObject (objectType, name, caption) select 2, 'RegWarehouse', 'Товары -> Товары на складах' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'RegWarehouse');
insert into tbGUIObject (objectType, name, caption) select 2, 'RegReserve', 'Товары -> Зарезервированные товары' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'RegReserve');
insert into tbGUIObject (objectType, name, caption) select 2, 'RegFreeRest', 'Товары -> Свободные остатки товаров' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'RegFreeRest');
insert into tbGUIObject (objectType, name, caption) select 1, 'CashResources', 'ДС' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 1 and name = 'CashResources');
insert into tbGUIObject (objectType, name, caption) select 2, 'Cash', 'ДС -> Кассы' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'Cash');
insert into tbGUIObject (objectType, name, caption) select 2, 'DocCashIncome', 'ДС -> Приходные кассовые ордера' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'DocCashIncome');
insert into tbGUIObject (objectType, name, caption) select 2, 'DocCashExpense', 'ДС -> Расходные кассовые ордера' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'DocCashExpense');
insert into tbGUIObject (objectType, name, caption) select 2, 'CashDocJourn', 'ДС -> Журнал кассовых документов' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'CashDocJourn');
insert into tbGUIObject (objectType, name, caption) select 2, 'RegCash', 'ДС -> ДС в кассах' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'RegCash');
insert into tbGUIObject (objectType, name, caption) select 2, 'OrgBankAccount', 'ДС -> Счета организаций' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'OrgBankAccount');
insert into tbGUIObject (objectType, name, caption) select 2, 'DocBankIncome', 'ДС -> Входящие платежные поручения' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'DocBankIncome');
insert into tbGUIObject (objectType, name, caption) select 2, 'DocBankExpense', 'ДС -> Исходящие платежные поручения' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'DocBankExpense');
insert into tbGUIObject (objectType, name, caption) select 2, 'RegBankAccount', 'ДС -> ДС на банковских счетах' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'RegBankAccount');
insert into tbGUIObject (objectType, name, caption) select 2, 'BankClientLoading', 'ДС -> Загрузка выписки банка' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'BankClientLoading');
insert into tbGUIObject (objectType, name, caption) select 2, 'CashFlowType', 'ДС -> Статьи движения денежных средств' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'CashFlowType');
insert into tbGUIObject (objectType, name, caption) select 2, 'Currency', 'ДС -> Валюты' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'Currency');
insert into tbGUIObject (objectType, name, caption) select 2, 'Bank', 'ДС -> Банки' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'Bank');
insert into tbGUIObject (objectType, name, caption) select 2, 'DocOperation', 'ДС -> Операции' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'DocOperation');
insert into tbGUIObject (objectType, name, caption) select 2, 'RegOperation', 'ДС -> Баланс операций' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'RegOperation');
insert into tbGUIObject (objectType, name, caption) select 2, 'WebMoneyPayments', 'ДС -> Платежи WebMoney' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'WebMoneyPayments');
insert into tbGUIObject (objectType, name, caption) select 2, 'SbpPayments', 'ДС -> Продажи через внешние платёжные системы' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'SbpPayments');
insert into tbGUIObject (objectType, name, caption) select 2, 'RegMoney', 'ДС -> ДС в кассах и на счетах' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'RegMoney');
insert into tbGUIObject (objectType, name, caption) select 1, 'Enterprise', 'Предприятие' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 1 and name = 'Enterprise');
insert into tbGUIObject (objectType, name, caption) select 2, 'Firm', 'Предприятие -> Организации' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'Firm');
insert into tbGUIObject (objectType, name, caption) select 2, 'Subdivision', 'Предприятие -> Подразделения' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'Subdivision');
insert into tbGUIObject (objectType, name, caption) select 2, 'SalePoint', 'Предприятие -> Торговые точки' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'SalePoint');
insert into tbGUIObject (objectType, name, caption) select 2, 'Warehouse', 'Предприятие -> Склады' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'Warehouse');
insert into tbGUIObject (objectType, name, caption) select 2, 'Department', 'Предприятие -> Отделы' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'Department');
insert into tbGUIObject (objectType, name, caption) select 2, 'Employee', 'Предприятие -> Сотрудники' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'Employee');
insert into tbGUIObject (objectType, name, caption) select 2, 'WorkDay', 'Предприятие -> Рабочие дни' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'WorkDay');
insert into tbGUIObject (objectType, name, caption) select 2, 'DocEmployeeLeave', 'Предприятие -> Отпуска сотрудников' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'DocEmployeeLeave');
insert into tbGUIObject (objectType, name, caption) select 2, 'DocSalary', 'Предприятие -> Начисления заработной платы' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'DocSalary');
insert into tbGUIObject (objectType, name, caption) select 2, 'RegSalary', 'Предприятие -> Начисленная и выплаченная зарплата' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'RegSalary');
insert into tbGUIObject (objectType, name, caption) select 2, 'FiscalParams', 'Предприятие -> Параметры фискализации' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'FiscalParams');
insert into tbGUIObject (objectType, name, caption) select 2, 'CashServer', 'Предприятие -> Фискальные серверы' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'CashServer');
insert into tbGUIObject (objectType, name, caption) select 2, 'CashRegister', 'Предприятие -> Кассовые модули' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'CashRegister');
insert into tbGUIObject (objectType, name, caption) select 2, 'VmSale', 'Предприятие -> Кассовые чеки' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'VmSale');
insert into tbGUIObject (objectType, name, caption) select 2, 'CorrectionCheck', 'Предприятие -> Чеки коррекции' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'CorrectionCheck');
insert into tbGUIObject (objectType, name, caption) select 2, 'DocJourn', 'Предприятие -> Журнал документов' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'DocJourn');
insert into tbGUIObject (objectType, name, caption) select 2, 'DocFurl', 'Предприятие -> Свёртки базы данных' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'DocFurl');
insert into tbGUIObject (objectType, name, caption) select 2, 'RegParams', 'Предприятие -> Параметры учёта' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'RegParams');
insert into tbGUIObject (objectType, name, caption) select 2, 'PersonalAccount', 'Предприятие -> Личный кабинет' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'PersonalAccount');
insert into tbGUIObject (objectType, name, caption) select 2, 'BugTracker', 'Предприятие -> Bug Tracker' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'BugTracker');
insert into tbGUIObject (objectType, name, caption) select 1, 'Analysis', 'Анализ' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 1 and name = 'Analysis');
insert into tbGUIObject (objectType, name, caption) select 2, 'DocVMServiceSale', 'Анализ -> Продажи' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'DocVMServiceSale');
insert into tbGUIObject (objectType, name, caption) select 2, 'SbpPayments', 'Анализ -> Продажи через внешние платёжные системы' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'SbpPayments');
insert into tbGUIObject (objectType, name, caption) select 2, 'DocVmServiceFiller', 'Анализ -> Расходные материалы' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'DocVmServiceFiller');
insert into tbGUIObject (objectType, name, caption) select 2, 'SnackLoadingAndImpressment', 'Анализ -> Загрузка и изъятие снеков' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'SnackLoadingAndImpressment');
insert into tbGUIObject (objectType, name, caption) select 2, 'GoodsRestAndOrder', 'Анализ -> Товарные запасы' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'GoodsRestAndOrder');
insert into tbGUIObject (objectType, name, caption) select 2, 'VmError', 'Анализ -> Простой торговых автоматов' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'VmError');
insert into tbGUIObject (objectType, name, caption) select 2, 'PointServicePriority', 'Анализ -> Приоритет обслуживания торговых точек' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'PointServicePriority');
insert into tbGUIObject (objectType, name, caption) select 2, 'UserReport', 'Анализ -> Открыть отчёт...' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'UserReport');
insert into tbGUIObject (objectType, name, caption) select 1, 'Administration', 'Администрирование' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 1 and name = 'Administration');
insert into tbGUIObject (objectType, name, caption) select 2, 'TerminalSettings', 'Администрирование -> Настройки терминалов' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'TerminalSettings');
insert into tbGUIObject (objectType, name, caption) select 2, 'Terminal', 'Администрирование -> Терминалы' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'Terminal');
insert into tbGUIObject (objectType, name, caption) select 2, 'TerminalLog', 'Администрирование -> События терминалов' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'TerminalLog');
insert into tbGUIObject (objectType, name, caption) select 2, 'SimProfile', 'Администрирование -> Профили соединений' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'SimProfile');
insert into tbGUIObject (objectType, name, caption) select 2, 'SimCard', 'Администрирование -> SIM-карты' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'SimCard');
insert into tbGUIObject (objectType, name, caption) select 2, 'SMS', 'Администрирование -> Сообщения SMS' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'SMS');
insert into tbGUIObject (objectType, name, caption) select 2, 'MailMessage', 'Администрирование -> Сообщения электронной почты' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'MailMessage');
insert into tbGUIObject (objectType, name, caption) select 2, 'CsdCall', 'Администрирование -> CSD-соединения' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'CsdCall');
insert into tbGUIObject (objectType, name, caption) select 2, 'MailServer', 'Администрирование -> Почтовые серверы' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'MailServer');
insert into tbGUIObject (objectType, name, caption) select 2, 'ServerModem', 'Администрирование -> Серверный GSM-модем' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'ServerModem');
insert into tbGUIObject (objectType, name, caption) select 2, 'NotificationSettings', 'Администрирование -> Уведомления и отчёты' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'NotificationSettings');
insert into tbGUIObject (objectType, name, caption) select 2, 'Role', 'Администрирование -> Роли' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'Role');
insert into tbGUIObject (objectType, name, caption) select 2, 'User', 'Администрирование -> Пользователи' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'User');
insert into tbGUIObject (objectType, name, caption) select 2, 'UserActionLog', 'Администрирование -> Лог действий пользователей' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'UserActionLog');
insert into tbGUIObject (objectType, name, caption) select 2, 'StepMonitor', 'Администрирование -> Задачи' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'StepMonitor');
insert into tbGUIObject (objectType, name, caption) select 2, 'Restore', 'Администрирование -> Восстановление БД' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'Restore');
insert into tbGUIObject (objectType, name, caption) select 2, 'Numerator', 'Администрирование -> Нумераторы' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'Numerator');
insert into tbGUIObject (objectType, name, caption) select 2, 'DocumentNumeration', 'Администрирование -> Нумерация документов' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'DocumentNumeration');
insert into tbGUIObject (objectType, name, caption) select 2, 'EditingProhibitionDate', 'Администрирование -> Дата запрета редактирования' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'EditingProhibitionDate');
insert into tbGUIObject (objectType, name, caption) select 2, 'ExchangePlan', 'Администрирование -> Планы обмена' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'ExchangePlan');
insert into tbGUIObject (objectType, name, caption) select 2, 'VMAuditUnloading', 'Администрирование -> Выгрузка файлов аудита ТА' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'VMAuditUnloading');
insert into tbGUIObject (objectType, name, caption) select 2, 'MobileSettings', 'Администрирование -> Мобильные приложения' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 2 and name = 'MobileSettings');
insert into tbRoleGUIObject (role_id, guiObject_id, canView, canInsert, canEdit, canDelete, canMarkAsDeleted, canDoActions)
  select r.id, g.id, 1, 1, 1, 0, 0, 1 from tbRole r, tbGUIObject g
  where r.name = 'Оператор' and ((g.objectType = 1 and g.name in ('VMGroup', 'Service', 'CRM', 'Analysis')) or (g.objectType = 2 and g.name in ('VmPark', 'PointState', 'VM', 'DocVMService', 'VMAudit', 'Collection', 'RegVMGoods', 'RegVMCash', 'DocVmServiceSearch', 'Monitor', 'ServiceRequest', 'Client', 'CRMTask', 'CrmCalendar', 'DocVMServiceSale', 'UserReport', 'PersonalAccount')));
insert into tbRoleGUIObject (role_id, guiObject_id, canView, canInsert, canEdit, canDelete, canMarkAsDeleted, canDoActions)
  select r.id, g.id, 1, 1, 1, 0, 0, 1 from tbRole r, tbGUIObject g
  where r.name = 'Бухгалтер' and ((g.objectType = 1 and g.name in ('CashResources')) or (g.objectType = 2 and g.name in ('Cash', 'DocCashIncome', 'DocCashExpense', 'CashDocJourn', 'RegCash', 'RegMoney')));
-- A grant without viewing leaves the item hidden.
insert into tbRoleGUIObject (role_id, guiObject_id, canView, canInsert, canEdit, canDelete, canMarkAsDeleted, canDoActions)
  select r.id, g.id, 0, 1, 0, 0, 0, 0 from tbRole r, tbGUIObject g
  where r.name = 'Оператор' and g.objectType = 2 and g.name = 'DocSale';

-- ---- The user action log: commands of the past days ---------------------------
insert into tbUserActionLog (dt, userActionType_id, sys_user_id, userActionResult_id, amount, descr, err, terminal_id, vm_id)
  select dateadd(-50 hour to zxDemoNow()), 1032, u.id, 1, 50, 'addVmCredit(31; 50; 0; ''demo-1'')', null, null, 31
  from tbUser u where u.login = 'ivanov';
insert into tbUserActionLog (dt, userActionType_id, sys_user_id, userActionResult_id, amount, descr, err, terminal_id, vm_id)
  select dateadd(-49 hour to zxDemoNow()), 1008, u.id, 1, null, 'rebootTerminal(302)', null, 302, null
  from tbUser u where u.login = 'Admin';
insert into tbUserActionLog (dt, userActionType_id, sys_user_id, userActionResult_id, amount, descr, err, terminal_id, vm_id)
  select dateadd(-30 hour to zxDemoNow()), 1028, u.id, 2, null, 'resetVmError(35)',
    'Терминал 305 автомата 35 не на связи.', null, 35
  from tbUser u where u.login = 'ivanov';
insert into tbUserActionLog (dt, userActionType_id, sys_user_id, userActionResult_id, amount, descr, err, terminal_id, vm_id)
  select dateadd(-26 hour to zxDemoNow()), 1073, u.id, 1, 100, 'dispenseVmCash(32; 100)', null, null, 32
  from tbUser u where u.login = 'Admin';
insert into tbUserActionLog (dt, userActionType_id, sys_user_id, userActionResult_id, amount, descr, err, terminal_id, vm_id)
  select dateadd(-5 hour to zxDemoNow()), 1074, u.id, 1, null, 'blockVm(33)', null, null, 33
  from tbUser u where u.login = 'smirnov';

-- Users, roles and staff keep their change history; the roles' history was
-- cleaned once.
update tbTable set hasHistoryTable = 1 where name in ('tbUser', 'tbRole', 'tbEmployee');
update tbTable set historyCleaningTm = dateadd(-90 day to cast(zxDemoDay(0) as timestamp)) where name = 'tbRole';
