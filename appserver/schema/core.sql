-- Core of the database: the table catalogue, users, roles and their rights,
-- and the numbered server settings.
--
-- Names are written unquoted in the case the client uses; the server keeps
-- that case for the names it reports. Keys named id are filled by the
-- server's generator when an insert leaves them empty. A foreign key with
-- ON DELETE CASCADE marks its table as a detail of the referenced one.

create table tbTableType (
  id integer not null primary key,
  name varchar(100) not null
);

create table tbTable (
  id integer not null primary key,
  name varchar(63) not null,
  caption varchar(250),
  tableType_id integer,
  isSynchronized smallint default 0 not null,
  hasHistoryTable smallint default 0 not null,
  -- Kept in another database and only mirrored here; none is yet.
  isExternal smallint default 0 not null,
  historyCleaningTm timestamp,
  logCleaningTm timestamp,
  constraint fk_tbTable_tableType foreign key (tableType_id) references tbTableType (id)
);
create unique index un_tbTable_name on tbTable computed by (upper(name));

-- The registers a document table moves when a document is posted, so that
-- its card offers the register movements.
create table tbTableRegister (
  id integer not null primary key,
  table_id integer not null,
  register_id integer not null,
  constraint fk_tbTableRegister_table foreign key (table_id) references tbTable (id) on delete cascade,
  constraint fk_tbTableRegister_register foreign key (register_id) references tbTable (id)
);

-- Captions and editor kinds of fields for the schema document.
create table tbFieldCaption (
  id integer not null primary key,
  table_name varchar(63) not null,
  field_name varchar(63) not null,
  caption varchar(250),
  guiType varchar(50)
);
create unique index un_tbFieldCaption_field on tbFieldCaption computed by (upper(table_name) || '.' || upper(field_name));

-- Server settings by number (request kinds 53 and 54).
create table tbConst (
  constType integer not null primary key,
  constValue blob sub_type text
);

create table tbUser (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  employee_id integer,
  name varchar(100) not null,
  login varchar(50) not null,
  isLocked smallint default 0 not null,
  allFirms smallint default 1 not null,
  allVms smallint default 1 not null,
  allClients smallint default 1 not null,
  -- lower-case hex MD5 of the lower-cased login followed by the password
  password varchar(32),
  barcode varchar(50),
  isHidden smallint default 0 not null
);
-- Logins are told apart without regard to case, as the password hash does.
create unique index un_tbUser_login on tbUser computed by (lower(login));

create table tbRole (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  name varchar(100) not null,
  descr blob sub_type text
);

-- Registry of the client's interface objects: 1 submenu, 2 menu command,
-- 3 entity interface, 4 named action, 5 function of the mobile application.
create table tbGUIObject (
  id integer not null primary key,
  objectType smallint not null,
  name varchar(100) not null,
  caption varchar(500),
  iconID smallint default 0 not null,
  parent_id integer,
  constraint fk_tbGUIObject_parent foreign key (parent_id) references tbGUIObject (id) on delete set null
);

create table tbRoleGUIObject (
  id integer not null primary key,
  role_id integer not null,
  guiObject_id integer not null,
  canView smallint default 0 not null,
  canInsert smallint default 0 not null,
  canEdit smallint default 0 not null,
  canDelete smallint default 0 not null,
  canMarkAsDeleted smallint default 0 not null,
  canDoActions smallint default 0 not null,
  constraint fk_tbRoleGUIObject_role foreign key (role_id) references tbRole (id) on delete cascade,
  constraint fk_tbRoleGUIObject_guiObject foreign key (guiObject_id) references tbGUIObject (id) on delete cascade
);
create unique index un_tbRoleGUIObject on tbRoleGUIObject (role_id, guiObject_id);

create table tbUserRole (
  id integer not null primary key,
  user_id integer not null,
  role_id integer not null,
  hasAccess smallint default 0 not null,
  constraint fk_tbUserRole_user foreign key (user_id) references tbUser (id) on delete cascade,
  constraint fk_tbUserRole_role foreign key (role_id) references tbRole (id) on delete cascade
);
create unique index un_tbUserRole on tbUserRole (user_id, role_id);

-- Firms and machines a user may see when allFirms or allVms is 0. The firm
-- and machine tables come with their subsystems.
create table tbUserFirm (
  id integer not null primary key,
  user_id integer not null,
  firm_id integer not null,
  hasAccess smallint default 0 not null,
  constraint fk_tbUserFirm_user foreign key (user_id) references tbUser (id) on delete cascade
);

create table tbUserVm (
  id integer not null primary key,
  user_id integer not null,
  vm_id integer not null,
  constraint fk_tbUserVm_user foreign key (user_id) references tbUser (id) on delete cascade
);

insert into tbTableType (id, name) values (1, 'Справочник');
insert into tbTableType (id, name) values (2, 'Справочник с папками');
insert into tbTableType (id, name) values (3, 'Документ');
insert into tbTableType (id, name) values (4, 'Прочие таблицы');
insert into tbTableType (id, name) values (8, 'Журнал');

insert into tbTable (name, caption, tableType_id) values ('tbTableType', 'Типы таблиц', 4);
insert into tbTable (name, caption, tableType_id) values ('tbTable', 'Таблицы БД', 4);
insert into tbTable (name, caption, tableType_id) values ('tbFieldCaption', 'Наименования полей', 4);
insert into tbTable (name, caption, tableType_id) values ('tbTableRegister', 'Регистры документов', 4);
insert into tbTable (name, caption, tableType_id) values ('tbConst', 'Параметры сервера', 4);
insert into tbTable (name, caption, tableType_id) values ('tbUser', 'Пользователи', 1);
insert into tbTable (name, caption, tableType_id) values ('tbRole', 'Роли', 1);
insert into tbTable (name, caption, tableType_id) values ('tbGUIObject', 'Объекты интерфейса', 4);
insert into tbTable (name, caption, tableType_id) values ('tbRoleGUIObject', 'Права ролей', 4);
insert into tbTable (name, caption, tableType_id) values ('tbUserRole', 'Роли пользователей', 4);
insert into tbTable (name, caption, tableType_id) values ('tbUserFirm', 'Организации пользователей', 4);
insert into tbTable (name, caption, tableType_id) values ('tbUserVm', 'Торговые автоматы пользователей', 4);

insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbUser', 'name', 'Имя', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbUser', 'login', 'Логин', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbUser', 'isLocked', 'Заблокирован', 'check');
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbUser', 'allFirms', 'Доступ ко всем организациям', 'check');
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbUser', 'allVms', 'Доступ ко всем ТА', 'check');
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbUser', 'allClients', 'Доступ ко всем контрагентам', 'check');
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbUser', 'barcode', 'Штрих-код', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRole', 'name', 'Наименование', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRole', 'descr', 'Описание', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbUserRole', 'role_id', 'Роль', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbUserRole', 'hasAccess', 'Доступ', 'check');
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbUserFirm', 'hasAccess', 'Доступ', 'check');
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRoleGUIObject', 'canView', 'Просмотр', 'check');
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRoleGUIObject', 'canInsert', 'Добавление', 'check');
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRoleGUIObject', 'canEdit', 'Редактирование', 'check');
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRoleGUIObject', 'canDelete', 'Удаление', 'check');

set term ^ ;

-- The ids of a node of a tree table and of every row below it, for the
-- client's "in (GET_CHILDREN(id, table, key field, parent field, 'condition'))".
-- The condition picks the rows whose children are followed: with
-- 'isFolder=1' the walk descends through folders, so the set holds the
-- folder, its subfolders and the elements in all of them. A filter on a
-- parent field then matches rows anywhere under the folder, and a filter on
-- the row's own id matches the elements too. A cycle in the tree stops at a
-- depth of 1000 instead of failing.
create or alter procedure GET_CHILDREN (
  root_id bigint,
  table_name varchar(63),
  key_field varchar(63),
  parent_field varchar(63),
  cond varchar(4000))
returns (id bigint)
as
  declare stmt varchar(8191);
begin
  stmt = 'with recursive n as (select "' || replace(key_field, '"', '""') || '" as id, "'
     || replace(parent_field, '"', '""') || '" as pid, '
     || iif(coalesce(trim(cond), '') = '', '1', 'iif(' || cond || ', 1, 0)')
     || ' as fl from "' || replace(table_name, '"', '""') || '"), '
     || 't as (select id, fl, 0 as depth from n where id = ? '
     || 'union all select n.id, n.fl, t.depth + 1 from n join t on n.pid = t.id '
     || 'where t.fl = 1 and t.depth < 1000) '
     || 'select distinct id from t';
  for execute statement (stmt) (root_id) into :id do
    suspend;
end^

set term ; ^
