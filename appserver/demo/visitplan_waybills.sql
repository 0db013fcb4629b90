-- Planning a visit to the station (point 73) into a waybill. Петрова, its
-- weekday operator, was off sick a few days ago (ОТ-010), so Иванов, the
-- station's second operator, stood in: on the last weekday of her leave his
-- round ПЛ-015100 called at the station with two visits planned, while his
-- other open round ПЛ-015101 went to the business centre that day and to the
-- university the next. Both are still open, so the plan's dialog finds the
-- round that already goes to the station first.
set term ^ ;
execute block
as
  declare d date;
  declare t integer;
begin
  d = zxDemoDay(-3);
  while (extract(weekday from d) in (0, 6)) do
    d = dateadd(-1 day to d);
  select id from tbTable where name = 'tbPoint' into :t;

  insert into tbDocWaybill (id, isActual, docNo, docDate, docDt, firm_id, waybillStatus_id, employee_id, car_id, note)
    values (15100, 1, 'ПЛ-015100', dateadd(-1 day to :d), dateadd(-1 day to :d) + cast('16:00' as time), 1, 1, 2, 1,
      'Вокзал за Петрову');
  insert into tbDocWaybillTrip (id, docWaybill_id, trip_no, table_id, point_id, address, business_hours, phone,
      planned_arrival_dt, planned_delay, planned_departure_dt, planned_vmService_count)
    select 15100, 15100, 1, :t, p.id, p.address, p.timetable, p.phones, :d + cast('11:00' as time), 40,
        :d + cast('11:40' as time), 2
      from tbPoint p where p.id = 73;

  insert into tbDocWaybill (id, isActual, docNo, docDate, docDt, firm_id, waybillStatus_id, employee_id, car_id, note)
    values (15101, 1, 'ПЛ-015101', dateadd(-1 day to :d), dateadd(-1 day to :d) + cast('16:30' as time), 1, 1, 2, 3,
      'Бизнес-центр, затем Мытищи');
  insert into tbDocWaybillTrip (id, docWaybill_id, trip_no, table_id, point_id, address, business_hours, phone,
      planned_arrival_dt, planned_delay, planned_departure_dt, planned_vmService_count)
    select 15101, 15101, 1, :t, p.id, p.address, p.timetable, p.phones, :d + cast('09:00' as time), 30,
        :d + cast('09:30' as time), 1
      from tbPoint p where p.id = 72;
  insert into tbDocWaybillTrip (id, docWaybill_id, trip_no, table_id, point_id, address, business_hours, phone,
      planned_arrival_dt, planned_delay, planned_departure_dt, planned_vmService_count)
    select 15102, 15101, 2, :t, p.id, p.address, p.timetable, p.phones, dateadd(1 day to :d) + cast('10:00' as time),
        30, dateadd(1 day to :d) + cast('10:30' as time), 1
      from tbPoint p where p.id = 74;

  -- Posted by their rule, which keeps the days each round covers.
  select id from tbTable where name = 'tbDocWaybill' into :t;
  execute procedure ZX_POST_DOCUMENT(:t, 15100);
  execute procedure ZX_POST_DOCUMENT(:t, 15101);
end^
set term ; ^
-- Written after later documents of the others, which is no break of the
-- posting order.
delete from tbPostingBreak where breakDt in (select docDt from tbDocWaybill where id between 15100 and 15199);
