-- Transport of goods and machines: delivery orders, their goods, their
-- types, and the orders a waybill carries with the statuses of a loading and
-- an unloading.
--
-- The scripts run in name order, and an order is made from the documents of
-- every other script (placings and removals, goods documents, sales): this
-- one comes after them all, so that its keys and rules find their tables.

-- What an order carries: the client relies on these four ids.
create table tbDeliveryOrderType (
  id integer not null primary key,
  name varchar(100) not null
);

-- The statuses of a waybill and of a loading or an unloading on its trips,
-- fixed data the client relies on.
create table tbWaybillStatus (
  id integer not null primary key,
  name varchar(100) not null
);

create table tbDeliveryStatus (
  id integer not null primary key,
  name varchar(100) not null
);

-- A delivery order: what goes from a sender to a recipient within a delivery
-- interval. Sender and recipient are each a warehouse, a point or a client
-- (from_table_id / to_table_id name which, and only that one of the three
-- ids is set). The totals, the status and the waybill side (which waybill
-- loads and unloads it, when planned, when done) are the server's to write.
create table tbDocDeliveryOrder (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  isActual smallint default 1 not null,
  docNo varchar(20),
  docDate date,
  docDt timestamp not null,
  sys_user_id integer,
  firm_id integer,
  note varchar(1000),
  actError varchar(1000),
  deliveryOrderType_id integer,
  orderStatus_id integer,
  -- the base document's journal key, "<table id>-<document id>"
  base_docJourn_id varchar(40),
  startDt timestamp,
  endDt timestamp,
  vm_count integer,
  weight double precision,
  quantity double precision,
  from_table_id integer,
  from_warehouse_id integer,
  from_point_id integer,
  from_client_id integer,
  from_address varchar(1000),
  from_business_hours varchar(200),
  from_phone varchar(200),
  from_person varchar(200),
  from_docWaybill_id integer,
  from_planned_dt timestamp,
  from_real_dt timestamp,
  to_table_id integer,
  to_warehouse_id integer,
  to_point_id integer,
  to_client_id integer,
  to_address varchar(1000),
  to_business_hours varchar(200),
  to_phone varchar(200),
  to_person varchar(200),
  to_docWaybill_id integer,
  to_planned_dt timestamp,
  to_real_dt timestamp,
  constraint fk_tbDocDlvOrd_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbDocDlvOrd_user foreign key (sys_user_id) references tbUser (id) on delete set null,
  constraint fk_tbDocDlvOrd_type foreign key (deliveryOrderType_id) references tbDeliveryOrderType (id),
  constraint fk_tbDocDlvOrd_status foreign key (orderStatus_id) references tbOrderStatus (id),
  constraint fk_tbDocDlvOrd_fromTable foreign key (from_table_id) references tbTable (id),
  constraint fk_tbDocDlvOrd_fromWh foreign key (from_warehouse_id) references tbWarehouse (id),
  constraint fk_tbDocDlvOrd_fromPoint foreign key (from_point_id) references tbPoint (id),
  constraint fk_tbDocDlvOrd_fromClient foreign key (from_client_id) references tbClient (id),
  constraint fk_tbDocDlvOrd_fromWaybill foreign key (from_docWaybill_id) references tbDocWaybill (id)
    on delete set null,
  constraint fk_tbDocDlvOrd_toTable foreign key (to_table_id) references tbTable (id),
  constraint fk_tbDocDlvOrd_toWh foreign key (to_warehouse_id) references tbWarehouse (id),
  constraint fk_tbDocDlvOrd_toPoint foreign key (to_point_id) references tbPoint (id),
  constraint fk_tbDocDlvOrd_toClient foreign key (to_client_id) references tbClient (id),
  constraint fk_tbDocDlvOrd_toWaybill foreign key (to_docWaybill_id) references tbDocWaybill (id)
    on delete set null
);
-- The orders made from a document are read by its journal key.
create index ix_tbDocDeliveryOrder_base on tbDocDeliveryOrder (base_docJourn_id);
-- The list's delivery interval filter reads the end date.
create index ix_tbDocDeliveryOrder_endDt on tbDocDeliveryOrder (endDt);

create table tbDocDeliveryOrderDetail (
  id integer not null primary key,
  docDeliveryOrder_id integer not null,
  nomenclature_id integer,
  serialNumbers varchar(1000),
  -- shelf life
  keepingTime date,
  quantity double precision default 1,
  okei_id integer,
  -- base units per this unit
  coeff double precision,
  -- kg: of one unit, of the line
  okei_weight double precision,
  weight double precision,
  constraint fk_tbDocDlvOrdDet_doc foreign key (docDeliveryOrder_id) references tbDocDeliveryOrder (id)
    on delete cascade,
  constraint fk_tbDocDlvOrdDet_nmk foreign key (nomenclature_id) references tbNomenclature (id),
  constraint fk_tbDocDlvOrdDet_okei foreign key (okei_id) references tbOKEI (id)
);
create index ix_tbDocDlvOrdDetail_doc on tbDocDeliveryOrderDetail (docDeliveryOrder_id);

-- The orders a waybill carries: loaded on trip from_trip_no, unloaded on
-- to_trip_no (trips are numbered within their waybill).
create table tbDocWaybillOrder (
  id integer not null primary key,
  docWaybill_id integer not null,
  docDeliveryOrder_id integer not null,
  from_trip_no integer,
  from_deliveryStatus_id integer,
  to_trip_no integer,
  to_deliveryStatus_id integer,
  constraint fk_tbDocWaybillOrder_waybill foreign key (docWaybill_id) references tbDocWaybill (id) on delete cascade,
  constraint fk_tbDocWaybillOrder_order foreign key (docDeliveryOrder_id) references tbDocDeliveryOrder (id),
  constraint fk_tbDocWaybillOrder_fromStatus foreign key (from_deliveryStatus_id) references tbDeliveryStatus (id),
  constraint fk_tbDocWaybillOrder_toStatus foreign key (to_deliveryStatus_id) references tbDeliveryStatus (id)
);
create index ix_tbDocWaybillOrder_order on tbDocWaybillOrder (docDeliveryOrder_id);

alter table tbDocWaybill add constraint fk_tbDocWaybill_status foreign key (waybillStatus_id)
  references tbWaybillStatus (id);

insert into tbDeliveryOrderType (id, name) values (1, 'Установка ТА');
insert into tbDeliveryOrderType (id, name) values (2, 'Снятие ТА');
insert into tbDeliveryOrderType (id, name) values (3, 'Закупка товаров сотрудником');
insert into tbDeliveryOrderType (id, name) values (4, 'Доставка товаров');

insert into tbWaybillStatus (id, name) values (1, 'Запланирован');
insert into tbWaybillStatus (id, name) values (2, 'Выполнен');
insert into tbWaybillStatus (id, name) values (3, 'Отменён');

insert into tbDeliveryStatus (id, name) values (1, 'Запланировано');
insert into tbDeliveryStatus (id, name) values (2, 'Выполнено');
insert into tbDeliveryStatus (id, name) values (3, 'Отменено');

insert into tbTable (name, caption, tableType_id) values ('tbDeliveryOrderType', 'Типы нарядов на доставку', 1);
insert into tbTable (name, caption, tableType_id) values ('tbWaybillStatus', 'Статусы путевых листов', 1);
insert into tbTable (name, caption, tableType_id) values ('tbDeliveryStatus', 'Статусы нарядов на доставку', 1);
insert into tbTable (name, caption, tableType_id) values ('tbDocDeliveryOrder', 'Наряд на доставку', 3);
insert into tbTable (name, caption, tableType_id)
  values ('tbDocDeliveryOrderDetail', 'Наряды на доставку: товары', 4);
insert into tbTable (name, caption, tableType_id) values ('tbDocWaybillOrder', 'Наряды путевых листов', 4);

set term ^ ;

create or alter trigger tbDocDeliveryOrder_docDate for tbDocDeliveryOrder
active before insert or update position 0
as
begin
  new.docDate = cast(new.docDt as date);
  if (inserting and new.sys_user_id is null) then
    new.sys_user_id = cast(rdb$get_context('USER_SESSION', 'ZX_USER_ID') as integer);
end^

-- The posting rule of a delivery order (see ZX_POST_DOCUMENT). Always: the
-- weight and the quantity in base units are summed from the lines, and the
-- status follows the waybill side: 1 while no waybill plans it, 2 once one
-- plans a side, 3 once it is delivered (an order without a recipient once it
-- is loaded). Posted, what is wrong with it is written, one message a line;
-- nothing else moves, so the order is kept all the same.
create or alter procedure tbDocDeliveryOrder_post (doc_id integer, actual smallint)
returns (actError varchar(1000))
as
  declare eol varchar(2);
  declare weight double precision;
  declare quantity double precision;
  declare status integer;
  declare type_id integer;
  declare from_table_id integer;
  declare to_table_id integer;
  declare startDt timestamp;
  declare endDt timestamp;
  declare n integer;
  declare nmk integer;
  declare line_quantity double precision;
begin
  actError = null;
  eol = ascii_char(13) || ascii_char(10);
  select sum(weight), sum(quantity * coeff) from tbDocDeliveryOrderDetail where docDeliveryOrder_id = :doc_id
    into :weight, :quantity;
  select case when o.to_real_dt is not null or (o.to_table_id is null and o.from_real_dt is not null) then 3
              when o.from_planned_dt is not null or o.to_planned_dt is not null
                   or o.from_docWaybill_id is not null or o.to_docWaybill_id is not null then 2
              else 1 end,
         o.deliveryOrderType_id, o.from_table_id, o.to_table_id, o.startDt, o.endDt
    from tbDocDeliveryOrder o where o.id = :doc_id
    into :status, :type_id, :from_table_id, :to_table_id, :startDt, :endDt;
  update tbDocDeliveryOrder set weight = :weight, quantity = :quantity, orderStatus_id = :status
    where id = :doc_id and (weight is distinct from :weight or quantity is distinct from :quantity
                            or orderStatus_id is distinct from :status);
  if (actual = 0) then
    exit;

  if (type_id is null) then
    actError = 'Не указан тип наряда.';
  if (from_table_id is null and to_table_id is null) then
    actError = iif(actError is null, '', actError || eol) || 'Не указаны ни отправитель, ни получатель.';
  if (startDt is not null and endDt is not null and endDt < startDt) then
    actError = iif(actError is null, '', actError || eol) || 'Конечная дата доставки раньше начальной.';
  n = 0;
  for select nomenclature_id, quantity from tbDocDeliveryOrderDetail
        where docDeliveryOrder_id = :doc_id order by id
        into :nmk, :line_quantity
  do
  begin
    n = n + 1;
    if (nmk is null) then
      actError = left(iif(actError is null, '', actError || eol) || 'Строка ' || n || ': не указан товар.', 1000);
    if (coalesce(line_quantity, 0) = 0) then
      actError = left(iif(actError is null, '', actError || eol) || 'Строка ' || n || ': не указано количество.',
        1000);
  end
end^

set term ; ^
