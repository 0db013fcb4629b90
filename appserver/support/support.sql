-- The provider's support desk, as `zx-server --support` keeps it over the
-- server's own tables: the customers (tbBTClient, one per customer
-- identifier, made at their first contact), their people (tbBTUser), the
-- requests (tbBTTask) with their messages (tbBTTaskMessage) and files
-- (tbBTAttachment). The desk's staff are its tbUser rows; the customers'
-- programs all log in as the one customer login below.
--
-- A request's task_no is counted per customer, and its messages are numbered
-- by the server, which keeps message_count equal to the last number: the
-- list finds a request's last message by it.

create table tbBTClient (
  id integer not null primary key,
  name varchar(250),
  customer_id varchar(64) not null,
  created timestamp default current_timestamp not null
);
create unique index un_tbBTClient_customer on tbBTClient (customer_id);

create table tbBTTaskType (
  id integer not null primary key,
  name varchar(100) not null
);

create table tbBTTaskStatus (
  id integer not null primary key,
  fullName varchar(100) not null
);

create table tbBTTaskPriority (
  id integer not null primary key,
  name varchar(50) not null
);

create table tbBTUser (
  id integer not null primary key,
  name varchar(250) not null,
  customer_id varchar(64),
  client_id integer not null references tbBTClient (id),
  login varchar(50),
  phone varchar(50),
  skype varchar(100)
);

create table tbBTTask (
  id integer not null primary key,
  name varchar(1000),
  task_no integer,
  btTaskType_id integer not null references tbBTTaskType (id),
  btUser_id integer not null references tbBTUser (id),
  btTaskStatus_id integer default 1 not null references tbBTTaskStatus (id),
  btTaskPriority_id integer not null,
  task_dt timestamp default current_timestamp,
  isPrivate smallint default 0 not null,
  message_count integer default 0 not null,
  client_id integer not null references tbBTClient (id),
  customer_id varchar(64)
);
create index ix_tbBTTask_client on tbBTTask (client_id, task_no);

create table tbBTTaskMessage (
  id integer not null primary key,
  btTask_id integer not null references tbBTTask (id) on delete cascade,
  message_no integer,
  message blob sub_type text,
  isIncoming smallint default 1 not null,
  btUser_id integer references tbBTUser (id),
  user_id integer references tbUser (id),
  message_dt timestamp default current_timestamp
);
create index ix_tbBTTaskMessage_task on tbBTTaskMessage (btTask_id, message_no);

create table tbBTAttachment (
  id integer not null primary key,
  btTaskMessage_id integer not null references tbBTTaskMessage (id) on delete cascade,
  fileName varchar(250),
  fileExt varchar(32),
  fileSize integer,
  fileData blob
);

set term ^ ;

create trigger tbBTTask_number for tbBTTask active before insert position 5
as
begin
  -- Numbers are the server's: what a client sends is not taken.
  select coalesce(max(task_no), 0) + 1 from tbBTTask where client_id = new.client_id into new.task_no;
  new.message_count = 0;
  if (new.task_dt is null) then
    new.task_dt = current_timestamp;
end^

create trigger tbBTTask_counted for tbBTTask active before update position 5
as
begin
  new.task_no = old.task_no;
  if (new.message_count is distinct from old.message_count and rdb$get_context('USER_TRANSACTION', 'ZX_BT_MESSAGE') is null) then
    new.message_count = old.message_count;
end^

create trigger tbBTTaskMessage_number for tbBTTaskMessage active before insert position 5
as
begin
  rdb$set_context('USER_TRANSACTION', 'ZX_BT_MESSAGE', '1');
  update tbBTTask set message_count = message_count + 1 where id = new.btTask_id
    returning new.message_count into new.message_no;
  rdb$set_context('USER_TRANSACTION', 'ZX_BT_MESSAGE', null);
  if (new.message_dt is null) then
    new.message_dt = current_timestamp;
end^

set term ; ^

insert into tbBTTaskType (id, name) values (1, 'Доработка функционала');
insert into tbBTTaskType (id, name) values (2, 'Отчёты и печатные формы');
insert into tbBTTaskType (id, name) values (3, 'Ошибки и сбои');
insert into tbBTTaskType (id, name) values (4, 'Консультация');

insert into tbBTTaskStatus (id, fullName) values (1, 'Новая');
insert into tbBTTaskStatus (id, fullName) values (2, 'В работе');
insert into tbBTTaskStatus (id, fullName) values (3, 'Ожидает ответа клиента');
insert into tbBTTaskStatus (id, fullName) values (4, 'Закрыта');

insert into tbBTTaskPriority (id, name) values (1, 'Низкий');
insert into tbBTTaskPriority (id, name) values (2, 'Средний');
insert into tbBTTaskPriority (id, name) values (3, 'Высокий');

-- The desk's staff (password 123), and the one login every customer's
-- program uses: "zx-support" with the password "zx-support" (the hash is of
-- the lower-cased login followed by the password, as for every user).
insert into tbUser (id, name, login, password, allFirms, allVms, allClients)
  values (14800, 'Сергеева Анна', 'sergeeva', '95816cfd65b0de440a107ce45e9e4957', 1, 1, 1);
insert into tbUser (id, name, login, password, allFirms, allVms, allClients)
  values (14801, 'Котов Михаил', 'kotov', 'd97fcf2ac7e490e4182413bfc06bf611', 1, 1, 1);
insert into tbUser (id, name, login, password, allFirms, allVms, allClients, isHidden)
  values (14802, 'Клиентская программа', 'zx-support', '6ab94bd2c463a967c92928a65dc99786', 1, 1, 1, 1);
