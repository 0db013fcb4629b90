-- A month of machine downtime for its analysis: the machines' own errors by
-- their EVA-DTS codes, and the states the server saw (switched off, not
-- answering, change running out). Laid out so that each way the analysis
-- treats an interval shows once:
--   31  three errors overlapping 20 days ago (10:00-13:00 in all), and an
--       hour switched off a week ago
--   32  a motor error reported as a variant of its event; an error over a
--       weekend at the business centre, which does not work at weekends; a
--       service-mode event its model ignores; an error still open
--   33  an error that began before the month; one while the machine was
--       moved to point 75 and back; a morning without answer
--   35  the same weekend at the station, which works every day; an error of
--       seven minutes; a morning with too little change
--   36  an error wholly at night; one running on after the machine was
--       taken to the warehouse (the warehouse part is no downtime)
--   39  an afternoon's error at the university (the other firm's point)
-- Rows take the ids 13600-13699. The station works on non-working days.

update tbPoint set shedule_works_on_holiday = 1 where id = 73;

insert into tbEvaEvent (id, code, name, definition) values (13600, 'EN2', 'Ошибка купюроприёмника', 'Купюроприёмник не отвечает или замят');
insert into tbEvaEvent (id, code, name, definition) values (13601, 'EC2', 'Застрял стакан', 'Стакан не вышел в зону выдачи');
insert into tbEvaEvent (id, code, name, definition) values (13602, 'EB1', 'Перегрев бойлера, датчик', 'Датчик бойлера показал перегрев');
insert into tbVMModelEvaEvent (id, vmModel_id, name, code, definition, ignoreEvent)
  values (13600, 9, 'Нет воды в баке', 'EA1', 'Бак постамата пуст', 0);
insert into tbVMModelEvaEvent (id, vmModel_id, name, code, definition, ignoreEvent)
  values (13601, 6, 'Сервисный режим', 'EK9', 'Автомат переведён в сервисный режим', 1);

-- Machine 33 stood at point 75 for four days; machine 36 spent three in the
-- warehouse. Both came back where they were, as they stand today.
insert into tbDocVMPlacing (id, isActual, docNo, docDt, vm_id, point_id, location, firm_id)
  values (13600, 1, 'УС-013600', zxDemoAt(-12, time '12:00:00'), 33, 75, 'Вход в ТЦ', 1);
insert into tbDocVMPlacing (id, isActual, docNo, docDt, vm_id, point_id, location, firm_id)
  values (13601, 1, 'УС-013601', zxDemoAt(-8, time '12:00:00'), 33, 73, 'Зал ожидания', 1);
insert into tbDocVMRemoval (id, isActual, docNo, docDt, vm_id, warehouse_id, note, firm_id)
  values (13600, 1, 'СН-013600', zxDemoAt(-6, time '10:00:00'), 36, 1, 'На замену платы выдачи.', 1);
insert into tbDocVMPlacing (id, isActual, docNo, docDt, vm_id, point_id, location, firm_id)
  values (13602, 1, 'УС-013602', zxDemoAt(-3, time '10:00:00'), 36, 73, 'У касс', 1);

insert into tbVmError (id, vm_id, vmModel_id, tm, end_tm, error_code)
  values (13600, 31, 5, zxDemoAt(-20, time '10:00:00'), zxDemoAt(-20, time '12:00:00'), 'EA1');
insert into tbVmError (id, vm_id, vmModel_id, tm, end_tm, error_code)
  values (13601, 31, 5, zxDemoAt(-20, time '11:00:00'), zxDemoAt(-20, time '13:00:00'), 'EGS');
insert into tbVmError (id, vm_id, vmModel_id, tm, end_tm, error_code)
  values (13602, 31, 5, zxDemoAt(-20, time '11:30:00'), zxDemoAt(-20, time '12:30:00'), 'EJ1');
insert into tbVmError (id, vm_id, vmModel_id, tm, end_tm, error_code, error_prefix, error_postfix)
  values (13603, 32, 6, zxDemoAt(-18, time '09:00:00'), zxDemoAt(-18, time '11:30:00'), 'EC1_14', 'EC1', '14');
insert into tbVmError (id, vm_id, vmModel_id, tm, end_tm, error_code)
  values (13604, 33, 6, zxDemoAt(-13, time '09:00:00'), zxDemoAt(-11, time '09:00:00'), 'EA1');
insert into tbVmError (id, vm_id, vmModel_id, tm, end_tm, error_code)
  values (13607, 36, 9, zxDemoAt(-15, time '21:00:00'), zxDemoAt(-14, time '07:00:00'), 'EA1');
insert into tbVmError (id, vm_id, vmModel_id, tm, end_tm, error_code)
  values (13608, 32, 6, zxDemoAt(-16, time '14:00:00'), zxDemoAt(-16, time '15:00:00'), 'EK9');
insert into tbVmError (id, vm_id, vmModel_id, tm, end_tm, error_code)
  values (13609, 35, 10, zxDemoAt(-9, time '10:00:00'), zxDemoAt(-9, time '10:07:00'), 'EJ1');
insert into tbVmError (id, vm_id, vmModel_id, tm, end_tm, error_code)
  values (13610, 31, 5, zxDemoAt(-7, time '13:00:00'), zxDemoAt(-7, time '14:00:00'), '0*1');
insert into tbVmError (id, vm_id, vmModel_id, tm, end_tm, error_code)
  values (13611, 33, 6, zxDemoAt(-6, time '08:30:00'), zxDemoAt(-6, time '11:00:00'), '0*2');
insert into tbVmError (id, vm_id, vmModel_id, tm, end_tm, error_code)
  values (13612, 35, 10, zxDemoAt(-5, time '09:00:00'), zxDemoAt(-5, time '12:00:00'), '0*5');
insert into tbVmError (id, vm_id, vmModel_id, tm, end_tm, error_code)
  values (13613, 36, 9, zxDemoAt(-7, time '09:00:00'), zxDemoAt(-5, time '12:00:00'), 'EC2');
insert into tbVmError (id, vm_id, vmModel_id, tm, end_tm, error_code)
  values (13614, 39, 8, zxDemoAt(-4, time '10:00:00'), zxDemoAt(-4, time '14:00:00'), 'EA2');
insert into tbVmError (id, vm_id, vmModel_id, tm, end_tm, error_code)
  values (13615, 32, 6, zxDemoAt(-1, time '20:00:00'), null, 'EC2');
insert into tbVmError (id, vm_id, vmModel_id, tm, end_tm, error_code)
  values (13616, 33, 6, zxDemoAt(-40, time '10:00:00'), zxDemoAt(-26, time '10:00:00'), 'EA1');

-- The weekend errors: from the Friday evening before the first Saturday at
-- least 17 days back to the Monday morning after it. That weekend is marked
-- non-working whether or not the calendar of its quarter was made.
set term ^ ;
execute block
as
  declare saturday date;
begin
  saturday = zxDemoDay(-17);
  saturday = dateadd(mod(6 - extract(weekday from saturday) + 7, 7) day to saturday);
  update or insert into tbWorkday (dt, isWorkday) values (:saturday, 0) matching (dt);
  update or insert into tbWorkday (dt, isWorkday) values (dateadd(1 day to :saturday), 0) matching (dt);
  insert into tbVmError (id, vm_id, vmModel_id, tm, end_tm, error_code)
    values (13605, 32, 6, dateadd(-1 day to :saturday) + time '18:00:00', dateadd(2 day to :saturday) + time '09:00:00', 'EN2');
  insert into tbVmError (id, vm_id, vmModel_id, tm, end_tm, error_code, error_prefix, error_postfix)
    values (13606, 35, 10, dateadd(-1 day to :saturday) + time '18:00:00', dateadd(2 day to :saturday) + time '09:00:00',
      'EB1_5', 'EB1', '5');
end^
set term ; ^

-- The operators look at their machines' downtime.
insert into tbGUIObject (objectType, name, caption, iconID) select 3, 'VmError', 'Простой торговых автоматов', 0
  from rdb$database where not exists (select 1 from tbGUIObject where objectType = 3 and name = 'VmError');
insert into tbRoleGUIObject (role_id, guiObject_id, canView, canInsert, canEdit, canDelete, canMarkAsDeleted, canDoActions)
  select r.id, g.id, 1, 0, 0, 0, 0, 0 from tbRole r, tbGUIObject g
  where r.name = 'Оператор' and g.objectType = 3 and g.name = 'VmError'
    and not exists (select 1 from tbRoleGUIObject x where x.role_id = r.id and x.guiObject_id = g.id);
