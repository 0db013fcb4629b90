-- The operator "ivanov" (access.sql made him) works through the role
-- "Оператор".

insert into tbRole (name, descr) values ('Оператор', 'Обслуживание торговых автоматов');
insert into tbRole (name, descr) values ('Бухгалтер', null);

insert into tbUserRole (user_id, role_id, hasAccess)
  select u.id, r.id, 1 from tbUser u, tbRole r where u.login = 'ivanov' and r.name = 'Оператор';
insert into tbUserRole (user_id, role_id, hasAccess)
  select u.id, r.id, 0 from tbUser u, tbRole r where u.login = 'ivanov' and r.name = 'Бухгалтер';

insert into tbGUIObject (objectType, name, caption) values (1, 'Administration', 'Администрирование');
insert into tbGUIObject (objectType, name, caption) values (2, 'User', 'Администрирование -> Пользователи');
insert into tbGUIObject (objectType, name, caption) values (2, 'Role', 'Администрирование -> Роли');
insert into tbGUIObject (objectType, name, caption, iconID) values (3, 'User', 'Пользователи', 1);
insert into tbGUIObject (objectType, name, caption, iconID, parent_id)
  select 3, 'UserCard', 'Пользователь ...', 2, id from tbGUIObject where objectType = 3 and name = 'User';
insert into tbGUIObject (objectType, name, caption) values (4, 'VM_CREDIT', 'Внесение кредита на торговый автомат');
insert into tbGUIObject (objectType, name, caption) values (5, 'PRICE_EDITING', 'Редактирование цен');

-- The operator sees the user list and may edit prices; everything else is closed.
insert into tbRoleGUIObject (role_id, guiObject_id, canView, canInsert, canEdit, canDelete, canMarkAsDeleted, canDoActions)
  select r.id, g.id,
         iif(g.objectType = 5 or (g.objectType = 3 and g.name = 'User') or (g.objectType = 2 and g.name = 'User'), 1, 0),
         0, 0, 0, 0, 0
  from tbRole r, tbGUIObject g where r.name = 'Оператор';

insert into tbConst (constType, constValue) values (1016, '1');
insert into tbConst (constType, constValue) values (1022, '3');

-- The business's accounting, standard-hour and mobile-application settings.
-- Ids point at demo rows of reference.sql and catalog.sql; the cash-flow type
-- of change loading (1018) names a type deleted since, and the merging of
-- service forms (1027, 1028) was never set.
insert into tbConst (constType, constValue) values (1010, '1500.5');
insert into tbConst (constType, constValue) values (1011, '2000');
insert into tbConst (constType, constValue) values (1012, '1');
insert into tbConst (constType, constValue) values (1013, '2');
insert into tbConst (constType, constValue) values (1014, '15');
insert into tbConst (constType, constValue) values (1015, '1');
insert into tbConst (constType, constValue) values (1017, '1');
insert into tbConst (constType, constValue) values (1018, '99');
insert into tbConst (constType, constValue) values (1019, '3');
insert into tbConst (constType, constValue) values (1020, '4');
insert into tbConst (constType, constValue) values (1021, '1');
insert into tbConst (constType, constValue) values (1038, '1');
insert into tbConst (constType, constValue) values (1023, '3');
insert into tbConst (constType, constValue) values (1024, '4');
insert into tbConst (constType, constValue) values (1036, '1');
