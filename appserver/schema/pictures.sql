-- Pictures of goods, machine models and other records. A client keeps the
-- pictures it fetched in files named by id and img_version, so a changed
-- picture must get a higher img_version or clients keep showing the old one.

create table tbPicture (
  id integer not null primary key,
  img_version integer default 1 not null,
  img blob sub_type binary
);
