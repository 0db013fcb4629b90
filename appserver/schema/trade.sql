-- Sales, settlements and money documents (subsystem 8).

-- Machine cost evaluation: the value of machines at a date, in one currency.
-- Posting writes the header's total of the lines' costs.
create table tbDocVmCost (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  isActual smallint default 0 not null,
  docNo varchar(50),
  docDate date,
  docDt timestamp,
  sys_user_id integer,
  firm_id integer,
  currency_id integer,
  currencyRate double precision,
  amount numeric(18, 2),
  note varchar(1000),
  actError varchar(1000),
  constraint fk_tbDocVmCost_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbDocVmCost_currency foreign key (currency_id) references tbCurrency (id),
  constraint fk_tbDocVmCost_user foreign key (sys_user_id) references tbUser (id) on delete set null
);

create table tbDocVmCostDetail (
  id integer not null primary key,
  docVmCost_id integer not null,
  vm_id integer,
  cost numeric(15, 2),
  constraint fk_tbDocVmCostDetail_doc foreign key (docVmCost_id) references tbDocVmCost (id) on delete cascade,
  constraint fk_tbDocVmCostDetail_vm foreign key (vm_id) references tbVM (id)
);
create index ix_tbDocVmCostDetail_doc on tbDocVmCostDetail (docVmCost_id);

set term ^ ;

create or alter trigger tbDocVmCost_docDate for tbDocVmCost
active before insert or update position 0
as
begin
  new.docDate = cast(new.docDt as date);
  if (inserting and new.sys_user_id is null) then
    new.sys_user_id = cast(rdb$get_context('USER_SESSION', 'ZX_USER_ID') as integer);
end^

-- The total follows the lines whether or not the document is posted: the
-- list shows it for drafts too.
create or alter procedure tbDocVmCost_post (doc_id integer, actual smallint)
returns (actError varchar(1000))
as
begin
  actError = null;
  update tbDocVmCost set amount = (select sum(cost) from tbDocVmCostDetail where docVmCost_id = :doc_id)
    where id = :doc_id;
end^

set term ; ^

insert into tbTable (name, caption, tableType_id) values ('tbDocVmCost', 'Оценка стоимости ТА', 3);
insert into tbTable (name, caption, tableType_id) values ('tbDocVmCostDetail', 'Строки оценки стоимости ТА', 4);

-- Sales counter acts: a client's machines and their sales counters for a
-- period, cell by cell, with the machines' and the contract's prices.
create table tbDocCounterAct (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  isActual smallint default 0 not null,
  docNo varchar(50),
  docDate date,
  docDt timestamp,
  sys_user_id integer,
  firm_id integer,
  client_id integer,
  contract_id integer,
  prev_docCounterAct_id integer,
  period_start_dt timestamp,
  period_end_dt timestamp,
  note varchar(1000),
  actError varchar(1000),
  constraint fk_tbDocCounterAct_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbDocCounterAct_client foreign key (client_id) references tbClient (id),
  constraint fk_tbDocCounterAct_contract foreign key (contract_id) references tbContract (id),
  constraint fk_tbDocCounterAct_prev foreign key (prev_docCounterAct_id) references tbDocCounterAct (id)
);

create table tbDocCounterActVM (
  id integer not null primary key,
  docCounterAct_id integer not null,
  vm_id integer,
  point_id integer,
  location varchar(200),
  constraint fk_tbDocCounterActVM_doc foreign key (docCounterAct_id) references tbDocCounterAct (id)
    on delete cascade,
  constraint fk_tbDocCounterActVM_vm foreign key (vm_id) references tbVM (id),
  constraint fk_tbDocCounterActVM_point foreign key (point_id) references tbPoint (id)
);
create index ix_tbDocCounterActVM_doc on tbDocCounterActVM (docCounterAct_id);

create table tbDocCounterActCnt (
  id integer not null primary key,
  docCounterAct_id integer not null,
  vm_id integer,
  point_id integer,
  cell integer,
  isSnack smallint default 0 not null,
  nomenclature_id integer,
  normal_old integer,
  normal_new integer,
  price numeric(15, 2),
  contractPrice numeric(15, 2),
  constraint fk_tbDocCounterActCnt_doc foreign key (docCounterAct_id) references tbDocCounterAct (id)
    on delete cascade,
  constraint fk_tbDocCounterActCnt_vm foreign key (vm_id) references tbVM (id),
  constraint fk_tbDocCounterActCnt_point foreign key (point_id) references tbPoint (id),
  constraint fk_tbDocCounterActCnt_nmk foreign key (nomenclature_id) references tbNomenclature (id)
);
create index ix_tbDocCounterActCnt_doc on tbDocCounterActCnt (docCounterAct_id);

set term ^ ;

create or alter trigger tbDocCounterAct_docDate for tbDocCounterAct
active before insert or update position 0
as
begin
  new.docDate = cast(new.docDt as date);
  if (inserting and new.sys_user_id is null) then
    new.sys_user_id = cast(rdb$get_context('USER_SESSION', 'ZX_USER_ID') as integer);
end^

set term ; ^

insert into tbTable (name, caption, tableType_id) values ('tbDocCounterAct', 'Акт фиксации счётчиков продаж', 3);
insert into tbTable (name, caption, tableType_id) values ('tbDocCounterActVM', 'Автоматы акта фиксации счётчиков', 4);
insert into tbTable (name, caption, tableType_id)
  values ('tbDocCounterActCnt', 'Счётчики акта фиксации счётчиков продаж', 4);

-- ---- Fiscal reference lists: what the cash registers and receipts pick from.

create table tbCashRegisterModel (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  name varchar(200) not null,
  -- the model's code as a fiscal server reports a register it finds
  code varchar(50),
  manufacturer varchar(200)
);

-- Fiscal data operators: the working server a register sends its documents
-- to and the operator's test server, each an IP address, a host name and a
-- port; an operator may give either alone.
create table tbOFD (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  name varchar(200) not null,
  fullName varchar(500),
  inn varchar(12),
  web varchar(250),
  checkSite varchar(250),
  ipAddress varchar(50),
  host varchar(100),
  port integer,
  testIpAddress varchar(50),
  testHost varchar(100),
  testPort integer
);

-- The codes of the fiscal document format; a register knows them by these
-- ids, so the rows come with the database and are not edited.
create table tbPaymentType (
  id integer not null primary key,
  name varchar(100) not null
);

create table tbPaymentMode (
  id integer not null primary key,
  name varchar(100) not null
);

create table tbPaymentSubjectSign (
  id integer not null primary key,
  name varchar(100) not null
);

-- The services that fiscalise receipts, each a bit of the fiscalisation
-- setting's service mask.
create table tbFiscalServerType (
  id integer not null primary key,
  name varchar(100) not null
);

insert into tbPaymentType (id, name) values (1, 'Приход');
insert into tbPaymentType (id, name) values (2, 'Возврат прихода');
insert into tbPaymentType (id, name) values (3, 'Расход');
insert into tbPaymentType (id, name) values (4, 'Возврат расхода');

insert into tbPaymentMode (id, name) values (1, 'Предоплата 100%');
insert into tbPaymentMode (id, name) values (2, 'Предоплата');
insert into tbPaymentMode (id, name) values (3, 'Аванс');
insert into tbPaymentMode (id, name) values (4, 'Полный расчет');
insert into tbPaymentMode (id, name) values (5, 'Частичный расчет и кредит');
insert into tbPaymentMode (id, name) values (6, 'Передача в кредит');
insert into tbPaymentMode (id, name) values (7, 'Оплата кредита');

insert into tbPaymentSubjectSign (id, name) values (1, 'Товар');
insert into tbPaymentSubjectSign (id, name) values (2, 'Подакцизный товар');
insert into tbPaymentSubjectSign (id, name) values (3, 'Работа');
insert into tbPaymentSubjectSign (id, name) values (4, 'Услуга');
insert into tbPaymentSubjectSign (id, name) values (5, 'Ставка азартной игры');
insert into tbPaymentSubjectSign (id, name) values (6, 'Выигрыш азартной игры');
insert into tbPaymentSubjectSign (id, name) values (7, 'Лотерейный билет');
insert into tbPaymentSubjectSign (id, name) values (8, 'Выигрыш лотереи');
insert into tbPaymentSubjectSign (id, name) values (9, 'Предоставление РИД');
insert into tbPaymentSubjectSign (id, name) values (10, 'Платеж');
insert into tbPaymentSubjectSign (id, name) values (11, 'Агентское вознаграждение');
insert into tbPaymentSubjectSign (id, name) values (12, 'Составной предмет расчета');
insert into tbPaymentSubjectSign (id, name) values (13, 'Иной предмет расчета');

insert into tbFiscalServerType (id, name) values (1, 'Фискальный сервер Зорвикса');
insert into tbFiscalServerType (id, name) values (2, 'Kit Online');
insert into tbFiscalServerType (id, name) values (4, 'Проприетарный сервер');
insert into tbFiscalServerType (id, name) values (8, 'Сервис Checkbox');

insert into tbTable (name, caption, tableType_id) values ('tbCashRegisterModel', 'Модели ККТ', 1);
insert into tbTable (name, caption, tableType_id) values ('tbOFD', 'Операторы фискальных данных', 1);
insert into tbTable (name, caption, tableType_id) values ('tbPaymentType', 'Признаки расчета', 1);
insert into tbTable (name, caption, tableType_id) values ('tbPaymentMode', 'Признаки способа расчета', 1);
insert into tbTable (name, caption, tableType_id) values ('tbPaymentSubjectSign', 'Признаки предмета расчета', 1);
insert into tbTable (name, caption, tableType_id) values ('tbFiscalServerType', 'Фискальные серверы', 1);

-- ---- Fiscal servers and their cash registers. The rows come into being on
-- the server side: a fiscal server reports itself, and a register is made
-- when its server is told to connect it. The client edits what the
-- register's card posts; the server writes the device's state (phase of the
-- fiscal storage, documents, exchange with the fiscal data operator) as the
-- simulated registers report it.

create table tbCashServer (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  name varchar(200),
  -- the fiscal server's own software and the computer it runs on
  version varchar(50),
  pc varchar(100),
  -- when it last reported
  last_activity_dt timestamp,
  note blob sub_type text
);

create table tbCashRegister (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  firm_id integer,
  -- where the register stands, one line and its parts as the address dialog
  -- writes them
  address varchar(500),
  address_postalCode varchar(10),
  address_regionCode varchar(10),
  address_region varchar(100),
  address_area varchar(100),
  address_areaType varchar(20),
  address_city varchar(100),
  address_cityType varchar(20),
  address_settlement varchar(100),
  address_settlementType varchar(20),
  address_street varchar(100),
  address_streetType varchar(20),
  address_house varchar(20),
  address_houseType varchar(20),
  address_block varchar(20),
  address_blockType varchar(20),
  address_flat varchar(20),
  address_flatType varchar(20),
  location varchar(200),
  cashRegisterModel_id integer,
  -- the factory number
  worksNumber varchar(25),
  cashServer_id integer,
  version varchar(50),
  configVersion varchar(50),
  -- how its fiscal server reaches it: "model:com:port" or "terminal-fa:tcp:address:port"
  connectionStr varchar(200),
  last_activity_dt timestamp,
  -- added to the register's own count of receipts
  fd_delta integer,
  regNumber varchar(20),
  inn varchar(12),
  -- bit sets, as the registration wrote them
  mode integer,
  taxationMode integer,
  paymentAgent integer,
  -- the fiscal storage; the phase is 1 ready for registration, 3 fiscal
  -- mode, 7 archive closed, 15 the closing document sent
  fnSerialNumber varchar(50),
  fnModel varchar(100),
  fnLifeStage smallint,
  fnValidityDate date,
  fnRewriteCount integer,
  fnRewriteDone integer,
  fnSoftwareVersion varchar(50),
  fnWarningsDescr varchar(1000),
  last_fd integer,
  last_fd_dt timestamp,
  last_fd_fp bigint,
  -- the control connection: 0 USB, 1 Ethernet, 2 DB-9
  controlPlug smallint,
  controlTcpPort integer,
  useDHCP smallint default 0,
  ipAddress varchar(50),
  mask varchar(50),
  gate varchar(50),
  ofd_id integer,
  ofdHost varchar(100),
  ofdIpAddress varchar(50),
  ofdPort integer,
  -- seconds between the register's exchanges with the operator
  ofdPeriod integer,
  ofd_exch_queue_size integer default 0,
  ofd_exch_first_fd integer,
  ofd_exch_first_fd_dt timestamp,
  -- the last registration: 0 the first one, 1 with a new fiscal storage, 2
  -- without; the re-registration's reason 1-4
  reg_type smallint,
  reg_rewrite_reason smallint,
  reg_firm varchar(250),
  reg_address varchar(250),
  reg_location varchar(100),
  reg_fio varchar(100),
  reg_sender_mail varchar(100),
  reg_device_sn varchar(50),
  reg_ofd varchar(250),
  reg_ofd_inn varchar(12),
  -- the registration report: its number, fiscal sign and moment
  reg_fd integer,
  reg_fp bigint,
  reg_dt timestamp,
  constraint fk_tbCashRegister_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbCashRegister_model foreign key (cashRegisterModel_id) references tbCashRegisterModel (id),
  constraint fk_tbCashRegister_server foreign key (cashServer_id) references tbCashServer (id),
  constraint fk_tbCashRegister_ofd foreign key (ofd_id) references tbOFD (id)
);
create index ix_tbCashRegister_server on tbCashRegister (cashServer_id);

-- What the simulator keeps of the servers and registers beyond these rows
-- (kernel.sql) goes with them.
alter table tbSimCashServer add constraint fk_tbSimCashServer_server foreign key (id) references tbCashServer (id)
  on delete cascade;
alter table tbSimCashServerPort add constraint fk_tbSimCashServerPort_server foreign key (cashServer_id)
  references tbCashServer (id) on delete cascade;
alter table tbSimCashServerPort add constraint fk_tbSimCashServerPort_register foreign key (cashRegister_id)
  references tbCashRegister (id) on delete set null;
alter table tbSimCashServerConnection add constraint fk_tbSimCashServerConn_server foreign key (cashServer_id)
  references tbCashServer (id) on delete cascade;
alter table tbSimCashRegister add constraint fk_tbSimCashRegister_register foreign key (id)
  references tbCashRegister (id) on delete cascade;

insert into tbTable (name, caption, tableType_id) values ('tbCashServer', 'Фискальные серверы', 1);
insert into tbTable (name, caption, tableType_id) values ('tbCashRegister', 'Кассовые модули', 1);
