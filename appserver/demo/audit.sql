-- The EVA-DTS event codes the fleet reports, as the operators' engineers
-- wrote them down.

update tbTable set caption = 'События EVA-DTS', tableType_id = 1 where name = 'tbEvaEvent';

insert into tbEvaEvent (id, code, name, definition) values (1, 'EA1', 'Нет воды', 'Датчик давления не видит воды в магистрали');
insert into tbEvaEvent (id, code, name, definition) values (2, 'EA2', 'Неисправность охлаждения', 'Температура в камере выше допустимой');
insert into tbEvaEvent (id, code, name, definition) values (3, 'EA2_1', 'Перегрев камеры', 'Температура в камере выше допустимой дольше часа');
insert into tbEvaEvent (id, code, name, definition) values (4, 'EC1', 'Ошибка мотора', 'Мотор спирали не провернулся за отведённое время');
insert into tbEvaEvent (id, code, name, definition) values (5, 'EGS', 'Нет стаканчиков', null);
insert into tbEvaEvent (id, code, name, definition) values (6, 'EK3', 'Открыта дверь', 'Дверь автомата открыта вне обслуживания');
insert into tbEvaEvent (id, code, name, definition) values (7, 'EJ1', 'Монетоприёмник не отвечает', 'Нет связи с монетоприёмником по шине MDB');

-- The Carimali recipes themselves are composed from the machines' cells once
-- the machines and their documents exist (see the simulator's composer).
update tbTable set caption = 'Рецептуры напитков Carimali', tableType_id = 4 where name = 'tbCarimaliRecipe';

-- The audit unloading as the accountants asked for it: files by the
-- server's task (not as each audit arrives) into the data folder's
-- AuditFiles, a folder per firm.
insert into tbConst (constType, constValue) values (1009, '<root>
  <unload>0</unload>
  <folder>AuditFiles/#ORGANIZATION#</folder>
  <file>yyyymmdd_hhnnss_#SERIAL_NUMBER#_#REASON_CODE#</file>
  <eva_ext>dts</eva_ext>
</root>');
