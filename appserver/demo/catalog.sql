-- Demo directories and sales. Names hold what users really type: "%" and
-- "_" in goods names and markings, an apostrophe in a client's name, empty
-- markings and weights. One goods item and one sale are marked as deleted.

update tbTable set caption = 'Единицы измерения', tableType_id = 1 where name = 'tbOKEI';
update tbTable set caption = 'Организации', tableType_id = 1 where name = 'tbFirm';
update tbTable set caption = 'Контрагенты', tableType_id = 2 where name = 'tbClient';
update tbTable set caption = 'Договоры', tableType_id = 1 where name = 'tbContract';
update tbTable set caption = 'Номенклатура', tableType_id = 2 where name = 'tbNomenclature';
update tbTable set caption = 'Реализация товаров и услуг', tableType_id = 3 where name = 'tbDocSale';
update tbTable set caption = 'Реализация товаров и услуг: товары', tableType_id = 4 where name = 'tbDocSaleDetail';

insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbNomenclature', 'name', 'Наименование', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbNomenclature', 'marking', 'Артикул', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbNomenclature', 'base_okei_id', 'Базовая единица', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbNomenclature', 'base_weight', 'Вес', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbClient', 'name', 'Наименование', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbContract', 'name', 'Договор', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbContract', 'client_id', 'Клиент', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbDocSale', 'docNo', '№', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbDocSale', 'docDate', 'Дата', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbDocSale', 'client_id', 'Контрагент', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbDocSale', 'contract_id', 'Договор', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbDocSale', 'firm_id', 'Организация', null);

insert into tbOKEI (id, name, fullName, code) values (1, 'шт', 'Штука', '796');
insert into tbOKEI (id, name, fullName, code) values (2, 'кг', 'Килограмм', '166');
insert into tbOKEI (id, name, fullName, code) values (3, 'л', 'Литр', '112');

insert into tbFirm (id, name, inn) values (1, 'ООО «Вендинг»', '7701234567');
insert into tbFirm (id, name, inn) values (2, 'ИП Петров', '770100112233');

-- Clients:  1 Покупатели (2, 3, 4 Оптовики (5)), 6 at the top.
insert into tbClient (id, parent_id, isFolder, name) values (1, null, 1, 'Покупатели');
insert into tbClient (id, parent_id, isFolder, name, inn) values (2, 1, 0, 'ООО "Ромашка"', '7705000001');
insert into tbClient (id, parent_id, isFolder, name) values (3, 1, 0, 'Кафе O''Brien');
insert into tbClient (id, parent_id, isFolder, name) values (4, 1, 1, 'Оптовики');
insert into tbClient (id, parent_id, isFolder, name, inn) values (5, 4, 0, 'ТД Север', '7705000005');
insert into tbClient (id, parent_id, isFolder, name) values (6, null, 0, 'Частное лицо');

insert into tbContract (id, client_id, name) values (1, 2, 'Договор 1/2025');
insert into tbContract (id, client_id, name) values (2, 3, 'Договор 7');
insert into tbContract (id, client_id, name) values (3, 5, 'Договор опт');
insert into tbContract (id, client_id, name) values (4, 2, 'Договор 2/2025');

-- Goods: 1 Напитки (2 Горячие напитки (10, 11, 17), 12, 13), 3 Снеки (14, 16 deleted),
-- 4 Пустая папка, and 15 at the top.
insert into tbNomenclature (id, parent_id, isFolder, name) values (1, null, 1, 'Напитки');
insert into tbNomenclature (id, parent_id, isFolder, name) values (2, 1, 1, 'Горячие напитки');
insert into tbNomenclature (id, parent_id, isFolder, name) values (3, null, 1, 'Снеки');
insert into tbNomenclature (id, parent_id, isFolder, name) values (4, null, 1, 'Пустая папка');
insert into tbNomenclature (id, parent_id, isFolder, name, marking, base_okei_id, base_weight)
  values (10, 2, 0, 'Кофе 100% арабика', 'KF_01', 1, 0.25);
insert into tbNomenclature (id, parent_id, isFolder, name, marking, base_okei_id, base_weight)
  values (11, 2, 0, 'Чай', 'TE-01', 1, 0.1);
insert into tbNomenclature (id, parent_id, isFolder, name, marking, base_okei_id, base_weight)
  values (17, 2, 0, 'Кофе 1000 г', 'KFX01', 2, 1);
-- The coffee machines whiten their cappuccino with milk powder from 200 g packs.
insert into tbNomenclature (id, parent_id, isFolder, name, marking, base_okei_id, base_weight)
  values (6037, 2, 0, 'Молоко сухое 200 г', 'ML-200', 1, 0.2);
insert into tbNomenclature (id, parent_id, isFolder, name, marking, base_okei_id, base_weight)
  values (12, 1, 0, 'Вода 0,5 л', 'WA-05', 1, 0.5);
insert into tbNomenclature (id, parent_id, isFolder, name, marking, base_okei_id, base_weight)
  values (13, 1, 0, 'Сок_яблочный', '', 3, null);
insert into tbNomenclature (id, parent_id, isFolder, name, marking, base_okei_id, base_weight)
  values (14, 3, 0, 'Чипсы', null, 1, 0.07);
insert into tbNomenclature (id, isDeleted, parent_id, isFolder, name, marking, base_okei_id)
  values (16, 1, 3, 0, 'Чипсы старые', 'OLD', 1);
insert into tbNomenclature (id, parent_id, isFolder, name, marking, base_okei_id, base_weight)
  values (15, null, 0, 'Вафли ''Артек''', 'WF-01', 1, 0.2);

insert into tbDocSale (id, isActual, docNo, docDate, docDt, firm_id, client_id, contract_id, amount, note, actError)
  values (1, 1, 'Р-001', zxDemoDay(-90), zxDemoAt(-90, time '10:15:00'), 1, 2, 1, 171, 'Первая отгрузка', null);
insert into tbDocSale (id, isActual, docNo, docDate, docDt, firm_id, client_id, contract_id, amount, note, actError)
  values (2, 0, 'Р-002', zxDemoDay(-89), zxDemoAt(-89, time '09:00:00'), 1, 3, 2, 90, null, 'Нет остатка товара "Чай"');
insert into tbDocSale (id, isActual, docNo, docDate, docDt, firm_id, client_id, contract_id, amount, note, actError)
  values (3, 1, 'Р-003', zxDemoDay(-89), zxDemoAt(-89, time '17:30:00'), 2, 5, 3, 860, null, null);
insert into tbDocSale (id, isActual, docNo, docDate, docDt, firm_id, client_id, contract_id, amount, note, actError)
  values (4, 1, 'Р-004', zxDemoDay(-86), zxDemoAt(-86, time '12:00:00'), null, 6, null, 45.5, null, '');
insert into tbDocSale (id, isDeleted, isActual, docNo, docDate, docDt, firm_id, client_id, contract_id, amount)
  values (5, 1, 0, 'Р-005', zxDemoDay(-85), zxDemoAt(-85, time '08:00:00'), 1, 2, 4, 30);

insert into tbDocSaleDetail (id, docSale_id, nomenclature_id, okei_id, quantity, price, amount)
  values (101, 1, 10, 1, 2, 45.5, 91);
insert into tbDocSaleDetail (id, docSale_id, nomenclature_id, okei_id, quantity, price, amount)
  values (102, 1, 13, 3, 1, 80, 80);
insert into tbDocSaleDetail (id, docSale_id, nomenclature_id, okei_id, quantity, price, amount)
  values (201, 2, 11, 1, 3, 30, 90);
insert into tbDocSaleDetail (id, docSale_id, nomenclature_id, okei_id, quantity, price, amount)
  values (301, 3, 12, 1, 10, 40, 400);
insert into tbDocSaleDetail (id, docSale_id, nomenclature_id, okei_id, quantity, price, amount)
  values (302, 3, 14, 1, 5, 70, 350);
insert into tbDocSaleDetail (id, docSale_id, nomenclature_id, okei_id, quantity, price, amount)
  values (303, 3, 15, 1, 2, 55, 110);
insert into tbDocSaleDetail (id, docSale_id, nomenclature_id, okei_id, quantity, price, amount)
  values (401, 4, 10, 1, 1, 45.5, 45.5);
insert into tbDocSaleDetail (id, docSale_id, nomenclature_id, okei_id, quantity, price, amount)
  values (501, 5, 11, 1, 1, 30, 30);
