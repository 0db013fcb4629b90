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
  -- empty only in a row saved half-made: the posting rule reports it
  docDeliveryOrder_id integer,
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

-- The service requests a waybill carries out, each on trip trip_no.
create table tbDocWaybillServiceReq (
  id integer not null primary key,
  docWaybill_id integer not null,
  docServiceRequest_id integer,
  trip_no integer,
  deliveryStatus_id integer,
  constraint fk_tbDocWaybillSrvReq_waybill foreign key (docWaybill_id) references tbDocWaybill (id) on delete cascade,
  constraint fk_tbDocWaybillSrvReq_request foreign key (docServiceRequest_id) references tbDocServiceRequest (id),
  constraint fk_tbDocWaybillSrvReq_status foreign key (deliveryStatus_id) references tbDeliveryStatus (id)
);
create index ix_tbDocWaybillSrvReq_request on tbDocWaybillServiceReq (docServiceRequest_id);
create index ix_tbDocWaybillSrvReq_waybill on tbDocWaybillServiceReq (docWaybill_id);
create index ix_tbDocWaybillOrder_waybill on tbDocWaybillOrder (docWaybill_id);
create index ix_tbDocWaybillTrip_waybill on tbDocWaybillTrip (docWaybill_id, trip_no);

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
insert into tbTable (name, caption, tableType_id)
  values ('tbDocWaybillServiceReq', 'Сервисные заявки путевых листов', 4);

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
    actError = ZX_POST_FAULT(actError, 'Не указаны ни отправитель, ни получатель.');
  if (startDt is not null and endDt is not null and endDt < startDt) then
    actError = ZX_POST_FAULT(actError, 'Конечная дата доставки раньше начальной.');
  n = 0;
  for select nomenclature_id, quantity from tbDocDeliveryOrderDetail
        where docDeliveryOrder_id = :doc_id order by id
        into :nmk, :line_quantity
  do
  begin
    n = n + 1;
    if (nmk is null) then
      actError = ZX_POST_FAULT(actError, 'Строка ' || n || ': не указан товар.');
    if (coalesce(line_quantity, 0) = 0) then
      actError = ZX_POST_FAULT(actError, 'Строка ' || n || ': не указано количество.');
  end
end^

-- Reposts an order or a request the waybill changed. The posting of another
-- document ends by clearing the posting mark of the transaction, which the
-- waybill's own posting still needs: it is put back as it was.
create or alter procedure tbDocWaybill_repost (table_id integer, doc_id integer)
as
  declare mark varchar(255);
  declare ctx integer;
begin
  mark = rdb$get_context('USER_TRANSACTION', 'ZX_POSTING_RULE');
  execute procedure ZX_POST_DOCUMENT(:table_id, :doc_id);
  ctx = rdb$set_context('USER_TRANSACTION', 'ZX_POSTING_RULE', :mark);
end^

-- What the waybill list shows of a round, from its trips and rows: the
-- route, the first and last moments, the trips and the tasks by kind. A task
-- counts as planned on a trip with status 1 or 2, as done with status 2; a
-- trip and its machine services count as done once it has a real arrival.
create or alter procedure tbDocWaybill_summary (doc_id integer)
as
  declare route varchar(4000);
  declare dest varchar(200);
begin
  route = null;
  for select case when t.warehouse_id is not null then w.name
                  when t.point_id is not null then p.name
                  when t.client_id is not null then c.name end
        from tbDocWaybillTrip t
        left join tbWarehouse w on w.id = t.warehouse_id
        left join tbPoint p on p.id = t.point_id
        left join tbClient c on c.id = t.client_id
        where t.docWaybill_id = :doc_id
        order by t.trip_no, t.id
        into :dest
  do
    route = left(iif(route is null, '', route || ' - ') || coalesce(dest, ''), 4000);
  update tbDocWaybill w set
      w.route = :route,
      w.min_planned_dt = (select min(planned_arrival_dt) from tbDocWaybillTrip where docWaybill_id = :doc_id),
      w.max_planned_dt = (select max(coalesce(planned_departure_dt, planned_arrival_dt)) from tbDocWaybillTrip
                          where docWaybill_id = :doc_id),
      w.min_real_dt = (select min(real_arrival_dt) from tbDocWaybillTrip where docWaybill_id = :doc_id),
      w.max_real_dt = (select max(coalesce(real_departure_dt, real_arrival_dt)) from tbDocWaybillTrip
                       where docWaybill_id = :doc_id),
      w.planned_trip_count = (select count(*) from tbDocWaybillTrip where docWaybill_id = :doc_id),
      w.real_trip_count = (select count(*) from tbDocWaybillTrip where docWaybill_id = :doc_id
                           and real_arrival_dt is not null),
      w.planned_vmService_count = (select coalesce(sum(planned_vmService_count), 0) from tbDocWaybillTrip
                                   where docWaybill_id = :doc_id),
      w.real_vmService_count = (select coalesce(sum(real_vmService_count), 0) from tbDocWaybillTrip
                                where docWaybill_id = :doc_id and real_arrival_dt is not null),
      w.planned_serviceReq_count = (select count(*) from tbDocWaybillServiceReq where docWaybill_id = :doc_id
                                    and trip_no is not null and deliveryStatus_id in (1, 2)),
      w.real_serviceReq_count = (select count(*) from tbDocWaybillServiceReq where docWaybill_id = :doc_id
                                 and trip_no is not null and deliveryStatus_id = 2)
    where w.id = :doc_id;
  update tbDocWaybill w set
      w.min_planned_date = cast(w.min_planned_dt as date),
      w.max_planned_date = cast(w.max_planned_dt as date),
      w.planned_vmPlacing_count = (select count(*) from tbDocWaybillOrder r join tbDocDeliveryOrder o
          on o.id = r.docDeliveryOrder_id and o.deliveryOrderType_id = 1 where r.docWaybill_id = :doc_id
          and ((r.from_trip_no is not null and r.from_deliveryStatus_id in (1, 2))
            or (r.to_trip_no is not null and r.to_deliveryStatus_id in (1, 2)))),
      w.planned_vmRemoval_count = (select count(*) from tbDocWaybillOrder r join tbDocDeliveryOrder o
          on o.id = r.docDeliveryOrder_id and o.deliveryOrderType_id = 2 where r.docWaybill_id = :doc_id
          and ((r.from_trip_no is not null and r.from_deliveryStatus_id in (1, 2))
            or (r.to_trip_no is not null and r.to_deliveryStatus_id in (1, 2)))),
      w.planned_purchase_count = (select count(*) from tbDocWaybillOrder r join tbDocDeliveryOrder o
          on o.id = r.docDeliveryOrder_id and o.deliveryOrderType_id = 3 where r.docWaybill_id = :doc_id
          and ((r.from_trip_no is not null and r.from_deliveryStatus_id in (1, 2))
            or (r.to_trip_no is not null and r.to_deliveryStatus_id in (1, 2)))),
      w.planned_moving_count = (select count(*) from tbDocWaybillOrder r join tbDocDeliveryOrder o
          on o.id = r.docDeliveryOrder_id and o.deliveryOrderType_id = 4 where r.docWaybill_id = :doc_id
          and ((r.from_trip_no is not null and r.from_deliveryStatus_id in (1, 2))
            or (r.to_trip_no is not null and r.to_deliveryStatus_id in (1, 2)))),
      w.real_vmPlacing_count = (select count(*) from tbDocWaybillOrder r join tbDocDeliveryOrder o
          on o.id = r.docDeliveryOrder_id and o.deliveryOrderType_id = 1 where r.docWaybill_id = :doc_id
          and ((r.from_trip_no is not null and r.from_deliveryStatus_id = 2)
            or (r.to_trip_no is not null and r.to_deliveryStatus_id = 2))),
      w.real_vmRemoval_count = (select count(*) from tbDocWaybillOrder r join tbDocDeliveryOrder o
          on o.id = r.docDeliveryOrder_id and o.deliveryOrderType_id = 2 where r.docWaybill_id = :doc_id
          and ((r.from_trip_no is not null and r.from_deliveryStatus_id = 2)
            or (r.to_trip_no is not null and r.to_deliveryStatus_id = 2))),
      w.real_purchase_count = (select count(*) from tbDocWaybillOrder r join tbDocDeliveryOrder o
          on o.id = r.docDeliveryOrder_id and o.deliveryOrderType_id = 3 where r.docWaybill_id = :doc_id
          and ((r.from_trip_no is not null and r.from_deliveryStatus_id = 2)
            or (r.to_trip_no is not null and r.to_deliveryStatus_id = 2))),
      w.real_moving_count = (select count(*) from tbDocWaybillOrder r join tbDocDeliveryOrder o
          on o.id = r.docDeliveryOrder_id and o.deliveryOrderType_id = 4 where r.docWaybill_id = :doc_id
          and ((r.from_trip_no is not null and r.from_deliveryStatus_id = 2)
            or (r.to_trip_no is not null and r.to_deliveryStatus_id = 2)))
    where w.id = :doc_id;
end^

-- Takes back from the orders and requests what names the waybill (it no
-- longer plans them: unposted, deleted or about to be written again) and
-- lets their own rules set their statuses again.
create or alter procedure tbDocWaybill_release (doc_id integer)
as
  declare id integer;
  declare t integer;
begin
  select id from tbTable where name = 'tbDocDeliveryOrder' into :t;
  for select id from tbDocDeliveryOrder where from_docWaybill_id = :doc_id or to_docWaybill_id = :doc_id into :id do
  begin
    update tbDocDeliveryOrder set
        from_docWaybill_id = iif(from_docWaybill_id = :doc_id, null, from_docWaybill_id),
        from_planned_dt = iif(from_docWaybill_id = :doc_id, null, from_planned_dt),
        from_real_dt = iif(from_docWaybill_id = :doc_id, null, from_real_dt),
        to_docWaybill_id = iif(to_docWaybill_id = :doc_id, null, to_docWaybill_id),
        to_planned_dt = iif(to_docWaybill_id = :doc_id, null, to_planned_dt),
        to_real_dt = iif(to_docWaybill_id = :doc_id, null, to_real_dt)
      where id = :id;
    execute procedure tbDocWaybill_repost(:t, :id);
  end
  select id from tbTable where name = 'tbDocServiceRequest' into :t;
  for select id from tbDocServiceRequest where docWaybill_id = :doc_id into :id do
  begin
    update tbDocServiceRequest set docWaybill_id = null, planned_dt = null, real_dt = null where id = :id;
    -- the request's own posting rule sets its status again
    execute procedure tbDocWaybill_repost(:t, :id);
  end
end^

-- The posting rule of a waybill (see ZX_POST_DOCUMENT). Always: the list's
-- summaries. Posted (and not cancelled, status 3), each loading, unloading
-- and request planned (1) or done (2) on one of its trips names the waybill
-- and the trip's arrival, planned and, when done, real; the row of another
-- posted waybill that held the same operation is cancelled there (status 3),
-- as the card's question before saving announced, and that waybill's
-- summaries follow. A request planned here counts only while the waybill itself is
-- planned (status 1), as the card's check reads it. Unposted or deleted, the
-- waybill names nothing. Posted, what is wrong with it is written, one
-- message a line.
create or alter procedure tbDocWaybill_post (doc_id integer, actual smallint)
returns (actError varchar(1000))
as
  declare status integer;
  declare n integer;
  declare lo integer;
  declare hi integer;
  declare distinct_n integer;
  declare row_id integer;
  declare order_id integer;
  declare request_id integer;
  declare trip integer;
  declare trip_status integer;
  declare doc_no varchar(50);
  declare planned timestamp;
  declare done timestamp;
  declare other integer;
  declare t integer;
begin
  actError = null;
  execute procedure tbDocWaybill_release(:doc_id);
  execute procedure tbDocWaybill_summary(:doc_id);
  if (actual = 0) then
    exit;

  select count(*), min(trip_no), max(trip_no), count(distinct trip_no) from tbDocWaybillTrip
    where docWaybill_id = :doc_id into :n, :lo, :hi, :distinct_n;
  if (n > 0 and (lo is distinct from 1 or hi is distinct from n or distinct_n <> n)) then
    actError = 'Поездки пронумерованы не по порядку: ожидаются номера от 1 до ' || n || ' без пропусков.';
  for select r.id, o.docNo from tbDocWaybillOrder r left join tbDocDeliveryOrder o on o.id = r.docDeliveryOrder_id
        where r.docWaybill_id = :doc_id and (
          (r.from_trip_no is not null and not exists(select 1 from tbDocWaybillTrip x
             where x.docWaybill_id = :doc_id and x.trip_no = r.from_trip_no))
          or (r.to_trip_no is not null and not exists(select 1 from tbDocWaybillTrip x
             where x.docWaybill_id = :doc_id and x.trip_no = r.to_trip_no)))
        order by r.id into :row_id, :doc_no
  do
    actError = ZX_POST_FAULT(actError, 'Наряд №' || coalesce(doc_no, '?')
      || ': указана поездка, которой нет в путевом листе.');
  for select r.id, q.docNo from tbDocWaybillServiceReq r left join tbDocServiceRequest q on q.id = r.docServiceRequest_id
        where r.docWaybill_id = :doc_id and r.trip_no is not null and not exists(select 1 from tbDocWaybillTrip x
          where x.docWaybill_id = :doc_id and x.trip_no = r.trip_no)
        order by r.id into :row_id, :doc_no
  do
    actError = ZX_POST_FAULT(actError, 'Сервисная заявка №' || coalesce(doc_no, '?')
      || ': указана поездка, которой нет в путевом листе.');
  if (exists(select 1 from tbDocWaybillOrder where docWaybill_id = :doc_id and docDeliveryOrder_id is null)) then
    actError = ZX_POST_FAULT(actError, 'На странице нарядов есть строка без наряда.');
  if (exists(select 1 from tbDocWaybillServiceReq where docWaybill_id = :doc_id and docServiceRequest_id is null)) then
    actError = ZX_POST_FAULT(actError, 'На странице сервисных заявок есть строка без заявки.');

  select waybillStatus_id from tbDocWaybill where id = :doc_id into :status;
  if (status is not distinct from 3) then
    exit;
  select id from tbTable where name = 'tbDocDeliveryOrder' into :t;
  for select r.docDeliveryOrder_id, r.from_trip_no, r.from_deliveryStatus_id, x.planned_arrival_dt, x.real_arrival_dt
        from tbDocWaybillOrder r
        join tbDocWaybillTrip x on x.docWaybill_id = r.docWaybill_id and x.trip_no = r.from_trip_no
        where r.docWaybill_id = :doc_id and r.docDeliveryOrder_id is not null and r.from_deliveryStatus_id in (1, 2)
        into :order_id, :trip, :trip_status, :planned, :done
  do
  begin
    for select distinct r.docWaybill_id from tbDocWaybillOrder r
          join tbDocWaybill w on w.id = r.docWaybill_id and w.isActual = 1 and w.isDeleted = 0
          where r.docDeliveryOrder_id = :order_id and r.docWaybill_id <> :doc_id and r.from_trip_no is not null and r.from_deliveryStatus_id in (1, 2)
          into :other
    do
    begin
      update tbDocWaybillOrder set from_deliveryStatus_id = 3 where docDeliveryOrder_id = :order_id
        and docWaybill_id = :other and from_trip_no is not null and from_deliveryStatus_id in (1, 2);
      execute procedure tbDocWaybill_summary(:other);
    end
    update tbDocDeliveryOrder set from_docWaybill_id = :doc_id, from_planned_dt = :planned,
        from_real_dt = iif(:trip_status = 2, :done, null)
      where id = :order_id;
    execute procedure tbDocWaybill_repost(:t, :order_id);
  end
  for select r.docDeliveryOrder_id, r.to_trip_no, r.to_deliveryStatus_id, x.planned_arrival_dt, x.real_arrival_dt
        from tbDocWaybillOrder r
        join tbDocWaybillTrip x on x.docWaybill_id = r.docWaybill_id and x.trip_no = r.to_trip_no
        where r.docWaybill_id = :doc_id and r.docDeliveryOrder_id is not null and r.to_deliveryStatus_id in (1, 2)
        into :order_id, :trip, :trip_status, :planned, :done
  do
  begin
    for select distinct r.docWaybill_id from tbDocWaybillOrder r
          join tbDocWaybill w on w.id = r.docWaybill_id and w.isActual = 1 and w.isDeleted = 0
          where r.docDeliveryOrder_id = :order_id and r.docWaybill_id <> :doc_id and r.to_trip_no is not null and r.to_deliveryStatus_id in (1, 2)
          into :other
    do
    begin
      update tbDocWaybillOrder set to_deliveryStatus_id = 3 where docDeliveryOrder_id = :order_id
        and docWaybill_id = :other and to_trip_no is not null and to_deliveryStatus_id in (1, 2);
      execute procedure tbDocWaybill_summary(:other);
    end
    update tbDocDeliveryOrder set to_docWaybill_id = :doc_id, to_planned_dt = :planned,
        to_real_dt = iif(:trip_status = 2, :done, null)
      where id = :order_id;
    execute procedure tbDocWaybill_repost(:t, :order_id);
  end
  select id from tbTable where name = 'tbDocServiceRequest' into :t;
  for select r.docServiceRequest_id, r.trip_no, r.deliveryStatus_id, x.planned_arrival_dt, x.real_arrival_dt
        from tbDocWaybillServiceReq r
        join tbDocWaybillTrip x on x.docWaybill_id = r.docWaybill_id and x.trip_no = r.trip_no
        where r.docWaybill_id = :doc_id and r.docServiceRequest_id is not null
          and (r.deliveryStatus_id = 2 or (r.deliveryStatus_id = 1 and :status = 1))
        into :request_id, :trip, :trip_status, :planned, :done
  do
  begin
    for select distinct r.docWaybill_id from tbDocWaybillServiceReq r
          join tbDocWaybill w on w.id = r.docWaybill_id and w.isActual = 1 and w.isDeleted = 0
          where r.docServiceRequest_id = :request_id and r.docWaybill_id <> :doc_id and r.trip_no is not null and r.deliveryStatus_id in (1, 2)
          into :other
    do
    begin
      update tbDocWaybillServiceReq set deliveryStatus_id = 3 where docServiceRequest_id = :request_id
        and docWaybill_id = :other and trip_no is not null and deliveryStatus_id in (1, 2);
      execute procedure tbDocWaybill_summary(:other);
    end
    update tbDocServiceRequest set docWaybill_id = :doc_id, planned_dt = :planned,
        real_dt = iif(:trip_status = 2, :done, null)
      where id = :request_id;
    execute procedure tbDocWaybill_repost(:t, :request_id);
  end
end^

-- The posting rule of a service request (see ZX_POST_DOCUMENT). Always: each
-- spare line is priced at the latest price of its item at the line's
-- execution time (else the request's, else its date) by the price type of
-- the point, else of the machine, times the line's coefficient; the totals
-- follow (the job lines as the card computed them), and the status: done
-- once executed, in work once it has an executor or a waybill plans it, new
-- otherwise. Posted, what is wrong with it is written, one message a line;
-- the request is kept all the same.
create or alter procedure tbDocServiceRequest_post (doc_id integer, actual smallint)
returns (actError varchar(1000))
as
  declare docDt timestamp;
  declare execDt timestamp;
  declare employee_id integer;
  declare waybill_id integer;
  declare departure smallint;
  declare point_id integer;
  declare point_type integer;
  declare vm_type integer;
  declare status integer;
  declare line_id integer;
  declare nmk integer;
  declare nmk_name varchar(500);
  declare quantity double precision;
  declare coeff double precision;
  declare line_dt timestamp;
  declare base_price numeric(18, 6);
  declare price numeric(15, 4);
  declare amount numeric(15, 2);
  declare job_id integer;
  declare spare_total numeric(15, 2);
  declare job_total numeric(15, 2);
  declare total numeric(15, 2);
  declare n integer;
begin
  actError = null;
  select r.docDt, r.execDt, r.employee_id, r.docWaybill_id, r.isDeparture, r.point_id, p.priceType_id, v.priceType_id
    from tbDocServiceRequest r
    left join tbPoint p on p.id = r.point_id
    left join tbVM v on v.id = r.vm_id
    where r.id = :doc_id
    into :docDt, :execDt, :employee_id, :waybill_id, :departure, :point_id, :point_type, :vm_type;

  n = 0;
  for select s.id, s.nomenclature_id, g.name, s.quantity, s.coeff, s.execDt
        from tbDocServiceRequestSpare s left join tbNomenclature g on g.id = s.nomenclature_id
        where s.docServiceRequest_id = :doc_id order by s.id
        into :line_id, :nmk, :nmk_name, :quantity, :coeff, :line_dt
  do
  begin
    n = n + 1;
    line_dt = coalesce(line_dt, execDt, docDt);
    base_price = null;
    if (nmk is not null) then
    begin
      execute procedure ZX_VMSRV_PRICE(:nmk, :point_type, :line_dt) returning_values :base_price;
      if (base_price is null) then
        execute procedure ZX_VMSRV_PRICE(:nmk, :vm_type, :line_dt) returning_values :base_price;
    end
    price = base_price * coalesce(coeff, 1);
    amount = ZX_R2(coalesce(quantity, 0) * price);
    update tbDocServiceRequestSpare set price = :price, amount = :amount
      where id = :line_id and (price is distinct from :price or amount is distinct from :amount);
    if (actual = 1) then
    begin
      if (nmk is null) then
        actError = ZX_POST_FAULT(actError, 'Запчасти, строка ' || n || ': не указан товар.');
      else if (base_price is null) then
        actError = ZX_POST_FAULT(actError, 'Запчасти, строка ' || n
          || ': нет цены товара "' || coalesce(nmk_name, '') || '".');
      if (coalesce(quantity, 0) = 0) then
        actError = ZX_POST_FAULT(actError, 'Запчасти, строка ' || n || ': не указано количество.');
    end
  end
  if (actual = 1) then
  begin
    n = 0;
    for select serviceJob_id from tbDocServiceRequestJob where docServiceRequest_id = :doc_id order by id
          into :job_id
    do
    begin
      n = n + 1;
      if (job_id is null) then
        actError = ZX_POST_FAULT(actError, 'Работы, строка ' || n || ': не указана работа.');
    end
    if (coalesce(departure, 0) <> 0 and point_id is null) then
      actError = ZX_POST_FAULT(actError, 'Не указана торговая точка выезда.');
  end

  select sum(amount) from tbDocServiceRequestSpare where docServiceRequest_id = :doc_id into :spare_total;
  select ZX_R2(sum(amount)) from tbDocServiceRequestJob where docServiceRequest_id = :doc_id into :job_total;
  total = coalesce(spare_total, 0) + coalesce(job_total, 0);
  if (spare_total is null and job_total is null) then
    total = null;
  status = case when execDt is not null then 3
                when employee_id is not null or waybill_id is not null then 2
                else 1 end;
  update tbDocServiceRequest set spare_amount = :spare_total, job_amount = :job_total, amount = :total,
      orderStatus_id = :status
    where id = :doc_id and (spare_amount is distinct from :spare_total or job_amount is distinct from :job_total
                            or amount is distinct from :total or orderStatus_id is distinct from :status);
end^

-- A waybill removed outright takes back what names it, as an unposted one.
create or alter trigger tbDocWaybill_release for tbDocWaybill
active before delete position 0
as
begin
  execute procedure tbDocWaybill_release(old.id);
end^

set term ; ^
