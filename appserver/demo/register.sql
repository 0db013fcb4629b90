-- Retail prices (price type 1) and the wholesale prices (type 2) of a few
-- goods, one of them stated in dollars (currency 2), one per pack of 24, and
-- the rates of the dollar and the euro.

update tbTable set caption = 'Цены номенклатуры', tableType_id = 4 where name = 'tbNomenclaturePrice';
update tbTable set caption = 'Курсы валют', tableType_id = 4 where name = 'tbCurrencyRate';

insert into tbNomenclaturePrice (nomenclature_id, priceType_id, okei_id, dt, currency_id, price)
  values (10, 1, 1, '2025-01-01 00:00:00', 1, 45);
insert into tbNomenclaturePrice (nomenclature_id, priceType_id, okei_id, dt, currency_id, price)
  values (10, 1, 1, '2025-03-01 00:00:00', 1, 50);
insert into tbNomenclaturePrice (nomenclature_id, priceType_id, okei_id, dt, currency_id, price)
  values (10, 2, 1, '2025-01-01 00:00:00', 2, 0.4);
insert into tbNomenclaturePrice (nomenclature_id, priceType_id, okei_id, dt, currency_id, price)
  values (11, 1, 1, '2025-01-01 00:00:00', 1, 30);
insert into tbNomenclaturePrice (nomenclature_id, priceType_id, okei_id, dt, currency_id, price)
  values (12, 1, 1, '2025-02-15 00:00:00', 1, 40);
insert into tbNomenclaturePrice (nomenclature_id, priceType_id, okei_id, dt, currency_id, price)
  values (17, 1, 2, '2025-01-01 00:00:00', 1, 1200);

-- A pack of 24 bottles of water, priced per pack.
insert into tbNomenclaturePrice (nomenclature_id, priceType_id, okei_id, dt, currency_id, price)
  values (12, 2, 4, '2025-02-01 00:00:00', 1, 600);

-- Tea has a history in both price types over three dates, the wholesale
-- one in dollars.
insert into tbNomenclaturePrice (nomenclature_id, priceType_id, okei_id, dt, currency_id, price)
  values (11, 1, 1, '2025-04-01 00:00:00', 1, 32);
insert into tbNomenclaturePrice (nomenclature_id, priceType_id, okei_id, dt, currency_id, price)
  values (11, 1, 1, '2025-07-01 00:00:00', 1, 35);
insert into tbNomenclaturePrice (nomenclature_id, priceType_id, okei_id, dt, currency_id, price)
  values (11, 2, 1, '2025-01-01 00:00:00', 2, 0.25);
insert into tbNomenclaturePrice (nomenclature_id, priceType_id, okei_id, dt, currency_id, price)
  values (11, 2, 1, '2025-04-01 00:00:00', 2, 0.28);
insert into tbNomenclaturePrice (nomenclature_id, priceType_id, okei_id, dt, currency_id, price)
  values (11, 2, 1, '2025-07-01 00:00:00', 2, 0.3);

insert into tbCurrencyRate (currency_id, dt, rate) values (1, '2000-01-01 00:00:00', 1);
insert into tbCurrencyRate (currency_id, dt, rate) values (2, '2025-01-01 00:00:00', 101.68);
insert into tbCurrencyRate (currency_id, dt, rate) values (2, '2025-03-01 00:00:00', 88.3);
-- The euro has a rate announced for a day still to come: the rate valid now
-- is not the latest one.
insert into tbCurrencyRate (currency_id, dt, rate) values (3, '2025-01-01 00:00:00', 106.1);
insert into tbCurrencyRate (currency_id, dt, rate) values (3, '2026-06-01 00:00:00', 92.4);
insert into tbCurrencyRate (currency_id, dt, rate) values (3, '2099-01-01 00:00:00', 150);

-- Money in the machines' storages (1 safe, 2 coin changer, 3 stacker, 4 bill
-- recycler): change loaded and given, notes taken, the safe collected. Each
-- movement is either in or out.
insert into tbRegVMCash (docDt, firm_id, vm_id, point_id, subdivision_id, vmCashStorage_id, currency_id, amount_in, amount_out)
  values (dateadd(-3 day to current_timestamp), 1, 31, 72, 1, 2, 1, 1500, null);
insert into tbRegVMCash (docDt, firm_id, vm_id, point_id, subdivision_id, vmCashStorage_id, currency_id, amount_in, amount_out)
  values (dateadd(-2 day to current_timestamp), 1, 31, 72, 1, 2, 1, null, 320);
insert into tbRegVMCash (docDt, firm_id, vm_id, point_id, subdivision_id, vmCashStorage_id, currency_id, amount_in, amount_out)
  values (dateadd(-2 day to current_timestamp), 1, 31, 72, 1, 3, 1, 4200, null);
insert into tbRegVMCash (docDt, firm_id, vm_id, point_id, subdivision_id, vmCashStorage_id, currency_id, amount_in, amount_out)
  values (dateadd(-2 day to current_timestamp), 1, 31, 72, 1, 1, 1, 2350, null);
insert into tbRegVMCash (docDt, firm_id, vm_id, point_id, subdivision_id, vmCashStorage_id, currency_id, amount_in, amount_out)
  values (dateadd(-1 day to current_timestamp), 1, 31, 72, 1, 1, 1, null, 2350);
insert into tbRegVMCash (docDt, firm_id, vm_id, point_id, subdivision_id, vmCashStorage_id, currency_id, amount_in, amount_out)
  values (dateadd(-2 day to current_timestamp), 1, 32, 72, 1, 3, 1, 1800, null);
insert into tbRegVMCash (docDt, firm_id, vm_id, point_id, subdivision_id, vmCashStorage_id, currency_id, amount_in, amount_out)
  values (dateadd(-1 day to current_timestamp), 1, 32, 72, 1, 3, 1, null, 1800);
insert into tbRegVMCash (docDt, firm_id, vm_id, point_id, subdivision_id, vmCashStorage_id, currency_id, amount_in, amount_out)
  values (dateadd(-2 day to current_timestamp), 1, 32, 72, 1, 2, 1, 600, null);
insert into tbRegVMCash (docDt, firm_id, vm_id, point_id, subdivision_id, vmCashStorage_id, currency_id, amount_in, amount_out)
  values (dateadd(-2 day to current_timestamp), 1, 36, 73, 2, 4, 1, 2000, null);
insert into tbRegVMCash (docDt, firm_id, vm_id, point_id, subdivision_id, vmCashStorage_id, currency_id, amount_in, amount_out)
  values (dateadd(-5 hour to current_timestamp), 1, 36, 73, 2, 4, 1, null, 450);

-- 33 and 35 at the station: the notes of their sales in the stackers, change
-- loaded into the coin changers and some of it given, 35's safe collected
-- (33's audits never reached the database, its notes did);
-- 39 of the second firm holds its notes of a week ago. 34 and 37 never held
-- any money.
insert into tbRegVMCash (docDt, firm_id, vm_id, point_id, subdivision_id, vmCashStorage_id, currency_id, amount_in, amount_out)
  values (dateadd(-4 day to current_timestamp), 1, 33, 73, 2, 2, 1, 500, null);
insert into tbRegVMCash (docDt, firm_id, vm_id, point_id, subdivision_id, vmCashStorage_id, currency_id, amount_in, amount_out)
  values (dateadd(-2 day to current_timestamp), 1, 33, 73, 2, 3, 1, 1200, null);
insert into tbRegVMCash (docDt, firm_id, vm_id, point_id, subdivision_id, vmCashStorage_id, currency_id, amount_in, amount_out)
  values (dateadd(-1 day to current_timestamp), 1, 33, 73, 2, 3, 1, 900, null);
insert into tbRegVMCash (docDt, firm_id, vm_id, point_id, subdivision_id, vmCashStorage_id, currency_id, amount_in, amount_out)
  values (dateadd(-1 day to current_timestamp), 1, 33, 73, 2, 2, 1, null, 120);
insert into tbRegVMCash (docDt, firm_id, vm_id, point_id, subdivision_id, vmCashStorage_id, currency_id, amount_in, amount_out)
  values (current_timestamp - (current_timestamp - cast(current_date as timestamp)) / 2, 1, 33, 73, 2, 3, 1, 360, null);
insert into tbRegVMCash (docDt, firm_id, vm_id, point_id, subdivision_id, vmCashStorage_id, currency_id, amount_in, amount_out)
  values (dateadd(-2 day to current_timestamp), 1, 35, 73, 2, 2, 1, 800, null);
insert into tbRegVMCash (docDt, firm_id, vm_id, point_id, subdivision_id, vmCashStorage_id, currency_id, amount_in, amount_out)
  values (dateadd(-2 day to current_timestamp), 1, 35, 73, 2, 1, 1, 1500, null);
insert into tbRegVMCash (docDt, firm_id, vm_id, point_id, subdivision_id, vmCashStorage_id, currency_id, amount_in, amount_out)
  values (dateadd(-1 day to current_timestamp), 1, 35, 73, 2, 1, 1, null, 1500);
insert into tbRegVMCash (docDt, firm_id, vm_id, point_id, subdivision_id, vmCashStorage_id, currency_id, amount_in, amount_out)
  values (dateadd(-1 day to current_timestamp), 1, 35, 73, 2, 3, 1, 2640, null);
insert into tbRegVMCash (docDt, firm_id, vm_id, point_id, subdivision_id, vmCashStorage_id, currency_id, amount_in, amount_out)
  values (dateadd(-6 day to current_timestamp), 2, 39, 74, 3, 3, 1, 1940, null);

-- The goods register of the demo sales: what every posted sale took out.
insert into tbTableRegister (table_id, register_id)
  select d.id, r.id from tbTable d, tbTable r where d.name = 'tbDocSale' and r.name = 'tbRegGoods';
insert into tbRegGoods (table_id, docId, docNo, docDt, firm_id, nomenclature_id, quantity_out, amount_out)
  select t.id, s.id, s.docNo, s.docDt, s.firm_id, l.nomenclature_id, l.quantity, l.amount
  from tbDocSale s join tbDocSaleDetail l on l.docSale_id = s.id, tbTable t
  where t.name = 'tbDocSale' and s.isActual = 1 and s.isDeleted = 0;
