-- Confectionery bought from a wholesaler: a folder tree three levels deep
-- (30 Кондитерские изделия > 31 Шоколад > 32 Батончики), bars sold by the
-- piece, in packs of 24 and by weight, prices in roubles and dollars over
-- three dates, and a supply contract that fixes currency and price type.
insert into tbNomenclature (id, parent_id, isFolder, name) values (30, null, 1, 'Кондитерские изделия');
insert into tbNomenclature (id, parent_id, isFolder, name) values (31, 30, 1, 'Шоколад');
insert into tbNomenclature (id, parent_id, isFolder, name) values (32, 31, 1, 'Батончики');
insert into tbNomenclature (id, parent_id, isFolder, name, marking, base_okei_id, base_weight, ndsRate_id, barcode)
  values (33, 32, 0, 'Батончик шоколадный 50 г', 'BR-50', 1, 0.05, 3, '4600000000330');
insert into tbNomenclature (id, parent_id, isFolder, name, marking, base_okei_id, base_weight, ndsRate_id, barcode)
  values (34, 32, 0, 'Батончик ореховый 40 г', 'BR-40', 1, 0.04, 2, '4600000000347');
insert into tbNomenclature (id, parent_id, isFolder, name, marking, base_okei_id, base_weight, ndsRate_id, barcode)
  values (35, 31, 0, 'Шоколад плиточный 100 г', 'CH-100', 1, 0.1, 3, '4600000000354');
-- Sold loose and never given a unit: its lines get none.
insert into tbNomenclature (id, parent_id, isFolder, name, marking, base_okei_id, ndsRate_id)
  values (36, 30, 0, 'Драже весовое', 'DR-00', null, null);

insert into tbNomenclatureUnit (nomenclature_id, okei_id, coeff, barcode) values (33, 4, 24, '4600000000331');
insert into tbNomenclatureUnit (nomenclature_id, okei_id, coeff) values (33, 2, 20);
insert into tbNomenclatureUnit (nomenclature_id, okei_id, coeff, barcode) values (34, 4, 24, '4600000000348');

insert into tbNomenclaturePrice (nomenclature_id, priceType_id, okei_id, dt, currency_id, price)
  values (33, 1, 1, zxDemoDay(-149), 1, 48);
insert into tbNomenclaturePrice (nomenclature_id, priceType_id, okei_id, dt, currency_id, price)
  values (33, 1, 1, zxDemoDay(-59), 1, 52);
insert into tbNomenclaturePrice (nomenclature_id, priceType_id, okei_id, dt, currency_id, price)
  values (33, 1, 1, zxDemoDay(32), 1, 55);
insert into tbNomenclaturePrice (nomenclature_id, priceType_id, okei_id, dt, currency_id, price)
  values (33, 2, 1, zxDemoDay(-149), 2, 0.5);
insert into tbNomenclaturePrice (nomenclature_id, priceType_id, okei_id, dt, currency_id, price)
  values (33, 2, 1, zxDemoDay(-59), 2, 0.55);
insert into tbNomenclaturePrice (nomenclature_id, priceType_id, okei_id, dt, currency_id, price)
  values (33, 2, 1, zxDemoDay(32), 2, 0.6);
-- Nut bars are priced by the pack.
insert into tbNomenclaturePrice (nomenclature_id, priceType_id, okei_id, dt, currency_id, price)
  values (34, 1, 4, zxDemoDay(-149), 1, 960);
insert into tbNomenclaturePrice (nomenclature_id, priceType_id, okei_id, dt, currency_id, price)
  values (35, 1, 1, zxDemoDay(-149), 1, 120);

insert into tbContract (id, client_id, firm_id, name, currency_id, priceType_id)
  values (21, 5, 1, 'Договор поставки 12/2025', 2, 2);
insert into tbContract (id, client_id, firm_id, name, currency_id, priceType_id)
  values (22, 5, 1, 'Договор поставки в рублях', 1, 1);

insert into tbDocEntrance (id, isActual, docNo, docDate, docDt, firm_id, warehouse_id, client_id, contract_id,
    priceType_id, currency_id, currencyRate, amount, note)
  values (1, 1, 'П-001', zxDemoDay(-50), zxDemoAt(-50, time '09:30:00'), 1, 1, 5, 21, 2, 2, 88.3, 26.4, 'Первая поставка');
insert into tbDocEntranceDetail (docEntrance_id, nomenclature_id, quantity, okei_id, coeff, price, amount, ndsRate_id,
    ndsAmount, keepingTime)
  values (1, 33, 2, 4, 24, 13.2, 26.4, 3, 4.4, zxDemoDay(124));
-- The receipt was entered on its day; this script only writes it after the
-- later documents of the other scripts. The demo's one late entry stays the
-- sale entered after the later ones, so the break its insertion marked goes.
delete from tbPostingBreak where breakDt = zxDemoAt(-50, time '09:30:00');
