-- What every card offers around its record: attached files, links between
-- documents, and the ids a record carries in the exchange with outside
-- accounting software.
--
-- Runs after core.sql: the attachment counts find the owning table through
-- tbTable.

-- Attached files of any record, which is named by the id of its table in
-- tbTable and its own id. Files up to 10 MB live in fileData; larger ones
-- in the data folder's "Attachments", named by storageFileName.
create table tbAttachment (
  id integer not null primary key,
  table_id integer not null,
  parent_id bigint not null,
  name varchar(100) not null,
  folder varchar(100),
  fileName varchar(300),
  fileExt varchar(50),
  fileSize bigint default 0 not null,
  fileDt timestamp,
  fileData blob sub_type binary,
  storageFileName varchar(300),
  ins_dt timestamp,
  ins_user_id integer,
  upd_dt timestamp,
  upd_user_id integer
);
create index ix_tbAttachment_owner on tbAttachment (table_id, parent_id);

create exception ZX_ATTACHMENT_TOO_LARGE
  'Файл больше 10 МБ хранится в папке Attachments сервера, а не в записи.';

set term ^ ;

-- Stores the number of a record's attachments in its attachment_count, for
-- tables that have one; the client only reads it.
create or alter procedure ZX_COUNT_ATTACHMENTS (table_id integer, parent_id bigint)
as
  declare rel varchar(63);
begin
  if (table_id is null or parent_id is null) then
    exit;
  select first 1 trim(r.rdb$relation_name)
    from tbTable t
    join rdb$relations r on r.rdb$relation_name = t.name or r.rdb$relation_name = upper(t.name)
    where t.id = :table_id
    into :rel;
  if (rel is null) then
    exit;
  if (not exists(select 1 from rdb$relation_fields
                 where rdb$relation_name = :rel and rdb$field_name = 'ATTACHMENT_COUNT')
      or not exists(select 1 from rdb$relation_fields
                    where rdb$relation_name = :rel and rdb$field_name = 'ID')) then
    exit;
  execute statement ('update "' || replace(rel, '"', '""')
                     || '" set attachment_count = (select count(*) from tbAttachment '
                     || 'where table_id = ? and parent_id = ?) where id = ?')
    (table_id, parent_id, parent_id);
end^

create trigger tbAttachment_stamp for tbAttachment active before insert or update position 10
as
begin
  if (octet_length(new.fileData) > 10485760) then
    exception ZX_ATTACHMENT_TOO_LARGE;
  if (inserting) then
  begin
    new.ins_dt = current_timestamp;
    new.upd_dt = null;
  end
  else
  begin
    new.ins_dt = old.ins_dt;
    new.ins_user_id = old.ins_user_id;
    if (new.name is distinct from old.name or new.folder is distinct from old.folder) then
      new.upd_dt = current_timestamp;
    else
      new.upd_dt = old.upd_dt;
  end
end^

create trigger tbAttachment_count for tbAttachment active after insert or update or delete position 10
as
begin
  if (deleting or updating) then
    execute procedure ZX_COUNT_ATTACHMENTS (old.table_id, old.parent_id);
  if (inserting or (updating and (new.table_id is distinct from old.table_id
                                  or new.parent_id is distinct from old.parent_id))) then
    execute procedure ZX_COUNT_ATTACHMENTS (new.table_id, new.parent_id);
end^

set term ; ^

-- Documents made from other documents: each row ties a document to the one
-- it was made from, both named by table id and record id.
create table tbDocLink (
  id integer not null primary key,
  table_id integer not null,
  doc_id bigint not null,
  parent_table_id integer not null,
  parent_doc_id bigint not null
);
create unique index un_tbDocLink on tbDocLink (table_id, doc_id, parent_table_id, parent_doc_id);
create index ix_tbDocLink_parent on tbDocLink (parent_table_id, parent_doc_id);

-- Plans of the exchange with outside accounting software.
create table tbExchangePlan (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  name varchar(100) not null,
  thisNode varchar(50) not null,
  remoteNode varchar(50) not null,
  isMaster smallint default 0 not null,
  doublePass smallint default 0 not null,
  oneTransaction smallint default 0 not null,
  relaying smallint default 0 not null,
  mask bigint,
  sync_id_template varchar(50) default '00000001-TTTT-IIII-IIII-IIIIIIIIIIII' not null,
  sync_id_null varchar(50) default '00000000-0000-0000-0000-000000000000',
  dateTimeFormat varchar(50) default 'yyyy-MM-dd''T''HH:mm:ss' not null,
  ignoreOldDocs smallint default 0 not null,
  inPath varchar(500),
  outPath varchar(500),
  messNumber integer default 0 not null,
  recvNumber integer default 0 not null,
  fileTemplate blob sub_type text
);

-- The id a record carries in a plan's messages.
create table tbExchangeID (
  id integer not null primary key,
  exchangePlan_id integer not null,
  table_id integer not null,
  rec_id bigint not null,
  sync_id varchar(50) not null,
  constraint fk_tbExchangeID_plan foreign key (exchangePlan_id) references tbExchangePlan (id) on delete cascade
);
create unique index un_tbExchangeID on tbExchangeID (exchangePlan_id, table_id, rec_id);
