-- The reference directories of the business: what points of sale are made
-- of (types, subdivisions of the firms), what the machine park is made of
-- (manufacturers, kinds, models with their EVA-DTS settings, event codes and
-- goods, container types), and the currencies, price types and goods types
-- they name. Tables made by earlier scripts get their keys into these here.

create table tbCurrency (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  name varchar(50) not null,
  longName varchar(200),
  code varchar(10)
);

create table tbPriceType (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  name varchar(100) not null,
  currency_id integer,
  ndsIncluded smallint default 1 not null,
  isPostingPriceType smallint default 0 not null,
  isControlPriceType smallint default 0 not null,
  constraint fk_tbPriceType_currency foreign key (currency_id) references tbCurrency (id)
);

-- Id 1 is the type of new goods items and the type machines are stocked with.
create table tbNomenclatureType (
  id integer not null primary key,
  name varchar(100) not null
);

create table tbPointType (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  name varchar(200) not null
);

create table tbSubdivision (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  name varchar(200) not null,
  firm_id integer,
  currency_id integer,
  priceType_id integer,
  coordinator1_employee_id integer,
  coordinator2_employee_id integer,
  note blob sub_type text,
  constraint fk_tbSubdivision_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbSubdivision_currency foreign key (currency_id) references tbCurrency (id),
  constraint fk_tbSubdivision_priceType foreign key (priceType_id) references tbPriceType (id),
  constraint fk_tbSubdivision_coordinator1 foreign key (coordinator1_employee_id) references tbEmployee (id),
  constraint fk_tbSubdivision_coordinator2 foreign key (coordinator2_employee_id) references tbEmployee (id)
);

create table tbManufacturer (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  name varchar(200) not null,
  -- the manufacturer's code in EVA-DTS audits and in the SAECO protocol
  eva_code varchar(50),
  saeco_code varchar(50)
);

-- Read-only: 1 drinks, 2 snacks, 3 combined; the machine card relies on the ids.
create table tbVMKind (
  id integer not null primary key,
  name varchar(100) not null
);

create table tbVMModel (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  name varchar(200) not null,
  manufacturer_id integer,
  vmKind_id integer,
  eva_code varchar(50),
  saeco_code varchar(50),
  -- minimum gross profit and amortisation per month
  min_profit numeric(15, 2),
  amortization numeric(15, 2),
  -- service time, minutes
  maintenance_time integer,
  user_numbering smallint default 0 not null,
  -- the audit processing script and the audit it is tried on
  auditScript blob sub_type text,
  sampleAudit blob sub_type text,
  drink_count integer,
  min_drink_cell integer,
  drink_prefix varchar(10),
  snack_shelf integer,
  snack_spiral integer,
  snack_prefix varchar(10),
  min_snack_cell integer,
  -- EVA-DTS price-list numbers by kind of sale
  eva_pricelist_normal integer,
  eva_pricelist_price1 integer,
  eva_pricelist_price2 integer,
  eva_pricelist_card integer,
  eva_pricelist_free integer,
  eva_pricelist_test integer,
  ignore_LA1 smallint default 0 not null,
  PA301_and_PA401_in_PA201 smallint default 0 not null,
  CA1002_not_in_CA307 smallint default 0 not null,
  ignore_EA205 smallint default 0 not null,
  use_EA101 smallint default 0 not null,
  picture_id integer,
  constraint fk_tbVMModel_manufacturer foreign key (manufacturer_id) references tbManufacturer (id),
  constraint fk_tbVMModel_vmKind foreign key (vmKind_id) references tbVMKind (id),
  constraint fk_tbVMModel_picture foreign key (picture_id) references tbPicture (id)
);

-- EVA-DTS event codes a model reports in its own way.
create table tbVMModelEvaEvent (
  id integer not null primary key,
  vmModel_id integer not null,
  name varchar(200) not null,
  code varchar(50) not null,
  definition varchar(1000),
  ignoreEvent smallint default 0 not null,
  constraint fk_tbVMModelEvaEvent_model foreign key (vmModel_id) references tbVMModel (id) on delete cascade
);

-- The goods a model is stocked with.
create table tbVMModelNomenclature (
  id integer not null primary key,
  vmModel_id integer not null,
  nomenclature_id integer not null,
  quantity numeric(15, 3) default 1 not null,
  constraint fk_tbVMModelNomenclature_model foreign key (vmModel_id) references tbVMModel (id) on delete cascade,
  constraint fk_tbVMModelNomenclature_nmk foreign key (nomenclature_id) references tbNomenclature (id)
);

create table tbContainerType (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  name varchar(200) not null,
  -- recipes of drinks in this container are in grams
  gram_receipt smallint default 0 not null
);

alter table tbNomenclature add constraint fk_tbNomenclature_type
  foreign key (nomenclatureType_id) references tbNomenclatureType (id);

alter table tbPoint add constraint fk_tbPoint_subdivision foreign key (subdivision_id) references tbSubdivision (id);
alter table tbPoint add constraint fk_tbPoint_priceType foreign key (priceType_id) references tbPriceType (id);
alter table tbPoint add constraint fk_tbPoint_pointType foreign key (pointType_id) references tbPointType (id);
alter table tbPoint add constraint fk_tbPoint_manager foreign key (manager_employee_id) references tbEmployee (id);
alter table tbPoint add constraint fk_tbPoint_op1 foreign key (operator1_employee_id) references tbEmployee (id);
alter table tbPoint add constraint fk_tbPoint_op1_1 foreign key (operator1_1_employee_id) references tbEmployee (id);
alter table tbPoint add constraint fk_tbPoint_op1_2 foreign key (operator1_2_employee_id) references tbEmployee (id);
alter table tbPoint add constraint fk_tbPoint_op1_3 foreign key (operator1_3_employee_id) references tbEmployee (id);
alter table tbPoint add constraint fk_tbPoint_op1_4 foreign key (operator1_4_employee_id) references tbEmployee (id);
alter table tbPoint add constraint fk_tbPoint_op1_5 foreign key (operator1_5_employee_id) references tbEmployee (id);
alter table tbPoint add constraint fk_tbPoint_op1_6 foreign key (operator1_6_employee_id) references tbEmployee (id);
alter table tbPoint add constraint fk_tbPoint_op1_7 foreign key (operator1_7_employee_id) references tbEmployee (id);
alter table tbPoint add constraint fk_tbPoint_op2 foreign key (operator2_employee_id) references tbEmployee (id);
alter table tbPoint add constraint fk_tbPoint_op2_1 foreign key (operator2_1_employee_id) references tbEmployee (id);
alter table tbPoint add constraint fk_tbPoint_op2_2 foreign key (operator2_2_employee_id) references tbEmployee (id);
alter table tbPoint add constraint fk_tbPoint_op2_3 foreign key (operator2_3_employee_id) references tbEmployee (id);
alter table tbPoint add constraint fk_tbPoint_op2_4 foreign key (operator2_4_employee_id) references tbEmployee (id);
alter table tbPoint add constraint fk_tbPoint_op2_5 foreign key (operator2_5_employee_id) references tbEmployee (id);
alter table tbPoint add constraint fk_tbPoint_op2_6 foreign key (operator2_6_employee_id) references tbEmployee (id);
alter table tbPoint add constraint fk_tbPoint_op2_7 foreign key (operator2_7_employee_id) references tbEmployee (id);
create index ix_tbPoint_subdivision on tbPoint (subdivision_id);

alter table tbVM add constraint fk_tbVM_vmModel foreign key (vmModel_id) references tbVMModel (id);
create index ix_tbVM_vmModel on tbVM (vmModel_id);

insert into tbNomenclatureType (id, name) values (1, 'Товар');
insert into tbVMKind (id, name) values (1, 'Напитки');
insert into tbVMKind (id, name) values (2, 'Снеки');
insert into tbVMKind (id, name) values (3, 'Комбинированный');

-- ---- Money: banks, accounts, taxation and VAT, cash desks, cash flows.

create table tbBank (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  isFolder smallint default 0 not null,
  parent_id integer,
  attachment_count integer default 0 not null,
  name varchar(200) not null,
  bik varchar(9),
  corrAccount varchar(20),
  town varchar(100),
  phones varchar(200),
  address varchar(1000),
  constraint fk_tbBank_parent foreign key (parent_id) references tbBank (id)
);

-- Read-only: the kinds of a bank account.
create table tbAccountType (
  id integer not null primary key,
  name varchar(100) not null
);

-- Accounts of counterparties (client_id set) and of the own firms (client_id null).
create table tbBankAccount (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  name varchar(200),
  client_id integer,
  firm_id integer,
  accountNumber varchar(20) not null,
  accountType_id integer,
  currency_id integer,
  bank_id integer,
  -- the bank of indirect settlements
  calc_bank_id integer,
  openDate date,
  closeDate date,
  isMain smallint default 0 not null,
  constraint fk_tbBankAccount_client foreign key (client_id) references tbClient (id),
  constraint fk_tbBankAccount_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbBankAccount_type foreign key (accountType_id) references tbAccountType (id),
  constraint fk_tbBankAccount_currency foreign key (currency_id) references tbCurrency (id),
  constraint fk_tbBankAccount_bank foreign key (bank_id) references tbBank (id),
  constraint fk_tbBankAccount_calcBank foreign key (calc_bank_id) references tbBank (id)
);
create index ix_tbBankAccount_firm on tbBankAccount (firm_id);
create index ix_tbBankAccount_client on tbBankAccount (client_id);

-- Systems of taxation, with the code a cash register knows each by.
create table tbTaxationMode (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  name varchar(200) not null,
  cashRegisterCode integer
);

create table tbNDSRate (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  name varchar(100) not null,
  percent numeric(5, 2) default 0 not null,
  cashRegisterCode integer
);

create table tbCash (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  firm_id integer,
  name varchar(200) not null,
  currency_id integer,
  constraint fk_tbCash_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbCash_currency foreign key (currency_id) references tbCurrency (id)
);

create table tbCashFlowType (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  name varchar(200) not null
);

-- Units a goods item is also counted in: coeff base units make one.
create table tbNomenclatureUnit (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  nomenclature_id integer not null,
  okei_id integer not null,
  coeff double precision default 1 not null,
  barcode varchar(50),
  constraint fk_tbNomenclatureUnit_nmk foreign key (nomenclature_id) references tbNomenclature (id) on delete cascade,
  constraint fk_tbNomenclatureUnit_okei foreign key (okei_id) references tbOKEI (id),
  constraint ck_tbNomenclatureUnit_coeff check (coeff > 0)
);
create index ix_tbNomenclatureUnit_nmk on tbNomenclatureUnit (nomenclature_id, okei_id);

-- The parts a kit of goods is made of, each counted in the component's base
-- unit or one of its additional units.
create table tbComponentPart (
  id integer not null primary key,
  nomenclature_id integer not null,
  cp_nomenclature_id integer not null,
  quantity double precision default 1 not null,
  okei_id integer,
  constraint fk_tbComponentPart_nmk foreign key (nomenclature_id) references tbNomenclature (id) on delete cascade,
  constraint fk_tbComponentPart_cp foreign key (cp_nomenclature_id) references tbNomenclature (id),
  constraint fk_tbComponentPart_okei foreign key (okei_id) references tbOKEI (id)
);
create index ix_tbComponentPart_nmk on tbComponentPart (nomenclature_id);

alter table tbNomenclature add constraint fk_tbNomenclature_ndsRate foreign key (ndsRate_id) references tbNDSRate (id);
alter table tbNomenclature add constraint fk_tbNomenclature_picture foreign key (picture_id) references tbPicture (id);

alter table tbFirm add constraint fk_tbFirm_taxationMode foreign key (taxationMode_id) references tbTaxationMode (id);
alter table tbFirm add constraint fk_tbFirm_ndsRate foreign key (default_ndsRate_id) references tbNDSRate (id);

insert into tbAccountType (id, name) values (1, 'Расчётный');
insert into tbAccountType (id, name) values (2, 'Валютный');
insert into tbAccountType (id, name) values (3, 'Депозитный');
