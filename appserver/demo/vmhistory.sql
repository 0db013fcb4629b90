-- Machine models with their events and goods, manufacturers, clients and
-- their contracts, and machine cost evaluations with their lines keep their
-- change history from here on; the models' was cleaned once.
update tbTable set hasHistoryTable = 1 where name in ('tbVMModel', 'tbVMModelEvaEvent', 'tbVMModelNomenclature',
  'tbManufacturer', 'tbClient', 'tbContract', 'tbDocVmCost', 'tbDocVmCostDetail');
update tbTable set historyCleaningTm = dateadd(-180 day to cast(zxDemoDay(0) as timestamp)) where name = 'tbVMModel';

-- The fields their history shows, under the captions of their cards.
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbVMModel', 'name', 'Наименование', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbVMModel', 'manufacturer_id', 'Производитель', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbVMModel', 'vmKind_id', 'Тип', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbVMModel', 'maintenance_time', 'Время обслуживания, мин', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbVMModel', 'drink_count', 'Количество напитков', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbVMModelEvaEvent', 'vmModel_id', 'Модель', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbVMModelEvaEvent', 'name', 'Наименование', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbVMModelEvaEvent', 'code', 'Код', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbVMModelEvaEvent', 'definition', 'Описание', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbVMModelEvaEvent', 'ignoreEvent', 'Не учитывать', 'check');
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbVMModelNomenclature', 'vmModel_id', 'Модель', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbVMModelNomenclature', 'nomenclature_id', 'Номенклатура', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbVMModelNomenclature', 'quantity', 'Количество', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbManufacturer', 'name', 'Наименование', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbManufacturer', 'eva_code', 'Код EVA-DTS', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbClient', 'inn', 'ИНН', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbDocVmCost', 'docNo', 'Номер', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbDocVmCost', 'docDt', 'Дата', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbDocVmCost', 'firm_id', 'Организация', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbDocVmCost', 'amount', 'Сумма', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbDocVmCost', 'note', 'Примечание', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbDocVmCostDetail', 'docVmCost_id', 'Документ', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbDocVmCostDetail', 'vm_id', 'Торговый автомат', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbDocVmCostDetail', 'cost', 'Стоимость', null);
