-- Captions of the fields that windows build their columns from by the
-- schema alone: a register's movements show each field under its caption,
-- and a reference under its table's name field, so a field without one would
-- show its name to the user. The demo captions the name fields of the goods,
-- clients, contracts and employees itself.

insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegWarehouse', 'docDt', 'Дата', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegWarehouse', 'firm_id', 'Организация', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegWarehouse', 'warehouse_id', 'Склад', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegWarehouse', 'nomenclature_id', 'Номенклатура', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegWarehouse', 'parent_nomenclature_id', 'Группа номенклатуры', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegWarehouse', 'okei_id', 'Единица измерения', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegWarehouse', 'keepingTime', 'Срок годности', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegWarehouse', 'posting_docJourn_id', 'Партия', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegWarehouse', 'primeCost', 'Себестоимость', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegWarehouse', 'quantity_in', 'Приход', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegWarehouse', 'quantity_out', 'Расход', null);

insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegEmplGoods', 'docDt', 'Дата', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegEmplGoods', 'firm_id', 'Организация', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegEmplGoods', 'employee_id', 'Сотрудник', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegEmplGoods', 'nomenclature_id', 'Номенклатура', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegEmplGoods', 'parent_nomenclature_id', 'Группа номенклатуры', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegEmplGoods', 'okei_id', 'Единица измерения', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegEmplGoods', 'keepingTime', 'Срок годности', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegEmplGoods', 'posting_docJourn_id', 'Партия', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegEmplGoods', 'primeCost', 'Себестоимость', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegEmplGoods', 'quantity_in', 'Приход', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegEmplGoods', 'quantity_out', 'Расход', null);

insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegVMGoods', 'docDt', 'Дата', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegVMGoods', 'firm_id', 'Организация', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegVMGoods', 'vm_id', 'Торговый автомат', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegVMGoods', 'point_id', 'Торговая точка', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegVMGoods', 'subdivision_id', 'Подразделение', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegVMGoods', 'productType_id', 'Вид продукции', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegVMGoods', 'cell_container', 'Ячейка / контейнер', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegVMGoods', 'nomenclature_id', 'Номенклатура', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegVMGoods', 'parent_nomenclature_id', 'Группа номенклатуры', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegVMGoods', 'okei_id', 'Единица измерения', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegVMGoods', 'keepingTime', 'Срок годности', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegVMGoods', 'posting_docJourn_id', 'Партия', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegVMGoods', 'primeCost', 'Себестоимость', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegVMGoods', 'quantity_in', 'Приход', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegVMGoods', 'quantity_out', 'Расход', null);

insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegReserve', 'docDt', 'Дата', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegReserve', 'docRequest_id', 'Заявка покупателя', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegReserve', 'firm_id', 'Организация', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegReserve', 'warehouse_id', 'Склад', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegReserve', 'client_id', 'Контрагент', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegReserve', 'contract_id', 'Договор', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegReserve', 'nomenclature_id', 'Номенклатура', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegReserve', 'parent_nomenclature_id', 'Группа номенклатуры', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegReserve', 'okei_id', 'Единица измерения', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegReserve', 'reserve_in', 'Зарезервировано', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegReserve', 'reserve_out', 'Снято с резерва', null);

insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegClient', 'docDt', 'Дата', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegClient', 'firm_id', 'Организация', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegClient', 'client_id', 'Контрагент', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegClient', 'parent_client_id', 'Группа контрагентов', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegClient', 'contract_id', 'Договор', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegClient', 'contractType_id', 'Вид договора', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegClient', 'currency_id', 'Валюта', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegClient', 'currencyRate', 'Курс', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegClient', 'amount_in', 'Приход', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegClient', 'amount_out', 'Расход', null);

insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegGoods', 'docDt', 'Дата', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegGoods', 'firm_id', 'Организация', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegGoods', 'nomenclature_id', 'Номенклатура', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegGoods', 'quantity_in', 'Приход', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegGoods', 'quantity_out', 'Расход', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegGoods', 'amount_in', 'Сумма прихода', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegGoods', 'amount_out', 'Сумма расхода', null);

insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegVMCash', 'docDt', 'Дата', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegVMCash', 'firm_id', 'Организация', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegVMCash', 'vm_id', 'Торговый автомат', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegVMCash', 'point_id', 'Торговая точка', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegVMCash', 'subdivision_id', 'Подразделение', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegVMCash', 'vmCashStorage_id', 'Хранилище денег', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegVMCash', 'currency_id', 'Валюта', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegVMCash', 'amount_in', 'Приход', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegVMCash', 'amount_out', 'Расход', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegVMCash', 'currencyRate', 'Курс', null);

insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegCash', 'docDt', 'Дата', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegCash', 'firm_id', 'Организация', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegCash', 'cash_id', 'Касса', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegCash', 'cashFlowType_id', 'Статья движения ДС', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegCash', 'currency_id', 'Валюта', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegCash', 'currencyRate', 'Курс', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegCash', 'amount_in', 'Приход', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegCash', 'amount_out', 'Расход', null);

insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegBankAccount', 'docDt', 'Дата', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegBankAccount', 'firm_id', 'Организация', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegBankAccount', 'bankAccount_id', 'Расчётный счёт', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegBankAccount', 'accountType_id', 'Вид счёта', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegBankAccount', 'cashFlowType_id', 'Статья движения ДС', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegBankAccount', 'currency_id', 'Валюта', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegBankAccount', 'currencyRate', 'Курс', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegBankAccount', 'amount_in', 'Приход', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegBankAccount', 'amount_out', 'Расход', null);

insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegEmplCash', 'docDt', 'Дата', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegEmplCash', 'firm_id', 'Организация', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegEmplCash', 'employee_id', 'Подотчётное лицо', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegEmplCash', 'cashFlowType_id', 'Статья движения ДС', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegEmplCash', 'currency_id', 'Валюта', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegEmplCash', 'currencyRate', 'Курс', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegEmplCash', 'amount_in', 'Приход', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbRegEmplCash', 'amount_out', 'Расход', null);
-- The name fields of what the registers refer to.
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbFirm', 'name', 'Наименование', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbWarehouse', 'name', 'Наименование', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbOKEI', 'name', 'Наименование', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbCurrency', 'name', 'Наименование', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbVM', 'name', 'Наименование', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbPoint', 'name', 'Наименование', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbSubdivision', 'name', 'Наименование', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbProductType', 'name', 'Наименование', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbVmCashStorage', 'name', 'Наименование', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbContractType', 'name', 'Наименование', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbCash', 'name', 'Наименование', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbBankAccount', 'name', 'Наименование', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbCashFlowType', 'name', 'Наименование', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbAccountType', 'name', 'Наименование', null);
