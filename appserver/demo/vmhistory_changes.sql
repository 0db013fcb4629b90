-- Months of changes to a machine model and its lines, its manufacturers, a
-- client with a contract, and a machine cost evaluation, each dated back as
-- it is made. The records written by the earlier scripts count as entered
-- half a year ago by the administrator.

update tbVMModel set sys_ins = dateadd(-180 day to zxDemoNow()), sys_user_id = (select id from tbUser where login = 'Admin');
update tbVMModelEvaEvent set sys_ins = dateadd(-180 day to zxDemoNow()), sys_user_id = (select id from tbUser where login = 'Admin');
update tbVMModelNomenclature set sys_ins = dateadd(-180 day to zxDemoNow()), sys_user_id = (select id from tbUser where login = 'Admin');
update tbManufacturer set sys_ins = dateadd(-180 day to zxDemoNow()), sys_user_id = (select id from tbUser where login = 'Admin');
update tbClient set sys_ins = dateadd(-180 day to zxDemoNow()), sys_user_id = (select id from tbUser where login = 'Admin');
update tbContract set sys_ins = dateadd(-180 day to zxDemoNow()), sys_user_id = (select id from tbUser where login = 'Admin');
update tbDocVmCost set sys_ins = dateadd(-180 day to zxDemoNow()), sys_user_id = (select id from tbUser where login = 'Admin');
update tbDocVmCostDetail set sys_ins = dateadd(-180 day to zxDemoNow()), sys_user_id = (select id from tbUser where login = 'Admin');

-- The model came with its events and goods in one save, a hundred days ago.
insert into tbManufacturer (id, name, eva_code, sys_ins, sys_user_id)
  values (13900, 'Saeco', 'SAE', dateadd(-120 day to zxDemoNow()), (select id from tbUser where login = 'Admin'));
insert into tbManufacturer (id, name, eva_code, sys_ins, sys_user_id)
  values (13901, 'Evoca', 'EVO', dateadd(-120 day to zxDemoNow()), (select id from tbUser where login = 'Admin'));
insert into tbVMModel (id, name, manufacturer_id, vmKind_id, maintenance_time, drink_count, sys_ins, sys_user_id)
  values (13900, 'Royal Office', 13900, 1, 20, 6, dateadd(-100 day to zxDemoNow()),
    (select id from tbUser where login = 'Admin'));
insert into tbVMModelEvaEvent (id, vmModel_id, name, code, definition, ignoreEvent, sys_ins, sys_user_id)
  values (13900, 13900, 'Нет воды', 'EA1', 'Нет давления воды', 0, dateadd(-100 day to zxDemoNow()),
    (select id from tbUser where login = 'Admin'));
insert into tbVMModelEvaEvent (id, vmModel_id, name, code, definition, ignoreEvent, sys_ins, sys_user_id)
  values (13901, 13900, 'Нет стаканчиков', 'EGS', null, 0, dateadd(-100 day to zxDemoNow()),
    (select id from tbUser where login = 'Admin'));
insert into tbVMModelEvaEvent (id, vmModel_id, name, code, definition, ignoreEvent, sys_ins, sys_user_id)
  values (13902, 13900, 'Открыта дверь', 'EK3', null, 1, dateadd(-100 day to zxDemoNow()),
    (select id from tbUser where login = 'Admin'));
insert into tbVMModelNomenclature (id, vmModel_id, nomenclature_id, quantity, sys_ins, sys_user_id)
  values (13900, 13900, 10, 2, dateadd(-100 day to zxDemoNow()), (select id from tbUser where login = 'Admin'));

-- The station's four machines are of the model.
update tbVM set vmModel_id = 13900 where id between 13900 and 13903;

-- Sixty days ago ivanov moved the model to the other manufacturer, gave it a
-- longer service and named an event better, in one save.
update tbVMModel set manufacturer_id = 13901, maintenance_time = 25 where id = 13900;
update htbVMModel set tm = dateadd(-60 day to zxDemoNow()), user_id = (select id from tbUser where login = 'ivanov')
  where id = (select max(id) from htbVMModel);
update tbVMModelEvaEvent set name = 'Нет воды в магистрали', ignoreEvent = 0 where id = 13900;
update htbVMModelEvaEvent set tm = dateadd(-60 day to zxDemoNow()),
    user_id = (select id from tbUser where login = 'ivanov')
  where id = (select max(id) from htbVMModelEvaEvent);

-- Forty days ago the manufacturer was renamed: the model's change above
-- still shows the name it had then.
update tbManufacturer set name = 'Evoca Group' where id = 13901;
update htbManufacturer set tm = dateadd(-40 day to zxDemoNow()), user_id = (select id from tbUser where login = 'Admin')
  where id = (select max(id) from htbManufacturer);

-- Thirty days ago the door event was dropped and the goods doubled.
delete from tbVMModelEvaEvent where id = 13902;
update htbVMModelEvaEvent set tm = dateadd(-30 day to zxDemoNow()), user_id = (select id from tbUser where login = 'Admin')
  where id = (select max(id) from htbVMModelEvaEvent);
update tbVMModelNomenclature set quantity = 4 where id = 13900;
update htbVMModelNomenclature set tm = dateadd(-30 day to zxDemoNow()),
    user_id = (select id from tbUser where login = 'Admin')
  where id = (select max(id) from htbVMModelNomenclature);

-- A client renamed after its contract was signed; another one entered by
-- mistake and deleted.
insert into tbClient (id, parent_id, isFolder, name, inn, sys_ins, sys_user_id)
  values (13900, 1, 0, 'ООО "Кофейня на углу"', '7705013900', dateadd(-90 day to zxDemoNow()),
    (select id from tbUser where login = 'ivanov'));
insert into tbContract (id, client_id, name, sys_ins, sys_user_id)
  values (13900, 13900, 'Договор 139/1', dateadd(-80 day to zxDemoNow()), (select id from tbUser where login = 'ivanov'));
update tbContract set name = 'Договор 139/1 аренды места' where id = 13900;
update htbContract set tm = dateadd(-70 day to zxDemoNow()), user_id = (select id from tbUser where login = 'ivanov')
  where id = (select max(id) from htbContract);
update tbClient set name = 'ООО "Кофейня у парка"' where id = 13900;
update htbClient set tm = dateadd(-50 day to zxDemoNow()), user_id = (select id from tbUser where login = 'Admin')
  where id = (select max(id) from htbClient);
insert into tbClient (id, parent_id, isFolder, name, sys_ins, sys_user_id)
  values (13901, 1, 0, 'Кофейня (дубль)', dateadd(-20 day to zxDemoNow()), (select id from tbUser where login = 'ivanov'));
delete from tbClient where id = 13901;
update htbClient set tm = dateadd(-5 day to zxDemoNow()), user_id = (select id from tbUser where login = 'Admin')
  where id = (select max(id) from htbClient);

-- A cost evaluation of the new machines: a line's cost corrected and
-- another line dropped in one save.
insert into tbDocVmCost (id, isActual, docNo, docDt, firm_id, currency_id, currencyRate, amount, note, sys_ins, sys_user_id)
  values (13900, 1, 'ОЦ-013900', dateadd(-60 day to zxDemoNow()), 1, 1, 1, 780000, 'Автоматы торгового центра',
    dateadd(-60 day to zxDemoNow()), (select id from tbUser where login = 'Admin'));
insert into tbDocVmCostDetail (id, docVmCost_id, vm_id, cost, sys_ins, sys_user_id)
  values (13900, 13900, 13900, 300000, dateadd(-60 day to zxDemoNow()), (select id from tbUser where login = 'Admin'));
insert into tbDocVmCostDetail (id, docVmCost_id, vm_id, cost, sys_ins, sys_user_id)
  values (13901, 13900, 13901, 250000, dateadd(-60 day to zxDemoNow()), (select id from tbUser where login = 'Admin'));
insert into tbDocVmCostDetail (id, docVmCost_id, vm_id, cost, sys_ins, sys_user_id)
  values (13902, 13900, 13902, 230000, dateadd(-60 day to zxDemoNow()), (select id from tbUser where login = 'Admin'));
update tbDocVmCostDetail set cost = 280000 where id = 13900;
update htbDocVmCostDetail set tm = dateadd(-55 day to zxDemoNow()), user_id = (select id from tbUser where login = 'ivanov')
  where id = (select max(id) from htbDocVmCostDetail);
delete from tbDocVmCostDetail where id = 13902;
update htbDocVmCostDetail set tm = dateadd(-55 day to zxDemoNow()), user_id = (select id from tbUser where login = 'ivanov')
  where id = (select max(id) from htbDocVmCostDetail);
update tbDocVmCost set amount = 530000 where id = 13900;
update htbDocVmCost set tm = dateadd(-55 day to zxDemoNow()), user_id = (select id from tbUser where login = 'ivanov')
  where id = (select max(id) from htbDocVmCost);

-- The evaluation was entered on its day; the script writes it after the
-- later documents of the others, so the break its insertion marked goes.
delete from tbPostingBreak where breakDt in (select docDt from tbDocVmCost where id = 13900);
