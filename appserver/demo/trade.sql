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

-- Fiscal servers and cash registers. The office's fiscal server is on line:
-- on its ports the first firm's register of ТА-31, which hands its
-- documents to its operator as it makes them, and the second firm's register
-- with a mock-up of a fiscal storage, not yet registered, beside two devices
-- nobody has connected yet; over the network the office's register, whose
-- operator was taken out five weeks ago, so its documents wait and its row
-- is red. The warehouse's server has been off line for three days with the
-- second firm's register whose firmware is too old to close its archive.
insert into tbCashServer (id, name, version, pc, last_activity_dt)
  values (1, 'Фискальный сервер офиса', '2.4.0', 'OFFICE-PC', dateadd(-1 minute to zxDemoNow()));
insert into tbCashServer (id, name, version, pc, last_activity_dt, note)
  values (2, 'Фискальный сервер склада', '2.3.7', 'SKLAD-01', zxDemoAt(-3, time '18:40:00'),
    'Компьютер склада выключен на время ремонта.');
insert into tbSimCashServer (id, isOnline) values (1, 1);
insert into tbSimCashServer (id, isOnline) values (2, 0);

insert into tbCashRegister (id, firm_id, address, address_postalCode, address_regionCode, address_region,
    address_street, address_streetType, address_house, address_houseType, location, cashRegisterModel_id, worksNumber,
    cashServer_id, version, configVersion, connectionStr, last_activity_dt, fd_delta, regNumber, inn, mode,
    taxationMode, paymentAgent, fnSerialNumber, fnModel, fnLifeStage, fnValidityDate, fnRewriteCount, fnRewriteDone,
    fnSoftwareVersion, last_fd, last_fd_dt, last_fd_fp, controlPlug, useDHCP, ofd_id, ofdHost, ofdIpAddress, ofdPort,
    ofdPeriod, ofd_exch_queue_size, reg_type, reg_firm, reg_address, reg_location, reg_fio, reg_sender_mail,
    reg_device_sn, reg_ofd, reg_ofd_inn, reg_fd, reg_fp, reg_dt)
  values (40, 1, '125009, г. Москва, ул. Тверская, д. 7', '125009', '77', 'г. Москва', 'Тверская', 'ул', '7', 'д',
    'Бизнес-центр, 1 этаж, ТА-31', 1, '0001234567', 1, '3.1.2', '1.0.25.3', 'terminal-fa:com:3',
    dateadd(-1 minute to zxDemoNow()), 0, '0000000040002802', '7701234567', 5, 1, 0, '9999078900001234',
    '«ФН-1.1» исполнение 5-15-2', 3, zxDemoDay(420), 30, 0, 'fn v 2.13', 57, dateadd(-40 minute to zxDemoNow()),
    3827461920, 2, 1, 1, 'k-server.ofd-first.example', '91.107.67.212', 7790, 60, 0, 0,
    'Общество с ограниченной ответственностью «Вендинг»', '125009, г. Москва, ул. Тверская, д. 7',
    'Торговый автомат ТА-31', 'Сидоров Пётр Ильич', 'kkt@vending.example', 'ТА-31', 'Первый ОФД', '7704211201', 1,
    1466734401, zxDemoAt(-180, time '10:05:00'));
insert into tbCashRegister (id, firm_id, address, address_postalCode, address_regionCode, address_region,
    address_street, address_streetType, address_house, address_houseType, location, cashRegisterModel_id, worksNumber,
    cashServer_id, version, configVersion, connectionStr, last_activity_dt, fd_delta, regNumber, inn, mode,
    taxationMode, paymentAgent, fnSerialNumber, fnModel, fnLifeStage, fnValidityDate, fnRewriteCount, fnRewriteDone,
    fnSoftwareVersion, last_fd, last_fd_dt, last_fd_fp, controlPlug, controlTcpPort, useDHCP, ipAddress, mask, gate,
    ofdPeriod, ofd_exch_queue_size, ofd_exch_first_fd, ofd_exch_first_fd_dt, fnWarningsDescr, reg_type,
    reg_rewrite_reason, reg_firm, reg_address, reg_location, reg_fio, reg_sender_mail, reg_device_sn, reg_ofd,
    reg_ofd_inn, reg_fd, reg_fp, reg_dt)
  values (41, 1, '125009, г. Москва, ул. Тверская, д. 7', '125009', '77', 'г. Москва', 'Тверская', 'ул', '7', 'д',
    'Офис, приёмная', 1, '0001234588', 1, '3.1.2', '1.0.25.3', 'terminal-fa:tcp:192.168.10.21:7778',
    dateadd(-1 minute to zxDemoNow()), 0, '0000000041021966', '7701234567', 5, 1, 0, '9999078900005678',
    '«ФН-1.1» исполнение 5-15-2', 3, zxDemoDay(300), 30, 1, 'fn v 2.13', 212, zxDemoAt(-38, time '17:20:00'),
    2209113077, 1, 7778, 0, '192.168.10.21', '255.255.255.0', '192.168.10.1', 60, 3, 210, zxDemoAt(-41, time '10:02:11'),
    'Документы не передавались в ОФД более 30 дней (в очереди: 3).', 2, 2,
    'Общество с ограниченной ответственностью «Вендинг»', '125009, г. Москва, ул. Тверская, д. 7', 'Офис, приёмная',
    'Сидоров Пётр Ильич', 'kkt@vending.example', '', 'Сеть ОФД', '7605016030', 180, 918273645,
    zxDemoAt(-120, time '12:30:00'));
insert into tbCashRegister (id, firm_id, address, address_postalCode, address_regionCode, address_region,
    address_city, address_cityType, address_street, address_streetType, address_house, address_houseType, location,
    cashRegisterModel_id, worksNumber, cashServer_id, version, configVersion, connectionStr, last_activity_dt,
    fnSerialNumber, fnModel, fnLifeStage, fnValidityDate, fnRewriteCount, fnRewriteDone, fnSoftwareVersion,
    controlPlug, useDHCP, ofd_id, ofdHost, ofdIpAddress, ofdPort, ofdPeriod, ofd_exch_queue_size)
  values (42, 2, '141006, Московская обл., г. Мытищи, пр-кт Олимпийский, д. 50', '141006', '50', 'Московская обл',
    'Мытищи', 'г', 'Олимпийский', 'пр-кт', '50', 'д', 'Склад, стол кассира', 2, '0000004711', 1, '1.4.0',
    '1.0.25.1', 'kkt1:com:5', dateadd(-1 minute to zxDemoNow()), '9999078902004711', '«ФН-1.1» исполнение 5-15-2', 1,
    zxDemoDay(500), 30, 0, 'fn v 2.11', 0, 1, 2, 'kkt.sandbox-ofd.example', '185.170.204.91', 19081, 60, 0);
insert into tbCashRegister (id, firm_id, address, address_postalCode, address_regionCode, address_region,
    address_city, address_cityType, address_street, address_streetType, address_house, address_houseType, location,
    cashRegisterModel_id, worksNumber, cashServer_id, version, configVersion, connectionStr, last_activity_dt, fd_delta,
    regNumber, inn, mode, taxationMode, paymentAgent, fnSerialNumber, fnModel, fnLifeStage, fnValidityDate,
    fnRewriteCount, fnRewriteDone, fnSoftwareVersion, last_fd, last_fd_dt, last_fd_fp, controlPlug, useDHCP, ofd_id,
    ofdHost, ofdIpAddress, ofdPort, ofdPeriod, ofd_exch_queue_size, reg_type, reg_firm, reg_address, reg_location,
    reg_fio, reg_sender_mail, reg_device_sn, reg_ofd, reg_ofd_inn, reg_fd, reg_fp, reg_dt)
  values (43, 2, '141006, Московская обл., г. Мытищи, пр-кт Олимпийский, д. 50', '141006', '50', 'Московская обл',
    'Мытищи', 'г', 'Олимпийский', 'пр-кт', '50', 'д', 'Склад, вход', 3, '0009876543', 2, '2.0.7', '1.0.24.1',
    'vending-f2:com:1', zxDemoAt(-3, time '18:40:00'), 0, '0000000043044064', '770100112233', 5, 2, 0,
    '9999078903009876', '«ФН-1.1» исполнение 6-15-2', 3, zxDemoDay(200), 30, 0, 'fn v 2.11', 64,
    zxDemoAt(-3, time '18:35:00'), 1200304050, 2, 1, 3, 'f1.set-ofd.example', '193.0.214.11', 21101, 60, 0, 0,
    'Индивидуальный предприниматель Петров Сергей Николаевич',
    '141006, Московская обл., г. Мытищи, пр-кт Олимпийский, д. 50', 'Склад, вход', 'Петров Сергей Николаевич',
    'petrov@vending.example', '', 'Сеть ОФД', '7605016030', 1, 3102030405, zxDemoAt(-250, time '11:00:00'));

-- ТА-31 prints on register 40, whose shift opened this morning; register 41
-- keeps the three documents it could not send since its operator went.
insert into tbSimCashRegister (id, vm_id, isShiftOpen, shiftOpenedAt, shiftNumber, shiftReceipts, fiscalDocNumber)
  values (40, 31, 1, dateadd(-3 hour to zxDemoNow()), 180, 3, 57);
insert into tbSimCashRegister (id, shiftNumber, fiscalDocNumber) values (41, 95, 212);
insert into tbSimCashRegister (id) values (42);
insert into tbSimCashRegister (id, shiftNumber, fiscalDocNumber) values (43, 21, 64);
insert into tbSimFiscalDocument (cashRegister_id, fiscalDocNumber, kind, docDt, fiscalSign)
  values (41, 210, 'receipt', zxDemoAt(-41, time '10:02:11'), 1730041210);
insert into tbSimFiscalDocument (cashRegister_id, fiscalDocNumber, kind, docDt, fiscalSign)
  values (41, 211, 'receipt', zxDemoAt(-40, time '15:47:03'), 2851930211);
insert into tbSimFiscalDocument (cashRegister_id, fiscalDocNumber, kind, docDt, fiscalSign)
  values (41, 212, 'shiftClose', zxDemoAt(-38, time '17:20:00'), 2209113077);

insert into tbSimCashServerPort (cashServer_id, code, port, worksNumber, fnSerialNumber, fnModel, fnValidityDate,
    fnMockup, cashRegister_id)
  values (1, 'terminal-fa', 3, '0001234567', '9999078900001234', '«ФН-1.1» исполнение 5-15-2', zxDemoDay(420), 0, 40);
insert into tbSimCashServerPort (cashServer_id, code, port, worksNumber, fnSerialNumber, fnModel, fnValidityDate,
    fnMockup, cashRegister_id)
  values (1, 'kkt1', 5, '0000004711', '9999078902004711', '«ФН-1.1» исполнение 5-15-2', zxDemoDay(500), 1, 42);
insert into tbSimCashServerPort (cashServer_id, code, port, worksNumber, fnSerialNumber, fnModel, fnValidityDate,
    fnMockup)
  values (1, 'terminal-fa', 7, '0001299001', '9999078900007001', '«ФН-1.1» исполнение 5-15-2', zxDemoDay(480), 0);
insert into tbSimCashServerPort (cashServer_id, code, port, worksNumber, fnSerialNumber, fnModel, fnValidityDate,
    fnMockup)
  values (1, 'kkt1', 8, '0000004802', '9999078902008002', '«ФН-1.1» исполнение 6-15-2', zxDemoDay(470), 1);
insert into tbSimCashServerPort (cashServer_id, code, port, worksNumber, fnSerialNumber, fnModel, fnValidityDate,
    fnMockup, cashRegister_id)
  values (2, 'vending-f2', 1, '0009876543', '9999078903009876', '«ФН-1.1» исполнение 6-15-2', zxDemoDay(200), 0, 43);
insert into tbSimCashServerConnection (cashServer_id, connection) values (1, 'terminal-fa:tcp:192.168.10.21:7778');

-- ---- Sales from the main warehouse: ООО "Перспектива" buys under its
-- contract with the regular customer's 10 % discount, a box of water and
-- wafers by the piece; ООО "Ромашка" chips; Кафе O'Brien's water waits
-- unposted; and a hundred packs of nut bars more than the warehouse holds
-- were refused by the server. Posted in date order, so that each takes the
-- batches the ones before it left.
-- Petrova also sells: her sales role opens the sales of her firm's clients.
insert into tbRole (name, descr) values ('Менеджер по продажам', 'Заявки и реализации покупателям');
insert into tbUserRole (user_id, role_id, hasAccess)
  select u.id, r.id, 1 from tbUser u, tbRole r where u.login = 'petrova' and r.name = 'Менеджер по продажам';
insert into tbRoleGUIObject (role_id, guiObject_id, canView, canInsert, canEdit, canDelete, canMarkAsDeleted, canDoActions)
  select r.id, g.id, 1, 1, 1, 0, 1, 1 from tbRole r, tbGUIObject g
  where r.name = 'Менеджер по продажам' and g.objectType = 2 and g.name = 'DocSale';

insert into tbOutgoingDocStatus (id, name) values (1, 'Отправлены покупателю');
insert into tbOutgoingDocStatus (id, name) values (2, 'Получены подписанные');

insert into tbDocSale (id, isActual, docNo, docDate, docDt, firm_id, client_id, contract_id, warehouse_id, priceType_id,
    reduction_id, currency_id, currencyRate, outgoingDocStatus_id, note)
  values (31, 1, null, zxDemoDay(-20), zxDemoAt(-20, time '10:00:00'), 1, 8, 6, 1, 1, 3, 1, 1, 2,
    'Скидка постоянного клиента');
insert into tbDocSaleDetail (docSale_id, nomenclature_id, quantity, okei_id, coeff, price_non_reduced, price, amount,
    ndsRate_id, ndsAmount)
  values (31, 12, 1, 4, 24, 960, 864, 864, 3, 144);
insert into tbDocSaleDetail (docSale_id, nomenclature_id, quantity, okei_id, coeff, price_non_reduced, price, amount,
    ndsRate_id, ndsAmount)
  values (31, 15, 5, 1, 1, 50, 45, 225, 3, 37.5);
insert into tbDocSale (id, isActual, docNo, docDate, docDt, firm_id, client_id, contract_id, warehouse_id, priceType_id,
    currency_id, currencyRate, outgoingDocStatus_id)
  values (32, 1, null, zxDemoDay(-12), zxDemoAt(-12, time '11:30:00'), 1, 2, 1, 1, 1, 1, 1, 1);
-- The wholesale chips of this month's sales are those of П-002: the ten
-- bags of П-003 left in the main warehouse, which expire sooner, are kept
-- for the machines, and Иванов takes them on yesterday's round (stock.sql).
insert into tbDocSaleDetail (docSale_id, nomenclature_id, keepingTime, quantity, okei_id, coeff, price_non_reduced,
    price, amount, ndsRate_id, ndsAmount)
  values (32, 14, zxDemoDay(40), 10, 1, 1, 55, 55, 550, 3, 91.67);
insert into tbDocSale (id, isActual, docNo, docDate, docDt, firm_id, client_id, contract_id, warehouse_id, priceType_id,
    currency_id, currencyRate, note)
  values (33, 0, null, zxDemoDay(-5), zxDemoAt(-5, time '15:00:00'), 1, 3, 2, 1, 1, 1, 1, 'Ждёт подтверждения');
insert into tbDocSaleDetail (docSale_id, nomenclature_id, quantity, okei_id, coeff, price_non_reduced, price, amount,
    ndsRate_id, ndsAmount)
  values (33, 12, 6, 1, 1, 40, 40, 240, 3, 40);
insert into tbDocSale (id, isActual, docNo, docDate, docDt, firm_id, client_id, contract_id, warehouse_id, priceType_id,
    currency_id, currencyRate)
  values (34, 1, null, zxDemoDay(-2), zxDemoAt(-2, time '09:15:00'), 1, 2, 1, 1, 1, 1, 1);
insert into tbDocSaleDetail (docSale_id, nomenclature_id, quantity, okei_id, coeff, price_non_reduced, price, amount,
    ndsRate_id, ndsAmount)
  values (34, 34, 100, 4, 24, 960, 960, 96000, 2, 8727.27);

set term ^ ;
execute block
as
  declare t integer;
  declare d integer;
begin
  select id from tbTable where name = 'tbDocSale' into :t;
  for select id from tbDocSale where id between 31 and 34 order by docDt into :d do
    execute procedure ZX_POST_DOCUMENT(:t, :d);
end^
set term ; ^

-- ---- Customer requests reserve by their posting rule. The stock demo's
-- four requests get their lines (in base units, on the contracts named) and
-- are posted; then the first sales of the catalogue, Р-001 on the cafe's
-- request and Р-003 on the wholesaler's, are posted on them in date order and
-- release what they ship, and Р-004, which names no firm, with them.
update tbDocRequest r set contract_id = (select x.contract_id from (
      select 'ЗП-000001' as docNo, 1 as contract_id from rdb$database
      union all select 'ЗП-000002', 3 from rdb$database
      union all select 'ЗП-000003', 2 from rdb$database
      union all select 'ЗП-000004', 4 from rdb$database) x where x.docNo = r.docNo),
    currency_id = 1, currencyRate = 1, priceType_id = 1
  where docNo in ('ЗП-000001', 'ЗП-000002', 'ЗП-000003', 'ЗП-000004');
insert into tbDocRequestDetail (docRequest_id, nomenclature_id, quantity, okei_id, coeff, price_non_reduced, price,
    amount, ndsRate_id, ndsAmount)
  select r.id, x.nmk, x.qty, n.base_okei_id, 1, x.price, x.price, x.qty * x.price, n.ndsRate_id,
      ZX_R2(x.qty * x.price * coalesce(v.percent, 0) / (coalesce(v.percent, 0) + 100))
    from (select 1 as line_no, 'ЗП-000001' as docNo, 10 as nmk, 2 as qty, 45.5 as price from rdb$database
          union all select 2, 'ЗП-000001', 13, 1, 80 from rdb$database
          union all select 3, 'ЗП-000002', 12, 10, 40 from rdb$database
          union all select 4, 'ЗП-000002', 14, 5, 70 from rdb$database
          union all select 5, 'ЗП-000003', 15, 20, 55 from rdb$database
          union all select 6, 'ЗП-000003', 34, 12, 40 from rdb$database
          union all select 7, 'ЗП-000004', 33, 6, 55 from rdb$database) x
    join tbDocRequest r on r.docNo = x.docNo
    join tbNomenclature n on n.id = x.nmk
    left join tbNDSRate v on v.id = n.ndsRate_id
    order by x.line_no;

set term ^ ;
execute block
as
  declare t integer;
  declare d integer;
begin
  select id from tbTable where name = 'tbDocRequest' into :t;
  for select id from tbDocRequest where docNo in ('ЗП-000001', 'ЗП-000002', 'ЗП-000003', 'ЗП-000004')
      order by docDt into :d do
    execute procedure ZX_POST_DOCUMENT(:t, :d);
  update tbDocSale set docRequest_id = (select id from tbDocRequest where docNo = 'ЗП-000001') where id = 1;
  update tbDocSale set docRequest_id = (select id from tbDocRequest where docNo = 'ЗП-000002') where id = 3;
  select id from tbTable where name = 'tbDocSale' into :t;
  for select id from tbDocSale where id between 1 and 4 and isActual = 1 order by docDt, id into :d do
    execute procedure ZX_POST_DOCUMENT(:t, :d);
end^
set term ; ^
delete from tbPostingBreak where breakDt in (select docDt from tbDocRequest where docNo starting with 'ЗП-'
  union select docDt from tbDocSale where id between 1 and 4);

-- The sales role opens the sales, requests and returns themselves, not
-- only their menu items: without the windows' own rights petrova's sales
-- list was refused by the rights check and never loaded. It also sees the
-- reserves and free rests of the goods.
insert into tbGUIObject (objectType, name, caption)
  select 3, x.name, x.caption from (
      select cast('DocSale' as varchar(60)) as name, cast('Реализации товаров и услуг' as varchar(200)) as caption
        from rdb$database
      union all select 'DocSaleCard', 'Реализация товаров и услуг' from rdb$database
      union all select 'DocSaleDetail', 'Реализации товаров: товары' from rdb$database
      union all select 'DocRequest', 'Заявки покупателей' from rdb$database
      union all select 'DocRequestCard', 'Заявка покупателя' from rdb$database
      union all select 'DocRequestDetail', 'Заявки покупателей: товары' from rdb$database
      union all select 'DocSaleReturn', 'Возвраты от покупателей' from rdb$database
      union all select 'DocSaleReturnCard', 'Возврат от покупателя' from rdb$database
      union all select 'RegReserve', 'Зарезервированные товары' from rdb$database
      union all select 'RegFreeRest', 'Свободные остатки товаров' from rdb$database) x
    where not exists (select 1 from tbGUIObject g where g.objectType = 3 and g.name = x.name);
insert into tbRoleGUIObject (role_id, guiObject_id, canView, canInsert, canEdit, canDelete, canMarkAsDeleted, canDoActions)
  select r.id, g.id, 1, 1, 1, 0, 1, 1 from tbRole r, tbGUIObject g
  where r.name = 'Менеджер по продажам'
    and ((g.objectType = 3 and g.name in ('DocSale', 'DocSaleCard', 'DocSaleDetail', 'DocRequest', 'DocRequestCard',
            'DocRequestDetail', 'DocSaleReturn', 'DocSaleReturnCard', 'RegReserve', 'RegFreeRest'))
      or (g.objectType = 2 and g.name in ('DocRequest', 'DocSaleReturn', 'RegReserve', 'RegFreeRest')));

-- Requests and returns entered on their cards get the server's numbers,
-- the requests after the stock demo's four.
insert into tbNumerator (id, name, prefix, postfix, numberLength, periodicity_id)
  values (6009, 'Заявки покупателей', 'ЗП-', null, 6, 1);
update tbTable set numerator_id = 6009 where name = 'tbDocRequest';
insert into tbNumeratorCounter (numerator_id, periodStart, lastNo) values (6009, '1900-01-01', 4);
insert into tbNumerator (id, name, prefix, postfix, numberLength, periodicity_id)
  values (6010, 'Возвраты от покупателей', 'ВП-', null, 6, 1);
update tbTable set numerator_id = 6010 where name = 'tbDocSaleReturn';
insert into tbNumeratorCounter (numerator_id, periodStart, lastNo) values (6010, '1900-01-01', 0);

-- ---- A request shipped by two sales and partly returned, and one still
-- waiting. ООО "Ромашка" ordered chips and water nine days ago; a sale the
-- next day shipped the water and part of the chips, another two days later
-- the rest of the chips, and three bottles of water came back the day
-- after. ТД Север ordered a box of water and wafers from Мытищи three days
-- ago: nothing shipped yet, so the goods stay reserved and
-- "Свободные остатки товаров" shows them held back. Numbered by the
-- numerators above and posted by the rules in date order.
insert into tbDocRequest (id, isActual, docDate, docDt, firm_id, warehouse_id, client_id, contract_id, priceType_id,
    currency_id, currencyRate, note)
  values (11201, 1, zxDemoDay(-9), zxDemoAt(-9, time '10:00:00'), 1, 1, 2, 1, 1, 1, 1, 'Чипсы и вода на месяц');
insert into tbDocRequestDetail (docRequest_id, nomenclature_id, quantity, okei_id, coeff, price_non_reduced, price,
    amount, ndsRate_id, ndsAmount)
  values (11201, 14, 20, 1, 1, 55, 55, 1100, 3, 183.33);
insert into tbDocRequestDetail (docRequest_id, nomenclature_id, quantity, okei_id, coeff, price_non_reduced, price,
    amount, ndsRate_id, ndsAmount)
  values (11201, 12, 12, 1, 1, 40, 40, 480, 3, 80);
insert into tbDocSale (id, isActual, docDate, docDt, firm_id, client_id, contract_id, warehouse_id, priceType_id,
    currency_id, currencyRate, docRequest_id, outgoingDocStatus_id)
  values (11210, 1, zxDemoDay(-8), zxDemoAt(-8, time '12:00:00'), 1, 2, 1, 1, 1, 1, 1, 11201, 2);
insert into tbDocSaleDetail (docSale_id, nomenclature_id, keepingTime, quantity, okei_id, coeff, price_non_reduced,
    price, amount, ndsRate_id, ndsAmount)
  values (11210, 14, zxDemoDay(40), 12, 1, 1, 55, 55, 660, 3, 110);
insert into tbDocSaleDetail (docSale_id, nomenclature_id, quantity, okei_id, coeff, price_non_reduced, price, amount,
    ndsRate_id, ndsAmount)
  values (11210, 12, 12, 1, 1, 40, 40, 480, 3, 80);
insert into tbDocSale (id, isActual, docDate, docDt, firm_id, client_id, contract_id, warehouse_id, priceType_id,
    currency_id, currencyRate, docRequest_id, outgoingDocStatus_id)
  values (11211, 1, zxDemoDay(-6), zxDemoAt(-6, time '15:30:00'), 1, 2, 1, 1, 1, 1, 1, 11201, 1);
insert into tbDocSaleDetail (docSale_id, nomenclature_id, keepingTime, quantity, okei_id, coeff, price_non_reduced,
    price, amount, ndsRate_id, ndsAmount)
  values (11211, 14, zxDemoDay(40), 8, 1, 1, 55, 55, 440, 3, 73.33);
insert into tbDocSaleReturn (id, isActual, docDate, docDt, firm_id, client_id, contract_id, warehouse_id, priceType_id,
    currency_id, currencyRate, docRequest_id, note)
  values (11220, 1, zxDemoDay(-5), zxDemoAt(-5, time '11:00:00'), 1, 2, 1, 1, 1, 1, 1, 11201,
    'Помятые бутылки');
insert into tbDocSaleReturnDetail (docSaleReturn_id, nomenclature_id, quantity, okei_id, coeff, price_non_reduced,
    price, amount, ndsRate_id, ndsAmount)
  values (11220, 12, 3, 1, 1, 40, 40, 120, 3, 20);
insert into tbDocRequest (id, isActual, docDate, docDt, firm_id, warehouse_id, client_id, contract_id, priceType_id,
    currency_id, currencyRate, note)
  values (11202, 1, zxDemoDay(-3), zxDemoAt(-3, time '09:30:00'), 1, 2, 5, 22, 1, 1, 1, 'К открытию магазина');
insert into tbDocRequestDetail (docRequest_id, nomenclature_id, quantity, okei_id, coeff, price_non_reduced, price,
    amount, ndsRate_id, ndsAmount)
  values (11202, 12, 1, 4, 24, 960, 960, 960, 3, 160);
insert into tbDocRequestDetail (docRequest_id, nomenclature_id, quantity, okei_id, coeff, price_non_reduced, price,
    amount, ndsRate_id, ndsAmount)
  values (11202, 15, 6, 1, 1, 50, 50, 300, 3, 50);

set term ^ ;
execute block
as
  declare t integer;
  declare d integer;
begin
  for select t.id, x.id from (
        select 'tbDocRequest' as name, id, docDt from tbDocRequest where id in (11201, 11202)
        union all select 'tbDocSale', id, docDt from tbDocSale where id in (11210, 11211)
        union all select 'tbDocSaleReturn', id, docDt from tbDocSaleReturn where id = 11220) x
      join tbTable t on t.name = x.name
      order by x.docDt into :t, :d do
    execute procedure ZX_POST_DOCUMENT(:t, :d);
end^
set term ; ^
-- Written after the later demo documents, not saved out of order.
delete from tbPostingBreak where breakDt in (select docDt from tbDocRequest where id in (11201, 11202)
  union select docDt from tbDocSale where id in (11210, 11211) union select docDt from tbDocSaleReturn where id = 11220);

-- ---- Money received. The income kinds take their default cash flow types;
-- the operators hand most of their machine collections in at the firm's
-- collection desk a couple of hours after the visit (what was collected in
-- the last day is still in their hands); ООО "Ромашка" paid 1 000 of the
-- 3 600 of its sale Р-00008's request in cash and 1 500 by bank; the entrepreneur's
-- dollar desk took in 100 USD.
insert into tbCashFlowType (id, name) values (6, 'Оплата от покупателей');
insert into tbCashFlowType (id, name) values (7, 'Прочие поступления');
update tbCashIncomeKind set default_cashFlowType_id = decode(id, 1, 6, 3, 1, 4, 6, 7);
update tbBankIncomeKind set default_cashFlowType_id = decode(id, 1, 6, 2, 6, 7);

insert into tbDocCashIncome (isActual, docNo, docDt, firm_id, base_docJourn_id, cash_id, cashIncomeKind_id,
    cashFlowType_id, employee_id, amount, amount_banknote, amount_coin, currency_id, currencyRate, contract_amount,
    contract_currency_id, contract_currencyRate, receivedFrom, reason, note)
  select 1, 'ПКО-И' || lpad(d.id, 6, '0'), dateadd(2 hour to d.docDt), d.firm_id, t.id || '-' || d.id,
      iif(d.firm_id = 2, 3, 2), 3, 1, d.employee_id, d.collected_amount,
      coalesce(d.collected_stacker, 0) + coalesce(d.collected_recycler, 0),
      d.collected_amount - coalesce(d.collected_stacker, 0) - coalesce(d.collected_recycler, 0),
      coalesce(d.old_currency_id, 1), 1, d.collected_amount, coalesce(d.old_currency_id, 1), 1, e.name,
      'Инкассация ' || coalesce(d.docNo, ''), null
  from tbDocVmService d cross join tbTable t left join tbEmployee e on e.id = d.employee_id
  where t.name = 'tbDocVmService' and d.isActual = 1 and d.isDeleted = 0 and d.employee_id is not null
    and coalesce(d.collected_amount, 0) > 0 and d.docDt < dateadd(-1 day to zxDemoNow())
    and not exists(select 1 from tbDocCashIncome i where i.base_docJourn_id = t.id || '-' || d.id);

insert into tbDocCashIncome (isActual, docNo, docDt, firm_id, base_docJourn_id, cash_id, cashier_employee_id,
    cashIncomeKind_id, cashFlowType_id, client_id, contract_id, amount, amount_banknote, amount_coin, currency_id,
    currencyRate, contract_amount, contract_currency_id, contract_currencyRate, ndsRate_id, ndsAmount, receivedFrom,
    reason, note)
  select 1, 'ПКО-000300', zxDemoAt(-1, time '11:30:00'), 1, t.id || '-' || s.docRequest_id, 1, 3, 1, 6, 2, 4, 1000,
      1000, 0, 1, 1, 1000, 1, 1, 2, 90.91, 'ООО "Ромашка"', 'Оплата по заявке', 'Часть оплаты по заявке'
  from tbDocSale s cross join tbTable t where s.id = 21 and t.name = 'tbDocRequest';
insert into tbDocBankIncome (isActual, docNo, docDt, firm_id, base_docJourn_id, bankAccount_id, bankIncomeKind_id,
    cashFlowType_id, client_id, contract_id, from_bankAccount_id, amount, currency_id, currencyRate, contract_amount,
    contract_currency_id, contract_currencyRate, paymentDestination, bankDocNo, bankDocDt)
  select 1, 'ВП-000300', zxDemoAt(-1, time '15:00:00'), 1, t.id || '-' || s.docRequest_id, 1, 1, 6, 2, 4, 4, 1500, 1,
      1, 1500, 1, 1, 'Оплата по заявке', '812', zxDemoDay(-1)
  from tbDocSale s cross join tbTable t where s.id = 21 and t.name = 'tbDocRequest';

insert into tbDocCashIncome (isActual, docNo, docDt, firm_id, cash_id, cashIncomeKind_id, cashFlowType_id, amount,
    currency_id, currencyRate, contract_amount, contract_currency_id, contract_currencyRate, receivedFrom, reason)
  select 1, 'ПКО-000301', zxDemoAt(-3, time '10:00:00'), 2, 4, 2, 7, 100, 2, r.rate, 100, 2, r.rate,
      'Кузнецова Анна Сергеевна', 'Внесение валюты'
  from (select first 1 rate from tbCurrencyRate where currency_id = 2 and dt <= zxDemoAt(-3, time '10:00:00')
        order by dt desc) r;

-- The server posts what it is given; the orders written here are posted
-- the same way. Those of other kinds written by earlier scripts keep the
-- settlements they wrote by hand.
set term ^ ;
execute block
as
  declare t integer;
  declare d integer;
begin
  select id from tbTable where name = 'tbDocCashIncome' into :t;
  for select id from tbDocCashIncome where isActual = 1 and (cashIncomeKind_id = 3 or docNo in ('ПКО-000300',
        'ПКО-000301')) order by docDt, id into :d do
    execute procedure ZX_POST_DOCUMENT(:t, :d);
  select id from tbTable where name = 'tbDocBankIncome' into :t;
  for select id from tbDocBankIncome where docNo = 'ВП-000300' into :d do
    execute procedure ZX_POST_DOCUMENT(:t, :d);
end^
set term ; ^
delete from tbPostingBreak where breakDt in (select docDt from tbDocCashIncome union select docDt from tbDocBankIncome);

-- ---- Settlements with clients. The movements written by hand by earlier
-- scripts get the client's folder and the contract's type a posting gives
-- its own. Before the first month of sales the first firm entered what was
-- owed from before: the private person's 350 for goods taken without a
-- contract, and 200 ООО "Ромашка" paid in advance without one. Ten days ago
-- the bookkeeper counted the settlements and found the private person's
-- debt 50 smaller: he had paid it to the driver.
update tbRegClient r set
    parent_client_id = (select c.parent_id from tbClient c where c.id = r.client_id),
    contractType_id = (select k.contractType_id from tbContract k where k.id = r.contract_id)
  where r.parent_client_id is distinct from (select c.parent_id from tbClient c where c.id = r.client_id)
    or r.contractType_id is distinct from (select k.contractType_id from tbContract k where k.id = r.contract_id);

insert into tbDocClientRest (id, isActual, docNo, docDt, firm_id, note)
  values (6001, 1, 'НО-000001', zxDemoAt(-62, time '09:00:00'), 1, 'Долги на начало учёта');
insert into tbDocClientRestDetail (id, docClientRest_id, client_id, contract_id, currency_id, currencyRate, amount_in,
    amount_out)
  values (6001, 6001, 6, null, 1, 1, 350, null);
insert into tbDocClientRestDetail (id, docClientRest_id, client_id, contract_id, currency_id, currencyRate, amount_in,
    amount_out)
  values (6002, 6001, 2, null, 1, 1, null, 200);

set term ^ ;
execute block
as
  declare t integer;
begin
  select id from tbTable where name = 'tbDocClientRest' into :t;
  execute procedure ZX_POST_DOCUMENT(:t, 6001);
end^
set term ; ^

-- The inventory takes the register's balances as they were before it, the
-- way the card's fill reads them, and the private person's real debt.
insert into tbDocClientInv (id, isActual, docNo, docDt, firm_id, note)
  values (6001, 1, 'ИВ-000001', zxDemoAt(-10, time '18:00:00'), 1, 'Сверка с покупателями');
insert into tbDocClientInvDetail (docClientInv_id, client_id, contract_id, currency_id, currencyRate, reg_amount,
    real_amount, amount_in, amount_out)
  select 6001, b.client_id, b.contract_id, b.currency_id,
      (select first 1 rate from tbCurrencyRate where currency_id = b.currency_id and dt <= zxDemoAt(-10, time '18:00:00')
        order by dt desc),
      b.amount, iif(b.client_id = 6 and b.contract_id is null, b.amount - 50, b.amount), null,
      iif(b.client_id = 6 and b.contract_id is null, 50, null)
    from (select client_id, case when contract_id = 0 then null else contract_id end as contract_id, currency_id,
              round(sum(coalesce(amount_in, 0) - coalesce(amount_out, 0)), 6) as amount
            from tbRegClient
            where docDt < zxDemoAt(-10, time '18:00:00') and firm_id = 1
            group by client_id, case when contract_id = 0 then null else contract_id end, currency_id) b
    where b.amount <> 0;

set term ^ ;
execute block
as
  declare t integer;
begin
  select id from tbTable where name = 'tbDocClientInv' into :t;
  execute procedure ZX_POST_DOCUMENT(:t, 6001);
end^
set term ; ^
delete from tbPostingBreak where breakDt in (select docDt from tbDocClientRest union select docDt from tbDocClientInv);

-- The bookkeeping role enters and counts the settlements and reads the
-- debts; both roles' journals of cash and customer documents open their
-- documents' cards.
insert into tbGUIObject (objectType, name, caption)
  select 3, x.name, x.caption from (
      select cast('DocClientRest' as varchar(60)) as name,
          cast('Ввод начальных остатков по взаиморасчётам' as varchar(200)) as caption from rdb$database
      union all select 'DocClientRestCard', 'Начальные остатки по взаиморасчётам' from rdb$database
      union all select 'DocClientInv', 'Инвентаризация взаиморасчётов' from rdb$database
      union all select 'DocClientInvCard', 'Инвентаризация взаиморасчётов' from rdb$database
      union all select 'RegClient', 'Задолженность контрагентов' from rdb$database
      union all select 'CashDocJourn', 'Журнал кассовых документов' from rdb$database
      union all select 'SaleDocJourn', 'Журнал документов покупателей' from rdb$database) x
    where not exists (select 1 from tbGUIObject g where g.objectType = 3 and g.name = x.name);
insert into tbRoleGUIObject (role_id, guiObject_id, canView, canInsert, canEdit, canDelete, canMarkAsDeleted, canDoActions)
  select r.id, g.id, 1, 1, 1, 1, 1, 1 from tbRole r, tbGUIObject g
  where r.name = 'Бухгалтер'
    and ((g.objectType = 3 and g.name in ('DocClientRest', 'DocClientRestCard', 'DocClientInv', 'DocClientInvCard',
            'RegClient', 'CashDocJourn'))
      or (g.objectType = 2 and g.name in ('DocClientRest', 'DocClientInv', 'RegClient')))
    and not exists (select 1 from tbRoleGUIObject x where x.role_id = r.id and x.guiObject_id = g.id);
insert into tbRoleGUIObject (role_id, guiObject_id, canView, canInsert, canEdit, canDelete, canMarkAsDeleted, canDoActions)
  select r.id, g.id, 1, 1, 1, 0, 1, 1 from tbRole r, tbGUIObject g
  where r.name = 'Менеджер по продажам'
    and ((g.objectType = 3 and g.name = 'SaleDocJourn') or (g.objectType = 2 and g.name = 'SaleDocJourn'))
    and not exists (select 1 from tbRoleGUIObject x where x.role_id = r.id and x.guiObject_id = g.id);

-- ---- Fiscal receipts: a month of the snack and Talento machines' sales,
-- printed on register 41 and handed to its operator, except yesterday's,
-- which wait for it. Kit Online printed two of ТА-35's; one answer was lost
-- on the way and left a duplicate; one receipt's lines did not make its sum
-- and the register ran out of paper for another five times, so both were
-- given up. Register 41 now prints for ТА-32 and is still out of paper:
-- this morning's sale waits with its error. The incoming payment of the
-- request was fiscalised on register 40 as its last document.
set term ^ ;
execute block
as
  declare d integer = -30;
  declare k integer;
  declare n integer = 100;
  declare vm integer;
  declare saleAt timestamp;
  declare id integer;
  declare price double precision;
begin
  while (d < 0) do
  begin
    k = 0;
    while (k < 2) do
    begin
      vm = iif(k = 0, 32, 35);
      saleAt = zxDemoAt(d, iif(k = 0, time '10:15:00', time '16:40:00'));
      price = 40 + mod(n, 5) * 10;
      insert into tbVmSale (terminal_dt, isOnline, vm_id, point_id, terminal_id, firm_id, inn, kpp, taxationModeCode,
          paymentType_id, cash_amount, cashless_amount, address, place, serialNumber)
        select :saleAt, 1, V.id, V.point_id, V.terminal_id, F.id, F.inn, F.kpp, TM.cashRegisterCode, 1,
            iif(mod(:n, 3) = 0, 0, :price), iif(mod(:n, 3) = 0, :price, 0), P.address, V.location, V.serialNumber
          from tbVM V left join tbPoint P on P.id = V.point_id left join tbSubdivision SD on SD.id = P.subdivision_id
            left join tbFirm F on F.id = coalesce(V.firm_id, SD.firm_id)
            left join tbTaxationMode TM on TM.id = F.taxationMode_id
          where V.id = :vm
        returning id into :id;
      insert into tbVmSaleDetail (vmSale_id, nomenclature_id, nomenclature_name, quantity, price, ndsRate_id,
          paymentMode_id, paymentSubjectSign_id)
        values (:id, iif(:vm = 32, 14, 10), iif(:vm = 32, 'Чипсы', 'Кофе 100% арабика'), 1, :price, 3, 4, 1);
      update tbVmSale set fd = :n, fp = mod(:n * 7919 + 123456789, 4294967296),
          cashRegister_dt = dateadd(5 second to :saleAt), checkCreation_dt = dateadd(4 second to :saleAt),
          sent_to_ofd = iif(:d = -1, 0, 1), fiscalServer = 1, cashRegister_id = 41
        where id = :id;
      n = n + 1;
      k = k + 1;
    end
    d = d + 1;
  end
end^
set term ; ^

update tbVmSale set fiscalServer = 2, cashRegister_id = null, sent_to_ofd = 0
  where vm_id = 35 and cast(terminal_dt as date) in (zxDemoDay(-20), zxDemoDay(-10));
insert into tbVmSaleDuplicate (vmSale_id, cashRegister_id, regNumber, fd, fp, cashRegister_dt, checkCreation_dt)
  select id, 41, '0000000041021966', 160, 2873651022, dateadd(2 second to terminal_dt), dateadd(1 second to terminal_dt)
  from tbVmSale where vm_id = 32 and terminal_dt = zxDemoAt(-12, time '10:15:00');
update tbVmSale set duplicate_cnt = 1 where vm_id = 32 and terminal_dt = zxDemoAt(-12, time '10:15:00');
update tbVmSale set fd = null, fp = null, cashRegister_dt = null, checkCreation_dt = null, sent_to_ofd = 0,
    fiscalServer = null, cashRegister_id = null, cash_amount = 100, cashless_amount = 0,
    cashRegisterError = 'Сумма позиций не равна сумме чека.', cashRegisterError_dt = dateadd(6 second to terminal_dt),
    cashRegisterError_cnt = 1, creationIsImpossible = 1
  where vm_id = 32 and terminal_dt = zxDemoAt(-7, time '10:15:00');
-- Its register ran out of paper; it waited past the two hours of setting
-- 1030 and was given up on.
update tbVmSale set fd = null, fp = null, cashRegister_dt = null, checkCreation_dt = null, sent_to_ofd = 0,
    fiscalServer = null, cashRegister_id = null, cashRegisterError = 'Чек не сформирован за 120 мин.',
    cashRegisterError_dt = dateadd(4 hour to terminal_dt), cashRegisterError_cnt = 5, creationIsImpossible = 1
  where vm_id = 32 and terminal_dt = zxDemoAt(-5, time '10:15:00');

update tbSimCashRegister set vm_id = 32, paperOut = 1 where id = 41;
insert into tbVmSale (terminal_dt, isOnline, vm_id, point_id, terminal_id, firm_id, inn, kpp, taxationModeCode,
    paymentType_id, cash_amount, cashless_amount, address, place, serialNumber, cashRegisterError,
    cashRegisterError_dt, cashRegisterError_cnt)
  select dateadd(-2 hour to zxDemoNow()), 1, V.id, V.point_id, V.terminal_id, F.id, F.inn, F.kpp, TM.cashRegisterCode, 1,
      60, 0, P.address, V.location, V.serialNumber, 'В ККТ № 41 закончилась бумага.', dateadd(-1 hour to zxDemoNow()), 2
    from tbVM V left join tbPoint P on P.id = V.point_id left join tbSubdivision SD on SD.id = P.subdivision_id
      left join tbFirm F on F.id = coalesce(V.firm_id, SD.firm_id)
      left join tbTaxationMode TM on TM.id = F.taxationMode_id
    where V.id = 32;
insert into tbVmSaleDetail (vmSale_id, nomenclature_id, nomenclature_name, quantity, price, ndsRate_id, paymentMode_id,
    paymentSubjectSign_id)
  select max(id), 14, 'Чипсы', 1, 60, 3, 4, 1 from tbVmSale;

insert into tbVmSale (terminal_dt, isOnline, firm_id, inn, kpp, taxationModeCode, paymentType_id, cashless_amount,
    base_docJourn_id, fd, fp, cashRegister_dt, checkCreation_dt, sent_to_ofd, fiscalServer, cashRegister_id)
  select dateadd(-41 minute to zxDemoNow()), 0, F.id, F.inn, F.kpp, TM.cashRegisterCode, 1, B.contract_amount,
      T.id || '-' || B.id, 57, 3827461920, dateadd(-40 minute to zxDemoNow()), dateadd(-40 minute to zxDemoNow()), 1, 1, 40
    from tbDocBankIncome B join tbFirm F on F.id = B.firm_id left join tbTaxationMode TM on TM.id = F.taxationMode_id
      cross join tbTable T
    where B.docNo = 'ВП-000300' and T.name = 'tbDocBankIncome';
insert into tbVmSaleDetail (vmSale_id, nomenclature_name, quantity, price, ndsRate_id, paymentMode_id,
    paymentSubjectSign_id)
  select max(S.id), 'Оплата по заявке', 1, max(S.cashless_amount), 3, 1, 1 from tbVmSale S where S.fd = 57;

-- ---- Fiscalisation: the own fiscal servers print the first firm's
-- receipts; the second firm's register sits behind the warehouse's server,
-- which is off line, so Kit Online prints its receipts with the firm's
-- account there. A receipt may wait two hours at most. The head of service
-- and the new bookkeeper, who has no mobile phone yet, are told by e-mail
-- and SMS of receipts not created or not sent.
insert into tbEmployee (id, name, department_id, appointment_id, receivingDate, mail)
  values (9, 'Белова Ольга Игоревна', 2, 3, zxDemoDay(-40), 'belova@vending.example');
insert into tbConst (constType, constValue) values (1030, '<root>
  <fiscalServer>3</fiscalServer>
  <kitOnline>
    <item>
      <firm_id>2</firm_id>
      <companyID>104512</companyID>
      <login>petrov-ip</login>
      <password>Kit-2025!</password>
    </item>
  </kitOnline>
  <maxDelay>120</maxDelay>
  <other></other>
  <notify_by_mail>1</notify_by_mail>
  <notify_by_sms>1</notify_by_sms>
  <notified_employee_ids>1,9</notified_employee_ids>
</root>
');
-- The clouds' own records of their customers.
insert into tbSimKitOnlineAccount (companyID, login, password, inn, fiscalDocNumber)
  values (104512, 'petrov-ip', 'Kit-2025!', '770100112233', 2);
insert into tbSimCheckboxAccount (login, password, license_key)
  values ('vending_cashier', 'Kassa-2025', 'a1b2c3d4e5f6');

-- Two correction receipts of the first firm on register 40: a week ago the
-- office sold coffee through a machine whose register was down, and the tax
-- inspection ordered the payment of the request fiscalised.
insert into tbCorrectionCheck (correctionType, paymentType_id, firm_id, inn, kpp, taxationMode_id, serialNumber,
    address, place, employee_fio, employee_inn, cash_amount, cashless_amount, nds_18_118_amount, baseDocName,
    baseDocDate, baseDocNo, cashRegister_id, checkNumberInShift, fd, fp, checkCreation_dt, regNumber, fnSerialNumber)
  values (0, 1, 1, '7701234567', '770101001', 1, 'ТА-31', '125009, г. Москва, ул. Тверская, д. 7',
    'Бизнес-центр, 1 этаж, ТА-31', 'Сидоров Пётр Ильич', '770112345678', 3450, 0, 3450,
    'Акт о неприменении ККТ', zxDemoDay(-8), 'А-14', 40, 3, 44, 1735098402, zxDemoAt(-7, time '09:40:00'),
    '0000000040002802', '9999078900001234');
insert into tbCorrectionCheck (correctionType, paymentType_id, firm_id, inn, kpp, taxationMode_id, employee_fio,
    cashless_amount, nds_18_118_amount, baseDocName, baseDocDate, baseDocNo, base_docJourn_id, cashRegister_id,
    checkNumberInShift, fd, fp, checkCreation_dt, regNumber, fnSerialNumber)
  select 1, 1, 1, '7701234567', '770101001', 1, 'Кузнецова Анна Сергеевна', B.contract_amount, B.contract_amount,
      'Платёжное поручение входящее', B.bankDocDt, B.bankDocNo, T.id || '-' || B.id, 40, 1, 56, 2290455176,
      dateadd(-50 minute to zxDemoNow()), '0000000040002802', '9999078900001234'
    from tbDocBankIncome B cross join tbTable T
    where B.docNo = 'ВП-000300' and T.name = 'tbDocBankIncome';
insert into tbGUIObject (objectType, name, caption) select 3, 'CorrectionCheck', 'Чеки коррекции' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 3 and name = 'CorrectionCheck');
insert into tbGUIObject (objectType, name, caption) select 3, 'CorrectionCheckCard', 'Чек коррекции' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 3 and name = 'CorrectionCheckCard');
insert into tbRoleGUIObject (role_id, guiObject_id, canView, canInsert, canEdit, canDelete, canMarkAsDeleted, canDoActions)
  select r.id, g.id, 1, 1, 1, 0, 0, 1 from tbRole r, tbGUIObject g
  where r.name = 'Бухгалтер'
    and ((g.objectType = 3 and g.name in ('CorrectionCheck', 'CorrectionCheckCard'))
      or (g.objectType = 2 and g.name = 'CorrectionCheck'))
    and not exists (select 1 from tbRoleGUIObject x where x.role_id = r.id and x.guiObject_id = g.id);

-- The operators see the receipts of their machines (the list's machine
-- filter keeps the others' out).
insert into tbGUIObject (objectType, name, caption) select 3, 'VmSale', 'Кассовые чеки' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 3 and name = 'VmSale');
insert into tbGUIObject (objectType, name, caption) select 3, 'VmSaleCard', 'Кассовый чек' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 3 and name = 'VmSaleCard');
insert into tbRoleGUIObject (role_id, guiObject_id, canView, canInsert, canEdit, canDelete, canMarkAsDeleted, canDoActions)
  select r.id, g.id, 1, 0, 0, 0, 0, 0 from tbRole r, tbGUIObject g
  where r.name = 'Оператор' and g.objectType = 3 and g.name in ('VmSale', 'VmSaleCard')
    and not exists (select 1 from tbRoleGUIObject x where x.role_id = r.id and x.guiObject_id = g.id);

-- ---- Money paid out. The expense kinds take their default cash flow types,
-- and the supplier payments the goods scripts wrote by hand their kinds.
-- The wholesaler's receipt П-006 was paid partly from the office desk and
-- partly by bank; ООО "Ромашка" got an overpayment back in cash; the
-- collection desk handed money over to the office desk and paid some into
-- the rouble account, and roubles went over to the firm's dollar account.
insert into tbCashFlowType (id, name) values (8, 'Возврат покупателям');
insert into tbCashFlowType (id, name) values (9, 'Перемещение денежных средств');
insert into tbCashFlowType (id, name) values (10, 'Выплаты сотрудникам');
insert into tbCashFlowType (id, name) values (11, 'Прочие выплаты');
update tbCashExpenseKind set default_cashFlowType_id = decode(id, 1, 8, 2, 11, 3, 10, 4, 5, 5, 9, 6, 2, 7, 10, 9);
update tbBankExpenseKind set default_cashFlowType_id = decode(id, 1, 8, 2, 5, 3, 9, 4, 11, 10);
update tbDocCashExpense set cashExpenseKind_id = 4, cashFlowType_id = coalesce(cashFlowType_id, 5)
  where cashExpenseKind_id is null and client_id is not null;
update tbDocBankExpense set bankExpenseKind_id = 2, cashFlowType_id = coalesce(cashFlowType_id, 5)
  where bankExpenseKind_id is null and client_id is not null;

insert into tbDocCashExpense (isActual, docNo, docDt, firm_id, base_docJourn_id, cash_id, cashier_employee_id,
    cashExpenseKind_id, cashFlowType_id, client_id, contract_id, amount, currency_id, currencyRate, contract_amount,
    contract_currency_id, contract_currencyRate, note)
  select 1, 'РК-000010', zxDemoAt(-4, time '12:00:00'), 1, t.id || '-6', 1, 3, 4, 5, 5, 22, 600, 1, 1, 600, 1, 1,
      'Часть оплаты по накладной'
  from tbTable t where t.name = 'tbDocEntrance';
insert into tbDocBankExpense (isActual, docNo, docDt, firm_id, base_docJourn_id, bankAccount_id, bankExpenseKind_id,
    cashFlowType_id, client_id, contract_id, amount, currency_id, currencyRate, contract_amount, contract_currency_id,
    contract_currencyRate, paymentDestination, bankDocNo, bankDocDt)
  select 1, 'ИП-000010', zxDemoAt(-3, time '14:00:00'), 1, t.id || '-6', 1, 2, 5, 5, 22, 500, 1, 1, 500, 1, 1,
      'Оплата по накладной П-006', '915', zxDemoDay(-3)
  from tbTable t where t.name = 'tbDocEntrance';
insert into tbDocCashExpense (isActual, docNo, docDt, firm_id, cash_id, cashier_employee_id, cashExpenseKind_id,
    cashFlowType_id, client_id, contract_id, amount, currency_id, currencyRate, contract_amount, contract_currency_id,
    contract_currencyRate, note)
  values (1, 'РК-000011', zxDemoAt(-2, time '16:00:00'), 1, 1, 3, 1, 8, 2, 4, 200, 1, 1, 200, 1, 1,
    'Возврат переплаты');
insert into tbDocCashExpense (isActual, docNo, docDt, firm_id, cash_id, cashExpenseKind_id, cashFlowType_id,
    to_cash_id, amount, currency_id, currencyRate, contract_amount, contract_currency_id, contract_currencyRate, note)
  values (1, 'РК-000012', zxDemoAt(-2, time '17:00:00'), 1, 2, 8, 9, 1, 1000, 1, 1, 1000, 1, 1,
    'Размен для офиса');
insert into tbDocCashExpense (isActual, docNo, docDt, firm_id, cash_id, cashExpenseKind_id, cashFlowType_id,
    bankAccount_id, amount, currency_id, currencyRate, contract_amount, contract_currency_id, contract_currencyRate,
    note)
  values (1, 'РК-000013', zxDemoAt(-2, time '17:30:00'), 1, 2, 5, 9, 1, 2000, 1, 1, 2000, 1, 1,
    'Сдача выручки в банк');
insert into tbDocBankExpense (isActual, docNo, docDt, firm_id, bankAccount_id, bankExpenseKind_id, cashFlowType_id,
    to_bankAccount_id, amount, currency_id, currencyRate, contract_amount, contract_currency_id, contract_currencyRate,
    paymentDestination)
  select 1, 'ИП-000011', zxDemoAt(-1, time '10:00:00'), 1, 1, 3, 9, 2, 9000, 1, 1, round(9000 / r.rate, 2), 2, r.rate,
      'Покупка валюты'
  from (select first 1 rate from tbCurrencyRate where currency_id = 2 and dt <= zxDemoAt(-1, time '10:00:00')
        order by dt desc) r;

set term ^ ;
execute block
as
  declare t integer;
  declare d integer;
begin
  select id from tbTable where name = 'tbDocCashExpense' into :t;
  for select id from tbDocCashExpense where docNo in ('РК-000010', 'РК-000011', 'РК-000012', 'РК-000013')
        order by docDt, id into :d do
    execute procedure ZX_POST_DOCUMENT(:t, :d);
  select id from tbTable where name = 'tbDocBankExpense' into :t;
  for select id from tbDocBankExpense where docNo in ('ИП-000010', 'ИП-000011') order by docDt, id into :d do
    execute procedure ZX_POST_DOCUMENT(:t, :d);
end^
set term ; ^
delete from tbPostingBreak where breakDt in (select docDt from tbDocCashExpense union select docDt from tbDocBankExpense);

-- ---- Sales counter acts completed. The acts get their own numbers after the
-- two of the demo; both name their machines' group. This month's draft has
-- its lines: ТА-32's snacks, and ТА-31's coffee, whose counter ran on from
-- where last month left it. The posting writes the totals of both acts.
insert into tbNumerator (id, name, prefix, postfix, numberLength, periodicity_id)
  values (6011, 'Акты фиксации счётчиков продаж', 'АС-', null, 6, 1);
update tbTable set numerator_id = 6011 where name = 'tbDocCounterAct';
insert into tbNumeratorCounter (numerator_id, periodStart, lastNo) values (6011, '1900-01-01', 2);
update tbDocCounterAct set vmGroup = 'Бизнес-центр «Парус»' where id in (6001, 6002);
insert into tbDocCounterActCnt (id, docCounterAct_id, vm_id, point_id, cell, isSnack, nomenclature_id, normal_old,
    normal_new, price, contractPrice)
  values (6003, 6002, 32, 72, 1, 1, 14, 1254, 1266, 45, 40);
insert into tbDocCounterActCnt (id, docCounterAct_id, vm_id, point_id, cell, isSnack, nomenclature_id, normal_old,
    normal_new, price, contractPrice)
  values (6004, 6002, 32, 72, 2, 1, 15, 911, 926, 55, 50);
insert into tbDocCounterActCnt (id, docCounterAct_id, vm_id, point_id, cell, isSnack, nomenclature_id, normal_old,
    normal_new, price, contractPrice)
  values (6005, 6002, 31, 72, 1, 0, 10, 5230, 5318, 60, 55);
update tbDocCounterActCnt set quantity = normal_new - normal_old,
    amount = (normal_new - normal_old) * price, contractAmount = (normal_new - normal_old) * contractPrice
  where docCounterAct_id in (6001, 6002);

-- ---- Management accounting: a small chart of accounts, the projects of the
-- network's growth, and last month's operations of the first firm. One of
-- them takes the revenue account, which is never debited, to the debit: its
-- posting refuses it.
insert into tbOperationAccount (id, name, code, isActive, isDebit, isCredit) values (1, 'Касса', '50', 1, 1, 1);
insert into tbOperationAccount (id, name, code, isActive, isDebit, isCredit) values (2, 'Расчётный счёт', '51', 1, 1, 1);
insert into tbOperationAccount (id, name, code, isActive, isDebit, isCredit) values (3, 'Выручка', '90', 1, 0, 1);
insert into tbOperationAccount (id, name, code, isActive, isDebit, isCredit)
  values (4, 'Расходы на обслуживание', '44', 1, 1, 0);
insert into tbOperationAccount (id, name, code, isActive, isDebit, isCredit) values (5, 'Аренда мест', '26', 1, 1, 0);
insert into tbOperationSubaccount (id, operationAccount_id, name) values (1, 3, 'Продажи через ТА');
insert into tbOperationSubaccount (id, operationAccount_id, name) values (2, 3, 'Акты по счётчикам');
insert into tbOperationSubaccount (id, operationAccount_id, name) values (3, 4, 'Запчасти');
insert into tbOperationSubaccount (id, operationAccount_id, name) values (4, 4, 'Транспорт');
insert into tbProject (id, isFolder, parent_id, name, start_dt) values (1, 1, null, 'Развитие сети', null);
insert into tbProject (id, isFolder, parent_id, name, start_dt, end_dt)
  values (2, 0, 1, 'Бизнес-центр «Парус»', dateadd(-3 month to zxDemoDay(0)), null);
insert into tbProject (id, isFolder, parent_id, name, start_dt, end_dt)
  values (3, 0, 1, 'Вокзал', dateadd(-2 month to zxDemoDay(0)), dateadd(2 month to zxDemoDay(0)));

insert into tbNumerator (id, name, prefix, postfix, numberLength, periodicity_id)
  values (6012, 'Операции', 'ОП-', null, 6, 1);
update tbTable set numerator_id = 6012 where name = 'tbDocOperation';
insert into tbNumeratorCounter (numerator_id, periodStart, lastNo) values (6012, '1900-01-01', 4);
insert into tbDocOperation (id, isActual, docNo, docDt, firm_id, document, department_id, project_id, amount,
    debit_operationAccount_id, d_operationSubaccount_id, credit_operationAccount_id, c_operationSubaccount_id, descr)
  values (6001, 1, 'ОП-000001', zxDemoAt(-28, time '10:00:00'), 1, 'Акт АС-000001', null, 2, 5510, 2, null, 3, 2,
    'Оплата по акту фиксации счётчиков');
insert into tbDocOperation (id, isActual, docNo, docDt, firm_id, document, department_id, project_id, amount,
    debit_operationAccount_id, d_operationSubaccount_id, credit_operationAccount_id, c_operationSubaccount_id, descr)
  values (6002, 1, 'ОП-000002', zxDemoAt(-21, time '15:30:00'), 1, 'Чек запчастей', 1, 3, 3200, 4, 3, 1, null,
    'Мотор спирали для ТА-32');
insert into tbDocOperation (id, isActual, docNo, docDt, firm_id, document, department_id, project_id, amount,
    debit_operationAccount_id, d_operationSubaccount_id, credit_operationAccount_id, c_operationSubaccount_id, descr)
  values (6003, 1, 'ОП-000003', zxDemoAt(-14, time '09:00:00'), 1, 'Договор аренды № 12', 2, 2, 12000, 5, null, 2,
    null, 'Аренда места в бизнес-центре');
insert into tbDocOperation (id, isActual, docNo, docDt, firm_id, document, department_id, project_id, amount,
    debit_operationAccount_id, d_operationSubaccount_id, credit_operationAccount_id, c_operationSubaccount_id, descr)
  values (6004, 1, 'ОП-000004', zxDemoAt(-7, time '12:00:00'), 1, 'Возврат выручки', 2, null, 500, 3, 1, 2, null,
    'Ошибочная проводка: выручку не дебетуют');

set term ^ ;
execute block
as
  declare t integer;
  declare d integer;
begin
  select id from tbTable where name = 'tbDocCounterAct' into :t;
  for select id from tbDocCounterAct where id in (6001, 6002) order by docDt, id into :d do
    execute procedure ZX_POST_DOCUMENT(:t, :d);
  select id from tbTable where name = 'tbDocOperation' into :t;
  for select id from tbDocOperation where id between 6001 and 6004 order by docDt, id into :d do
    execute procedure ZX_POST_DOCUMENT(:t, :d);
end^
set term ; ^
delete from tbPostingBreak where breakDt in (select docDt from tbDocCounterAct union select docDt from tbDocOperation);

-- The sales staff keep the counter acts; the bookkeepers the operations, the
-- chart of accounts, the projects and the balance.
insert into tbGUIObject (objectType, name, caption)
  select 3, x.name, x.caption from (
      select cast('DocCounterAct' as varchar(60)) as name,
          cast('Акты фиксации счётчиков продаж' as varchar(200)) as caption from rdb$database
      union all select 'DocCounterActCard', 'Акт фиксации счётчиков продаж' from rdb$database
      union all select 'DocOperation', 'Операции' from rdb$database
      union all select 'DocOperationCard', 'Операция' from rdb$database
      union all select 'OperationAccount', 'Счета операций' from rdb$database
      union all select 'OperationAccountCard', 'Счёт операций' from rdb$database
      union all select 'OperationSubaccount', 'Субсчета операций' from rdb$database
      union all select 'OperationSubaccountCard', 'Субсчёт операций' from rdb$database
      union all select 'RegOperation', 'Баланс операций' from rdb$database
      union all select 'Project', 'Проекты' from rdb$database
      union all select 'ProjectCard', 'Проект' from rdb$database) x
    where not exists (select 1 from tbGUIObject g where g.objectType = 3 and g.name = x.name);
insert into tbRoleGUIObject (role_id, guiObject_id, canView, canInsert, canEdit, canDelete, canMarkAsDeleted, canDoActions)
  select r.id, g.id, 1, 1, 1, 0, 1, 1 from tbRole r, tbGUIObject g
  where r.name = 'Менеджер по продажам'
    and ((g.objectType = 3 and g.name in ('DocCounterAct', 'DocCounterActCard'))
      or (g.objectType = 2 and g.name = 'DocCounterAct'))
    and not exists (select 1 from tbRoleGUIObject x where x.role_id = r.id and x.guiObject_id = g.id);
insert into tbRoleGUIObject (role_id, guiObject_id, canView, canInsert, canEdit, canDelete, canMarkAsDeleted, canDoActions)
  select r.id, g.id, 1, 1, 1, 0, 1, 1 from tbRole r, tbGUIObject g
  where r.name = 'Бухгалтер'
    and ((g.objectType = 3 and g.name in ('DocOperation', 'DocOperationCard', 'OperationAccount',
            'OperationAccountCard', 'OperationSubaccount', 'OperationSubaccountCard', 'RegOperation', 'Project',
            'ProjectCard'))
      or (g.objectType = 2 and g.name in ('DocOperation', 'RegOperation')))
    and not exists (select 1 from tbRoleGUIObject x where x.role_id = r.id and x.guiObject_id = g.id);

-- ---- Salary and rent accruals. Two employees came and went across the
-- months: Фёдоров was hired in the middle of last month, Лебедева left on the
-- 20th of it. Last month's salary of the first firm is posted; Лебедева got
-- hers in cash the day she left and Сидоров his to his card at the month's
-- end; the others are still owed. This month's accrual is a draft.
insert into tbEmployee (id, name, department_id, receivingDate)
  values (10, 'Фёдоров Алексей Николаевич', 1,
    dateadd(9 day to dateadd(-1 month to dateadd(1 - extract(day from zxDemoDay(0)) day to zxDemoDay(0)))));
insert into tbEmployee (id, name, department_id, receivingDate, dischargeDate)
  values (11, 'Лебедева Елена Викторовна', 2, zxDemoDay(-900),
    dateadd(19 day to dateadd(-1 month to dateadd(1 - extract(day from zxDemoDay(0)) day to zxDemoDay(0)))));
insert into tbNumerator (id, name, prefix, postfix, numberLength, periodicity_id)
  values (6013, 'Начисления заработной платы', 'НЗ-', null, 6, 1);
update tbTable set numerator_id = 6013 where name = 'tbDocSalary';
insert into tbNumeratorCounter (numerator_id, periodStart, lastNo) values (6013, '1900-01-01', 2);
insert into tbNumerator (id, name, prefix, postfix, numberLength, periodicity_id)
  values (6014, 'Начисления арендной платы', 'НА-', null, 6, 1);
update tbTable set numerator_id = 6014 where name = 'tbDocRent';
insert into tbNumeratorCounter (numerator_id, periodStart, lastNo) values (6014, '1900-01-01', 1);

-- The bookkeeping role accrues and pays the salaries and the rent.
insert into tbGUIObject (objectType, name, caption)
  select 3, x.name, x.caption from (
      select cast('DocSalary' as varchar(60)) as name,
          cast('Начисления заработной платы' as varchar(200)) as caption from rdb$database
      union all select 'DocSalaryCard', 'Начисление заработной платы' from rdb$database
      union all select 'RegSalary', 'Начисленная и выплаченная зарплата' from rdb$database
      union all select 'Month', 'Месяцы' from rdb$database
      union all select 'DocRent', 'Начисления арендной платы' from rdb$database
      union all select 'DocRentCard', 'Начисление арендной платы' from rdb$database) x
    where not exists (select 1 from tbGUIObject g where g.objectType = 3 and g.name = x.name);
insert into tbRoleGUIObject (role_id, guiObject_id, canView, canInsert, canEdit, canDelete, canMarkAsDeleted, canDoActions)
  select r.id, g.id, 1, 1, 1, 1, 1, 1 from tbRole r, tbGUIObject g
  where r.name = 'Бухгалтер'
    and ((g.objectType = 3 and g.name in ('DocSalary', 'DocSalaryCard', 'RegSalary', 'Month', 'DocRent', 'DocRentCard'))
      or (g.objectType = 2 and g.name in ('DocSalary', 'RegSalary', 'DocRent')))
    and not exists (select 1 from tbRoleGUIObject x where x.role_id = r.id and x.guiObject_id = g.id);

-- The rent of the first firm's places. Two more of its machines, both in
-- the warehouse now: ТА-6201 stood at the business centre, moved to the ТЦ
-- «Весна» atrium (whose owner has no contract with us) in the middle of
-- last month and came back on its 28th; ТА-6202 stood at the station until
-- the 5th of last month. Last month's rent is posted: the business centre was paid
-- partly in cash and partly by bank and is still owed, the station got a
-- round sum by bank, a little more than it was owed, and the atrium was
-- paid in cash without a contract.
insert into tbVM (id, name, firm_id, vmProtocol_id, purchaseDate, purchaseCost, currentCost)
  values (6201, 'ТА-6201 Напитки', 1, 3, zxDemoDay(-700), 320000, 240000);
insert into tbVM (id, name, firm_id, vmProtocol_id, purchaseDate, purchaseCost, currentCost)
  values (6202, 'ТА-6202 Снеки', 1, 3, zxDemoDay(-650), 175000, 120000);

set term ^ ;
execute block
as
  declare m0 date;
  declare lm date;
  declare lmEnd date;
  declare lmDays integer;
  declare d date;
  declare workdays integer = 0;
  declare ts integer;
  declare tr integer;
  declare pay timestamp;
begin
  m0 = dateadd(1 - extract(day from zxDemoDay(0)) day to zxDemoDay(0));
  lm = dateadd(-1 month to m0);
  lmEnd = dateadd(-1 day to m0);
  lmDays = datediff(day from lm to lmEnd) + 1;
  select id from tbTable where name = 'tbDocSalary' into :ts;
  select id from tbTable where name = 'tbDocRent' into :tr;

  -- The calendar holds the current quarter; other days go by the weekday.
  d = lm;
  while (d <= lmEnd) do
  begin
    workdays = workdays + coalesce((select isWorkday from tbWorkday where dt = :d),
      iif(extract(weekday from :d) in (0, 6), 0, 1));
    d = dateadd(1 day to d);
  end

  insert into tbDocVMPlacing (isActual, docNo, docDt, vm_id, point_id, location, firm_id)
    values (1, 'УС-006201', dateadd(-200 day to :m0) + cast('10:00' as time), 6201, 72, '1 этаж, у лифтов', 1);
  insert into tbDocVMPlacing (isActual, docNo, docDt, vm_id, point_id, location, firm_id)
    values (1, 'УС-006203', dateadd(14 day to :lm) + cast('11:30' as time), 6201, 75, 'Атриум', 1);
  insert into tbDocVMPlacing (isActual, docNo, docDt, vm_id, point_id, location, firm_id)
    values (1, 'УС-006202', dateadd(-180 day to :m0) + cast('09:00' as time), 6202, 73, 'Перрон 3', 1);
  insert into tbDocVMRemoval (isActual, docNo, docDt, vm_id, warehouse_id, firm_id, note)
    values (1, 'СН-006202', dateadd(4 day to :lm) + cast('16:00' as time), 6202, 1, 1, 'Перрон закрыт на ремонт.');
  insert into tbDocVMRemoval (isActual, docNo, docDt, vm_id, warehouse_id, firm_id, note)
    values (1, 'СН-006201', dateadd(27 day to :lm) + cast('19:00' as time), 6201, 1, 1, 'Атриум закрыт на ремонт.');

  insert into tbDocSalary (id, isActual, docNo, docDt, firm_id, cashFlowType_id, period_month_id, period_year,
      workingDays, note)
    values (6201, 1, 'НЗ-000001', :lmEnd + cast('18:00' as time), 1, 10, extract(month from :lm),
      extract(year from :lm), :workdays, 'Зарплата за месяц');
  insert into tbDocSalaryDetail (id, docSalary_id, employee_id, amount, currency_id, currencyRate)
    values (6201, 6201, 1, 60000, 1, 1);
  insert into tbDocSalaryDetail (id, docSalary_id, employee_id, amount, currency_id, currencyRate)
    values (6202, 6201, 2, 45000, 1, 1);
  insert into tbDocSalaryDetail (id, docSalary_id, employee_id, amount, currency_id, currencyRate)
    values (6203, 6201, 3, 50000, 1, 1);
  insert into tbDocSalaryDetail (id, docSalary_id, employee_id, amount, currency_id, currencyRate)
    values (6204, 6201, 4, 42000, 1, 1);
  insert into tbDocSalaryDetail (id, docSalary_id, employee_id, amount, currency_id, currencyRate)
    values (6205, 6201, 5, 42000, 1, 1);
  insert into tbDocSalaryDetail (id, docSalary_id, employee_id, amount, currency_id, currencyRate)
    values (6206, 6201, 10, 25000, 1, 1);
  insert into tbDocSalaryDetail (id, docSalary_id, employee_id, amount, currency_id, currencyRate)
    values (6207, 6201, 11, 30000, 1, 1);
  execute procedure ZX_POST_DOCUMENT(:ts, 6201);

  insert into tbDocCashExpense (isActual, docNo, docDt, firm_id, base_docJourn_id, cash_id, cashier_employee_id,
      cashExpenseKind_id, cashFlowType_id, employee_id, amount, currency_id, currencyRate, contract_amount,
      contract_currency_id, contract_currencyRate, note)
    values (1, 'РК-000014', dateadd(19 day to :lm) + cast('17:00' as time), 1, :ts || '-6201', 1, 3, 7, 10, 11, 30000,
      1, 1, 30000, 1, 1, 'Расчёт при увольнении');
  insert into tbDocBankExpense (isActual, docNo, docDt, firm_id, base_docJourn_id, bankAccount_id, bankExpenseKind_id,
      cashFlowType_id, employee_id, amount, currency_id, currencyRate, contract_amount, contract_currency_id,
      contract_currencyRate, paymentDestination)
    values (1, 'ИП-000012', :lmEnd + cast('18:30' as time), 1, :ts || '-6201', 1, 5, 10, 1, 60000, 1, 1, 60000, 1, 1,
      'Перечисление заработной платы на карту');

  insert into tbDocSalary (id, isActual, docNo, docDt, firm_id, cashFlowType_id, period_month_id, period_year, note)
    values (6202, 0, 'НЗ-000002', zxDemoAt(0, time '09:30:00'), 1, 10, extract(month from :m0),
      extract(year from :m0), 'Черновик');
  update tbDocSalary set workingDays = (select sum(isWorkday) from tbWorkday
      where dt between :m0 and dateadd(-1 day to dateadd(1 month to :m0)))
    where id = 6202;
  insert into tbDocSalaryDetail (id, docSalary_id, employee_id, amount, currency_id, currencyRate)
    values (6211, 6202, 1, 60000, 1, 1);
  insert into tbDocSalaryDetail (id, docSalary_id, employee_id, amount, currency_id, currencyRate)
    values (6212, 6202, 10, 50000, 1, 1);
  execute procedure ZX_POST_DOCUMENT(:ts, 6202);

  insert into tbDocRent (id, isActual, docNo, docDt, firm_id, currency_id, currencyRate, period_month_id,
      period_year, note)
    values (6201, 1, 'НА-000001', :lmEnd + cast('17:00' as time), 1, 1, 1, extract(month from :lm),
      extract(year from :lm), 'Аренда мест за месяц');
  insert into tbDocRentDetail (id, docRent_id, vm_id, point_id, client_id, contract_id, days, amount, amount_percent)
    values (6201, 6201, 31, 72, 2, 1, :lmDays, 3000, 450);
  insert into tbDocRentDetail (id, docRent_id, vm_id, point_id, client_id, contract_id, days, amount, amount_percent)
    values (6202, 6201, 32, 72, 2, 1, :lmDays, 3000, 300);
  insert into tbDocRentDetail (id, docRent_id, vm_id, point_id, client_id, contract_id, days, amount)
    values (6203, 6201, 6201, 72, 2, 1, 15, 1500);
  insert into tbDocRentDetail (id, docRent_id, vm_id, point_id, client_id, contract_id, days, amount)
    values (6204, 6201, 6201, 75, 2, null, 14, 2000);
  insert into tbDocRentDetail (id, docRent_id, vm_id, point_id, client_id, contract_id, days, amount)
    values (6205, 6201, 6202, 73, 3, 2, 5, 800);
  insert into tbDocRentDetail (id, docRent_id, vm_id, point_id, client_id, contract_id, days, amount, amount_percent)
    values (6206, 6201, 33, 73, 3, 2, :lmDays, 4000, 600);
  execute procedure ZX_POST_DOCUMENT(:tr, 6201);
  -- The landlords were paid after the settlements were counted ten days ago.
  pay = maxvalue(:lmEnd + cast('19:00' as time), zxDemoAt(-9, time '12:00:00'));

  insert into tbDocCashExpense (isActual, docNo, docDt, firm_id, base_docJourn_id, cash_id, cashier_employee_id,
      cashExpenseKind_id, cashFlowType_id, client_id, contract_id, amount, currency_id, currencyRate, contract_amount,
      contract_currency_id, contract_currencyRate, note)
    values (1, 'РК-000015', :pay, 1, :tr || '-6201', 1, 3, 4, 11, 2, 1, 5000,
      1, 1, 5000, 1, 1, 'Аренда за месяц, часть');
  insert into tbDocBankExpense (isActual, docNo, docDt, firm_id, base_docJourn_id, bankAccount_id, bankExpenseKind_id,
      cashFlowType_id, client_id, contract_id, amount, currency_id, currencyRate, contract_amount, contract_currency_id,
      contract_currencyRate, paymentDestination)
    values (1, 'ИП-000013', dateadd(60 minute to :pay), 1, :tr || '-6201', 1, 2, 11, 2, 1, 2000, 1,
      1, 2000, 1, 1, 'Аренда мест в бизнес-центре');
  insert into tbDocBankExpense (isActual, docNo, docDt, firm_id, base_docJourn_id, bankAccount_id, bankExpenseKind_id,
      cashFlowType_id, client_id, contract_id, amount, currency_id, currencyRate, contract_amount, contract_currency_id,
      contract_currencyRate, paymentDestination)
    values (1, 'ИП-000014', dateadd(70 minute to :pay), 1, :tr || '-6201', 1, 2, 11, 3, 2, 5500, 1,
      1, 5500, 1, 1, 'Аренда мест на вокзале');
  insert into tbDocCashExpense (isActual, docNo, docDt, firm_id, base_docJourn_id, cash_id, cashier_employee_id,
      cashExpenseKind_id, cashFlowType_id, client_id, amount, currency_id, currencyRate, contract_amount,
      contract_currency_id, contract_currencyRate, note)
    values (1, 'РК-000016', dateadd(30 minute to :pay), 1, :tr || '-6201', 1, 3, 4, 11, 2, 2000,
      1, 1, 2000, 1, 1, 'Аренда места в атриуме');
end^
set term ; ^

set term ^ ;
execute block
as
  declare t integer;
  declare d integer;
begin
  select id from tbTable where name = 'tbDocCashExpense' into :t;
  for select id from tbDocCashExpense where docNo in ('РК-000014', 'РК-000015', 'РК-000016') order by docDt, id
        into :d do
    execute procedure ZX_POST_DOCUMENT(:t, :d);
  select id from tbTable where name = 'tbDocBankExpense' into :t;
  for select id from tbDocBankExpense where docNo in ('ИП-000012', 'ИП-000013', 'ИП-000014') order by docDt, id
        into :d do
    execute procedure ZX_POST_DOCUMENT(:t, :d);
end^
set term ; ^
delete from tbPostingBreak where breakDt in (select docDt from tbDocCashExpense union select docDt from tbDocBankExpense
  union select docDt from tbDocSalary union select docDt from tbDocRent union select docDt from tbDocVMPlacing
  union select docDt from tbDocVMRemoval);

-- The money documents number themselves from the demo's last numbers on, so
-- that an order made in the client or by the bank statement import gets one.
insert into tbNumerator (id, name, prefix, postfix, numberLength, periodicity_id)
  values (6015, 'Приходные кассовые ордера', 'ПКО-', null, 6, 1);
insert into tbNumerator (id, name, prefix, postfix, numberLength, periodicity_id)
  values (6016, 'Расходные кассовые ордера', 'РК-', null, 6, 1);
insert into tbNumerator (id, name, prefix, postfix, numberLength, periodicity_id)
  values (6017, 'Платёжные поручения входящие', 'ВП-', null, 6, 1);
insert into tbNumerator (id, name, prefix, postfix, numberLength, periodicity_id)
  values (6018, 'Платёжные поручения исходящие', 'ИП-', null, 6, 1);
update tbTable set numerator_id = 6015 where name = 'tbDocCashIncome';
update tbTable set numerator_id = 6016 where name = 'tbDocCashExpense';
update tbTable set numerator_id = 6017 where name = 'tbDocBankIncome';
update tbTable set numerator_id = 6018 where name = 'tbDocBankExpense';
insert into tbNumeratorCounter (numerator_id, periodStart, lastNo) values (6015, '1900-01-01', 2400);
insert into tbNumeratorCounter (numerator_id, periodStart, lastNo) values (6016, '1900-01-01', 100);
insert into tbNumeratorCounter (numerator_id, periodStart, lastNo) values (6017, '1900-01-01', 400);
insert into tbNumeratorCounter (numerator_id, periodStart, lastNo) values (6018, '1900-01-01', 100);

-- ---- WebMoney payments to the machines: credited ones, one the machine
-- would not take (red in the list), one still waiting for its terminal
-- (yellow), one refunded in part and one refunded whole.
insert into tbWebMoneyPayments (id, txn_date, paymentStatus_id, wmtranid, txn_id, account, amount, rest, vm_id,
    point_id, credit_dt, credit_err, source_wmid, source_purse, dest_purse, returned_credit, returned_credit_dt)
  values (1, zxDemoAt(-10, time '08:42:10'), 4, '1699004417', '30518861', '31', 150, 4150, 31, 72,
    zxDemoAt(-10, time '08:42:13'), null, '318402657193', 'R205847361920', 'R418205736154', 150,
    zxDemoAt(-10, time '09:05:00'));
insert into tbWebMoneyPayments (id, txn_date, paymentStatus_id, wmtranid, txn_id, account, amount, rest, vm_id,
    point_id, credit_dt, credit_err, source_wmid, source_purse, dest_purse)
  values (2, zxDemoAt(-5, time '12:15:40'), 2, '1699005120', '30519347', '31', 120, 4270, 31, 72,
    zxDemoAt(-5, time '12:15:42'), null, '412093586274', 'R731946205813', 'R418205736154');
insert into tbWebMoneyPayments (id, txn_date, paymentStatus_id, wmtranid, txn_id, account, amount, rest, vm_id,
    point_id, credit_dt, credit_err, source_wmid, source_purse, dest_purse, returned_credit, returned_credit_dt)
  values (3, zxDemoAt(-3, time '17:03:05'), 2, '1699005873', '30519902', '33', 300, 4570, 33, 73,
    zxDemoAt(-3, time '17:03:09'), null, '127465830916', 'R508316472095', 'R418205736154', 100,
    zxDemoAt(-2, time '10:20:00'));
insert into tbWebMoneyPayments (id, txn_date, paymentStatus_id, wmtranid, txn_id, account, amount, rest, vm_id,
    point_id, credit_dt, credit_err, source_wmid, source_purse, dest_purse)
  values (4, zxDemoAt(-2, time '09:31:22'), 3, '1699006211', '30520144', '32', 80, 4650, 32, 72,
    null, 'Торговый автомат не ответил на команду занесения кредита', '294718305627', 'R664201938547',
    'R418205736154');
insert into tbWebMoneyPayments (id, txn_date, paymentStatus_id, wmtranid, txn_id, account, amount, rest, vm_id,
    point_id, credit_dt, credit_err, source_wmid, source_purse, dest_purse)
  values (5, zxDemoAt(-1, time '14:48:57'), 2, '1699006650', '30520581', '35', 200, 4850, 35, 73,
    zxDemoAt(-1, time '14:49:01'), null, '385062917403', 'R192735480616', 'R418205736154');
insert into tbWebMoneyPayments (id, txn_date, paymentStatus_id, wmtranid, txn_id, account, amount, rest, vm_id,
    point_id, credit_dt, credit_err, source_wmid, source_purse, dest_purse)
  values (6, dateadd(-40 minute to zxDemoNow()), 1, '1699006903', '30520812', '33', 250, 5100, 33, 73,
    null, null, '318402657193', 'R205847361920', 'R418205736154');
insert into tbWebMoneyReturn (webMoneyPayments_id, dt, amount, operation_id, source_wmtranid, source_purse, dest_purse)
  values (1, zxDemoAt(-10, time '09:05:00'), 150, gen_id(sqWebMoneyReturnOperation, 1), '1699004417',
    'R418205736154', 'R205847361920');
insert into tbWebMoneyReturn (webMoneyPayments_id, dt, amount, operation_id, source_wmtranid, source_purse, dest_purse)
  values (3, zxDemoAt(-2, time '10:20:00'), 100, gen_id(sqWebMoneyReturnOperation, 1), '1699005873',
    'R418205736154', 'R508316472095');

-- ---- The Vendista personal accounts the token service knows: the first
-- firm's, whose token the firm card holds, and one the service blocked.
insert into tbSimVendistaAccount (id, login, password, isBlocked)
  values (1, 'office@vending.example', 'Vn#2024&kofe', 0);
insert into tbSimVendistaAccount (id, login, password, isBlocked)
  values (2, 'old-office@vending.example', 'Old+pass=1', 1);
insert into tbSimVendistaToken (account_id, token, issued_dt, expires_dt)
  select 1, vendista_token, dateadd(-12 day to zxDemoNow()), dateadd(18 day to zxDemoNow()) from tbFirm where id = 1;
insert into tbConst (constType, constValue) values (1240, '30');

-- The storage of the warehouse register at Mytishchi is running out of its
-- resource: the screen notifications ask for its replacement.
update tbCashRegister set fnWarnings = 2 where id = 42;
