-- The service plan's own month: the working-day calendar over the quarters
-- around the current one, and four points whose schedules, trips, orders and
-- requests show every mark of the plan in the current month.

-- The calendar of the previous and the next quarter: weekends off. The
-- current quarter is the reference data's own.
set term ^ ;
execute block
as
  declare qBeg date;
  declare d date;
begin
  qBeg = dateadd(1 - extract(day from zxDemoDay(0)) day to zxDemoDay(0));
  qBeg = dateadd(-mod(extract(month from zxDemoDay(0)) - 1, 3) month to qBeg);
  d = dateadd(-3 month to qBeg);
  while (d < dateadd(6 month to qBeg)) do
  begin
    if (not exists(select 1 from tbWorkday where dt = :d)) then
      insert into tbWorkday (dt, isWorkday) values (:d, iif(extract(weekday from :d) in (0, 6), 0, 1));
    d = dateadd(1 day to d);
  end
end^
set term ; ^

-- A car wash served every three days counted in working days (closed and not
-- served on days off), a swimming pool open every day but served on working
-- days only, every two days, a library on the 1st and the 15th, and an
-- exhibition hall on weekdays until the middle of the month, when the show
-- closes.
insert into tbPoint (id, name, subdivision_id, pointType_id, town, timetable, address,
    shedule_type, shedule_day_period, shedule_start_dt, shedule_works_on_holiday, shedule_serve_on_holiday,
    shedule_time)
  values (14900, 'Автомойка «Блеск»', 2, 2, 'Москва', 'Пн-Пт 8:00-20:00',
    'Москва г, Каланчёвская ул, дом 15', 1, 3, zxDemoDay(-45), 0, 0, '09:00');
insert into tbPoint (id, name, subdivision_id, pointType_id, town, timetable, address,
    shedule_type, shedule_day_period, shedule_start_dt, shedule_works_on_holiday, shedule_serve_on_holiday,
    shedule_time)
  values (14901, 'Бассейн «Волна»', 2, 1, 'Москва', 'Ежедневно 7:00-22:00',
    'Москва г, Краснопрудная ул, дом 7', 1, 2, zxDemoDay(-20), 1, 0, '08:00');
insert into tbPoint (id, name, subdivision_id, pointType_id, town, timetable, address,
    shedule_type, shedule_month_days, shedule_start_dt, shedule_time)
  values (14902, 'Библиотека им. Чехова', 3, 3, 'Мытищи', 'Вт-Сб 10:00-19:00',
    'Московская обл, Мытищи г, Мира ул, дом 3', 3, 16385, zxDemoDay(-150), '11:00');
insert into tbPoint (id, name, subdivision_id, pointType_id, town, timetable, address,
    shedule_type, shedule_week_days, shedule_start_dt, shedule_end_dt, shedule_time)
  values (14903, 'Выставочный павильон «Экспо»', 3, 1, 'Красногорск', 'Пн-Пт 10:00-18:00',
    'Московская обл, Красногорск г, Международная ул, дом 16', 2, 31, zxDemoDay(-60),
    dateadd(14 day to dateadd(1 - extract(day from zxDemoDay(0)) day to zxDemoDay(0))), '10:30');

-- Their machines, placed long ago; the fourth came to the hall for the show
-- and leaves it today. They have no model, location or operator, so that the
-- lists the other windows check by the demo find none of them. Their last
-- state came half an hour before the demo was made, never after it.
insert into tbVM (id, name, firm_id, serialNumber, state_tm)
  values (14900, 'ТА-14900', 1, 'SN14900', dateadd(-30 minute to zxDemoNow()));
insert into tbVM (id, name, firm_id, serialNumber, state_tm)
  values (14901, 'ТА-14901', 1, 'SN14901', dateadd(-30 minute to zxDemoNow()));
insert into tbVM (id, name, firm_id, serialNumber, state_tm)
  values (14902, 'ТА-14902', 2, 'SN14902', dateadd(-30 minute to zxDemoNow()));
insert into tbVM (id, name, firm_id, serialNumber, state_tm)
  values (14903, 'ТА-14903', 2, 'SN14903', dateadd(-30 minute to zxDemoNow()));
insert into tbDocVMPlacing (id, isActual, docNo, docDt, firm_id, vm_id, point_id)
  values (14900, 1, 'УС-014900', dateadd(-120 day to zxDemoNow()), 1, 14900, 14900);
insert into tbDocVMPlacing (id, isActual, docNo, docDt, firm_id, vm_id, point_id)
  values (14901, 1, 'УС-014901', dateadd(-110 day to zxDemoNow()), 1, 14901, 14901);
insert into tbDocVMPlacing (id, isActual, docNo, docDt, firm_id, vm_id, point_id)
  values (14902, 1, 'УС-014902', dateadd(-100 day to zxDemoNow()), 2, 14902, 14902);
insert into tbDocVMPlacing (id, isActual, docNo, docDt, firm_id, vm_id, point_id)
  values (14903, 1, 'УС-014903', zxDemoAt(-4, time '12:00:00'), 2, 14903, 14903);
insert into tbDocVMRemoval (id, isActual, docNo, docDt, firm_id, vm_id, point_id, warehouse_id, note)
  values (14900, 1, 'СН-014900', zxDemoAt(0, time '09:40:00'), 2, 14903, 14903, 1, 'Выставка закрылась.');

-- Two rounds of Иванов: one four days ago, closed, and one open from
-- yesterday to the day after tomorrow.
insert into tbDocWaybill (id, isActual, docNo, docDt, firm_id, waybillStatus_id, employee_id, car_id, note)
  values (14900, 1, 'ПЛ-014900', zxDemoAt(-4, time '07:45:00'), 1, 2, 2, 1, 'Вокзалы и павильон');
insert into tbDocWaybill (id, isActual, docNo, docDt, firm_id, waybillStatus_id, employee_id, car_id, note)
  values (14901, 1, 'ПЛ-014901', zxDemoAt(-1, time '07:45:00'), 1, 1, 2, 1, 'Вокзалы и Мытищи');
-- Four days ago: the car wash served as planned (its visit below), the
-- hall's machine brought in.
insert into tbDocWaybillTrip (id, docWaybill_id, trip_no, table_id, point_id, address, planned_arrival_dt,
    planned_vmService_count, real_vmService_count, real_arrival_dt)
  select 14900, 14900, 1, t.id, p.id, p.address, zxDemoAt(-4, time '09:00:00'), 1, 1,
      zxDemoAt(-4, time '09:12:00')
    from tbTable t, tbPoint p where t.name = 'tbPoint' and p.id = 14900;
insert into tbDocWaybillTrip (id, docWaybill_id, trip_no, table_id, point_id, address, planned_arrival_dt,
    planned_vmService_count, real_vmService_count, real_arrival_dt)
  select 14901, 14900, 2, t.id, p.id, p.address, zxDemoAt(-4, time '12:00:00'), 0, 0,
      zxDemoAt(-4, time '12:05:00')
    from tbTable t, tbPoint p where t.name = 'tbPoint' and p.id = 14903;
-- Yesterday: the pool's two machines were due and nobody came.
insert into tbDocWaybillTrip (id, docWaybill_id, trip_no, table_id, point_id, address, planned_arrival_dt,
    planned_vmService_count, real_vmService_count)
  select 14902, 14901, 1, t.id, p.id, p.address, zxDemoAt(-1, time '10:00:00'), 2, 0
    from tbTable t, tbPoint p where t.name = 'tbPoint' and p.id = 14901;
-- Today the hall's machine is taken away; the day after tomorrow the library
-- is served and gets a second machine, not delivered yet.
insert into tbDocWaybillTrip (id, docWaybill_id, trip_no, table_id, point_id, address, planned_arrival_dt,
    planned_vmService_count, real_vmService_count)
  select 14903, 14901, 2, t.id, p.id, p.address, zxDemoAt(0, time '09:30:00'), 0, 0
    from tbTable t, tbPoint p where t.name = 'tbPoint' and p.id = 14903;
insert into tbDocWaybillTrip (id, docWaybill_id, trip_no, table_id, point_id, address, planned_arrival_dt,
    planned_vmService_count, real_vmService_count)
  select 14904, 14901, 3, t.id, p.id, p.address, zxDemoAt(2, time '11:00:00'), 1, 0
    from tbTable t, tbPoint p where t.name = 'tbPoint' and p.id = 14902;

-- The delivery orders the rounds carry: the hall's machine in (delivered),
-- the library's second machine (on its way) and the hall's machine out.
insert into tbDocDeliveryOrder (id, isActual, docNo, docDt, firm_id, deliveryOrderType_id, endDt, vm_count,
    from_warehouse_id, to_table_id, to_point_id, to_address, note)
  select 14900, 1, 'НД-014900', zxDemoAt(-6, time '15:00:00'), 2, 1, zxDemoDay(-4), 1, 1, t.id, 14903, p.address,
      'На время выставки'
    from tbTable t, tbPoint p where t.name = 'tbPoint' and p.id = 14903;
insert into tbDocDeliveryOrder (id, isActual, docNo, docDt, firm_id, deliveryOrderType_id, endDt, vm_count,
    from_warehouse_id, to_table_id, to_point_id, to_address, note)
  select 14901, 1, 'НД-014901', zxDemoAt(-2, time '16:20:00'), 2, 1, zxDemoDay(2), 1, 1, t.id, 14902, p.address,
      'Второй автомат в читальный зал'
    from tbTable t, tbPoint p where t.name = 'tbPoint' and p.id = 14902;
insert into tbDocDeliveryOrder (id, isActual, docNo, docDt, firm_id, deliveryOrderType_id, endDt, vm_count,
    from_table_id, from_point_id, from_address, to_warehouse_id, note)
  select 14902, 1, 'НД-014902', zxDemoAt(-3, time '10:10:00'), 2, 2, zxDemoDay(0), 1, t.id, 14903, p.address, 1,
      'Выставка закрывается'
    from tbTable t, tbPoint p where t.name = 'tbPoint' and p.id = 14903;
insert into tbDocWaybillOrder (id, docWaybill_id, docDeliveryOrder_id, to_trip_no, to_deliveryStatus_id)
  values (14900, 14900, 14900, 2, 2);
insert into tbDocWaybillOrder (id, docWaybill_id, docDeliveryOrder_id, to_trip_no, to_deliveryStatus_id)
  values (14901, 14901, 14901, 3, 1);
insert into tbDocWaybillOrder (id, docWaybill_id, docDeliveryOrder_id, from_trip_no, from_deliveryStatus_id)
  values (14902, 14901, 14902, 2, 1);

-- The car wash's visit of four days ago that its trip planned, and one of
-- the pool two weeks ago.
insert into tbDocVmService (id, vm_id, docVmPlacing_id, docNo, docDt, isActual, vmServiceKind_id, total_quantity,
    sale_total_amount)
  values (14900, 14900, 14900, 'ОБ-014900', zxDemoAt(-4, time '09:25:00'), 1, 2, 60, 2650);
insert into tbDocVmService (id, vm_id, docVmPlacing_id, docNo, docDt, isActual, vmServiceKind_id, total_quantity,
    sale_total_amount)
  values (14901, 14901, 14901, 'ОБ-014901', zxDemoAt(-14, time '08:40:00'), 1, 2, 45, 1980);

-- The pool's departure request: planned for three days ago, done a day late.
insert into tbDocServiceRequest (id, isActual, docNo, docDt, firm_id, orderStatus_id, deadLine, serviceWorkType_id,
    workDescr, vm_id, isDeparture, point_id, address, planned_dt, real_dt)
  values (14900, 1, 'СЗ-014900', zxDemoAt(-5, time '14:00:00'), 1, 2, zxDemoDay(-3), 2,
    'Профилактика купюроприёмника', 14901, 1, 14901, 'Москва г, Краснопрудная ул, дом 7',
    zxDemoAt(-3, time '11:00:00'), zxDemoAt(-2, time '15:30:00'));

-- Two rounds left open after their days, for the dispatcher's closing task:
-- Иванов went to the Mytishchi kiosk twice the day before yesterday, in the
-- morning and again in the evening; the round of three days ago to the
-- polyclinic skipped a trip number, so its posting reports an error and the
-- closing leaves it as it is. Like every demo document they are posted by
-- their rule (the summaries its posting writes); the closing closes them and
-- posts them again.
insert into tbDocWaybill (id, isActual, docNo, docDt, firm_id, waybillStatus_id, employee_id, car_id, note)
  values (15200, 1, 'ПЛ-015200', zxDemoAt(-3, time '17:30:00'), 1, 1, 2, 1, 'Мытищи, два заезда');
insert into tbDocWaybill (id, isActual, docNo, docDt, firm_id, waybillStatus_id, employee_id, car_id, note)
  values (15201, 1, 'ПЛ-015201', zxDemoAt(-4, time '17:30:00'), 1, 1, 2, 1, 'Поликлиника');
insert into tbDocWaybillTrip (id, docWaybill_id, trip_no, table_id, point_id, address, planned_arrival_dt,
    planned_vmService_count, real_vmService_count, real_arrival_dt)
  select 15200, 15200, 1, t.id, p.id, p.address, zxDemoAt(-2, time '09:00:00'), 1, 0,
      zxDemoAt(-2, time '09:14:00')
    from tbTable t, tbPoint p where t.name = 'tbPoint' and p.id = 13000;
insert into tbDocWaybillTrip (id, docWaybill_id, trip_no, table_id, point_id, address, planned_arrival_dt,
    planned_vmService_count, real_vmService_count)
  select 15201, 15200, 2, t.id, p.id, p.address, zxDemoAt(-2, time '18:00:00'), 1, 0
    from tbTable t, tbPoint p where t.name = 'tbPoint' and p.id = 13000;
insert into tbDocWaybillTrip (id, docWaybill_id, trip_no, table_id, point_id, address, planned_arrival_dt,
    planned_vmService_count, real_vmService_count)
  select 15202, 15201, 1, t.id, p.id, p.address, zxDemoAt(-3, time '10:00:00'), 1, 0
    from tbTable t, tbPoint p where t.name = 'tbPoint' and p.id = 13001;
insert into tbDocWaybillTrip (id, docWaybill_id, trip_no, table_id, point_id, address, planned_arrival_dt,
    planned_vmService_count, real_vmService_count)
  select 15203, 15201, 3, t.id, p.id, p.address, zxDemoAt(-3, time '12:00:00'), 1, 0
    from tbTable t, tbPoint p where t.name = 'tbPoint' and p.id = 13001;
-- The script writes these after later documents of the others, which is no
-- break of the posting order.
delete from tbPostingBreak where breakDt in (
  select docDt from tbDocVMPlacing where id between 14900 and 14999
  union select docDt from tbDocVMRemoval where id between 14900 and 14999
  union select docDt from tbDocVmService where id between 14900 and 14999
  union select docDt from tbDocWaybill where id between 14900 and 14999 or id between 15200 and 15299
  union select docDt from tbDocDeliveryOrder where id between 14900 and 14999
  union select docDt from tbDocServiceRequest where id between 14900 and 14999);
