-- A few weeks of changes to users, roles and staff, as their history shows
-- them. The staff written by the earlier scripts counts as entered two months
-- ago by the administrator; each later creation and change is dated back as
-- it is made.

insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbUser', 'employee_id', 'Сотрудник', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbEmployee', 'name', 'ФИО', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbEmployee', 'department_id', 'Подразделение', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbEmployee', 'receivingDate', 'Дата приёма', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbEmployee', 'dischargeDate', 'Дата увольнения', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbEmployee', 'mobilePhone', 'Мобильный телефон', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbEmployee', 'mail', 'E-mail', null);

update tbUser set sys_ins = dateadd(-60 day to zxDemoNow()), sys_user_id = (select id from tbUser where login = 'Admin');
update tbRole set sys_ins = dateadd(-60 day to zxDemoNow()), sys_user_id = (select id from tbUser where login = 'Admin');
update tbEmployee set sys_ins = dateadd(-60 day to zxDemoNow()), sys_user_id = (select id from tbUser where login = 'Admin');

update tbEmployee set mobilePhone = '+7 916 200-20-02' where id = 2;
update htbEmployee set tm = dateadd(-45 day to tm), user_id = (select id from tbUser where login = 'Admin')
  where id = (select max(id) from htbEmployee);

update tbUser set barcode = '2000000000015' where login = 'ivanov';
update htbUser set tm = dateadd(-30 day to tm), user_id = (select id from tbUser where login = 'Admin')
  where id = (select max(id) from htbUser);

update tbRole set descr = 'Обслуживание торговых автоматов и терминалов' where name = 'Оператор';
update htbRole set tm = dateadd(-20 day to tm), user_id = (select id from tbUser where login = 'Admin')
  where id = (select max(id) from htbRole);

insert into tbRole (name, descr, sys_ins, sys_user_id) values ('Стажёр', 'Первый месяц работы',
  dateadd(-15 day to zxDemoNow()), (select id from tbUser where login = 'Admin'));

update tbUser set isLocked = 1 where login = 'smirnov';
update htbUser set tm = dateadd(-10 day to tm), user_id = (select id from tbUser where login = 'Admin')
  where id = (select max(id) from htbUser);

update tbUser set isLocked = 0 where login = 'smirnov';
update htbUser set tm = dateadd(-9 day to tm), user_id = (select id from tbUser where login = 'ivanov')
  where id = (select max(id) from htbUser);

delete from tbRole where name = 'Стажёр';
update htbRole set tm = dateadd(-3 day to tm), user_id = (select id from tbUser where login = 'Admin')
  where id = (select max(id) from htbRole);

update tbEmployee set mobilePhone = '+7 916 100-10-02' where id = 2;
update htbEmployee set tm = dateadd(-1 day to tm), user_id = (select id from tbUser where login = 'ivanov')
  where id = (select max(id) from htbEmployee);

insert into tbUser (name, login, password, allFirms, allVms, allClients, sys_ins, sys_user_id)
  values ('Практикант', 'trainee', '21232f297a57a5a743894a0e4a801fc3', 0, 0, 0,
    dateadd(-14 day to zxDemoNow()), (select id from tbUser where login = 'Admin'));

delete from tbUser where login = 'trainee';
update htbUser set tm = dateadd(-2 day to tm), user_id = (select id from tbUser where login = 'Admin')
  where id = (select max(id) from htbUser);
