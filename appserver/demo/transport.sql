-- Delivery orders as the dispatcher made them from the documents of the
-- other scripts (which is why this one runs after them): the snack machine
-- moved from the business centre to the station a year ago with its model's
-- kit, ТА-37 taken back to the main warehouse a month ago, the regular
-- customer's sale, the first goods receipt, the cafe's order carried by
-- Ivanov's round three days ago (no base document: loaded at the warehouse,
-- delivered the next day), and a draft to the shopping centre never posted.

-- The two removals of the machine scripts are posted by their rule now that
-- it writes the point each machine was taken from.
set term ^ ;
execute block as
  declare t integer;
  declare d integer;
begin
  select id from tbTable where name = 'tbDocVMRemoval' into :t;
  for select id from tbDocVMRemoval where docNo in ('СН-000004', 'СН-6102') order by docDt, id into :d do
    execute procedure ZX_POST_DOCUMENT(:t, :d);
end^
set term ; ^

insert into tbNumerator (name, prefix, postfix, numberLength, periodicity_id)
  values ('Наряды на доставку', 'НД-', null, 6, 1);
insert into tbNumeratorCounter (numerator_id, periodStart, lastNo)
  select id, '1900-01-01', 6 from tbNumerator where name = 'Наряды на доставку';
update tbTable set numerator_id = (select id from tbNumerator where name = 'Наряды на доставку')
  where name = 'tbDocDeliveryOrder';

-- 1: the placing УС-000020 of ТА-61 at the station; it stood at the
-- business centre before, so that is where it is loaded.
insert into tbDocDeliveryOrder (id, isActual, docNo, docDt, firm_id, deliveryOrderType_id, base_docJourn_id,
    startDt, endDt, vm_count,
    from_table_id, from_point_id, from_address, from_business_hours, from_phone, from_person,
    to_table_id, to_point_id, to_address, to_business_hours, to_phone, to_person, note)
  select 1, 1, 'НД-000001', dateadd(-2 day to p.docDt), p.firm_id, 1, t.id || '-' || p.id,
      null, cast(cast(p.docDt as date) as timestamp), 1,
      tp.id, 72, f.address, f.timetable, f.phones, f.contactPerson,
      tp.id, 73, r.address, r.timetable, r.phones, r.contactPerson, 'Переезд к турникетам'
    from tbDocVMPlacing p
    join tbTable t on t.name = 'tbDocVMPlacing'
    join tbTable tp on tp.name = 'tbPoint'
    join tbPoint f on f.id = 72
    join tbPoint r on r.id = 73
    where p.docNo = 'УС-000020';
insert into tbDocDeliveryOrderDetail (docDeliveryOrder_id, nomenclature_id, serialNumbers, quantity, okei_id, coeff,
    okei_weight, weight)
  select 1, n.id, v.serialNumber, mn.quantity, n.base_okei_id, 1, nullif(n.base_weight, 0),
      iif(coalesce(n.base_weight, 0) <> 0, mn.quantity * n.base_weight, null)
    from tbVM v
    join tbVMModelNomenclature mn on mn.vmModel_id = v.vmModel_id
    join tbNomenclature n on n.id = mn.nomenclature_id
    where v.id = 61
    order by n.id;

-- 2: the removal СН-000004 of ТА-37 into the main warehouse.
insert into tbDocDeliveryOrder (id, isActual, docNo, docDt, firm_id, deliveryOrderType_id, base_docJourn_id,
    startDt, endDt, vm_count,
    from_table_id, from_point_id, from_address, from_business_hours, from_phone, from_person,
    to_table_id, to_warehouse_id, to_address, to_business_hours, to_phone, to_person)
  select 2, 1, 'НД-000002', dateadd(-1 day to r.docDt), r.firm_id, 2, t.id || '-' || r.id,
      null, cast(cast(r.docDt as date) as timestamp), 1,
      tp.id, 72, f.address, f.timetable, f.phones, f.contactPerson,
      tw.id, 1, w.address, w.business_hours, w.phones, ''
    from tbDocVMRemoval r
    join tbTable t on t.name = 'tbDocVMRemoval'
    join tbTable tp on tp.name = 'tbPoint'
    join tbTable tw on tw.name = 'tbWarehouse'
    join tbPoint f on f.id = 72
    join tbWarehouse w on w.id = 1
    where r.docNo = 'СН-000004';

-- 3: the regular customer's sale 31, from the main warehouse.
insert into tbDocDeliveryOrder (id, isActual, docNo, docDt, firm_id, deliveryOrderType_id, base_docJourn_id,
    startDt, endDt,
    from_table_id, from_warehouse_id, from_address, from_business_hours, from_phone, from_person,
    to_table_id, to_client_id, to_address, to_business_hours, to_phone, to_person)
  select 3, 1, 'НД-000003', s.docDt, s.firm_id, 4, t.id || '-' || s.id,
      s.docDt, dateadd(2 day to cast(cast(s.docDt as date) as timestamp)),
      tw.id, 1, w.address, w.business_hours, w.phones, '',
      tc.id, s.client_id, c.physicalAddress, c.business_hours, c.phones, ''
    from tbDocSale s
    join tbTable t on t.name = 'tbDocSale'
    join tbTable tw on tw.name = 'tbWarehouse'
    join tbTable tc on tc.name = 'tbClient'
    join tbWarehouse w on w.id = 1
    join tbClient c on c.id = s.client_id
    where s.id = 31;
insert into tbDocDeliveryOrderDetail (docDeliveryOrder_id, nomenclature_id, serialNumbers, quantity, okei_id, coeff,
    okei_weight, weight)
  select 3, l.nomenclature_id, '', l.quantity, l.okei_id, l.coeff, nullif(l.coeff * n.base_weight, 0),
      iif(coalesce(l.coeff * n.base_weight, 0) <> 0, l.quantity * l.coeff * n.base_weight, null)
    from tbDocSaleDetail l join tbNomenclature n on n.id = l.nomenclature_id
    where l.docSale_id = 31
    order by l.id;

-- 4: the first goods receipt, fetched from the supplier.
insert into tbDocDeliveryOrder (id, isActual, docNo, docDt, firm_id, deliveryOrderType_id, base_docJourn_id,
    startDt, endDt,
    from_table_id, from_client_id, from_address, from_business_hours, from_phone, from_person,
    to_table_id, to_warehouse_id, to_address, to_business_hours, to_phone, to_person)
  select 4, 1, 'НД-000004', dateadd(-1 day to e.docDt), e.firm_id, 4, t.id || '-' || e.id,
      null, cast(cast(e.docDt as date) as timestamp),
      tc.id, e.client_id, c.physicalAddress, c.business_hours, c.phones, '',
      tw.id, e.warehouse_id, w.address, w.business_hours, w.phones, ''
    from tbDocEntrance e
    join tbTable t on t.name = 'tbDocEntrance'
    join tbTable tw on tw.name = 'tbWarehouse'
    join tbTable tc on tc.name = 'tbClient'
    join tbWarehouse w on w.id = e.warehouse_id
    join tbClient c on c.id = e.client_id
    where e.id = 1;
insert into tbDocDeliveryOrderDetail (docDeliveryOrder_id, nomenclature_id, serialNumbers, keepingTime, quantity,
    okei_id, coeff, okei_weight, weight)
  select 4, l.nomenclature_id, '', l.keepingTime, l.quantity, l.okei_id, l.coeff, nullif(l.coeff * n.base_weight, 0),
      iif(coalesce(l.coeff * n.base_weight, 0) <> 0, l.quantity * l.coeff * n.base_weight, null)
    from tbDocEntranceDetail l join tbNomenclature n on n.id = l.nomenclature_id
    where l.docEntrance_id = 1
    order by l.id;

-- 5: the cafe's water, no base document, on Ivanov's round ПЛ-000016:
-- loaded on trip 2 at the warehouse, unloaded on trip 3 at the cafe.
insert into tbDocDeliveryOrder (id, isActual, docNo, docDt, firm_id, deliveryOrderType_id,
    startDt, endDt,
    from_table_id, from_warehouse_id, from_address, from_business_hours, from_phone, from_person,
    to_table_id, to_client_id, to_address, to_business_hours, to_phone, to_person, note)
  select 5, 1, 'НД-000005', zxDemoAt(-4, time '16:00:00'), 1, 4,
      zxDemoAt(-3, time '00:00:00'), zxDemoAt(-2, time '00:00:00'),
      tw.id, 1, w.address, w.business_hours, w.phones, '',
      tc.id, 3, c.physicalAddress, c.business_hours, c.phones, 'Управляющий Патрик', 'По звонку управляющего'
    from tbTable tw
    join tbTable tc on tc.name = 'tbClient'
    join tbWarehouse w on w.id = 1
    join tbClient c on c.id = 3
    where tw.name = 'tbWarehouse';
insert into tbDocDeliveryOrderDetail (docDeliveryOrder_id, nomenclature_id, serialNumbers, quantity, okei_id, coeff,
    okei_weight, weight)
  select 5, n.id, '', 2, 4, 24, nullif(24 * n.base_weight, 0),
      iif(coalesce(n.base_weight, 0) <> 0, 2 * 24 * n.base_weight, null)
    from tbNomenclature n where n.id = 12;
-- Its waybill side is written when ПЛ-000016, which carried it, is posted
-- (at the end of this script).

-- 6: a draft for the shopping centre, saved without posting.
insert into tbDocDeliveryOrder (id, isActual, docNo, docDt, firm_id, deliveryOrderType_id, endDt,
    from_table_id, from_warehouse_id, from_address, from_business_hours, from_phone, from_person,
    to_table_id, to_point_id, to_address, to_business_hours, to_phone, to_person)
  select 6, 0, 'НД-000006', zxDemoAt(0, time '09:00:00'), 1, 4, zxDemoAt(3, time '00:00:00'),
      tw.id, 2, w.address, w.business_hours, w.phones, '',
      tp.id, 75, p.address, p.timetable, p.phones, p.contactPerson
    from tbTable tw
    join tbTable tp on tp.name = 'tbPoint'
    join tbWarehouse w on w.id = 2
    join tbPoint p on p.id = 75
    where tw.name = 'tbWarehouse';
insert into tbDocDeliveryOrderDetail (docDeliveryOrder_id, nomenclature_id, serialNumbers, quantity, okei_id, coeff,
    okei_weight, weight)
  select 6, n.id, '', 1, n.base_okei_id, 1, nullif(n.base_weight, 0), nullif(n.base_weight, 0)
    from tbNomenclature n where n.id in (14, 15) order by n.id;

-- 12900: the pack of water left over at the business centre, taken to the
-- station by yesterday's round ПЛ-000015 (loaded on its first trip, unloaded
-- on its second), so that the round's document packet prints every kind of
-- form.
insert into tbDocDeliveryOrder (id, isActual, docNo, docDt, firm_id, deliveryOrderType_id,
    startDt, endDt,
    from_table_id, from_point_id, from_address, from_business_hours, from_phone, from_person,
    to_table_id, to_point_id, to_address, to_business_hours, to_phone, to_person, note)
  select 12900, 1, 'НД-000007', zxDemoAt(-2, time '17:00:00'), 1, 4,
      zxDemoAt(-1, time '00:00:00'), zxDemoAt(0, time '00:00:00'),
      tp.id, 72, f.address, f.timetable, f.phones, f.contactPerson,
      tp.id, 73, r.address, r.timetable, r.phones, r.contactPerson, 'Излишек воды - на вокзал'
    from tbTable tp
    join tbPoint f on f.id = 72
    join tbPoint r on r.id = 73
    where tp.name = 'tbPoint';
insert into tbDocDeliveryOrderDetail (docDeliveryOrder_id, nomenclature_id, serialNumbers, quantity, okei_id, coeff,
    okei_weight, weight)
  select 12900, n.id, '', 1, 4, 24, nullif(24 * n.base_weight, 0),
      iif(coalesce(n.base_weight, 0) <> 0, 24 * n.base_weight, null)
    from tbNomenclature n where n.id = 12;
update tbNumeratorCounter set lastNo = 7
  where numerator_id = (select id from tbNumerator where name = 'Наряды на доставку');

-- Every order posted by its rule: totals and statuses.
set term ^ ;
execute block as
  declare t integer;
  declare d integer;
begin
  select id from tbTable where name = 'tbDocDeliveryOrder' into :t;
  for select id from tbDocDeliveryOrder order by docDt, id into :d do
    execute procedure ZX_POST_DOCUMENT(:t, :d);
end^
set term ; ^

-- The orders were entered on their days; the script writes them after the
-- later documents of the others, which is no break of the posting order.
delete from tbPostingBreak where breakDt in (select docDt from tbDocDeliveryOrder);

-- ---- Waybills as documents of their own: numbered, posted by their rule.
-- Иванов (employee 2) drives the van and, on long rounds, the second van:
-- choosing him proposes no car, choosing a van proposes its driver.
insert into tbCar (id, name, carModel_id, carNumber, tonnage, employee_id)
  values (3, 'ГАЗель Next "В789КХ777"', 1, 'В789КХ777', 1500, 2);

insert into tbNumerator (name, prefix, postfix, numberLength, periodicity_id)
  values ('Путевые листы', 'ПЛ-', null, 6, 1);
insert into tbNumeratorCounter (numerator_id, periodStart, lastNo)
  select id, '1900-01-01', 23 from tbNumerator where name = 'Путевые листы';
update tbTable set numerator_id = (select id from tbNumerator where name = 'Путевые листы')
  where name = 'tbDocWaybill';

-- The rounds written before the waybills had their windows get what a card
-- gives them: trip numbers in the order of arrival, the points' details, a
-- car, and their summaries from the posting rule.
update tbDocWaybillTrip t set t.trip_no = (select count(*) from tbDocWaybillTrip x
    where x.docWaybill_id = t.docWaybill_id and (x.planned_arrival_dt < t.planned_arrival_dt
      or (x.planned_arrival_dt = t.planned_arrival_dt and x.id <= t.id)))
  where t.trip_no is null;
update tbDocWaybillTrip t set
    t.address = (select p.address from tbPoint p where p.id = t.point_id),
    t.business_hours = (select p.timetable from tbPoint p where p.id = t.point_id),
    t.phone = (select p.phones from tbPoint p where p.id = t.point_id),
    t.person = (select p.contactPerson from tbPoint p where p.id = t.point_id)
  where t.point_id is not null and t.address is null;
update tbDocWaybillTrip t set
    t.address = (select w.address from tbWarehouse w where w.id = t.warehouse_id),
    t.business_hours = (select w.business_hours from tbWarehouse w where w.id = t.warehouse_id),
    t.phone = (select w.phones from tbWarehouse w where w.id = t.warehouse_id)
  where t.warehouse_id is not null and t.address is null;
update tbDocWaybillTrip t set
    t.address = (select c.physicalAddress from tbClient c where c.id = t.client_id),
    t.business_hours = (select c.business_hours from tbClient c where c.id = t.client_id),
    t.phone = (select c.phones from tbClient c where c.id = t.client_id)
  where t.client_id is not null and t.address is null;
update tbDocWaybill set car_id = 1 where docNo = 'ПЛ-000016' and car_id is null;
update tbDocWaybill set car_id = 3 where docNo = 'ПЛ-000022' and car_id is null;

-- Yesterday's round ПЛ-000015 is done: the machine at the business centre
-- was repaired on its first trip (request СЗ-000031).
update tbDocWaybill set waybillStatus_id = 2 where docNo = 'ПЛ-000015';
insert into tbDocWaybillServiceReq (docWaybill_id, docServiceRequest_id, trip_no, deliveryStatus_id)
  select w.id, r.id, 1, 2 from tbDocWaybill w, tbDocServiceRequest r
    where w.docNo = 'ПЛ-000015' and r.docNo = 'СЗ-000031';
insert into tbDocWaybillOrder (docWaybill_id, docDeliveryOrder_id, from_trip_no, from_deliveryStatus_id, to_trip_no,
    to_deliveryStatus_id)
  select id, 12900, 1, 2, 2, 2 from tbDocWaybill where docNo = 'ПЛ-000015';
-- The round three days ago is done too: the cafe's water (НД-000005) was
-- loaded at the warehouse on trip 2 and unloaded at the cafe on trip 3.
update tbDocWaybill set waybillStatus_id = 2 where docNo = 'ПЛ-000016';
insert into tbDocWaybillOrder (docWaybill_id, docDeliveryOrder_id, from_trip_no, from_deliveryStatus_id, to_trip_no,
    to_deliveryStatus_id)
  select id, 5, 2, 2, 3, 2 from tbDocWaybill where docNo = 'ПЛ-000016';

-- A round the dispatcher is planning for the day after tomorrow, not posted
-- yet: the cafe's water (НД-000005), which ПЛ-000016 already carried, put
-- down again with its unloading at the cafe on trip 1 before its loading at
-- the warehouse on trip 2, a call at the regular customer on trip 3, and
-- the shopping centre's draft (НД-000006) on no trip yet.
insert into tbDocWaybill (isActual, docNo, docDt, firm_id, waybillStatus_id, employee_id, car_id, note)
  values (0, 'ПЛ-000023', zxDemoAt(0, time '08:00:00'), 1, 1, 5, 2, 'Клиенты и склад');
insert into tbDocWaybillTrip (docWaybill_id, trip_no, table_id, client_id, planned_arrival_dt, planned_delay,
    planned_departure_dt, address, business_hours, phone)
  select w.id, 1, t.id, c.id, zxDemoAt(2, time '09:00:00'), 20, zxDemoAt(2, time '09:20:00'), c.physicalAddress,
      c.business_hours, c.phones
    from tbDocWaybill w, tbTable t, tbClient c
    where w.docNo = 'ПЛ-000023' and t.name = 'tbClient' and c.id = 3;
insert into tbDocWaybillTrip (docWaybill_id, trip_no, table_id, warehouse_id, planned_arrival_dt, planned_delay,
    planned_departure_dt, address, business_hours, phone)
  select w.id, 2, t.id, h.id, zxDemoAt(2, time '10:30:00'), 30, zxDemoAt(2, time '11:00:00'), h.address,
      h.business_hours, h.phones
    from tbDocWaybill w, tbTable t, tbWarehouse h
    where w.docNo = 'ПЛ-000023' and t.name = 'tbWarehouse' and h.id = 1;
insert into tbDocWaybillTrip (docWaybill_id, trip_no, table_id, client_id, planned_arrival_dt, planned_delay,
    planned_departure_dt, address, business_hours, phone, reason)
  select w.id, 3, t.id, c.id, zxDemoAt(2, time '12:00:00'), 15, zxDemoAt(2, time '12:15:00'), c.physicalAddress,
      c.business_hours, c.phones, 'Подписать акт сверки'
    from tbDocWaybill w, tbTable t, tbDocDeliveryOrder o join tbClient c on c.id = o.to_client_id
    where w.docNo = 'ПЛ-000023' and t.name = 'tbClient' and o.id = 3;
insert into tbDocWaybillOrder (docWaybill_id, docDeliveryOrder_id, from_trip_no, from_deliveryStatus_id, to_trip_no,
    to_deliveryStatus_id)
  select id, 5, 2, 1, 1, 1 from tbDocWaybill where docNo = 'ПЛ-000023';
insert into tbDocWaybillOrder (docWaybill_id, docDeliveryOrder_id)
  select id, 6 from tbDocWaybill where docNo = 'ПЛ-000023';

-- Every waybill posted by its rule, in the order they were written.
set term ^ ;
execute block as
  declare t integer;
  declare d integer;
begin
  select id from tbTable where name = 'tbDocWaybill' into :t;
  for select id from tbDocWaybill order by docDt, id into :d do
    execute procedure ZX_POST_DOCUMENT(:t, :d);
end^
set term ; ^
delete from tbPostingBreak where breakDt in (select docDt from tbDocWaybill);

-- The service schedules of three points of the Moscow region: a kiosk served
-- every three days, a polyclinic served on the 1st and the 15th, its
-- non-working days included, and a fitness club served on Monday, Wednesday,
-- Friday and Saturday, where on Saturdays the operator comes later and
-- another one stands in.
insert into tbPoint (id, name, subdivision_id, pointType_id, operator1_employee_id, operator2_employee_id, town,
    timetable, address, shedule_type, shedule_day_period, shedule_start_dt, shedule_time)
  values (13000, 'Киоск на платформе Мытищи', 3, 2, 6, 3, 'Мытищи', 'Ежедневно 6:00-23:00',
    'Московская обл, Мытищи г, Станционная ул, дом 1', 1, 3, zxDemoDay(-30), '09:00');
insert into tbPoint (id, name, subdivision_id, pointType_id, operator1_employee_id, operator2_employee_id, town,
    timetable, address, shedule_type, shedule_month_days, shedule_start_dt, shedule_works_on_holiday,
    shedule_serve_on_holiday, shedule_time)
  values (13001, 'Поликлиника № 3', 3, 3, 6, 1, 'Мытищи', 'Ежедневно 7:00-21:00',
    'Московская обл, Мытищи г, Коминтерна ул, дом 24', 3, 16385, zxDemoDay(-200), 1, 1, '08:30');
insert into tbPoint (id, name, subdivision_id, pointType_id, operator1_employee_id, operator1_6_employee_id,
    operator2_employee_id, town, timetable, address, shedule_type, shedule_week_days, shedule_start_dt,
    shedule_end_dt, shedule_time, shedule_time_6)
  values (13002, 'Фитнес-клуб «Олимп»', 3, 1, 6, 3, 1, 'Раменское', 'Пн-Сб 7:00-23:00',
    'Московская обл, Раменское г, Высоковольтная ул, дом 17', 2, 53, zxDemoDay(-90), zxDemoDay(275), '10:00',
    '12:00');

-- The point state board. Ivanov, the weekday operator of the business centre
-- and of the mall, is on leave around the day the database is made, so the
-- board names the business centre's second operator and nobody at the mall.
set term ^ ;
execute block
as
  declare table_id integer;
begin
  insert into tbDocEmployeeLeave (id, isActual, docNo, docDt, firm_id, note, employee_id, leaveType_id, beg_date, end_date)
    values (15400, 1, 'ОТ-154', zxDemoDay(-5) + cast('10:00' as time), 1, 'По семейным обстоятельствам',
      2, 2, zxDemoDay(-2), zxDemoDay(4));
  update tbDocEmployeeLeave set sys_user_id = (select id from tbUser where login = 'Admin') where id = 15400;
  select id from tbTable where name = 'tbDocEmployeeLeave' into :table_id;
  execute procedure ZX_POST_DOCUMENT(:table_id, 15400);
end^
set term ; ^

-- The operators watch the point state board.
insert into tbGUIObject (objectType, name, caption, iconID) select 3, 'PointState', 'Состояние торговых точек', 0
  from rdb$database where not exists (select 1 from tbGUIObject where objectType = 3 and name = 'PointState');
insert into tbRoleGUIObject (role_id, guiObject_id, canView, canInsert, canEdit, canDelete, canMarkAsDeleted, canDoActions)
  select r.id, g.id, 1, 0, 0, 0, 0, 0 from tbRole r, tbGUIObject g
  where r.name = 'Оператор' and g.objectType = 3 and g.name = 'PointState'
    and not exists (select 1 from tbRoleGUIObject x where x.role_id = r.id and x.guiObject_id = g.id);

-- A drinks machine put into the university's library this week: its terminal
-- is mounted but has never reported, so the board shows it off line with no
-- time of disconnection and the box keeps the colour of the others. Its
-- versions are what it would have said of itself; the SIM card is not in yet.
insert into tbTerminal (id, name, imei, isConnected, ins_dt)
  values (15450, 'Терминал 15450', '356938035654509', null, dateadd(-3 day to zxDemoNow()));
insert into tbVM (id, name, location, point_id, firm_id, vmProtocol_id, terminal_id, vmSettings_id, state_tm,
    maintenance_time, code, purchaseDate, purchaseCost, currentCost)
  values (15450, 'ТА-15450 Напитки', 'Библиотека, 1 этаж', 74, 2, 3, 15450, 1, dateadd(-3 day to zxDemoNow()), 20,
    '15450', zxDemoDay(-30), 395000, 395000);
