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
  isSnack smallint default 0 not null,
  -- a cell switched off stays in the document but is not shown as stocked
  disconnected smallint default 0,
  new_nomenclature_id integer,
  snack_volume numeric(15, 3),
  fact_volume numeric(15, 3),
  new_normal_price numeric(15, 2),
  new_price1_price numeric(15, 2),
  new_price2_price numeric(15, 2),
  new_card_price numeric(15, 2),
  new_card2_price numeric(15, 2),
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
  constraint fk_tbDocVMServiceSale_doc foreign key (docVMService_id) references tbDocVmService (id) on delete cascade,
  constraint fk_tbDocVMServiceSale_nmk foreign key (new_nomenclature_id) references tbNomenclature (id)
);
create index ix_tbDocVMServiceSale_doc on tbDocVMServiceSale (docVMService_id, cell);

-- A consumables container as the service document left it; below
-- min_volume the operator has to refill it.
create table tbDocVMServiceFiller (
  id integer not null primary key,
  docVMService_id integer not null,
  container_no integer not null,
  new_containerType_id integer,
  new_nomenclature_id integer,
  new_gram_receipt smallint default 0,
  volume numeric(15, 3),
  min_volume numeric(15, 3),
  constraint fk_tbDocVMServiceFiller_doc foreign key (docVMService_id) references tbDocVmService (id) on delete cascade,
  constraint fk_tbDocVMServiceFiller_type foreign key (new_containerType_id) references tbContainerType (id),
  constraint fk_tbDocVMServiceFiller_nmk foreign key (new_nomenclature_id) references tbNomenclature (id)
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
  -- the date the document shows when it differs from the movement's; null: docDt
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

set term ^ ;

create or alter trigger tbDocServiceRequest_docDate for tbDocServiceRequest
active before insert or update position 0
as
begin
  new.docDate = cast(new.docDt as date);
end^

set term ; ^

insert into tbProductType (id, name) values (1, 'Снеки');
insert into tbProductType (id, name) values (2, 'Расходные материалы');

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
-- Posting a service document moves the goods in the machine.
insert into tbTableRegister (table_id, register_id)
  select d.id, r.id from tbTable d, tbTable r where d.name = 'tbDocVmService' and r.name = 'tbRegVMGoods';
