-- Prices of goods by price type and currency rates, both as histories: a
-- row holds from its dt on until a later row of the same goods item and
-- price type (or currency) takes over. Registers value their movements by
-- the last price and rate on or before a date.
--
-- The currency and price type directories are made by reference.sql.

create table tbNomenclaturePrice (
  id integer not null primary key,
  nomenclature_id integer not null,
  priceType_id integer not null,
  okei_id integer,
  dt timestamp not null,
  currency_id integer,
  price numeric(15, 4) default 0 not null,
  constraint fk_tbNomenclaturePrice_nmk foreign key (nomenclature_id) references tbNomenclature (id) on delete cascade,
  constraint fk_tbNomenclaturePrice_okei foreign key (okei_id) references tbOKEI (id),
  constraint fk_tbNmkPrice_priceType foreign key (priceType_id) references tbPriceType (id),
  constraint fk_tbNmkPrice_currency foreign key (currency_id) references tbCurrency (id)
);
create index ix_tbNomenclaturePrice_last on tbNomenclaturePrice (nomenclature_id, priceType_id, dt);

-- Every price query divides by a rate: none may be zero or negative.
create table tbCurrencyRate (
  id integer not null primary key,
  currency_id integer not null,
  dt timestamp not null,
  rate double precision not null,
  constraint fk_tbCurrencyRate_currency foreign key (currency_id) references tbCurrency (id) on delete cascade,
  constraint ck_tbCurrencyRate_rate check (rate > 0)
);
create index ix_tbCurrencyRate_last on tbCurrencyRate (currency_id, dt);
