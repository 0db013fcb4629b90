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

-- Goods moved by documents, one row per movement, owned by the document
-- (table_id, docId) and dated with it. Every register of documents has the
-- same shape: the owner columns table_id, docId, docNo and docDt, resources
-- as pairs of columns X_in and X_out, and every other column but id a
-- dimension; the database roll-up condenses movements by that rule.
create table tbRegGoods (
  id integer not null primary key,
  table_id integer not null,
  docId integer not null,
  docNo varchar(50),
  docDt timestamp not null,
  firm_id integer,
  nomenclature_id integer not null,
  quantity_in numeric(15, 3) default 0 not null,
  quantity_out numeric(15, 3) default 0 not null,
  amount_in numeric(15, 2) default 0 not null,
  amount_out numeric(15, 2) default 0 not null,
  constraint fk_tbRegGoods_table foreign key (table_id) references tbTable (id),
  constraint fk_tbRegGoods_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbRegGoods_nomenclature foreign key (nomenclature_id) references tbNomenclature (id)
);
create index ix_tbRegGoods_owner on tbRegGoods (table_id, docId);
create index ix_tbRegGoods_dt on tbRegGoods (docDt);

insert into tbTable (name, caption, tableType_id) values ('tbRegGoods', 'Регистр товаров', 4);
