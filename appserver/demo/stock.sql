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
