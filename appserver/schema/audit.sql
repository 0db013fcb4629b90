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

-- The recipe of each drink cell of a Carimali machine, as the desk composed
-- it, waiting for the server to load it into the machine: loaded_to_vm turns
-- 1 once the machine took it and back to 0 with every change. The recipe is
-- the machine's own binary record. The machines' table comes later in the
-- scripts, so the key to it is the server's to keep.
create table tbCarimaliRecipe (
  id integer not null primary key,
  vm_id integer not null,
  cell integer not null,
  recipe blob sub_type 0,
  recipe_descr varchar(200),
  note varchar(1000),
  loaded_to_vm smallint default 0 not null,
  constraint uq_tbCarimaliRecipe_cell unique (vm_id, cell)
);
create index ix_tbCarimaliRecipe_vm on tbCarimaliRecipe (vm_id);
