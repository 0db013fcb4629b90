-- The machines of the simulated fleet (kernel.sql) under the same ids, so
-- that what the lists show and what the kernel requests answer agree; one
-- more machine without a point and one marked as deleted.

update tbTable set caption = 'Торговые точки', tableType_id = 1 where name = 'tbPoint';
update tbTable set caption = 'Торговые автоматы', tableType_id = 1 where name = 'tbVM';

insert into tbPoint (id, name) values (72, 'Точка 72, бизнес-центр');
insert into tbPoint (id, name) values (73, 'Точка 73, вокзал');

insert into tbVM (id, name, location, point_id) values (31, 'ТА-31 Кофе', '1 этаж, у входа', 72);
insert into tbVM (id, name, location, point_id) values (32, 'ТА-32 Снеки', '2 этаж, фуд-корт', 72);
insert into tbVM (id, name, location, point_id) values (33, 'ТА-33 Вода', 'Зал ожидания', 73);
insert into tbVM (id, name, location, point_id) values (36, 'Постамат 36', 'У касс', 73);
insert into tbVM (id, name, location, point_id) values (37, 'ТА-37 на складе', null, null);
insert into tbVM (id, isDeleted, name, location, point_id) values (38, 1, 'ТА-38 списан', 'Склад', 72);
