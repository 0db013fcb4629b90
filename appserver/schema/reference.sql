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
  -- a shop rather than a machine: its cells hold goods on shelves
  isMinimarket smallint default 0 not null,
  PA301_and_PA401_in_PA201 smallint default 0 not null,
  CA1002_not_in_CA307 smallint default 0 not null,
  ignore_EA205 smallint default 0 not null,
  use_EA101 smallint default 0 not null,
  -- a machine built on a Carimali brewer, whose commands differ
  isCarimali smallint default 0 not null,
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
alter table tbVM add constraint fk_tbVM_priceType foreign key (priceType_id) references tbPriceType (id);
alter table tbRegVMCash add constraint fk_tbRegVMCash_subdivision foreign key (subdivision_id) references tbSubdivision (id);
alter table tbRegVMCash add constraint fk_tbRegVMCash_currency foreign key (currency_id) references tbCurrency (id);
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

set term ^ ;

-- A machine's card has no row for its name: a machine made there is named
-- after its model and serial number, as people tell machines apart.
create or alter trigger tbVM_defaultName for tbVM
active before insert position 0
as
begin
  if (trim(coalesce(new.name, '')) = '') then
    new.name = trim(coalesce((select name from tbVMModel where id = new.vmModel_id), '') || ' ' ||
                    coalesce(new.serialNumber, ''));
  if (new.name = '') then
    new.name = 'ТА ' || new.id;
end^

set term ; ^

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

-- The code is one bit of a register's taxation mask, so the systems come
-- with the database and are not edited.
insert into tbTaxationMode (id, name, cashRegisterCode) values (1, 'Общая', 1);
insert into tbTaxationMode (id, name, cashRegisterCode) values (2, 'Упрощённая (доходы)', 2);
insert into tbTaxationMode (id, name, cashRegisterCode) values (3, 'Упрощённая (доходы минус расходы)', 4);
insert into tbTaxationMode (id, name, cashRegisterCode) values (5, 'Единый налог на вменённый доход', 8);
insert into tbTaxationMode (id, name, cashRegisterCode) values (6, 'Единый сельскохозяйственный налог', 16);
insert into tbTaxationMode (id, name, cashRegisterCode) values (4, 'Патентная', 32);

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
  attachment_count integer default 0 not null,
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
alter table tbDocSale add constraint fk_tbDocSale_currency foreign key (currency_id) references tbCurrency (id);

-- One row per document of every document table (tbTable.tableType_id = 3),
-- keyed "<table id>-<document id>". The server keeps it with triggers it
-- builds on each document table from the columns the table has; clients
-- only read it.
create table tbDocJourn (
  id varchar(40) not null primary key,
  table_id integer not null,
  docId integer not null,
  docNo varchar(50),
  docDt timestamp,
  firm_id integer,
  client_id integer,
  amount numeric(18, 2),
  currency_id integer,
  note varchar(1000),
  isActual smallint default 0 not null,
  isDeleted integer default 0 not null,
  -- 1 when the last posting left errors in the document's actError
  hasActError smallint default 0 not null,
  -- 2: rolled up by a database roll-up
  sys_furl smallint default 0 not null,
  -- who created the document, when, and when it was last saved
  sys_user_id integer,
  sys_ins timestamp,
  postingDt timestamp,
  constraint fk_tbDocJourn_table foreign key (table_id) references tbTable (id),
  constraint fk_tbDocJourn_firm foreign key (firm_id) references tbFirm (id) on delete set null,
  constraint fk_tbDocJourn_client foreign key (client_id) references tbClient (id) on delete set null,
  constraint fk_tbDocJourn_currency foreign key (currency_id) references tbCurrency (id) on delete set null,
  constraint fk_tbDocJourn_user foreign key (sys_user_id) references tbUser (id) on delete set null
);
create index ix_tbDocJourn_docDt on tbDocJourn (docDt);

-- Dates from which documents were posted out of order: a posted document
-- saved while a later one was already posted. The break is the earliest row;
-- rows are only added (never updated), so saves running side by side do not
-- stand in each other's way, and a reposting that covers them removes them.
create table tbPostingBreak (
  id integer not null primary key,
  breakDt timestamp not null,
  sys_ins timestamp default current_timestamp not null
);

insert into tbTable (name, caption, tableType_id) values ('tbDocJourn', 'Журнал документов', 8);
insert into tbTable (name, caption, tableType_id) values ('tbPostingBreak', 'Нарушения последовательности проведения', 4);
-- The sale is a document in every database.
insert into tbTable (name, caption, tableType_id) values ('tbDocSale', 'Реализация товаров и услуг', 3);

set term ^ ;

-- Posts one document by its table's rule, the procedure <table>_post
-- (doc_id, actual) returning actError, and stores what the rule found in the
-- document's actError: null when it found nothing or the document is not
-- posted. A document marked deleted is no more posted than an unposted one:
-- its rule gets actual = 0 and takes its movements out of the registers, and
-- when the mark is taken off, the next posting puts them back. A table
-- without a rule is left as it is: it posts by triggers of its own, if at
-- all.
create or alter procedure ZX_POST_DOCUMENT (table_id integer, doc_id integer)
as
  declare rel varchar(63);
  declare quoted varchar(70);
  declare proc varchar(63);
  declare actual smallint;
  declare deleted integer;
  declare err varchar(4000);
  declare ctx integer;
begin
  select first 1 trim(r.rdb$relation_name)
    from tbTable t
    join rdb$relations r on r.rdb$relation_name = t.name or r.rdb$relation_name = upper(t.name)
    where t.id = :table_id
    into :rel;
  if (rel is null or doc_id is null) then
    exit;
  quoted = '"' || replace(rel, '"', '""') || '"';
  if (exists(select 1 from rdb$relation_fields where rdb$relation_name = :rel and rdb$field_name = 'ISACTUAL')) then
    execute statement ('select isActual from ' || quoted || ' where id = ?') (doc_id) into :actual;
  else
    execute statement ('select 1 from ' || quoted || ' where id = ?') (doc_id) into :actual;
  if (actual is null) then
    exit;
  if (exists(select 1 from rdb$relation_fields where rdb$relation_name = :rel and rdb$field_name = 'ISDELETED')) then
  begin
    execute statement ('select isDeleted from ' || quoted || ' where id = ?') (doc_id) into :deleted;
    if (coalesce(deleted, 0) <> 0) then
      actual = 0;
  end
  select first 1 trim(p.rdb$procedure_name) from rdb$procedures p
    where p.rdb$procedure_name = :rel || '_POST'
    into :proc;
  if (proc is null) then
    exit;
  -- What the rule writes into the document (totals, errors) is no save of
  -- it: the journal triggers keep its saving time and the posting order.
  ctx = rdb$set_context('USER_TRANSACTION', 'ZX_POSTING_RULE', '1');
  execute statement ('execute procedure "' || replace(proc, '"', '""') || '" (?, ?)') (doc_id, actual) into :err;
  if (actual = 0 or err = '') then
    err = null;
  if (exists(select 1 from rdb$relation_fields where rdb$relation_name = :rel and rdb$field_name = 'ACTERROR')) then
    execute statement ('update ' || quoted || ' set actError = ? where id = ? and actError is distinct from ?')
      (err, doc_id, err);
  ctx = rdb$set_context('USER_TRANSACTION', 'ZX_POSTING_RULE', null);
  when any do
  begin
    ctx = rdb$set_context('USER_TRANSACTION', 'ZX_POSTING_RULE', null);
    exception;
  end
end^

-- Called by the journal triggers when a document is saved or deleted: dt is
-- the earliest date at which the save changed a posted document (its date
-- before or after the save), null when it changed none. When a posted
-- document of a later date exists, the posting sequence is broken from dt.
-- A reposting marks its transaction (ZX_REPOSTING) and breaks nothing.
create or alter procedure ZX_POSTING_SAVED (journal_id varchar(40), dt timestamp)
as
begin
  if (dt is null or rdb$get_context('USER_TRANSACTION', 'ZX_REPOSTING') is not null) then
    exit;
  if (exists(select 1 from tbDocJourn where docDt > :dt and isActual = 1 and id <> :journal_id)
      and not exists(select 1 from tbPostingBreak where breakDt <= :dt)) then
    insert into tbPostingBreak (breakDt) values (:dt);
end^

set term ; ^

insert into tbAccountType (id, name) values (1, 'Расчётный');
insert into tbAccountType (id, name) values (2, 'Валютный');
insert into tbAccountType (id, name) values (3, 'Депозитный');

-- ---- Counterparties: contract types, discounts, contact persons, CRM tasks
-- and the settlement register the debts are read from.

-- Read-only: the kinds of a contract; an unnamed contract takes its kind's name.
create table tbContractType (
  id integer not null primary key,
  name varchar(200) not null
);

create table tbReduction (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  name varchar(200) not null,
  percent numeric(5, 2) default 0 not null
);

alter table tbClient add constraint fk_tbClient_employee foreign key (employee_id) references tbEmployee (id);
alter table tbContract add constraint fk_tbContract_contractType foreign key (contractType_id) references tbContractType (id);
alter table tbContract add constraint fk_tbContract_reduction foreign key (reduction_id) references tbReduction (id);
alter table tbContract add constraint fk_tbContract_currency foreign key (currency_id) references tbCurrency (id);
alter table tbContract add constraint fk_tbContract_priceType foreign key (priceType_id) references tbPriceType (id);

create table tbContactPerson (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  name varchar(200) not null,
  client_id integer not null,
  -- the job title as the client calls it
  appointment varchar(200),
  phone varchar(100),
  mobilePhone varchar(100),
  email varchar(200),
  dateOfBirth date,
  note blob sub_type text,
  isMain smallint default 0 not null,
  constraint fk_tbContactPerson_client foreign key (client_id) references tbClient (id)
);

-- Groups of task types; the type card chooses one.
create table tbCRMTaskCategory (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  name varchar(200) not null
);

create table tbCrmTaskType (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  name varchar(200) not null,
  hasDeadline smallint default 0 not null,
  hasDuration smallint default 0 not null,
  hasClient smallint default 0 not null,
  isUninterrupted smallint default 0 not null,
  -- the type's icon, at most 16 x 16 points (the type card refuses larger)
  img blob sub_type binary,
  crmTaskCategory_id integer,
  constraint fk_tbCrmTaskType_category foreign key (crmTaskCategory_id) references tbCRMTaskCategory (id)
);

-- The standard wordings of a type that the task card offers for the task's
-- text (aims) and for its result.
create table tbCRMTaskAim (
  id integer not null primary key,
  crmTaskType_id integer not null,
  name varchar(500) not null,
  isDeleted integer default 0 not null,
  constraint fk_tbCRMTaskAim_type foreign key (crmTaskType_id) references tbCrmTaskType (id) on delete cascade
);
create index ix_tbCRMTaskAim_type on tbCRMTaskAim (crmTaskType_id);

create table tbCRMTaskResult (
  id integer not null primary key,
  crmTaskType_id integer not null,
  name varchar(500) not null,
  isDeleted integer default 0 not null,
  constraint fk_tbCRMTaskResult_type foreign key (crmTaskType_id) references tbCrmTaskType (id) on delete cascade
);
create index ix_tbCRMTaskResult_type on tbCRMTaskResult (crmTaskType_id);

-- Read-only: the card's status cascades rely on the ids.
create table tbCrmTaskStatus (
  id integer not null primary key,
  name varchar(100) not null
);

-- Units of a task's planned and real duration; the card's time rules rely
-- on the ids.
create table tbPeriod (
  id integer not null primary key,
  name varchar(20) not null
);

-- A task of an employee, optionally about a client and one of its contact
-- persons, with a planned and a real period. Times of day are texts hh:mm
-- beside their dates, as the task card edits them.
create table tbCRMTask (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  ins_dt timestamp default current_timestamp not null,
  name varchar(200),
  crmTaskType_id integer,
  isPrivate smallint default 0 not null,
  task_descr blob sub_type text,
  deadline date,
  author_employee_id integer,
  exec_employee_id integer,
  crmTaskStatus_id integer default 1,
  client_id integer,
  contactPerson_id integer,
  initiatorIsClient smallint default 0 not null,
  planned_start_dt date,
  planned_start_tm varchar(5),
  planned_duration double precision,
  planned_period_id integer,
  planned_end_dt date,
  planned_end_tm varchar(5),
  zx_reminding smallint,
  mail_reminding smallint,
  sms_reminding smallint,
  zx_reminding_shift integer,
  mail_reminding_shift integer,
  sms_reminding_shift integer,
  real_start_dt date,
  real_start_tm varchar(5),
  real_duration double precision,
  real_period_id integer,
  -- a timestamp like ins_dt: the client card reads coalesce(real_end_dt, ins_dt),
  -- and Firebird will not coalesce a date with a timestamp
  real_end_dt timestamp,
  real_end_tm varchar(5),
  exec_percent integer,
  exec_note blob sub_type text,
  -- The reminder query casts the times of every user's tasks: one text that
  -- is no time, written by another program, would stop them all.
  constraint ck_tbCRMTask_times check (
    (planned_start_tm is null or planned_start_tm similar to '([01][0-9]|2[0-3]):[0-5][0-9]')
    and (planned_end_tm is null or planned_end_tm similar to '([01][0-9]|2[0-3]):[0-5][0-9]')
    and (real_start_tm is null or real_start_tm similar to '([01][0-9]|2[0-3]):[0-5][0-9]')
    and (real_end_tm is null or real_end_tm similar to '([01][0-9]|2[0-3]):[0-5][0-9]')),
  constraint fk_tbCRMTask_planned_period foreign key (planned_period_id) references tbPeriod (id),
  constraint fk_tbCRMTask_real_period foreign key (real_period_id) references tbPeriod (id),
  constraint fk_tbCRMTask_type foreign key (crmTaskType_id) references tbCrmTaskType (id),
  constraint fk_tbCRMTask_author foreign key (author_employee_id) references tbEmployee (id),
  constraint fk_tbCRMTask_exec foreign key (exec_employee_id) references tbEmployee (id),
  constraint fk_tbCRMTask_status foreign key (crmTaskStatus_id) references tbCrmTaskStatus (id),
  constraint fk_tbCRMTask_client foreign key (client_id) references tbClient (id),
  constraint fk_tbCRMTask_contactPerson foreign key (contactPerson_id) references tbContactPerson (id)
);
-- The task list and the client card read a period of creation.
create index ix_tbCRMTask_ins_dt on tbCRMTask (ins_dt);

-- The e-mail reminders the server queued: one per task and reminder time,
-- so a task whose planned start moves later is reminded again, and one that
-- stays is not mailed twice.
create table tbCrmTaskMailReminding (
  id integer not null primary key,
  crmTask_id integer not null,
  reminding_tm timestamp not null,
  mailMessage_id integer,
  constraint fk_tbCrmTaskMailReminding_task foreign key (crmTask_id) references tbCRMTask (id) on delete cascade,
  constraint uq_tbCrmTaskMailReminding unique (crmTask_id, reminding_tm)
);

-- The on-screen reminders shown: one row per reminder, under the login as
-- the user entered it and the computer's MAC address, so that each computer
-- shows a reminder once. The time is the server's, whatever the client sends:
-- the reminder query compares it with the reminder time.
create table tbCrmTaskReminding (
  id integer not null primary key,
  crmTask_id integer not null,
  login varchar(50),
  mac_address varchar(20),
  ins_dt timestamp default current_timestamp not null,
  constraint fk_tbCrmTaskReminding_task foreign key (crmTask_id) references tbCRMTask (id) on delete cascade
);
create index ix_tbCrmTaskReminding_task on tbCrmTaskReminding (crmTask_id);

set term ^ ;
create trigger tbCrmTaskReminding_stamp for tbCrmTaskReminding active before insert or update position 10
as
begin
  if (inserting) then
    new.ins_dt = current_timestamp;
  else
    new.ins_dt = old.ins_dt;
end^
set term ; ^

-- Every user's reminder thread asks for the tasks its employee executes
-- from yesterday on.
create index ix_tbCRMTask_exec_start on tbCRMTask (exec_employee_id, planned_start_dt);

-- Settlements with counterparties, one row per movement, owned by the
-- document that made it (table_id, docId) in the shape of every register of
-- documents, so that a roll-up condenses it: what the client owes grows by
-- amount_in and shrinks by amount_out, in the contract's currency,
-- currencyRate turning it into roubles. Written by the posting of sales and
-- money documents; clients only read it.
create table tbRegClient (
  id integer not null primary key,
  table_id integer not null,
  docId integer not null,
  docNo varchar(50),
  docDt timestamp not null,
  -- the date the drill-down shows when it is not docDt
  docDt_ timestamp,
  firm_id integer,
  client_id integer not null,
  -- the client's folder, for totals by group
  parent_client_id integer,
  contract_id integer,
  contractType_id integer,
  currency_id integer,
  currencyRate double precision default 1 not null,
  amount_in numeric(15, 2) default 0 not null,
  amount_out numeric(15, 2) default 0 not null,
  constraint fk_tbRegClient_table foreign key (table_id) references tbTable (id),
  constraint fk_tbRegClient_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbRegClient_client foreign key (client_id) references tbClient (id),
  constraint fk_tbRegClient_contract foreign key (contract_id) references tbContract (id),
  constraint fk_tbRegClient_currency foreign key (currency_id) references tbCurrency (id)
);
create index ix_tbRegClient_owner on tbRegClient (table_id, docId);
create index ix_tbRegClient_client on tbRegClient (client_id, docDt);
create index ix_tbRegClient_contract on tbRegClient (contract_id, docDt);
insert into tbTable (name, caption, tableType_id) values ('tbRegClient', 'Взаиморасчёты с контрагентами', 4);

insert into tbCrmTaskStatus (id, name) values (1, 'Создана');
insert into tbCrmTaskStatus (id, name) values (2, 'Запланирована');
insert into tbCrmTaskStatus (id, name) values (3, 'Выполняется');
insert into tbCrmTaskStatus (id, name) values (4, 'Отменена');
insert into tbCrmTaskStatus (id, name) values (5, 'Приостановлена');
insert into tbCrmTaskStatus (id, name) values (6, 'Выполнена');

insert into tbPeriod (id, name) values (1, 'мин.');
insert into tbPeriod (id, name) values (2, 'ч.');
insert into tbPeriod (id, name) values (3, 'д.');
insert into tbPeriod (id, name) values (4, 'нед.');
insert into tbPeriod (id, name) values (5, 'мес.');

-- ---- Staff: job titles, warehouses, the calendar of working days and the
-- leave of employees.

create table tbAppointment (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  name varchar(200) not null
);

alter table tbEmployee add constraint fk_tbEmployee_appointment foreign key (appointment_id) references tbAppointment (id);

create table tbWarehouse (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  name varchar(200) not null,
  phones varchar(200),
  business_hours varchar(200),
  address varchar(1000)
);
alter table tbVM add constraint fk_tbVM_warehouse foreign key (warehouse_id) references tbWarehouse (id);

-- One row per calendar day that someone looked at; a day without a row is
-- taken as working from Monday to Friday.
create table tbWorkday (
  id integer not null primary key,
  dt date not null,
  isWorkday smallint default 1 not null,
  constraint uq_tbWorkday_dt unique (dt)
);

-- Read-only for the client.
create table tbLeaveType (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  name varchar(200) not null
);

-- workDays is the server's: the posting counts the working days of the leave.
create table tbDocEmployeeLeave (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  isActual smallint default 0 not null,
  docNo varchar(20),
  docDate date,
  docDt timestamp not null,
  sys_user_id integer,
  firm_id integer,
  note varchar(1000),
  employee_id integer,
  leaveType_id integer,
  beg_date date,
  end_date date,
  workDays integer default 0 not null,
  actError varchar(1000),
  constraint fk_tbDocEmployeeLeave_user foreign key (sys_user_id) references tbUser (id),
  constraint fk_tbDocEmployeeLeave_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbDocEmployeeLeave_employee foreign key (employee_id) references tbEmployee (id),
  constraint fk_tbDocEmployeeLeave_leaveType foreign key (leaveType_id) references tbLeaveType (id)
);

insert into tbTable (name, caption, tableType_id) values ('tbDocEmployeeLeave', 'Отпуск сотрудника', 3);

create exception ZX_LEAVE_FIRM_REQUIRED 'Не указана организация отпуска.';

set term ^ ;

-- A leave of no firm would be hidden from every user limited to firms. The
-- card sends the count it shows, nothing when it has none yet: the posting
-- counts it anew either way.
create or alter trigger tbDocEmployeeLeave_check for tbDocEmployeeLeave
active before insert or update position 1
as
begin
  if (new.firm_id is null) then
    exception ZX_LEAVE_FIRM_REQUIRED;
  new.workDays = coalesce(new.workDays, 0);
end^

-- The card edits only the date and time; the list shows the date alone.
create or alter trigger tbDocEmployeeLeave_docDate for tbDocEmployeeLeave
active before insert or update position 0
as
begin
  new.docDate = cast(new.docDt as date);
end^

-- The posting rule of a leave: counts its working days by the calendar, a
-- day the calendar lacks being working from Monday to Friday. The count is
-- kept whether the leave is posted or not, so the card always shows it; a
-- leave that ends before it begins counts nothing and cannot be posted.
create or alter procedure tbDocEmployeeLeave_post (doc_id integer, actual smallint)
returns (actError varchar(1000))
as
  declare b date;
  declare e date;
  declare d date;
  declare mark smallint;
  declare n integer;
begin
  actError = null;
  n = 0;
  select beg_date, end_date from tbDocEmployeeLeave where id = :doc_id into :b, :e;
  if (b is not null and e is not null) then
  begin
    if (e < b) then
      actError = 'Дата окончания отпуска меньше даты начала.';
    else
    begin
      d = b;
      while (d <= e) do
      begin
        mark = null;
        select isWorkday from tbWorkday where dt = :d into :mark;
        if (mark is null) then
          mark = iif(extract(weekday from d) between 1 and 5, 1, 0);
        if (mark <> 0) then
          n = n + 1;
        d = d + 1;
      end
    end
  end
  update tbDocEmployeeLeave set workDays = :n where id = :doc_id and workDays is distinct from :n;
  if (actual = 0) then
    actError = null;
end^

set term ; ^

-- ---- Money registers: where the money is. Each is a register of documents
-- (owner columns, X_in/X_out resources, the rest dimensions): cash in the
-- desks, money on the firms' accounts, and cash held by accountable
-- employees (an operator's machine collection until he hands it in). The
-- amounts are in the row's currency; currencyRate turns them into roubles.
-- Written by the posting of the money and service documents.
create table tbMoneyType (
  id integer not null primary key,
  name varchar(100) not null
);
insert into tbMoneyType (id, name) values (1, 'Наличные');
insert into tbMoneyType (id, name) values (2, 'Безналичные');

create table tbRegCash (
  id integer not null primary key,
  table_id integer not null,
  docId integer not null,
  docNo varchar(50),
  docDt timestamp not null,
  -- the date the drill-down shows when it is not docDt
  docDt_ timestamp,
  firm_id integer,
  cash_id integer,
  cashFlowType_id integer,
  currency_id integer,
  currencyRate double precision default 1 not null,
  amount_in numeric(15, 2) default 0 not null,
  amount_out numeric(15, 2) default 0 not null,
  constraint fk_tbRegCash_table foreign key (table_id) references tbTable (id),
  constraint fk_tbRegCash_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbRegCash_cash foreign key (cash_id) references tbCash (id),
  constraint fk_tbRegCash_flow foreign key (cashFlowType_id) references tbCashFlowType (id),
  constraint fk_tbRegCash_currency foreign key (currency_id) references tbCurrency (id)
);
create index ix_tbRegCash_owner on tbRegCash (table_id, docId);
create index ix_tbRegCash_cash on tbRegCash (cash_id, docDt);

create table tbRegBankAccount (
  id integer not null primary key,
  table_id integer not null,
  docId integer not null,
  docNo varchar(50),
  docDt timestamp not null,
  docDt_ timestamp,
  firm_id integer,
  bankAccount_id integer,
  accountType_id integer,
  cashFlowType_id integer,
  currency_id integer,
  currencyRate double precision default 1 not null,
  amount_in numeric(15, 2) default 0 not null,
  amount_out numeric(15, 2) default 0 not null,
  constraint fk_tbRegBankAccount_table foreign key (table_id) references tbTable (id),
  constraint fk_tbRegBankAccount_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbRegBankAccount_account foreign key (bankAccount_id) references tbBankAccount (id),
  constraint fk_tbRegBankAccount_type foreign key (accountType_id) references tbAccountType (id),
  constraint fk_tbRegBankAccount_flow foreign key (cashFlowType_id) references tbCashFlowType (id),
  constraint fk_tbRegBankAccount_currency foreign key (currency_id) references tbCurrency (id)
);
create index ix_tbRegBankAccount_owner on tbRegBankAccount (table_id, docId);
create index ix_tbRegBankAccount_account on tbRegBankAccount (bankAccount_id, docDt);

create table tbRegEmplCash (
  id integer not null primary key,
  table_id integer not null,
  docId integer not null,
  docNo varchar(50),
  docDt timestamp not null,
  docDt_ timestamp,
  firm_id integer,
  employee_id integer,
  cashFlowType_id integer,
  currency_id integer,
  currencyRate double precision default 1 not null,
  amount_in numeric(15, 2) default 0 not null,
  amount_out numeric(15, 2) default 0 not null,
  constraint fk_tbRegEmplCash_table foreign key (table_id) references tbTable (id),
  constraint fk_tbRegEmplCash_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbRegEmplCash_employee foreign key (employee_id) references tbEmployee (id),
  constraint fk_tbRegEmplCash_flow foreign key (cashFlowType_id) references tbCashFlowType (id),
  constraint fk_tbRegEmplCash_currency foreign key (currency_id) references tbCurrency (id)
);
create index ix_tbRegEmplCash_owner on tbRegEmplCash (table_id, docId);
create index ix_tbRegEmplCash_employee on tbRegEmplCash (employee_id, docDt);

insert into tbTable (name, caption, tableType_id) values ('tbMoneyType', 'Типы денежных средств', 1);
insert into tbTable (name, caption, tableType_id) values ('tbRegCash', 'ДС в кассах', 4);
insert into tbTable (name, caption, tableType_id) values ('tbRegBankAccount', 'ДС на банковских счетах', 4);
insert into tbTable (name, caption, tableType_id) values ('tbRegEmplCash', 'ДС у сотрудников', 4);
