-- The general list of EVA-DTS event codes with what each means; a model's
-- own wording of a code is in tbVMModelEvaEvent. A code of the form
-- "EA2_1" is a variant of "EA2": where the variant is not listed, the
-- machine card explains it by its prefix.

create table tbEvaEvent (
  id integer not null primary key,
  code varchar(50) not null,
  name varchar(200) not null,
  definition varchar(1000),
  constraint uq_tbEvaEvent_code unique (code)
);
