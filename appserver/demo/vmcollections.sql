-- Cash collections of the station's four machines five months ago, for the
-- collections report (no other visits fall in that month): ТА-13900 was
-- collected after a loading dated before the month and another within it,
-- and the cash was handed in exactly; ТА-13901 came short at the cash desk (a posted order and a draft
-- of one never posted), its later loading waits for the next collection;
-- ТА-13902 was collected twice in the month, the first time with a surplus;
-- ТА-13903 (the second firm's) was collected and nothing was handed in. An
-- unposted loading of ТА-13901 is summed as any other.
-- Named to run after the machines, their placings and cash desks exist; the
-- machines get their model, the demo's Royal Office, when it is made.

insert into tbVM (id, name, location, point_id, firm_id, vmProtocol_id, vmModel_id, code, serialNumber)
  values (13900, 'ТА-13900 Royal', 'Вход А', 73, 1, 3, null, '13900', 'KM-13900');
insert into tbVM (id, name, location, point_id, firm_id, vmProtocol_id, vmModel_id, code, serialNumber)
  values (13901, 'ТА-13901 Royal', 'Вход Б', 73, 1, 3, null, '13901', 'FB-13901');
insert into tbVM (id, name, location, point_id, firm_id, vmProtocol_id, vmModel_id, code, serialNumber)
  values (13902, 'ТА-13902 Royal', 'Перрон 1', 73, 1, 3, null, '13902', 'BVM-13902');
insert into tbVM (id, name, location, point_id, firm_id, vmProtocol_id, vmModel_id, code, serialNumber)
  values (13903, 'ТА-13903 Royal', 'Перрон 2', 73, 2, 3, null, '13903', 'NC-13903');

insert into tbDocVMPlacing (id, isActual, docNo, docDt, firm_id, vm_id, point_id, location)
  values (13900, 1, 'УТ-13900', dateadd(-200 day to zxDemoNow()), 1, 13900, 73, 'Вход А');
insert into tbDocVMPlacing (id, isActual, docNo, docDt, firm_id, vm_id, point_id, location)
  values (13901, 1, 'УТ-13901', dateadd(-200 day to zxDemoNow()), 1, 13901, 73, 'Вход Б');
insert into tbDocVMPlacing (id, isActual, docNo, docDt, firm_id, vm_id, point_id, location)
  values (13902, 1, 'УТ-13902', dateadd(-200 day to zxDemoNow()), 1, 13902, 73, 'Перрон 1');
insert into tbDocVMPlacing (id, isActual, docNo, docDt, firm_id, vm_id, point_id, location)
  values (13903, 1, 'УТ-13903', dateadd(-200 day to zxDemoNow()), 2, 13903, 73, 'Перрон 2');

-- ТА-13900: collected 170 days ago, loaded 160 and 150 days ago (the second
-- with a snack spiral), collected 140 days ago.
insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id, firm_id, employee_id,
    docVmPlacing_id, total_quantity, sale_total_amount, collected_amount, primecost_amount, card_out)
  values (13910, 13900, 'ОБ-013910', dateadd(-170 day to zxDemoNow()), 1, 3, 1, 2, 13900, 30, 1500, 1500, 600, 0);
insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id, firm_id, employee_id,
    docVmPlacing_id, total_quantity, sale_total_amount, primecost_amount, card_out)
  values (13911, 13900, 'ОБ-013911', dateadd(-160 day to zxDemoNow()), 1, 2, 1, 2, 13900, 40, 1000, 400, 120);
insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id, firm_id, employee_id,
    docVmPlacing_id, total_quantity, sale_total_amount, primecost_amount, card_out, card2_out)
  values (13912, 13900, 'ОБ-013912', dateadd(-150 day to zxDemoNow()), 1, 2, 1, 2, 13900, 80, 2000, 800, 200, 50);
insert into tbDocVMServiceSale (id, docVMService_id, cell, isSnack, total_quantity, sale_total_amount)
  values (13930, 13912, 11, 1, 10, 300);
insert into tbDocVMServiceSale (id, docVMService_id, cell, isSnack, total_quantity, sale_total_amount)
  values (13931, 13912, 1, 0, 70, 1700);
insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id, firm_id, employee_id,
    docVmPlacing_id, total_quantity, sale_total_amount, collected_amount, primecost_amount, note)
  values (13913, 13900, 'ОБ-013913', dateadd(-140 day to zxDemoNow()), 1, 3, 1, 2, 13900, 20, 500, 3500, 200,
    'Инкассация сдана полностью');

-- ТА-13901: loaded 145 days ago, an unposted loading the day after,
-- collected 138 days ago, loaded again 128 days ago.
insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id, firm_id, employee_id,
    docVmPlacing_id, total_quantity, sale_total_amount, primecost_amount)
  values (13914, 13901, 'ОБ-013914', dateadd(-145 day to zxDemoNow()), 1, 2, 1, 1, 13901, 50, 1500, 700);
insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id, firm_id, employee_id,
    docVmPlacing_id, total_quantity, sale_total_amount, primecost_amount)
  values (13915, 13901, 'ОБ-013915', dateadd(-144 day to zxDemoNow()), 0, 2, 1, 1, 13901, 4, 100, 40);
insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id, firm_id, employee_id,
    docVmPlacing_id, total_quantity, sale_total_amount, collected_amount, primecost_amount, loaded_change)
  values (13916, 13901, 'ОБ-013916', dateadd(-138 day to zxDemoNow()), 1, 4, 1, 1, 13901, 10, 300, 1900, 120, 500);
insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id, firm_id, employee_id,
    docVmPlacing_id, total_quantity, sale_total_amount, primecost_amount)
  values (13917, 13901, 'ОБ-013917', dateadd(-128 day to zxDemoNow()), 1, 2, 1, 1, 13901, 16, 400, 160);

-- ТА-13902: loaded 152 days ago, collected 149 and 130 days ago, loaded 135
-- days ago in between.
insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id, firm_id, employee_id,
    docVmPlacing_id, total_quantity, sale_total_amount, primecost_amount, overpay)
  values (13918, 13902, 'ОБ-013918', dateadd(-152 day to zxDemoNow()), 1, 2, 1, 3, 13902, 40, 1000, 380, 20);
insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id, firm_id, employee_id,
    docVmPlacing_id, total_quantity, sale_total_amount, collected_amount, primecost_amount)
  values (13919, 13902, 'ОБ-013919', dateadd(-149 day to zxDemoNow()), 1, 3, 1, 3, 13902, 8, 200, 1200, 80);
insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id, firm_id, employee_id,
    docVmPlacing_id, total_quantity, sale_total_amount, primecost_amount)
  values (13920, 13902, 'ОБ-013920', dateadd(-135 day to zxDemoNow()), 1, 2, 1, 3, 13902, 32, 800, 300);
insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id, firm_id, employee_id,
    docVmPlacing_id, total_quantity, sale_total_amount, collected_amount, primecost_amount, test_total_amount)
  values (13921, 13902, 'ОБ-013921', dateadd(-130 day to zxDemoNow()), 1, 3, 1, 3, 13902, 0, 0, 800, 0, 30);

-- ТА-13903: loaded 147 days ago, collected 142 days ago; nothing handed in.
insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id, firm_id, employee_id,
    docVmPlacing_id, total_quantity, sale_total_amount, primecost_amount)
  values (13922, 13903, 'ОБ-013922', dateadd(-147 day to zxDemoNow()), 1, 2, 2, 3, 13903, 24, 600, 250);
insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id, firm_id, employee_id,
    docVmPlacing_id, total_quantity, sale_total_amount, collected_amount, primecost_amount)
  values (13923, 13903, 'ОБ-013923', dateadd(-142 day to zxDemoNow()), 1, 3, 2, 3, 13903, 0, 0, 600, 0);

-- What each visit sold is on its lines, from which its rule sums it: a
-- visit without a snack spiral sold drinks from cell 1.
insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, total_quantity, sale_total_amount)
  select d.id, 1, 0, d.total_quantity, d.sale_total_amount from tbDocVmService d
  where d.id between 13910 and 13929 and coalesce(d.sale_total_amount, 0) <> 0
    and not exists (select 1 from tbDocVMServiceSale s where s.docVMService_id = d.id);

-- Each visit names the machine's visit before, as its card found it.
update tbDocVmService d set prev_docVMService_id = (select first 1 p.id from tbDocVmService p
    where p.vm_id = d.vm_id and p.isDeleted = 0 and p.id <> d.id and p.docDt < d.docDt order by p.docDt desc, p.id desc)
  where d.id between 13910 and 13929;

-- What the cash desk took in, each order made from its collection.
insert into tbDocCashIncome (id, isActual, docNo, docDt, firm_id, base_docJourn_id, cash_id, cashIncomeKind_id,
    cashFlowType_id, employee_id, amount, currency_id, currencyRate, note)
  select 13940, 1, 'ПКО-013940', d.docDt + 0.1, d.firm_id, t.id || '-' || d.id, 2, 3, 1, d.employee_id, 3500, 1, 1,
      'Инкассация ТА-13900'
  from tbDocVmService d cross join tbTable t where d.id = 13913 and t.name = 'tbDocVmService';
insert into tbDocCashIncome (id, isActual, docNo, docDt, firm_id, base_docJourn_id, cash_id, cashIncomeKind_id,
    cashFlowType_id, employee_id, amount, currency_id, currencyRate, note)
  select 13941, 1, 'ПКО-013941', d.docDt + 0.1, d.firm_id, t.id || '-' || d.id, 2, 3, 1, d.employee_id, 1700, 1, 1,
      'Инкассация ТА-13901, недостача'
  from tbDocVmService d cross join tbTable t where d.id = 13916 and t.name = 'tbDocVmService';
insert into tbDocCashIncome (id, isActual, docNo, docDt, firm_id, base_docJourn_id, cash_id, cashIncomeKind_id,
    cashFlowType_id, employee_id, amount, currency_id, currencyRate, note)
  select 13942, 0, 'ПКО-013942', d.docDt + 0.2, d.firm_id, t.id || '-' || d.id, 2, 3, 1, d.employee_id, 200, 1, 1,
      'Черновик, не проведён'
  from tbDocVmService d cross join tbTable t where d.id = 13916 and t.name = 'tbDocVmService';
insert into tbDocCashIncome (id, isActual, docNo, docDt, firm_id, base_docJourn_id, cash_id, cashIncomeKind_id,
    cashFlowType_id, employee_id, amount, currency_id, currencyRate, note)
  select 13943, 1, 'ПКО-013943', d.docDt + 0.1, d.firm_id, t.id || '-' || d.id, 2, 3, 1, d.employee_id, 1000, 1, 1,
      'Инкассация ТА-13902'
  from tbDocVmService d cross join tbTable t where d.id = 13919 and t.name = 'tbDocVmService';
insert into tbDocCashIncome (id, isActual, docNo, docDt, firm_id, base_docJourn_id, cash_id, cashIncomeKind_id,
    cashFlowType_id, employee_id, amount, currency_id, currencyRate, note)
  select 13944, 1, 'ПКО-013944', d.docDt + 0.15, d.firm_id, t.id || '-' || d.id, 2, 3, 1, d.employee_id, 250, 1, 1,
      'Инкассация ТА-13902, досдано'
  from tbDocVmService d cross join tbTable t where d.id = 13919 and t.name = 'tbDocVmService';
insert into tbDocCashIncome (id, isActual, docNo, docDt, firm_id, base_docJourn_id, cash_id, cashIncomeKind_id,
    cashFlowType_id, employee_id, amount, currency_id, currencyRate, note)
  select 13945, 1, 'ПКО-013945', d.docDt + 0.1, d.firm_id, t.id || '-' || d.id, 2, 3, 1, d.employee_id, 800, 1, 1,
      'Инкассация ТА-13902'
  from tbDocVmService d cross join tbTable t where d.id = 13921 and t.name = 'tbDocVmService';

-- The operators read the report.
insert into tbGUIObject (objectType, name, caption, iconID) select 3, 'Collection', 'Инкассации', 0 from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 3 and name = 'Collection');
insert into tbRoleGUIObject (role_id, guiObject_id, canView, canInsert, canEdit, canDelete, canMarkAsDeleted, canDoActions)
  select r.id, g.id, 1, 0, 0, 0, 0, 0 from tbRole r, tbGUIObject g
  where r.name = 'Оператор' and g.objectType = 3 and g.name = 'Collection'
    and not exists (select 1 from tbRoleGUIObject x where x.role_id = r.id and x.guiObject_id = g.id);

-- The station's visits, placings and cash orders were entered on their days;
-- the script only writes them after the later documents of the others, so
-- the breaks their insertion marked go.
delete from tbPostingBreak where breakDt in (select docDt from tbDocVMPlacing where id between 13900 and 13999
  union select docDt from tbDocVmService where id between 13900 and 13999
  union select docDt from tbDocCashIncome where id between 13900 and 13999);
