-- The organisation around the machines: three subdivisions of the two firms,
-- five points of sale (one without machines, one closed), the models of the
-- fleet from three manufacturers, and the operator "petrova", who sees only
-- the first firm and the clients she manages.

update tbTable set caption = 'Валюты', tableType_id = 1 where name = 'tbCurrency';
update tbTable set caption = 'Типы цен', tableType_id = 1 where name = 'tbPriceType';
update tbTable set caption = 'Типы номенклатуры', tableType_id = 1 where name = 'tbNomenclatureType';
update tbTable set caption = 'Типы торговых точек', tableType_id = 1 where name = 'tbPointType';
update tbTable set caption = 'Подразделения организаций', tableType_id = 1 where name = 'tbSubdivision';
update tbTable set caption = 'Производители', tableType_id = 1 where name = 'tbManufacturer';
update tbTable set caption = 'Типы ТА', tableType_id = 1 where name = 'tbVMKind';
update tbTable set caption = 'Модели ТА', tableType_id = 1 where name = 'tbVMModel';
update tbTable set caption = 'События EVA-DTS моделей ТА', tableType_id = 4 where name = 'tbVMModelEvaEvent';
update tbTable set caption = 'Номенклатура моделей ТА', tableType_id = 4 where name = 'tbVMModelNomenclature';
update tbTable set caption = 'Типы контейнеров', tableType_id = 1 where name = 'tbContainerType';

insert into tbCurrency (id, name, longName, code) values (1, 'руб.', 'Российский рубль', '643');
insert into tbCurrency (id, name, longName, code) values (2, 'USD', 'Доллар США', '840');
insert into tbPriceType (id, name, currency_id, ndsIncluded) values (1, 'Розничная', 1, 1);
insert into tbPriceType (id, name, currency_id, ndsIncluded) values (2, 'Оптовая', 2, 0);
insert into tbNomenclatureType (id, name) values (2, 'Услуга');
insert into tbNomenclatureType (id, name) values (3, 'Ингредиент');
update tbNomenclature set nomenclatureType_id = 3 where id in (17, 6037);

-- Staff who serve the points besides the service department's own.
insert into tbEmployee (id, name, department_id) values (4, 'Петрова Мария Олеговна', 1);
insert into tbEmployee (id, name, department_id) values (5, 'Смирнов Олег Викторович', 1);
update tbUser set employee_id = 5 where login = 'smirnov';
update tbClient set employee_id = 4 where id = 3;

insert into tbPointType (id, name) values (1, 'Офисный центр');
insert into tbPointType (id, name) values (2, 'Транспорт');
insert into tbPointType (id, name) values (3, 'Учебное заведение');

insert into tbSubdivision (id, name, firm_id, currency_id, priceType_id, coordinator1_employee_id, coordinator2_employee_id, note)
  values (1, 'Москва, центр', 1, 1, 1, 1, 2, 'Офисы и бизнес-центры');
insert into tbSubdivision (id, name, firm_id, currency_id, priceType_id, coordinator1_employee_id, coordinator2_employee_id)
  values (2, 'Москва, вокзалы', 1, 1, 1, 1, 4);
insert into tbSubdivision (id, name, firm_id, currency_id, priceType_id, coordinator1_employee_id)
  values (3, 'Подмосковье', 2, 1, 1, 5);

update tbPoint set subdivision_id = 1, pointType_id = 1, client_id = 2, contract_id = 1, priceType_id = 1,
  operator1_employee_id = 2, operator1_6_employee_id = 5, operator1_7_employee_id = 5, operator2_employee_id = 1,
  manager_employee_id = 1, phones = '+7 495 100-20-30', contactPerson = 'Администратор БЦ Ольга',
  town = 'Москва', timetable = 'Пн-Пт 8:00-20:00, Сб-Вс 10:00-18:00', serviceCost = 15000, holiday_sale_coeff = 40,
  collection_day = 5, payment_day = 10, code = 'БЦ-01', tradeCollection = 0,
  address = '125009, Москва г, Тверская ул, дом 7', address_postalCode = '125009', address_regionCode = '77',
  address_region = 'Москва', address_city = 'Москва', address_cityType = 'г', address_street = 'Тверская',
  address_streetType = 'ул', address_house = '7', address_houseType = 'дом',
  latitude = 55.757718, longitude = 37.611347, radius = 100
  where id = 72;
update tbPoint set subdivision_id = 2, pointType_id = 2, client_id = 3, contract_id = 2, priceType_id = 1,
  operator1_1_employee_id = 4, operator1_2_employee_id = 4, operator1_3_employee_id = 4,
  operator1_4_employee_id = 4, operator1_5_employee_id = 4, operator2_employee_id = 2,
  phones = '+7 499 266-00-01', town = 'Москва', timetable = 'Круглосуточно', serviceCost = 9000,
  address = '107140, Москва г, Комсомольская пл, дом 3', address_postalCode = '107140', address_regionCode = '77',
  address_region = 'Москва', address_city = 'Москва', address_cityType = 'г', address_street = 'Комсомольская',
  address_streetType = 'пл', address_house = '3', address_houseType = 'дом',
  latitude = 55.776613, longitude = 37.655211, radius = 250,
  shedule_type = 2, shedule_week_days = 31, shedule_start_dt = zxDemoDay(-137), shedule_time = '10:00',
  shedule_time_6 = '12:00', shedule_time_7 = '12:00'
  where id = 73;
insert into tbPoint (id, name, subdivision_id, pointType_id, client_id, contract_id, priceType_id,
    operator1_employee_id, manager_employee_id, town, timetable, address, address_postalCode, address_region,
    address_city, address_cityType, address_street, address_streetType, address_house, address_houseType,
    latitude, longitude, radius)
  values (74, 'Точка 74, университет', 3, 3, 5, 3, 2, 5, 5, 'Мытищи', 'Пн-Сб 8:00-21:00',
    '141006, Московская обл, Мытищи г, Олимпийский пр-кт, дом 50', '141006', 'Московская', 'Мытищи', 'г',
    'Олимпийский', 'пр-кт', '50', 'дом', 55.911350, 37.738512, 150);
insert into tbPoint (id, name, subdivision_id, pointType_id, client_id, operator1_employee_id, town, address)
  values (75, 'Точка 75, ТЦ «Весна»', 1, 1, 2, 2, 'Москва', 'Москва г, Алтуфьевское ш, дом 1');
insert into tbPoint (id, isDeleted, name, subdivision_id, client_id, operator1_employee_id, town, address)
  values (76, 76, 'Точка 76, закрыта', 2, 3, 4, 'Москва', 'Москва г, Садовая ул, дом 12');

insert into tbManufacturer (id, name, eva_code, saeco_code) values (1, 'Necta', 'NEC', '01');
insert into tbManufacturer (id, name, eva_code, saeco_code) values (2, 'Bianchi Vending', 'BIA', '02');
insert into tbManufacturer (id, name, eva_code) values (3, 'Unicum', 'UNI');

insert into tbVMModel (id, name, manufacturer_id, vmKind_id, eva_code, min_profit, amortization, maintenance_time,
    drink_count, min_drink_cell, drink_prefix, eva_pricelist_normal, eva_pricelist_card, eva_pricelist_free,
    use_EA101, auditScript)
  values (5, 'Kikko Max', 1, 1, 'KIKKO', 12000, 3500, 20, 8, 1, 'D', 0, 1, 2, 1,
    '// Свободные продажи учитываются как тестовые
if (sale.priceList == 2) sale.kind = "test";');
insert into tbVMModel (id, name, manufacturer_id, vmKind_id, eva_code, min_profit, amortization, maintenance_time,
    snack_shelf, snack_spiral, snack_prefix, min_snack_cell, eva_pricelist_normal, ignore_LA1)
  values (6, 'Food Box', 3, 2, 'FBOX', 9000, 2500, 30, 6, 10, 'S', 11, 0, 1);
insert into tbVMModel (id, name, manufacturer_id, vmKind_id, eva_code, min_profit, maintenance_time,
    drink_count, min_drink_cell, eva_pricelist_normal, CA1002_not_in_CA307, auditScript)
  values (7, 'BVM 972', 2, 1, '972', 10000, 20, 12, 1, 0, 1, '  
  ');
insert into tbVMModel (id, name, manufacturer_id, vmKind_id, min_profit, maintenance_time, drink_count,
    min_drink_cell, drink_prefix, snack_shelf, snack_spiral, snack_prefix, min_snack_cell, PA301_and_PA401_in_PA201)
  values (8, 'Nova Combo', 3, 3, 14000, 35, 6, 1, 'D', 6, 8, 'S', 11, 1);
insert into tbVMModel (id, name, manufacturer_id, vmKind_id, maintenance_time, user_numbering)
  values (9, 'Постамат ПМ-24', 3, 3, 15, 1);
insert into tbVMModel (id, name, manufacturer_id, vmKind_id, eva_code, min_profit, maintenance_time, drink_count,
    min_drink_cell, drink_prefix)
  values (10, 'Talento Classic', 2, 1, 'Talento', 15000, 25, 10, 1, 'D');
-- Food Box sends 0 for the price of cell 1 when it sells from the spare list;
-- its script puts the price back.
update tbVMModel set auditScript = 'replace PA1*1*0 PA1*1*4500' where id = 6;

insert into tbVMModelEvaEvent (vmModel_id, name, code, definition, ignoreEvent)
  values (5, 'Нет стаканчиков', 'EGS', 'Закончились стаканчики', 0);
insert into tbVMModelEvaEvent (vmModel_id, name, code, definition, ignoreEvent)
  values (5, 'Нет воды', 'EA1', 'Нет давления воды в магистрали', 0);
insert into tbVMModelEvaEvent (vmModel_id, name, code, definition, ignoreEvent)
  values (5, 'Открыта дверь', 'EK3', null, 1);
insert into tbVMModelEvaEvent (vmModel_id, name, code, definition, ignoreEvent)
  values (6, 'Ошибка мотора', 'EC1', 'Спираль не провернулась', 0);

insert into tbVMModelNomenclature (vmModel_id, nomenclature_id, quantity) values (5, 10, 2);
insert into tbVMModelNomenclature (vmModel_id, nomenclature_id, quantity) values (5, 11, 1);
insert into tbVMModelNomenclature (vmModel_id, nomenclature_id, quantity) values (6, 14, 60);
insert into tbVMModelNomenclature (vmModel_id, nomenclature_id, quantity) values (6, 15, 40);
insert into tbVMModelNomenclature (vmModel_id, nomenclature_id, quantity) values (8, 12, 30);

insert into tbContainerType (id, name, gram_receipt) values (1, 'Кофе в зёрнах', 1);
insert into tbContainerType (id, name, gram_receipt) values (2, 'Сухое молоко', 1);
insert into tbContainerType (id, name, gram_receipt) values (3, 'Шоколад', 0);

update tbVM set vmModel_id = 5, serialNumber = 'SN-0031' where id = 31;
update tbVM set vmModel_id = 6, serialNumber = 'SN-0032' where id = 32;
update tbVM set vmModel_id = 6, serialNumber = 'SN-0033' where id = 33;
update tbVM set vmModel_id = 9, serialNumber = 'SN-0036' where id = 36;
update tbVM set vmModel_id = 7, serialNumber = 'SN-0037' where id = 37;
update tbVM set vmModel_id = 8, serialNumber = 'SN-0038' where id = 38;
update tbVM set vmModel_id = 6, serialNumber = 'SN-0034' where id = 34;
update tbVM set vmModel_id = 10, serialNumber = 'SN-0035' where id = 35;
update tbVM set vmModel_id = 8, serialNumber = 'SN-0039', point_id = 74 where id = 39;
update tbVM set vmModel_id = 10, serialNumber = 'SN-0440' where id = 40;
update tbVM set serialNumber = 'SN-0440' where id = 41;
update tbVM set vmModel_id = 6, serialNumber = 'SN-0061' where id = 61;
update tbVM set priceType_id = 1 where isDeleted = 0;

-- The operator of the first firm: she sees its subdivisions and points and
-- the clients she manages, and works through the operator role.
insert into tbUser (name, login, password, allFirms, allVms, allClients, employee_id)
  values ('Петрова Мария Олеговна', 'petrova', 'd296dfffe15680df2220e4a0afec10bf', 0, 1, 0, 4);
insert into tbUserFirm (user_id, firm_id, hasAccess) select id, 1, 1 from tbUser where login = 'petrova';
insert into tbUserFirm (user_id, firm_id, hasAccess) select id, 2, 0 from tbUser where login = 'petrova';
insert into tbUserRole (user_id, role_id, hasAccess)
  select u.id, r.id, 1 from tbUser u, tbRole r where u.login = 'petrova' and r.name = 'Оператор';

-- The operator role sees points, subdivisions and models, with their cards.
insert into tbGUIObject (objectType, name, caption) select 3, 'Point', 'Торговые точки' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 3 and name = 'Point');
insert into tbGUIObject (objectType, name, caption) select 3, 'PointCard', 'Торговая точка' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 3 and name = 'PointCard');
insert into tbGUIObject (objectType, name, caption) select 3, 'VMModel', 'Модели ТА' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 3 and name = 'VMModel');
insert into tbGUIObject (objectType, name, caption) select 3, 'VMModelCard', 'Модель ТА' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 3 and name = 'VMModelCard');
insert into tbGUIObject (objectType, name, caption) select 3, 'Subdivision', 'Подразделения' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 3 and name = 'Subdivision');
insert into tbRoleGUIObject (role_id, guiObject_id, canView, canInsert, canEdit, canDelete, canMarkAsDeleted, canDoActions)
  select r.id, g.id, 1, 1, 1, 0, 0, 1 from tbRole r, tbGUIObject g
  where r.name = 'Оператор'
    and ((g.objectType = 1 and g.name = 'Enterprise') or (g.objectType = 2 and g.name in ('SalePoint', 'VMModel', 'Subdivision'))
      or (g.objectType = 3 and g.name in ('Point', 'PointCard', 'VMModel', 'VMModelCard', 'Subdivision')))
    and not exists (select 1 from tbRoleGUIObject x where x.role_id = r.id and x.guiObject_id = g.id);

-- ---- Money: banks of two towns, the euro, the firms' requisites and
-- accounts, the counterparties' accounts, two cash desks per firm.

update tbTable set caption = 'Банки', tableType_id = 2 where name = 'tbBank';
update tbTable set caption = 'Виды счетов', tableType_id = 1 where name = 'tbAccountType';
update tbTable set caption = 'Банковские счета', tableType_id = 1 where name = 'tbBankAccount';
update tbTable set caption = 'Системы налогообложения', tableType_id = 1 where name = 'tbTaxationMode';
update tbTable set caption = 'Ставки НДС', tableType_id = 1 where name = 'tbNDSRate';
update tbTable set caption = 'Кассы', tableType_id = 1 where name = 'tbCash';
update tbTable set caption = 'Статьи движения денежных средств', tableType_id = 1 where name = 'tbCashFlowType';
update tbTable set caption = 'Единицы номенклатуры', tableType_id = 4 where name = 'tbNomenclatureUnit';

insert into tbCurrency (id, name, longName, code) values (3, 'EUR', 'Евро', '978');

insert into tbBank (id, isFolder, parent_id, name) values (1, 1, null, 'Москва');
insert into tbBank (id, isFolder, parent_id, name) values (2, 1, null, 'Санкт-Петербург');
insert into tbBank (id, isFolder, parent_id, name, bik, corrAccount, town, phones, address)
  values (3, 0, 1, 'ПАО Сбербанк', '044525225', '30101810400000000225', 'Москва', '+7 495 500-55-50',
    '117312, г. Москва, ул. Вавилова, д. 19');
insert into tbBank (id, isFolder, parent_id, name, bik, corrAccount, town)
  values (4, 0, 1, 'АО «Альфа-Банк»', '044525593', '30101810200000000593', 'Москва');
insert into tbBank (id, isFolder, parent_id, name, bik, corrAccount, town)
  values (5, 0, 2, 'ПАО «Банк «Санкт-Петербург»', '044030790', '30101810900000000790', 'Санкт-Петербург');

insert into tbNDSRate (id, name, percent, cashRegisterCode) values (1, 'Без НДС', 0, 6);
insert into tbNDSRate (id, name, percent, cashRegisterCode) values (2, 'НДС 10%', 10, 2);
insert into tbNDSRate (id, name, percent, cashRegisterCode) values (3, 'НДС 20%', 20, 1);

update tbFirm set fullName = 'Общество с ограниченной ответственностью «Вендинг»', kpp = '770101001',
  ogrn = '1157746000001', okpo = '12345678', taxationMode_id = 1, default_ndsRate_id = 3,
  use_nomenclature_ndsRate = 1, generalManager = 'Сидоров Пётр Ильич', generalManagerAppointment = 'Генеральный директор',
  accountantGeneral = 'Кузнецова Анна Сергеевна', legalAddress = '125009, г. Москва, ул. Тверская, д. 7, оф. 12',
  physicalAddress = '125009, г. Москва, ул. Тверская, д. 7', phones = '+7 495 100-20-30', email = 'info@vending.example',
  webSite = 'vending.example', code = 'В-01', vendista_token = 'vdt-7f3a9c1e52b84d06',
  sbp_webmoney_pos_id = 'POS-000172', sbp_webmoney_secret_key = 'sk_live_4e8b1d9a2c',
  checkbox_login = 'vending_cashier', checkbox_password = 'Kassa-2025', checkbox_license_key = 'a1b2c3d4e5f6',
  checkbox_use_test_server = 1
  where id = 1;
update tbFirm set fullName = 'Индивидуальный предприниматель Петров Сергей Николаевич', ogrn = '315774600000012',
  taxationMode_id = 2, default_ndsRate_id = 1, generalManager = 'Петров Сергей Николаевич',
  legalAddress = '141006, Московская обл., г. Мытищи, ул. Мира, д. 3, кв. 15', phones = '+7 916 200-30-40',
  committent = 'ООО «Снек-Трейд»', committent_inn = '5029000011', committent_phone = '+7 495 300-40-50', code = 'П-01'
  where id = 2;

insert into tbBankAccount (id, name, firm_id, accountNumber, accountType_id, currency_id, bank_id, openDate, isMain)
  values (1, 'ПАО Сбербанк (Расчётный)', 1, '40702810938000012345', 1, 1, 3, zxDemoDay(-3651), 1);
insert into tbBankAccount (id, name, firm_id, accountNumber, accountType_id, currency_id, bank_id, calc_bank_id, openDate)
  values (2, 'АО «Альфа-Банк» (Валютный)', 1, '40702840900000054321', 2, 2, 4, 3, zxDemoDay(-2268));
insert into tbBankAccount (id, name, firm_id, accountNumber, accountType_id, currency_id, bank_id, openDate, isMain)
  values (3, 'Основной счёт ИП', 2, '40802810255000067890', 1, 1, 5, zxDemoDay(-3397), 1);
insert into tbBankAccount (id, name, client_id, accountNumber, accountType_id, currency_id, bank_id, isMain)
  values (4, 'ПАО Сбербанк (Расчётный)', 2, '40702810438000099887', 1, 1, 3, 1);
insert into tbBankAccount (id, name, client_id, accountNumber, accountType_id, currency_id, bank_id, closeDate)
  values (5, 'АО «Альфа-Банк» (Расчётный)', 5, '40702810100000011223', 1, 1, 4, zxDemoDay(-150));

insert into tbCash (id, firm_id, name, currency_id) values (1, 1, 'Касса офиса', 1);
insert into tbCash (id, firm_id, name, currency_id) values (2, 1, 'Касса инкассации', 1);
insert into tbCash (id, firm_id, name, currency_id) values (3, 2, 'Касса ИП', 1);
insert into tbCash (id, firm_id, name, currency_id) values (4, 2, 'Валютная касса ИП', 2);

insert into tbCashFlowType (id, name) values (1, 'Инкассация');
insert into tbCashFlowType (id, name) values (2, 'Загрузка размена');
insert into tbCashFlowType (id, name) values (3, 'Тестовые продажи');
insert into tbCashFlowType (id, name) values (4, 'Возврат по жалобе');
insert into tbCashFlowType (id, name) values (5, 'Оплата поставщику');

-- Water comes in packs of 24 bottles as well.
insert into tbOKEI (id, name, fullName, code) values (4, 'уп', 'Упаковка', '778');
insert into tbNomenclatureUnit (nomenclature_id, okei_id, coeff, barcode) values (12, 4, 24, '4600000000124');

-- The bookkeeping role keeps the money directories; petrova keeps the books
-- of her firm as well.
insert into tbGUIObject (objectType, name, caption) select 3, 'Firm', 'Организации' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 3 and name = 'Firm');
insert into tbGUIObject (objectType, name, caption) select 3, 'FirmCard', 'Организация' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 3 and name = 'FirmCard');
insert into tbGUIObject (objectType, name, caption) select 3, 'Cash', 'Кассы' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 3 and name = 'Cash');
insert into tbGUIObject (objectType, name, caption) select 3, 'CashCard', 'Касса' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 3 and name = 'CashCard');
insert into tbGUIObject (objectType, name, caption) select 3, 'OrgBankAccount', 'Счета организаций' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 3 and name = 'OrgBankAccount');
insert into tbGUIObject (objectType, name, caption) select 3, 'OrgBankAccountCard', 'Банковский счет' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 3 and name = 'OrgBankAccountCard');
insert into tbGUIObject (objectType, name, caption) select 3, 'Bank', 'Банки' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 3 and name = 'Bank');
insert into tbGUIObject (objectType, name, caption) select 3, 'Currency', 'Валюты' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 3 and name = 'Currency');
insert into tbGUIObject (objectType, name, caption) select 3, 'CashFlowType', 'Статьи движения денежных средств' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 3 and name = 'CashFlowType');
insert into tbRoleGUIObject (role_id, guiObject_id, canView, canInsert, canEdit, canDelete, canMarkAsDeleted, canDoActions)
  select r.id, g.id, 1, 1, 1, 0, 1, 1 from tbRole r, tbGUIObject g
  where r.name = 'Бухгалтер'
    and ((g.objectType = 1 and g.name = 'Enterprise')
      or (g.objectType = 2 and g.name in ('Firm', 'Bank', 'Currency', 'OrgBankAccount', 'CashFlowType'))
      or (g.objectType = 3 and g.name in ('Firm', 'FirmCard', 'Cash', 'CashCard', 'OrgBankAccount', 'OrgBankAccountCard',
                                          'Bank', 'Currency', 'CashFlowType')))
    and not exists (select 1 from tbRoleGUIObject x where x.role_id = r.id and x.guiObject_id = g.id);
insert into tbUserRole (user_id, role_id, hasAccess)
  select u.id, r.id, 1 from tbUser u, tbRole r where u.login = 'petrova' and r.name = 'Бухгалтер';

-- ---- Goods: VAT rates on the items, the cup of coffee as a kit of three parts and
-- the catalogue open to the operator role for viewing.

update tbTable set caption = 'Комплектующие номенклатуры', tableType_id = 4 where name = 'tbComponentPart';

update tbNomenclature set ndsRate_id = 3 where isFolder = 0;
update tbNomenclature set ndsRate_id = 2 where id = 13;
update tbNomenclature set fullName = 'Кофе в зёрнах 100% арабика', code = '00010', barcode = '4600000000100',
  keeping_time = 365, client_id = 5 where id = 10;
update tbNomenclature set fullName = 'Вода питьевая негазированная 0,5 л', code = '00012', barcode = '4600000000120',
  keeping_time = 540, client_id = 5 where id = 12;
update tbNomenclature set committent_client_id = 2, isMarked = 1 where id = 15;

-- A cup of coffee from a machine is a kit: a portion of the beans (an
-- ingredient, counted in kg), water, and a wafer served with it.
insert into tbComponentPart (nomenclature_id, cp_nomenclature_id, quantity, okei_id) values (10, 17, 0.008, 2);
insert into tbComponentPart (nomenclature_id, cp_nomenclature_id, quantity, okei_id) values (10, 12, 0.4, 1);
insert into tbComponentPart (nomenclature_id, cp_nomenclature_id, quantity, okei_id) values (10, 15, 1, 1);

insert into tbGUIObject (objectType, name, caption) select 3, 'Nomenclature', 'Номенклатура' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 3 and name = 'Nomenclature');
insert into tbGUIObject (objectType, name, caption) select 3, 'NomenclatureCard', 'Позиция номенклатуры' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 3 and name = 'NomenclatureCard');
insert into tbRoleGUIObject (role_id, guiObject_id, canView, canInsert, canEdit, canDelete, canMarkAsDeleted, canDoActions)
  select r.id, g.id, 1, 0, 0, 0, 0, 0 from tbRole r, tbGUIObject g
  where r.name = 'Оператор'
    and ((g.objectType = 1 and g.name = 'Goods') or (g.objectType = 2 and g.name = 'Nomenclature')
      or (g.objectType = 3 and g.name in ('Nomenclature', 'NomenclatureCard')))
    and not exists (select 1 from tbRoleGUIObject x where x.role_id = r.id and x.guiObject_id = g.id);

-- Document numbering: sales are numbered "Р-00001" from the first of every
-- month; the other numerators wait for their documents.
update tbTable set caption = 'Нумераторы', tableType_id = 1 where name = 'tbNumerator';
insert into tbNumerator (id, name, prefix, postfix, numberLength, periodicity_id) values (1, 'Реализация', 'Р-', null, 5, 4);
insert into tbNumerator (id, name, prefix, postfix, numberLength, periodicity_id) values (2, 'Поступление товаров', 'П-', null, 6, 2);
insert into tbNumerator (id, name, prefix, postfix, numberLength, periodicity_id) values (3, 'Кассовые ордера', 'КО', '/В', 4, 3);
insert into tbNumerator (id, name, prefix, postfix, numberLength, periodicity_id) values (4, 'Сквозная нумерация', null, null, 8, 1);
insert into tbNumerator (id, name, prefix, postfix, numberLength, periodicity_id) values (5, 'Инвентаризация', 'ИНВ-', null, 3, 5);
update tbTable set numerator_id = 1 where name = 'tbDocSale';

-- Two months of sales of both firms, numbered by the server. Three wait
-- unposted, one does not add up to its lines, and the sale of 14 April was
-- entered after the May sales had been posted.
insert into tbDocSale (id, isActual, docNo, docDate, docDt, firm_id, client_id, contract_id, amount, currency_id, note)
  values (10, 1, null, zxDemoDay(-59), zxDemoAt(-59, time '09:30:00'), 1, 2, 1, 1870, 1, 'Отгрузка по заявке');
insert into tbDocSaleDetail (id, docSale_id, nomenclature_id, okei_id, quantity, price, amount)
  values (1001, 10, 10, 1, 20, 45.5, 910);
insert into tbDocSaleDetail (id, docSale_id, nomenclature_id, okei_id, quantity, price, amount)
  values (1002, 10, 12, 1, 24, 40, 960);
insert into tbDocSale (id, isActual, docNo, docDate, docDt, firm_id, client_id, contract_id, amount, currency_id, note)
  values (11, 1, null, zxDemoDay(-57), zxDemoAt(-57, time '11:00:00'), 2, 5, 3, 3200, 1, null);
insert into tbDocSaleDetail (id, docSale_id, nomenclature_id, okei_id, quantity, price, amount)
  values (1003, 11, 14, 1, 30, 70, 2100);
insert into tbDocSaleDetail (id, docSale_id, nomenclature_id, okei_id, quantity, price, amount)
  values (1004, 11, 15, 1, 20, 55, 1100);
insert into tbDocSale (id, isActual, docNo, docDate, docDt, firm_id, client_id, contract_id, amount, currency_id, note)
  values (12, 1, null, zxDemoDay(-53), zxDemoAt(-53, time '15:20:00'), 1, 3, 2, 905, 1, null);
insert into tbDocSaleDetail (id, docSale_id, nomenclature_id, okei_id, quantity, price, amount)
  values (1005, 12, 11, 1, 15, 30, 450);
insert into tbDocSaleDetail (id, docSale_id, nomenclature_id, okei_id, quantity, price, amount)
  values (1006, 12, 10, 1, 10, 45.5, 455);
insert into tbDocSale (id, isActual, docNo, docDate, docDt, firm_id, client_id, contract_id, amount, currency_id, note)
  values (13, 0, null, zxDemoDay(-51), zxDemoAt(-51, time '10:00:00'), 1, 6, null, 480, 1, 'Ждёт оплаты');
insert into tbDocSaleDetail (id, docSale_id, nomenclature_id, okei_id, quantity, price, amount)
  values (1007, 13, 13, 3, 6, 80, 480);
-- Settlements: the posted sales below make their clients owe what they
-- cost; ООО "Ромашка" paid 500 roubles on contract 1 and Кафе O'Brien the
-- 905 of April, each by a posted cash income order that owns its row
-- (written among the sales in date order, so that it breaks no posting
-- order).
-- The office desk's money at the start of the books, which its expenses
-- of the months after draw on.
insert into tbDocCashIncome (isActual, docNo, docDt, firm_id, cash_id, cashIncomeKind_id, amount, currency_id,
    currencyRate, note)
  values (1, 'КО0000/В', zxDemoAt(-100, time '09:00:00'), 1, 1, 2, 40000, 1, 1, 'Остаток кассы на начало учёта');
-- Entered before the first sales were: no break of the posting order.
delete from tbPostingBreak where breakDt = (select docDt from tbDocCashIncome where docNo = 'КО0000/В');
insert into tbDocCashIncome (isActual, docNo, docDt, firm_id, cash_id, cashIncomeKind_id, client_id, contract_id,
    amount, currency_id, currencyRate, contract_amount, contract_currency_id, note)
  values (1, 'КО0001/В', zxDemoAt(-50, time '12:00:00'), 1, 1, 1, 2, 1, 500, 1, 1, 500, 1, 'Оплата по договору');
insert into tbDocCashIncome (isActual, docNo, docDt, firm_id, cash_id, cashIncomeKind_id, client_id, contract_id,
    amount, currency_id, currencyRate, contract_amount, contract_currency_id, note)
  values (1, 'КО0002/В', zxDemoAt(-45, time '10:00:00'), 1, 1, 1, 3, 2, 905, 1, 1, 905, 1, 'Оплата за апрель');

insert into tbDocSale (id, isActual, docNo, docDate, docDt, firm_id, client_id, contract_id, amount, currency_id, note)
  values (14, 1, null, zxDemoDay(-42), zxDemoAt(-42, time '12:45:00'), 2, 2, 4, 2880, 1, null);
insert into tbDocSaleDetail (id, docSale_id, nomenclature_id, okei_id, quantity, price, amount)
  values (1008, 14, 17, 2, 2, 1200, 2400);
insert into tbDocSaleDetail (id, docSale_id, nomenclature_id, okei_id, quantity, price, amount)
  values (1009, 14, 12, 1, 12, 40, 480);
insert into tbDocSale (id, isActual, docNo, docDate, docDt, firm_id, client_id, contract_id, amount, currency_id, note)
  values (15, 1, null, zxDemoDay(-38), zxDemoAt(-38, time '16:10:00'), 1, 5, 3, 4720, 1, 'Оптовая партия');
insert into tbDocSaleDetail (id, docSale_id, nomenclature_id, okei_id, quantity, price, amount)
  values (1010, 15, 12, 1, 48, 40, 1920);
insert into tbDocSaleDetail (id, docSale_id, nomenclature_id, okei_id, quantity, price, amount)
  values (1011, 15, 14, 1, 40, 70, 2800);
insert into tbDocSale (id, isActual, docNo, docDate, docDt, firm_id, client_id, contract_id, amount, currency_id, note)
  values (16, 1, null, zxDemoDay(-32), zxDemoAt(-32, time '09:05:00'), 2, 3, 2, 700, 1, null);
insert into tbDocSaleDetail (id, docSale_id, nomenclature_id, okei_id, quantity, price, amount)
  values (1012, 16, 15, 1, 12, 55, 660);
insert into tbDocSale (id, isActual, docNo, docDate, docDt, firm_id, client_id, contract_id, amount, currency_id, note)
  values (17, 1, null, zxDemoDay(-30), zxDemoAt(-30, time '17:40:00'), 1, 2, 1, 1328, 1, null);
insert into tbDocSaleDetail (id, docSale_id, nomenclature_id, okei_id, quantity, price, amount)
  values (1013, 17, 10, 1, 16, 45.5, 728);
insert into tbDocSaleDetail (id, docSale_id, nomenclature_id, okei_id, quantity, price, amount)
  values (1014, 17, 11, 1, 20, 30, 600);
insert into tbDocSale (id, isActual, docNo, docDate, docDt, firm_id, client_id, contract_id, amount, currency_id, note)
  values (18, 1, null, zxDemoDay(-25), zxDemoAt(-25, time '10:30:00'), 1, 3, 2, 800, 1, null);
insert into tbDocSaleDetail (id, docSale_id, nomenclature_id, okei_id, quantity, price, amount)
  values (1015, 18, 13, 3, 10, 80, 800);
insert into tbDocSale (id, isActual, docNo, docDate, docDt, firm_id, client_id, contract_id, amount, currency_id, note)
  values (19, 1, null, zxDemoDay(-22), zxDemoAt(-22, time '13:00:00'), 2, 5, 3, 2950, 1, null);
insert into tbDocSaleDetail (id, docSale_id, nomenclature_id, okei_id, quantity, price, amount)
  values (1016, 19, 14, 1, 25, 70, 1750);
insert into tbDocSaleDetail (id, docSale_id, nomenclature_id, okei_id, quantity, price, amount)
  values (1017, 19, 12, 1, 30, 40, 1200);
insert into tbDocSale (id, isActual, docNo, docDate, docDt, firm_id, client_id, contract_id, amount, currency_id, note)
  values (20, 0, null, zxDemoDay(-18), zxDemoAt(-18, time '11:15:00'), 2, 6, null, 182, 1, 'Черновик');
insert into tbDocSaleDetail (id, docSale_id, nomenclature_id, okei_id, quantity, price, amount)
  values (1018, 20, 10, 1, 4, 45.5, 182);
insert into tbDocSale (id, isActual, docNo, docDate, docDt, firm_id, client_id, contract_id, amount, currency_id, note)
  values (21, 1, null, zxDemoDay(-15), zxDemoAt(-15, time '14:50:00'), 1, 2, 4, 3600, 1, null);
insert into tbDocSaleDetail (id, docSale_id, nomenclature_id, okei_id, quantity, price, amount)
  values (1019, 21, 17, 2, 3, 1200, 3600);
insert into tbDocSale (id, isActual, docNo, docDate, docDt, firm_id, client_id, contract_id, amount, currency_id, note)
  values (22, 1, null, zxDemoDay(-10), zxDemoAt(-10, time '09:40:00'), 1, 5, 3, 2300, 1, null);
insert into tbDocSaleDetail (id, docSale_id, nomenclature_id, okei_id, quantity, price, amount)
  values (1020, 22, 11, 1, 40, 30, 1200);
insert into tbDocSaleDetail (id, docSale_id, nomenclature_id, okei_id, quantity, price, amount)
  values (1021, 22, 15, 1, 20, 55, 1100);
insert into tbDocSale (id, isActual, docNo, docDate, docDt, firm_id, client_id, contract_id, amount, currency_id, note)
  values (23, 0, null, zxDemoDay(-4), zxDemoAt(-4, time '16:30:00'), 1, 3, 2, 240, 1, null);
insert into tbDocSaleDetail (id, docSale_id, nomenclature_id, okei_id, quantity, price, amount)
  values (1022, 23, 12, 1, 6, 40, 240);
insert into tbDocSale (id, isActual, docNo, docDate, docDt, firm_id, client_id, contract_id, amount, currency_id, note)
  values (24, 1, null, zxDemoDay(-1), zxDemoAt(-1, time '12:00:00'), 2, 2, 1, 1246, 1, null);
insert into tbDocSaleDetail (id, docSale_id, nomenclature_id, okei_id, quantity, price, amount)
  values (1023, 24, 10, 1, 12, 45.5, 546);
insert into tbDocSaleDetail (id, docSale_id, nomenclature_id, okei_id, quantity, price, amount)
  values (1024, 24, 14, 1, 10, 70, 700);
-- Entered after the May sales were posted: the posting order is broken from its date.
insert into tbDocSale (id, isActual, docNo, docDate, docDt, firm_id, client_id, contract_id, amount, currency_id, note)
  values (25, 1, null, zxDemoDay(-46), zxDemoAt(-46, time '10:20:00'), 1, 6, null, 620, 1, 'Введена задним числом');
insert into tbDocSaleDetail (id, docSale_id, nomenclature_id, okei_id, quantity, price, amount)
  values (1025, 25, 12, 1, 10, 40, 400);
insert into tbDocSaleDetail (id, docSale_id, nomenclature_id, okei_id, quantity, price, amount)
  values (1026, 25, 15, 1, 4, 55, 220);

-- The server posts what it is given; these rows were written by a script,
-- so they are posted here the same way.
set term ^ ;
execute block
as
  declare table_id integer;
  declare doc_id integer;
  declare dt timestamp;
begin
  for select t.id, d.id, d.docDt from tbDocSale d, tbTable t where t.name = 'tbDocSale' and d.id between 10 and 25
      union all select t.id, d.id, d.docDt from tbDocCashIncome d, tbTable t
        where t.name = 'tbDocCashIncome' and d.docNo in ('КО0000/В', 'КО0001/В', 'КО0002/В')
      order by 3
      into :table_id, :doc_id, :dt do
    execute procedure ZX_POST_DOCUMENT(:table_id, :doc_id);
end^
set term ; ^

-- The accountant keeps the journal of all documents and reposts them; she
-- picks the document types from the list of the database's tables.
insert into tbGUIObject (objectType, name, caption) select 3, 'DocJourn', 'Журнал документов' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 3 and name = 'DocJourn');
insert into tbGUIObject (objectType, name, caption) select 3, 'Table', 'Таблицы БД' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 3 and name = 'Table');
insert into tbRoleGUIObject (role_id, guiObject_id, canView, canInsert, canEdit, canDelete, canMarkAsDeleted, canDoActions)
  select r.id, g.id, 1, 1, 1, 1, 0, 1 from tbRole r, tbGUIObject g
  where r.name = 'Бухгалтер' and g.objectType in (2, 3) and g.name = 'DocJourn'
    and not exists (select 1 from tbRoleGUIObject x where x.role_id = r.id and x.guiObject_id = g.id);
insert into tbRoleGUIObject (role_id, guiObject_id, canView, canInsert, canEdit, canDelete, canMarkAsDeleted, canDoActions)
  select r.id, g.id, 1, 0, 0, 0, 0, 0 from tbRole r, tbGUIObject g
  where r.name = 'Бухгалтер' and g.objectType = 3 and g.name = 'Table'
    and not exists (select 1 from tbRoleGUIObject x where x.role_id = r.id and x.guiObject_id = g.id);

-- ---- Counterparties: prospective customers in a folder of their own, the
-- contact persons, contracts of both firms, the settlements they leave
-- debts by, and the tasks of the sales staff about them. petrova manages
-- "Кафе O'Brien" and two prospective customers; Смирнов one more.

update tbTable set caption = 'Типы договоров контрагентов', tableType_id = 1 where name = 'tbContractType';
update tbTable set caption = 'Скидки', tableType_id = 1 where name = 'tbReduction';
update tbTable set caption = 'Контактные лица контрагентов', tableType_id = 1 where name = 'tbContactPerson';
update tbTable set caption = 'Задачи', tableType_id = 1 where name = 'tbCRMTask';
update tbTable set caption = 'Типы задач', tableType_id = 1 where name = 'tbCrmTaskType';
update tbTable set caption = 'Статусы задач', tableType_id = 1 where name = 'tbCrmTaskStatus';
update tbTable set caption = 'Взаиморасчёты с контрагентами', tableType_id = 4 where name = 'tbRegClient';

insert into tbContractType (id, name) values (1, 'Договор поставки');
insert into tbContractType (id, name) values (2, 'Договор аренды');
insert into tbContractType (id, name) values (3, 'Договор оказания услуг');

insert into tbReduction (id, name, percent) values (1, 'Без скидки', 0);
insert into tbReduction (id, name, percent) values (2, 'Оптовая 5%', 5);
insert into tbReduction (id, name, percent) values (3, 'Постоянный клиент 10%', 10);

update tbClient set fullName = 'Общество с ограниченной ответственностью "Ромашка"', isProspective = 0,
  kpp = '770501001', okpo = '23456789', legalAddress = '125047, г. Москва, ул. Лесная, д. 5',
  physicalAddress = '125047, г. Москва, ул. Лесная, д. 5, оф. 3', email = 'office@romashka.example',
  webSite = 'romashka.example', phones = '+7 495 200-10-10', business_hours = 'Пн-Пт 9:00-18:00',
  note = 'Арендодатель бизнес-центра', first_contact_dt = zxDemoAt(-199, time '10:00:00'), last_contact_dt = zxDemoAt(-20, time '15:30:00'),
  has_nds = 1
  where id = 2;
update tbClient set fullName = 'Кафе O''Brien', phones = '+7 499 266-00-02', webSite = 'https://obrien.example'
  where id = 3;
update tbClient set isPhysicalPerson = 1 where id = 6;
-- Prospective customers: 8 marked so, 9 marked as a real client, 10 unmarked.
insert into tbClient (id, parent_id, isFolder, name) values (7, null, 1, 'Новые');
insert into tbClient (id, parent_id, isFolder, name, isProspective, employee_id, phones)
  values (8, 7, 0, 'ООО "Перспектива"', 1, 4, '+7 495 300-00-08');
insert into tbClient (id, parent_id, isFolder, name, isProspective, employee_id)
  values (9, 7, 0, 'ИП Соколов', 0, 5);
insert into tbClient (id, parent_id, isFolder, name, isProspective, employee_id)
  values (10, 7, 0, 'Столовая №5', null, 4);

insert into tbContactPerson (id, name, client_id, appointment, phone, mobilePhone, email, dateOfBirth, isMain)
  values (1, 'Смирнова Ольга Ивановна', 2, 'Генеральный директор', '+7 495 200-10-11', '+7 916 100-00-01',
    'smirnova@romashka.example', zxDemoDay(-16484), 1);
insert into tbContactPerson (id, name, client_id, appointment, phone, mobilePhone, isMain)
  values (2, 'Козлов Игорь', 2, 'Завхоз', '+7 495 200-10-12', '+7 916 100-00-02', 0);
insert into tbContactPerson (id, name, client_id, appointment, mobilePhone, isMain)
  values (3, 'Патрик О''Брайен', 3, 'Владелец', '+7 903 555-00-03', 1);

-- Contracts of both firms; petrova's firm holds 1, 2 and 6, so she sees 2
-- and 6 (her clients') but not 5, her client's contract with the other firm.
update tbContract set firm_id = 1, contractType_id = 1, contractDate = zxDemoDay(-140), endDate = zxDemoDay(215),
  currency_id = 1, priceType_id = 1, reduction_id = 1 where id = 1;
update tbContract set firm_id = 1, contractType_id = 3, contractDate = zxDemoDay(-118),
  currency_id = 1, priceType_id = 1 where id = 2;
update tbContract set firm_id = 2, contractType_id = 1, contractDate = zxDemoDay(-104), endDate = zxDemoDay(260),
  currency_id = 1, priceType_id = 2, reduction_id = 2, note = 'Отсрочка платежа 14 дней' where id = 3;
update tbContract set firm_id = 2, contractType_id = 2, contractDate = zxDemoDay(-90),
  currency_id = 2, priceType_id = 2 where id = 4;
insert into tbContract (id, name, firm_id, client_id, contractType_id, contractDate, currency_id, priceType_id)
  values (5, 'Аренда места', 2, 3, 2, zxDemoDay(-71), 1, 1);
insert into tbContract (id, name, firm_id, client_id, contractType_id, contractDate, currency_id, priceType_id, reduction_id)
  values (6, 'Договор поставки', 1, 8, 1, zxDemoDay(-25), 1, 1, 3);

insert into tbCrmTaskType (id, name, hasDeadline, hasDuration, hasClient) values (1, 'Звонок', 0, 0, 1);
insert into tbCrmTaskType (id, name, hasDeadline, hasDuration, hasClient) values (2, 'Встреча', 0, 1, 1);
insert into tbCrmTaskType (id, name, hasDeadline, hasDuration, hasClient) values (3, 'Подготовить предложение', 1, 0, 1);

-- Tasks about ООО "Ромашка" around May 2025: 1 done in May, 2 done in March,
-- 3 open since April, 4 cancelled in April, 5 private of Смирнов, 6 private
-- of Иванов (ivanov's own); 7 is about another client.
insert into tbCRMTask (id, ins_dt, name, crmTaskType_id, author_employee_id, exec_employee_id, crmTaskStatus_id,
    client_id, contactPerson_id, planned_start_dt, planned_start_tm, real_end_dt, exec_note)
  values (1, zxDemoAt(-28, time '09:00:00'), 'Согласовать график поставок', 1, 2, 2, 6, 2, 1, zxDemoDay(-24), '10:00',
    zxDemoDay(-24), 'График согласован');
insert into tbCRMTask (id, ins_dt, name, crmTaskType_id, author_employee_id, exec_employee_id, crmTaskStatus_id,
    client_id, planned_start_dt, real_end_dt)
  values (2, zxDemoAt(-90, time '11:00:00'), 'Подписать договор', 2, 2, 2, 6, 2, zxDemoDay(-88), zxDemoDay(-88));
insert into tbCRMTask (id, ins_dt, name, crmTaskType_id, task_descr, deadline, author_employee_id, exec_employee_id,
    crmTaskStatus_id, client_id, contactPerson_id, planned_start_dt)
  values (3, zxDemoAt(-40, time '14:00:00'), 'Предложение по кофе', 3, 'Новые сорта и цены', zxDemoDay(2), 2, 2, 3, 2, 1,
    zxDemoDay(-39));
insert into tbCRMTask (id, ins_dt, name, crmTaskType_id, author_employee_id, exec_employee_id, crmTaskStatus_id,
    client_id, planned_start_dt)
  values (4, zxDemoAt(-35, time '16:00:00'), 'Встреча в офисе', 2, 2, 2, 4, 2, zxDemoDay(-32));
insert into tbCRMTask (id, ins_dt, name, crmTaskType_id, isPrivate, author_employee_id, exec_employee_id,
    crmTaskStatus_id, client_id, planned_start_dt)
  values (5, zxDemoAt(-27, time '10:00:00'), 'Уточнить долг', 1, 1, 5, 5, 1, 2, zxDemoDay(-26));
insert into tbCRMTask (id, ins_dt, name, crmTaskType_id, isPrivate, author_employee_id, exec_employee_id,
    crmTaskStatus_id, client_id, planned_start_dt)
  values (6, zxDemoAt(-18, time '12:00:00'), 'Поздравить с юбилеем', 1, 1, 2, 2, 2, 2, zxDemoDay(-10));
insert into tbCRMTask (id, ins_dt, name, crmTaskType_id, author_employee_id, exec_employee_id, crmTaskStatus_id,
    client_id, contactPerson_id, planned_start_dt)
  values (7, zxDemoAt(-26, time '09:30:00'), 'Забрать акт сверки', 1, 4, 4, 2, 3, 3, zxDemoDay(-23));

-- The sales side of the operator role: counterparties and their contracts
-- with the directories their cards choose from; the contract list's menu
-- item is the bookkeeping role's.
insert into tbGUIObject (objectType, name, caption) select 3, 'Client', 'Контрагенты' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 3 and name = 'Client');
insert into tbGUIObject (objectType, name, caption) select 3, 'ClientCard', 'Контрагент' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 3 and name = 'ClientCard');
insert into tbGUIObject (objectType, name, caption) select 3, 'Contract', 'Договоры контрагентов' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 3 and name = 'Contract');
insert into tbGUIObject (objectType, name, caption) select 3, 'ContractCard', 'Договор контрагента' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 3 and name = 'ContractCard');
insert into tbGUIObject (objectType, name, caption) select 3, 'ContractType', 'Типы договоров контрагентов' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 3 and name = 'ContractType');
insert into tbGUIObject (objectType, name, caption) select 3, 'AccountType', 'Типы банковских счетов' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 3 and name = 'AccountType');
insert into tbRoleGUIObject (role_id, guiObject_id, canView, canInsert, canEdit, canDelete, canMarkAsDeleted, canDoActions)
  select r.id, g.id, 1, 1, 1, 0, 0, 1 from tbRole r, tbGUIObject g
  where r.name = 'Оператор' and g.objectType = 3
    and g.name in ('Client', 'ClientCard', 'Contract', 'ContractCard', 'ContractType', 'AccountType')
    and not exists (select 1 from tbRoleGUIObject x where x.role_id = r.id and x.guiObject_id = g.id);
insert into tbRoleGUIObject (role_id, guiObject_id, canView, canInsert, canEdit, canDelete, canMarkAsDeleted, canDoActions)
  select r.id, g.id, 1, 1, 1, 0, 0, 1 from tbRole r, tbGUIObject g
  where r.name = 'Бухгалтер' and g.objectType = 2 and g.name = 'Contract'
    and not exists (select 1 from tbRoleGUIObject x where x.role_id = r.id and x.guiObject_id = g.id);

-- ---- Staff: job titles, the employees' documents, a sixth employee at the
-- warehouse, the calendar of the current quarter and three leaves.
update tbTable set caption = 'Должности', tableType_id = 1 where name = 'tbAppointment';
update tbTable set caption = 'Склады', tableType_id = 1 where name = 'tbWarehouse';
update tbTable set caption = 'Рабочие дни', tableType_id = 1 where name = 'tbWorkday';
update tbTable set caption = 'Типы отпусков', tableType_id = 1 where name = 'tbLeaveType';

insert into tbAppointment (id, name) values (1, 'Руководитель отдела обслуживания');
insert into tbAppointment (id, name) values (2, 'Оператор торговых автоматов');
insert into tbAppointment (id, name) values (3, 'Главный бухгалтер');
insert into tbAppointment (id, name) values (4, 'Старший оператор');
insert into tbAppointment (id, name) values (5, 'Кладовщик');

update tbEmployee set appointment_id = 1, receivingDate = zxDemoDay(-2282), mobilePhone = '+7 916 100-10-01',
  mail = 'sidorov@vending.example', drivingLicenceNo = '77 12 345678', drivingLicenceCategory = 'B',
  pass_type = 'Паспорт', pass_series = '45 10', pass_number = '123456', pass_issue_date = zxDemoDay(-5489),
  pass_issue_org = 'ОВД района Тверской г. Москвы', pass_issue_code = '770-001'
  where id = 1;
update tbEmployee set appointment_id = 2, receivingDate = zxDemoDay(-1445), mobilePhone = '+7 916 100-10-02',
  mail = 'ivanov@vending.example', drivingLicenceNo = '77 15 654321', drivingLicenceCategory = 'B, C',
  pass_type = 'Паспорт', pass_series = '45 15', pass_number = '654321', pass_issue_date = zxDemoDay(-3496),
  pass_issue_org = 'ОУФМС России по г. Москве', pass_issue_code = '770-045'
  where id = 2;
update tbEmployee set appointment_id = 3, receivingDate = zxDemoDay(-2697), mobilePhone = '+7 916 100-10-03',
  mail = 'kuznetsova@vending.example', pass_type = 'Паспорт', pass_series = '45 08', pass_number = '777001',
  pass_issue_date = zxDemoDay(-6315), pass_issue_org = 'ОВД района Басманный г. Москвы', pass_issue_code = '770-012'
  where id = 3;
update tbEmployee set appointment_id = 2, receivingDate = zxDemoDay(-1002), mobilePhone = '+7 916 100-10-04',
  mail = 'petrova@vending.example', pass_type = 'Загранпаспорт', pass_number = '751234567',
  pass_issue_date = zxDemoDay(-1794), pass_issue_org = 'МВД 77001'
  where id = 4;
update tbEmployee set appointment_id = 4, receivingDate = zxDemoDay(-1866), mobilePhone = '+7 916 100-10-05',
  drivingLicenceNo = '50 20 111222', drivingLicenceCategory = 'B',
  pass_type = 'Паспорт иностранного гражданина', pass_series = 'AB', pass_number = '1234567',
  pass_issue_date = zxDemoDay(-2100), pass_issue_org = 'Министерство внутренних дел'
  where id = 5;
insert into tbEmployee (id, name, department_id, appointment_id, receivingDate, dischargeDate, mobilePhone,
    pass_type, pass_series, pass_number, pass_issue_date, pass_issue_org, pass_issue_code)
  values (6, 'Орлова Екатерина Андреевна', 1, 5, zxDemoDay(-849), zxDemoDay(215), '+7 916 100-10-06',
    'Паспорт', '46 12', '908070', zxDemoDay(-4643), 'ТП УФМС России по Московской обл. в г. Мытищи', '500-123');

-- Point 72 is served every day: its operator from Monday to Friday, the
-- weekend operator on Saturday and Sunday; point 75 from Monday to Saturday
-- by its operator alone.
update tbPoint set shedule_type = 2, shedule_week_days = 127, shedule_start_dt = zxDemoDay(-116) where id = 72;
update tbPoint set shedule_type = 2, shedule_week_days = 63, shedule_start_dt = zxDemoDay(-116) where id = 75;

insert into tbWarehouse (id, name, phones, business_hours, address)
  values (1, 'Основной склад', '+7 495 100-20-40', 'Пн-Пт 8:00-18:00',
    '127015, Москва г, Новодмитровская ул, дом 2, строение 5');
insert into tbWarehouse (id, name, phones, business_hours, address)
  values (2, 'Склад Мытищи', '+7 495 582-10-10', 'Пн-Сб 9:00-17:00',
    '141006, Московская обл, Мытищи г, Олимпийский пр-кт, дом 29');
update tbVM set warehouse_id = 1 where id = 37;

-- Leaves are numbered on from the three below, never restarting.
insert into tbNumerator (id, name, prefix, postfix, numberLength, periodicity_id) values (6, 'Отпуска', 'ОТ-', null, 3, 1);
insert into tbNumeratorCounter (numerator_id, periodStart, lastNo) values (6, '1900-01-01', 3);
update tbTable set numerator_id = 6 where name = 'tbDocEmployeeLeave';

insert into tbLeaveType (id, name) values (1, 'Ежегодный оплачиваемый отпуск');
insert into tbLeaveType (id, name) values (2, 'Отпуск без сохранения заработной платы');
insert into tbLeaveType (id, name) values (3, 'Учебный отпуск');

-- The calendar of the quarter the database is made in, Monday to Friday
-- working but for one holiday: the first weekday from the fortieth day of
-- the quarter. The leaves fall inside it, the first of them on the holiday;
-- the posted orders are written before the demo's day even early in the
-- quarter, the draft today, so the list shows it on the current month.
set term ^ ;
execute block
as
  declare qBeg date;
  declare qEnd date;
  declare d date;
  declare holiday date;
  declare table_id integer;
  declare doc_id integer;
begin
  qBeg = dateadd(1 - extract(day from zxDemoDay(0)) day to zxDemoDay(0));
  qBeg = dateadd(-mod(extract(month from zxDemoDay(0)) - 1, 3) month to qBeg);
  qEnd = dateadd(-1 day to dateadd(3 month to qBeg));
  holiday = dateadd(39 day to qBeg);
  while (extract(weekday from holiday) in (0, 6)) do
    holiday = dateadd(1 day to holiday);
  d = qBeg;
  while (d <= qEnd) do
  begin
    insert into tbWorkday (dt, isWorkday)
      values (:d, iif(extract(weekday from :d) in (0, 6) or :d = :holiday, 0, 1));
    d = dateadd(1 day to d);
  end

  insert into tbDocEmployeeLeave (id, isActual, docNo, docDt, firm_id, note, employee_id, leaveType_id, beg_date, end_date)
    values (1, 1, 'ОТ-001', minvalue(dateadd(30 day to :qBeg) + cast('09:15' as time), zxDemoAt(-1, time '09:15:00')),
      1, 'По графику отпусков',
      4, 1, dateadd(-3 day to :holiday), dateadd(10 day to :holiday));
  insert into tbDocEmployeeLeave (id, isActual, docNo, docDt, firm_id, employee_id, leaveType_id, beg_date, end_date)
    values (2, 1, 'ОТ-002', minvalue(dateadd(45 day to :qBeg) + cast('11:00' as time), zxDemoAt(-1, time '11:00:00')), 2,
      5, 2, dateadd(60 day to :qBeg), dateadd(62 day to :qBeg));
  insert into tbDocEmployeeLeave (id, isActual, docNo, docDt, firm_id, note, employee_id, leaveType_id, beg_date, end_date)
    values (3, 0, 'ОТ-003', zxDemoDay(0) + cast('16:40' as time), 1, 'Сессия',
      2, 3, dateadd(70 day to :qBeg), dateadd(83 day to :qBeg));

  -- Written by the office before the users logged in.
  update tbDocEmployeeLeave set sys_user_id = (select id from tbUser where login = 'Admin') where sys_user_id is null;

  select id from tbTable where name = 'tbDocEmployeeLeave' into :table_id;
  for select id from tbDocEmployeeLeave order by docDt into :doc_id do
    execute procedure ZX_POST_DOCUMENT(:table_id, :doc_id);
end^
set term ; ^

-- Roll-ups are numbered through the years.
insert into tbNumerator (id, name, prefix, postfix, numberLength, periodicity_id) values (7, 'Свёртки базы данных', 'СВ-', null, 3, 1);
update tbTable set numerator_id = 7 where name = 'tbDocFurl';

-- Snacks kept and not kept, and coffee bought in half-kilo packs.
update tbNomenclature set keeping_time = 180 where id = 14;
insert into tbOKEI (id, name, fullName, code) values (4001, 'пачка', 'Пачка', '728');
insert into tbNomenclatureUnit (nomenclature_id, okei_id, coeff) values (17, 4001, 0.5);
-- The micro-market's kiosk, and a combination model with 23 drink cells
-- whose snack cells are numbered from 21.
insert into tbVMModel (id, name, manufacturer_id, vmKind_id, maintenance_time, snack_shelf, snack_spiral, snack_prefix,
    min_snack_cell, isMinimarket)
  values (1011, 'Микромаркет МК-2', 3, 2, 25, 4, 10, 'S', 11, 1);
insert into tbVMModel (id, name, manufacturer_id, vmKind_id, min_profit, maintenance_time, drink_count,
    min_drink_cell, drink_prefix, snack_shelf, snack_spiral, snack_prefix, min_snack_cell)
  values (1012, 'Nova Combo 23', 3, 3, 15000, 35, 23, 1, 'D', 6, 8, 'S', 21);
update tbVM set vmModel_id = 1011, serialNumber = 'SN-1061', point_id = 74 where id = 1061;
update tbVM set vmModel_id = 1012, serialNumber = 'SN-1062' where id = 1062;

-- ---- CRM tasks around the demo's today: ivanov's meeting tomorrow and his
-- inspection running since this morning, both at ТД Север, and his call
-- this afternoon with an on-screen reminder; petrova's call tomorrow
-- (reminded) and meeting in three days at her clients; Кузнецова's private
-- call at Кафе O'Brien, where ivanov has his call too. The contact persons
-- of petrova's clients and of ТД Север have their phones written in several
-- ways, as people type them.
update tbTable set caption = 'Единицы длительности', tableType_id = 1 where name = 'tbPeriod';

insert into tbContactPerson (id, name, client_id, appointment, phone, mobilePhone, email, isMain)
  values (4, 'Волков Андрей Сергеевич', 8, 'Директор', '8 (495) 300-00-18', '8-926-300-00-19',
    'volkov@perspektiva.example', 1);
insert into tbContactPerson (id, name, client_id, appointment, phone, mobilePhone, isMain)
  values (5, 'Белова Нина', 10, 'Заведующая', '300 00 21', '+7(926)3000020', 1);
insert into tbContactPerson (id, name, client_id, appointment, phone, email, isMain)
  values (6, 'Орлов Сергей', 5, 'Менеджер по закупкам', '+7 812 400 00 06, доб. 15', 'orlov@sever.example', 1);

insert into tbCRMTask (id, ins_dt, name, crmTaskType_id, task_descr, author_employee_id, exec_employee_id,
    crmTaskStatus_id, client_id, contactPerson_id, planned_start_dt, planned_start_tm, planned_duration,
    planned_period_id, planned_end_dt, planned_end_tm)
  values (8, zxDemoAt(-2, time '15:00:00'), 'Встреча по новому договору', 2, 'Обсудить поставки на зиму', 2, 2, 2,
    5, 6, zxDemoDay(1), '10:00', 1.5, 2, zxDemoDay(1), '11:30');
insert into tbCRMTask (id, ins_dt, name, crmTaskType_id, author_employee_id, exec_employee_id, crmTaskStatus_id,
    client_id, planned_start_dt, planned_start_tm, planned_duration, planned_period_id, planned_end_dt,
    planned_end_tm, real_start_dt, real_start_tm, exec_percent)
  values (9, zxDemoAt(-1, time '17:00:00'), 'Осмотр точки в ТД Север', 2, 2, 2, 3, 5, zxDemoDay(0), '09:00', 2, 2,
    zxDemoDay(0), '11:00', zxDemoDay(0), '09:10', 25);
insert into tbCRMTask (id, ins_dt, name, crmTaskType_id, author_employee_id, exec_employee_id, crmTaskStatus_id,
    client_id, contactPerson_id, planned_start_dt, planned_start_tm, planned_duration, planned_end_dt,
    planned_end_tm, zx_reminding, zx_reminding_shift)
  values (10, zxDemoAt(-1, time '10:00:00'), 'Позвонить по аренде места', 1, 2, 2, 2, 3, 3, zxDemoDay(0), '16:00', 0,
    zxDemoDay(0), '16:00', 1, 15);
insert into tbCRMTask (id, ins_dt, name, crmTaskType_id, author_employee_id, exec_employee_id, crmTaskStatus_id,
    client_id, contactPerson_id, planned_start_dt, planned_start_tm, planned_duration, planned_end_dt,
    planned_end_tm, zx_reminding, zx_reminding_shift)
  values (11, zxDemoAt(-3, time '12:00:00'), 'Звонок по первой поставке', 1, 4, 4, 2, 8, 4, zxDemoDay(1), '11:00', 0,
    zxDemoDay(1), '11:00', 1, 10);
insert into tbCRMTask (id, ins_dt, name, crmTaskType_id, author_employee_id, exec_employee_id, crmTaskStatus_id,
    client_id, contactPerson_id, planned_start_dt, planned_start_tm, planned_duration, planned_period_id,
    planned_end_dt, planned_end_tm)
  values (12, zxDemoAt(-3, time '12:30:00'), 'Презентация кофейного автомата', 2, 4, 4, 2, 10, 5, zxDemoDay(3), '14:00',
    1, 2, zxDemoDay(3), '15:00');
insert into tbCRMTask (id, ins_dt, name, crmTaskType_id, isPrivate, author_employee_id, exec_employee_id,
    crmTaskStatus_id, client_id, planned_start_dt, planned_start_tm, planned_end_dt, planned_end_tm)
  values (13, zxDemoAt(-1, time '09:00:00'), 'Личный звонок владельцу', 1, 1, 3, 3, 2, 3, zxDemoDay(0), '12:00',
    zxDemoDay(0), '12:00');

-- On-screen reminders of ivanov (ids 13300-13399): a call whose reminder
-- comes a few minutes after the demo's first start (planned 13 minutes on,
-- reminded 10 before), and a meeting tomorrow at 10:30 reminded half an hour
-- before.
insert into tbCRMTask (id, ins_dt, name, crmTaskType_id, task_descr, author_employee_id, exec_employee_id,
    crmTaskStatus_id, client_id, contactPerson_id, planned_start_dt, planned_start_tm, planned_duration,
    planned_end_dt, planned_end_tm, zx_reminding, zx_reminding_shift)
  select 13300, dateadd(-1 hour to n), 'Перезвонить по счёту за кофе', 1, 'Уточнить, дошёл ли счёт до бухгалтерии',
    2, 2, 2, 5, 6, cast(s as date),
    lpad(cast(extract(hour from s) as varchar(2)), 2, '0') || ':' || lpad(cast(extract(minute from s) as varchar(2)), 2, '0'),
    0, cast(s as date),
    lpad(cast(extract(hour from s) as varchar(2)), 2, '0') || ':' || lpad(cast(extract(minute from s) as varchar(2)), 2, '0'),
    1, 10
  from (select zxDemoNow() as n, dateadd(13 minute to zxDemoNow()) as s from rdb$database);
insert into tbCRMTask (id, ins_dt, name, crmTaskType_id, task_descr, author_employee_id, exec_employee_id,
    crmTaskStatus_id, client_id, contactPerson_id, planned_start_dt, planned_start_tm, planned_duration,
    planned_period_id, planned_end_dt, planned_end_tm, zx_reminding, zx_reminding_shift)
  values (13301, zxDemoAt(0, time '09:40:00'), 'Встреча о поставках на зиму', 2, 'Показать новые сорта кофе',
    2, 2, 2, 5, 6, zxDemoDay(1), '10:30', 1, 2, zxDemoDay(1), '11:30', 1, 30);

-- The operators keep their CRM tasks in the task card.
insert into tbGUIObject (objectType, name, caption) select 3, 'CrmTaskCard', 'Задача' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 3 and name = 'CrmTaskCard');
insert into tbRoleGUIObject (role_id, guiObject_id, canView, canInsert, canEdit, canDelete, canMarkAsDeleted, canDoActions)
  select r.id, g.id, 1, 1, 1, 1, 0, 1 from tbRole r, tbGUIObject g
  where r.name = 'Оператор' and g.objectType = 3 and g.name = 'CrmTaskCard'
    and not exists (select 1 from tbRoleGUIObject x where x.role_id = r.id and x.guiObject_id = g.id);

-- ---- CRM lists and the e-mail journal: the task categories, the three
-- types with their icons and standard wordings, more contact persons (one of
-- ИП Соколов, Смирнов's client, which petrova does not see), and the mail the
-- server sent on the system's behalf: sent, refused for a bad address,
-- waiting, sent through the reserve server and refused by both servers.
-- Ids 13200-13299 in the shared tables; the rest are this block's own.
update tbTable set caption = 'Категории задач', tableType_id = 1 where name = 'tbCRMTaskCategory';
update tbTable set caption = 'Стандартные задачи типа', tableType_id = 1 where name = 'tbCRMTaskAim';
update tbTable set caption = 'Стандартные результаты типа', tableType_id = 1 where name = 'tbCRMTaskResult';

insert into tbCRMTaskCategory (id, name) values (1, 'Продажи');
insert into tbCRMTaskCategory (id, name) values (2, 'Сопровождение');

update tbCrmTaskType set crmTaskCategory_id = 2, img = x'89504E470D0A1A0A0000000D49484452000000100000001008060000001FF3FF610000003D4944415478DA6360A036D09866F31F1FA648335E430829C22B4FB41371A9A59A01B814131DF2A48409ED0D20CB0B03170B142724AA2465AA6426720000D84FBD6147E8E7A80000000049454E44AE426082'
  where id = 1;
update tbCrmTaskType set crmTaskCategory_id = 1, img = x'89504E470D0A1A0A0000000D49484452000000100000001008060000001FF3FF610000002F4944415478DA6360187E4023EAC47F1826461CA76664C5B8C407A10114870155429E582FA0B864D4002A1840090000AF0A1248939C98190000000049454E44AE426082'
  where id = 2;
update tbCrmTaskType set crmTaskCategory_id = 1, img = x'89504E470D0A1A0A0000000D49484452000000100000001008060000001FF3FF610000002E4944415478DA6360A026981625F29F188CD780FFBFEEE0C5F4310097D3E9E782512F0C0B2F5064004599891C0000D507A76248DCDDB80000000049454E44AE426082'
  where id = 3;

insert into tbCRMTaskAim (id, crmTaskType_id, name) values (1, 1, 'Уточнить потребность в товаре');
insert into tbCRMTaskAim (id, crmTaskType_id, name) values (2, 1, 'Напомнить об оплате счёта');
insert into tbCRMTaskAim (id, crmTaskType_id, name) values (3, 1, 'Согласовать время визита');
insert into tbCRMTaskAim (id, crmTaskType_id, name) values (4, 2, 'Презентовать новый автомат');
insert into tbCRMTaskAim (id, crmTaskType_id, name) values (5, 2, 'Подписать договор');
insert into tbCRMTaskAim (id, crmTaskType_id, name) values (6, 3, 'Подготовить коммерческое предложение по кофе');
insert into tbCRMTaskResult (id, crmTaskType_id, name) values (1, 1, 'Дозвонился, договорились');
insert into tbCRMTaskResult (id, crmTaskType_id, name) values (2, 1, 'Не дозвонился');
insert into tbCRMTaskResult (id, crmTaskType_id, name) values (3, 2, 'Договор подписан');
insert into tbCRMTaskResult (id, crmTaskType_id, name) values (4, 2, 'Перенесена по просьбе клиента');
insert into tbCRMTaskResult (id, crmTaskType_id, name) values (5, 3, 'Предложение отправлено');

insert into tbContactPerson (id, name, client_id, appointment, phone, mobilePhone, email, isMain)
  values (13200, 'Соколов Павел Андреевич', 9, 'Индивидуальный предприниматель', null, '+7 926 410-00-01',
    'sokolov@sokolov.example', 1);
insert into tbContactPerson (id, name, client_id, appointment, phone, email, isMain)
  values (13201, 'Лебедева Ирина', 5, 'Бухгалтер', '+7 812 400 00 07', 'buh@sever.example', 0);
insert into tbContactPerson (id, name, client_id, appointment, mobilePhone, isMain)
  values (13202, 'Зуева Марина', 8, 'Бухгалтер', '+7 926 300-00-22', 0);

update tbEmployee set mail = 'ivanov@zorvix.example' where id = 2;
update tbEmployee set mail = 'petrova@zorvix.example' where id = 4;
update tbEmployee set mail = 'smirnov@sklad.invalid' where id = 5;
-- ivanov's call this afternoon is also reminded by e-mail half an hour ahead.
update tbCRMTask set mail_reminding = 1, mail_reminding_shift = 30 where id = 10;

insert into tbMailMessage (id, ins_dt, recipients, msgSubject, msgText, note, user_id, sentTime, send_error, reserve_server)
  select 13200, zxDemoAt(-3, time '11:45:00'), 'petrova@zorvix.example', 'Напоминание о задаче: Звонок по первой поставке',
    'Звонок по первой поставке' || ascii_char(10) || 'Контрагент: ООО "Перспектива"', null, u.id,
    zxDemoAt(-3, time '11:46:00'), null, 0
  from tbUser u where u.login = 'petrova';
insert into tbMailMessage (id, ins_dt, recipients, msgSubject, msgText, note, user_id, sentTime, send_error, reserve_server)
  select 13201, zxDemoAt(-2, time '09:10:00'), 'Иванов И.П.', 'Напоминание о задаче: Встреча по новому договору',
    'Встреча по новому договору' || ascii_char(10) || 'Контрагент: ТД Север', 'Адрес взят из старой карточки', u.id,
    null, 'Неверный адрес получателя: Иванов И.П.', 0
  from tbUser u where u.login = 'ivanov';
insert into tbMailMessage (id, ins_dt, recipients, msgSubject, msgText, note, user_id, sentTime, send_error, reserve_server)
  values (13202, zxDemoAt(-1, time '18:00:00'), 'smirnov@sklad.invalid', 'Остатки на складе Мытищи',
    'Остатки на складе Мытищи на конец дня во вложении.', null, null, zxDemoAt(-1, time '18:02:00'), null, 1);
insert into tbMailMessage (id, ins_dt, recipients, msgSubject, msgText, note, user_id, sentTime, send_error, reserve_server)
  values (13203, zxDemoAt(-1, time '18:05:00'), 'office@down.invalid', 'Отчёт о продажах за день',
    'Продажи за день по всем автоматам.', null, null, null,
    'Сообщение отклонено основным и резервным почтовыми серверами', 1);
insert into tbMailMessage (id, ins_dt, recipients, msgSubject, msgText, note, user_id, sentTime, send_error, reserve_server)
  values (13204, zxDemoAt(0, time '08:00:00'), 'office@romashka.example, smirnova@romashka.example',
    'Акт сверки взаиморасчётов', 'Направляем акт сверки взаиморасчётов за квартал.', null, null, null, null, 0);

-- The operators see the contact persons and the task types with their cards.
insert into tbGUIObject (objectType, name, caption) select 3, 'ContactPerson', 'Контактные лица контрагентов' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 3 and name = 'ContactPerson');
insert into tbGUIObject (objectType, name, caption) select 3, 'ContactPersonCard', 'Контактное лицо' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 3 and name = 'ContactPersonCard');
insert into tbGUIObject (objectType, name, caption) select 3, 'CrmTask', 'Задачи' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 3 and name = 'CrmTask');
insert into tbRoleGUIObject (role_id, guiObject_id, canView, canInsert, canEdit, canDelete, canMarkAsDeleted, canDoActions)
  select r.id, g.id, 1, 1, 1, 0, 1, 1 from tbRole r, tbGUIObject g
  where r.name = 'Оператор' and g.objectType = 3 and g.name in ('ContactPerson', 'ContactPersonCard', 'CrmTask')
    and not exists (select 1 from tbRoleGUIObject x where x.role_id = r.id and x.guiObject_id = g.id);
insert into tbRoleGUIObject (role_id, guiObject_id, canView, canInsert, canEdit, canDelete, canMarkAsDeleted, canDoActions)
  select r.id, g.id, 1, 0, 0, 0, 0, 0 from tbRole r, tbGUIObject g
  where r.name = 'Оператор' and g.objectType = 2 and g.name = 'ContactPerson'
    and not exists (select 1 from tbRoleGUIObject x where x.role_id = r.id and x.guiObject_id = g.id);

-- ---- The CRM calendar of ivanov (ids 15000-15099): this month's tasks of
-- Иванов and of Петрова whom he set them, one of each status; a call late
-- since yesterday, a meeting started whose planned end has passed, tasks in
-- the night before the working hours and in the evening after them, one
-- without a time and one with a deadline only; business trips, a type that
-- fills every hour it spans, one crossing into next month and one begun last
-- month; a private task of Смирнов that ivanov must not see, and open tasks
-- left over from last month. The trips' type has its own picture, "Прочее"
-- none. None of them is about ООО "Ромашка", whose card's tasks other tests
-- count.
insert into tbCrmTaskType (id, name, hasDeadline, hasDuration, hasClient, isUninterrupted, img)
  values (15000, 'Командировка', 0, 1, 1, 1, x'89504E470D0A1A0A0000000D49484452000000100000001008060000001FF3FF61000000374944415478DA6360189420CA48E43F364C9201C48851CF005C4E2684510C9816A541121E22063CDB6203C643D80B241940513A18500000683B0564ED6DC1AE0000000049454E44AE426082');
insert into tbCrmTaskType (id, name, hasDeadline, hasDuration, hasClient) values (15001, 'Прочее', 0, 0, 0);

insert into tbCRMTask (id, ins_dt, name, crmTaskType_id, task_descr, author_employee_id, exec_employee_id,
    crmTaskStatus_id, client_id, planned_start_dt, planned_start_tm, planned_end_dt, planned_end_tm)
  values (15000, zxDemoAt(-4, time '10:00:00'), 'Напомнить об оплате', 1, 'Счёт за октябрь' || ascii_char(13) || ascii_char(10) || 'не оплачен',
    2, 2, 2, 8, zxDemoDay(-1), '10:00', zxDemoDay(-1), '10:15');
insert into tbCRMTask (id, ins_dt, name, crmTaskType_id, author_employee_id, exec_employee_id, crmTaskStatus_id,
    client_id, planned_start_dt, planned_start_tm, planned_end_dt, planned_end_tm, real_start_dt, real_start_tm)
  values (15001, zxDemoAt(-5, time '11:00:00'), 'Переговоры о новой точке', 2, 2, 2, 2, 5, zxDemoDay(-2), '09:00',
    zxDemoDay(-1), '12:00', zxDemoDay(-2), '09:15');
insert into tbCRMTask (id, ins_dt, name, crmTaskType_id, author_employee_id, exec_employee_id, crmTaskStatus_id,
    client_id, planned_start_dt, planned_start_tm, planned_end_dt, planned_end_tm)
  values (15002, zxDemoAt(-1, time '16:00:00'), 'Встретить поставщика на складе', 1, 2, 4, 1, 3, zxDemoDay(1), '07:30',
    zxDemoDay(1), '07:45');
insert into tbCRMTask (id, ins_dt, name, crmTaskType_id, author_employee_id, exec_employee_id, crmTaskStatus_id,
    client_id, planned_start_dt, planned_start_tm, planned_end_dt, planned_end_tm)
  values (15003, zxDemoAt(-1, time '16:05:00'), 'Позвонить после закрытия ТЦ', 1, 2, 2, 2, 5, zxDemoDay(1), '21:00',
    zxDemoDay(1), '21:10');
insert into tbCRMTask (id, ins_dt, name, crmTaskType_id, author_employee_id, exec_employee_id, crmTaskStatus_id,
    client_id, planned_start_dt)
  values (15004, zxDemoAt(-1, time '16:10:00'), 'Подготовить прайс на снеки', 3, 2, 4, 2, 8, zxDemoDay(2));
insert into tbCRMTask (id, ins_dt, name, crmTaskType_id, author_employee_id, exec_employee_id, crmTaskStatus_id,
    client_id, deadline)
  values (15005, zxDemoAt(-1, time '16:15:00'), 'Сдать отчёт по точкам', 3, 2, 2, 1, 10, zxDemoDay(3));
insert into tbCRMTask (id, ins_dt, name, crmTaskType_id, author_employee_id, exec_employee_id, crmTaskStatus_id,
    client_id, planned_start_dt, planned_start_tm, planned_end_dt, planned_end_tm, real_start_dt, real_start_tm,
    real_end_dt, real_end_tm, exec_percent, exec_note)
  values (15006, zxDemoAt(-6, time '09:00:00'), 'Согласовать место под автомат', 1, 2, 2, 6, 10, zxDemoDay(-3), '14:00',
    zxDemoDay(-3), '14:30', zxDemoDay(-3), '14:00', zxDemoDay(-3), '14:20', 100, 'Место у входа согласовано');
insert into tbCRMTask (id, ins_dt, name, crmTaskType_id, author_employee_id, exec_employee_id, crmTaskStatus_id,
    client_id, planned_start_dt, planned_start_tm, planned_end_dt, planned_end_tm)
  values (15007, zxDemoAt(-2, time '12:00:00'), 'Встреча в ТД Север', 2, 2, 2, 4, 5, zxDemoDay(4), '10:00',
    zxDemoDay(4), '11:00');
insert into tbCRMTask (id, ins_dt, name, crmTaskType_id, author_employee_id, exec_employee_id, crmTaskStatus_id,
    client_id, planned_start_dt, planned_start_tm, planned_end_dt, planned_end_tm)
  values (15008, zxDemoAt(-2, time '12:10:00'), 'Показ кофейного автомата', 2, 2, 4, 5, 10, zxDemoDay(4), '10:00',
    zxDemoDay(4), '12:00');
insert into tbCRMTask (id, ins_dt, name, crmTaskType_id, author_employee_id, exec_employee_id, crmTaskStatus_id,
    planned_start_dt, planned_start_tm, planned_end_dt, planned_end_tm, real_start_dt, real_start_tm)
  values (15009, zxDemoAt(-1, time '08:00:00'), 'Разобрать почту', 15001, 2, 2, 3, zxDemoDay(0), '15:00',
    zxDemoDay(0), '16:00', zxDemoDay(0), '15:00');
insert into tbCRMTask (id, ins_dt, name, crmTaskType_id, task_descr, author_employee_id, exec_employee_id,
    crmTaskStatus_id, client_id, planned_start_dt, planned_start_tm, planned_end_dt, planned_end_tm)
  select 15010, zxDemoAt(-7, time '10:00:00'), 'Командировка в Тверь', 15000, 'Открытие точек в вокзале', 2, 2, 2, 5,
    dateadd(1 month to m) - 2, '09:00', dateadd(1 month to m), '18:00'
  from (select zxDemoDay(0) - extract(day from zxDemoDay(0)) + 1 as m from rdb$database);
insert into tbCRMTask (id, ins_dt, name, crmTaskType_id, author_employee_id, exec_employee_id, crmTaskStatus_id,
    client_id, planned_start_dt, planned_start_tm, planned_end_dt, planned_end_tm, real_start_dt, real_start_tm)
  select 15011, zxDemoAt(-40, time '10:00:00'), 'Командировка в Санкт-Петербург', 15000, 2, 4, 3, 5,
    m - 1, '12:00', m + 1, '12:00', m - 1, '12:00'
  from (select zxDemoDay(0) - extract(day from zxDemoDay(0)) + 1 as m from rdb$database);
insert into tbCRMTask (id, ins_dt, name, crmTaskType_id, isPrivate, author_employee_id, exec_employee_id,
    crmTaskStatus_id, client_id, planned_start_dt, planned_start_tm, planned_end_dt, planned_end_tm)
  values (15012, zxDemoAt(-1, time '09:30:00'), 'Личная встреча Смирнова', 2, 1, 5, 5, 2, 3, zxDemoDay(1), '11:00',
    zxDemoDay(1), '12:00');
insert into tbCRMTask (id, ins_dt, name, crmTaskType_id, author_employee_id, exec_employee_id, crmTaskStatus_id,
    client_id, planned_start_dt, planned_start_tm, planned_end_dt, planned_end_tm)
  select 15013, zxDemoAt(-45, time '10:00:00'), 'Вернуть залог за аренду', 1, 2, 2, 2, 3, m - 10, '10:00', m - 10,
    '10:30'
  from (select zxDemoDay(0) - extract(day from zxDemoDay(0)) + 1 as m from rdb$database);
insert into tbCRMTask (id, ins_dt, name, crmTaskType_id, author_employee_id, exec_employee_id, crmTaskStatus_id,
    client_id, planned_start_dt, planned_start_tm)
  select 15014, zxDemoAt(-50, time '10:00:00'), 'Сверка взаиморасчётов', 3, 2, 4, 5, 8, m - 15, '15:00'
  from (select zxDemoDay(0) - extract(day from zxDemoDay(0)) + 1 as m from rdb$database);
