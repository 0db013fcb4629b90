-- Sales, settlements and money documents.

-- Machine cost evaluation: the cost evaluations get their own numbers; the
-- accountant valued the first firm's coffee and snack machines a month ago.
insert into tbNumerator (id, name, prefix, postfix, numberLength, periodicity_id)
  values (6008, 'Оценка стоимости ТА', 'ОС-', null, 6, 1);
update tbTable set numerator_id = 6008 where name = 'tbDocVmCost';
insert into tbNumeratorCounter (numerator_id, periodStart, lastNo) values (6008, '1900-01-01', 1);
update tbVM set purchaseCost = coalesce(purchaseCost, 210000), currentCost = coalesce(currentCost, 150000)
  where id in (31, 32);
insert into tbDocVmCost (id, isActual, docNo, docDt, firm_id, currency_id, currencyRate, note)
  values (6001, 1, 'ОС-000001', dateadd(-30 day to current_timestamp), 1, 1, 1, 'Оценка к годовому отчёту');
insert into tbDocVmCostDetail (id, docVmCost_id, vm_id, cost) values (6001, 6001, 31, 150000);
insert into tbDocVmCostDetail (id, docVmCost_id, vm_id, cost) values (6002, 6001, 32, 125000);
insert into tbDocVmCostDetail (id, docVmCost_id, vm_id, cost) values (6003, 6001, 33, 98000);
update tbDocVmCost set amount = (select sum(cost) from tbDocVmCostDetail where docVmCost_id = 6001) where id = 6001;
