-- Machine models with their events and goods, manufacturers, clients and
-- their contracts, and machine cost evaluations with their lines keep their
-- change history from here on; the models' was cleaned once.
update tbTable set hasHistoryTable = 1 where name in ('tbVMModel', 'tbVMModelEvaEvent', 'tbVMModelNomenclature',
  'tbManufacturer', 'tbClient', 'tbContract', 'tbDocVmCost', 'tbDocVmCostDetail');
update tbTable set historyCleaningTm = dateadd(-180 day to cast(zxDemoDay(0) as timestamp)) where name = 'tbVMModel';
