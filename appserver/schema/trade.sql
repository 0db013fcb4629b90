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
  -- a group name printed on the act
  vmGroup varchar(200),
  -- totals the posting writes: machines listed, sales and their amounts
  vmCount integer,
  quantity integer,
  amount numeric(15, 2),
  contractAmount numeric(15, 2),
  printSerialNumber smallint default 1 not null,
  printLocation smallint default 1 not null,
  printVmGroup smallint default 0 not null,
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
  -- derived by the card from the counters and the prices; a counter that
  -- went down gives a negative quantity
  quantity integer,
  amount numeric(15, 2),
  contractAmount numeric(15, 2),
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

-- The totals follow the lines whether or not the act is posted: the list
-- shows them for drafts too. A posted act says what keeps it from being
-- billed as it stands; a counter that went down is named line by line, as
-- its negative sales would otherwise lower the bill unnoticed.
create or alter procedure tbDocCounterAct_post (doc_id integer, actual smallint)
returns (actError varchar(1000))
as
  declare eol varchar(2);
  declare client_id integer;
  declare start_dt timestamp;
  declare end_dt timestamp;
  declare vm varchar(200);
  declare cell integer;
  declare normal_old integer;
  declare normal_new integer;
  declare line varchar(400);
  declare cut smallint;
begin
  actError = null;
  eol = ascii_char(13) || ascii_char(10);
  update tbDocCounterAct set
      vmCount = (select count(*) from tbDocCounterActVM where docCounterAct_id = :doc_id),
      quantity = (select sum(quantity) from tbDocCounterActCnt where docCounterAct_id = :doc_id),
      amount = (select sum(amount) from tbDocCounterActCnt where docCounterAct_id = :doc_id),
      contractAmount = (select sum(contractAmount) from tbDocCounterActCnt where docCounterAct_id = :doc_id)
    where id = :doc_id;
  if (actual = 0) then
    exit;
  select client_id, period_start_dt, period_end_dt from tbDocCounterAct where id = :doc_id
    into :client_id, :start_dt, :end_dt;
  if (client_id is null) then
    actError = 'Не указан контрагент.';
  if (start_dt is null) then
    actError = ZX_POST_FAULT(actError, 'Не указано начало периода.');
  if (end_dt is null) then
    actError = ZX_POST_FAULT(actError, 'Не указано окончание периода.');
  if (start_dt is not null and end_dt is not null and end_dt < start_dt) then
    actError = ZX_POST_FAULT(actError, 'Окончание периода раньше его начала.');
  cut = 0;
  for select coalesce(v.name, 'ТА ' || c.vm_id), c.cell, c.normal_old, c.normal_new
      from tbDocCounterActCnt c left join tbVM v on v.id = c.vm_id
      where c.docCounterAct_id = :doc_id and c.quantity < 0
      order by v.name, c.vm_id, c.cell, c.isSnack
      into :vm, :cell, :normal_old, :normal_new do
  begin
    line = substring('ТА "' || vm || '", ячейка ' || coalesce(cast(cell as varchar(11)), '?')
      || ': счётчик уменьшился (' || normal_old || ' -> ' || normal_new || '), продажи отрицательные.' from 1 for 400);
    if (cut = 0) then
    begin
      if (coalesce(char_length(actError), 0) + char_length(line) + 2 <= 990) then
        actError = ZX_POST_FAULT(actError, line);
      else
      begin
        actError = actError || eol || '...';
        cut = 1;
      end
    end
  end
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
  -- the storage's warning bits as it reports them: 1 replace it at once,
  -- 2 its resource runs out, 4 its memory is nearly full, 8 the operator
  -- has not answered, 128 a critical failure
  fnWarnings integer default 0,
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

-- ---- Sales of goods and services, customer requests and returns from
-- customers, with the statuses of the paper originals of outgoing documents.

-- Statuses of the paper originals of outgoing documents, named by the users;
-- a sale shows its own.
create table tbOutgoingDocStatus (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  name varchar(200) not null
);

alter table tbDocSale add constraint fk_tbDocSale_warehouse foreign key (warehouse_id) references tbWarehouse (id);
alter table tbDocSale add constraint fk_tbDocSale_priceType foreign key (priceType_id) references tbPriceType (id);
alter table tbDocSale add constraint fk_tbDocSale_reduction foreign key (reduction_id) references tbReduction (id);
alter table tbDocSale add constraint fk_tbDocSale_request foreign key (docRequest_id) references tbDocRequest (id);
alter table tbDocSale add constraint fk_tbDocSale_status foreign key (outgoingDocStatus_id)
  references tbOutgoingDocStatus (id);
alter table tbDocSale add constraint fk_tbDocSale_user foreign key (sys_user_id) references tbUser (id)
  on delete set null;
alter table tbDocSaleDetail add constraint fk_tbDocSaleDetail_ndsRate foreign key (ndsRate_id)
  references tbNDSRate (id);

-- The goods a client asks for; amounts as in a sale's lines.
create table tbDocRequestDetail (
  id integer not null primary key,
  docRequest_id integer not null,
  nomenclature_id integer,
  quantity double precision default 1 not null,
  okei_id integer,
  coeff double precision default 1 not null,
  price_non_reduced double precision,
  price double precision default 0 not null,
  amount double precision default 0 not null,
  ndsRate_id integer,
  ndsAmount double precision,
  constraint fk_tbDocRequestDetail_doc foreign key (docRequest_id) references tbDocRequest (id) on delete cascade,
  constraint fk_tbDocRequestDetail_nmk foreign key (nomenclature_id) references tbNomenclature (id),
  constraint fk_tbDocRequestDetail_okei foreign key (okei_id) references tbOKEI (id),
  constraint fk_tbDocRequestDetail_ndsRate foreign key (ndsRate_id) references tbNDSRate (id)
);
create index ix_tbDocRequestDetail_doc on tbDocRequestDetail (docRequest_id);

-- Goods a client brings back into a warehouse against a customer request.
create table tbDocSaleReturn (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  isActual smallint default 1 not null,
  docNo varchar(20),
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
  amount numeric(15, 2) default 0 not null,
  currency_id integer,
  currencyRate double precision default 1 not null,
  note varchar(500),
  actError varchar(1000),
  constraint fk_tbDocSaleReturn_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbDocSaleReturn_client foreign key (client_id) references tbClient (id),
  constraint fk_tbDocSaleReturn_contract foreign key (contract_id) references tbContract (id),
  constraint fk_tbDocSaleReturn_warehouse foreign key (warehouse_id) references tbWarehouse (id),
  constraint fk_tbDocSaleReturn_priceType foreign key (priceType_id) references tbPriceType (id),
  constraint fk_tbDocSaleReturn_reduction foreign key (reduction_id) references tbReduction (id),
  constraint fk_tbDocSaleReturn_request foreign key (docRequest_id) references tbDocRequest (id),
  constraint fk_tbDocSaleReturn_currency foreign key (currency_id) references tbCurrency (id),
  constraint fk_tbDocSaleReturn_user foreign key (sys_user_id) references tbUser (id) on delete set null
);
create index ix_tbDocSaleReturn_request on tbDocSaleReturn (docRequest_id);

create table tbDocSaleReturnDetail (
  id integer not null primary key,
  docSaleReturn_id integer not null,
  nomenclature_id integer,
  keepingTime date,
  quantity double precision default 1 not null,
  okei_id integer,
  coeff double precision default 1 not null,
  price_non_reduced double precision,
  price double precision default 0 not null,
  amount double precision default 0 not null,
  ndsRate_id integer,
  ndsAmount double precision,
  constraint fk_tbDocSaleReturnDetail_doc foreign key (docSaleReturn_id) references tbDocSaleReturn (id)
    on delete cascade,
  constraint fk_tbDocSaleReturnDetail_nmk foreign key (nomenclature_id) references tbNomenclature (id),
  constraint fk_tbDocSaleReturnDetail_okei foreign key (okei_id) references tbOKEI (id),
  constraint fk_tbDocSaleReturnDetail_nds foreign key (ndsRate_id) references tbNDSRate (id)
);
create index ix_tbDocSaleReturnDetail_doc on tbDocSaleReturnDetail (docSaleReturn_id);

insert into tbTable (name, caption, tableType_id) values ('tbOutgoingDocStatus', 'Статусы исходящих документов', 1);
insert into tbTable (name, caption, tableType_id) values ('tbDocRequestDetail', 'Заявки покупателей: товары', 4);
insert into tbTable (name, caption, tableType_id) values ('tbDocSaleReturn', 'Возврат от покупателя', 3);
insert into tbTable (name, caption, tableType_id) values ('tbDocSaleReturnDetail', 'Возвраты от покупателей: товары', 4);
insert into tbTableRegister (table_id, register_id)
  select d.id, r.id from tbTable d, tbTable r where d.name = 'tbDocSale' and r.name = 'tbRegWarehouse';
insert into tbTableRegister (table_id, register_id)
  select d.id, r.id from tbTable d, tbTable r where d.name = 'tbDocSale' and r.name = 'tbRegClient';
-- A customer's payment lowers his debt: the demo writes its movements.
insert into tbTableRegister (table_id, register_id)
  select d.id, r.id from tbTable d, tbTable r where d.name = 'tbDocCashIncome' and r.name = 'tbRegClient';

set term ^ ;

-- Rounding to the kopeck as the cards round: an exact half goes to the even
-- kopeck (round() would take it away from zero).
create or alter function ZX_R2 (x double precision) returns numeric(18, 2)
as
  declare c double precision;
  declare f double precision;
begin
  if (x is null) then
    return null;
  c = x / 0.01;
  f = floor(c);
  if (c - f > 0.5 or (c - f = 0.5 and mod(cast(f as bigint), 2) <> 0)) then
    f = f + 1;
  return cast(f as numeric(18, 0)) * 0.01;
end^

create or alter trigger tbDocSale_docDate for tbDocSale
active before insert or update position 0
as
begin
  new.docDate = cast(new.docDt as date);
  if (inserting and new.sys_user_id is null) then
    new.sys_user_id = cast(rdb$get_context('USER_SESSION', 'ZX_USER_ID') as integer);
end^

create or alter trigger tbDocRequest_docDate for tbDocRequest
active before insert or update position 0
as
begin
  new.docDate = cast(new.docDt as date);
  if (inserting and new.sys_user_id is null) then
    new.sys_user_id = cast(rdb$get_context('USER_SESSION', 'ZX_USER_ID') as integer);
end^

create or alter trigger tbDocSaleReturn_docDate for tbDocSaleReturn
active before insert or update position 0
as
begin
  new.docDate = cast(new.docDt as date);
  if (inserting and new.sys_user_id is null) then
    new.sys_user_id = cast(rdb$get_context('USER_SESSION', 'ZX_USER_ID') as integer);
end^

-- What a posted sale ships of its request is no longer held for it: per
-- item, as much as the request's reserve still holds and the sale ships,
-- group after group. Called by the sale's rule once its goods went out.
create or alter procedure ZX_SALE_RELEASE_RESERVE (t integer, doc_id integer, docNo varchar(20), dt timestamp,
    request_id integer)
as
  declare nmk integer;
  declare need numeric(18, 6);
  declare rest numeric(18, 6);
  declare take numeric(18, 6);
  declare g_firm integer;
  declare g_warehouse integer;
  declare g_client integer;
  declare g_contract integer;
  declare g_parent integer;
  declare g_okei integer;
begin
  if (request_id is null) then
    exit;
  for select nomenclature_id, sum(quantity * coeff) from tbDocSaleDetail
        where docSale_id = :doc_id and nomenclature_id is not null
        group by nomenclature_id
        into :nmk, :need
  do
  begin
    for select firm_id, warehouse_id, client_id, contract_id, parent_nomenclature_id, okei_id,
            sum(coalesce(reserve_in, 0) - coalesce(reserve_out, 0))
          from tbRegReserve
          where docRequest_id = :request_id and nomenclature_id = :nmk
            and not (table_id = :t and docId = :doc_id)
          group by firm_id, warehouse_id, client_id, contract_id, parent_nomenclature_id, okei_id
          into :g_firm, :g_warehouse, :g_client, :g_contract, :g_parent, :g_okei, :rest
    do
    begin
      if (need <= 0) then
        leave;
      if (rest > 0) then
      begin
        take = iif(rest < need, rest, need);
        insert into tbRegReserve (table_id, docId, docNo, docDt, docRequest_id, firm_id, warehouse_id, client_id,
            contract_id, nomenclature_id, parent_nomenclature_id, okei_id, reserve_in, reserve_out)
          values (:t, :doc_id, :docNo, :dt, :request_id, :g_firm, :g_warehouse, :g_client, :g_contract, :nmk,
            :g_parent, :g_okei, 0, :take);
        need = need - take;
      end
    end
  end
end^

-- The posting rule of a sale. Its amount is what the lines add up to, to the
-- kopeck, posted or not (the card never sends it). Posted, its goods go out
-- of the warehouse in base units by the batches' rule, each line and the
-- sale carrying what they cost; the client owes the amount; a sale made
-- without a request gets a posted copy of itself as its request. A shortage
-- or a header fault moves nothing. Unposting, deleting and re-dating take
-- the movements back first.
create or alter procedure tbDocSale_post (doc_id integer, actual smallint)
returns (actError varchar(1000))
as
  declare t integer;
  declare docNo varchar(20);
  declare dt timestamp;
  declare deleted integer;
  declare firm_id integer;
  declare client_id integer;
  declare contract_id integer;
  declare warehouse_id integer;
  declare priceType_id integer;
  declare reduction_id integer;
  declare currency_id integer;
  declare rate double precision;
  declare request_id integer;
  declare note varchar(500);
  declare lineCount integer;
  declare amount numeric(18, 2);
  declare err varchar(1000);
begin
  actError = null;
  execute procedure ZX_MOVEMENTS_CLEAR('tbDocSale', :doc_id,
    'tbRegWarehouse, tbRegClient, tbRegReserve') returning_values :t;
  update tbDocSaleDetail set primecost_amount = null
    where docSale_id = :doc_id and primecost_amount is not null;
  select count(*), ZX_R2(sum(amount)) from tbDocSaleDetail where docSale_id = :doc_id into :lineCount, :amount;
  amount = coalesce(amount, 0);
  update tbDocSale set amount = :amount, primecost_amount = null
    where id = :doc_id and (amount is distinct from :amount or primecost_amount is not null);
  select docNo, docDt, isDeleted, firm_id, client_id, contract_id, warehouse_id, priceType_id, reduction_id,
      currency_id, currencyRate, docRequest_id, note
    from tbDocSale where id = :doc_id
    into :docNo, :dt, :deleted, :firm_id, :client_id, :contract_id, :warehouse_id, :priceType_id, :reduction_id,
      :currency_id, :rate, :request_id, :note;
  if (actual = 0 or deleted <> 0) then
    exit;

  if (client_id is null) then
    actError = 'Не указан контрагент.';
  if (lineCount = 0) then
    actError = ZX_POST_FAULT(actError, 'В документе нет строк.');
  -- Services sold without a warehouse take nothing out of stock.
  if (warehouse_id is not null) then
  begin
    execute procedure ZX_GOODS_LINES('tbDocSaleDetail', 'docSale_id', :doc_id);
    execute procedure ZX_WAREHOUSE_DRAW(:firm_id, :warehouse_id, :dt) returning_values :err;
    actError = ZX_POST_FAULT(actError, err);
  end
  if (actError is not null) then
    exit;

  if (warehouse_id is not null) then
  begin
    execute procedure ZX_WAREHOUSE_MOVE(:t, :doc_id, :docNo, :dt, :firm_id, :warehouse_id, 0);
    update tbDocSaleDetail l
      set primecost_amount = (select sum(x.quantity * x.primeCost) from ZX_GOODS_TAKE x where x.line_id = l.id)
      where l.docSale_id = :doc_id;
    update tbDocSale set primecost_amount = (select sum(primecost_amount) from tbDocSaleDetail where docSale_id = :doc_id)
      where id = :doc_id;
  end

  execute procedure ZX_CLIENT_MOVE(:t, :doc_id, :docNo, :dt, :firm_id, :client_id, :contract_id,
      :currency_id, coalesce(:rate, 1), :amount, 0);

  execute procedure ZX_SALE_RELEASE_RESERVE(:t, :doc_id, :docNo, :dt, :request_id);

  if (request_id is null) then
  begin
    insert into tbDocRequest (isActual, docDt, firm_id, warehouse_id, client_id, contract_id, priceType_id,
        reduction_id, currency_id, currencyRate, amount, note)
      values (1, :dt, :firm_id, :warehouse_id, :client_id, :contract_id, :priceType_id, :reduction_id, :currency_id,
        coalesce(:rate, 1), :amount, :note)
      returning id into :request_id;
    -- Without a numerator of its own the request goes by its sale's number.
    update tbDocRequest set docNo = :docNo where id = :request_id and docNo is null;
    insert into tbDocRequestDetail (docRequest_id, nomenclature_id, quantity, okei_id, coeff, price_non_reduced, price,
        amount, ndsRate_id, ndsAmount)
      select :request_id, nomenclature_id, quantity, okei_id, coeff, price_non_reduced, price, amount, ndsRate_id,
          ndsAmount
        from tbDocSaleDetail where docSale_id = :doc_id order by id;
    update tbDocSale set docRequest_id = :request_id where id = :doc_id;
  end
end^

-- Deleted, a sale takes its movements with it; a database roll-up condensed
-- them before it deletes the documents.
create or alter trigger tbDocSale_reg for tbDocSale
active after delete position 20
as
begin
  execute procedure ZX_MOVEMENTS_DROP('tbDocSale', old.id, 'tbRegWarehouse, tbRegClient, tbRegReserve');
end^

set term ; ^

-- ---- Customer requests reserve their goods, sales release them, returns
-- from customers bring goods back and lower the client's debt.

insert into tbTableRegister (table_id, register_id)
  select d.id, r.id from tbTable d, tbTable r where d.name = 'tbDocSaleReturn' and r.name = 'tbRegWarehouse';
insert into tbTableRegister (table_id, register_id)
  select d.id, r.id from tbTable d, tbTable r where d.name = 'tbDocSaleReturn' and r.name = 'tbRegClient';

set term ^ ;

-- The posting rule of a customer request. Its amount is what the lines add
-- up to, to the kopeck, posted or not. Posted, each line holds its goods
-- back in base units for the client in the request's warehouse; without a
-- warehouse there is nowhere to hold them, and nothing is reserved.
create or alter procedure tbDocRequest_post (doc_id integer, actual smallint)
returns (actError varchar(1000))
as
  declare t integer;
  declare docNo varchar(20);
  declare dt timestamp;
  declare deleted integer;
  declare firm_id integer;
  declare client_id integer;
  declare contract_id integer;
  declare warehouse_id integer;
  declare amount numeric(18, 2);
  declare err varchar(1000);
begin
  actError = null;
  execute procedure ZX_MOVEMENTS_CLEAR('tbDocRequest', :doc_id, 'tbRegReserve') returning_values :t;
  select ZX_R2(sum(amount)) from tbDocRequestDetail where docRequest_id = :doc_id into :amount;
  amount = coalesce(amount, 0);
  update tbDocRequest set amount = :amount where id = :doc_id and amount is distinct from :amount;
  select docNo, docDt, isDeleted, firm_id, client_id, contract_id, warehouse_id
    from tbDocRequest where id = :doc_id
    into :docNo, :dt, :deleted, :firm_id, :client_id, :contract_id, :warehouse_id;
  if (actual = 0 or deleted <> 0) then
    exit;

  if (warehouse_id is null) then
    actError = 'Не указан склад.';
  -- Request lines carry no expiry date: they are listed here, not by
  -- ZX_GOODS_LINES, and checked as every goods line is.
  delete from ZX_GOODS_LINE;
  insert into ZX_GOODS_LINE (line_no, line_id, nomenclature_id, okei_id, quantity)
    select row_number() over (order by id), id, nomenclature_id, okei_id, quantity * coeff
      from tbDocRequestDetail where docRequest_id = :doc_id;
  execute procedure ZX_GOODS_LINES_CHECK returning_values :err;
  actError = ZX_POST_FAULT(actError, err);
  if (actError is not null) then
    exit;

  insert into tbRegReserve (table_id, docId, docNo, docDt, docRequest_id, firm_id, warehouse_id, client_id,
      contract_id, nomenclature_id, parent_nomenclature_id, okei_id, reserve_in, reserve_out)
    select :t, :doc_id, :docNo, :dt, :doc_id, :firm_id, :warehouse_id, :client_id, :contract_id, l.nomenclature_id,
        n.parent_id, n.base_okei_id, l.quantity, 0
      from ZX_GOODS_LINE l
      left join tbNomenclature n on n.id = l.nomenclature_id
      order by l.line_no;
end^

-- A deleted request takes its reserve with it; the movements of other
-- documents name it and would keep it from going.
create or alter trigger tbDocRequest_reg for tbDocRequest
active before delete position 20
as
begin
  execute procedure ZX_MOVEMENTS_DROP('tbDocRequest', old.id, 'tbRegReserve');
end^

-- The posting rule of a return from a customer. Its amount is what the
-- lines add up to. Posted, each line comes back into the warehouse at its
-- expiry date as a batch of the return's own, valued at what the request's
-- posted sales shipped the item at (else the line's price in the base
-- currency), and the client owes the amount less.
create or alter procedure tbDocSaleReturn_post (doc_id integer, actual smallint)
returns (actError varchar(1000))
as
  declare t integer;
  declare sale_t integer;
  declare docNo varchar(20);
  declare dt timestamp;
  declare deleted integer;
  declare firm_id integer;
  declare client_id integer;
  declare contract_id integer;
  declare warehouse_id integer;
  declare currency_id integer;
  declare rate double precision;
  declare request_id integer;
  declare lineCount integer;
  declare amount numeric(18, 2);
  declare err varchar(1000);
  declare journal varchar(40);
  declare nmk integer;
  declare keeping date;
  declare base double precision;
  declare line_amount double precision;
  declare cost double precision;
  declare parent_id integer;
  declare base_okei_id integer;
begin
  actError = null;
  execute procedure ZX_MOVEMENTS_CLEAR('tbDocSaleReturn', :doc_id, 'tbRegWarehouse, tbRegClient') returning_values :t;
  select first 1 id from tbTable where upper(name) = 'TBDOCSALE' into :sale_t;
  select count(*), ZX_R2(sum(amount)) from tbDocSaleReturnDetail where docSaleReturn_id = :doc_id
    into :lineCount, :amount;
  amount = coalesce(amount, 0);
  update tbDocSaleReturn set amount = :amount where id = :doc_id and amount is distinct from :amount;
  select docNo, docDt, isDeleted, firm_id, client_id, contract_id, warehouse_id, currency_id, currencyRate,
      docRequest_id
    from tbDocSaleReturn where id = :doc_id
    into :docNo, :dt, :deleted, :firm_id, :client_id, :contract_id, :warehouse_id, :currency_id, :rate, :request_id;
  if (actual = 0 or deleted <> 0) then
    exit;

  if (client_id is null) then
    actError = 'Не указан контрагент.';
  if (firm_id is null) then
    actError = ZX_POST_FAULT(actError, 'Не указана организация.');
  if (warehouse_id is null) then
    actError = ZX_POST_FAULT(actError, 'Не указан склад.');
  if (lineCount = 0) then
    actError = ZX_POST_FAULT(actError, 'В документе нет строк.');
  execute procedure ZX_GOODS_LINES('tbDocSaleReturnDetail', 'docSaleReturn_id', :doc_id);
  execute procedure ZX_GOODS_LINES_CHECK returning_values :err;
  actError = ZX_POST_FAULT(actError, err);
  if (actError is not null) then
    exit;

  journal = t || '-' || doc_id;
  rate = coalesce(rate, 1);
  for select nomenclature_id, quantity * coeff, coalesce(amount, 0), keepingTime from tbDocSaleReturnDetail
        where docSaleReturn_id = :doc_id order by id
        into :nmk, :base, :line_amount, :keeping
  do
  begin
    cost = null;
    if (request_id is not null) then
      select sum(r.quantity_out * r.primeCost) / nullif(sum(r.quantity_out), 0)
        from tbRegWarehouse r
        join tbDocSale s on s.id = r.docId
        where r.table_id = :sale_t and s.docRequest_id = :request_id and r.nomenclature_id = :nmk
        into :cost;
    if (cost is null) then
      cost = line_amount * rate / base;
    parent_id = null;
    base_okei_id = null;
    select parent_id, base_okei_id from tbNomenclature where id = :nmk into :parent_id, :base_okei_id;
    insert into tbRegWarehouse (table_id, docId, docNo, docDt, firm_id, warehouse_id, nomenclature_id,
        parent_nomenclature_id, okei_id, keepingTime, posting_docJourn_id, primeCost, quantity_in, quantity_out)
      values (:t, :doc_id, :docNo, :dt, :firm_id, :warehouse_id, :nmk, :parent_id, :base_okei_id, :keeping, :journal,
        :cost, :base, null);
  end

  execute procedure ZX_CLIENT_MOVE(:t, :doc_id, :docNo, :dt, :firm_id, :client_id, :contract_id,
      :currency_id, :rate, 0, :amount);
end^

create or alter trigger tbDocSaleReturn_reg for tbDocSaleReturn
active after delete position 20
as
begin
  execute procedure ZX_MOVEMENTS_DROP('tbDocSaleReturn', old.id, 'tbRegWarehouse, tbRegClient');
end^

set term ; ^

-- ---- Money received: cash income orders and incoming payment orders.
-- Kinds of incoming payments: the client relies on the ids (1 a customer,
-- 2 a supplier's refund, 4 another client, 3 nobody named).
create table tbBankIncomeKind (
  id integer not null primary key,
  name varchar(100) not null,
  default_cashFlowType_id integer,
  constraint fk_tbBankIncomeKind_flow foreign key (default_cashFlowType_id) references tbCashFlowType (id)
);
insert into tbBankIncomeKind (id, name) values (1, 'Оплата от покупателя');
insert into tbBankIncomeKind (id, name) values (2, 'Возврат от поставщика');
insert into tbBankIncomeKind (id, name) values (3, 'Прочее поступление');
insert into tbBankIncomeKind (id, name) values (4, 'Поступление от контрагента');
alter table tbDocBankIncome add constraint fk_tbDocBankIncome_kind foreign key (bankIncomeKind_id)
  references tbBankIncomeKind (id);
insert into tbTable (name, caption, tableType_id) values ('tbBankIncomeKind', 'Виды операций входящих платежей', 1);
-- The kinds of money paid out; their rows come with the expense documents.
create table tbCashExpenseKind (
  id integer not null primary key,
  name varchar(100) not null,
  default_cashFlowType_id integer,
  constraint fk_tbCashExpenseKind_flow foreign key (default_cashFlowType_id) references tbCashFlowType (id)
);
create table tbBankExpenseKind (
  id integer not null primary key,
  name varchar(100) not null,
  default_cashFlowType_id integer,
  constraint fk_tbBankExpenseKind_flow foreign key (default_cashFlowType_id) references tbCashFlowType (id)
);
alter table tbDocCashExpense add constraint fk_tbDocCashExpense_kind foreign key (cashExpenseKind_id)
  references tbCashExpenseKind (id);
alter table tbDocBankExpense add constraint fk_tbDocBankExpense_kind foreign key (bankExpenseKind_id)
  references tbBankExpenseKind (id);
insert into tbTable (name, caption, tableType_id) values ('tbCashExpenseKind', 'Виды операций РКО', 1);
insert into tbTable (name, caption, tableType_id) values ('tbBankExpenseKind', 'Виды операций исходящих платежей', 1);

insert into tbTableRegister (table_id, register_id)
  select d.id, r.id from tbTable d, tbTable r where d.name = 'tbDocCashIncome' and r.name in ('tbRegCash',
    'tbRegEmplCash', 'tbRegBankAccount');
insert into tbTableRegister (table_id, register_id)
  select d.id, r.id from tbTable d, tbTable r where d.name = 'tbDocBankIncome' and r.name in ('tbRegBankAccount',
    'tbRegClient');
insert into tbTableRegister (table_id, register_id)
  select d.id, r.id from tbTable d, tbTable r where d.name = 'tbDocVmService' and r.name = 'tbRegEmplCash';

set term ^ ;

-- The posting rule of a cash income order. The money comes into the desk in
-- the desk's currency; the payer's side goes out: a customer's or
-- supplier's debt in the settlement currency (kinds 1 and 4), what an
-- accountable employee holds (3), the firm's bank account (5). An order the
-- posting cannot take moves nothing and says why, one fault a line.
create or alter procedure tbDocCashIncome_post (doc_id integer, actual smallint)
returns (actError varchar(1000))
as
  declare t integer;
  declare docNo varchar(50);
  declare dt timestamp;
  declare firm_id integer;
  declare cash_id integer;
  declare kind integer;
  declare flow integer;
  declare client_id integer;
  declare contract_id integer;
  declare employee_id integer;
  declare account_id integer;
  declare amount numeric(15, 2);
  declare banknote numeric(15, 2);
  declare coin numeric(15, 2);
  declare currency_id integer;
  declare rate double precision;
  declare c_amount numeric(15, 2);
  declare c_currency_id integer;
  declare c_rate double precision;
begin
  actError = null;
  execute procedure ZX_MOVEMENTS_CLEAR('tbDocCashIncome', :doc_id,
    'tbRegCash, tbRegClient, tbRegEmplCash, tbRegBankAccount') returning_values :t;
  if (actual = 0) then
    exit;
  select docNo, docDt, firm_id, cash_id, cashIncomeKind_id, cashFlowType_id, client_id, contract_id, employee_id,
      bankAccount_id, amount, amount_banknote, amount_coin, currency_id, currencyRate, contract_amount,
      contract_currency_id, contract_currencyRate
    from tbDocCashIncome where id = :doc_id
    into :docNo, :dt, :firm_id, :cash_id, :kind, :flow, :client_id, :contract_id, :employee_id, :account_id,
      :amount, :banknote, :coin, :currency_id, :rate, :c_amount, :c_currency_id, :c_rate;

  if (cash_id is null) then
    actError = 'Не указана касса.';
  if (coalesce(amount, 0) = 0) then
    actError = ZX_POST_FAULT(actError, 'Не указана сумма.');
  if (kind in (1, 4) and client_id is null) then
    actError = ZX_POST_FAULT(actError, 'Не указан контрагент.');
  if (kind = 3 and employee_id is null) then
    actError = ZX_POST_FAULT(actError, 'Не указан подотчётник.');
  if (kind = 5 and account_id is null) then
    actError = ZX_POST_FAULT(actError, 'Не указан банковский счёт.');
  if ((banknote is not null or coin is not null)
      and coalesce(banknote, 0) + coalesce(coin, 0) <> coalesce(amount, 0)) then
    actError = ZX_POST_FAULT(actError, 'Сумма купюрами и монетами не равна сумме ордера.');
  if (actError is not null) then
    exit;

  rate = coalesce(rate, 1);
  insert into tbRegCash (table_id, docId, docNo, docDt, firm_id, cash_id, cashFlowType_id, currency_id, currencyRate,
      amount_in, amount_out)
    values (:t, :doc_id, :docNo, :dt, :firm_id, :cash_id, :flow, :currency_id, :rate, :amount, 0);
  if (kind in (1, 4)) then
    execute procedure ZX_CLIENT_MOVE(:t, :doc_id, :docNo, :dt, :firm_id, :client_id, :contract_id,
        coalesce(:c_currency_id, :currency_id), coalesce(:c_rate, :rate), 0, coalesce(:c_amount, :amount));
  else if (kind = 3) then
    insert into tbRegEmplCash (table_id, docId, docNo, docDt, firm_id, employee_id, cashFlowType_id, currency_id,
        currencyRate, amount_in, amount_out)
      values (:t, :doc_id, :docNo, :dt, :firm_id, :employee_id, :flow, :currency_id, :rate, 0, :amount);
  else if (kind = 5) then
    execute procedure ZX_BANK_ACCOUNT_MOVE(:t, :doc_id, :docNo, :dt, :firm_id, :account_id, :flow,
        :currency_id, :rate, 0, :amount);
end^

-- The posting rule of an incoming payment order: the money comes onto the
-- firm's account; a client's debt goes down in the settlement currency
-- (kinds 1, 2 and 4).
create or alter procedure tbDocBankIncome_post (doc_id integer, actual smallint)
returns (actError varchar(1000))
as
  declare t integer;
  declare docNo varchar(50);
  declare dt timestamp;
  declare firm_id integer;
  declare account_id integer;
  declare kind integer;
  declare flow integer;
  declare client_id integer;
  declare contract_id integer;
  declare amount numeric(15, 2);
  declare currency_id integer;
  declare rate double precision;
  declare c_amount numeric(15, 2);
  declare c_currency_id integer;
  declare c_rate double precision;
begin
  actError = null;
  execute procedure ZX_MOVEMENTS_CLEAR('tbDocBankIncome', :doc_id, 'tbRegBankAccount, tbRegClient') returning_values :t;
  if (actual = 0) then
    exit;
  select docNo, docDt, firm_id, bankAccount_id, bankIncomeKind_id, cashFlowType_id, client_id, contract_id, amount,
      currency_id, currencyRate, contract_amount, contract_currency_id, contract_currencyRate
    from tbDocBankIncome where id = :doc_id
    into :docNo, :dt, :firm_id, :account_id, :kind, :flow, :client_id, :contract_id, :amount, :currency_id, :rate,
      :c_amount, :c_currency_id, :c_rate;

  if (account_id is null) then
    actError = 'Не указан банковский счёт.';
  if (coalesce(amount, 0) = 0) then
    actError = ZX_POST_FAULT(actError, 'Не указана сумма.');
  if (kind in (1, 2, 4) and client_id is null) then
    actError = ZX_POST_FAULT(actError, 'Не указан контрагент.');
  if (actError is not null) then
    exit;

  rate = coalesce(rate, 1);
  execute procedure ZX_BANK_ACCOUNT_MOVE(:t, :doc_id, :docNo, :dt, :firm_id, :account_id, :flow,
      :currency_id, :rate, :amount, 0);
  if (kind in (1, 2, 4)) then
    execute procedure ZX_CLIENT_MOVE(:t, :doc_id, :docNo, :dt, :firm_id, :client_id, :contract_id,
        coalesce(:c_currency_id, :currency_id), coalesce(:c_rate, :rate), 0, coalesce(:c_amount, :amount));
end^

-- Deleted, a money order takes its movements with it; a database roll-up
-- condensed them before it deletes the documents.
create or alter trigger tbDocCashIncome_reg for tbDocCashIncome
active after delete position 20
as
begin
  execute procedure ZX_MOVEMENTS_DROP('tbDocCashIncome', old.id, 'tbRegCash, tbRegClient, tbRegEmplCash, tbRegBankAccount');
end^

create or alter trigger tbDocBankIncome_reg for tbDocBankIncome
active after delete position 20
as
begin
  execute procedure ZX_MOVEMENTS_DROP('tbDocBankIncome', old.id, 'tbRegBankAccount, tbRegClient');
end^

set term ; ^

-- ---- Settlements with clients: the opening balances of the settlements and
-- their inventories. Both are documents of one firm whose lines name a
-- client, a contract and the settlement currency; posting writes the
-- header's totals and moves tbRegClient line by line.
create table tbDocClientRest (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  isActual smallint default 1 not null,
  docNo varchar(50),
  docDate date,
  -- a movement needs its moment: a document without one cannot be posted
  docDt timestamp not null,
  sys_user_id integer,
  firm_id integer,
  -- the clients' debts and the debts to clients, as the lines add them up
  amount_in numeric(18, 2),
  amount_out numeric(18, 2),
  note varchar(1000),
  constraint fk_tbDocClientRest_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbDocClientRest_user foreign key (sys_user_id) references tbUser (id) on delete set null
);

-- A line without a client could move nothing: it is refused on saving
-- rather than left out of the register unseen.
create table tbDocClientRestDetail (
  id integer not null primary key,
  docClientRest_id integer not null,
  client_id integer not null,
  contract_id integer,
  currency_id integer,
  currencyRate double precision,
  amount_in numeric(15, 2),
  amount_out numeric(15, 2),
  constraint fk_tbDocClientRestD_doc foreign key (docClientRest_id) references tbDocClientRest (id)
    on delete cascade,
  constraint fk_tbDocClientRestD_client foreign key (client_id) references tbClient (id),
  constraint fk_tbDocClientRestD_contract foreign key (contract_id) references tbContract (id),
  constraint fk_tbDocClientRestD_currency foreign key (currency_id) references tbCurrency (id)
);
create index ix_tbDocClientRestDetail_doc on tbDocClientRestDetail (docClientRest_id);

create table tbDocClientInv (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  isActual smallint default 1 not null,
  docNo varchar(50),
  docDate date,
  docDt timestamp not null,
  sys_user_id integer,
  firm_id integer,
  amount_in numeric(18, 2),
  amount_out numeric(18, 2),
  note varchar(1000),
  constraint fk_tbDocClientInv_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbDocClientInv_user foreign key (sys_user_id) references tbUser (id) on delete set null
);

-- reg_amount is the register's balance before the inventory, real_amount the
-- counted one; amount_in and amount_out their difference, one of them empty.
create table tbDocClientInvDetail (
  id integer not null primary key,
  docClientInv_id integer not null,
  client_id integer not null,
  contract_id integer,
  currency_id integer,
  currencyRate double precision,
  reg_amount numeric(15, 2),
  real_amount numeric(15, 2),
  amount_in numeric(15, 2),
  amount_out numeric(15, 2),
  constraint fk_tbDocClientInvD_doc foreign key (docClientInv_id) references tbDocClientInv (id)
    on delete cascade,
  constraint fk_tbDocClientInvD_client foreign key (client_id) references tbClient (id),
  constraint fk_tbDocClientInvD_contract foreign key (contract_id) references tbContract (id),
  constraint fk_tbDocClientInvD_currency foreign key (currency_id) references tbCurrency (id)
);
create index ix_tbDocClientInvDetail_doc on tbDocClientInvDetail (docClientInv_id);

insert into tbTable (name, caption, tableType_id) values ('tbDocClientRest', 'Начальные остатки по взаиморасчётам', 3);
insert into tbTable (name, caption, tableType_id)
  values ('tbDocClientRestDetail', 'Начальные остатки по взаиморасчётам: задолженность', 4);
insert into tbTable (name, caption, tableType_id) values ('tbDocClientInv', 'Инвентаризация взаиморасчётов', 3);
insert into tbTable (name, caption, tableType_id)
  values ('tbDocClientInvDetail', 'Инвентаризация взаиморасчётов: задолженность', 4);
insert into tbTableRegister (table_id, register_id)
  select d.id, r.id from tbTable d, tbTable r where d.name in ('tbDocClientRest', 'tbDocClientInv')
    and r.name = 'tbRegClient';

set term ^ ;

create or alter trigger tbDocClientRest_docDate for tbDocClientRest
active before insert or update position 0
as
begin
  new.docDate = cast(new.docDt as date);
  if (inserting and new.sys_user_id is null) then
    new.sys_user_id = cast(rdb$get_context('USER_SESSION', 'ZX_USER_ID') as integer);
end^

create or alter trigger tbDocClientInv_docDate for tbDocClientInv
active before insert or update position 0
as
begin
  new.docDate = cast(new.docDt as date);
  if (inserting and new.sys_user_id is null) then
    new.sys_user_id = cast(rdb$get_context('USER_SESSION', 'ZX_USER_ID') as integer);
end^

-- The posting rule of the opening balances: the totals follow the lines
-- posted or not (the list shows them for drafts too); posted, every line
-- moves the client's settlements as entered, in its currency at its rate,
-- with the client's folder and the contract's type as they are now.
create or alter procedure tbDocClientRest_post (doc_id integer, actual smallint)
returns (actError varchar(1000))
as
  declare t integer;
begin
  actError = null;
  execute procedure ZX_MOVEMENTS_CLEAR('tbDocClientRest', :doc_id, 'tbRegClient') returning_values :t;
  update tbDocClientRest h set
      amount_in = (select sum(amount_in) from tbDocClientRestDetail where docClientRest_id = :doc_id),
      amount_out = (select sum(amount_out) from tbDocClientRestDetail where docClientRest_id = :doc_id)
    where h.id = :doc_id;
  if (actual = 0) then
    exit;
  insert into tbRegClient (table_id, docId, docNo, docDt, firm_id, client_id, parent_client_id, contract_id,
      contractType_id, currency_id, currencyRate, amount_in, amount_out)
    select :t, h.id, h.docNo, h.docDt, h.firm_id, l.client_id, c.parent_id, l.contract_id, k.contractType_id,
        l.currency_id, coalesce(l.currencyRate, 1), coalesce(l.amount_in, 0), coalesce(l.amount_out, 0)
      from tbDocClientRest h
        join tbDocClientRestDetail l on l.docClientRest_id = h.id
        join tbClient c on c.id = l.client_id
        left join tbContract k on k.id = l.contract_id
      where h.id = :doc_id and (coalesce(l.amount_in, 0) <> 0 or coalesce(l.amount_out, 0) <> 0)
      order by l.id;
end^

-- The posting rule of an inventory: its differences, the real debt above
-- the register's raising the client's debt and below it lowering it, each
-- in the line's currency at the line's rate.
create or alter procedure tbDocClientInv_post (doc_id integer, actual smallint)
returns (actError varchar(1000))
as
  declare t integer;
begin
  actError = null;
  execute procedure ZX_MOVEMENTS_CLEAR('tbDocClientInv', :doc_id, 'tbRegClient') returning_values :t;
  update tbDocClientInv h set
      amount_in = (select sum(amount_in) from tbDocClientInvDetail where docClientInv_id = :doc_id),
      amount_out = (select sum(amount_out) from tbDocClientInvDetail where docClientInv_id = :doc_id)
    where h.id = :doc_id;
  if (actual = 0) then
    exit;
  insert into tbRegClient (table_id, docId, docNo, docDt, firm_id, client_id, parent_client_id, contract_id,
      contractType_id, currency_id, currencyRate, amount_in, amount_out)
    select :t, h.id, h.docNo, h.docDt, h.firm_id, l.client_id, c.parent_id, l.contract_id, k.contractType_id,
        l.currency_id, coalesce(l.currencyRate, 1), coalesce(l.amount_in, 0), coalesce(l.amount_out, 0)
      from tbDocClientInv h
        join tbDocClientInvDetail l on l.docClientInv_id = h.id
        join tbClient c on c.id = l.client_id
        left join tbContract k on k.id = l.contract_id
      where h.id = :doc_id and (coalesce(l.amount_in, 0) <> 0 or coalesce(l.amount_out, 0) <> 0)
      order by l.id;
end^

create or alter trigger tbDocClientRest_reg for tbDocClientRest
active after delete position 20
as
begin
  execute procedure ZX_MOVEMENTS_DROP('tbDocClientRest', old.id, 'tbRegClient');
end^

create or alter trigger tbDocClientInv_reg for tbDocClientInv
active after delete position 20
as
begin
  execute procedure ZX_MOVEMENTS_DROP('tbDocClientInv', old.id, 'tbRegClient');
end^

set term ; ^

-- ---- Fiscal receipts: one sale of a machine, or a payment entered by hand,
-- that a fiscal server prints on a cash register. The server fills in the
-- fiscal document (fd, fp and its moments), whether it reached the fiscal
-- data operator and the register's errors; the totals follow the lines.

create table tbVmSale (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  -- the moment of the sale (the receipt list's date filter runs on it)
  terminal_dt timestamp,
  isOnline smallint default 0,
  quantity double precision,
  amount double precision,
  nds_amount double precision,
  vm_id integer,
  point_id integer,
  terminal_id integer,
  firm_id integer,
  inn varchar(12),
  kpp varchar(9),
  -- the taxation system's code as a register knows it, not its id
  taxationModeCode integer,
  paymentType_id integer,
  cash_amount double precision,
  cashless_amount double precision,
  prepayment double precision,
  postpayment double precision,
  oppositePayment double precision,
  fd integer,
  fp bigint,
  address varchar(500),
  place varchar(200),
  serialNumber varchar(50),
  cashRegister_dt timestamp,
  checkCreation_dt timestamp,
  sent_to_ofd smallint default 0,
  creationIsImpossible smallint default 0,
  cashRegisterError varchar(1000),
  cashRegisterError_dt timestamp,
  cashRegisterError_cnt integer,
  duplicate_cnt integer,
  -- the service that printed it (tbFiscalServerType)
  fiscalServer integer,
  cashRegister_id integer,
  base_docJourn_id varchar(50),
  cashierFIO varchar(100),
  cashierINN varchar(12),
  email varchar(100),
  constraint fk_tbVmSale_vm foreign key (vm_id) references tbVM (id),
  constraint fk_tbVmSale_point foreign key (point_id) references tbPoint (id),
  constraint fk_tbVmSale_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbVmSale_paymentType foreign key (paymentType_id) references tbPaymentType (id),
  constraint fk_tbVmSale_register foreign key (cashRegister_id) references tbCashRegister (id)
);
-- The client names the date index in the plan of the lines list: its name
-- is the one it makes of the table and the column's place in it.
create index indtbVmSale__2 on tbVmSale (terminal_dt);
-- receipts waiting for a fiscal document, and the one a sent document names
create index ix_tbVmSale_fd on tbVmSale (fd);
create index ix_tbVmSale_base on tbVmSale (base_docJourn_id);

create table tbVmSaleDetail (
  id integer not null primary key,
  vmSale_id integer not null,
  nomenclature_id integer,
  nomenclature_name varchar(200),
  quantity double precision default 1 not null,
  price double precision default 0 not null,
  ndsRate_id integer,
  paymentMode_id integer,
  paymentSubjectSign_id integer,
  paymentAgent integer,
  supplier varchar(200),
  supplier_phone varchar(50),
  barcode varchar(50),
  -- named: the lines list's plan goes through this key's index
  constraint fk_tbVmSaleDetail_vmSale foreign key (vmSale_id) references tbVmSale (id) on delete cascade,
  constraint fk_tbVmSaleDetail_nmk foreign key (nomenclature_id) references tbNomenclature (id),
  constraint fk_tbVmSaleDetail_ndsRate foreign key (ndsRate_id) references tbNDSRate (id),
  constraint fk_tbVmSaleDetail_mode foreign key (paymentMode_id) references tbPaymentMode (id),
  constraint fk_tbVmSaleDetail_subject foreign key (paymentSubjectSign_id) references tbPaymentSubjectSign (id)
);

-- Fiscal documents printed for a receipt whose answer was lost on the way:
-- the register printed it, the server asked again and got another.
create table tbVmSaleDuplicate (
  id integer not null primary key,
  vmSale_id integer not null,
  cashRegister_id integer,
  regNumber varchar(20),
  fd integer,
  fp bigint,
  cashRegister_dt timestamp,
  checkCreation_dt timestamp,
  constraint fk_tbVmSaleDuplicate_vmSale foreign key (vmSale_id) references tbVmSale (id) on delete cascade
);
create index ix_tbVmSaleDuplicate_vmSale on tbVmSaleDuplicate (vmSale_id);

set term ^ ;

-- The totals are the lines' on every save, whatever the client posted.
create or alter trigger tbVmSale_totals for tbVmSale
active before insert or update position 0
as
begin
  if (inserting) then
  begin
    new.quantity = 0;
    new.amount = 0;
    new.nds_amount = 0;
  end
  else
    select coalesce(sum(D.quantity), 0),
           coalesce(sum(round(D.price * D.quantity, 2)), 0),
           coalesce(sum(round(D.price * D.quantity * coalesce(R.percent, 0) / (100 + coalesce(R.percent, 0)), 2)), 0)
      from tbVmSaleDetail D left join tbNDSRate R on R.id = D.ndsRate_id
      where D.vmSale_id = new.id
      into new.quantity, new.amount, new.nds_amount;
end^

create or alter trigger tbVmSaleDetail_totals for tbVmSaleDetail
active after insert or update or delete position 0
as
begin
  if (inserting or updating) then
    update tbVmSale set id = id where id = new.vmSale_id;
  if ((deleting or updating) and old.vmSale_id is distinct from new.vmSale_id) then
    update tbVmSale set id = id where id = old.vmSale_id;
end^

-- An incoming payment order counts the receipts made for it.
create or alter trigger tbVmSale_checkCnt for tbVmSale
active after insert or update or delete position 10
as
  declare prefix varchar(20);
  declare base varchar(50);
  declare pass integer = 0;
begin
  if (updating and old.base_docJourn_id is not distinct from new.base_docJourn_id
      and old.isDeleted = new.isDeleted) then
    exit;
  select first 1 id || '-' from tbTable where upper(name) = 'TBDOCBANKINCOME' into :prefix;
  -- the new base, then the old one when the receipt left it
  while (pass < 2) do
  begin
    base = null;
    if (pass = 0 and not deleting) then
      base = new.base_docJourn_id;
    if (pass = 1 and not inserting and old.base_docJourn_id is distinct from new.base_docJourn_id) then
      base = old.base_docJourn_id;
    if (base starting with prefix
        and substring(base from char_length(prefix) + 1) similar to '[0-9]{1,9}') then
      update tbDocBankIncome B set checkCnt = (select count(*) from tbVmSale S
        where S.base_docJourn_id = :base and S.isDeleted = 0)
        where B.id = cast(substring(:base from char_length(:prefix) + 1) as integer);
    pass = pass + 1;
  end
end^

set term ; ^

insert into tbTable (name, caption, tableType_id) values ('tbVmSale', 'Кассовые чеки', 1);
insert into tbTable (name, caption, tableType_id) values ('tbVmSaleDetail', 'Товарные позиции кассовых чеков', 4);
insert into tbTable (name, caption, tableType_id) values ('tbVmSaleDuplicate', 'Задвоенные кассовые чеки', 4);

-- ---- Correction receipts: settlements made without a receipt, printed on
-- one of the firm's registers before the record is stored. The client
-- stores what the register answered; a stored one is never changed.
create table tbCorrectionCheck (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  -- 0 on the firm's own initiative, 1 by order of the tax authority
  correctionType smallint default 0,
  paymentType_id integer,
  firm_id integer,
  inn varchar(12),
  kpp varchar(9),
  taxationMode_id integer,
  serialNumber varchar(50),
  address varchar(500),
  place varchar(200),
  employee_fio varchar(100),
  employee_inn varchar(12),
  cash_amount double precision,
  cashless_amount double precision,
  prepayment double precision,
  postpayment double precision,
  oppositePayment double precision,
  -- the bases of the full and reduced rates; the names keep the rates of
  -- their day (20 % is stored as 18)
  nds_18_amount double precision,
  nds_10_amount double precision,
  nds_0_amount double precision,
  nds_no_amount double precision,
  nds_18_118_amount double precision,
  nds_10_110_amount double precision,
  baseDocName varchar(200),
  baseDocDate timestamp,
  baseDocNo varchar(50),
  base_docJourn_id varchar(50),
  -- what the register answered
  cashRegister_id integer,
  checkNumberInShift integer,
  fd integer,
  fp bigint,
  checkCreation_dt timestamp,
  regNumber varchar(20),
  fnSerialNumber varchar(50),
  constraint fk_tbCorrCheck_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbCorrCheck_taxation foreign key (taxationMode_id) references tbTaxationMode (id),
  constraint fk_tbCorrCheck_paymentType foreign key (paymentType_id) references tbPaymentType (id),
  constraint fk_tbCorrCheck_register foreign key (cashRegister_id) references tbCashRegister (id)
);
create index ix_tbCorrectionCheck_dt on tbCorrectionCheck (checkCreation_dt);
create index ix_tbCorrectionCheck_base on tbCorrectionCheck (base_docJourn_id);

set term ^ ;

-- An incoming payment order counts the correction receipts made for it.
create or alter trigger tbCorrectionCheck_checkCnt for tbCorrectionCheck
active after insert or update or delete position 10
as
  declare prefix varchar(20);
  declare base varchar(50);
  declare pass integer = 0;
begin
  if (updating and old.base_docJourn_id is not distinct from new.base_docJourn_id
      and old.isDeleted = new.isDeleted) then
    exit;
  select first 1 id || '-' from tbTable where upper(name) = 'TBDOCBANKINCOME' into :prefix;
  -- the new base, then the old one when the receipt left it
  while (pass < 2) do
  begin
    base = null;
    if (pass = 0 and not deleting) then
      base = new.base_docJourn_id;
    if (pass = 1 and not inserting and old.base_docJourn_id is distinct from new.base_docJourn_id) then
      base = old.base_docJourn_id;
    if (base starting with prefix
        and substring(base from char_length(prefix) + 1) similar to '[0-9]{1,9}') then
      update tbDocBankIncome B set correctionCheckCnt = (select count(*) from tbCorrectionCheck C
        where C.base_docJourn_id = :base and C.isDeleted = 0)
        where B.id = cast(substring(:base from char_length(:prefix) + 1) as integer);
    pass = pass + 1;
  end
end^

set term ; ^

insert into tbTable (name, caption, tableType_id) values ('tbCorrectionCheck', 'Чеки коррекции', 1);

-- The messages the server sends by e-mail on the system's behalf (the
-- fiscaliser's notices among them): written by the server alone, sent or
-- failed with the error of sending.
create table tbMailMessage (
  id integer not null primary key,
  ins_dt timestamp default current_timestamp not null,
  recipients varchar(1000),
  msgSubject varchar(500),
  msgText blob sub_type text,
  note blob sub_type text,
  user_id integer,
  sentTime timestamp,
  send_error varchar(1000),
  reserve_server smallint default 0,
  constraint fk_tbMailMessage_user foreign key (user_id) references tbUser (id) on delete set null
);
create index ix_tbMailMessage_dt on tbMailMessage (ins_dt);
insert into tbTable (name, caption, tableType_id) values ('tbMailMessage', 'Сообщения электронной почты', 1);

-- ---- Salary and rent accruals. The months of the year are the period
-- lookups of both; the salary register keeps what was accrued to an
-- employee (in) and what he was paid from the accrual (out).
create table tbMonth (
  id integer not null primary key,
  name varchar(20) not null,
  constraint ck_tbMonth_id check (id between 1 and 12)
);
insert into tbMonth (id, name) values (1, 'Январь');
insert into tbMonth (id, name) values (2, 'Февраль');
insert into tbMonth (id, name) values (3, 'Март');
insert into tbMonth (id, name) values (4, 'Апрель');
insert into tbMonth (id, name) values (5, 'Май');
insert into tbMonth (id, name) values (6, 'Июнь');
insert into tbMonth (id, name) values (7, 'Июль');
insert into tbMonth (id, name) values (8, 'Август');
insert into tbMonth (id, name) values (9, 'Сентябрь');
insert into tbMonth (id, name) values (10, 'Октябрь');
insert into tbMonth (id, name) values (11, 'Ноябрь');
insert into tbMonth (id, name) values (12, 'Декабрь');

-- quantity (lines) and amount (accrued, in the base currency) are the
-- server's.
create table tbDocSalary (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  isActual smallint default 0 not null,
  docNo varchar(50),
  docDate date,
  docDt timestamp not null,
  sys_user_id integer,
  firm_id integer,
  cashFlowType_id integer,
  period_month_id integer,
  period_year integer,
  workingDays integer,
  quantity integer,
  amount numeric(18, 2),
  note varchar(1000),
  actError varchar(1000),
  constraint fk_tbDocSalary_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbDocSalary_flow foreign key (cashFlowType_id) references tbCashFlowType (id),
  constraint fk_tbDocSalary_month foreign key (period_month_id) references tbMonth (id),
  constraint fk_tbDocSalary_user foreign key (sys_user_id) references tbUser (id) on delete set null
);

create table tbDocSalaryDetail (
  id integer not null primary key,
  docSalary_id integer not null,
  employee_id integer,
  amount numeric(15, 2),
  currency_id integer,
  currencyRate double precision,
  constraint fk_tbDocSalaryDetail_doc foreign key (docSalary_id) references tbDocSalary (id) on delete cascade,
  constraint fk_tbDocSalaryDetail_employee foreign key (employee_id) references tbEmployee (id),
  constraint fk_tbDocSalaryDetail_currency foreign key (currency_id) references tbCurrency (id)
);
create index ix_tbDocSalaryDetail_doc on tbDocSalaryDetail (docSalary_id);

create table tbRegSalary (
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
  constraint fk_tbRegSalary_table foreign key (table_id) references tbTable (id),
  constraint fk_tbRegSalary_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbRegSalary_employee foreign key (employee_id) references tbEmployee (id),
  constraint fk_tbRegSalary_flow foreign key (cashFlowType_id) references tbCashFlowType (id),
  constraint fk_tbRegSalary_currency foreign key (currency_id) references tbCurrency (id)
);
create index ix_tbRegSalary_owner on tbRegSalary (table_id, docId);
create index ix_tbRegSalary_employee on tbRegSalary (employee_id, docDt);

-- vm_quantity (machines) and amount (owed, in the base currency) are the
-- server's, as is each line's total_amount.
create table tbDocRent (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  isActual smallint default 0 not null,
  docNo varchar(50),
  docDate date,
  docDt timestamp not null,
  sys_user_id integer,
  firm_id integer,
  currency_id integer,
  currencyRate double precision,
  period_month_id integer,
  period_year integer,
  vm_quantity integer,
  amount numeric(18, 2),
  note varchar(1000),
  actError varchar(1000),
  constraint fk_tbDocRent_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbDocRent_currency foreign key (currency_id) references tbCurrency (id),
  constraint fk_tbDocRent_month foreign key (period_month_id) references tbMonth (id),
  constraint fk_tbDocRent_user foreign key (sys_user_id) references tbUser (id) on delete set null
);

create table tbDocRentDetail (
  id integer not null primary key,
  docRent_id integer not null,
  vm_id integer,
  point_id integer,
  client_id integer,
  contract_id integer,
  days integer,
  amount numeric(15, 2),
  amount_percent numeric(15, 2),
  total_amount numeric(15, 2),
  constraint fk_tbDocRentDetail_doc foreign key (docRent_id) references tbDocRent (id) on delete cascade,
  constraint fk_tbDocRentDetail_vm foreign key (vm_id) references tbVM (id),
  constraint fk_tbDocRentDetail_point foreign key (point_id) references tbPoint (id),
  constraint fk_tbDocRentDetail_client foreign key (client_id) references tbClient (id),
  constraint fk_tbDocRentDetail_contract foreign key (contract_id) references tbContract (id)
);
create index ix_tbDocRentDetail_doc on tbDocRentDetail (docRent_id);
-- The fill carries amounts over from the same machine and point.
create index ix_tbDocRentDetail_vm_point on tbDocRentDetail (vm_id, point_id);

set term ^ ;

create or alter trigger tbDocSalary_docDate for tbDocSalary
active before insert or update position 0
as
begin
  new.docDate = cast(new.docDt as date);
  if (inserting and new.sys_user_id is null) then
    new.sys_user_id = cast(rdb$get_context('USER_SESSION', 'ZX_USER_ID') as integer);
end^

create or alter trigger tbDocRent_docDate for tbDocRent
active before insert or update position 0
as
begin
  new.docDate = cast(new.docDt as date);
  if (inserting and new.sys_user_id is null) then
    new.sys_user_id = cast(rdb$get_context('USER_SESSION', 'ZX_USER_ID') as integer);
end^

-- The totals follow the lines whether or not the accrual is posted: the
-- list shows them for drafts too. A posted accrual puts one in-movement per
-- line into the salary register; a line without employee or currency, or an
-- employee named twice, stops the posting, one fault a line.
create or alter procedure tbDocSalary_post (doc_id integer, actual smallint)
returns (actError varchar(1000))
as
  declare t integer;
  declare n integer;
  declare name varchar(200);
begin
  actError = null;
  execute procedure ZX_MOVEMENTS_CLEAR('tbDocSalary', :doc_id, 'tbRegSalary') returning_values :t;
  update tbDocSalary set
      quantity = (select count(*) from tbDocSalaryDetail where docSalary_id = :doc_id),
      amount = (select sum(amount * coalesce(currencyRate, 1)) from tbDocSalaryDetail where docSalary_id = :doc_id)
    where id = :doc_id;
  if (actual = 0) then
    exit;

  select count(*) from tbDocSalaryDetail where docSalary_id = :doc_id and employee_id is null into :n;
  if (n > 0) then
    actError = 'Не указан сотрудник в строках: ' || n || '.';
  select count(*) from tbDocSalaryDetail where docSalary_id = :doc_id and currency_id is null into :n;
  if (n > 0) then
    actError = ZX_POST_FAULT(actError, 'Не указана валюта в строках: ' || n || '.');
  for select E.name from tbDocSalaryDetail D inner join tbEmployee E on E.id = D.employee_id
        where D.docSalary_id = :doc_id group by E.id, E.name having count(*) > 1 order by E.name into :name do
    actError = ZX_POST_FAULT(actError, 'Сотрудник указан дважды: ' || name || '.');
  if (actError is not null) then
    exit;

  insert into tbRegSalary (table_id, docId, docNo, docDt, firm_id, employee_id, cashFlowType_id, currency_id,
      currencyRate, amount_in, amount_out)
    select :t, :doc_id, S.docNo, S.docDt, S.firm_id, D.employee_id, S.cashFlowType_id, D.currency_id,
        coalesce(D.currencyRate, 1), coalesce(D.amount, 0), 0
      from tbDocSalaryDetail D inner join tbDocSalary S on S.id = D.docSalary_id
      where D.docSalary_id = :doc_id;
end^

-- A line's total is its fixed and variable rent; the header counts the
-- machines and sums the totals in the base currency. A line without machine
-- or landlord stops the posting.
create or alter procedure tbDocRent_post (doc_id integer, actual smallint)
returns (actError varchar(1000))
as
  declare n integer;
begin
  actError = null;
  update tbDocRentDetail set total_amount = coalesce(amount, 0) + coalesce(amount_percent, 0)
    where docRent_id = :doc_id and total_amount is distinct from coalesce(amount, 0) + coalesce(amount_percent, 0);
  update tbDocRent R set
      vm_quantity = (select count(distinct vm_id) from tbDocRentDetail where docRent_id = :doc_id),
      amount = (select sum(D.total_amount) * coalesce(R.currencyRate, 1) from tbDocRentDetail D
                where D.docRent_id = :doc_id)
    where id = :doc_id;
  if (actual = 0) then
    exit;
  select count(*) from tbDocRentDetail where docRent_id = :doc_id and vm_id is null into :n;
  if (n > 0) then
    actError = 'Не указан ТА в строках: ' || n || '.';
  select count(*) from tbDocRentDetail where docRent_id = :doc_id and client_id is null into :n;
  if (n > 0) then
    actError = ZX_POST_FAULT(actError, 'Не указан контрагент в строках: ' || n || '.');
end^

create or alter trigger tbDocSalary_reg for tbDocSalary
active after delete position 20
as
begin
  execute procedure ZX_MOVEMENTS_DROP('tbDocSalary', old.id, 'tbRegSalary');
end^

set term ; ^

insert into tbTable (name, caption, tableType_id) values ('tbMonth', 'Месяцы', 1);
insert into tbTable (name, caption, tableType_id) values ('tbDocSalary', 'Начисление заработной платы', 3);
insert into tbTable (name, caption, tableType_id) values ('tbDocSalaryDetail', 'Начисления заработной платы: сотрудники', 4);
insert into tbTable (name, caption, tableType_id) values ('tbRegSalary', 'Начисленная и выплаченная зарплата', 4);
insert into tbTable (name, caption, tableType_id) values ('tbDocRent', 'Начисление арендной платы', 3);
insert into tbTable (name, caption, tableType_id) values ('tbDocRentDetail', 'Начисления арендной платы: ТА', 4);
insert into tbTableRegister (table_id, register_id)
  select d.id, r.id from tbTable d, tbTable r where d.name = 'tbDocSalary' and r.name = 'tbRegSalary';
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegSalary', 'docDt', 'Дата', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegSalary', 'firm_id', 'Организация', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegSalary', 'employee_id', 'Сотрудник', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType)
  values ('tbRegSalary', 'cashFlowType_id', 'Статья движения ДС', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegSalary', 'currency_id', 'Валюта', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegSalary', 'currencyRate', 'Курс', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegSalary', 'amount_in', 'Начислено', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegSalary', 'amount_out', 'Выплачено', null);

-- ---- Money paid out: cash expense orders and outgoing payment orders.
-- The client relies on the kinds' ids. Cash: 1 a customer's refund, 2
-- nobody named, 3 and 6 an accountable employee, 4 a supplier, 5 the firm's
-- bank account, 7 salary, 8 another desk. Bank: 1 a customer's refund, 2 a
-- supplier, 3 another account of the firm, 4 another client, 5 salary.
insert into tbCashExpenseKind (id, name) values (1, 'Возврат покупателю');
insert into tbCashExpenseKind (id, name) values (2, 'Прочий расход');
insert into tbCashExpenseKind (id, name) values (3, 'Выдача подотчётному лицу');
insert into tbCashExpenseKind (id, name) values (4, 'Оплата поставщику');
insert into tbCashExpenseKind (id, name) values (5, 'Взнос на банковский счёт');
insert into tbCashExpenseKind (id, name) values (6, 'Выдача размена');
insert into tbCashExpenseKind (id, name) values (7, 'Выплата заработной платы');
insert into tbCashExpenseKind (id, name) values (8, 'Перемещение в другую кассу');
insert into tbBankExpenseKind (id, name) values (1, 'Возврат покупателю');
insert into tbBankExpenseKind (id, name) values (2, 'Оплата поставщику');
insert into tbBankExpenseKind (id, name) values (3, 'Перевод на другой счёт организации');
insert into tbBankExpenseKind (id, name) values (4, 'Перечисление контрагенту');
insert into tbBankExpenseKind (id, name) values (5, 'Перечисление заработной платы');

insert into tbTableRegister (table_id, register_id)
  select d.id, r.id from tbTable d, tbTable r where d.name = 'tbDocCashExpense' and r.name in ('tbRegCash',
    'tbRegClient', 'tbRegEmplCash', 'tbRegBankAccount', 'tbRegSalary');
insert into tbTableRegister (table_id, register_id)
  select d.id, r.id from tbTable d, tbTable r where d.name = 'tbDocBankExpense' and r.name in ('tbRegBankAccount',
    'tbRegClient', 'tbRegSalary');

set term ^ ;

-- The posting rule of a cash expense order. The money leaves the desk in the
-- desk's currency; the recipient's side comes in: a customer's or
-- supplier's settlements in the settlement currency (kinds 1 and 4), what an
-- accountable employee holds (3, 6), the firm's bank account (5), another
-- desk in the settlement currency (8), an employee's salary paid out of his
-- accrual in the accrual's currency (7). An order the posting cannot take
-- moves nothing and says why, one fault a line.
create or alter procedure tbDocCashExpense_post (doc_id integer, actual smallint)
returns (actError varchar(1000))
as
  declare t integer;
  declare docNo varchar(50);
  declare dt timestamp;
  declare firm_id integer;
  declare cash_id integer;
  declare kind integer;
  declare flow integer;
  declare client_id integer;
  declare contract_id integer;
  declare employee_id integer;
  declare account_id integer;
  declare to_cash_id integer;
  declare amount numeric(15, 2);
  declare currency_id integer;
  declare rate double precision;
  declare c_amount numeric(15, 2);
  declare c_currency_id integer;
  declare c_rate double precision;
begin
  actError = null;
  execute procedure ZX_MOVEMENTS_CLEAR('tbDocCashExpense', :doc_id,
    'tbRegCash, tbRegClient, tbRegEmplCash, tbRegBankAccount, tbRegSalary') returning_values :t;
  if (actual = 0) then
    exit;
  select docNo, docDt, firm_id, cash_id, cashExpenseKind_id, cashFlowType_id, client_id, contract_id, employee_id,
      bankAccount_id, to_cash_id, amount, currency_id, currencyRate, contract_amount, contract_currency_id,
      contract_currencyRate
    from tbDocCashExpense where id = :doc_id
    into :docNo, :dt, :firm_id, :cash_id, :kind, :flow, :client_id, :contract_id, :employee_id, :account_id,
      :to_cash_id, :amount, :currency_id, :rate, :c_amount, :c_currency_id, :c_rate;

  if (cash_id is null) then
    actError = 'Не указана касса.';
  if (coalesce(amount, 0) = 0) then
    actError = ZX_POST_FAULT(actError, 'Не указана сумма.');
  if (kind in (1, 4) and client_id is null) then
    actError = ZX_POST_FAULT(actError, 'Не указан контрагент.');
  if (kind in (3, 6, 7) and employee_id is null) then
    actError = ZX_POST_FAULT(actError, 'Не указан сотрудник.');
  if (kind = 5 and account_id is null) then
    actError = ZX_POST_FAULT(actError, 'Не указан банковский счёт.');
  if (kind = 8 and to_cash_id is null) then
    actError = ZX_POST_FAULT(actError, 'Не указана касса получателя.');
  if (actError is not null) then
    exit;

  rate = coalesce(rate, 1);
  insert into tbRegCash (table_id, docId, docNo, docDt, firm_id, cash_id, cashFlowType_id, currency_id, currencyRate,
      amount_in, amount_out)
    values (:t, :doc_id, :docNo, :dt, :firm_id, :cash_id, :flow, :currency_id, :rate, 0, :amount);
  if (kind in (1, 4)) then
    execute procedure ZX_CLIENT_MOVE(:t, :doc_id, :docNo, :dt, :firm_id, :client_id, :contract_id,
        coalesce(:c_currency_id, :currency_id), coalesce(:c_rate, :rate), coalesce(:c_amount, :amount), 0);
  else if (kind in (3, 6)) then
    insert into tbRegEmplCash (table_id, docId, docNo, docDt, firm_id, employee_id, cashFlowType_id, currency_id,
        currencyRate, amount_in, amount_out)
      values (:t, :doc_id, :docNo, :dt, :firm_id, :employee_id, :flow, :currency_id, :rate, :amount, 0);
  else if (kind = 5) then
    execute procedure ZX_BANK_ACCOUNT_MOVE(:t, :doc_id, :docNo, :dt, :firm_id, :account_id, :flow,
        :currency_id, :rate, :amount, 0);
  else if (kind = 8) then
    insert into tbRegCash (table_id, docId, docNo, docDt, firm_id, cash_id, cashFlowType_id, currency_id,
        currencyRate, amount_in, amount_out)
      values (:t, :doc_id, :docNo, :dt, :firm_id, :to_cash_id, :flow, coalesce(:c_currency_id, :currency_id),
        coalesce(:c_rate, :rate), coalesce(:c_amount, :amount), 0);
  else if (kind = 7) then
    insert into tbRegSalary (table_id, docId, docNo, docDt, firm_id, employee_id, cashFlowType_id, currency_id,
        currencyRate, amount_in, amount_out)
      values (:t, :doc_id, :docNo, :dt, :firm_id, :employee_id, :flow, coalesce(:c_currency_id, :currency_id),
        coalesce(:c_rate, :rate), 0, coalesce(:c_amount, :amount));
end^

-- The posting rule of an outgoing payment order: the money leaves the firm's
-- account; a client's settlements come in in the settlement currency (kinds
-- 1, 2 and 4), or another account of the firm receives it (3), or an
-- employee's salary is paid to his card out of his accrual (5).
create or alter procedure tbDocBankExpense_post (doc_id integer, actual smallint)
returns (actError varchar(1000))
as
  declare t integer;
  declare docNo varchar(50);
  declare dt timestamp;
  declare firm_id integer;
  declare account_id integer;
  declare to_account_id integer;
  declare kind integer;
  declare flow integer;
  declare client_id integer;
  declare contract_id integer;
  declare employee_id integer;
  declare amount numeric(15, 2);
  declare currency_id integer;
  declare rate double precision;
  declare c_amount numeric(15, 2);
  declare c_currency_id integer;
  declare c_rate double precision;
begin
  actError = null;
  execute procedure ZX_MOVEMENTS_CLEAR('tbDocBankExpense', :doc_id,
    'tbRegBankAccount, tbRegClient, tbRegSalary') returning_values :t;
  if (actual = 0) then
    exit;
  select docNo, docDt, firm_id, bankAccount_id, to_bankAccount_id, bankExpenseKind_id, cashFlowType_id, client_id,
      contract_id, employee_id, amount, currency_id, currencyRate, contract_amount, contract_currency_id,
      contract_currencyRate
    from tbDocBankExpense where id = :doc_id
    into :docNo, :dt, :firm_id, :account_id, :to_account_id, :kind, :flow, :client_id, :contract_id, :employee_id,
      :amount, :currency_id, :rate, :c_amount, :c_currency_id, :c_rate;

  if (account_id is null) then
    actError = 'Не указан банковский счёт.';
  if (coalesce(amount, 0) = 0) then
    actError = ZX_POST_FAULT(actError, 'Не указана сумма.');
  if (kind in (1, 2, 4) and client_id is null) then
    actError = ZX_POST_FAULT(actError, 'Не указан контрагент.');
  if (kind = 3 and to_account_id is null) then
    actError = ZX_POST_FAULT(actError, 'Не указан счёт получателя.');
  if (kind = 5 and employee_id is null) then
    actError = ZX_POST_FAULT(actError, 'Не указан сотрудник.');
  if (actError is not null) then
    exit;

  rate = coalesce(rate, 1);
  execute procedure ZX_BANK_ACCOUNT_MOVE(:t, :doc_id, :docNo, :dt, :firm_id, :account_id, :flow,
      :currency_id, :rate, 0, :amount);
  if (kind in (1, 2, 4)) then
    execute procedure ZX_CLIENT_MOVE(:t, :doc_id, :docNo, :dt, :firm_id, :client_id, :contract_id,
        coalesce(:c_currency_id, :currency_id), coalesce(:c_rate, :rate), coalesce(:c_amount, :amount), 0);
  else if (kind = 3) then
    execute procedure ZX_BANK_ACCOUNT_MOVE(:t, :doc_id, :docNo, :dt, :firm_id, :to_account_id, :flow,
        coalesce(:c_currency_id, :currency_id), coalesce(:c_rate, :rate), coalesce(:c_amount, :amount), 0);
  else if (kind = 5) then
    insert into tbRegSalary (table_id, docId, docNo, docDt, firm_id, employee_id, cashFlowType_id, currency_id,
        currencyRate, amount_in, amount_out)
      values (:t, :doc_id, :docNo, :dt, :firm_id, :employee_id, :flow, coalesce(:c_currency_id, :currency_id),
        coalesce(:c_rate, :rate), 0, coalesce(:c_amount, :amount));
end^

create or alter trigger tbDocCashExpense_reg for tbDocCashExpense
active after delete position 20
as
begin
  execute procedure ZX_MOVEMENTS_DROP('tbDocCashExpense', old.id, 'tbRegCash, tbRegClient, tbRegEmplCash, tbRegBankAccount, tbRegSalary');
end^

create or alter trigger tbDocBankExpense_reg for tbDocBankExpense
active after delete position 20
as
begin
  execute procedure ZX_MOVEMENTS_DROP('tbDocBankExpense', old.id, 'tbRegBankAccount, tbRegClient, tbRegSalary');
end^

set term ; ^

-- ---- Management accounting: the business's own chart of accounts, projects
-- and the operations between the accounts.

-- An account says on which side an operation may take it.
create table tbOperationAccount (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  name varchar(200) not null,
  code varchar(50),
  isActive smallint default 1 not null,
  isDebit smallint default 1 not null,
  isCredit smallint default 1 not null
);

create table tbOperationSubaccount (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  operationAccount_id integer not null,
  name varchar(200) not null,
  constraint fk_tbOperationSubaccount_acc foreign key (operationAccount_id) references tbOperationAccount (id)
);
create index ix_tbOperationSubaccount_acc on tbOperationSubaccount (operationAccount_id);

-- Projects in folders.
create table tbProject (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  isFolder smallint default 0 not null,
  parent_id integer,
  name varchar(200) not null,
  start_dt timestamp,
  end_dt timestamp,
  descr varchar(1000),
  constraint fk_tbProject_parent foreign key (parent_id) references tbProject (id)
);

-- An operation moves its amount from the credit account (and subaccount) to
-- the debit one, for a firm and optionally a department and a project.
create table tbDocOperation (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  isActual smallint default 0 not null,
  docNo varchar(50),
  docDate date,
  docDt timestamp,
  sys_user_id integer,
  firm_id integer,
  -- the underlying document, as free text
  document varchar(500),
  department_id integer,
  project_id integer,
  amount numeric(15, 2),
  debit_operationAccount_id integer,
  d_operationSubaccount_id integer,
  credit_operationAccount_id integer,
  c_operationSubaccount_id integer,
  descr varchar(1000),
  note varchar(1000),
  actError varchar(1000),
  constraint fk_tbDocOperation_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbDocOperation_dep foreign key (department_id) references tbDepartment (id),
  constraint fk_tbDocOperation_project foreign key (project_id) references tbProject (id),
  constraint fk_tbDocOperation_debit foreign key (debit_operationAccount_id) references tbOperationAccount (id),
  constraint fk_tbDocOperation_dsub foreign key (d_operationSubaccount_id) references tbOperationSubaccount (id),
  constraint fk_tbDocOperation_credit foreign key (credit_operationAccount_id) references tbOperationAccount (id),
  constraint fk_tbDocOperation_csub foreign key (c_operationSubaccount_id) references tbOperationSubaccount (id),
  constraint fk_tbDocOperation_user foreign key (sys_user_id) references tbUser (id) on delete set null
);

-- The balance of the accounts, one row per movement, owned by the document
-- that made it (table_id, docId) as every register of documents: the debit
-- side comes in, the credit side goes out.
create table tbRegOperation (
  id integer not null primary key,
  table_id integer not null,
  docId integer not null,
  docNo varchar(50),
  docDt timestamp not null,
  -- the date the drill-down shows when it is not docDt
  docDt_ timestamp,
  firm_id integer,
  department_id integer,
  project_id integer,
  operationAccount_id integer,
  operationSubaccount_id integer,
  amount_in numeric(15, 2) default 0 not null,
  amount_out numeric(15, 2) default 0 not null,
  constraint fk_tbRegOperation_table foreign key (table_id) references tbTable (id),
  constraint fk_tbRegOperation_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbRegOperation_dep foreign key (department_id) references tbDepartment (id),
  constraint fk_tbRegOperation_project foreign key (project_id) references tbProject (id),
  constraint fk_tbRegOperation_acc foreign key (operationAccount_id) references tbOperationAccount (id),
  constraint fk_tbRegOperation_sub foreign key (operationSubaccount_id) references tbOperationSubaccount (id)
);
create index ix_tbRegOperation_owner on tbRegOperation (table_id, docId);
create index ix_tbRegOperation_acc on tbRegOperation (operationAccount_id, docDt);

insert into tbTable (name, caption, tableType_id) values ('tbOperationAccount', 'Счета операций', 1);
insert into tbTable (name, caption, tableType_id) values ('tbOperationSubaccount', 'Субсчета операций', 1);
insert into tbTable (name, caption, tableType_id) values ('tbProject', 'Проекты', 2);
insert into tbTable (name, caption, tableType_id) values ('tbDocOperation', 'Операция', 3);
insert into tbTable (name, caption, tableType_id) values ('tbRegOperation', 'Баланс операций', 4);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegOperation', 'docDt', 'Дата', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType)
  values ('tbRegOperation', 'firm_id', 'Организация', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType)
  values ('tbRegOperation', 'department_id', 'Отдел', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType)
  values ('tbRegOperation', 'project_id', 'Проект', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType)
  values ('tbRegOperation', 'operationAccount_id', 'Счёт', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType)
  values ('tbRegOperation', 'operationSubaccount_id', 'Субсчёт', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType)
  values ('tbRegOperation', 'amount_in', 'Приход', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType)
  values ('tbRegOperation', 'amount_out', 'Расход', null);
insert into tbTableRegister (table_id, register_id)
  select d.id, r.id from tbTable d, tbTable r where d.name = 'tbDocOperation' and r.name = 'tbRegOperation';

set term ^ ;

create or alter trigger tbDocOperation_docDate for tbDocOperation
active before insert or update position 0
as
begin
  new.docDate = cast(new.docDt as date);
  if (inserting and new.sys_user_id is null) then
    new.sys_user_id = cast(rdb$get_context('USER_SESSION', 'ZX_USER_ID') as integer);
end^

-- The posting rule of an operation: the debit account and subaccount get the
-- amount in, the credit ones the amount out. An operation the chart of
-- accounts does not allow moves nothing and says why, one fault a line.
create or alter procedure tbDocOperation_post (doc_id integer, actual smallint)
returns (actError varchar(1000))
as
  declare t integer;
  declare docNo varchar(50);
  declare dt timestamp;
  declare firm_id integer;
  declare department_id integer;
  declare project_id integer;
  declare amount numeric(15, 2);
  declare debit_id integer;
  declare d_sub_id integer;
  declare credit_id integer;
  declare c_sub_id integer;
begin
  actError = null;
  execute procedure ZX_MOVEMENTS_CLEAR('tbDocOperation', :doc_id, 'tbRegOperation') returning_values :t;
  if (actual = 0) then
    exit;
  select docNo, docDt, firm_id, department_id, project_id, amount, debit_operationAccount_id,
      d_operationSubaccount_id, credit_operationAccount_id, c_operationSubaccount_id
    from tbDocOperation where id = :doc_id
    into :docNo, :dt, :firm_id, :department_id, :project_id, :amount, :debit_id, :d_sub_id, :credit_id, :c_sub_id;

  if (coalesce(amount, 0) = 0) then
    actError = 'Не указана сумма.';
  if (debit_id is null) then
    actError = ZX_POST_FAULT(actError, 'Не указан счёт дебета.');
  else if (not exists(select 1 from tbOperationAccount where id = :debit_id and isDebit = 1)) then
    actError = ZX_POST_FAULT(actError, 'Счёт дебета не может быть дебетован.');
  if (credit_id is null) then
    actError = ZX_POST_FAULT(actError, 'Не указан счёт кредита.');
  else if (not exists(select 1 from tbOperationAccount where id = :credit_id and isCredit = 1)) then
    actError = ZX_POST_FAULT(actError, 'Счёт кредита не может быть кредитован.');
  if (d_sub_id is not null and not exists(select 1 from tbOperationSubaccount where id = :d_sub_id
      and operationAccount_id = :debit_id)) then
    actError = ZX_POST_FAULT(actError, 'Субсчёт дебета относится к другому счёту.');
  if (c_sub_id is not null and not exists(select 1 from tbOperationSubaccount where id = :c_sub_id
      and operationAccount_id = :credit_id)) then
    actError = ZX_POST_FAULT(actError, 'Субсчёт кредита относится к другому счёту.');
  if (actError is not null) then
    exit;

  insert into tbRegOperation (table_id, docId, docNo, docDt, firm_id, department_id, project_id, operationAccount_id,
      operationSubaccount_id, amount_in, amount_out)
    values (:t, :doc_id, :docNo, :dt, :firm_id, :department_id, :project_id, :debit_id, :d_sub_id, :amount, 0);
  insert into tbRegOperation (table_id, docId, docNo, docDt, firm_id, department_id, project_id, operationAccount_id,
      operationSubaccount_id, amount_in, amount_out)
    values (:t, :doc_id, :docNo, :dt, :firm_id, :department_id, :project_id, :credit_id, :c_sub_id, 0, :amount);
end^

create or alter trigger tbDocOperation_reg for tbDocOperation
active after delete position 20
as
begin
  execute procedure ZX_MOVEMENTS_DROP('tbDocOperation', old.id, 'tbRegOperation');
end^

set term ; ^

-- ---- WebMoney payments to the machines. The server takes a payment, puts
-- its credit into the machine through the machine's terminal (credit_dt, or
-- credit_err when that failed) and keeps every refund to the payer in
-- tbWebMoneyReturn; returned_credit is the sum refunded so far, never more
-- than the payment. The client only reads them and asks for refunds (kernel
-- request 1034).

create table tbPaymentStatus (
  id integer not null primary key,
  name varchar(100) not null
);
insert into tbPaymentStatus (id, name) values (1, 'Ожидает зачисления');
insert into tbPaymentStatus (id, name) values (2, 'Зачислен');
insert into tbPaymentStatus (id, name) values (3, 'Ошибка зачисления');
insert into tbPaymentStatus (id, name) values (4, 'Возвращён');

create table tbWebMoneyPayments (
  id integer not null primary key,
  txn_date timestamp not null,
  paymentStatus_id integer default 1 not null,
  -- the payment system's transaction and the operation the machine's
  -- payment page opened (refunds name the payment by it)
  wmtranid varchar(50),
  txn_id varchar(50) not null,
  account varchar(50),
  amount numeric(15, 2) not null,
  -- the receiving purse's balance after the payment
  rest numeric(15, 2),
  vm_id integer,
  point_id integer,
  credit_dt timestamp,
  credit_err varchar(1000),
  source_wmid varchar(20),
  source_purse varchar(20),
  -- the business's purse the payment went to; refunds leave from it
  dest_purse varchar(20),
  returned_credit numeric(15, 2) default 0 not null,
  returned_credit_dt timestamp,
  constraint fk_tbWebMoneyPayments_status foreign key (paymentStatus_id) references tbPaymentStatus (id),
  constraint fk_tbWebMoneyPayments_vm foreign key (vm_id) references tbVM (id),
  constraint fk_tbWebMoneyPayments_point foreign key (point_id) references tbPoint (id),
  constraint uq_tbWebMoneyPayments_txn unique (txn_id)
);
create index ix_tbWebMoneyPayments_txn_date on tbWebMoneyPayments (txn_date);

create table tbWebMoneyReturn (
  id integer not null primary key,
  webMoneyPayments_id integer not null,
  dt timestamp not null,
  amount numeric(15, 2) not null,
  operation_id integer,
  source_wmtranid varchar(50),
  source_purse varchar(20),
  dest_purse varchar(20),
  constraint fk_tbWebMoneyReturn_payment foreign key (webMoneyPayments_id) references tbWebMoneyPayments (id)
    on delete cascade
);
create sequence sqWebMoneyReturnOperation;

insert into tbTable (name, caption, tableType_id) values ('tbPaymentStatus', 'Статусы платежей', 1);
insert into tbTable (name, caption, tableType_id) values ('tbWebMoneyPayments', 'Платежи WebMoney', 4);
insert into tbTable (name, caption, tableType_id) values ('tbWebMoneyReturn', 'Возвраты платежей WebMoney', 4);
-- The numbers the payment system gives the payments the fleet activity makes.
create sequence sqWebMoneyTxn;
