-- What a machine holds and what was done at it: the lines of the service
-- documents (machines.sql), the goods register of machines, and the documents
-- whose own windows come later but whose rows the machine card and the audit
-- list already read: placings, removals and service requests.

-- Product types of the machines' goods register: goods in snack cells and
-- consumables in containers.
create table tbProductType (
  id integer not null primary key,
  name varchar(100) not null
);

-- A cell of the machine as the service document left it: goods, volume and
-- the prices by kind of sale. A drink cell takes its recipe from the
-- containers, bev_new_container_<n> being the amount from container n.
create table tbDocVMServiceSale (
  id integer not null primary key,
  docVMService_id integer not null,
  cell integer not null,
  -- the operator's own number of the cell, for models numbered by the user
  user_cell integer,
  -- where the payment module's audit put the product
  audit_cell varchar(20),
  isSnack smallint default 0 not null,
  -- a cell switched off stays in the document but is not shown as stocked
  disconnected smallint default 0,
  -- the product of the settings found (old) and of the settings left (new)
  nomenclature_id integer,
  new_nomenclature_id integer,
  snack_volume numeric(15, 3),
  old_snack_volume numeric(15, 3),
  fact_volume numeric(15, 3),
  -- vend counters by family: the previous visit's, this visit's, the sales of
  -- the span, the old price and the test vends the counter includes
  normal_old bigint,
  normal_new bigint,
  normal_quantity numeric(15, 3),
  normal_price numeric(15, 2),
  normal_tst integer,
  price1_old bigint,
  price1_new bigint,
  price1_quantity numeric(15, 3),
  price1_price numeric(15, 2),
  price1_tst integer,
  price2_old bigint,
  price2_new bigint,
  price2_quantity numeric(15, 3),
  price2_price numeric(15, 2),
  price2_tst integer,
  card_old bigint,
  card_new bigint,
  card_quantity numeric(15, 3),
  card_price numeric(15, 2),
  card_tst integer,
  card2_old bigint,
  card2_new bigint,
  card2_quantity numeric(15, 3),
  card2_price numeric(15, 2),
  card2_tst integer,
  free_old bigint,
  free_new bigint,
  free_quantity numeric(15, 3),
  free_price numeric(15, 2),
  free_tst integer,
  test_old bigint,
  test_new bigint,
  test_quantity numeric(15, 3),
  test_price numeric(15, 2),
  new_normal_price numeric(15, 2),
  new_price1_price numeric(15, 2),
  new_price2_price numeric(15, 2),
  new_card_price numeric(15, 2),
  new_card2_price numeric(15, 2),
  new_free_price numeric(15, 2),
  total_quantity numeric(15, 3),
  sale_total_amount numeric(15, 2),
  test_total_quantity numeric(15, 3),
  test_total_amount numeric(15, 2),
  -- written by the posting rule: the batches' cost of the sales, the same at
  -- the posting price type, and what the sales took beyond the rest
  primecost_amount numeric(15, 2),
  control_primecost_amount numeric(15, 2),
  item_lack numeric(15, 3),
  -- a drink's recipe: the amount taken from container n per sale
  bev_container_1 numeric(15, 3),
  bev_container_2 numeric(15, 3),
  bev_container_3 numeric(15, 3),
  bev_container_4 numeric(15, 3),
  bev_container_5 numeric(15, 3),
  bev_container_6 numeric(15, 3),
  bev_container_7 numeric(15, 3),
  bev_container_8 numeric(15, 3),
  bev_container_9 numeric(15, 3),
  bev_container_10 numeric(15, 3),
  bev_container_11 numeric(15, 3),
  bev_container_12 numeric(15, 3),
  bev_container_13 numeric(15, 3),
  bev_container_14 numeric(15, 3),
  bev_container_15 numeric(15, 3),
  bev_container_16 numeric(15, 3),
  bev_container_17 numeric(15, 3),
  bev_new_container_1 numeric(15, 3),
  bev_new_container_2 numeric(15, 3),
  bev_new_container_3 numeric(15, 3),
  bev_new_container_4 numeric(15, 3),
  bev_new_container_5 numeric(15, 3),
  bev_new_container_6 numeric(15, 3),
  bev_new_container_7 numeric(15, 3),
  bev_new_container_8 numeric(15, 3),
  bev_new_container_9 numeric(15, 3),
  bev_new_container_10 numeric(15, 3),
  bev_new_container_11 numeric(15, 3),
  bev_new_container_12 numeric(15, 3),
  bev_new_container_13 numeric(15, 3),
  bev_new_container_14 numeric(15, 3),
  bev_new_container_15 numeric(15, 3),
  bev_new_container_16 numeric(15, 3),
  bev_new_container_17 numeric(15, 3),
  -- a snack cell's goods: the rest found, counted, posted, taken out,
  -- returned, loaded (split by expiry dates, "date=quantity" a line) and the
  -- new product's stock-taking
  snack_old_reg_quantity numeric(15, 3),
  snack_old_fact_quantity numeric(15, 3),
  snack_old_posting_quantity numeric(15, 3),
  snack_old_posting_price numeric(15, 2),
  snack_out_quantity numeric(15, 3),
  snack_complaint_quantity numeric(15, 3),
  snack_in_quantity numeric(15, 3),
  snack_in_keepingTimes varchar(2000),
  new_keepingTime date,
  snack_new_begin_quantity numeric(15, 3),
  snack_new_posting_quantity numeric(15, 3),
  snack_new_posting_price numeric(15, 2),
  constraint fk_tbDocVMServiceSale_doc foreign key (docVMService_id) references tbDocVmService (id) on delete cascade,
  constraint fk_tbDocVMServiceSale_oldNmk foreign key (nomenclature_id) references tbNomenclature (id),
  constraint fk_tbDocVMServiceSale_nmk foreign key (new_nomenclature_id) references tbNomenclature (id)
);
create index ix_tbDocVMServiceSale_doc on tbDocVMServiceSale (docVMService_id, cell);

-- A consumables container as the service document found and left it;
-- below min_volume the operator has to refill it. Quantities are grams when
-- the line's recipe is in grams, else pieces. container_no is 1 to 17; the
-- posting rule flags any other number rather than refusing the save.
create table tbDocVMServiceFiller (
  id integer not null primary key,
  docVMService_id integer not null,
  container_no integer not null,
  containerType_id integer,
  nomenclature_id integer,
  gram_receipt smallint default 0,
  new_containerType_id integer,
  new_nomenclature_id integer,
  new_gram_receipt smallint default 0,
  volume numeric(15, 3),
  min_volume numeric(15, 3),
  old_reg_quantity numeric(18, 6),
  old_fact_quantity numeric(18, 6),
  old_posting_quantity numeric(18, 6),
  old_posting_price numeric(15, 4),
  old_posting_okei_id integer,
  old_posting_coeff double precision,
  out_quantity numeric(18, 6),
  new_posting_quantity numeric(18, 6),
  new_posting_price numeric(15, 4),
  new_posting_okei_id integer,
  new_posting_coeff double precision,
  in_quantity numeric(18, 6),
  in_okei_id integer,
  in_coeff double precision,
  new_begin_quantity numeric(18, 6),
  -- written by the posting rule: what the recipes took, and what they took
  -- beyond the rest (pieces, or grams for a gram recipe)
  receipt_expense numeric(18, 6),
  item_lack numeric(18, 6),
  gram_lack numeric(18, 6),
  constraint fk_tbDocVMServiceFiller_doc foreign key (docVMService_id) references tbDocVmService (id) on delete cascade,
  constraint fk_tbDocVMServiceFiller_oldType foreign key (containerType_id) references tbContainerType (id),
  constraint fk_tbDocVMServiceFiller_type foreign key (new_containerType_id) references tbContainerType (id),
  constraint fk_tbDocVMServiceFiller_oldNmk foreign key (nomenclature_id) references tbNomenclature (id),
  constraint fk_tbDocVMServiceFiller_nmk foreign key (new_nomenclature_id) references tbNomenclature (id),
  constraint fk_tbDocVMServiceFiller_oldOkei foreign key (old_posting_okei_id) references tbOKEI (id),
  constraint fk_tbDocVMServiceFiller_newOkei foreign key (new_posting_okei_id) references tbOKEI (id),
  constraint fk_tbDocVMServiceFiller_inOkei foreign key (in_okei_id) references tbOKEI (id)
);
create index ix_tbDocVMServiceFiller_doc on tbDocVMServiceFiller (docVMService_id, container_no);

-- Goods moved into and out of a machine, per cell or container, by the
-- documents that own the rows (table_id, docId), in the shape of every
-- register of documents. primeCost values the movement.
create table tbRegVMGoods (
  id integer not null primary key,
  table_id integer not null,
  docId integer not null,
  docNo varchar(50),
  docDt timestamp not null,
  -- the date the drill-down shows when it is not docDt
  docDt_ timestamp,
  firm_id integer,
  vm_id integer not null,
  point_id integer,
  subdivision_id integer,
  productType_id integer not null,
  cell_container integer not null,
  nomenclature_id integer not null,
  parent_nomenclature_id integer,
  okei_id integer,
  keepingTime date,
  -- the journal key of the document that first brought the batch in
  posting_docJourn_id varchar(40),
  primeCost numeric(15, 4) default 0 not null,
  quantity_in numeric(15, 3),
  quantity_out numeric(15, 3),
  constraint fk_tbRegVMGoods_table foreign key (table_id) references tbTable (id),
  constraint fk_tbRegVMGoods_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbRegVMGoods_vm foreign key (vm_id) references tbVM (id),
  constraint fk_tbRegVMGoods_point foreign key (point_id) references tbPoint (id),
  constraint fk_tbRegVMGoods_type foreign key (productType_id) references tbProductType (id),
  constraint fk_tbRegVMGoods_nmk foreign key (nomenclature_id) references tbNomenclature (id)
);
-- The machine card sums a machine's rests per cell on every refresh.
create index ix_tbRegVMGoods_vm_cell on tbRegVMGoods (vm_id, productType_id, cell_container);
create index ix_tbRegVMGoods_owner on tbRegVMGoods (table_id, docId);

-- Placing of a machine at a point and its removal to a warehouse. Their
-- cards and posting belong to the placing windows; the machine's history
-- and the audits (where the machine stood at the audit) read them here.
create table tbDocVMPlacing (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  isActual smallint default 0 not null,
  docNo varchar(50),
  docDt timestamp not null,
  vm_id integer not null,
  point_id integer,
  location varchar(200),
  note varchar(1000),
  constraint fk_tbDocVMPlacing_vm foreign key (vm_id) references tbVM (id),
  constraint fk_tbDocVMPlacing_point foreign key (point_id) references tbPoint (id)
);
create index ix_tbDocVMPlacing_vm_dt on tbDocVMPlacing (vm_id, docDt);

create table tbDocVMRemoval (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  isActual smallint default 0 not null,
  docNo varchar(50),
  docDt timestamp not null,
  vm_id integer not null,
  warehouse_id integer,
  note varchar(1000),
  constraint fk_tbDocVMRemoval_vm foreign key (vm_id) references tbVM (id),
  constraint fk_tbDocVMRemoval_warehouse foreign key (warehouse_id) references tbWarehouse (id)
);
create index ix_tbDocVMRemoval_vm_dt on tbDocVMRemoval (vm_id, docDt);

-- Service requests and their directories. Their card belongs to the service
-- request windows; the machine card lists a machine's requests.
create table tbOrderStatus (
  id integer not null primary key,
  name varchar(100) not null
);

create table tbServiceWorkType (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  name varchar(200) not null
);

create table tbDocServiceRequest (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  isActual smallint default 0 not null,
  docNo varchar(50),
  docDate date,
  docDt timestamp not null,
  actError varchar(1000),
  firm_id integer,
  orderStatus_id integer,
  note varchar(1000),
  deadLine timestamp,
  serviceWorkType_id integer,
  workDescr varchar(2000),
  employee_id integer,
  execDt timestamp,
  vm_id integer,
  -- a visit to the point rather than work in the workshop
  isDeparture smallint default 0 not null,
  point_id integer,
  address varchar(1000),
  business_hours varchar(200),
  phone varchar(100),
  person varchar(200),
  spare_amount numeric(15, 2),
  job_amount numeric(15, 2),
  amount numeric(15, 2),
  constraint fk_tbDocServiceRequest_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbDocServiceRequest_status foreign key (orderStatus_id) references tbOrderStatus (id),
  constraint fk_tbDocServiceRequest_work foreign key (serviceWorkType_id) references tbServiceWorkType (id),
  constraint fk_tbDocServiceRequest_employee foreign key (employee_id) references tbEmployee (id),
  constraint fk_tbDocServiceRequest_vm foreign key (vm_id) references tbVM (id),
  constraint fk_tbDocServiceRequest_point foreign key (point_id) references tbPoint (id)
);
create index ix_tbDocServiceRequest_vm_dt on tbDocServiceRequest (vm_id, docDt);

alter table tbDocVmService add constraint fk_tbDocVmService_employee foreign key (employee_id)
  references tbEmployee (id);
alter table tbDocVmService add constraint fk_tbDocVmService_placing foreign key (docVmPlacing_id)
  references tbDocVMPlacing (id) on delete set null;
alter table tbDocVmService add constraint fk_tbDocVmService_user foreign key (sys_user_id)
  references tbUser (id) on delete set null;
alter table tbDocVmService add constraint fk_tbDocVmService_priceType foreign key (posting_priceType_id)
  references tbPriceType (id);
alter table tbDocVmService add constraint fk_tbDocVmService_oldCurrency foreign key (old_currency_id)
  references tbCurrency (id);
alter table tbDocVmService add constraint fk_tbDocVmService_newCurrency foreign key (new_currency_id)
  references tbCurrency (id);
create index ix_tbDocVmService_docDt on tbDocVmService (docDt);

-- The operator's form filled on the handheld at the visit; the service
-- document refers to it. Its windows come with the operators' forms.
create table tbDocOperatorForm (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  docNo varchar(50),
  docDate date,
  docDt timestamp,
  vm_id integer,
  employee_id integer,
  note varchar(1000),
  constraint fk_tbDocOperatorForm_vm foreign key (vm_id) references tbVM (id),
  constraint fk_tbDocOperatorForm_employee foreign key (employee_id) references tbEmployee (id)
);
alter table tbDocVmService add constraint fk_tbDocVmService_operatorForm foreign key (docOperatorForm_id)
  references tbDocOperatorForm (id) on delete set null;

-- Kinds of cash income: the trade windows complete the list.
create table tbCashIncomeKind (
  id integer not null primary key,
  name varchar(100) not null
);

-- A cash income order; the money collected from a machine comes in with one
-- whose source document (base_docJourn_id, the journal key) is the service
-- document. The trade windows complete it.
create table tbDocCashIncome (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  isActual smallint default 0 not null,
  docNo varchar(50),
  docDate date,
  docDt timestamp,
  firm_id integer,
  note varchar(1000),
  base_docJourn_id varchar(40),
  cash_id integer,
  cashIncomeKind_id integer,
  cashFlowType_id integer,
  client_id integer,
  employee_id integer,
  bankAccount_id integer,
  amount numeric(15, 2),
  currency_id integer,
  currencyRate double precision,
  contract_amount numeric(15, 2),
  contract_currency_id integer,
  constraint fk_tbDocCashIncome_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbDocCashIncome_cash foreign key (cash_id) references tbCash (id),
  constraint fk_tbDocCashIncome_kind foreign key (cashIncomeKind_id) references tbCashIncomeKind (id),
  constraint fk_tbDocCashIncome_flow foreign key (cashFlowType_id) references tbCashFlowType (id),
  constraint fk_tbDocCashIncome_client foreign key (client_id) references tbClient (id),
  constraint fk_tbDocCashIncome_employee foreign key (employee_id) references tbEmployee (id),
  constraint fk_tbDocCashIncome_account foreign key (bankAccount_id) references tbBankAccount (id),
  constraint fk_tbDocCashIncome_currency foreign key (currency_id) references tbCurrency (id),
  constraint fk_tbDocCashIncome_contractCur foreign key (contract_currency_id) references tbCurrency (id)
);
create index ix_tbDocCashIncome_base on tbDocCashIncome (base_docJourn_id);

set term ^ ;

create or alter trigger tbDocServiceRequest_docDate for tbDocServiceRequest
active before insert or update position 0
as
begin
  new.docDate = cast(new.docDt as date);
end^

create or alter trigger tbDocOperatorForm_docDate for tbDocOperatorForm
active before insert or update position 0
as
begin
  new.docDate = cast(new.docDt as date);
end^

create or alter trigger tbDocCashIncome_docDate for tbDocCashIncome
active before insert or update position 0
as
begin
  new.docDate = cast(new.docDt as date);
end^

set term ; ^

insert into tbProductType (id, name) values (1, 'Снеки');
insert into tbProductType (id, name) values (2, 'Расходные материалы');

insert into tbCashIncomeKind (id, name) values (1, 'Прочий приход');
insert into tbCashIncomeKind (id, name) values (2, 'Инкассация ТА');
insert into tbCashIncomeKind (id, name) values (3, 'Оплата от покупателя');

insert into tbOrderStatus (id, name) values (1, 'Новая');
insert into tbOrderStatus (id, name) values (2, 'В работе');
insert into tbOrderStatus (id, name) values (3, 'Выполнена');
insert into tbOrderStatus (id, name) values (4, 'Отменена');

insert into tbTable (name, caption, tableType_id) values ('tbProductType', 'Типы товаров ТА', 1);
insert into tbTable (name, caption, tableType_id) values ('tbDocVMServiceSale', 'Ячейки в обслуживании ТА', 4);
insert into tbTable (name, caption, tableType_id) values ('tbDocVMServiceFiller', 'Контейнеры в обслуживании ТА', 4);
insert into tbTable (name, caption, tableType_id) values ('tbRegVMGoods', 'Товары в ТА', 4);
insert into tbTable (name, caption, tableType_id) values ('tbDocVMPlacing', 'Установка ТА', 4);
insert into tbTable (name, caption, tableType_id) values ('tbDocVMRemoval', 'Снятие ТА', 4);
insert into tbTable (name, caption, tableType_id) values ('tbOrderStatus', 'Статусы заявок', 1);
insert into tbTable (name, caption, tableType_id) values ('tbServiceWorkType', 'Типы сервисных работ', 1);
insert into tbTable (name, caption, tableType_id) values ('tbDocServiceRequest', 'Сервисные заявки', 4);
insert into tbTable (name, caption, tableType_id) values ('tbDocOperatorForm', 'Анкеты операторов', 4);
insert into tbTable (name, caption, tableType_id) values ('tbCashIncomeKind', 'Виды прихода денег', 1);
insert into tbTable (name, caption, tableType_id) values ('tbDocCashIncome', 'Приходный кассовый ордер', 3);
-- Posting a service document moves the goods in the machine.
insert into tbTableRegister (table_id, register_id)
  select d.id, r.id from tbTable d, tbTable r where d.name = 'tbDocVmService' and r.name = 'tbRegVMGoods';
