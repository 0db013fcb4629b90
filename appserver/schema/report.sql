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
