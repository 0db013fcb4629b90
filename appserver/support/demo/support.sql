-- The support desk's demo: one customer with two people and three requests
-- in different states: an error being worked on with the desk's answer, a
-- private report wish still new, and a question answered and closed. The
-- numbers and the message counts are the server's, as for any request.

insert into tbBTClient (id, name, customer_id, created)
  values (14800, 'ООО «Вендинг Плюс»', 'ZX-DEMO', dateadd(-60 day to zxDemoNow()));

insert into tbBTUser (id, name, customer_id, client_id, login, phone, skype)
  values (14800, 'Иванов Иван', 'ZX-DEMO', 14800, 'ivanov', '+7 916 111-22-33', null);
insert into tbBTUser (id, name, customer_id, client_id, login, phone, skype)
  values (14801, 'Петрова Мария', 'ZX-DEMO', 14800, 'petrova', null, 'petrova.vending');

insert into tbBTTask (id, name, btTaskType_id, btUser_id, btTaskStatus_id, btTaskPriority_id, task_dt, isPrivate,
                      client_id, customer_id)
  values (14800, 'Как настроить автоматическую рассылку отчёта о продажах?', 4, 14800, 4, 1,
          dateadd(-20 day to zxDemoNow()), 0, 14800, 'ZX-DEMO');
insert into tbBTTaskMessage (id, btTask_id, message, isIncoming, btUser_id, message_dt)
  values (14800, 14800, 'Добрый день! Хотим получать отчёт о продажах за день на почту каждое утро. Где это настраивается?',
          1, 14800, dateadd(-20 day to zxDemoNow()));
insert into tbBTTaskMessage (id, btTask_id, message, isIncoming, user_id, message_dt)
  values (14801, 14800, 'Здравствуйте, Иван! Откройте "Сервис" - "Задачи", создайте задачу "Отправка отчёта" с расписанием на 7:00 и укажите адрес почты в параметрах.',
          0, 14800, dateadd(-19 day to zxDemoNow()));
insert into tbBTTaskMessage (id, btTask_id, message, isIncoming, btUser_id, message_dt)
  values (14802, 14800, 'Спасибо, всё получилось.', 1, 14800, dateadd(-18 day to zxDemoNow()));

insert into tbBTTask (id, name, btTaskType_id, btUser_id, btTaskStatus_id, btTaskPriority_id, task_dt, isPrivate,
                      client_id, customer_id)
  values (14801, 'Не печатается накладная ТОРГ-12 из выдачи оператору', 3, 14800, 2, 3,
          dateadd(-2 day to zxDemoNow()), 0, 14800, 'ZX-DEMO');
insert into tbBTTaskMessage (id, btTask_id, message, isIncoming, btUser_id, message_dt)
  values (14803, 14801, 'При печати накладной из выдачи ВО-000002 программа пишет "Нет данных для печати".
Снимок экрана приложен.', 1, 14800, dateadd(-2 day to zxDemoNow()));
insert into tbBTAttachment (id, btTaskMessage_id, fileName, fileExt, fileSize, fileData)
  values (14800, 14803, 'Ошибка печати', 'txt', 36, 'Нет данных для печати');
insert into tbBTTaskMessage (id, btTask_id, message, isIncoming, user_id, message_dt)
  values (14804, 14801, 'Мария, Иван, воспроизвели ошибку на копии вашей базы, исправление войдёт в ближайшее обновление.',
          0, 14801, dateadd(-1 day to zxDemoNow()));

insert into tbBTTask (id, name, btTaskType_id, btUser_id, btTaskStatus_id, btTaskPriority_id, task_dt, isPrivate,
                      client_id, customer_id)
  values (14802, 'Отчёт по инкассациям в разрезе точек продаж', 2, 14801, 1, 2,
          dateadd(-3 hour to zxDemoNow()), 1, 14800, 'ZX-DEMO');
insert into tbBTTaskMessage (id, btTask_id, message, isIncoming, btUser_id, message_dt)
  values (14805, 14802, 'Нужен отчёт: сумма инкассаций по каждой точке за месяц с разбивкой по автоматам.',
          1, 14801, dateadd(-3 hour to zxDemoNow()));
update tbBTAttachment set fileSize = octet_length(fileData) where id = 14800;
