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
  fullName varchar(200),
  code varchar(10)
);

-- An own firm of the business: requisites, VAT defaults and the credentials
-- of outside payment and fiscal services, which the client only keeps. The
-- keys into the taxation and VAT directories are added by reference.sql.
create table tbFirm (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  name varchar(200) not null,
  fullName varchar(500),
  inn varchar(12),
  kpp varchar(9),
  ogrn varchar(15),
  okpo varchar(10),
  taxationMode_id integer,
  default_ndsRate_id integer,
  use_nomenclature_ndsRate smallint default 0 not null,
  generalManager varchar(200),
  generalManagerAppointment varchar(200),
  accountantGeneral varchar(200),
  legalAddress varchar(1000),
  physicalAddress varchar(1000),
  phones varchar(200),
  email varchar(200),
  webSite varchar(200),
  -- the consignor the firm sells for
  committent varchar(200),
  committent_phone varchar(100),
  committent_inn varchar(12),
  code varchar(50),
  vendista_token varchar(500),
  sbp_webmoney_pos_id varchar(100),
  sbp_webmoney_secret_key varchar(500),
  checkbox_login varchar(100),
  checkbox_password varchar(100),
  checkbox_license_key varchar(200),
  checkbox_use_test_server smallint default 0 not null
);

-- A counterparty: customers, suppliers, landlords and prospective customers
-- in one folder tree. The manager (employee_id) decides which limited users
-- see the client; its key into tbEmployee is added by reference.sql.
create table tbClient (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  parent_id integer,
  isFolder smallint default 0 not null,
  name varchar(200) not null,
  fullName varchar(500),
  -- null counts as 0: clients entered before the mark existed are real ones
  isProspective smallint,
  isPhysicalPerson smallint default 0 not null,
  employee_id integer,
  inn varchar(12),
  kpp varchar(9),
  okpo varchar(10),
  legalAddress varchar(1000),
  physicalAddress varchar(1000),
  email varchar(200),
  webSite varchar(200),
  phones varchar(200),
  business_hours varchar(200),
  note blob sub_type text,
  -- kept by the CRM side from the client's tasks; the card only shows them
  first_contact_dt timestamp,
  last_contact_dt timestamp,
  has_nds smallint default 0 not null,
  constraint fk_tbClient_parent foreign key (parent_id) references tbClient (id)
);

-- A contract fixes, per firm and client, the price type, the discount and
-- the currency of settlements. The keys into the directories of
-- reference.sql are added there.
create table tbContract (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  name varchar(200) not null,
  firm_id integer,
  client_id integer not null,
  contractType_id integer,
  contractDate date,
  -- valid until
  endDate date,
  reduction_id integer,
  currency_id integer,
  priceType_id integer,
  note blob sub_type text,
  constraint fk_tbContract_firm foreign key (firm_id) references tbFirm (id),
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
  fullName varchar(500),
  ndsRate_id integer,
  code varchar(50),
  -- the main supplier and the consignor whose goods are sold on commission
  client_id integer,
  committent_client_id integer,
  -- shelf life, days
  keeping_time integer,
  barcode varchar(50),
  -- goods subject to the state marking of goods
  isMarked smallint default 0 not null,
  picture_id integer,
  note blob sub_type text,
  constraint fk_tbNomenclature_parent foreign key (parent_id) references tbNomenclature (id),
  constraint fk_tbNomenclature_okei foreign key (base_okei_id) references tbOKEI (id),
  constraint fk_tbNomenclature_client foreign key (client_id) references tbClient (id),
  constraint fk_tbNomenclature_committent foreign key (committent_client_id) references tbClient (id)
);

-- A sale of goods and services to a client from a warehouse, usually against
-- a customer request (docRequest_id; its key is added by trade.sql, after the
-- request's table). amount is what the lines add up to, rounded to the
-- kopeck by the posting; primecost_amount what the goods cost.
create table tbDocSale (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  isActual smallint default 0 not null,
  -- given by the server's numerator when the card sends none
  docNo varchar(20),
  -- the day of docDt, kept by the server
  docDate date,
  docDt timestamp not null,
  sys_user_id integer,
  firm_id integer,
  client_id integer,
  contract_id integer,
  warehouse_id integer,
  priceType_id integer,
  reduction_id integer,
  docRequest_id integer,
  outgoingDocStatus_id integer,
  amount numeric(15, 2) default 0 not null,
  primecost_amount double precision,
  -- the key into tbCurrency is added by reference.sql
  currency_id integer,
  currencyRate double precision default 1 not null,
  note varchar(500),
  -- why the server could not post the document; empty when it could
  actError varchar(1000),
  constraint fk_tbDocSale_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbDocSale_client foreign key (client_id) references tbClient (id),
  constraint fk_tbDocSale_contract foreign key (contract_id) references tbContract (id)
);
create index ix_tbDocSale_request on tbDocSale (docRequest_id);

-- The numbers of a line are double precision: the amount is quantity ×
-- price unrounded, and a rounding column would give the card another line
-- on reload than the one it saved.
create table tbDocSaleDetail (
  id integer not null primary key,
  docSale_id integer not null,
  nomenclature_id integer not null,
  keepingTime date,
  quantity double precision default 1 not null,
  okei_id integer,
  coeff double precision default 1 not null,
  price_non_reduced double precision,
  price double precision default 0 not null,
  amount double precision default 0 not null,
  ndsRate_id integer,
  ndsAmount double precision,
  serialNumber varchar(100),
  -- what the goods of the line cost, written by the posting
  primecost_amount double precision,
  constraint fk_tbDocSaleDetail_doc foreign key (docSale_id) references tbDocSale (id) on delete cascade,
  constraint fk_tbDocSaleDetail_nomenclature foreign key (nomenclature_id) references tbNomenclature (id),
  constraint fk_tbDocSaleDetail_okei foreign key (okei_id) references tbOKEI (id)
);
create index ix_tbDocSaleDetail_doc on tbDocSaleDetail (docSale_id);

-- The sale's posting rule is in trade.sql, beside the registers it moves.

