-- Staff: departments and their employees. A user is an employee through
-- tbUser.employee_id; the head of a department sees the CRM tasks of its
-- people, and a client's manager (tbClient.employee_id) decides who sees the
-- client when a user does not see all clients.

create table tbDepartment (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  name varchar(200) not null,
  chief_employee_id integer,
  note blob sub_type text
);

create table tbEmployee (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  name varchar(200) not null,
  department_id integer,
  appointment_id integer,
  receivingDate date,
  dischargeDate date,
  mobilePhone varchar(50),
  mail varchar(100),
  drivingLicenceNo varchar(50),
  drivingLicenceCategory varchar(50),
  -- the kind of identity document, stored as the text the card offers
  pass_type varchar(100),
  pass_series varchar(20),
  pass_number varchar(30),
  pass_issue_date date,
  pass_issue_org varchar(500),
  pass_issue_code varchar(20),
  constraint fk_tbEmployee_department foreign key (department_id) references tbDepartment (id)
);

-- ---- Database roll-ups. A roll-up document condenses the register
-- movements of the documents of chosen document tables of its firm dated
-- before furlDt into one movement per set of dimensions owned by itself, and
-- may delete those documents. The server runs it when a posted roll-up below
-- status 2 is saved; the card is read-only from status 2 on, so a failed run
-- stays below it (1) and can be corrected and saved again.

create table tbFurlStatus (
  id integer not null primary key,
  name varchar(100) not null
);

create table tbDocFurl (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  isActual smallint default 1 not null,
  docNo varchar(20),
  docDate date,
  docDt timestamp default current_timestamp not null,
  firm_id integer,
  furlDt timestamp,
  furlStatus_id integer default 0 not null,
  note varchar(1000),
  sys_user_id integer,
  -- why the last run failed; empty after a run that succeeded
  actError varchar(4000),
  constraint fk_tbDocFurl_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbDocFurl_status foreign key (furlStatus_id) references tbFurlStatus (id),
  constraint fk_tbDocFurl_user foreign key (sys_user_id) references tbUser (id) on delete set null
);

-- What to do with the documents of one document table.
create table tbDocFurlDetail (
  id integer not null primary key,
  docFurl_id integer not null,
  table_id integer not null,
  furlDocuments smallint default 1 not null,
  deleteDocuments smallint default 1 not null,
  furl_cnt integer,
  del_cnt integer,
  constraint fk_tbDocFurlDetail_doc foreign key (docFurl_id) references tbDocFurl (id) on delete cascade,
  constraint fk_tbDocFurlDetail_table foreign key (table_id) references tbTable (id)
);

-- What a run did to one register: movements removed and added.
create table tbDocFurlReg (
  id integer not null primary key,
  docFurl_id integer not null,
  table_id integer not null,
  del_cnt integer default 0 not null,
  ins_cnt integer default 0 not null,
  constraint fk_tbDocFurlReg_doc foreign key (docFurl_id) references tbDocFurl (id) on delete cascade,
  constraint fk_tbDocFurlReg_table foreign key (table_id) references tbTable (id)
);

insert into tbFurlStatus (id, name) values (0, 'Новая');
insert into tbFurlStatus (id, name) values (1, 'Ошибка');
insert into tbFurlStatus (id, name) values (2, 'Выполняется');
insert into tbFurlStatus (id, name) values (3, 'Выполнена');

insert into tbTable (name, caption, tableType_id) values ('tbDocFurl', 'Свёртка базы данных', 3);
insert into tbTable (name, caption, tableType_id) values ('tbDocFurlDetail', 'Свёртка базы данных: документы', 4);
insert into tbTable (name, caption, tableType_id) values ('tbDocFurlReg', 'Свёртка базы данных: регистры', 4);
insert into tbTable (name, caption, tableType_id) values ('tbFurlStatus', 'Статусы свёртки базы данных', 4);

set term ^ ;

-- The day of the roll-up follows its time; the author is whoever saved it
-- first.
create or alter trigger tbDocFurl_bi for tbDocFurl before insert or update position 0
as
begin
  new.docDate = cast(new.docDt as date);
  if (inserting and new.sys_user_id is null) then
    new.sys_user_id = cast(rdb$get_context('USER_SESSION', 'ZX_USER_ID') as integer);
end^

set term ; ^
