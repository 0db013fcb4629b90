-- What the terminals report and what their cards choose from: the event
-- types and the events themselves, the sensors' settings, the outside
-- payment services, and the audits the terminals deliver (kept short here;
-- the audit windows complete them).

create table tbEvent (
  id integer not null primary key,
  name varchar(200) not null
);

create table tbCreditSource (
  id integer not null primary key,
  name varchar(100) not null
);

-- A project of identification cards: whose they are, what each card is
-- credited, and what its cards may buy in a period. The production day
-- starts at beginningOfDay, a text hh:mm (empty: midnight); the period is
-- period_duration units of tbPeriod. A limit left empty or 0 limits
-- nothing; limit_type 0 counts per card number, 1 per holder's name. The
-- outside card services' credentials are kept as typed.
create table tbCardProject (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  name varchar(200) not null,
  client_id integer,
  credit_amount numeric(15, 2),
  bit_quantity integer,
  beginningOfDay varchar(5),
  cards_auto_creation smallint default 0 not null,
  min_balance numeric(15, 2),
  maxSaleCount integer,
  saleCountPerNomenclature integer,
  maxSaleAmount numeric(15, 2),
  period_duration integer,
  period_id integer,
  limit_type smallint default 0 not null,
  foodCard_enabled smallint default 0 not null,
  foodCard_cashBoxId varchar(100),
  foodCard_authToken varchar(500),
  cafeco_enabled smallint default 0 not null,
  cafeco_login varchar(100),
  cafeco_password varchar(100),
  cafeco_delayed_transaction smallint default 0 not null,
  descr varchar(1000),
  constraint fk_tbCardProject_client foreign key (client_id) references tbClient (id),
  constraint fk_tbCardProject_period foreign key (period_id) references tbPeriod (id)
);

create table tbCardReaderModel (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  name varchar(200) not null,
  manufacturer varchar(200),
  descr varchar(1000)
);

-- Ids up to 100 are the built-in systems; the operator's own start at 101.
create table tbExtPaymentSystem (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  name varchar(200) not null,
  host varchar(200),
  port integer,
  login varchar(100),
  password varchar(100)
);

-- Shock sensor: how hard a blow must be to count (0 switches the sensor
-- off, 1 to 20 the level), how often it may log, and how long the machine
-- stays in error after a blow (seconds; 0 off, 65535 until it is switched
-- off).
create table tbAccelerometerStg (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  name varchar(200) not null,
  sensitivity smallint default 0,
  min_log_period integer,
  delay integer default 0,
  isDefault smallint default 0
);

-- Temperature sensor: how often it logs (seconds, 0 never), the band outside
-- which the terminal reports, and how long it waits before it judges
-- (seconds; 65535 never).
create table tbThermodeSettings (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  name varchar(200) not null,
  log_period integer default 0,
  temp_max numeric(6, 1),
  temp_min numeric(6, 1),
  temp_hysteresis numeric(6, 1),
  delay integer default 0,
  isDefault smallint default 0
);

-- The temperature sensors on a terminal's own ports. The limits are their
-- setting's, kept here by the triggers below so that the chart reads them
-- with the sensor.
create table tbThermode (
  id integer not null primary key,
  terminal_id integer not null,
  thermode_no smallint,
  thermode_location varchar(200),
  thermodeSettings_id integer,
  temperature numeric(6, 1),
  min_temperature numeric(6, 1),
  max_temperature numeric(6, 1),
  constraint fk_tbThermode_terminal foreign key (terminal_id) references tbTerminal (id) on delete cascade,
  constraint fk_tbThermode_settings foreign key (thermodeSettings_id) references tbThermodeSettings (id)
);

-- What the sensors measured: the terminal's own three by their number 1 to 3,
-- those on its ports by their port.
create table tbThermodeLog (
  id integer not null primary key,
  terminal_id integer not null,
  event_dt timestamp not null,
  thermode_no smallint not null,
  temperature numeric(6, 1),
  constraint fk_tbThermodeLog_terminal foreign key (terminal_id) references tbTerminal (id) on delete cascade
);
create index ix_tbThermodeLog_terminal_dt on tbThermodeLog (terminal_id, event_dt);

set term ^ ;

create trigger tbThermode_limits for tbThermode active before insert or update position 10
as
begin
  if (inserting or new.thermodeSettings_id is distinct from old.thermodeSettings_id) then
  begin
    new.min_temperature = null;
    new.max_temperature = null;
    select temp_min, temp_max from tbThermodeSettings where id = new.thermodeSettings_id
      into new.min_temperature, new.max_temperature;
  end
end^

create trigger tbThermodeSettings_limits for tbThermodeSettings active after update position 10
as
begin
  if (new.temp_min is distinct from old.temp_min or new.temp_max is distinct from old.temp_max) then
    update tbThermode set min_temperature = new.temp_min, max_temperature = new.temp_max
      where thermodeSettings_id = new.id;
end^

set term ; ^

create table tbAuditReason (
  id integer not null primary key,
  name varchar(100) not null
);

create table tbVMAudit (
  id integer not null primary key,
  vm_id integer,
  terminal_id integer,
  audit_dt timestamp,
  prgName varchar(100),
  auditReason_id integer,
  delivery_dt timestamp,
  -- the file as the machine sent it (a GPE audit is binary, an EVA-DTS text
  -- may hold NUL bytes) and as the model's script left it
  audit_file blob sub_type text,
  modified_audit_file blob sub_type text,
  -- 1: waiting for processing into a service document
  status smallint default 0 not null,
  -- why processing failed
  doc_error varchar(2000),
  constraint fk_tbVMAudit_vm foreign key (vm_id) references tbVM (id) on delete set null,
  constraint fk_tbVMAudit_terminal foreign key (terminal_id) references tbTerminal (id) on delete set null,
  constraint fk_tbVMAudit_reason foreign key (auditReason_id) references tbAuditReason (id)
);
create index ix_tbVMAudit_terminal_dt on tbVMAudit (terminal_id, audit_dt);
create index ix_tbVMAudit_vm_dt on tbVMAudit (vm_id, audit_dt);
-- The notifications look for the audits delivered lately.
create index ix_tbVMAudit_delivery_dt on tbVMAudit (delivery_dt);
alter table tbDocVmService add constraint fk_tbDocVmService_audit foreign key (vmAudit_id) references tbVMAudit (id)
  on delete set null;

-- One row per event a terminal reported. A terminal sends an event again
-- when it missed the acknowledgement: the unique key lets the server drop
-- the repeat. Its name is the one the clients derive from the key's fields
-- and their places in the table (event_dt 3, terminal_id 7, event_id 1,
-- event_no 2), so the columns keep their order.
--
-- Every reader but the log over a period asks for one terminal's or one
-- machine's events, so the key leads with the terminal and then the time:
-- a terminal's period is one range of it, however many events the fleet
-- sends. The machine card's events page names its plan by the key's name,
-- "PLAN JOIN (M INDEX (untbTerminalLog__3_7_1_2))", over "(terminal_id = T
-- and vm_id+0 is null) or vm_id+0 = V", the machine's column masked. No
-- index of columns can serve both halves of that OR; an index of the
-- expression vm_id + 0 serves both (the terminal's events before it was bound
-- to a machine are its null keys, the machine's events its value). So the
-- name the page names goes to that index, and the key keeps its name as a
-- constraint over an index of its own.
create table tbTerminalLog (
  id integer not null primary key,
  event_id integer,
  event_no integer,
  event_dt timestamp not null,
  event_descr varchar(1000),
  delivery_dt timestamp,
  log_place varchar(100),
  terminal_id integer not null,
  vm_id integer,
  point_id integer,
  -- a sale
  cell varchar(20),
  nomenclature_id integer,
  amount numeric(15, 2),
  creditSource_id integer,
  -- an identification card
  cardProject_id integer,
  card_no varchar(50),
  constraint untbTerminalLog__3_7_1_2 unique (terminal_id, event_dt, event_id, event_no)
    using index ux_tbTerminalLog_terminal_dt,
  constraint fk_tbTerminalLog_terminal foreign key (terminal_id) references tbTerminal (id),
  constraint fk_tbTerminalLog_vm foreign key (vm_id) references tbVM (id) on delete set null,
  constraint fk_tbTerminalLog_point foreign key (point_id) references tbPoint (id) on delete set null
);
create index untbTerminalLog__3_7_1_2 on tbTerminalLog computed by (vm_id + 0);
create index ix_tbTerminalLog_vm_dt on tbTerminalLog (vm_id, event_dt);
create index ix_tbTerminalLog_dt on tbTerminalLog (event_dt);

-- Every SMS the server sent or received, written by the server alone. An
-- outgoing message is waiting until sentTime, delivered once deliverTime is
-- set; send_error holds the modem's or the gateway's refusal.
create table tbSMS (
  id integer not null primary key,
  ins_dt timestamp default current_timestamp not null,
  isIncoming smallint default 0 not null,
  phone varchar(30),
  smsText varchar(2000),
  note varchar(1000),
  user_id integer,
  parts_count integer default 1 not null,
  senderIsSmsGate smallint default 0 not null,
  amount numeric(15, 2),
  sentTime timestamp,
  deliverTime timestamp,
  send_error varchar(1000),
  -- The three switches of an SMS the client hands over: report its
  -- delivery, the addressee is a terminal that answers, and the terminal
  -- checks the word against the server's key (off in the extended mode).
  reportDelivery smallint,
  toTerminal smallint,
  keyedAuth smallint,
  constraint fk_tbSMS_user foreign key (user_id) references tbUser (id) on delete set null
);
create index ix_tbSMS_dt on tbSMS (ins_dt);

-- Each answer of the operator to a balance request; an answer the server
-- could not read keeps its text and a null balance.
create table tbSimCardBalance (
  id integer not null primary key,
  simCard_id integer not null,
  tm timestamp not null,
  balance numeric(15, 2),
  balance_reply varchar(1000),
  constraint fk_tbSimCardBalance_sim foreign key (simCard_id) references tbSimCard (id) on delete cascade
);
create index ix_tbSimCardBalance_sim_tm on tbSimCardBalance (simCard_id, tm);

-- The GSM link as an online terminal reports it; null where the modem gave
-- no figure, nothing at all while the terminal is off line.
create table tbGSMLog (
  id integer not null primary key,
  terminal_id integer not null,
  event_dt timestamp not null,
  signal integer,
  echo_interval numeric(9, 2),
  constraint fk_tbGSMLog_terminal foreign key (terminal_id) references tbTerminal (id) on delete cascade
);
create index ix_tbGSMLog_terminal_dt on tbGSMLog (terminal_id, event_dt);

-- The journal of data calls over the server's GSM modem, written by the
-- server as each call ends: when it was made, to which number, by whom and
-- how long the line was up, in seconds.
create table tbCsdCall (
  id integer not null primary key,
  ins_dt timestamp default current_timestamp not null,
  phone varchar(30),
  user_id integer,
  duration integer default 0 not null,
  constraint fk_tbCsdCall_user foreign key (user_id) references tbUser (id) on delete set null
);
create index ix_tbCsdCall_dt on tbCsdCall (ins_dt);

-- Named sets of payment-module parameters loaded into terminals in one step:
-- the same columns as tbTerminal's, by name. A template may be the default
-- of a machine model or of a manufacturer; a built-in one (isEmbedded = 1)
-- is not edited by the client.
create table tbPMParams (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  name varchar(200),
  isEmbedded smallint default 0 not null,
  manufacturer_id integer,
  manufacturer_default smallint default 0 not null,
  vmModel_id integer,
  vmModel_default smallint default 0 not null,
  bianchi_control_gpio_no smallint,
  cashRegisterType smallint,
  auditType smallint,
  combVMSType smallint,
  comboAuditVMLock smallint,
  cardProject_id integer,
  pm_cardReaderModel_id integer,
  pm_CHLS1Type smallint,
  pm_CHLS2Type smallint,
  pm_cashFiscal smallint,
  pm_mps smallint,
  pm_autoPayOut smallint,
  pm_quickChange smallint,
  pm_creditHoldPeriod integer,
  pm_exchange smallint,
  pm_coinValues varchar(300),
  pm_billValues varchar(300),
  pm_maxCredit numeric(15, 2),
  pm_paySysTimeout smallint,
  pm_ignoreVmErr smallint,
  pm_priceTime smallint,
  pm_tokenVal numeric(15, 2),
  pm_EXEMode smallint,
  pm_mdb_ph smallint,
  pm_mdb_actMask smallint,
  pm_mdb_waitMode smallint,
  pm_mdb_waitValue numeric(15, 2),
  pm_mdb_manualDispense smallint,
  pm_mdb_billEscrow smallint,
  pm_mdb_escrowBillValue numeric(15, 2),
  pm_mdb_exactChangeAmount numeric(15, 2),
  pm_mdb_cancelExactChange numeric(15, 2),
  pm_billAccLevel numeric(15, 2),
  pm_mdb_altPayOut smallint,
  pm_mdb_DPP smallint,
  pm_mdb_mul smallint,
  pm_mdb_powUpDelay smallint,
  pm_mdb_sesStartDelay smallint,
  pm_numInPrice smallint,
  pm_CHGRStr varchar(100),
  pm_BILLStr varchar(100),
  pm_RECLStr integer,
  pm_CHGR_mul smallint,
  pm_CHGR_DPP smallint,
  pm_BILL_mul smallint,
  pm_BILL_DPP smallint,
  pm_dspsrAccLvl numeric(15, 2),
  pm_dspsrMinLvl numeric(15, 2),
  pm_dspsrNormLvl numeric(15, 2),
  pm_mdb_cshls1Show smallint,
  pm_mdb_cshls1Revalue smallint,
  pm_mdb_cshls1Fiscal smallint,
  pm_mdb_cshls1TwoStepSale smallint,
  pm_mdb_cshls1MaxCrdt numeric(15, 2),
  pm_CSHLS1_mul smallint,
  pm_CSHLS1_DPP smallint,
  pm_CHLS1VCSEn smallint,
  pm_CHLS1AIdle smallint,
  pm_mdb_cshls2Show smallint,
  pm_mdb_cshls2Revalue smallint,
  pm_mdb_cshls2Fiscal smallint,
  pm_mdb_cshls2TwoStepSale smallint,
  pm_mdb_cshls2MaxCrdt numeric(15, 2),
  pm_CSHLS2_mul smallint,
  pm_CSHLS2_DPP smallint,
  pm_CHLS2VCSEn smallint,
  pm_CHLS2AIdle smallint,
  pm_QRPCrdt numeric(15, 2),
  pm_QRPShow smallint,
  pm_QRPFiscal smallint,
  pm_QRPTSS smallint,
  pm_QRP_SBP smallint,
  pm_SBPActByChngLvr smallint,
  pm_SBPUseAllDisp smallint,
  pm_qrp_lock_vm smallint,
  pm_CRActAftSel smallint,
  constraint fk_tbPMParams_manufacturer foreign key (manufacturer_id) references tbManufacturer (id),
  constraint fk_tbPMParams_vmModel foreign key (vmModel_id) references tbVMModel (id),
  constraint fk_tbPMParams_cardProject foreign key (cardProject_id) references tbCardProject (id),
  constraint fk_tbPMParams_cardReader foreign key (pm_cardReaderModel_id) references tbCardReaderModel (id)
);

alter table tbTerminal
  add constraint fk_tbTerminal_at1_acc foreign key (at1_accelerometerStg_id) references tbAccelerometerStg (id),
  add constraint fk_tbTerminal_at2_acc foreign key (at2_accelerometerStg_id) references tbAccelerometerStg (id),
  add constraint fk_tbTerminal_at3_acc foreign key (at3_accelerometerStg_id) references tbAccelerometerStg (id),
  add constraint fk_tbTerminal_at1_thermo foreign key (at1_thermodeSettings_id) references tbThermodeSettings (id),
  add constraint fk_tbTerminal_at2_thermo foreign key (at2_thermodeSettings_id) references tbThermodeSettings (id),
  add constraint fk_tbTerminal_at3_thermo foreign key (at3_thermodeSettings_id) references tbThermodeSettings (id),
  add constraint fk_tbTerminal_extPayment foreign key (extPaymentSystem_id) references tbExtPaymentSystem (id),
  add constraint fk_tbTerminal_cardProject foreign key (cardProject_id) references tbCardProject (id),
  add constraint fk_tbTerminal_cardReader foreign key (pm_cardReaderModel_id) references tbCardReaderModel (id),
  add constraint fk_tbTerminal_bank1 foreign key (cashless1_bank_id) references tbBank (id),
  add constraint fk_tbTerminal_bank2 foreign key (cashless2_bank_id) references tbBank (id);

-- Why an audit was taken. The service document made from an audit takes its
-- kind from the reason: 4 an audit visit, 5 a collection, 6 a repair, 7 a
-- stock-taking; the automatic ones load.
insert into tbAuditReason (id, name) values (1, 'По расписанию');
insert into tbAuditReason (id, name) values (2, 'По запросу');
insert into tbAuditReason (id, name) values (3, 'Инкассация');
insert into tbAuditReason (id, name) values (4, 'Аудит оператором');
insert into tbAuditReason (id, name) values (5, 'Инкассация оператором');
insert into tbAuditReason (id, name) values (6, 'Ремонт');
insert into tbAuditReason (id, name) values (7, 'Ревизия');

-- ---- Payment-module tunings: which product sits in which cell at which
-- prices. The machine's current tuning is its latest posted one (by date, of
-- one moment the later saved); its terminal applies it and stamps
-- uploading_dt.
create table tbDocPmTuningDetail (
  id integer not null primary key,
  docPmTuning_id integer not null,
  -- the cell as the service documents number it, and as the machine does
  cell integer,
  isSnack smallint default 0,
  vm_cell integer,
  disconnected smallint,
  nomenclature_id integer,
  normal_price numeric(15, 2),
  price1_price numeric(15, 2),
  card1_price numeric(15, 2),
  card2_price numeric(15, 2),
  constraint fk_tbDocPmTuningDetail_doc foreign key (docPmTuning_id) references tbDocPmTuning (id) on delete cascade,
  constraint fk_tbDocPmTuningDetail_nmk foreign key (nomenclature_id) references tbNomenclature (id)
);
create index ix_tbDocPmTuningDetail_doc on tbDocPmTuningDetail (docPmTuning_id);
create index ix_tbDocPmTuning_vm_dt on tbDocPmTuning (vm_id, docDt);

set term ^ ;

create or alter trigger tbDocPmTuning_docDate for tbDocPmTuning
active before insert or update position 0
as
begin
  new.docDate = cast(new.docDt as date);
  if (inserting and new.sys_user_id is null) then
    new.sys_user_id = cast(rdb$get_context('USER_SESSION', 'ZX_USER_ID') as integer);
end^

create or alter procedure tbVM_followPmTuning (vm_id integer)
as
  declare doc_id integer;
begin
  if (vm_id is null) then
    exit;
  doc_id = (select max(d.id) from tbDocPmTuning d
    where d.vm_id = :vm_id and d.isActual = 1 and d.isDeleted = 0
      and d.docDt = (select max(e.docDt) from tbDocPmTuning e
                       where e.vm_id = :vm_id and e.isActual = 1 and e.isDeleted = 0));
  update tbVM v set v.docPmTuning_id = :doc_id where v.id = :vm_id and v.docPmTuning_id is distinct from :doc_id;
end^

create or alter trigger tbDocPmTuning_follow for tbDocPmTuning
active after insert or update or delete position 10
as
  declare counted smallint;
  declare was smallint;
begin
  -- A database roll-up deletes the past, not the present: the machine keeps
  -- its settings.
  if (deleting and rdb$get_context('USER_TRANSACTION', 'ZX_FURL_RUN') is not null) then
    exit;
  counted = iif(not deleting and new.isActual = 1 and new.isDeleted = 0, 1, 0);
  was = iif(not inserting and old.isActual = 1 and old.isDeleted = 0, 1, 0);
  if (updating and counted = was and new.vm_id is not distinct from old.vm_id
      and (counted = 0 or new.docDt is not distinct from old.docDt)) then
    exit;
  if (counted = 1 or (was = 1 and new.vm_id is not distinct from old.vm_id)) then
    execute procedure tbVM_followPmTuning(new.vm_id);
  if (was = 1 and (deleting or new.vm_id is distinct from old.vm_id)) then
    execute procedure tbVM_followPmTuning(old.vm_id);
end^

-- A database roll-up up to furlDt deletes a tuning only when this says 0:
-- the one a machine points at as its settings stays, or the pointer would go
-- with it, and so does each machine's latest posted tuning before that date,
-- which tbVM_followPmTuning points it at again when a later one goes.
create or alter function tbDocPmTuning_furlKeep (doc_id integer, furlDt timestamp)
returns smallint
as
  declare vm_id integer;
  declare dt timestamp;
begin
  if (exists(select 1 from tbVM v where v.docPmTuning_id = :doc_id)) then
    return 1;
  select d.vm_id, d.docDt from tbDocPmTuning d
    where d.id = :doc_id and d.isActual = 1 and d.isDeleted = 0
    into :vm_id, :dt;
  if (vm_id is null) then
    return 0;
  if (exists(select 1 from tbDocPmTuning q
             where q.vm_id = :vm_id and q.isActual = 1 and q.isDeleted = 0 and q.docDt < :furlDt
               and (q.docDt > :dt or (q.docDt = :dt and q.id > :doc_id)))) then
    return 0;
  return 1;
end^

set term ; ^

insert into tbTable (name, caption, tableType_id) values ('tbDocPmTuningDetail', 'Строки настройки платёжного модуля', 4);

-- ---- Corrections of what the machines hold: per cell or container the
-- actual and the book quantity; posting moves the deviation into the
-- goods register, in the line's batch or, for goods the books did not have,
-- in a batch of its own priced at the line's price.
create table tbDocVmInventory (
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
  priceType_id integer,
  currencyRate double precision,
  note varchar(1000),
  actError varchar(1000),
  constraint fk_tbDocVmInventory_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbDocVmInventory_currency foreign key (currency_id) references tbCurrency (id),
  constraint fk_tbDocVmInventory_priceType foreign key (priceType_id) references tbPriceType (id),
  constraint fk_tbDocVmInventory_user foreign key (sys_user_id) references tbUser (id) on delete set null
);

create table tbDocVmInventoryDetail (
  id integer not null primary key,
  docVmInventory_id integer not null,
  vm_id integer,
  point_id integer,
  subdivision_id integer,
  firm_id integer,
  productType_id integer,
  cell_container varchar(20),
  nomenclature_id integer,
  parent_nomenclature_id integer,
  keepingTime date,
  primecost numeric(15, 4),
  -- the journal key of the document that brought the batch in
  posting_docJourn_id varchar(40),
  base_weight numeric(15, 3),
  gram_receipt smallint,
  real_quantity numeric(18, 6),
  reg_quantity numeric(18, 6) default 0,
  delta_quantity numeric(18, 6),
  okei_id integer,
  price numeric(15, 4),
  constraint fk_tbDocVmInventoryDetail_doc foreign key (docVmInventory_id) references tbDocVmInventory (id)
    on delete cascade,
  constraint fk_tbDocVmInventoryDetail_vm foreign key (vm_id) references tbVM (id),
  constraint fk_tbDocVmInventoryDetail_point foreign key (point_id) references tbPoint (id),
  constraint fk_tbDocVmInventoryDetail_sub foreign key (subdivision_id) references tbSubdivision (id),
  constraint fk_tbDocVmInventoryDetail_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbDocVmInventoryDetail_type foreign key (productType_id) references tbProductType (id),
  constraint fk_tbDocVmInventoryDetail_nmk foreign key (nomenclature_id) references tbNomenclature (id),
  constraint fk_tbDocVmInventoryDetail_okei foreign key (okei_id) references tbOKEI (id)
);
create index ix_tbDocVmInventoryDetail_doc on tbDocVmInventoryDetail (docVmInventory_id);

set term ^ ;

create or alter trigger tbDocVmInventory_docDate for tbDocVmInventory
active before insert or update position 0
as
begin
  new.docDate = cast(new.docDt as date);
  if (inserting and new.sys_user_id is null) then
    new.sys_user_id = cast(rdb$get_context('USER_SESSION', 'ZX_USER_ID') as integer);
end^

-- Each deviation moves into the register: a surplus in, a shortage out. A
-- line without its machine or goods moves nothing and is named in the
-- document's errors.
create or alter procedure tbDocVmInventory_post (doc_id integer, actual smallint)
returns (actError varchar(1000))
as
  declare t integer;
  declare docNo varchar(50);
  declare dt timestamp;
  declare ownKey varchar(40);
  declare n integer;
  declare vm_id integer;
  declare point_id integer;
  declare subdivision_id integer;
  declare firm_id integer;
  declare productType_id integer;
  declare cc varchar(20);
  declare nmk integer;
  declare parent_id integer;
  declare okei_id integer;
  declare keepingTime date;
  declare journal varchar(40);
  declare price numeric(15, 4);
  declare delta numeric(18, 6);
  declare problem varchar(200);
begin
  actError = null;
  execute procedure ZX_MOVEMENTS_CLEAR('tbDocVmInventory', :doc_id, 'tbRegVMGoods') returning_values :t;
  if (actual = 0) then
    exit;
  select d.docNo, d.docDt from tbDocVmInventory d where d.id = :doc_id into :docNo, :dt;
  if (dt is null) then
  begin
    actError = 'Не указана дата документа.';
    exit;
  end
  ownKey = t || '-' || doc_id;
  n = 0;
  for select l.vm_id, l.point_id, l.subdivision_id, l.firm_id, l.productType_id, l.cell_container, l.nomenclature_id,
          l.parent_nomenclature_id, l.okei_id, l.keepingTime, l.posting_docJourn_id, l.price,
          round(coalesce(l.real_quantity, 0) - coalesce(l.reg_quantity, 0), 6)
        from tbDocVmInventoryDetail l where l.docVmInventory_id = :doc_id order by l.id
        into :vm_id, :point_id, :subdivision_id, :firm_id, :productType_id, :cc, :nmk, :parent_id, :okei_id,
          :keepingTime, :journal, :price, :delta
  do
  begin
    n = n + 1;
    problem = null;
    if (vm_id is null) then
      problem = 'не указан торговый автомат.';
    else if (nmk is null) then
      problem = 'не указана номенклатура.';
    else if (productType_id is null or coalesce(cc, '') = '') then
      problem = 'не указана ячейка.';
    if (problem is not null) then
    begin
      -- The errors stay within the column however many lines lack data.
      if (char_length(coalesce(actError, '')) < 900) then
        actError = ZX_POST_FAULT(actError, 'Строка ' || n || ': ' || problem);
    end
    else if (delta <> 0) then
      insert into tbRegVMGoods (table_id, docId, docNo, docDt, firm_id, vm_id, point_id, subdivision_id,
          productType_id, cell_container, nomenclature_id, parent_nomenclature_id, okei_id, keepingTime,
          posting_docJourn_id, primeCost, quantity_in, quantity_out)
        values (:t, :doc_id, :docNo, :dt, :firm_id, :vm_id, :point_id, :subdivision_id, :productType_id, :cc, :nmk,
          :parent_id, :okei_id, :keepingTime, coalesce(:journal, :ownKey), coalesce(:price, 0),
          iif(:delta > 0, :delta, null), iif(:delta < 0, -:delta, null));
  end
end^

-- A correction deleted takes its movements with it. A database roll-up has
-- condensed them into rows of its own before it deletes the document.
create or alter trigger tbDocVmInventory_reg for tbDocVmInventory
active after delete position 20
as
begin
  execute procedure ZX_MOVEMENTS_DROP('tbDocVmInventory', old.id, 'tbRegVMGoods');
end^

set term ; ^

insert into tbTable (name, caption, tableType_id) values ('tbDocVmInventory', 'Корректировка товарных остатков в ТА', 3);
insert into tbTable (name, caption, tableType_id)
  values ('tbDocVmInventoryDetail', 'Строки корректировки товарных остатков в ТА', 4);
insert into tbTableRegister (table_id, register_id)
  select d.id, r.id from tbTable d, tbTable r where d.name = 'tbDocVmInventory' and r.name = 'tbRegVMGoods';

-- ---- Identification cards and outside payment systems

-- A card of a project: its own credit and limits stand over the project's
-- when set; the balance is the server's, lowered by every sale it passes.
create table tbCard (
  id integer not null primary key,
  cardProject_id integer not null,
  card_no varchar(50) not null,
  isEnabled smallint default 1 not null,
  name varchar(200),
  credit_amount numeric(15, 2),
  balance numeric(15, 2) default 0 not null,
  maxSaleCount integer,
  saleCountPerNomenclature integer,
  maxSaleAmount numeric(15, 2),
  descr varchar(1000),
  constraint fk_tbCard_project foreign key (cardProject_id) references tbCardProject (id)
);
create unique index ux_tbCard_project_no on tbCard (cardProject_id, card_no);

-- Every check of a card at a machine, passed or refused; the limits count
-- the passed ones of the period.
create table tbCardVerificationLog (
  id integer not null primary key,
  dt timestamp not null,
  cardProject_id integer,
  card_no varchar(50),
  nomenclature_id integer,
  isVerified smallint default 0 not null,
  credit_amount numeric(15, 2),
  delayed_transaction smallint default 0 not null,
  delayed_transaction_dt timestamp,
  vm_id integer,
  terminal_id integer,
  constraint fk_tbCardVerificationLog_prj foreign key (cardProject_id) references tbCardProject (id),
  constraint fk_tbCardVerificationLog_goods foreign key (nomenclature_id) references tbNomenclature (id),
  constraint fk_tbCardVerificationLog_vm foreign key (vm_id) references tbVM (id) on delete set null
);
create index ix_tbCardVerificationLog_dt on tbCardVerificationLog (dt);
create index ix_tbCardVerificationLog_card on tbCardVerificationLog (cardProject_id, card_no, dt);

create table tbSbpPaymentStatus (
  id integer not null primary key,
  name varchar(100) not null
);
insert into tbSbpPaymentStatus (id, name) values (1, 'Ожидает оплаты');
insert into tbSbpPaymentStatus (id, name) values (2, 'Оплачен');
insert into tbSbpPaymentStatus (id, name) values (3, 'Товар выдан');
insert into tbSbpPaymentStatus (id, name) values (4, 'Оплата возвращена');
insert into tbSbpPaymentStatus (id, name) values (5, 'Отменён');

-- An order paid by QR code through an outside payment system: issued, paid,
-- then dispensed, or refunded when the machine failed to dispense.
create table tbSbpPayments (
  id integer not null primary key,
  qr_code_dt timestamp not null,
  sbpPaymentStatus_id integer not null,
  amount numeric(15, 2),
  extPaymentSystem_id integer,
  terminal_id integer,
  vm_id integer,
  point_id integer,
  payment_dt timestamp,
  refund_dt timestamp,
  dispense_error varchar(500),
  constraint fk_tbSbpPayments_status foreign key (sbpPaymentStatus_id) references tbSbpPaymentStatus (id),
  constraint fk_tbSbpPayments_system foreign key (extPaymentSystem_id) references tbExtPaymentSystem (id),
  constraint fk_tbSbpPayments_vm foreign key (vm_id) references tbVM (id) on delete set null,
  constraint fk_tbSbpPayments_point foreign key (point_id) references tbPoint (id) on delete set null
);
create index ix_tbSbpPayments_qr_code_dt on tbSbpPayments (qr_code_dt);

insert into tbTable (name, caption, tableType_id) values ('tbCardProject', 'Проекты использования идентификационных карт', 1);
insert into tbTable (name, caption, tableType_id) values ('tbCardReaderModel', 'Модели считывателей', 1);
insert into tbTable (name, caption, tableType_id) values ('tbExtPaymentSystem', 'Внешние платёжные системы', 1);
insert into tbTable (name, caption, tableType_id) values ('tbCard', 'Идентификационные карты', 1);
insert into tbTable (name, caption, tableType_id)
  values ('tbCardVerificationLog', 'Лог верификации идентификационных карт', 4);
insert into tbTable (name, caption, tableType_id) values ('tbSbpPaymentStatus', 'Статусы заказов по QR-коду', 4);
insert into tbTable (name, caption, tableType_id)
  values ('tbSbpPayments', 'Продажи через внешние платёжные системы', 4);
