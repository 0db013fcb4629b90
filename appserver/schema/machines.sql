-- Points of sale and the vending machines standing there: the few columns
-- the user card's machine list reads; the machine subsystem adds the rest.

create table tbPoint (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  name varchar(200) not null
);

create table tbVM (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  name varchar(200) not null,
  location varchar(200),
  point_id integer,
  constraint fk_tbVM_point foreign key (point_id) references tbPoint (id)
);
create index ix_tbVM_point on tbVM (point_id);
