-- What each cell and container of a machine holds of each product: the
-- movements of the machines' goods register summed as they are written, so
-- that a machine's stock is read without summing the register's whole
-- history (the service priority reads every machine's stock on each
-- refresh). It is not a register: no document posts into it, and it changes
-- only with the movements, in their transaction.
create table tbRegVMGoodsRest (
  vm_id integer not null,
  productType_id integer not null,
  cell_container integer not null,
  nomenclature_id integer not null,
  -- the sum of quantity_in - quantity_out, the movements' own type, so that
  -- it is to the last place what summing them gives
  quantity numeric(18, 6) default 0 not null,
  -- how many movements it sums: a product whose movements are all gone goes
  -- too, as it would from their sum, while one whose movements come to 0 stays
  movements integer default 0 not null,
  constraint pk_tbRegVMGoodsRest primary key (vm_id, productType_id, cell_container, nomenclature_id)
);

set term ^ ;

create or alter procedure ZX_VM_GOODS_REST_ADD (vm_id integer, productType_id integer, cell_container integer,
  nomenclature_id integer, d_quantity numeric(18, 6), d_movements integer)
as
begin
  update tbRegVMGoodsRest set quantity = quantity + :d_quantity, movements = movements + :d_movements
    where vm_id = :vm_id and productType_id = :productType_id and cell_container = :cell_container
      and nomenclature_id = :nomenclature_id;
  if (row_count = 0) then
    insert into tbRegVMGoodsRest (vm_id, productType_id, cell_container, nomenclature_id, quantity, movements)
      values (:vm_id, :productType_id, :cell_container, :nomenclature_id, :d_quantity, :d_movements);
  else if (d_movements < 0) then
    delete from tbRegVMGoodsRest
      where vm_id = :vm_id and productType_id = :productType_id and cell_container = :cell_container
        and nomenclature_id = :nomenclature_id and movements = 0;
end^

create or alter trigger tbRegVMGoods_rest for tbRegVMGoods
active after insert or update or delete position 30
as
begin
  if (updating) then
    if (new.vm_id = old.vm_id and new.productType_id = old.productType_id
        and new.cell_container = old.cell_container and new.nomenclature_id = old.nomenclature_id
        and new.quantity_in is not distinct from old.quantity_in
        and new.quantity_out is not distinct from old.quantity_out) then
      exit;
  if (not inserting) then
    execute procedure ZX_VM_GOODS_REST_ADD(old.vm_id, old.productType_id, old.cell_container, old.nomenclature_id,
      coalesce(old.quantity_out, 0) - coalesce(old.quantity_in, 0), -1);
  if (not deleting) then
    execute procedure ZX_VM_GOODS_REST_ADD(new.vm_id, new.productType_id, new.cell_container, new.nomenclature_id,
      coalesce(new.quantity_in, 0) - coalesce(new.quantity_out, 0), 1);
end^

set term ; ^

-- Movements written before the sums were kept.
insert into tbRegVMGoodsRest (vm_id, productType_id, cell_container, nomenclature_id, quantity, movements)
  select vm_id, productType_id, cell_container, nomenclature_id,
    sum(coalesce(quantity_in, 0) - coalesce(quantity_out, 0)), count(*)
  from tbRegVMGoods
  group by vm_id, productType_id, cell_container, nomenclature_id;
