-- Directories and the sale document that lists, cards and grid filters are
-- tried on: goods and clients are folder trees (isFolder, parent_id), units,
-- firms and contracts are flat, and a sale has its goods lines.
--
-- This script runs before core.sql, so nothing here refers to the core
-- tables.

create table tbOKEI (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  name varchar(50) not null,
  code varchar(10)
);

create table tbFirm (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  name varchar(200) not null,
  inn varchar(12)
);

create table tbClient (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  parent_id integer,
  isFolder smallint default 0 not null,
  name varchar(200) not null,
  inn varchar(12),
  employee_id integer,
  constraint fk_tbClient_parent foreign key (parent_id) references tbClient (id)
);

create table tbContract (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  client_id integer not null,
  name varchar(200) not null,
  constraint fk_tbContract_client foreign key (client_id) references tbClient (id)
);

create table tbNomenclature (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  parent_id integer,
  isFolder smallint default 0 not null,
  name varchar(200) not null,
  marking varchar(50),
  -- the goods type; 1, the default of new goods, is what machines are stocked with
  nomenclatureType_id integer default 1,
  base_okei_id integer,
  base_weight double precision,
  constraint fk_tbNomenclature_parent foreign key (parent_id) references tbNomenclature (id),
  constraint fk_tbNomenclature_okei foreign key (base_okei_id) references tbOKEI (id)
);

create table tbDocSale (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  isActual smallint default 0 not null,
  docNo varchar(20) not null,
  docDate date not null,
  docDt timestamp not null,
  firm_id integer,
  client_id integer,
  contract_id integer,
  amount numeric(15, 2) default 0 not null,
  currencyRate double precision default 1 not null,
  note varchar(500),
  -- why the server could not post the document; empty when it could
  actError varchar(1000),
  constraint fk_tbDocSale_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbDocSale_client foreign key (client_id) references tbClient (id),
  constraint fk_tbDocSale_contract foreign key (contract_id) references tbContract (id)
);

create table tbDocSaleDetail (
  id integer not null primary key,
  docSale_id integer not null,
  nomenclature_id integer not null,
  okei_id integer,
  quantity numeric(15, 3) default 1 not null,
  coeff double precision default 1 not null,
  price numeric(15, 2) default 0 not null,
  amount numeric(15, 2) default 0 not null,
  keepingTime date,
  constraint fk_tbDocSaleDetail_doc foreign key (docSale_id) references tbDocSale (id) on delete cascade,
  constraint fk_tbDocSaleDetail_nomenclature foreign key (nomenclature_id) references tbNomenclature (id),
  constraint fk_tbDocSaleDetail_okei foreign key (okei_id) references tbOKEI (id)
);
