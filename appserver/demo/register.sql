-- Retail prices (price type 1) and the wholesale prices (type 2) of a few
-- goods, one of them stated in dollars (currency 2), one per pack of 24, and
-- the rates of the dollar and the euro.

update tbTable set caption = 'Цены номенклатуры', tableType_id = 4 where name = 'tbNomenclaturePrice';
update tbTable set caption = 'Курсы валют', tableType_id = 4 where name = 'tbCurrencyRate';

insert into tbNomenclaturePrice (nomenclature_id, priceType_id, okei_id, dt, currency_id, price)
  values (10, 1, 1, zxDemoDay(-149), 1, 45);
insert into tbNomenclaturePrice (nomenclature_id, priceType_id, okei_id, dt, currency_id, price)
  values (10, 1, 1, zxDemoDay(-90), 1, 50);
insert into tbNomenclaturePrice (nomenclature_id, priceType_id, okei_id, dt, currency_id, price)
  values (10, 2, 1, zxDemoDay(-149), 2, 0.4);
insert into tbNomenclaturePrice (nomenclature_id, priceType_id, okei_id, dt, currency_id, price)
  values (11, 1, 1, zxDemoDay(-149), 1, 30);
insert into tbNomenclaturePrice (nomenclature_id, priceType_id, okei_id, dt, currency_id, price)
  values (12, 1, 1, zxDemoDay(-104), 1, 40);
insert into tbNomenclaturePrice (nomenclature_id, priceType_id, okei_id, dt, currency_id, price)
  values (17, 1, 2, zxDemoDay(-149), 1, 1200);
insert into tbNomenclaturePrice (nomenclature_id, priceType_id, okei_id, dt, currency_id, price)
  values (6037, 1, 1, zxDemoDay(-149), 1, 40);

-- A pack of 24 bottles of water, priced per pack.
insert into tbNomenclaturePrice (nomenclature_id, priceType_id, okei_id, dt, currency_id, price)
  values (12, 2, 4, zxDemoDay(-118), 1, 600);

-- Tea has a history in both price types over three dates, the last of them
-- today, the wholesale one in dollars.
insert into tbNomenclaturePrice (nomenclature_id, priceType_id, okei_id, dt, currency_id, price)
  values (11, 1, 1, zxDemoDay(-59), 1, 32);
insert into tbNomenclaturePrice (nomenclature_id, priceType_id, okei_id, dt, currency_id, price)
  values (11, 1, 1, zxDemoDay(0), 1, 35);
insert into tbNomenclaturePrice (nomenclature_id, priceType_id, okei_id, dt, currency_id, price)
  values (11, 2, 1, zxDemoDay(-149), 2, 0.25);
insert into tbNomenclaturePrice (nomenclature_id, priceType_id, okei_id, dt, currency_id, price)
  values (11, 2, 1, zxDemoDay(-59), 2, 0.28);
insert into tbNomenclaturePrice (nomenclature_id, priceType_id, okei_id, dt, currency_id, price)
  values (11, 2, 1, zxDemoDay(0), 2, 0.3);

insert into tbCurrencyRate (currency_id, dt, rate) values (1, zxDemoDay(-9281), 1);
insert into tbCurrencyRate (currency_id, dt, rate) values (2, zxDemoDay(-149), 101.68);
insert into tbCurrencyRate (currency_id, dt, rate) values (2, zxDemoDay(-90), 88.3);
-- The euro has a rate announced for a day still to come: the rate valid now
-- is not the latest one.
insert into tbCurrencyRate (currency_id, dt, rate) values (3, zxDemoDay(-149), 106.1);
insert into tbCurrencyRate (currency_id, dt, rate) values (3, zxDemoDay(-10), 92.4);
insert into tbCurrencyRate (currency_id, dt, rate) values (3, zxDemoDay(26879), 150);

