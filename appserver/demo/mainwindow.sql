-- Demo staff: the service department headed by Сидоров, with Иванов in it;
-- the user ivanov is Иванов and manages the client "ООО "Ромашка"".

update tbTable set caption = 'Подразделения', tableType_id = 1 where name = 'tbDepartment';
update tbTable set caption = 'Сотрудники', tableType_id = 1 where name = 'tbEmployee';

insert into tbDepartment (id, name) values (1, 'Служба сервиса');
insert into tbDepartment (id, name) values (2, 'Бухгалтерия');
insert into tbEmployee (id, name, department_id) values (1, 'Сидоров Пётр Ильич', 1);
insert into tbEmployee (id, name, department_id) values (2, 'Иванов Иван Петрович', 1);
insert into tbEmployee (id, name, department_id) values (3, 'Кузнецова Анна Сергеевна', 2);
update tbDepartment set chief_employee_id = 1 where id = 1;
update tbDepartment set chief_employee_id = 3 where id = 2;
update tbUser set employee_id = 2 where login = 'ivanov';
update tbClient set employee_id = 2 where id = 2;
