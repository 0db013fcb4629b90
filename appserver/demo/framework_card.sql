-- A sale made from another (for the document subordination), an exchange
-- plan with the ids two goods items carry in it, and a small text file
-- attached to the first sale.

update tbTable set caption = 'Прикрепленные файлы', tableType_id = 4 where name = 'tbAttachment';
update tbTable set caption = 'Связи документов', tableType_id = 4 where name = 'tbDocLink';
update tbTable set caption = 'Планы обмена', tableType_id = 1 where name = 'tbExchangePlan';
update tbTable set caption = 'Идентификаторы обмена', tableType_id = 4 where name = 'tbExchangeID';

insert into tbDocLink (table_id, doc_id, parent_table_id, parent_doc_id)
  select t.id, 3, t.id, 1 from tbTable t where t.name = 'tbDocSale';

insert into tbExchangePlan (id, name, thisNode, remoteNode, mask, inPath, outPath)
  values (1, 'Бухгалтерия', 'ZX', 'BUH', 1, '/srv/exchange/in', '/srv/exchange/out');
insert into tbExchangeID (exchangePlan_id, table_id, rec_id, sync_id)
  select 1, t.id, 10, '00000001-0000-0000-0000-000000000010' from tbTable t where t.name = 'tbNomenclature';
insert into tbExchangeID (exchangePlan_id, table_id, rec_id, sync_id)
  select 1, t.id, 11, '00000001-0000-0000-0000-000000000011' from tbTable t where t.name = 'tbNomenclature';

insert into tbAttachment (table_id, parent_id, ins_user_id, name, folder, fileName, fileExt, fileSize, fileDt, fileData)
  select t.id, 1, u.id, 'Условия поставки', 'Договоры', 'usloviya.txt', 'txt', 35, zxDemoAt(-90, time '09:00:00'),
         x'D3F1EBEEE2E8FF20EFEEF1F2E0E2EAE83A20EFF0E5E4EEEFEBE0F2E0203530252E0D0A'
  from tbTable t, tbUser u where t.name = 'tbDocSale' and u.login = 'Admin';

-- A note of his pass attached to the operator's user record, so that the list of
-- all attachments leads to a card of another kind than the sale's.
insert into tbAttachment (table_id, parent_id, ins_user_id, name, folder, fileName, fileExt, fileSize, fileDt, fileData)
  select t.id, u.id, a.id, 'Пропуск', 'Документы', 'propusk.txt', 'txt', 12, zxDemoAt(-50, time '14:30:00'),
         x'CFF0EEEFF3F1EA20B920313A'
  from tbTable t, tbUser u, tbUser a where t.name = 'tbUser' and u.login = 'ivanov' and a.login = 'Admin';
