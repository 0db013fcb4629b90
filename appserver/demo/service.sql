-- What the machines hold. Three machines have service documents with their
-- cells and containers; the registers carry what the server's posting rule
-- made of the visits (at the end of this script), so that the rests differ
-- from the volumes the documents set: ТА-32 sold from its cells since
-- loading, ТА-31 used up coffee.

update tbDocVmService set firm_id = 1 where vm_id <> 39;
update tbDocVmService set firm_id = 2 where vm_id = 39;
update tbDocVmService set employee_id = 2 where id in (1, 2, 3, 4, 30, 31);
update tbDocVmService set employee_id = 4 where id in (5, 32, 33, 34, 35);
update tbDocVmService set note = 'Монетоприёмник чистили.', changegiver_old = 1200, coin = 850, cash_out = 600,
    changegiver_new = 1400, collected_amount = 2350
  where id = 2;

-- ТА-32 Снеки (last document 31): cells 1, 2, 12 and 14; its lists mark 1 and
-- 12 expired, 12 also stale, and 14 blocked, cell 2 none.
update tbVM set expired_snack_cells = '1, 12', not_fresh_snack_cells = '12' where id = 32;
insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, new_nomenclature_id, snack_volume, fact_volume,
    new_normal_price, new_price1_price, new_price2_price, new_card_price, new_card2_price)
  values (31, 1, 1, 14, 10, 10, 45, 40, 40, 0, 35);
insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, new_nomenclature_id, snack_volume, fact_volume,
    new_normal_price, new_card_price)
  values (31, 2, 1, 15, 10, 9, 55, 50);
insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, new_nomenclature_id, snack_volume, fact_volume,
    new_normal_price, new_card_price)
  values (31, 12, 1, 12, 8, 8, 60, 0);
insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, new_nomenclature_id, snack_volume, fact_volume,
    new_normal_price)
  values (31, 14, 1, 14, 10, 10, 45);
-- A cell switched off keeps its line but is not shown.
insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, disconnected, new_nomenclature_id, snack_volume)
  values (31, 15, 1, 1, 15, 6);

-- ТА-33 Вода (last document 4): the cells its lists name.
insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, new_nomenclature_id, snack_volume, new_normal_price)
  values (4, 21, 1, 12, 12, 60);
insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, new_nomenclature_id, snack_volume, new_normal_price)
  values (4, 22, 1, 12, 12, 60);
insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, new_nomenclature_id, snack_volume, new_normal_price)
  values (4, 35, 1, 13, 8, 75);

-- ТА-31 Кофе (last document 2): drinks mixed from three containers: beans,
-- tea and milk powder.
insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, new_nomenclature_id, new_normal_price, new_card_price,
    bev_new_container_1, bev_new_container_2)
  values (2, 1, 0, 10, 70, 65, 8, 0);
insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, new_nomenclature_id, new_normal_price, new_card_price,
    bev_new_container_1, bev_new_container_3)
  values (2, 2, 0, 10, 90, 85, 8, 10);
insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, new_nomenclature_id, new_normal_price,
    bev_new_container_2)
  values (2, 3, 0, 11, 50, 1);
insert into tbDocVMServiceFiller (docVMService_id, container_no, new_containerType_id, new_nomenclature_id,
    new_gram_receipt, volume, min_volume)
  values (2, 1, 1, 17, 1, 2000, 500);
insert into tbDocVMServiceFiller (docVMService_id, container_no, new_containerType_id, new_nomenclature_id,
    new_gram_receipt, volume, min_volume)
  values (2, 2, null, 11, 0, 200, 100);
insert into tbDocVMServiceFiller (docVMService_id, container_no, new_containerType_id, new_nomenclature_id,
    new_gram_receipt, volume, min_volume)
  values (2, 3, 2, 6037, 1, 1000, null);

-- Where the machines stood: placed long ago; ТА-37 was placed at the
-- business centre and taken back to the warehouse a month ago.
insert into tbDocVMPlacing (isActual, docNo, docDt, vm_id, point_id, location)
  values (1, 'УС-000011', dateadd(-400 day to zxDemoNow()), 31, 72, '1 этаж, у входа');
insert into tbDocVMPlacing (isActual, docNo, docDt, vm_id, point_id, location)
  values (1, 'УС-000012', dateadd(-400 day to zxDemoNow()), 32, 72, '2 этаж, фуд-корт');
insert into tbDocVMPlacing (isActual, docNo, docDt, vm_id, point_id, location)
  values (1, 'УС-000014', dateadd(-380 day to zxDemoNow()), 33, 73, 'Зал ожидания');
insert into tbDocVMPlacing (isActual, docNo, docDt, vm_id, point_id, location)
  values (1, 'УС-000015', dateadd(-300 day to zxDemoNow()), 35, 73, 'Зал ожидания, 2 этаж');
insert into tbDocVMPlacing (isActual, docNo, docDt, vm_id, point_id, location)
  values (1, 'УС-000016', dateadd(-200 day to zxDemoNow()), 36, 73, 'У касс');
insert into tbDocVMPlacing (isActual, docNo, docDt, vm_id, point_id, location)
  values (1, 'УС-000017', dateadd(-250 day to zxDemoNow()), 39, 74, 'Главный корпус, холл');
insert into tbDocVMPlacing (isActual, docNo, docDt, vm_id, point_id, location)
  values (1, 'УС-000009', dateadd(-500 day to zxDemoNow()), 37, 72, '3 этаж, у лифтов');
insert into tbDocVMRemoval (isActual, docNo, docDt, vm_id, warehouse_id, note, firm_id)
  values (1, 'СН-000004', dateadd(-30 day to zxDemoNow()), 37, 1, 'Снят: точка закрыла этаж на ремонт.',
    (select firm_id from tbVM where id = 37));
-- A placing drafted but never posted does not count.
insert into tbDocVMPlacing (isActual, docNo, docDt, vm_id, point_id, location)
  values (0, 'УС-000018', dateadd(-2 day to zxDemoNow()), 37, 73, 'Зал ожидания');
-- The snack machine by the lifts came with the first two; the one at the
-- turnstiles was moved there from the business centre.
insert into tbDocVMPlacing (isActual, docNo, docDt, vm_id, point_id, location)
  values (1, 'УС-000013', dateadd(-400 day to zxDemoNow()), 34, 72, '3 этаж, у лифтов');
insert into tbDocVMPlacing (isActual, docNo, docDt, vm_id, point_id, location, note)
  values (1, 'УС-000019', dateadd(-420 day to zxDemoNow()), 61, 72, '1 этаж, у входа', 'Временно, до ремонта проходной.');
insert into tbDocVMPlacing (isActual, docNo, docDt, vm_id, point_id, location)
  values (1, 'УС-000020', dateadd(-360 day to zxDemoNow()), 61, 73, 'У турникетов');
-- Each placing on behalf of the machine's firm.
update tbDocVMPlacing p set p.firm_id = (select v.firm_id from tbVM v where v.id = p.vm_id);
-- Placings are numbered on from the demo's own numbers.
insert into tbNumerator (name, prefix, postfix, numberLength, periodicity_id)
  values ('Установки ТА', 'УС-', null, 6, 1);
insert into tbNumeratorCounter (numerator_id, periodStart, lastNo)
  select id, '1900-01-01', 20 from tbNumerator where name = 'Установки ТА';
update tbTable set numerator_id = (select id from tbNumerator where name = 'Установки ТА')
  where name = 'tbDocVMPlacing';

insert into tbServiceWorkType (id, name) values (1, 'Ремонт');
insert into tbServiceWorkType (id, name) values (2, 'Профилактика');
insert into tbServiceWorkType (id, name) values (3, 'Установка');
insert into tbDocServiceRequest (isActual, docNo, docDt, firm_id, orderStatus_id, deadLine, serviceWorkType_id,
    workDescr, employee_id, vm_id, isDeparture, point_id, address, phone, person, spare_amount, job_amount, amount)
  values (1, 'СЗ-000031', dateadd(-1 day to zxDemoNow()), 1, 2, dateadd(1 day to zxDemoNow()), 1,
    'Заменить мотор ячейки 14', 5, 32, 1, 72, '125009, Москва г, Тверская ул, дом 7', '+7 495 100-20-30',
    'Администратор БЦ Ольга', 1800, 1500, 3300);
insert into tbDocServiceRequest (isActual, docNo, docDt, execDt, firm_id, orderStatus_id, serviceWorkType_id,
    workDescr, employee_id, vm_id, isDeparture, job_amount, amount)
  values (1, 'СЗ-000027', dateadd(-12 day to zxDemoNow()), dateadd(-11 day to zxDemoNow()), 1, 3, 2,
    'Чистка кофемолки и бойлера', 2, 31, 0, 900, 900);
insert into tbDocServiceRequest (isActual, docNo, docDt, firm_id, orderStatus_id, serviceWorkType_id, workDescr,
    vm_id, note)
  values (0, 'СЗ-000032', zxDemoNow(), 1, 1, 1, 'Не принимает купюры', 31, 'Со слов администратора');

-- Requests go to the service department or to the department that maintains
-- the machines; the mechanics' jobs take their standard hours, some longer or
-- shorter on the coffee machine (Kikko Max) and on the snack machine (Food Box).
update tbDepartment set isService = 1 where id = 1;
insert into tbDepartment (id, name, isMaintenance) values (3, 'Отдел обслуживания ТА', 1);
insert into tbEmployee (id, name, department_id) values (7, 'Волков Андрей Николаевич', 3);
insert into tbEmployee (id, name, department_id) values (8, 'Зайцев Дмитрий Сергеевич', 3);
update tbDepartment set chief_employee_id = 7 where id = 3;

insert into tbServiceJob (id, name, standardHours) values (1, 'Диагностика', 0.5);
insert into tbServiceJob (id, name, standardHours) values (2, 'Замена мотора спирали', 1);
insert into tbServiceJob (id, name, standardHours) values (3, 'Чистка кофемолки', 1.5);
insert into tbServiceJob (id, name, standardHours) values (4, 'Декальцинация бойлера', 2);
insert into tbServiceJob (id, name, standardHours) values (5, 'Замена купюроприёмника', 1);
insert into tbServiceJob (id, name, standardHours) values (6, 'Настройка платёжной системы', 0.75);
insert into tbServiceJobVmModel (serviceJob_id, vmModel_id, standardHours) values (1, 5, 0.75);
insert into tbServiceJobVmModel (serviceJob_id, vmModel_id, standardHours) values (3, 5, 1.25);
insert into tbServiceJobVmModel (serviceJob_id, vmModel_id, standardHours) values (4, 5, 2.5);
insert into tbServiceJobVmModel (serviceJob_id, vmModel_id, standardHours) values (2, 6, 1.5);
insert into tbServiceJobVmModel (serviceJob_id, vmModel_id, standardHours) values (5, 6, 1.25);

-- Spare parts: the motor and the filter have a retail price, the new drop
-- sensor none yet.
insert into tbNomenclature (id, parent_id, isFolder, name) values (50, null, 1, 'Запчасти');
insert into tbNomenclature (id, parent_id, isFolder, name, marking, base_okei_id) values (51, 50, 0, 'Мотор спирали', 'ЗЧ-001', 1);
insert into tbNomenclature (id, parent_id, isFolder, name, marking, base_okei_id) values (52, 50, 0, 'Датчик падения товара', 'ЗЧ-002', 1);
insert into tbNomenclature (id, parent_id, isFolder, name, marking, base_okei_id) values (53, 50, 0, 'Фильтр для воды', 'ЗЧ-003', 1);
insert into tbNomenclaturePrice (nomenclature_id, priceType_id, okei_id, dt, currency_id, price)
  values (51, 1, 1, zxDemoDay(-90), 1, 1750);
insert into tbNomenclaturePrice (nomenclature_id, priceType_id, okei_id, dt, currency_id, price)
  values (51, 1, 1, zxDemoDay(-5), 1, 1800);
insert into tbNomenclaturePrice (nomenclature_id, priceType_id, okei_id, dt, currency_id, price)
  values (53, 1, 1, zxDemoDay(-90), 1, 450);

-- The coffee machine's cleaning was done with a new filter; the snack
-- machine's motor is to be changed on a visit, but the drop sensor it also
-- needs has no price yet; the note about the bill acceptor is new.
update tbDocServiceRequest set vmModel_id = 5, serialNumber = 'SN-0031', department_id = 1,
    deadLine = dateadd(-10 day to zxDemoNow())
  where docNo = 'СЗ-000027';
update tbDocServiceRequest set vmModel_id = 6, serialNumber = 'SN-0032', department_id = 1,
    business_hours = (select timetable from tbPoint where id = 72)
  where docNo = 'СЗ-000031';
update tbDocServiceRequest set vmModel_id = 5, serialNumber = 'SN-0031', deadLine = dateadd(3 day to zxDemoNow())
  where docNo = 'СЗ-000032';
insert into tbDocServiceRequestSpare (docServiceRequest_id, nomenclature_id, quantity, okei_id, coeff, employee_id, execDt)
  select id, 53, 1, 1, 1, 2, execDt from tbDocServiceRequest where docNo = 'СЗ-000027';
insert into tbDocServiceRequestJob (docServiceRequest_id, serviceJob_id, standardHours, price, amount, employee_id, execDt)
  select id, 3, 1.25, 600, 750, 2, execDt from tbDocServiceRequest where docNo = 'СЗ-000027';
insert into tbDocServiceRequestJob (docServiceRequest_id, serviceJob_id, standardHours, price, amount, employee_id, execDt)
  select id, 4, 2.5, 600, 1500, 2, execDt from tbDocServiceRequest where docNo = 'СЗ-000027';
insert into tbDocServiceRequestSpare (docServiceRequest_id, nomenclature_id, quantity, okei_id, coeff, employee_id)
  select id, 51, 1, 1, 1, 5 from tbDocServiceRequest where docNo = 'СЗ-000031';
insert into tbDocServiceRequestSpare (docServiceRequest_id, nomenclature_id, quantity, okei_id, coeff, employee_id)
  select id, 52, 2, 1, 1, 5 from tbDocServiceRequest where docNo = 'СЗ-000031';
insert into tbDocServiceRequestJob (docServiceRequest_id, serviceJob_id, standardHours, price, amount, employee_id)
  select id, 2, 1.5, 800, 1200, 5 from tbDocServiceRequest where docNo = 'СЗ-000031';

insert into tbNumerator (name, prefix, postfix, numberLength, periodicity_id)
  values ('Сервисные заявки', 'СЗ-', null, 6, 1);
insert into tbNumeratorCounter (numerator_id, periodStart, lastNo)
  select id, '1900-01-01', 32 from tbNumerator where name = 'Сервисные заявки';
update tbTable set numerator_id = (select id from tbNumerator where name = 'Сервисные заявки')
  where name = 'tbDocServiceRequest';

set term ^ ;
execute block as
  declare t integer;
  declare d integer;
begin
  select id from tbTable where name = 'tbDocServiceRequest' into :t;
  for select id from tbDocServiceRequest order by docDt, id into :d do
    execute procedure ZX_POST_DOCUMENT(:t, :d);
end^
set term ; ^

update tbVMSettings set isDefault = 1 where id = 1;

-- The operators read the audit files and the cards of them.
insert into tbGUIObject (objectType, name, caption, iconID) select 3, 'VMAudit', 'Файлы аудита ТА', 0 from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 3 and name = 'VMAudit');
insert into tbGUIObject (objectType, name, caption, iconID, parent_id)
  select 3, 'VMAuditCard', 'Файл аудита ...', 0, id from tbGUIObject g where objectType = 3 and name = 'VMAudit'
    and not exists (select 1 from tbGUIObject where objectType = 3 and name = 'VMAuditCard');
insert into tbRoleGUIObject (role_id, guiObject_id, canView, canInsert, canEdit, canDelete, canMarkAsDeleted, canDoActions)
  select r.id, g.id, 1, 0, 0, 0, 0, 1 from tbRole r, tbGUIObject g
  where r.name = 'Оператор' and g.objectType = 3 and g.name in ('VMAudit', 'VMAuditCard')
    and not exists (select 1 from tbRoleGUIObject x where x.role_id = r.id and x.guiObject_id = g.id);

-- The operators keep the visits: they open the list, create and edit the cards.
insert into tbGUIObject (objectType, name, caption, iconID) select 3, 'DocVMService', 'Обслуживания ТА', 45
  from rdb$database where not exists (select 1 from tbGUIObject where objectType = 3 and name = 'DocVMService');
insert into tbGUIObject (objectType, name, caption, iconID, parent_id)
  select 3, 'DocVMServiceCard', 'Обслуживание ТА ...', 45, id from tbGUIObject g
  where objectType = 3 and name = 'DocVMService'
    and not exists (select 1 from tbGUIObject where objectType = 3 and name = 'DocVMServiceCard');
insert into tbRoleGUIObject (role_id, guiObject_id, canView, canInsert, canEdit, canDelete, canMarkAsDeleted, canDoActions)
  select r.id, g.id, 1, 1, 1, 0, 0, 1 from tbRole r, tbGUIObject g
  where r.name = 'Оператор' and g.objectType = 3 and g.name in ('DocVMService', 'DocVMServiceCard')
    and not exists (select 1 from tbRoleGUIObject x where x.role_id = r.id and x.guiObject_id = g.id);

-- The visits' money and prices: roubles at rate 1, goods taken in at the
-- retail prices; the placing the machine stood at on the day of the visit.
update tbDocVmService set old_currency_id = 1, old_currencyRate = 1, new_currency_id = 1, new_currencyRate = 1,
    posting_priceType_id = 1, hasRecycler = 0, CA1002_not_in_CA307 = 0, loadingIsNotChecked = 0;
update tbDocVmService set token_price = 50 where vm_id in (31, 35);
update tbDocVmService set maintenance_time = 25 where vmServiceKind_id in (2, 3);
update tbDocVmService d set docVmPlacing_id = (select first 1 p.id from tbDocVMPlacing p
    where p.vm_id = d.vm_id and p.isActual = 1 and p.isDeleted = 0 and p.docDt <= d.docDt order by p.docDt desc);
update tbDocVmService set collected_safe = 2350, operator_note = 'Купюроприёмник заедает на сотенных.'
  where id = 2;

-- The collection of ТА-31 was handed in at the office cash desk; a second
-- order for it was drafted by mistake and never posted.
insert into tbDocCashIncome (isActual, docNo, docDt, firm_id, base_docJourn_id, cash_id, cashIncomeKind_id,
    cashFlowType_id, employee_id, amount, currency_id, currencyRate, note)
  select 1, 'ПКО-000041', d.docDt + 0.1, d.firm_id, t.id || '-' || d.id, 2, 3, 1, d.employee_id, 2350, 1, 1,
      'Инкассация ТА-31'
  from tbDocVmService d cross join tbTable t where d.id = 2 and t.name = 'tbDocVmService';
insert into tbDocCashIncome (isActual, docNo, docDt, firm_id, base_docJourn_id, cash_id, cashIncomeKind_id,
    cashFlowType_id, employee_id, amount, currency_id, currencyRate, note)
  select 0, 'ПКО-000042', d.docDt + 0.2, d.firm_id, t.id || '-' || d.id, 2, 3, 1, d.employee_id, 2350, 1, 1,
      'Черновик, введён повторно'
  from tbDocVmService d cross join tbTable t where d.id = 2 and t.name = 'tbDocVmService';

-- Three months of weekly visits to five machines before the recent ones: the
-- coffee machine on MDB (31), the snack machine with its expiry lists (32),
-- the water machine on EVA-DTS (33), the Talento coffee machine (35) and the
-- payment module of the parcel locker (36). They were typed in from the paper
-- visit sheets after the recent ones, so their numbers follow on. Each visit
-- is posted by the server's rule as it is written, in date order, and the
-- registers hold only what the rule moved. The counters run on from visit to
-- visit (the old reading is the last one plus the test vends made after it),
-- 33's wrap at 10^9 and 31's at 2^24; money is collected every other visit,
-- goods loaded in dated batches, drinks mixed by gram recipes. The last of
-- the weekly visits takes everything out of the machines before the recent
-- loadings. 36's visit of week 6 keeps no money; 35's visit of week 8 has a
-- container numbered 0 and fails to post, that of week 10 was never posted.
set term ^ ;
execute block as
  declare t integer;
  declare m integer;
  declare w integer;
  declare c integer;
  declare num integer;
  declare d integer;
  declare prev integer;
  declare dt timestamp;
  declare kind integer;
  declare actual smallint;
  declare coll smallint;
  declare goods smallint;
  declare drinks smallint;
  declare keep_last integer;
  declare keep_loading integer;
  declare nmk integer;
  declare price numeric(15, 2);
  declare wrap bigint;
  declare cnt_old bigint;
  declare cnt_new bigint;
  declare tst integer;
  declare qty integer;
  declare amount numeric(18, 2);
  declare cash_old numeric(18, 2);
  declare rest numeric(18, 6);
  declare used numeric(18, 6);
  declare batch1 varchar(20);
  declare batch2 varchar(20);
  declare keeping date;
  declare stacker numeric(18, 2);
  declare changegiver numeric(18, 2);
  declare recycler numeric(18, 2);
begin
  select id from tbTable where name = 'tbDocVmService' into :t;
  num = 114;
  for select id, last_docVMService_id, loading_docVmService_id from tbVM where id in (31, 32, 33, 35, 36)
        order by id
        into :m, :keep_last, :keep_loading
  do
  begin
    goods = iif(m in (32, 33), 1, 0);
    drinks = iif(m in (31, 35), 1, 0);
    wrap = decode(m, 31, 16777216, 1000000000);
    prev = null;
    cash_old = 150000 + m * 1000;
    w = 0;
    while (w <= 12) do
    begin
      dt = cast(zxDemoDay(0) as timestamp) - (28 + 7 * (12 - w)) + (9 + (m - 31) * 0.5) / 24.0000;
      coll = iif(mod(w, 2) = 1 or w = 12, 1, 0);
      kind = iif(m = 36, iif(w = 6, 5, iif(coll = 1, 3, 1)), iif(coll = 1, 4, 2));
      actual = iif(m = 35 and w = 10, 0, 1);
      num = num + 1;
      insert into tbDocVmService (vm_id, firm_id, employee_id, docNo, docDt, isActual, vmServiceKind_id,
          prev_docVMService_id, old_currency_id, old_currencyRate, new_currency_id, new_currencyRate,
          posting_priceType_id, hasRecycler, CA1002_not_in_CA307, loadingIsNotChecked, maintenance_time,
          token_price, decimalPointPosition)
        values (:m, 1, iif(:m in (31, 32), 2, 4), 'ОБ-' || lpad(cast(:num as varchar(6)), 6, '0'), :dt, :actual, :kind, :prev, 1, 1, 1,
          1, 1, iif(:m = 36, 1, 0), 0, 0, iif(:kind in (2, 4), 25, 10), iif(:m in (31, 35), 50, null), 2)
        returning id into :d;

      -- Cells: three of each machine, the counters of the previous visit
      -- carried on; the first visit finds them empty and loads them.
      c = 1;
      while (c <= 3 and m <> 36) do
      begin
        nmk = iif(goods = 1, decode(m * 10 + c, 321, 14, 322, 15, 323, 12, 331, 12, 332, 12, 13),
          iif(c = 3, 11, 10));
        price = iif(goods = 1, decode(m * 10 + c, 321, 45, 322, 55, 323, 60, 331, 60, 332, 60, 75),
          decode(c, 1, 70, 2, 90, 50));
        cnt_old = null;
        select s.normal_new + coalesce(s.normal_tst, 0) from tbDocVMServiceSale s
          where s.docVMService_id = :prev and s.cell = iif(:goods = 1, decode(:m * 10 + :c, 321, 1, 322, 2, 323, 12,
            331, 21, 332, 22, 35), :c)
          into :cnt_old;
        if (cnt_old is null) then
          cnt_old = iif(c = 1, wrap - iif(m = 31, 30, 20), 1000 * c);
        if (cnt_old >= wrap) then
          cnt_old = cnt_old - wrap;
        qty = iif(w = 0, 0, mod(w * 7 + c * 3 + m, 6) + 2);
        tst = iif(mod(w, 5) = 4, 1, 0);
        cnt_new = cnt_old + qty;
        if (cnt_new >= wrap) then
          cnt_new = cnt_new - wrap;
        if (goods = 1) then
        begin
          rest = null;
          select sum(coalesce(quantity_in, 0) - coalesce(quantity_out, 0)) from tbRegVMGoods
            where vm_id = :m and productType_id = 1
              and cell_container = decode(:m * 10 + :c, 321, 1, 322, 2, 323, 12, 331, 21, 332, 22, 35)
            into :rest;
          rest = coalesce(rest, 0) - qty;
          keeping = cast(dt as date) + 60 + c;
          batch1 = null;
          batch2 = null;
          if (w = 0) then
            batch1 = '10' || ascii_char(9) || lpad(extract(day from keeping), 2, '0')
              || lpad(extract(month from keeping), 2, '0') || extract(year from keeping);
          else if (w < 12 and qty >= 4) then
          begin
            -- the first batch from the older delivery
            batch1 = (qty - 2) || ascii_char(9) || lpad(extract(day from keeping - 14), 2, '0')
              || lpad(extract(month from keeping - 14), 2, '0') || extract(year from keeping - 14) || ascii_char(13);
            batch2 = '2' || ascii_char(9) || lpad(extract(day from keeping), 2, '0')
              || lpad(extract(month from keeping), 2, '0') || extract(year from keeping);
          end
          else if (w < 12) then
            batch1 = qty || ascii_char(9) || lpad(extract(day from keeping), 2, '0')
              || lpad(extract(month from keeping), 2, '0') || extract(year from keeping);
          insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, nomenclature_id, new_nomenclature_id,
              snack_volume, fact_volume, normal_old, normal_new, normal_quantity, normal_price, normal_tst,
              new_normal_price, total_quantity, sale_total_amount, snack_in_quantity, snack_in_keepingTimes,
              snack_out_quantity)
            values (:d, decode(:m * 10 + :c, 321, 1, 322, 2, 323, 12, 331, 21, 332, 22, 35), 1,
              iif(:w = 0, null, :nmk), iif(:w = 12, null, :nmk), 10, iif(:w = 0, 0, 10 - :qty),
              :cnt_old, :cnt_new, :qty, :price, :tst, :price, :qty, :qty * :price,
              iif(:w = 12, null, iif(:w = 0, 10, :qty)), iif(:w = 12, null, coalesce(:batch1, '') || coalesce(:batch2, '')),
              iif(:w = 12 and :rest > 0, :rest, null));
        end
        else
          -- espresso: 8 g of beans; cappuccino: 8 g of beans and 10 g of
          -- milk powder; tea: one bag
          insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, nomenclature_id, new_nomenclature_id,
              normal_old, normal_new, normal_quantity, normal_price, normal_tst, new_normal_price, total_quantity,
              sale_total_amount, bev_container_1, bev_container_2, bev_container_3, bev_new_container_1,
              bev_new_container_2, bev_new_container_3)
            values (:d, :c, 0, :nmk, :nmk, :cnt_old, :cnt_new, :qty, :price, :tst, :price, :qty, :qty * :price,
              iif(:c < 3, 8, null), iif(:c = 3, 1, null), iif(:c = 2, 10, null), iif(:c < 3, 8, null),
              iif(:c = 3, 1, null), iif(:c = 2, 10, null));
        c = c + 1;
      end

      -- Containers of the coffee machines: filled on the first visit for the
      -- whole season, emptied on the last.
      c = 1;
      while (c <= 3 and drinks = 1) do
      begin
        nmk = decode(c, 1, 17, 2, 11, 6037);
        used = null;
        select sum(coalesce(decode(:c, 1, bev_container_1, 2, bev_container_2, bev_container_3), 0)
                 * coalesce(total_quantity, 0))
          from tbDocVMServiceSale where docVMService_id = :d and isSnack = 0
          into :used;
        rest = null;
        select sum(coalesce(quantity_in, 0) - coalesce(quantity_out, 0)) from tbRegVMGoods
          where vm_id = :m and productType_id = 2 and cell_container = :c
          into :rest;
        -- The register counts packs; a recipe in grams weighs them.
        rest = coalesce(rest, 0) * iif(:c = 2, 1, (select base_weight from tbNomenclature where id = :nmk) * 1000)
          - coalesce(used, 0);
        insert into tbDocVMServiceFiller (docVMService_id, container_no, containerType_id, nomenclature_id,
            gram_receipt, new_containerType_id, new_nomenclature_id, new_gram_receipt, volume, min_volume,
            in_quantity, in_coeff, out_quantity)
          values (:d, :c, iif(:w = 0, null, decode(:c, 1, 1, 3, 2, null)), iif(:w = 0, null, :nmk),
            iif(:c = 2, 0, 1), iif(:w = 12, null, decode(:c, 1, 1, 3, 2, null)), iif(:w = 12, null, :nmk),
            iif(:c = 2, 0, 1), decode(:c, 1, 3000, 2, 200, 2000), decode(:c, 1, 500, 2, 40, 300),
            iif(:w = 0, decode(:c, 1, 3, 2, 200, 10), null), iif(:w = 0, 1, null),
            iif(:w = 12 and :rest > 0, :rest, null));
        c = c + 1;
      end
      if (m = 35 and w = 8) then
        insert into tbDocVMServiceFiller (docVMService_id, container_no, new_nomenclature_id, new_gram_receipt,
            in_quantity, in_coeff)
          values (:d, 0, 10, 1, 1, 1);

      -- Money: the notes to the stacker, what is short of a whole 50 in coins
      -- to the coin changer; the payment module's recycler takes it all. A
      -- collection empties them.
      amount = null;
      select sum(sale_total_amount) from tbDocVMServiceSale where docVMService_id = :d into :amount;
      if (m = 36) then
        amount = iif(w = 6, 0, 900 + 150 * mod(w * 5, 7));
      amount = coalesce(amount, 0);
      stacker = null;
      changegiver = null;
      recycler = null;
      select sum(iif(vmCashStorage_id = 3, coalesce(amount_in, 0) - coalesce(amount_out, 0), 0)),
             sum(iif(vmCashStorage_id = 2, coalesce(amount_in, 0) - coalesce(amount_out, 0), 0)),
             sum(iif(vmCashStorage_id = 4, coalesce(amount_in, 0) - coalesce(amount_out, 0), 0))
        from tbRegVMCash where vm_id = :m and docDt < :dt
        into :stacker, :changegiver, :recycler;
      stacker = coalesce(stacker, 0) + iif(m = 36, 0, amount - mod(amount, 50));
      changegiver = coalesce(changegiver, 0) + iif(m = 36, 0, mod(amount, 50));
      recycler = coalesce(recycler, 0) + iif(m = 36, amount, 0);
      update tbDocVmService set cash_in_old = iif(:m = 36, null, :cash_old),
          cash_in_new = iif(:m = 36, null, :cash_old + :amount), cash_in = iif(:m = 36, null, :amount),
          recycler_in_old = iif(:m = 36, :cash_old, null), recycler_in_new = iif(:m = 36, :cash_old + :amount, null),
          recycler_in = iif(:m = 36, :amount, null),
          banknote = iif(:m = 36, null, :amount - mod(:amount, 50)), coin = iif(:m = 36, null, mod(:amount, 50)),
          collected_stacker = iif(:coll = 1 and :kind <> 5 and :m <> 36, :stacker, null),
          collected_changegiver = iif(:coll = 1 and :kind <> 5 and :m <> 36, :changegiver, null),
          collected_recycler = iif(:coll = 1 and :kind <> 5 and :m = 36, :recycler, null),
          collected_amount = iif(:coll = 1 and :kind <> 5, :stacker + :changegiver + :recycler, null)
        where id = :d;
      cash_old = cash_old + amount;
      execute procedure ZX_POST_DOCUMENT(:t, :d);
      prev = d;
      w = w + 1;
    end
    -- The recent visits stay the machine's last visit and loading.
    update tbVM set last_docVMService_id = :keep_last, loading_docVmService_id = :keep_loading where id = :m;
  end
end^
set term ; ^

-- Visits are numbered on from the demo's own numbers.
insert into tbNumerator (name, prefix, postfix, numberLength, periodicity_id)
  values ('Обслуживания ТА', 'ОБ-', null, 6, 1);
insert into tbNumeratorCounter (numerator_id, periodStart, lastNo)
  select id, '1900-01-01', 179 from tbNumerator where name = 'Обслуживания ТА';
update tbTable set numerator_id = (select id from tbNumerator where name = 'Обслуживания ТА')
  where name = 'tbDocVmService';

-- The recent visits as the posting rule sees them: the loadings' cells and
-- containers, the sales the audits counted, and the money each visit found,
-- loaded or took away. Sales an audit counted without a cell stay on a line
-- of cell 0, so that the documents keep their totals. Then every recent
-- visit is posted by the rule in date order, after the weekly ones: the
-- registers hold only what the rule moved.
-- ТА-31: the loading fills the three containers, the audit of the next day
-- counts drinks mixed from them.
insert into tbDocVMServiceFiller (docVMService_id, container_no, new_containerType_id, new_nomenclature_id,
    new_gram_receipt, volume, min_volume, in_quantity, in_coeff)
  values (1, 1, 1, 17, 1, 3000, 500, 2, 1);
insert into tbDocVMServiceFiller (docVMService_id, container_no, new_nomenclature_id, new_gram_receipt, volume,
    min_volume, in_quantity, in_coeff)
  values (1, 2, 11, 0, 200, 40, 200, 1);
insert into tbDocVMServiceFiller (docVMService_id, container_no, new_containerType_id, new_nomenclature_id,
    new_gram_receipt, volume, min_volume, in_quantity, in_coeff)
  values (1, 3, 2, 6037, 1, 2000, 300, 5, 1);
insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, nomenclature_id, new_nomenclature_id, normal_quantity,
    normal_price, new_normal_price, total_quantity, sale_total_amount, bev_container_1, bev_new_container_1)
  values (21, 1, 0, 10, 10, 20, 70, 70, 20, 1400, 8, 8);
insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, nomenclature_id, new_nomenclature_id, normal_quantity,
    normal_price, new_normal_price, total_quantity, sale_total_amount, bev_container_1, bev_container_3,
    bev_new_container_1, bev_new_container_3)
  values (21, 2, 0, 10, 10, 10, 90, 90, 10, 900, 8, 10, 8, 10);
insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, nomenclature_id, new_nomenclature_id, normal_quantity,
    normal_price, new_normal_price, total_quantity, sale_total_amount, bev_container_2, bev_new_container_2)
  values (21, 3, 0, 11, 11, 7, 50, 50, 7, 350, 1, 1);
insert into tbDocVMServiceFiller (docVMService_id, container_no, containerType_id, nomenclature_id, gram_receipt,
    new_containerType_id, new_nomenclature_id, new_gram_receipt, volume, min_volume)
  values (21, 1, 1, 17, 1, 1, 17, 1, 3000, 500);
insert into tbDocVMServiceFiller (docVMService_id, container_no, nomenclature_id, gram_receipt, new_nomenclature_id,
    new_gram_receipt, volume, min_volume)
  values (21, 2, 11, 0, 11, 0, 200, 40);
insert into tbDocVMServiceFiller (docVMService_id, container_no, containerType_id, nomenclature_id, gram_receipt,
    new_containerType_id, new_nomenclature_id, new_gram_receipt, volume, min_volume)
  values (21, 3, 2, 6037, 1, 2, 6037, 1, 2000, 300);
update tbDocVmService set total_quantity = 37, sale_total_amount = 2650 where id = 21;
-- ТА-32: the loading fills four cells; the audits sell from them.
insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, new_nomenclature_id, snack_volume, fact_volume,
    new_normal_price, snack_in_quantity)
  values (3, 1, 1, 14, 10, 0, 45, 10);
insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, new_nomenclature_id, snack_volume, fact_volume,
    new_normal_price, snack_in_quantity)
  values (3, 2, 1, 15, 10, 0, 55, 10);
insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, new_nomenclature_id, snack_volume, fact_volume,
    new_normal_price, snack_in_quantity)
  values (3, 12, 1, 12, 8, 0, 60, 8);
insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, new_nomenclature_id, snack_volume, fact_volume,
    new_normal_price, snack_in_quantity)
  values (3, 14, 1, 14, 10, 0, 45, 10);
insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, nomenclature_id, new_nomenclature_id, snack_volume,
    normal_quantity, normal_price, new_normal_price, total_quantity, sale_total_amount)
  values (30, 1, 1, 14, 14, 10, 3, 45, 45, 3, 135);
insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, nomenclature_id, new_nomenclature_id, snack_volume,
    normal_quantity, normal_price, new_normal_price, total_quantity, sale_total_amount)
  values (30, 2, 1, 15, 15, 10, 10, 55, 55, 10, 550);
update tbDocVMServiceSale set nomenclature_id = new_nomenclature_id, normal_quantity = 1, normal_price = 45,
    total_quantity = 1, sale_total_amount = 45
  where docVMService_id = 31 and cell = 1;
update tbDocVMServiceSale set nomenclature_id = new_nomenclature_id, normal_quantity = 1, normal_price = 60,
    total_quantity = 1, sale_total_amount = 60
  where docVMService_id = 31 and cell = 12;
update tbDocVMServiceSale set nomenclature_id = new_nomenclature_id where docVMService_id = 31 and cell in (2, 14, 15);
-- ТА-33: the loading fills its three cells.
update tbDocVMServiceSale set snack_in_quantity = snack_volume where docVMService_id = 4;
-- The snack cells of ТА-32's visit ОБ-000102 (document 3): the old chips of
-- cell 1 were withdrawn and replaced by the new ones, waffles in cells 2 and
-- 3 at one price; the unposted loading ОБ-000107 (document 7) refilled cell 1.
update tbDocVMServiceSale set nomenclature_id = 16, normal_price = 45, snack_out_quantity = 3, snack_out_amount = 135,
    total_quantity = 4, sale_total_amount = 180, test_total_quantity = 0, snack_old_posting_quantity = 0
  where docVMService_id = 3 and cell = 1 and isSnack = 1;
update tbDocVMServiceSale set nomenclature_id = 15, normal_price = 55, total_quantity = 3, sale_total_amount = 165,
    test_total_quantity = 0, snack_old_posting_quantity = 0, snack_new_posting_quantity = 5, snack_in_quantity = 5
  where docVMService_id = 3 and cell = 2 and isSnack = 1;
insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, nomenclature_id, new_nomenclature_id, normal_price,
    new_normal_price, snack_volume, total_quantity, sale_total_amount, test_total_quantity,
    snack_old_posting_quantity, snack_new_posting_quantity, snack_in_quantity)
  values (3, 3, 1, 15, 15, 55, 55, 10, 2, 110, 0, 0, 4, 4);
insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, nomenclature_id, new_nomenclature_id, normal_price,
    new_normal_price, snack_volume, snack_new_posting_quantity, snack_in_quantity)
  values (7, 1, 1, 14, 14, 45, 45, 10, 6, 6);
-- The collections ОБ-000085, ОБ-000073 and ОБ-000058 of ТА-31 counted their
-- takings by the drinks sold (the first sold no tea).
insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, nomenclature_id, new_nomenclature_id, normal_quantity,
    normal_price, new_normal_price, total_quantity, sale_total_amount, bev_container_1, bev_container_2,
    bev_container_3, bev_new_container_1, bev_new_container_2, bev_new_container_3)
  select s.doc, s.cell, 0, iif(s.cell = 3, 11, 10), iif(s.cell = 3, 11, 10), s.qty, decode(s.cell, 1, 70, 2, 90, 50),
      decode(s.cell, 1, 70, 2, 90, 50), s.qty, s.qty * decode(s.cell, 1, 70, 2, 90, 50), iif(s.cell < 3, 8, null),
      iif(s.cell = 3, 1, null), iif(s.cell = 2, 10, null), iif(s.cell < 3, 8, null), iif(s.cell = 3, 1, null),
      iif(s.cell = 2, 10, null)
  from (select 22 as doc, 1 as cell, 10 as qty from rdb$database union all select 22, 2, 13 from rdb$database
        union all select 24, 1, 12 from rdb$database union all select 24, 2, 15 from rdb$database
        union all select 24, 3, 9 from rdb$database union all select 26, 1, 13 from rdb$database
        union all select 26, 2, 15 from rdb$database union all select 26, 3, 15 from rdb$database) s;
-- No price of the machine ends in 5: ОБ-000058 took 3010, not 3015.
update tbDocVmService set total_quantity = 36 where id = 24;
update tbDocVmService set total_quantity = 43, sale_total_amount = 3010 where id = 26;
-- What no cell accounts for.
insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, total_quantity, sale_total_amount)
  select d.id, 0, 0, coalesce(d.total_quantity, 0) - coalesce(l.q, 0), coalesce(d.sale_total_amount, 0) - coalesce(l.a, 0)
  from tbDocVmService d
  left join (select docVMService_id, sum(total_quantity) as q, sum(sale_total_amount) as a from tbDocVMServiceSale
      group by docVMService_id) l on l.docVMService_id = d.id
  where d.id <= 35 and (coalesce(d.total_quantity, 0) <> coalesce(l.q, 0)
    or coalesce(d.sale_total_amount, 0) <> coalesce(l.a, 0));

-- The money (1 safe, 2 coin changer, 3 stacker, 4 bill recycler): change
-- loaded, notes and coins found, collections. 33's audits never reached the
-- database, its loading found the notes of the days before; 36 is the payment
-- module with its bill recycler; 39 of the second firm holds its notes of a
-- week ago; 34 and 37 never held any money.
update tbDocVmService set posting_changegiver = 1250 where id = 1;
update tbDocVmService set banknote = 4200, safe = 2350, cash_out = 320 where id = 21;
update tbDocVmService set banknote = 1800, coin = 600 where id = 3;
update tbDocVmService set collected_stacker = 1800, collected_amount = 1800 where id = 30;
-- ТА-33's takings of 2880: 2460 in notes, the other 420 in coins to the coin
-- changer, which paid 120 of them out as change.
update tbDocVmService set banknote = 2460, coin = 420, posting_changegiver = 500, cash_out = 120 where id = 4;
update tbDocVmService set coin = 800, safe = 1500 where id = 32;
update tbDocVmService set banknote = 2640, collected_safe = 1500, collected_amount = 1500 where id = 33;
update tbDocVmService set hasRecycler = 1 where id in (5, 35);
update tbDocVmService set recycler_in = 2000 where id = 5;
update tbDocVmService set recycler_out = 450 where id = 35;
update tbDocVmService set banknote = 1940 where id = 6;

set term ^ ;
execute block as
  declare t integer;
  declare d integer;
begin
  select id from tbTable where name = 'tbDocVmService' into :t;
  for select id from tbDocVmService where id <= 35 order by docDt, id into :d do
    execute procedure ZX_POST_DOCUMENT(:t, :d);
end^
set term ; ^
-- Operators' forms from the handheld. Ivanov's round of yesterday (waybill
-- ПЛ-000015) took him to point 72: the snack machine's form made service
-- document 3 and the payment-module tuning 1; the coffee machine's form was
-- written with comma decimals and its correction failed; the third came
-- without its XML and is not posted.
insert into tbDocWaybill (id, isActual, docNo, docDate, docDt, firm_id, waybillStatus_id, employee_id)
  values (1, 1, 'ПЛ-000015', cast(dateadd(-1 day to zxDemoNow()) as date), dateadd(-1 day to zxDemoNow()),
    1, 1, 2);
insert into tbDocWaybillTrip (id, docWaybill_id, trip_no, point_id, planned_arrival_dt, planned_vmService_count)
  values (1, 1, 1, 72, dateadd(-1 day to zxDemoNow()), 2);
insert into tbDocWaybillTrip (id, docWaybill_id, trip_no, point_id, planned_arrival_dt, planned_vmService_count)
  values (2, 1, 2, 73, dateadd(-1 day to zxDemoNow()) + 0.1, 1);

insert into tbDocOperatorForm (id, isActual, docNo, docDate, docDt, firm_id, sys_ins, user_id, employee_id, appVersion,
    vm_id, point_id, docWaybillTrip_id, docVmService_id, docPmTuning_id, xml)
  values (1, 1, 'БО-000041', cast(dateadd(-2 day to zxDemoNow()) as date), dateadd(-2 day to zxDemoNow()),
    1, dateadd(-2 day to zxDemoNow()) + 0.01, (select id from tbUser where login = 'ivanov'), 2, '2.7.3', 32, 72,
    1, 3, 1,
    '<form><note>Ячейка 14 заедает, нужен техник.</note><complaint_amount>12,5</complaint_amount>'
    || '<snack_inventory>1</snack_inventory><snack>'
    || '<cell><no>1</no><product>Чипсы</product><rest>5</rest><out>2</out><complaint>1</complaint><vol>10</vol>'
    || '<in>8</in><new_nomenclature_id>-1</new_nomenclature_id><price>45,00</price><new_price>50,00</new_price>'
    || '<card_price>40</card_price></cell>'
    || '<cell><no>2</no><product>Вафли ''Артек''</product><rest>0</rest><new_nomenclature_id>14</new_nomenclature_id>'
    || '<price>55</price></cell>'
    || '<cell><no>12</no><product>Вода 0,5 л</product><rest>3</rest><out>3</out><in>0</in>'
    || '<new_nomenclature_id>0</new_nomenclature_id></cell>'
    || '<cell><no>14</no><product>Чипсы</product><rest>2</rest><in>6</in><vol>12</vol>'
    || '<new_nomenclature_id>999</new_nomenclature_id><price1>40.5</price1><new_price1>42,5</new_price1></cell>'
    || '<cell><no>15</no><product>Вафли</product><new_nomenclature_id>12a</new_nomenclature_id></cell>'
    || '</snack></form>');
insert into tbDocOperatorForm (id, isActual, docNo, docDate, docDt, firm_id, sys_ins, user_id, employee_id, appVersion,
    vm_id, point_id, docWaybillTrip_id, correctionErr, xml)
  values (2, 1, 'БО-000042', cast(dateadd(-1 day to zxDemoNow()) as date), dateadd(-1 day to zxDemoNow()),
    1, dateadd(-1 day to zxDemoNow()) + 0.01, (select id from tbUser where login = 'ivanov'), 2, '2.7.3', 31, 72,
    1, 'Контейнер 4 не найден в настройках ТА.',
    '<form><note></note><complaint_amount>0</complaint_amount><snack_inventory>0</snack_inventory><drink>'
    || '<cell><no>1</no><product>Кофе 100% арабика</product><new_nomenclature_id>-1</new_nomenclature_id>'
    || '<price>70</price><new_price>75</new_price><card_price>65</card_price><new_card_price>70</new_card_price></cell>'
    || '<cell><no>3</no><product>Чай</product><new_nomenclature_id>10</new_nomenclature_id><price>50</price></cell>'
    || '</drink><filler>'
    || '<container><no>1</no><nomenclature>Кофе 1000 г</nomenclature><inventory_rest>350</inventory_rest>'
    || '<out>0</out><in>1.5</in><factor>1000</factor><new_nomenclature_id>-1</new_nomenclature_id></container>'
    || '<container><no>2</no><nomenclature>Чай</nomenclature><inventory_rest>120</inventory_rest><out>20</out>'
    || '<in>0,2</in><factor>1000</factor><new_nomenclature_id>0</new_nomenclature_id></container>'
    || '<container><no>3</no><nomenclature></nomenclature><in>500</in><new_nomenclature_id>17</new_nomenclature_id>'
    || '</container><container><no>4</no><nomenclature>Сливки</nomenclature><inventory_rest>80</inventory_rest>'
    || '<new_nomenclature_id>0</new_nomenclature_id></container>'
    || '</filler></form>');
insert into tbDocOperatorForm (id, isActual, docNo, docDate, docDt, firm_id, sys_ins, user_id, employee_id, appVersion,
    vm_id, point_id, docWaybillTrip_id, pmTuningErr)
  values (3, 0, 'БО-000043', zxDemoDay(0), zxDemoNow(), 1, zxDemoNow(),
    (select id from tbUser where login = 'ivanov'), 2, '2.6.0', 33, 73, 2, 'Бланк пришёл без данных.');

-- Who is proposed for a new visit. The station (point 73) is served on
-- weekdays by Петрова and otherwise by Иванов; Петрова was off sick over
-- ТА-33's last visit, so a visit written for that day goes to Иванов.
insert into tbDocEmployeeLeave (isActual, docNo, docDt, firm_id, note, employee_id, leaveType_id, beg_date, end_date,
    sys_user_id)
  values (1, 'ОТ-010', dateadd(-6 day to zxDemoNow()), 1, 'Больничный лист', 4, 2,
    dateadd(-5 day to zxDemoDay(0)), dateadd(-3 day to zxDemoDay(0)), (select id from tbUser where login = 'Admin'));
-- The office wrote it; the server posts what it is given, so it is posted here
-- the same way and counts its working days.
execute procedure ZX_POST_DOCUMENT((select id from tbTable where name = 'tbDocEmployeeLeave'),
  (select id from tbDocEmployeeLeave where docNo = 'ОТ-010'));
-- Смирнов drives goods round tomorrow with two visits planned at the station:
-- his waybill's trip puts him first. A waybill written for the business
-- centre the same day was cancelled (status 3) and proposes nobody.
insert into tbDocWaybill (isActual, docNo, docDate, docDt, firm_id, employee_id, waybillStatus_id, note)
  values (1, 'ПЛ-000021', zxDemoDay(0), zxDemoNow(), 1, 5, 1, 'Вокзал, затем склад');
insert into tbDocWaybillTrip (docWaybill_id, point_id, planned_arrival_dt, planned_vmService_count)
  select id, 73, dateadd(1 day to zxDemoDay(0)) + cast('10:30' as time), 2 from tbDocWaybill where docNo = 'ПЛ-000021';
insert into tbDocWaybill (isActual, docNo, docDate, docDt, firm_id, employee_id, waybillStatus_id, note)
  values (1, 'ПЛ-000022', zxDemoDay(0), zxDemoNow(), 1, 1, 3, 'Отменён: машина в ремонте');
insert into tbDocWaybillTrip (docWaybill_id, point_id, planned_arrival_dt, planned_vmService_count)
  select id, 72, dateadd(1 day to zxDemoDay(0)) + cast('09:00' as time), 1 from tbDocWaybill where docNo = 'ПЛ-000022';
-- The station's halls are let to the machines by a concession paid in euro,
-- so the station's subdivision keeps its books in euro. ТА-61, put up at the
-- turnstiles lately, has no visit yet: its first visit starts in euro, while
-- the older machines there carry their currency over from visit to visit.
update tbSubdivision set currency_id = 3 where id = 2;
-- What the operators read around their visits: every sales line and the goods
-- and money in the machines they were given.
insert into tbGUIObject (objectType, name, caption, iconID) select 3, 'DocVMServiceSale', 'Продажи', 45
  from rdb$database where not exists (select 1 from tbGUIObject where objectType = 3 and name = 'DocVMServiceSale');
insert into tbGUIObject (objectType, name, caption, iconID) select 3, 'DocVMServiceFiller', 'Расходные материалы', 45
  from rdb$database where not exists (select 1 from tbGUIObject where objectType = 3 and name = 'DocVMServiceFiller');
insert into tbGUIObject (objectType, name, caption, iconID) select 3, 'RegVMGoods', 'Товары в ТА', 0
  from rdb$database where not exists (select 1 from tbGUIObject where objectType = 3 and name = 'RegVMGoods');
insert into tbGUIObject (objectType, name, caption, iconID) select 3, 'RegVMCash', 'Денежные средства в ТА', 0
  from rdb$database where not exists (select 1 from tbGUIObject where objectType = 3 and name = 'RegVMCash');
insert into tbRoleGUIObject (role_id, guiObject_id, canView, canInsert, canEdit, canDelete, canMarkAsDeleted, canDoActions)
  select r.id, g.id, 1, 0, 0, 0, 0, 0 from tbRole r, tbGUIObject g
  where r.name = 'Оператор' and g.objectType = 3 and g.name in ('DocVMServiceSale', 'RegVMGoods', 'RegVMCash')
    and not exists (select 1 from tbRoleGUIObject x where x.role_id = r.id and x.guiObject_id = g.id);
-- Six weeks ago ТА-31's settings changed visit by visit: drink 3 went from
-- water to juice (ОБ-000041 → ОБ-000042), got a standard price (ОБ-000043)
-- and a stronger recipe (ОБ-000044); then coffee container 1 was given
-- another material weighed by the piece (ОБ-000045).
insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id, firm_id, employee_id,
    prev_docVMService_id, total_quantity, sale_total_amount)
  values (271, 31, 'ОБ-000041', dateadd(-45 day to zxDemoNow()), 1, 2, 1, 2, null, 0, 0);
insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id, firm_id, employee_id,
    prev_docVMService_id, total_quantity, sale_total_amount)
  values (272, 31, 'ОБ-000042', dateadd(-44 day to zxDemoNow()), 1, 2, 1, 2, 271, 0, 0);
insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id, firm_id, employee_id,
    prev_docVMService_id, total_quantity, sale_total_amount)
  values (273, 31, 'ОБ-000043', dateadd(-43 day to zxDemoNow()), 1, 2, 1, 2, 272, 0, 0);
insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id, firm_id, employee_id,
    prev_docVMService_id, total_quantity, sale_total_amount)
  values (274, 31, 'ОБ-000044', dateadd(-42 day to zxDemoNow()), 1, 2, 1, 2, 273, 0, 0);
insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id, firm_id, employee_id,
    prev_docVMService_id, total_quantity, sale_total_amount)
  values (275, 31, 'ОБ-000045', dateadd(-41 day to zxDemoNow()), 1, 2, 1, 2, 274, 0, 0);
update tbDocVmService set docDate = cast(docDt as date) where id between 271 and 275;
insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, new_nomenclature_id, new_normal_price,
    bev_new_container_1)
  values (271, 3, 0, 12, null, 8);
insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, new_nomenclature_id, new_normal_price,
    bev_new_container_1)
  values (272, 3, 0, 13, null, 8);
insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, new_nomenclature_id, new_normal_price,
    bev_new_container_1)
  values (273, 3, 0, 13, 50, 8);
insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, new_nomenclature_id, new_normal_price,
    bev_new_container_1)
  values (274, 3, 0, 13, 50, 10);
insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, new_nomenclature_id, new_normal_price,
    bev_new_container_1)
  values (275, 3, 0, 13, 50, 10);
insert into tbDocVMServiceFiller (docVMService_id, container_no, new_containerType_id, new_nomenclature_id,
    new_gram_receipt)
  select d, 1, 1, iif(d = 275, 10, 17), iif(d = 275, 0, 1)
  from (select 271 as d from rdb$database union all select 272 from rdb$database union all select 273 from rdb$database
        union all select 274 from rdb$database union all select 275 from rdb$database);

-- Money readings and collections of the cash storages: the payment module of
-- the parcel locker (36, with recycler) collected with its money counters at
-- two decimal places, banknotes counted in whole roubles and a coin counter
-- that wrapped at 24 bits, then its change giver collected (kind 5); the
-- water machine (33, no recycler) collected at one decimal place. Orders
-- were made from both collections; the water machine's is not posted yet.
insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id, firm_id, employee_id,
    old_currency_id, old_currencyRate, new_currency_id, new_currencyRate, posting_priceType_id, hasRecycler,
    CA1002_not_in_CA307, loadingIsNotChecked, decimalPointPosition, banknoteDPPosition,
    cash_in_old, cash_in_new, cash_in, banknote_old, banknote_new, banknote, coin_old, coin_new, coin, safe,
    recycler_in_old, recycler_in_new, recycler_in, recycler_out_old, recycler_out_new, recycler_out,
    changegiver_old, changegiver_new, collected_safe, collected_stacker, collected_amount,
    coin_0, coin_price_0, coin_1, coin_price_1, coin_2, coin_price_2, maintenance_time, note)
  values (2301, 36, 'ОБ-002301', dateadd(-50 hour to zxDemoNow()), 1, 3, 1, 2, 1, 1, 1, 1, 1, 1, 0, 0, 2, 0,
    1500000, 1620000, 1200, 9000, 9900, 900, 16777000, 584, 8, 292,
    0, 30000, 300, 0, 10000, 100, 150, 140, 292, 600, 892,
    40, 1, 30, 2, 18, 5, 15, 'Инкассация постамата');
-- The 80 in coins the change giver gained since were paid in: the payment
-- module's intake and coin counters moved on by them.
insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id, firm_id, employee_id,
    prev_docVMService_id, old_currency_id, old_currencyRate, new_currency_id, new_currencyRate,
    posting_priceType_id, hasRecycler, CA1002_not_in_CA307, loadingIsNotChecked, decimalPointPosition,
    banknoteDPPosition, cash_in_old, cash_in_new, banknote_old, banknote_new, coin_old, coin_new,
    cash_in, coin, changegiver_old, changegiver_new, collected_changegiver, collected_amount, maintenance_time, note)
  values (2302, 36, 'ОБ-002302', dateadd(-26 hour to zxDemoNow()), 1, 5, 1, 2, 2301, 1, 1, 1, 1, 1, 1, 0, 0,
    2, 0, 1620000, 1628000, 9900, 9900, 584, 8584, 80, 80, 140, 200, 20, 20, 15, 'Выемка из монетоприёмника');
insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id, firm_id, employee_id,
    old_currency_id, old_currencyRate, new_currency_id, new_currencyRate, posting_priceType_id, hasRecycler,
    CA1002_not_in_CA307, loadingIsNotChecked, decimalPointPosition, cash_in_old, cash_in_new, cash_in,
    banknote_old, banknote_new, banknote, coin_old, coin_new, coin, safe, changegiver_old, changegiver_new,
    collected_safe, collected_stacker, collected_amount, maintenance_time)
  values (2303, 33, 'ОБ-002303', dateadd(-74 hour to zxDemoNow()), 1, 3, 1, 5, 1, 1, 1, 1, 1, 0, 0, 0, 1,
    52000, 60000, 800, 30000, 36500, 650, 9999500, 1000, 150, 0, 300, 320, 0, 650, 650, 30);
update tbDocVmService set docDate = cast(docDt as date) where id between 2301 and 2303;
-- The water machine's collection keeps its cells as the visit before left
-- them: the same goods at the same prices, counters standing still.
insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, disconnected, nomenclature_id, new_nomenclature_id,
    snack_volume, normal_old, normal_new, normal_price, new_normal_price, new_price1_price, new_price2_price,
    new_card_price, new_card2_price, new_free_price)
  select 2303, l.cell, l.isSnack, l.disconnected, l.new_nomenclature_id, l.new_nomenclature_id, l.snack_volume,
      l.normal_new, l.normal_new, l.new_normal_price, l.new_normal_price, l.new_price1_price, l.new_price2_price,
      l.new_card_price, l.new_card2_price, l.new_free_price
  from tbDocVMServiceSale l
  where l.cell <> 0 and l.docVMService_id = (select first 1 p.id from tbDocVmService p where p.vm_id = 33 and p.isActual = 1
      and p.id <> 2303 and p.docDt < (select docDt from tbDocVmService where id = 2303) order by p.docDt desc);
update tbDocVmService d set docVmPlacing_id = (select first 1 p.id from tbDocVMPlacing p
    where p.vm_id = d.vm_id and p.isActual = 1 and p.isDeleted = 0 and p.docDt <= d.docDt order by p.docDt desc)
  where id between 2301 and 2303;
insert into tbDocCashIncome (isActual, docNo, docDt, firm_id, base_docJourn_id, cash_id, cashIncomeKind_id,
    cashFlowType_id, employee_id, amount, currency_id, currencyRate, note)
  select 1, 'ПКО-002301', d.docDt + 0.1, d.firm_id, t.id || '-' || d.id, 2, 3, 1, d.employee_id, 892, 1, 1,
      'Инкассация постамата 36'
  from tbDocVmService d cross join tbTable t where d.id = 2301 and t.name = 'tbDocVmService';
insert into tbDocCashIncome (isActual, docNo, docDt, firm_id, base_docJourn_id, cash_id, cashIncomeKind_id,
    cashFlowType_id, employee_id, amount, currency_id, currencyRate, note)
  select 0, 'ПКО-002303', d.docDt + 0.1, d.firm_id, t.id || '-' || d.id, 2, 3, 1, d.employee_id, 650, 1, 1,
      'Инкассация ТА-33'
  from tbDocVmService d cross join tbTable t where d.id = 2303 and t.name = 'tbDocVmService';
-- Stock correction fill: ТА-6101 at the station holds chips from a loading
-- beyond 90 days and from a recent one, coffee in container 2 by a gram
-- recipe, and spiral 3 with stock that only an old correction booked in;
-- ТА-6102 was removed a week ago with its chips still on the books.
insert into tbVM (id, name, location, point_id, firm_id, vmProtocol_id, purchaseDate, purchaseCost, currentCost)
  values (6101, 'ТА-6101 Снеки', 'Перрон 1', 73, 1, 3, zxDemoDay(-1718), 185000, 140000);
insert into tbVM (id, name, location, point_id, firm_id, vmProtocol_id, purchaseDate, purchaseCost)
  values (6102, 'ТА-6102 Снеки', 'Перрон 2', 73, 1, 3, zxDemoDay(-1916), 172000);
insert into tbDocVMPlacing (isActual, docNo, docDt, vm_id, point_id, location, firm_id)
  values (1, 'УС-6101', dateadd(-400 day to zxDemoNow()), 6101, 73, 'Перрон 1', 1);
insert into tbDocVMPlacing (isActual, docNo, docDt, vm_id, point_id, location, firm_id)
  values (1, 'УС-6102', dateadd(-400 day to zxDemoNow()), 6102, 73, 'Перрон 2', 1);
insert into tbDocVMRemoval (isActual, docNo, docDt, vm_id, warehouse_id, firm_id)
  values (1, 'СН-6102', dateadd(-7 day to zxDemoNow()), 6102, 1, 1);
insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id, firm_id)
  values (6301, 6101, 'ОБ-006301', dateadd(-200 day to zxDemoNow()), 1, 2, 1);
insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id, firm_id)
  values (6302, 6101, 'ОБ-006302', dateadd(-20 day to zxDemoNow()), 1, 2, 1);
insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id, firm_id)
  values (6303, 6101, 'ОБ-006303', dateadd(-3 day to zxDemoNow()), 1, 3, 1);
insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id, firm_id)
  values (6304, 6102, 'ОБ-006304', dateadd(-30 day to zxDemoNow()), 1, 2, 1);
update tbDocVmService set docDate = cast(docDt as date) where id between 6301 and 6304;
insert into tbDocVMServiceFiller (docVMService_id, container_no, new_containerType_id, new_nomenclature_id,
    new_gram_receipt)
  values (6303, 2, 1, 10, 1);
-- What the visits loaded and took out, as their lines say and their rule
-- posts it: chips into spiral 1 of ТА-6101 at 31.5 and again at 33, three
-- packs of coffee into its container 2 at 410; the collection took five bags
-- of the first loading and a pack and a half of the coffee out; ТА-6102 got
-- seven bags at 33.
insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, nomenclature_id, new_nomenclature_id,
    snack_new_posting_quantity, snack_new_posting_price, snack_out_quantity)
  select x.doc, 1, 1, x.nmk, 14, x.posted, x.price, x.taken
  from (select 6301 as doc, cast(null as integer) as nmk, 8 as posted, 31.5 as price, cast(null as integer) as taken
          from rdb$database
        union all select 6302, 14, 6, 33, null from rdb$database
        union all select 6303, 14, null, null, 5 from rdb$database
        union all select 6304, null, 7, 33, null from rdb$database) x;
insert into tbDocVMServiceFiller (docVMService_id, container_no, new_containerType_id, new_nomenclature_id,
    new_gram_receipt, new_posting_quantity, new_posting_price, new_posting_coeff)
  values (6302, 2, 1, 10, 0, 3, 410, 1);
update tbDocVMServiceFiller set containerType_id = 1, nomenclature_id = 10, gram_receipt = 0, out_quantity = 1.5
  where docVMService_id = 6303 and container_no = 2;
set term ^ ;
execute block
as
  declare t integer;
  declare d integer;
begin
  select id from tbTable where name = 'tbDocVmService' into :t;
  for select id from tbDocVmService where id between 6301 and 6304 order by docDt into :d do
    execute procedure ZX_POST_DOCUMENT(:t, :d);
end^
set term ; ^
delete from tbPostingBreak where breakDt in (select docDt from tbDocVmService where id between 6301 and 6304);
-- Two months ago a stock correction found four wafers in spiral 3 of
-- ТА-6101 the books did not have, counted into the batch of the first
-- loading; posted by its rule.
insert into tbDocVmInventory (id, isActual, docNo, docDt, firm_id, currency_id, priceType_id, currencyRate, note)
  values (6399, 1, 'КО-006399', dateadd(-60 day to zxDemoNow()), 1, 1, 1, 1, 'Пересчёт спирали 3');
insert into tbDocVmInventoryDetail (id, docVmInventory_id, vm_id, point_id, subdivision_id, firm_id, productType_id,
    cell_container, nomenclature_id, okei_id, posting_docJourn_id, real_quantity, reg_quantity, delta_quantity, price)
  select 6399, 6399, 6101, 73, 2, 1, 1, '3', 15, 1, s.id || '-6301', 4, 0, 4, 40
    from tbTable s where s.name = 'tbDocVmService';
execute procedure ZX_POST_DOCUMENT((select id from tbTable where name = 'tbDocVmInventory'), 6399);
delete from tbPostingBreak where breakDt = (select docDt from tbDocVmInventory where id = 6399);
-- The micro-market and the combination machine were placed where they stand.
-- The micro-market's visit of this morning is not posted yet: the operator
-- put the chips on a second shelf as well, which its card asks about before
-- saving.
insert into tbDocVMPlacing (isActual, docNo, docDt, vm_id, point_id, location, firm_id)
  values (1, 'УС-001061', dateadd(-100 day to zxDemoNow()), 1061, 74, 'Библиотека, 1 этаж', 2);
insert into tbDocVMPlacing (isActual, docNo, docDt, vm_id, point_id, location, firm_id)
  values (1, 'УС-001062', dateadd(-150 day to zxDemoNow()), 1062, 73, 'Зал ожидания, 1 этаж', 1);
insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id, firm_id, employee_id,
    total_quantity, sale_total_amount, loadingIsNotChecked)
  values (1276, 1061, 'ОБ-001276', dateadd(-3 hour to zxDemoNow()), 0, 2, 2, 2, 0, 0, 1);
update tbDocVmService set docDate = cast(docDt as date) where id = 1276;
insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, new_nomenclature_id, snack_volume, snack_in_quantity,
    new_normal_price)
  values (1276, 11, 1, 14, 20, 12, 60);
insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, new_nomenclature_id, snack_volume, snack_in_quantity,
    new_normal_price)
  values (1276, 12, 1, 12, 20, 15, 45);
insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, new_nomenclature_id, snack_volume, snack_in_quantity,
    new_normal_price)
  values (1276, 13, 1, 14, 20, 8, 60);
insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, new_nomenclature_id, snack_volume, snack_in_quantity,
    new_normal_price)
  values (1276, 14, 1, 13, 10, 6, 70);
-- The payment-module tuning the snack machine's form made names the form.
update tbDocPmTuning set docOperatorForm_id = 1 where id = 1;
-- The operators also tune payment modules and place machines, each within
-- the firms he may see.
insert into tbGUIObject (objectType, name, caption) select 3, 'DocPmTuning', 'Настройки платёжных модулей'
  from rdb$database where not exists (select 1 from tbGUIObject where objectType = 3 and name = 'DocPmTuning');
insert into tbGUIObject (objectType, name, caption) select 3, 'DocPmTuningCard', 'Настройка платёжного модуля'
  from rdb$database where not exists (select 1 from tbGUIObject where objectType = 3 and name = 'DocPmTuningCard');
insert into tbGUIObject (objectType, name, caption) select 3, 'DocVMPlacing', 'Установки ТА'
  from rdb$database where not exists (select 1 from tbGUIObject where objectType = 3 and name = 'DocVMPlacing');
insert into tbGUIObject (objectType, name, caption) select 3, 'DocVMPlacingCard', 'Установка ТА'
  from rdb$database where not exists (select 1 from tbGUIObject where objectType = 3 and name = 'DocVMPlacingCard');
insert into tbRoleGUIObject (role_id, guiObject_id, canView, canInsert, canEdit, canDelete, canMarkAsDeleted, canDoActions)
  select r.id, g.id, 1, 1, 1, 0, 0, 1 from tbRole r, tbGUIObject g
  where r.name = 'Оператор' and ((g.objectType = 3 and g.name in ('DocPmTuning', 'DocPmTuningCard', 'DocVMPlacing',
      'DocVMPlacingCard')) or (g.objectType = 2 and g.name in ('DocPmTuning', 'DocVMPlacing')))
    and not exists (select 1 from tbRoleGUIObject x where x.role_id = r.id and x.guiObject_id = g.id);
-- Machine settings templates: the coffee machines' standard menu (its fourth
-- container, the tea, has no container type; the milk powder's product is
-- bought anew each season, so none is named) and a shelf of snacks.
insert into tbVMStgTempl (id, name, token_price) values (1, 'Кофе: стандартное меню', 50);
insert into tbVmStgTemplSale (vmStgTempl_id, cell, user_cell, isSnack, disconnected, new_nomenclature_id,
    new_normal_price, new_card_price, bev_new_container_1, bev_new_container_2)
  values (1, 1, 1, 0, 0, 10, 60, 55, 7, 3);
insert into tbVmStgTemplSale (vmStgTempl_id, cell, user_cell, isSnack, disconnected, new_nomenclature_id,
    new_normal_price, new_card_price, bev_new_container_4)
  values (1, 2, 2, 0, 0, 11, 40, 38, 1);
insert into tbVmStgTemplSale (vmStgTempl_id, cell, user_cell, isSnack, disconnected, new_nomenclature_id,
    new_normal_price, new_card_price, bev_new_container_1, bev_new_container_2)
  values (1, 3, 3, 0, 0, 10, 90, 85, 14, 3);
insert into tbVmStgTemplFiller (vmStgTempl_id, container_no, new_containerType_id, new_nomenclature_id,
    new_gram_receipt, volume, min_volume) values (1, 1, 1, 17, 1, 1000, 200);
insert into tbVmStgTemplFiller (vmStgTempl_id, container_no, new_containerType_id, new_nomenclature_id,
    new_gram_receipt, volume, min_volume) values (1, 2, 2, null, 1, 500, 100);
insert into tbVmStgTemplFiller (vmStgTempl_id, container_no, new_containerType_id, new_nomenclature_id,
    new_gram_receipt, volume, min_volume) values (1, 4, null, 11, 0, 100, 20);
insert into tbVMStgTempl (id, name, token_price) values (2, 'Снеки: верхняя полка', null);
insert into tbVmStgTemplSale (vmStgTempl_id, cell, user_cell, isSnack, disconnected, snack_volume,
    new_nomenclature_id, new_normal_price) values (2, 11, 11, 1, 0, 10, 14, 70);
insert into tbVmStgTemplSale (vmStgTempl_id, cell, user_cell, isSnack, disconnected, snack_volume,
    new_nomenclature_id, new_normal_price) values (2, 12, 12, 1, 0, 10, 15, 60);
insert into tbVmStgTemplSale (vmStgTempl_id, cell, user_cell, isSnack, disconnected, snack_volume,
    new_nomenclature_id, new_normal_price) values (2, 13, 13, 1, 0, 12, 12, 80);
insert into tbVmStgTemplSale (vmStgTempl_id, cell, user_cell, isSnack, disconnected, snack_volume,
    new_nomenclature_id, new_normal_price) values (2, 14, 14, 1, 1, 12, 13, 75);

-- The parcel locker's collection: its visit before took no reading of the
-- change giver, so the collection has none to start from either (the coins
-- it found there came in during the span), and it follows that visit.
update tbDocVmService set changegiver_old = null where id = 2301;
update tbDocVmService d set prev_docVMService_id = (select first 1 p.id from tbDocVmService p
    where p.vm_id = d.vm_id and p.id <> d.id and p.isActual = 1 and p.docDt < d.docDt order by p.docDt desc)
  where id = 2301;
-- The three recent visits of the parcel locker and ТА-33 are posted by
-- their rule, in date order, as the server posts what it is given.
set term ^ ;
execute block
as
  declare t integer;
  declare d integer;
begin
  select id from tbTable where name = 'tbDocVmService' into :t;
  for select id from tbDocVmService where id between 2301 and 2303 and isActual = 1 order by docDt into :d do
    execute procedure ZX_POST_DOCUMENT(:t, :d);
end^
set term ; ^
delete from tbPostingBreak where breakDt in (select docDt from tbDocVmService where id between 2301 and 2303);
-- The parcel locker's (36) reading of this morning: the operator wrote down
-- the counters of its three goods cells and its money readings, so that the
-- audit it sends later counts its sales and intake on from them.
insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id, firm_id, employee_id,
    prev_docVMService_id, old_currency_id, old_currencyRate, new_currency_id, new_currencyRate, posting_priceType_id,
    hasRecycler, CA1002_not_in_CA307, loadingIsNotChecked, decimalPointPosition, cash_in_new, safe_new, coin_new,
    banknote_new, cash_out_new, card_out_new, card_in_new, changegiver_old, changegiver_new, maintenance_time, note)
  values (13601, 36, 'ОБ-013601', dateadd(-4 hour to zxDemoNow()), 1, 1, 1, 4, 2302, 1, 1, 1, 1, 1, 1, 0, 0, 2,
    181000, 70000, 47000, 64000, 16000, 25500, 0, 300, 300, 10, 'Снятие показаний счётчиков');
update tbDocVmService set docDate = cast(docDt as date) where id = 13601;
update tbDocVmService d set docVmPlacing_id = (select first 1 p.id from tbDocVMPlacing p
    where p.vm_id = d.vm_id and p.isActual = 1 and p.isDeleted = 0 and p.docDt <= d.docDt order by p.docDt desc)
  where id = 13601;
insert into tbDocVMServiceSale (docVMService_id, cell, user_cell, isSnack, nomenclature_id, new_nomenclature_id,
    normal_price, new_normal_price, card_price, new_card_price, normal_new, card_new)
  values (13601, 1, 1, 0, 14, 14, 150, 150, 145, 145, 404, 93);
insert into tbDocVMServiceSale (docVMService_id, cell, user_cell, isSnack, nomenclature_id, new_nomenclature_id,
    normal_price, new_normal_price, card_price, new_card_price, normal_new, card_new)
  values (13601, 2, 2, 0, 12, 12, 90, 90, 85, 85, 300, 75);
insert into tbDocVMServiceSale (docVMService_id, cell, user_cell, isSnack, nomenclature_id, new_nomenclature_id,
    normal_price, new_normal_price, normal_new)
  values (13601, 3, 3, 0, 15, 15, 220, 220, 115);
execute procedure ZX_POST_DOCUMENT((select id from tbTable where name = 'tbDocVmService'), 13601);
update tbVM set last_docVMService_id = 13601 where id = 36;

-- ТА-31's visits as the card would have opened them after the previous one:
-- a container without settings of its own takes the previous visit's new
-- ones, its book rest is what the register held before the visit (grams for
-- a gram recipe), and the new material starts from what the old one left
-- after the recipes took theirs. Written straight into the documents, the
-- visits showed nothing on the books.
set term ^ ;
execute block as
  declare line_id integer;
  declare doc_id integer;
  declare cno integer;
  declare nmk integer;
  declare gram smallint;
  declare dt timestamp;
  declare prev_id integer;
  declare prev_type integer;
  declare prev_nmk integer;
  declare prev_gram smallint;
  declare reg numeric(18, 6);
  declare used numeric(18, 6);
  declare b numeric(18, 6);
begin
  for select f.id, f.docVMService_id, f.container_no, f.nomenclature_id, coalesce(f.gram_receipt, 0), d.docDt
        from tbDocVMServiceFiller f
        join tbDocVmService d on d.id = f.docVMService_id
        where d.vm_id = 31 and d.isDeleted = 0
        into :line_id, :doc_id, :cno, :nmk, :gram, :dt
  do
  begin
    if (nmk is null) then
    begin
      prev_id = null;
      prev_nmk = null;
      select first 1 p.id from tbDocVmService p
        where p.vm_id = 31 and p.isActual = 1 and p.isDeleted = 0 and p.docDt < :dt
        order by p.docDt desc
        into :prev_id;
      select first 1 new_containerType_id, new_nomenclature_id, coalesce(new_gram_receipt, 0)
        from tbDocVMServiceFiller where docVMService_id = :prev_id and container_no = :cno
        into :prev_type, :prev_nmk, :prev_gram;
      if (prev_nmk is not null) then
      begin
        update tbDocVMServiceFiller set containerType_id = :prev_type, nomenclature_id = :prev_nmk,
            gram_receipt = :prev_gram
          where id = :line_id;
        gram = prev_gram;
      end
    end
    reg = null;
    select iif(:gram = 1, sum((coalesce(r.quantity_in, 0) - coalesce(r.quantity_out, 0)) * Nm.base_weight) * 1000,
               sum(coalesce(r.quantity_in, 0) - coalesce(r.quantity_out, 0)))
      from tbRegVMGoods r
      join tbNomenclature Nm on Nm.id = r.nomenclature_id
      where r.docDt < :dt and r.vm_id = 31 and r.productType_id = 2 and r.cell_container = :cno
      into :reg;
    reg = round(coalesce(reg, 0), 5);
    used = null;
    select sum(coalesce(decode(:cno, 1, bev_container_1, 2, bev_container_2, 3, bev_container_3, 4, bev_container_4,
               5, bev_container_5, 6, bev_container_6, 7, bev_container_7, 8, bev_container_8, 9, bev_container_9,
               10, bev_container_10, 11, bev_container_11, 12, bev_container_12, 13, bev_container_13,
               14, bev_container_14, 15, bev_container_15, 16, bev_container_16, 17, bev_container_17), 0)
             * (coalesce(total_quantity, 0) + coalesce(test_quantity, 0)))
      from tbDocVMServiceSale where docVMService_id = :doc_id and isSnack = 0
      into :used;
    b = reg;
    if (b > 0) then
      b = maxvalue(b - coalesce(used, 0), 0);
    update tbDocVMServiceFiller set old_reg_quantity = :reg,
        new_begin_quantity = round(:b + coalesce(old_posting_quantity, 0) - coalesce(out_quantity, 0), 5)
      where id = :line_id;
  end
end^
set term ; ^

-- The placings and the staff leave were entered on their days; the scripts
-- only write them after the later documents of the others. The demo's one
-- late entry stays the sale entered after the later ones, so the breaks their
-- insertion marked go. (Where the leave falls depends on the quarter: some
-- days it came before the sale's break and took its place.)
delete from tbPostingBreak where breakDt in (select docDt from tbDocVMPlacing union select docDt from tbDocVMRemoval
  union select docDt from tbDocEmployeeLeave);

-- ---- Where the waybills went and how long they stopped: a trip leaves its
-- stop its delay's minutes after it arrived, as the trip editor keeps it.
-- Every trip names the kind of its destination. Ivanov's round of yesterday
-- planned stops of 45 and 90 minutes at its two points (2:15 in all) and got
-- there an hour and 75 minutes late, staying as long as planned. Three days
-- ago he also went to the warehouse and to the cafe; on the way to the cafe
-- the car broke down and he waited for the tow truck for almost a day, so
-- the cafe and the last point, which belongs to the other firm, were
-- reached the next day.
update tbDocWaybillTrip set table_id = (select id from tbTable where name = 'tbPoint') where point_id is not null;
update tbDocWaybillTrip set planned_delay = 45, real_delay = 45, real_vmService_count = 2,
    planned_departure_dt = dateadd(45 minute to planned_arrival_dt),
    real_arrival_dt = dateadd(60 minute to planned_arrival_dt),
    real_departure_dt = dateadd(105 minute to planned_arrival_dt)
  where id = 1;
update tbDocWaybillTrip set planned_delay = 90, real_delay = 90, real_vmService_count = 1,
    planned_departure_dt = dateadd(90 minute to planned_arrival_dt),
    real_arrival_dt = dateadd(75 minute to planned_arrival_dt),
    real_departure_dt = dateadd(165 minute to planned_arrival_dt)
  where id = 2;
insert into tbDocWaybill (isActual, docNo, docDate, docDt, firm_id, waybillStatus_id, employee_id, note)
  values (1, 'ПЛ-000016', zxDemoDay(-3), zxDemoAt(-3, time '07:30:00'), 1, 1, 2, 'Точка, склад, кафе, Мытищи');
insert into tbDocWaybillTrip (docWaybill_id, trip_no, table_id, point_id, planned_arrival_dt, planned_delay,
    planned_departure_dt, planned_vmService_count, real_arrival_dt, real_delay, real_departure_dt, real_vmService_count)
  select (select id from tbDocWaybill where docNo = 'ПЛ-000016'), 1, id, 72, zxDemoAt(-3, time '09:00:00'), 40, zxDemoAt(-3, time '09:40:00'), 2,
      zxDemoAt(-3, time '09:25:00'), 40, zxDemoAt(-3, time '10:05:00'), 2
    from tbTable where name = 'tbPoint';
insert into tbDocWaybillTrip (docWaybill_id, trip_no, table_id, warehouse_id, planned_arrival_dt, planned_delay,
    planned_departure_dt, real_arrival_dt, real_delay, real_departure_dt, reason)
  select (select id from tbDocWaybill where docNo = 'ПЛ-000016'), 2, id, 1, zxDemoAt(-3, time '11:00:00'), 30, zxDemoAt(-3, time '11:30:00'),
      zxDemoAt(-3, time '11:35:00'), 35, zxDemoAt(-3, time '12:10:00'), 'Догрузка воды'
    from tbTable where name = 'tbWarehouse';
insert into tbDocWaybillTrip (docWaybill_id, trip_no, table_id, client_id, planned_arrival_dt, planned_delay,
    planned_departure_dt, real_arrival_dt, real_delay, real_departure_dt, reason)
  select (select id from tbDocWaybill where docNo = 'ПЛ-000016'), 3, id, 3, zxDemoAt(-3, time '13:00:00'), 20, zxDemoAt(-3, time '13:20:00'),
      zxDemoAt(-2, time '12:45:00'), 20, zxDemoAt(-2, time '13:05:00'),
      'Доставка заказа; сломалась машина, ждали эвакуатор'
    from tbTable where name = 'tbClient';
insert into tbDocWaybillTrip (docWaybill_id, trip_no, table_id, point_id, planned_arrival_dt, planned_delay,
    planned_departure_dt, planned_vmService_count, real_arrival_dt, real_delay, real_departure_dt, real_vmService_count)
  select (select id from tbDocWaybill where docNo = 'ПЛ-000016'), 4, id, 74, zxDemoAt(-3, time '16:00:00'), 30, zxDemoAt(-3, time '16:30:00'), 1,
      zxDemoAt(-2, time '15:15:00'), 30, zxDemoAt(-2, time '15:45:00'), 1
    from tbTable where name = 'tbPoint';
-- The operators look at where the rounds go, their own firm's points only.
insert into tbGUIObject (objectType, name, caption) select 3, 'DocWaybillTrip', 'Маршруты путевых листов'
  from rdb$database where not exists (select 1 from tbGUIObject where objectType = 3 and name = 'DocWaybillTrip');
insert into tbRoleGUIObject (role_id, guiObject_id, canView, canInsert, canEdit, canDelete, canMarkAsDeleted, canDoActions)
  select r.id, g.id, 1, 0, 0, 0, 0, 0 from tbRole r, tbGUIObject g
  where r.name = 'Оператор' and g.objectType in (2, 3) and g.name = 'DocWaybillTrip'
    and not exists (select 1 from tbRoleGUIObject x where x.role_id = r.id and x.guiObject_id = g.id);
