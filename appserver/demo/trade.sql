-- Sales, settlements and money documents.

-- Machine cost evaluation: the cost evaluations get their own numbers; the
-- accountant valued the first firm's coffee and snack machines a month ago.
insert into tbNumerator (id, name, prefix, postfix, numberLength, periodicity_id)
  values (6008, 'Оценка стоимости ТА', 'ОС-', null, 6, 1);
update tbTable set numerator_id = 6008 where name = 'tbDocVmCost';
insert into tbNumeratorCounter (numerator_id, periodStart, lastNo) values (6008, '1900-01-01', 1);
update tbVM set purchaseCost = coalesce(purchaseCost, 210000), currentCost = coalesce(currentCost, 150000)
  where id in (31, 32);
insert into tbDocVmCost (id, isActual, docNo, docDt, firm_id, currency_id, currencyRate, note)
  values (6001, 1, 'ОС-000001', dateadd(-30 day to zxDemoNow()), 1, 1, 1, 'Оценка к годовому отчёту');
insert into tbDocVmCostDetail (id, docVmCost_id, vm_id, cost) values (6001, 6001, 31, 150000);
insert into tbDocVmCostDetail (id, docVmCost_id, vm_id, cost) values (6002, 6001, 32, 125000);
insert into tbDocVmCostDetail (id, docVmCost_id, vm_id, cost) values (6003, 6001, 33, 98000);
update tbDocVmCost set amount = (select sum(cost) from tbDocVmCostDetail where docVmCost_id = 6001) where id = 6001;

-- Sales counter acts: client 2 (the business centre, point 72) is billed by
-- the counters of ТА-31 and ТА-32. Last month's act is posted and ends the
-- day before this month; this month's draft lists the same machines. The
-- collections (kind 3), loadings (2) and a repair visit (4) of ТА-32 in both
-- months carry the counters.
insert into tbDocCounterAct (id, isActual, docNo, docDt, firm_id, client_id, contract_id, period_start_dt,
    period_end_dt, note)
  values (6001, 1, 'АС-000001', dateadd(-1 day to dateadd(1 - extract(day from zxDemoDay(0)) day to zxDemoDay(0))),
    1, 2, 1, dateadd(-1 month to dateadd(1 - extract(day from zxDemoDay(0)) day to zxDemoDay(0))),
    dateadd(-1 day to dateadd(1 - extract(day from zxDemoDay(0)) day to zxDemoDay(0))), 'Акт за прошлый месяц');
insert into tbDocCounterAct (id, isActual, docNo, docDt, firm_id, client_id, contract_id, prev_docCounterAct_id,
    period_start_dt, period_end_dt)
  values (6002, 0, 'АС-000002', zxDemoNow(), 1, 2, 1, 6001,
    dateadd(1 - extract(day from zxDemoDay(0)) day to zxDemoDay(0)),
    dateadd(-1 day to dateadd(1 month to dateadd(1 - extract(day from zxDemoDay(0)) day to zxDemoDay(0)))));
insert into tbDocCounterActVM (id, docCounterAct_id, vm_id, point_id, location) values (6001, 6001, 31, 72, '1 этаж, у входа');
insert into tbDocCounterActVM (id, docCounterAct_id, vm_id, point_id, location) values (6002, 6001, 32, 72, '2 этаж, фуд-корт');
insert into tbDocCounterActVM (id, docCounterAct_id, vm_id, point_id, location) values (6003, 6002, 31, 72, '1 этаж, у входа');
insert into tbDocCounterActVM (id, docCounterAct_id, vm_id, point_id, location) values (6004, 6002, 32, 72, '2 этаж, фуд-корт');
insert into tbDocCounterActCnt (id, docCounterAct_id, vm_id, point_id, cell, isSnack, nomenclature_id, normal_old,
    normal_new, price, contractPrice)
  values (6001, 6001, 32, 72, 1, 1, 14, 1180, 1254, 45, 40);
insert into tbDocCounterActCnt (id, docCounterAct_id, vm_id, point_id, cell, isSnack, nomenclature_id, normal_old,
    normal_new, price, contractPrice)
  values (6002, 6001, 32, 72, 2, 1, 15, 860, 911, 55, 50);
insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id, firm_id)
  select 6310 + n, 32, 'ОБ-00' || (6310 + n),
    dateadd(d day to dateadd(1 - extract(day from zxDemoDay(0)) day to cast(zxDemoDay(0) as timestamp))), 1, k, 1
  from (select 1 as n, -20 as d, 3 as k from rdb$database
        union all select 2, -12, 2 from rdb$database
        union all select 3, -5, 4 from rdb$database
        union all select 4, 0, 3 from rdb$database) s
  where dateadd(d day to dateadd(1 - extract(day from zxDemoDay(0)) day to zxDemoDay(0))) <= zxDemoDay(0);
update tbDocVmService set docDt = dateadd(11 hour to docDt), docDate = cast(docDt as date) where id between 6311 and 6314;
-- On a month's first two days this month's collection would come after
-- ТА-32's last loading of two days ago and take its place as the machine's
-- last visit, whose lines a new document of the machine starts from. It is
-- then written on the day before that loading, still the last of the act's
-- visits.
update tbDocVmService set docDt = zxDemoAt(-3, time '11:00:00'), docDate = cast(zxDemoAt(-3, time '11:00:00') as date)
  where id = 6314 and docDt > dateadd(-2 day to zxDemoNow());
insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, nomenclature_id, new_nomenclature_id, normal_new,
    new_normal_price)
  select d.id, c.cell, 1, c.nmk, c.nmk, c.base + 9 * (d.id - 6310), c.price
  from tbDocVmService d,
    (select 1 as cell, 14 as nmk, 1230 as base, 45 as price from rdb$database
     union all select 2, 15, 890, 55 from rdb$database) c
  where d.id between 6311 and 6314;
-- Last month's visits reposted the later ones: 32 keeps this morning's
-- loading, not yet posted, as the loading its sales are counted from.
update tbVM set loading_docVmService_id = 7 where id = 32;

-- Every visit names the machine's visit before it, as its card finds it when
-- the machine and the date are chosen: the latest of the machine before its
-- date that is not deleted. The machine's first visit has none. Visits whose
-- predecessor was written in keep it.
update tbDocVmService d set prev_docVMService_id = (select first 1 p.id from tbDocVmService p
    where p.vm_id = d.vm_id and p.isDeleted = 0 and p.id <> d.id and p.docDt < d.docDt order by p.docDt desc, p.id desc)
  where d.prev_docVMService_id is null and d.vm_id is not null and d.docDt is not null;

-- The book rests every visit takes from the registers when its card places
-- the machine: the money each cash storage held before the visit, and the
-- goods in each snack cell of ТА-32 and ТА-33. Written straight into the
-- documents, the visits showed an empty or a wrong opening on the books.
-- Here, after the last file that adds visits and postings, once for all.
update tbDocVmService d set
    reg_safe = (select sum(coalesce(r.amount_in, 0) - coalesce(r.amount_out, 0)) from tbRegVMCash r
      where r.vm_id = d.vm_id and r.vmCashStorage_id = 1 and r.docDt < d.docDt
        and (r.table_id <> (select id from tbTable where name = 'tbDocVmService') or r.docId <> d.id)),
    reg_changegiver = (select sum(coalesce(r.amount_in, 0) - coalesce(r.amount_out, 0)) from tbRegVMCash r
      where r.vm_id = d.vm_id and r.vmCashStorage_id = 2 and r.docDt < d.docDt
        and (r.table_id <> (select id from tbTable where name = 'tbDocVmService') or r.docId <> d.id)),
    reg_stacker = (select sum(coalesce(r.amount_in, 0) - coalesce(r.amount_out, 0)) from tbRegVMCash r
      where r.vm_id = d.vm_id and r.vmCashStorage_id = 3 and r.docDt < d.docDt
        and (r.table_id <> (select id from tbTable where name = 'tbDocVmService') or r.docId <> d.id)),
    reg_recycler = (select sum(coalesce(r.amount_in, 0) - coalesce(r.amount_out, 0)) from tbRegVMCash r
      where r.vm_id = d.vm_id and r.vmCashStorage_id = 4 and r.docDt < d.docDt
        and (r.table_id <> (select id from tbTable where name = 'tbDocVmService') or r.docId <> d.id))
  where d.vm_id is not null and d.docDt is not null and d.reg_safe is null and d.reg_changegiver is null
    and d.reg_stacker is null and d.reg_recycler is null;
update tbDocVMServiceSale s set snack_old_reg_quantity = (
    select coalesce(sum(coalesce(r.quantity_in, 0) - coalesce(r.quantity_out, 0)), 0)
    from tbDocVmService d
    join tbRegVMGoods r on r.vm_id = d.vm_id and r.productType_id = 1 and r.cell_container = s.cell
      and r.docDt < d.docDt
    where d.id = s.docVMService_id)
  where s.isSnack = 1 and s.docVMService_id in (select id from tbDocVmService where vm_id in (32, 33));

-- Fiscal reference lists: the register models the business uses (the
-- fiscal server reports them by these codes) and three operators: one
-- with its working and test servers, one that gave a test server only and
-- one that gave a working server only.
insert into tbCashRegisterModel (id, name, code, manufacturer) values (1, 'Терминал-ФА', 'terminal-fa', 'ООО «Терминал»');
insert into tbCashRegisterModel (id, name, code, manufacturer) values (2, 'ККТ-1', 'kkt1', 'ООО «Кассовые системы»');
insert into tbCashRegisterModel (id, name, code, manufacturer) values (3, 'Вендинг-Ф 2', 'vending-f2', 'АО «Вендинг Технологии»');

insert into tbOFD (id, name, fullName, inn, web, checkSite, ipAddress, host, port, testIpAddress, testHost, testPort)
  values (1, 'Первый ОФД', 'Общество с ограниченной ответственностью «Первый оператор фискальных данных»',
    '7704211201', 'ofd-first.example', 'https://check.ofd-first.example/', '91.107.67.212', 'k-server.ofd-first.example',
    7790, '91.107.67.213', 'test.ofd-first.example', 7791);
insert into tbOFD (id, name, fullName, inn, web, checkSite, testIpAddress, testHost, testPort)
  values (2, 'ОФД Песочница', 'Акционерное общество «Песочница ОФД»', '7709364346', 'https://sandbox-ofd.example',
    null, '185.170.204.91', 'kkt.sandbox-ofd.example', 19081);
insert into tbOFD (id, name, fullName, inn, web, checkSite, ipAddress, host, port)
  values (3, 'Сеть ОФД', 'Общество с ограниченной ответственностью «Сеть Данных»', '7605016030', 'set-ofd.example',
    'set-ofd.example/check', '193.0.214.11', 'f1.set-ofd.example', 21101);

-- The bookkeeping role keeps the register models and the operators and
-- looks at the lists of codes that come with the database.
insert into tbGUIObject (objectType, name, caption) values (3, 'CashRegisterModel', 'Модели ККТ');
insert into tbGUIObject (objectType, name, caption) values (3, 'CashRegisterModelCard', 'Модель ККТ');
insert into tbGUIObject (objectType, name, caption) values (3, 'OFD', 'Операторы фискальных данных');
insert into tbGUIObject (objectType, name, caption) values (3, 'OFDCard', 'ОФД');
insert into tbGUIObject (objectType, name, caption) values (3, 'TaxationMode', 'Системы налогообложения');
insert into tbGUIObject (objectType, name, caption) values (3, 'PaymentType', 'Признаки расчета');
insert into tbGUIObject (objectType, name, caption) values (3, 'PaymentMode', 'Признаки способа расчета');
insert into tbGUIObject (objectType, name, caption) values (3, 'PaymentSubjectSign', 'Признаки предмета расчета');
insert into tbRoleGUIObject (role_id, guiObject_id, canView, canInsert, canEdit, canDelete, canMarkAsDeleted, canDoActions)
  select r.id, g.id, 1, 1, 1, 0, 1, 1 from tbRole r, tbGUIObject g
  where r.name = 'Бухгалтер' and g.objectType = 3
    and g.name in ('CashRegisterModel', 'CashRegisterModelCard', 'OFD', 'OFDCard');
insert into tbRoleGUIObject (role_id, guiObject_id, canView, canInsert, canEdit, canDelete, canMarkAsDeleted, canDoActions)
  select r.id, g.id, 1, 0, 0, 0, 0, 0 from tbRole r, tbGUIObject g
  where r.name = 'Бухгалтер' and g.objectType = 3
    and g.name in ('TaxationMode', 'PaymentType', 'PaymentMode', 'PaymentSubjectSign');
