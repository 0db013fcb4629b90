-- ---- The service priority of points reads what the visits sold and what
-- the machines hold. Beside what the other scripts leave (the waffles of
-- ТА-32 sold out, the bars of ТА-42 visited every five days across the
-- weekends, the combined machine that sold nothing in a month, the coffee
-- machine's gram containers), a snack machine in the university's hall sells
-- evenly: chips from two cells, 5 a day, and waffles, 2 a day, visited every
-- other day at 10:00 and refilled to 6 + 5 chips and 6 waffles, so that its
-- chips run out tomorrow and its waffles the day after, whatever the day.
-- The rates are weighed by working days and days off over the last month,
-- and the forecast steps through the next: the calendar covers both, where
-- the quarter's calendar has not already made a day.
set term ^ ;
execute block as
  declare d date;
  declare i integer;
begin
  i = 0;
  d = dateadd(-30 day to zxDemoDay(0));
  while (d <= dateadd(30 day to zxDemoDay(0))) do
  begin
    if (not exists(select 1 from tbWorkday where dt = :d)) then
      insert into tbWorkday (id, dt, isWorkday)
        values (15300 + :i, :d, iif(extract(weekday from :d) in (0, 6), 0, 1));
    i = i + 1;
    d = dateadd(1 day to d);
  end
end^
set term ; ^

insert into tbVM (id, name, location, point_id, firm_id, vmProtocol_id, maintenance_time, code, purchaseDate,
    purchaseCost, currentCost)
  values (15300, 'ТА-15300 Снеки', 'Холл второго этажа', 74, 2, 3, 20, '15300', zxDemoDay(-200), 180000, 170000);
insert into tbDocVMPlacing (id, isActual, docNo, docDt, vm_id, point_id, location, firm_id)
  values (15300, 1, 'УС-15300', dateadd(-150 day to zxDemoNow()), 15300, 74, 'Холл второго этажа', 2);

set term ^ ;
execute block as
  declare t integer;
  declare k integer;
  declare c integer;
  declare d integer;
  declare prev integer;
  declare dt timestamp;
  declare nmk integer;
  declare price integer;
  declare volume integer;
  declare qty integer;
  declare counter integer;
begin
  select id from tbTable where name = 'tbDocVmService' into :t;
  prev = null;
  k = 0;
  while (k <= 14) do
  begin
    d = 15300 + k;
    dt = dateadd(10 hour to cast(zxDemoDay(-29 + 2 * k) as timestamp));
    insert into tbDocVmService (id, vm_id, firm_id, employee_id, docNo, docDt, isActual, vmServiceKind_id,
        prev_docVMService_id, old_currency_id, old_currencyRate, new_currency_id, new_currencyRate,
        posting_priceType_id, hasRecycler, CA1002_not_in_CA307, loadingIsNotChecked, maintenance_time)
      values (:d, 15300, 2, 4, 'ОБ-153' || lpad(cast(:k as varchar(2)), 2, '0'), :dt, 1, 2, :prev, 1, 1, 1, 1, 1, 0,
        0, 0, 20);
    c = 1;
    while (c <= 3) do
    begin
      nmk = decode(c, 3, 15, 14);
      price = decode(c, 3, 45, 70);
      volume = decode(c, 2, 5, 6);
      qty = iif(k = 0, 0, decode(c, 3, 4, 5));
      counter = 100 * c + qty * k;
      insert into tbDocVMServiceSale (id, docVMService_id, cell, isSnack, nomenclature_id, new_nomenclature_id,
          snack_volume, fact_volume, normal_old, normal_new, normal_quantity, normal_price, new_normal_price,
          total_quantity, sale_total_amount, snack_in_quantity)
        values (15300 + 3 * :k + :c - 1, :d, :c, 1, iif(:k = 0, null, :nmk), :nmk, :volume, :volume - :qty,
          :counter - :qty, :counter, :qty, :price, :price, :qty, :qty * :price, iif(:k = 0, :volume, :qty));
      c = c + 1;
    end
    execute procedure ZX_POST_DOCUMENT(:t, :d);
    prev = d;
    k = k + 1;
  end
end^
set term ; ^

delete from tbPostingBreak where breakDt in (select docDt from tbDocVMPlacing where vm_id = 15300
  union select docDt from tbDocVmService where vm_id = 15300);

-- The operators see which of their points to visit first.
insert into tbGUIObject (objectType, name, caption, iconID) select 3, 'PointServicePriority',
    'Приоритет обслуживания торговых точек', 0
  from rdb$database where not exists (select 1 from tbGUIObject where objectType = 3 and name = 'PointServicePriority');
insert into tbRoleGUIObject (role_id, guiObject_id, canView, canInsert, canEdit, canDelete, canMarkAsDeleted, canDoActions)
  select r.id, g.id, 1, 0, 0, 0, 0, 0 from tbRole r, tbGUIObject g
  where r.name = 'Оператор' and g.objectType = 3 and g.name = 'PointServicePriority'
    and not exists (select 1 from tbRoleGUIObject x where x.role_id = r.id and x.guiObject_id = g.id);
