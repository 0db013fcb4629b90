-- Confectionery bought from a wholesaler: a folder tree three levels deep
-- (30 Кондитерские изделия > 31 Шоколад > 32 Батончики), bars sold by the
-- piece, in packs of 24 and by weight, prices in roubles and dollars over
-- three dates, and a supply contract that fixes currency and price type.
insert into tbNomenclature (id, parent_id, isFolder, name) values (30, null, 1, 'Кондитерские изделия');
insert into tbNomenclature (id, parent_id, isFolder, name) values (31, 30, 1, 'Шоколад');
insert into tbNomenclature (id, parent_id, isFolder, name) values (32, 31, 1, 'Батончики');
insert into tbNomenclature (id, parent_id, isFolder, name, marking, base_okei_id, base_weight, ndsRate_id, barcode)
  values (33, 32, 0, 'Батончик шоколадный 50 г', 'BR-50', 1, 0.05, 3, '4600000000330');
insert into tbNomenclature (id, parent_id, isFolder, name, marking, base_okei_id, base_weight, ndsRate_id, barcode)
  values (34, 32, 0, 'Батончик ореховый 40 г', 'BR-40', 1, 0.04, 2, '4600000000347');
insert into tbNomenclature (id, parent_id, isFolder, name, marking, base_okei_id, base_weight, ndsRate_id, barcode)
  values (35, 31, 0, 'Шоколад плиточный 100 г', 'CH-100', 1, 0.1, 3, '4600000000354');
-- Sold loose and never given a unit: its lines get none.
insert into tbNomenclature (id, parent_id, isFolder, name, marking, base_okei_id, ndsRate_id)
  values (36, 30, 0, 'Драже весовое', 'DR-00', null, null);

insert into tbNomenclatureUnit (nomenclature_id, okei_id, coeff, barcode) values (33, 4, 24, '4600000000331');
insert into tbNomenclatureUnit (nomenclature_id, okei_id, coeff) values (33, 2, 20);
insert into tbNomenclatureUnit (nomenclature_id, okei_id, coeff, barcode) values (34, 4, 24, '4600000000348');

insert into tbNomenclaturePrice (nomenclature_id, priceType_id, okei_id, dt, currency_id, price)
  values (33, 1, 1, zxDemoDay(-149), 1, 48);
insert into tbNomenclaturePrice (nomenclature_id, priceType_id, okei_id, dt, currency_id, price)
  values (33, 1, 1, zxDemoDay(-59), 1, 52);
insert into tbNomenclaturePrice (nomenclature_id, priceType_id, okei_id, dt, currency_id, price)
  values (33, 1, 1, zxDemoDay(32), 1, 55);
insert into tbNomenclaturePrice (nomenclature_id, priceType_id, okei_id, dt, currency_id, price)
  values (33, 2, 1, zxDemoDay(-149), 2, 0.5);
insert into tbNomenclaturePrice (nomenclature_id, priceType_id, okei_id, dt, currency_id, price)
  values (33, 2, 1, zxDemoDay(-59), 2, 0.55);
insert into tbNomenclaturePrice (nomenclature_id, priceType_id, okei_id, dt, currency_id, price)
  values (33, 2, 1, zxDemoDay(32), 2, 0.6);
-- Nut bars are priced by the pack.
insert into tbNomenclaturePrice (nomenclature_id, priceType_id, okei_id, dt, currency_id, price)
  values (34, 1, 4, zxDemoDay(-149), 1, 960);
insert into tbNomenclaturePrice (nomenclature_id, priceType_id, okei_id, dt, currency_id, price)
  values (35, 1, 1, zxDemoDay(-149), 1, 120);

insert into tbContract (id, client_id, firm_id, name, currency_id, priceType_id)
  values (21, 5, 1, 'Договор поставки 12/2025', 2, 2);
insert into tbContract (id, client_id, firm_id, name, currency_id, priceType_id)
  values (22, 5, 1, 'Договор поставки в рублях', 1, 1);

insert into tbDocEntrance (id, isActual, docNo, docDate, docDt, firm_id, warehouse_id, client_id, contract_id,
    priceType_id, currency_id, currencyRate, amount, note)
  values (1, 1, 'П-001', zxDemoDay(-50), zxDemoAt(-50, time '09:30:00'), 1, 1, 5, 21, 2, 2, 88.3, 26.4, 'Первая поставка');
insert into tbDocEntranceDetail (docEntrance_id, nomenclature_id, quantity, okei_id, coeff, price, amount, ndsRate_id,
    ndsAmount, keepingTime)
  values (1, 33, 2, 4, 24, 13.2, 26.4, 3, 4.4, zxDemoDay(124));

-- Where the originals of the suppliers' papers are.
insert into tbIncomingDocStatus (id, name) values (1, 'Оригиналы получены');
insert into tbIncomingDocStatus (id, name) values (2, 'Ожидаются оригиналы');
insert into tbIncomingDocStatus (id, name) values (3, 'Только копии');
update tbDocEntrance set incomingDocStatus_id = 1, incomingDocNo = 'СФ-1187', incomingDocDt = zxDemoDay(-51) where id = 1;

-- A month ago the wholesaler was ordered 12 chocolate bars under the dollar
-- contract; a receipt of 5 of them came in a few days later, 7 are still due.
insert into tbDocOrder (id, isActual, docNo, docDt, firm_id, client_id, contract_id, priceType_id, currency_id,
    currencyRate, amount, warehouse_id, delivery_dt, next_delivery_delta, incomingDocNo, incomingDocDt, note)
  values (1, 1, 'ЗП-001', zxDemoAt(-30, time '11:00:00'), 1, 5, 21, 2, 2, 88.3, 6.6, 1, zxDemoAt(-25, time '10:00:00'),
    14, 'СЧ-402', zxDemoDay(-30), 'Батончики к акции');
insert into tbDocOrderDetail (id, docOrder_id, nomenclature_id, quantity, okei_id, coeff, price, amount, ndsRate_id,
    ndsAmount)
  values (1, 1, 33, 12, 1, 1, 0.55, 6.6, 3, 1.1);

-- Receipts into the main warehouse over the demo's months of what the
-- machines sell: water by the pack, chips, wafers, nut bars by the pack and
-- the ordered chocolate bars, each line a batch with its expiry date. The
-- second one is paid by a posted cash expense of 100 and a bank expense of 50
-- not yet posted; the fifth is not posted; the sixth failed to post, its
-- loose dragée having no unit.
insert into tbDocEntrance (id, isActual, docNo, docDt, firm_id, warehouse_id, client_id, contract_id, priceType_id,
    currency_id, currencyRate, incomingDocStatus_id, incomingDocNo, incomingDocDt, note)
  values (2, 1, 'П-002', zxDemoAt(-80, time '10:00:00'), 1, 1, 5, 22, 1, 1, 1, 1, 'ТН-77', zxDemoDay(-80),
    'Вода и чипсы на квартал');
insert into tbDocEntranceDetail (docEntrance_id, nomenclature_id, quantity, okei_id, coeff, price, amount, ndsRate_id,
    ndsAmount, keepingTime)
  values (2, 12, 10, 4, 24, 600, 6000, 3, 1000, zxDemoDay(100));
insert into tbDocEntranceDetail (docEntrance_id, nomenclature_id, quantity, okei_id, coeff, price, amount, ndsRate_id,
    ndsAmount, keepingTime)
  values (2, 14, 100, 1, 1, 45, 4500, 3, 750, zxDemoDay(40));
insert into tbDocEntrance (id, isActual, docNo, docDt, firm_id, warehouse_id, client_id, contract_id, priceType_id,
    currency_id, currencyRate, incomingDocStatus_id, incomingDocNo, incomingDocDt)
  values (3, 1, 'П-003', zxDemoAt(-60, time '14:00:00'), 1, 1, 5, 22, 1, 1, 1, 2, 'ТН-103', zxDemoDay(-60));
insert into tbDocEntranceDetail (docEntrance_id, nomenclature_id, quantity, okei_id, coeff, price, amount, ndsRate_id,
    ndsAmount, keepingTime)
  values (3, 15, 60, 1, 1, 35, 2100, 3, 350, zxDemoDay(30));
insert into tbDocEntranceDetail (docEntrance_id, nomenclature_id, quantity, okei_id, coeff, price, amount, ndsRate_id,
    ndsAmount, keepingTime)
  values (3, 34, 2, 4, 24, 960, 1920, 2, 174.55, zxDemoDay(150));
-- A second batch of chips with an earlier expiry date.
insert into tbDocEntranceDetail (docEntrance_id, nomenclature_id, quantity, okei_id, coeff, price, amount, ndsRate_id,
    ndsAmount, keepingTime)
  values (3, 14, 40, 1, 1, 44, 1760, 3, 293.33, zxDemoDay(10));
insert into tbDocEntrance (id, isActual, docNo, docDt, firm_id, warehouse_id, client_id, contract_id, priceType_id,
    currency_id, currencyRate, docOrder_id, incomingDocStatus_id, incomingDocNo, incomingDocDt, note)
  values (4, 1, 'П-004', zxDemoAt(-25, time '09:15:00'), 1, 1, 5, 21, 2, 2, 88.3, 1, 3, 'ТН-415', zxDemoDay(-25),
    'Батончики к акции');
insert into tbDocEntranceDetail (docEntrance_id, nomenclature_id, quantity, okei_id, coeff, price, amount, ndsRate_id,
    ndsAmount, keepingTime)
  values (4, 33, 5, 1, 1, 0.55, 2.75, 3, 0.46, zxDemoDay(120));
insert into tbDocEntrance (id, isActual, docNo, docDt, firm_id, warehouse_id, client_id, contract_id, priceType_id,
    currency_id, currencyRate, note)
  values (5, 0, 'П-005', zxDemoAt(-10, time '16:40:00'), 1, 1, 5, 22, 1, 1, 1, 'Ждём накладную');
insert into tbDocEntranceDetail (docEntrance_id, nomenclature_id, quantity, okei_id, coeff, price, amount, ndsRate_id,
    ndsAmount, keepingTime)
  values (5, 12, 2, 4, 24, 600, 1200, 3, 200, zxDemoDay(180));
insert into tbDocEntrance (id, isActual, docNo, docDt, firm_id, warehouse_id, client_id, contract_id, priceType_id,
    currency_id, currencyRate)
  values (6, 1, 'П-006', zxDemoAt(-5, time '11:20:00'), 1, 1, 5, 22, 1, 1, 1);
insert into tbDocEntranceDetail (docEntrance_id, nomenclature_id, quantity, okei_id, coeff, price, amount, ndsRate_id,
    ndsAmount, keepingTime)
  values (6, 14, 20, 1, 1, 46, 920, 3, 153.33, zxDemoDay(60));
insert into tbDocEntranceDetail (docEntrance_id, nomenclature_id, quantity, okei_id, coeff, price, amount, ndsRate_id,
    ndsAmount)
  values (6, 36, 3, null, null, 250, 750, null, null);

insert into tbDocCashExpense (id, isActual, docNo, docDt, firm_id, base_docJourn_id, cash_id, client_id, amount,
    currency_id, currencyRate, contract_amount, contract_currency_id, note)
  select 1, 1, 'РК-001', zxDemoAt(-78, time '12:00:00'), 1, t.id || '-2', 1, 5, 100, 1, 1, 100, 1, 'Аванс за воду'
  from tbTable t where t.name = 'tbDocEntrance';
insert into tbDocBankExpense (id, isActual, docNo, docDt, firm_id, base_docJourn_id, bankAccount_id, client_id,
    amount, currency_id, currencyRate, contract_amount, contract_currency_id)
  select 1, 0, 'ПП-001', zxDemoAt(-70, time '15:00:00'), 1, t.id || '-2', 1, 5, 50, 1, 1, 50, 1
  from tbTable t where t.name = 'tbDocEntrance';

-- Every receipt posted by its rule in date order, so that the register holds
-- only what the rule moved.
set term ^ ;
execute block as
  declare t integer;
  declare d integer;
begin
  select id from tbTable where name = 'tbDocEntrance' into :t;
  for select id from tbDocEntrance order by docDt, id into :d do
    execute procedure ZX_POST_DOCUMENT(:t, :d);
end^
set term ; ^

-- Twenty days ago part of the main warehouse went to Mytishchi: two packs
-- of water, the chips of the earlier batch, wafers and a pack of nut bars,
-- each line split by the batches' expiry dates. At the count five days ago
-- Mytishchi had a pack of water more than its books (posted at the wholesale
-- price) and three bags of chips fewer (written off at their cost). Two days
-- ago the chips were to go back, but Mytishchi no longer had a hundred bags.
insert into tbDiscardingReason (id, name) values (1, 'Бой');
insert into tbDiscardingReason (id, name) values (2, 'Истёк срок годности');

insert into tbDocShift (id, isActual, docNo, docDt, firm_id, in_firm_id, out_warehouse_id, in_warehouse_id, note)
  values (1, 1, 'ПМ-001', zxDemoAt(-20, time '12:00:00'), 1, null, 1, 2, 'Пополнение склада в Мытищах');
insert into tbDocShiftDetail (docShift_id, nomenclature_id, keepingTime, quantity, okei_id, coeff)
  values (1, 12, zxDemoDay(100), 2, 4, 24);
insert into tbDocShiftDetail (docShift_id, nomenclature_id, keepingTime, quantity, okei_id, coeff)
  values (1, 14, zxDemoDay(10), 30, 1, 1);
insert into tbDocShiftDetail (docShift_id, nomenclature_id, keepingTime, quantity, okei_id, coeff)
  values (1, 15, zxDemoDay(30), 12, 1, 1);
insert into tbDocShiftDetail (docShift_id, nomenclature_id, keepingTime, quantity, okei_id, coeff)
  values (1, 34, zxDemoDay(150), 1, 4, 24);

insert into tbDocInventory (id, isActual, docNo, docDt, firm_id, warehouse_id, note)
  values (1, 1, 'ИН-001', zxDemoAt(-5, time '17:00:00'), 1, 2, 'Пересчёт склада в Мытищах');
insert into tbDocInventoryDetail (docInventory_id, nomenclature_id, keepingTime, real_quantity, okei_id, coeff,
    reg_quantity)
  values (1, 12, zxDemoDay(100), 3, 4, 24, 2);
insert into tbDocInventoryDetail (docInventory_id, nomenclature_id, keepingTime, real_quantity, okei_id, coeff,
    reg_quantity)
  values (1, 14, zxDemoDay(10), 27, 1, 1, 30);
insert into tbDocInventoryDetail (docInventory_id, nomenclature_id, keepingTime, real_quantity, okei_id, coeff,
    reg_quantity)
  values (1, 15, zxDemoDay(30), 12, 1, 1, 12);
insert into tbDocInventoryDetail (docInventory_id, nomenclature_id, keepingTime, real_quantity, okei_id, coeff,
    reg_quantity)
  values (1, 34, zxDemoDay(150), 1, 4, 24, 1);

insert into tbDocPosting (id, isActual, docNo, docDt, firm_id, warehouse_id, currency_id, priceType_id, currencyRate,
    docInventory_id, note)
  values (1, 1, 'ОП-001', zxDemoAt(-5, time '17:30:00'), 1, 2, 1, 2, 1, 1, 'Излишки по инвентаризации');
insert into tbDocPostingDetail (docPosting_id, nomenclature_id, keepingTime, quantity, okei_id, coeff, price, amount)
  values (1, 12, zxDemoDay(100), 1, 4, 24, 600, 600);

insert into tbDocDiscarding (id, isActual, docNo, docDt, firm_id, warehouse_id, docInventory_id, note)
  values (1, 1, 'СП-001', zxDemoAt(-5, time '17:40:00'), 1, 2, 1, 'Недостача по инвентаризации');
insert into tbDocDiscardingDetail (docDiscarding_id, nomenclature_id, keepingTime, quantity, okei_id, coeff)
  values (1, 14, zxDemoDay(10), 3, 1, 1);

insert into tbDocShift (id, isActual, docNo, docDt, firm_id, in_firm_id, out_warehouse_id, in_warehouse_id, note)
  values (2, 1, 'ПМ-002', zxDemoAt(-2, time '09:00:00'), 1, null, 2, 1, 'Возврат чипсов на основной склад');
insert into tbDocShiftDetail (docShift_id, nomenclature_id, quantity, okei_id, coeff)
  values (2, 14, 100, 1, 1);

-- Posted by their rules in date order after the receipts, whose batches
-- they draw on.
set term ^ ;
execute block as
  declare t integer;
  declare d integer;
begin
  for select t.id, d.id from (
        select 'tbDocShift' as name, id, docDt from tbDocShift
        union all select 'tbDocInventory', id, docDt from tbDocInventory
        union all select 'tbDocPosting', id, docDt from tbDocPosting
        union all select 'tbDocDiscarding', id, docDt from tbDocDiscarding) d
      join tbTable t on t.name = d.name
      order by d.docDt, d.id
      into :t, :d do
    execute procedure ZX_POST_DOCUMENT(:t, :d);
end^
set term ; ^

-- The documents were entered on their days; this script only writes them
-- after the later documents of the other scripts. The demo's one late entry
-- stays the sale entered after the later ones, so the breaks their
-- insertion marked go.
-- ---- Kitting. A box of sweets is assembled in the main warehouse from two
-- chocolate bars and a nut bar; twelve days ago five boxes were made, and the
-- boxes the confectioner's wrapped them in, paid by a posted cash expense,
-- went into their cost.
insert into tbNomenclature (id, parent_id, isFolder, name, fullName, marking, base_okei_id, base_weight, ndsRate_id)
  values (37, 30, 0, 'Набор сладостей', 'Набор сладостей: два шоколадных и ореховый батончики', 'SET-3', 1, 0.14, 3);
insert into tbComponentPart (nomenclature_id, cp_nomenclature_id, quantity, okei_id) values (37, 33, 2, 1);
insert into tbComponentPart (nomenclature_id, cp_nomenclature_id, quantity, okei_id) values (37, 34, 1, 1);

insert into tbDocCashExpense (id, isActual, docNo, docDt, firm_id, cash_id, client_id, amount, currency_id,
    currencyRate, contract_amount, contract_currency_id, note)
  values (4, 1, 'РК-004', zxDemoAt(-13, time '15:30:00'), 1, 1, 5, 150, 1, 1, 150, 1, 'Коробки для наборов сладостей');

insert into tbDocComplete (id, isActual, docNo, docDt, firm_id, warehouse_id, completeKind_id, nomenclature_id,
    quantity, okei_id, coeff, note)
  values (1, 1, 'КМ-001', zxDemoAt(-12, time '14:00:00'), 1, 1, 1, 37, 5, 1, 1, 'Наборы к празднику');
insert into tbDocCompleteDetail (docComplete_id, nomenclature_id, quantity, okei_id, coeff) values (1, 33, 10, 1, 1);
insert into tbDocCompleteDetail (docComplete_id, nomenclature_id, quantity, okei_id, coeff) values (1, 34, 5, 1, 1);
insert into tbDocCompleteExpense (docComplete_id, amount, base_docJourn_id, note)
  select 1, 150, t.id || '-4', 'Коробки' from tbTable t where t.name = 'tbDocCashExpense';

execute procedure ZX_POST_DOCUMENT((select id from tbTable where name = 'tbDocComplete'), 1);

-- ---- The stock and reorder report reads how fast the machines sell. A
-- snack machine on the station's platform sells the bars and, since its
-- visit of nine days ago, the boxes of sweets; it is visited every five days
-- of the last month, each visit refilling what was sold, and each posted as
-- it is written.
insert into tbVM (id, name, location, point_id, firm_id, vmProtocol_id, maintenance_time, code, purchaseDate,
    purchaseCost, currentCost)
  values (42, 'ТА-42 Снеки', 'Перрон 3', 73, 1, 3, 30, '0042', zxDemoDay(-420), 240000, 215000);
insert into tbDocVMPlacing (isActual, docNo, docDt, vm_id, point_id, location, firm_id)
  values (1, 'УС-0042', dateadd(-400 day to zxDemoNow()), 42, 73, 'Перрон 3', 1);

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
  while (k <= 5) do
  begin
    dt = dateadd(11 hour to cast(zxDemoDay(-29 + 5 * k) as timestamp));
    insert into tbDocVmService (vm_id, firm_id, employee_id, docNo, docDt, isActual, vmServiceKind_id,
        prev_docVMService_id, old_currency_id, old_currencyRate, new_currency_id, new_currencyRate,
        posting_priceType_id, hasRecycler, CA1002_not_in_CA307, loadingIsNotChecked, maintenance_time)
      values (42, 1, 4, 'ОБ-0042' || lpad(cast(:k as varchar(2)), 2, '0'), :dt, 1, 2, :prev, 1, 1, 1, 1, 1, 0, 0, 0,
        25)
      returning id into :d;
    -- Cells 11 and 12 hold the bars from the first visit on; cell 13 the
    -- boxes from the fifth.
    c = 11;
    while (c <= 13) do
    begin
      nmk = decode(c, 11, 33, 12, 34, 37);
      price = decode(c, 11, 60, 12, 55, 250);
      volume = decode(c, 11, 12, 12, 16, 6);
      qty = iif(k = 0, 0, decode(c, 11, 7, 12, 12, 4));
      counter = 100 * (c - 10) + decode(c, 11, 7, 12, 12, 4) * iif(k = 0, 0, k - 1);
      if (c < 13 or k = 5) then
        insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, nomenclature_id, new_nomenclature_id,
            snack_volume, fact_volume, normal_old, normal_new, normal_quantity, normal_price, new_normal_price,
            total_quantity, sale_total_amount, snack_in_quantity)
          values (:d, :c, 1, iif(:k = 0, null, :nmk), :nmk, :volume, :volume - :qty, :counter, :counter + :qty, :qty,
            :price, :price, :qty, :qty * :price, iif(:k = 0, :volume, :qty));
      else if (k = 4) then
        insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, new_nomenclature_id, snack_volume, fact_volume,
            new_normal_price, snack_in_quantity)
          values (:d, :c, 1, :nmk, :volume, 0, :price, :volume);
      c = c + 1;
    end
    execute procedure ZX_POST_DOCUMENT(:t, :d);
    prev = d;
    k = k + 1;
  end
end^
set term ; ^

-- Entered on their days like the documents above.
delete from tbPostingBreak where breakDt in (select docDt from tbDocComplete union select docDt from tbDocCashExpense
  union select docDt from tbDocVMPlacing where vm_id = 42 union select docDt from tbDocVmService where vm_id = 42);

delete from tbPostingBreak where breakDt in (select docDt from tbDocEntrance union select docDt from tbDocOrder
  union select docDt from tbDocCashExpense union select docDt from tbDocBankExpense union select docDt from tbDocShift
  union select docDt from tbDocInventory union select docDt from tbDocPosting union select docDt from tbDocDiscarding);

-- ---- Supplier orders and a return to the supplier.
-- The wafers, nut bars and chips of П-003 had been ordered five days before
-- under the rouble contract and came in whole. The dollar order ЗП-001 got
-- an advance from the office cash desk, and its receipt П-004 was paid on
-- delivery: both payments show on the order.
insert into tbDocOrder (id, isActual, docNo, docDt, firm_id, client_id, contract_id, priceType_id, currency_id,
    currencyRate, warehouse_id, delivery_dt, next_delivery_delta, incomingDocNo, incomingDocDt, note)
  values (2, 1, 'ЗП-002', zxDemoAt(-65, time '15:00:00'), 1, 5, 22, 1, 1, 1, 1, zxDemoAt(-60, time '14:00:00'), 30,
    'СЧ-388', zxDemoDay(-65), 'Снеки на два месяца');
insert into tbDocOrderDetail (id, docOrder_id, nomenclature_id, quantity, okei_id, coeff, price, amount, ndsRate_id,
    ndsAmount)
  values (2, 2, 15, 60, 1, 1, 35, 2100, 3, 350);
insert into tbDocOrderDetail (id, docOrder_id, nomenclature_id, quantity, okei_id, coeff, price, amount, ndsRate_id,
    ndsAmount)
  values (3, 2, 34, 2, 4, 24, 960, 1920, 2, 174.55);
insert into tbDocOrderDetail (id, docOrder_id, nomenclature_id, quantity, okei_id, coeff, price, amount, ndsRate_id,
    ndsAmount)
  values (4, 2, 14, 40, 1, 1, 44, 1760, 3, 293.33);
update tbDocEntrance set docOrder_id = 2 where id = 3;

insert into tbDocCashExpense (id, isActual, docNo, docDt, firm_id, base_docJourn_id, cash_id, client_id, amount,
    currency_id, currencyRate, contract_amount, contract_currency_id, note)
  select 2, 1, 'РК-002', zxDemoAt(-29, time '12:30:00'), 1, t.id || '-1', 1, 5, 300, 1, 1, 3.4, 2, 'Аванс по заявке'
  from tbTable t where t.name = 'tbDocOrder';
insert into tbDocCashExpense (id, isActual, docNo, docDt, firm_id, base_docJourn_id, cash_id, client_id, amount,
    currency_id, currencyRate, contract_amount, contract_currency_id, note)
  select 3, 1, 'РК-003', zxDemoAt(-25, time '10:00:00'), 1, t.id || '-4', 1, 5, 242.83, 1, 1, 2.75, 2,
      'Оплата при получении'
  from tbTable t where t.name = 'tbDocEntrance';

-- Two weeks ago a pack of water from П-002 came out of the main warehouse
-- damaged and went back to the wholesaler, who has since refunded 30 in
-- cash and 20 to the bank account; the rest is still owed.
insert into tbDocReturn (id, isActual, docNo, docDt, firm_id, warehouse_id, client_id, contract_id, priceType_id,
    currency_id, currencyRate, note)
  values (1, 1, 'ВЗ-001', zxDemoAt(-15, time '10:00:00'), 1, 1, 5, 22, 1, 1, 1, 'Повреждённая упаковка');
insert into tbDocReturnDetail (docReturn_id, nomenclature_id, quantity, okei_id, coeff, price, amount, ndsRate_id,
    ndsAmount, docEntrance_id)
  values (1, 12, 1, 4, 24, 600, 600, 3, 100, 2);

insert into tbDocCashIncome (isActual, docNo, docDt, firm_id, base_docJourn_id, cash_id, cashIncomeKind_id, client_id,
    contract_id, amount, currency_id, currencyRate, contract_amount, contract_currency_id, note)
  select 1, 'ПКО-000120', zxDemoAt(-12, time '11:00:00'), 1, t.id || '-1', 1, 4, 5, 22, 30, 1, 1, 30, 1,
      'Возврат за повреждённую упаковку'
  from tbTable t where t.name = 'tbDocReturn';
insert into tbDocBankIncome (isActual, docNo, docDt, firm_id, base_docJourn_id, bankAccount_id, bankIncomeKind_id,
    client_id, contract_id, amount, currency_id, currencyRate, contract_amount, contract_currency_id)
  select 1, 'ВП-001', zxDemoAt(-10, time '16:00:00'), 1, t.id || '-1', 1, 2, 5, 22, 20, 1, 1, 20, 1
  from tbTable t where t.name = 'tbDocReturn';

-- The orders' totals, the return's movements, the payments to the wholesaler
-- (paid to a supplier) and his refunds, by their rules.
update tbDocCashExpense set cashExpenseKind_id = 4, cashFlowType_id = coalesce(cashFlowType_id, 5)
  where docNo in ('РК-001', 'РК-002', 'РК-003', 'РК-004') and cashExpenseKind_id is null;
set term ^ ;
execute block as
  declare t integer;
  declare d integer;
begin
  for select t.id, d.id from (
        select 'tbDocOrder' as name, id, docDt from tbDocOrder
        union all select 'tbDocReturn', id, docDt from tbDocReturn
        union all select 'tbDocCashExpense', id, docDt from tbDocCashExpense
          where docNo in ('РК-001', 'РК-002', 'РК-003', 'РК-004')
        union all select 'tbDocCashIncome', id, docDt from tbDocCashIncome where docNo = 'ПКО-000120'
        union all select 'tbDocBankIncome', id, docDt from tbDocBankIncome where docNo = 'ВП-001') d
      join tbTable t on t.name = d.name
      order by d.docDt, d.id
      into :t, :d do
    execute procedure ZX_POST_DOCUMENT(:t, :d);
end^
set term ; ^

delete from tbPostingBreak where breakDt in (select docDt from tbDocOrder union select docDt from tbDocReturn
  union select docDt from tbDocCashExpense union select docDt from tbDocCashIncome where base_docJourn_id in
    (select t.id || '-' || r.id from tbTable t cross join tbDocReturn r where t.name = 'tbDocReturn')
  union select docDt from tbDocBankIncome);


-- Yesterday's round (waybill ПЛ-000015, its car a van): before setting off
-- Иванов took the goods for the business centre and Петрова those for the
-- station from the main warehouse, each line on the batches the warehouse
-- held, the chips split between the batch that expires in ten days and the
-- next. This morning Иванов brought back the wafers and the water he had not
-- loaded; he still carries the chips. Петрова loaded ТА-1062 at the station
-- from what she carried and still has the rest of the water. An issue of
-- five hundred chocolate bars to Смирнов for tomorrow was refused: the
-- warehouse has not nearly as many.
insert into tbCarModel (id, name) values (1, 'ГАЗель Next');
insert into tbCarModel (id, name) values (2, 'Лада Ларгус');
insert into tbCar (id, name, carModel_id, carNumber, tonnage, employee_id)
  values (1, 'ГАЗель Next "А123ВС777"', 1, 'А123ВС777', 1500, 2);
insert into tbCar (id, name, carModel_id, carNumber, tonnage, employee_id)
  values (2, 'Лада Ларгус "М456ОР750"', 2, 'М456ОР750', 700, 5);
update tbDocWaybill set car_id = 1 where docNo = 'ПЛ-000015';
update tbDocWaybill set car_id = 2 where docNo = 'ПЛ-000021';
update tbEmployee set drivingLicenceNo = '77 12 345678', drivingLicenceCategory = 'B, C' where id = 2;
update tbEmployee set drivingLicenceNo = '50 09 876543', drivingLicenceCategory = 'B' where id = 4;
update tbEmployee set drivingLicenceNo = '77 15 112233', drivingLicenceCategory = 'B' where id = 5;

insert into tbDocEmplDistr (id, isActual, docNo, docDt, firm_id, warehouse_id, employee_id, docWaybill_id, point_id,
    planned_arrival_dt, note)
  select 1, 1, 'ВО-000001', dateadd(-130 minute to w.docDt), 1, 1, 2, w.id, t.point_id, t.planned_arrival_dt,
      'Бизнес-центр: ТА-32 и ТА-34'
  from tbDocWaybill w join tbDocWaybillTrip t on t.docWaybill_id = w.id and t.point_id = 72
  where w.docNo = 'ПЛ-000015';
insert into tbDocEmplDistrDetail (docEmplDistr_id, nomenclature_id, keepingTime, quantity, okei_id, coeff)
  values (1, 14, zxDemoDay(10), 10, 1, 1);
insert into tbDocEmplDistrDetail (docEmplDistr_id, nomenclature_id, keepingTime, quantity, okei_id, coeff)
  values (1, 14, zxDemoDay(40), 6, 1, 1);
insert into tbDocEmplDistrDetail (docEmplDistr_id, nomenclature_id, keepingTime, quantity, okei_id, coeff)
  values (1, 15, zxDemoDay(30), 12, 1, 1);
insert into tbDocEmplDistrDetail (docEmplDistr_id, nomenclature_id, keepingTime, quantity, okei_id, coeff)
  values (1, 12, zxDemoDay(100), 1, 4, 24);
insert into tbDocEmplDistrVM (docEmplDistr_id, vm_id, point_id, nomenclature_id, keepingTime, quantity,
    restricted_quantity, okei_id, coeff)
  values (1, 34, 72, 14, zxDemoDay(10), 10, 10, 1, 1);
insert into tbDocEmplDistrVM (docEmplDistr_id, vm_id, point_id, nomenclature_id, keepingTime, quantity,
    restricted_quantity, okei_id, coeff)
  values (1, 34, 72, 14, zxDemoDay(40), 2, 2, 1, 1);
insert into tbDocEmplDistrVM (docEmplDistr_id, vm_id, point_id, nomenclature_id, keepingTime, quantity,
    restricted_quantity, okei_id, coeff)
  values (1, 34, 72, 15, zxDemoDay(30), 6, 6, 1, 1);
-- ТА-32 was planned a bag of chips more than the warehouse's batch had left,
-- and a few bottles less than the pack.
insert into tbDocEmplDistrVM (docEmplDistr_id, vm_id, point_id, nomenclature_id, keepingTime, quantity,
    restricted_quantity, okei_id, coeff, out_quantity)
  values (1, 32, 72, 14, zxDemoDay(40), 5, 4, 1, 1, 1);
insert into tbDocEmplDistrVM (docEmplDistr_id, vm_id, point_id, nomenclature_id, keepingTime, quantity,
    restricted_quantity, okei_id, coeff)
  values (1, 32, 72, 15, zxDemoDay(30), 6, 6, 1, 1);
insert into tbDocEmplDistrVM (docEmplDistr_id, vm_id, point_id, nomenclature_id, keepingTime, quantity,
    restricted_quantity, okei_id, coeff)
  values (1, 32, 72, 12, zxDemoDay(100), 20, 20, 1, 1);

insert into tbDocEmplDistr (id, isActual, docNo, docDt, firm_id, warehouse_id, employee_id, docWaybill_id, point_id,
    planned_arrival_dt, note)
  select 2, 1, 'ВО-000002', dateadd(-120 minute to w.docDt), 1, 1, 4, w.id, t.point_id, t.planned_arrival_dt,
      'Вокзал: ТА-33 и ТА-1062'
  from tbDocWaybill w join tbDocWaybillTrip t on t.docWaybill_id = w.id and t.point_id = 73
  where w.docNo = 'ПЛ-000015';
insert into tbDocEmplDistrDetail (docEmplDistr_id, nomenclature_id, keepingTime, quantity, okei_id, coeff)
  values (2, 12, zxDemoDay(100), 2, 4, 24);
insert into tbDocEmplDistrDetail (docEmplDistr_id, nomenclature_id, keepingTime, quantity, okei_id, coeff)
  values (2, 34, zxDemoDay(150), 6, 1, 1);
insert into tbDocEmplDistrVM (docEmplDistr_id, vm_id, point_id, nomenclature_id, keepingTime, quantity,
    restricted_quantity, okei_id, coeff)
  values (2, 33, 73, 12, zxDemoDay(100), 36, 36, 1, 1);
insert into tbDocEmplDistrVM (docEmplDistr_id, vm_id, point_id, nomenclature_id, keepingTime, quantity,
    restricted_quantity, okei_id, coeff)
  values (2, 1062, 73, 12, zxDemoDay(100), 12, 12, 1, 1);
insert into tbDocEmplDistrVM (docEmplDistr_id, vm_id, point_id, nomenclature_id, keepingTime, quantity,
    restricted_quantity, okei_id, coeff)
  values (2, 1062, 73, 34, zxDemoDay(150), 6, 6, 1, 1);

insert into tbDocEmplDistr (id, isActual, docNo, docDt, firm_id, warehouse_id, employee_id, docWaybill_id, point_id,
    planned_arrival_dt, note)
  select 3, 1, 'ВО-000003', dateadd(-60 minute to zxDemoNow()), 1, 1, 5, w.id, t.point_id, t.planned_arrival_dt,
      'Батончики на вокзал к акции'
  from tbDocWaybill w join tbDocWaybillTrip t on t.docWaybill_id = w.id
  where w.docNo = 'ПЛ-000021';
insert into tbDocEmplDistrDetail (docEmplDistr_id, nomenclature_id, quantity, okei_id, coeff)
  values (3, 33, 500, 1, 1);

-- At the station Петрова loaded the combination machine ТА-1062, its first
-- visit: the nut bars and a dozen bottles of water came from what she
-- carried, the receipts' batches with them.
insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id, firm_id, employee_id,
    old_currency_id, old_currencyRate, new_currency_id, new_currencyRate, posting_priceType_id, hasRecycler,
    CA1002_not_in_CA307, loadingIsNotChecked, maintenance_time, decimalPointPosition, note)
  select 10621, 1062, 'ОБ-010621', dateadd(15 minute to t.planned_arrival_dt), 1, 2, 1, 4, 1, 1, 1, 1, 1, 0, 0, 0, 25,
      2, 'Загрузка с путевого листа ПЛ-000015'
  from tbDocWaybill w join tbDocWaybillTrip t on t.docWaybill_id = w.id and t.point_id = 73
  where w.docNo = 'ПЛ-000015';
update tbDocVmService d set docDate = cast(docDt as date), docVmPlacing_id = (select first 1 p.id from tbDocVMPlacing p
    where p.vm_id = d.vm_id and p.isActual = 1 and p.isDeleted = 0 and p.docDt <= d.docDt order by p.docDt desc)
  where id = 10621;
insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, new_nomenclature_id, snack_volume, snack_in_quantity,
    new_normal_price)
  values (10621, 1, 1, 34, 8, 6, 80);
insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, new_nomenclature_id, snack_volume, snack_in_quantity,
    new_normal_price)
  values (10621, 2, 1, 12, 12, 12, 60);

insert into tbDocEmplReturn (id, isActual, docNo, docDt, firm_id, employee_id, warehouse_id, note)
  values (1, 1, 'ВЗ-000001', dateadd(-3 hour to zxDemoNow()), 1, 2, 1, 'Остатки после рейса ПЛ-000015');
insert into tbDocEmplReturnDetail (docEmplReturn_id, nomenclature_id, keepingTime, quantity, okei_id, coeff)
  values (1, 15, zxDemoDay(30), 6, 1, 1);
insert into tbDocEmplReturnDetail (docEmplReturn_id, nomenclature_id, keepingTime, quantity, okei_id, coeff)
  values (1, 12, zxDemoDay(100), 1, 4, 24);

-- Posted in date order: the issues draw on the warehouse, the visit and the
-- return on what the operator carries.
set term ^ ;
execute block as
  declare t integer;
  declare d integer;
begin
  for select t.id, d.id from (
        select 'tbDocEmplDistr' as name, id, docDt from tbDocEmplDistr
        union all select 'tbDocVmService', id, docDt from tbDocVmService where id = 10621
        union all select 'tbDocEmplReturn', id, docDt from tbDocEmplReturn) d
      join tbTable t on t.name = d.name
      order by d.docDt, d.id
      into :t, :d do
    execute procedure ZX_POST_DOCUMENT(:t, :d);
end^
set term ; ^
delete from tbPostingBreak where breakDt in (select docDt from tbDocEmplDistr union select docDt from tbDocEmplReturn
  union select docDt from tbDocVmService where id = 10621);


-- The operators' own documents. This morning, before the count, Петрова
-- bought a dozen bottles of water from the kiosk by the station and paid
-- for them herself. After Иванов brought back what he had not loaded, the
-- supervisor counted his van: one bag of chips of the later batch too many,
-- two wafers broken. The surplus was booked onto him and the wafers written
-- off; then he handed five bags of the earlier chips to Петрова for her
-- afternoon round.
insert into tbClient (id, parent_id, isFolder, name) values (107, null, 0, 'Киоск "Родник" у вокзала');

insert into tbDocEmplEntrance (id, isActual, docNo, docDt, firm_id, employee_id, client_id, priceType_id, currency_id,
    currencyRate, paidByEmployee, cashFlowType_id, incomingDocNo, incomingDocDt, note)
  values (1, 1, 'ПТО-000001', dateadd(-5 hour to zxDemoNow()), 1, 4, 107, 1, 1, 1, 1, 5, '000417',
    dateadd(-5 hour to zxDemoNow()), 'Вода кончилась на маршруте');
insert into tbDocEmplEntranceDetail (docEmplEntrance_id, nomenclature_id, keepingTime, quantity, okei_id, coeff, price,
    amount, ndsRate_id, ndsAmount)
  values (1, 12, zxDemoDay(200), 12, 1, 1, 45, 540, 3, 90);

insert into tbDocEmplInv (id, isActual, docNo, docDt, firm_id, employee_id, note)
  values (1, 1, 'ИО-000001', dateadd(-2 hour to zxDemoNow()), 1, 2, 'Пересчёт фургона после рейса ПЛ-000015');
insert into tbDocEmplInvDetail (docEmplInv_id, nomenclature_id, keepingTime, real_quantity, okei_id, coeff,
    reg_quantity)
  values (1, 14, zxDemoDay(10), 10, 1, 1, 10);
insert into tbDocEmplInvDetail (docEmplInv_id, nomenclature_id, keepingTime, real_quantity, okei_id, coeff,
    reg_quantity)
  values (1, 14, zxDemoDay(40), 7, 1, 1, 6);
insert into tbDocEmplInvDetail (docEmplInv_id, nomenclature_id, keepingTime, real_quantity, okei_id, coeff,
    reg_quantity)
  values (1, 15, zxDemoDay(30), 4, 1, 1, 6);

insert into tbDocEmplPosting (id, isActual, docNo, docDt, firm_id, employee_id, currency_id, priceType_id,
    currencyRate, docEmplInv_id)
  values (1, 1, 'ООП-000001', dateadd(-110 minute to zxDemoNow()), 1, 2, 1, 1, 1, 1);
insert into tbDocEmplPostingDetail (docEmplPosting_id, nomenclature_id, keepingTime, quantity, okei_id, coeff, price,
    amount)
  values (1, 14, zxDemoDay(40), 1, 1, 1, 55, 55);

insert into tbDocEmplDisc (id, isActual, docNo, docDt, firm_id, employee_id, docEmplInv_id, note)
  values (1, 1, 'СОП-000001', dateadd(-105 minute to zxDemoNow()), 1, 2, 1, 'Раздавлены ящиком');
insert into tbDocEmplDiscDetail (docEmplDisc_id, nomenclature_id, keepingTime, quantity, okei_id, coeff,
    discardingReason_id)
  values (1, 15, zxDemoDay(30), 2, 1, 1, 1);

insert into tbDocEmplShift (id, isActual, docNo, docDt, firm_id, out_employee_id, in_employee_id, note)
  values (1, 1, 'ПМО-000001', dateadd(-1 hour to zxDemoNow()), 1, 2, 4, 'На дневной рейс');
insert into tbDocEmplShiftDetail (docEmplShift_id, nomenclature_id, keepingTime, quantity, okei_id, coeff)
  values (1, 14, zxDemoDay(10), 5, 1, 1);

set term ^ ;
execute block as
  declare t integer;
  declare d integer;
begin
  for select t.id, d.id from (
        select 'tbDocEmplEntrance' as name, id, docDt from tbDocEmplEntrance
        union all select 'tbDocEmplPosting', id, docDt from tbDocEmplPosting
        union all select 'tbDocEmplDisc', id, docDt from tbDocEmplDisc
        union all select 'tbDocEmplShift', id, docDt from tbDocEmplShift) d
      join tbTable t on t.name = d.name
      order by d.docDt, d.id
      into :t, :d do
    execute procedure ZX_POST_DOCUMENT(:t, :d);
end^
set term ; ^
delete from tbPostingBreak where breakDt in (select docDt from tbDocEmplEntrance union select docDt from tbDocEmplInv
  union select docDt from tbDocEmplPosting union select docDt from tbDocEmplDisc union select docDt from tbDocEmplShift);


-- Customer requests and what they hold back in the warehouses. The cafe's
-- old request was shipped whole by the first sale and the wholesaler's by
-- Р-003; two recent requests still hold their goods. Their rule posts them
-- (trade.sql, which gives them their lines), and the sales release them.
insert into tbDocRequest (isActual, docNo, docDate, docDt, firm_id, warehouse_id, client_id, note)
  values (1, 'ЗП-000001', zxDemoDay(-95), zxDemoAt(-95, time '10:00:00'), 1, 1, 2, 'Под первую отгрузку');
insert into tbDocRequest (isActual, docNo, docDate, docDt, firm_id, warehouse_id, client_id)
  values (1, 'ЗП-000002', zxDemoDay(-92), zxDemoAt(-92, time '15:30:00'), 2, 2, 5);
insert into tbDocRequest (isActual, docNo, docDate, docDt, firm_id, warehouse_id, client_id)
  values (1, 'ЗП-000003', zxDemoDay(-10), zxDemoAt(-10, time '09:45:00'), 1, 1, 3);
insert into tbDocRequest (isActual, docNo, docDate, docDt, firm_id, warehouse_id, client_id, note)
  values (1, 'ЗП-000004', zxDemoDay(-4), zxDemoAt(-4, time '14:20:00'), 1, 2, 2, 'Батончики к празднику');

insert into tbDocReserveRemoval (id, isActual, docNo, docDate, docDt, firm_id, note)
  values (1, 0, 'СР-000001', zxDemoDay(-1), zxDemoAt(-1, time '17:00:00'), 2, 'Недогруз оптовику');
insert into tbDocReserveRemovalDet (docReserveRemoval_id, docRequest_id, removeReserve)
  select 1, id, 1 from tbDocRequest where docNo = 'ЗП-000002';
update tbDocReserveRemoval set docRequestQty = 1 where id = 1;
-- Written as they stand, not saved out of order: no posting break.
-- Only the breaks these requests made: the requests the sales' posting made
-- share their sales' moments, one of which breaks the posting order for real.
delete from tbPostingBreak where breakDt in (select docDt from tbDocRequest where docNo starting with 'ЗП-'
  union select docDt from tbDocReserveRemoval);


-- ---- The way of a nut bar, for the history of a goods batch. The pack of
-- nut bars ПМ-001 moved to Mytishchi came with receipt П-003. This morning
-- Смирнов took a dozen bars of it from Mytishchi and topped up the nut bar
-- cell of ТА-1062 at the station with two of them, after Петрова's first
-- visit, so the visit's cell row leads back through the issue and the
-- transfer to the receipt.
insert into tbDocEmplDistr (id, isActual, docNo, docDt, firm_id, warehouse_id, employee_id, point_id, note)
  values (4, 1, 'ВО-000004', dateadd(-100 minute to zxDemoNow()), 1, 2, 5, 73, 'Батончики для ТА-1062 из Мытищ');
insert into tbDocEmplDistrDetail (docEmplDistr_id, nomenclature_id, keepingTime, quantity, okei_id, coeff)
  values (4, 34, zxDemoDay(150), 12, 1, 1);

insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id, firm_id, employee_id,
    old_currency_id, old_currencyRate, new_currency_id, new_currencyRate, posting_priceType_id, hasRecycler,
    CA1002_not_in_CA307, loadingIsNotChecked, maintenance_time, decimalPointPosition, note)
  select 10622, 1062, 'ОБ-010622', maxvalue(dateadd(-30 minute to zxDemoNow()), dateadd(1 hour to p.docDt)), 1, 2, 1,
      5, 1, 1, 1, 1, 1, 0, 0, 0, 10, 2, 'Батончики со склада в Мытищах'
  from tbDocVmService p where p.id = 10621;
update tbDocVmService d set docDate = cast(docDt as date), docVmPlacing_id = (select first 1 p.id from tbDocVMPlacing p
    where p.vm_id = d.vm_id and p.isActual = 1 and p.isDeleted = 0 and p.docDt <= d.docDt order by p.docDt desc)
  where id = 10622;
insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, new_nomenclature_id, snack_volume, snack_in_quantity,
    new_normal_price)
  values (10622, 1, 1, 34, 8, 2, 80);
insert into tbDocVMServiceSale (docVMService_id, cell, isSnack, new_nomenclature_id, snack_volume, snack_in_quantity,
    new_normal_price)
  values (10622, 2, 1, 12, 12, 0, 60);

set term ^ ;
execute block as
  declare t integer;
  declare d integer;
begin
  for select t.id, d.id from (
        select 'tbDocEmplDistr' as name, id, docDt from tbDocEmplDistr where id = 4
        union all select 'tbDocVmService', id, docDt from tbDocVmService where id = 10622) d
      join tbTable t on t.name = d.name
      order by d.docDt, d.id
      into :t, :d do
    execute procedure ZX_POST_DOCUMENT(:t, :d);
end^
set term ; ^
delete from tbPostingBreak where breakDt in (select docDt from tbDocEmplDistr where id = 4
  union select docDt from tbDocVmService where id = 10622);
