-- Pictures of goods, machine models and other records, kept as a folder tree.
-- A client keeps the pictures it fetched in files named by id and
-- img_version, so a changed picture must get a higher img_version or clients
-- keep showing the old one: the server raises it on every change of the
-- record, and the picture card, having saved, asks its cache for the next
-- version.

create table tbPicture (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  isFolder smallint default 0 not null,
  parent_id integer,
  name varchar(250) default '' not null,
  img_version integer default 1 not null,
  img blob sub_type binary,
  constraint fk_tbPicture_parent foreign key (parent_id) references tbPicture (id)
);

set term ^ ;

create trigger tbPicture_version for tbPicture active before insert or update position 10
as
begin
  if (inserting) then
  begin
    if (new.img_version is null or new.img_version < 1) then
      new.img_version = 1;
  end
  else if (new.img_version is null or new.img_version <= old.img_version) then
  begin
    -- A statement that raised the version itself keeps what it set.
    if (new.img is distinct from old.img or new.name is distinct from old.name
        or new.parent_id is distinct from old.parent_id or new.isFolder is distinct from old.isFolder
        or new.isDeleted is distinct from old.isDeleted) then
      new.img_version = old.img_version + 1;
    else
      new.img_version = old.img_version;
  end
end^

set term ; ^
