-- Print forms that users keep on the server: one set per entity interface
-- (parent_form), shared by all users, changed only by their author or Admin.
-- The body is the report template's XML text.

create table tbPrintReport (
  id integer not null primary key,
  name varchar(300) not null,
  parent_form varchar(100) not null,
  report_body blob sub_type text,
  sys_user_id integer,
  constraint fk_tbPrintReport_user foreign key (sys_user_id) references tbUser (id)
);
create index ix_tbPrintReport_parent on tbPrintReport computed by (upper(parent_form));

-- Saved pivot reports of users. reportXml is the pivot definition; source_fi
-- names the entity interface it is built on without its "fi", so that the
-- rights over that interface's list decide who may see a public report.
-- The types are the pivot's own (2 is the pivot table); reports of other
-- types are kept for the user who made them.
create table tbUserReportType (
  id integer not null primary key,
  name varchar(100) not null
);

create table tbUserReportCategory (
  id integer not null primary key,
  name varchar(250) not null
);

create table tbUserReport (
  id integer not null primary key,
  name varchar(250) not null,
  userReportCategory_id integer,
  userReportType_id integer default 2 not null,
  isPublic smallint default 0 not null,
  user_id integer,
  source_fi varchar(100),
  reportXml blob sub_type text,
  descr varchar(1000),
  ins_dt timestamp default current_timestamp,
  upd_dt timestamp,
  constraint fk_tbUserReport_category foreign key (userReportCategory_id) references tbUserReportCategory (id),
  constraint fk_tbUserReport_type foreign key (userReportType_id) references tbUserReportType (id),
  constraint fk_tbUserReport_user foreign key (user_id) references tbUser (id)
);

-- The dates are the server's: a client posts neither.
set term ^ ;

create trigger tbUserReport_stamp for tbUserReport active before insert or update position 10
as
begin
  if (inserting) then
    new.ins_dt = coalesce(new.ins_dt, current_timestamp);
  else
  begin
    new.ins_dt = old.ins_dt;
    new.upd_dt = current_timestamp;
  end
end^

set term ; ^

-- The reports a user put into his "Анализ" menu.
create table tbUserReportMenu (
  id integer not null primary key,
  userReport_id integer not null,
  user_id integer not null,
  constraint fk_tbUserReportMenu_report foreign key (userReport_id) references tbUserReport (id) on delete cascade,
  constraint fk_tbUserReportMenu_user foreign key (user_id) references tbUser (id) on delete cascade
);
create unique index un_tbUserReportMenu on tbUserReportMenu (userReport_id, user_id);

-- Reports shared with a role or with a user, whatever rights they have over
-- the report's list.
create table tbUserReportRole (
  id integer not null primary key,
  role_id integer not null,
  userReport_id integer not null,
  constraint fk_tbUserReportRole_role foreign key (role_id) references tbRole (id) on delete cascade,
  constraint fk_tbUserReportRole_report foreign key (userReport_id) references tbUserReport (id) on delete cascade
);
create unique index un_tbUserReportRole on tbUserReportRole (role_id, userReport_id);

create table tbUserReportUser (
  id integer not null primary key,
  userReport_id integer not null,
  user_id integer not null,
  constraint fk_tbUserReportUser_report foreign key (userReport_id) references tbUserReport (id) on delete cascade,
  constraint fk_tbUserReportUser_user foreign key (user_id) references tbUser (id) on delete cascade
);
create unique index un_tbUserReportUser on tbUserReportUser (userReport_id, user_id);

insert into tbUserReportType (id, name) values (1, 'Отчёт');
insert into tbUserReportType (id, name) values (2, 'Сводная таблица');
