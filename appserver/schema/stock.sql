-- Goods receipts from suppliers: the header names who delivered to which
-- warehouse, under which contract, at which price type and currency; each
-- line carries a goods item in one of its units, the price and amount of
-- that unit in the document currency, the VAT contained in the amount and
-- the expiry date of the batch. The receipts' own windows come later; the
-- goods line rules of the client already edit these rows.

create table tbDocEntrance (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  isActual smallint default 1 not null,
  docNo varchar(20),
  docDate date,
  docDt timestamp not null,
  sys_user_id integer,
  firm_id integer,
  warehouse_id integer,
  client_id integer,
  contract_id integer,
  priceType_id integer,
  currency_id integer,
  currencyRate double precision,
  -- in the document currency, written when the document is posted
  amount numeric(15, 2) default 0 not null,
  note varchar(500),
  actError varchar(1000),
  constraint fk_tbDocEntrance_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbDocEntrance_warehouse foreign key (warehouse_id) references tbWarehouse (id),
  constraint fk_tbDocEntrance_client foreign key (client_id) references tbClient (id),
  constraint fk_tbDocEntrance_contract foreign key (contract_id) references tbContract (id),
  constraint fk_tbDocEntrance_priceType foreign key (priceType_id) references tbPriceType (id),
  constraint fk_tbDocEntrance_currency foreign key (currency_id) references tbCurrency (id)
);

create table tbDocEntranceDetail (
  id integer not null primary key,
  docEntrance_id integer not null,
  nomenclature_id integer,
  -- the expiry date of the batch; null when it has none
  keepingTime date,
  quantity double precision default 1,
  okei_id integer,
  -- base units in one unit of the line
  coeff double precision,
  price double precision,
  amount double precision,
  ndsRate_id integer,
  ndsAmount double precision,
  constraint fk_tbDocEntranceDetail_doc foreign key (docEntrance_id) references tbDocEntrance (id) on delete cascade,
  constraint fk_tbDocEntranceDetail_nmk foreign key (nomenclature_id) references tbNomenclature (id),
  constraint fk_tbDocEntranceDetail_okei foreign key (okei_id) references tbOKEI (id),
  constraint fk_tbDocEntranceDetail_nds foreign key (ndsRate_id) references tbNDSRate (id)
);
create index ix_tbDocEntranceDetail_doc on tbDocEntranceDetail (docEntrance_id);

insert into tbTable (name, caption, tableType_id) values ('tbDocEntrance', 'Поступления товаров', 3);
insert into tbTable (name, caption, tableType_id) values ('tbDocEntranceDetail', 'Поступления товаров: товары', 4);
