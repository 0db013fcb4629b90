-- The snack machine ТА-1370 of the second firm travelled in the last three
-- months: placed at the shopping centre (75) eighty days ago, moved to the
-- university (74) fifty days ago, taken to the Mytishchi warehouse twenty
-- days ago for the holidays and placed at the university again ten days
-- ago; the shopping centre keeps no machine of its own now. It was
-- visited weekly wherever it stood; its first visit has no visit before it
-- and sells what the machine came loaded with. Three snack cells of ten
-- places each; apple juice was sold once, from a cell the next visit gave
-- back to water. Its sales analysis shows the moves as marks and its
-- points the stays; the runs here are posted by the server's rule in date
-- order as they are written. Ids 13700-13799.
insert into tbVM (id, name, location, point_id, firm_id, vmProtocol_id, maintenance_time, code, purchaseDate,
    purchaseCost, currentCost)
  values (13700, 'ТА-1370 Снеки', '1 этаж, у столовой', 74, 2, 3, 20, '1370', zxDemoDay(-90), 210000, 205000);
insert into tbDocVMPlacing (id, isActual, docNo, docDt, vm_id, point_id, location, firm_id)
  values (13700, 1, 'УС-013700', zxDemoAt(-80, time '09:00:00'), 13700, 75, '2 этаж, у кинотеатра', 2);
insert into tbDocVMPlacing (id, isActual, docNo, docDt, vm_id, point_id, location, firm_id)
  values (13701, 1, 'УС-013701', zxDemoAt(-50, time '08:30:00'), 13700, 74, 'Главный корпус, 2 этаж', 2);
insert into tbDocVMRemoval (id, isActual, docNo, docDt, vm_id, point_id, warehouse_id, note, firm_id)
  values (13702, 1, 'СН-013702', zxDemoAt(-20, time '17:00:00'), 13700, 74, 2, 'Снят: каникулы.', 2);
insert into tbDocVMPlacing (id, isActual, docNo, docDt, vm_id, point_id, location, firm_id)
  values (13703, 1, 'УС-013703', zxDemoAt(-10, time '09:30:00'), 13700, 74, '1 этаж, у столовой', 2);

set term ^ ;
execute block as
  declare t integer;
  declare k integer;
  declare d integer;
  declare prev integer;
  declare c integer;
  declare days integer;
  declare nmk integer;
  declare old_nmk integer;
  declare price numeric(15, 2);
  declare qty integer;
  declare cnt bigint;
begin
  select id from tbTable where name = 'tbDocVmService' into :t;
  prev = null;
  k = 0;
  -- Weekly while it stood at a point, none while it lay in the warehouse.
  for select x from (
        select -79 as x from rdb$database union all select -72 from rdb$database
        union all select -65 from rdb$database union all select -58 from rdb$database
        union all select -51 from rdb$database union all select -44 from rdb$database
        union all select -37 from rdb$database union all select -30 from rdb$database
        union all select -23 from rdb$database union all select -9 from rdb$database
        union all select -2 from rdb$database) order by x
        into :days
  do
  begin
    d = 13700 + k;
    insert into tbDocVmService (id, vm_id, firm_id, employee_id, docNo, docDt, isActual, vmServiceKind_id,
        prev_docVMService_id, old_currency_id, old_currencyRate, new_currency_id, new_currencyRate,
        posting_priceType_id, hasRecycler, CA1002_not_in_CA307, loadingIsNotChecked, maintenance_time,
        decimalPointPosition)
      values (:d, 13700, 2, 5, 'ОБ-0' || :d, zxDemoAt(:days, time '11:00:00'), 1, 2, :prev, 1, 1, 1, 1, 1, 0, 0, 0,
        20, 2);
    c = 1;
    while (c <= 3) do
    begin
      -- Cell 3 held apple juice for the one week after the second visit.
      nmk = decode(c, 1, 14, 2, 15, iif(:k = 1, 13, 12));
      old_nmk = iif(:k = 0, :nmk, decode(c, 1, 14, 2, 15, iif(:k = 2, 13, 12)));
      price = decode(old_nmk, 14, 45, 15, 55, 13, 80, 60);
      -- The first visit sells what came loaded, the next ones a week's worth.
      qty = iif(:k = 0, 2 + c, mod(:k * 5 + :c * 3, 7) + 1);
      cnt = 5000 * c + :k * 10 + c;
      insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, nomenclature_id, new_nomenclature_id,
          snack_volume, fact_volume, normal_old, normal_new, normal_quantity, normal_price, new_normal_price,
          total_quantity, sale_total_amount, snack_in_quantity)
        values (:d, :c, 1, :old_nmk, :nmk, 10, 10 - :qty, :cnt, :cnt + :qty, :qty, :price,
          decode(:nmk, 14, 45, 15, 55, 13, 80, 60), :qty, :qty * :price, :qty);
      c = c + 1;
    end
    update tbDocVmService set cash_in = (select sum(sale_total_amount) from tbDocVMServiceSale
        where docVMService_id = :d) where id = :d;
    execute procedure ZX_POST_DOCUMENT(:t, :d);
    prev = d;
    k = k + 1;
  end
end^
set term ; ^

-- Entered on their days, written here after the later documents of the
-- others: the breaks their posting marked go, and the demo's one late entry
-- stays the sale entered after the later ones.
delete from tbPostingBreak where breakDt in (select docDt from tbDocVMPlacing where vm_id = 13700
  union select docDt from tbDocVMRemoval where vm_id = 13700 union select docDt from tbDocVmService where vm_id = 13700);
