-- Staff: departments and their employees. A user is an employee through
-- tbUser.employee_id; the head of a department sees the CRM tasks of its
-- people, and a client's manager (tbClient.employee_id) decides who sees the
-- client when a user does not see all clients.

create table tbDepartment (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  name varchar(200) not null,
  chief_employee_id integer,
  note blob sub_type text,
  -- the departments a service request may go to: those that maintain the
  -- machines and the service department proper
  isMaintenance smallint default 0 not null,
  isService smallint default 0 not null
);

create table tbEmployee (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  name varchar(200) not null,
  department_id integer,
  appointment_id integer,
  receivingDate date,
  dischargeDate date,
  mobilePhone varchar(50),
  mail varchar(100),
  drivingLicenceNo varchar(50),
  drivingLicenceCategory varchar(50),
  -- the kind of identity document, stored as the text the card offers
  pass_type varchar(100),
  pass_series varchar(20),
  pass_number varchar(30),
  pass_issue_date date,
  pass_issue_org varchar(500),
  pass_issue_code varchar(20),
  constraint fk_tbEmployee_department foreign key (department_id) references tbDepartment (id)
);
alter table tbUser add constraint fk_tbUser_employee foreign key (employee_id) references tbEmployee (id);

-- ---- Database roll-ups. A roll-up document condenses the register
-- movements of the documents of chosen document tables of its firm dated
-- before furlDt into one movement per set of dimensions owned by itself, and
-- may delete those documents. The server runs it when a posted roll-up below
-- status 2 is saved; the card is read-only from status 2 on, so a failed run
-- stays below it (1) and can be corrected and saved again.

create table tbFurlStatus (
  id integer not null primary key,
  name varchar(100) not null
);

create table tbDocFurl (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  isActual smallint default 1 not null,
  docNo varchar(20),
  docDate date,
  docDt timestamp default current_timestamp not null,
  firm_id integer,
  furlDt timestamp,
  furlStatus_id integer default 0 not null,
  note varchar(1000),
  sys_user_id integer,
  -- why the last run failed; empty after a run that succeeded
  actError varchar(4000),
  constraint fk_tbDocFurl_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbDocFurl_status foreign key (furlStatus_id) references tbFurlStatus (id),
  constraint fk_tbDocFurl_user foreign key (sys_user_id) references tbUser (id) on delete set null
);

-- What to do with the documents of one document table.
create table tbDocFurlDetail (
  id integer not null primary key,
  docFurl_id integer not null,
  table_id integer not null,
  furlDocuments smallint default 1 not null,
  deleteDocuments smallint default 1 not null,
  furl_cnt integer,
  del_cnt integer,
  constraint fk_tbDocFurlDetail_doc foreign key (docFurl_id) references tbDocFurl (id) on delete cascade,
  constraint fk_tbDocFurlDetail_table foreign key (table_id) references tbTable (id)
);

-- What a run did to one register: movements removed and added.
create table tbDocFurlReg (
  id integer not null primary key,
  docFurl_id integer not null,
  table_id integer not null,
  del_cnt integer default 0 not null,
  ins_cnt integer default 0 not null,
  constraint fk_tbDocFurlReg_doc foreign key (docFurl_id) references tbDocFurl (id) on delete cascade,
  constraint fk_tbDocFurlReg_table foreign key (table_id) references tbTable (id)
);

insert into tbFurlStatus (id, name) values (0, 'Новая');
insert into tbFurlStatus (id, name) values (1, 'Ошибка');
insert into tbFurlStatus (id, name) values (2, 'Выполняется');
insert into tbFurlStatus (id, name) values (3, 'Выполнена');

insert into tbTable (name, caption, tableType_id) values ('tbDocFurl', 'Свёртка базы данных', 3);
insert into tbTable (name, caption, tableType_id) values ('tbDocFurlDetail', 'Свёртка базы данных: документы', 4);
insert into tbTable (name, caption, tableType_id) values ('tbDocFurlReg', 'Свёртка базы данных: регистры', 4);
insert into tbTable (name, caption, tableType_id) values ('tbFurlStatus', 'Статусы свёртки базы данных', 4);

-- From status 2 on a roll-up and its lines belong to the server's run: every
-- other change is refused, whoever sends it. The run marks its transactions
-- (ZX_FURL_RUN).
create exception ZX_FURL_LOCKED 'Свёртка базы данных выполняется или выполнена: изменить её нельзя.';

set term ^ ;

-- Why a client may not touch the roll-up: null when it may.
create or alter procedure ZX_FURL_LOCK_TEXT (furl_id integer)
returns (reason varchar(300))
as
  declare status integer;
  declare num varchar(20);
begin
  reason = null;
  if (furl_id is null or rdb$get_context('USER_TRANSACTION', 'ZX_FURL_RUN') is not null) then
  begin
    suspend;
    exit;
  end
  select furlStatus_id, coalesce(nullif(trim(docNo), ''), cast(id as varchar(20))) from tbDocFurl
    where id = :furl_id into :status, :num;
  if (status = 2) then
    reason = 'Свёртка базы данных № ' || num
             || ' выполняется на сервере: изменить или удалить её нельзя.';
  else if (status = 3) then
    reason = 'Свёртка базы данных № ' || num
             || ' выполнена: изменить или удалить её нельзя.';
  suspend;
end^

-- The attachments' counter follows the attachments at any status, and the
-- author goes with his user; every other column of a roll-up taken up by the
-- server stays as the run left it.
create or alter trigger tbDocFurl_guard for tbDocFurl before insert or update or delete position 1
as
  declare reason varchar(300);
begin
  if (rdb$get_context('USER_TRANSACTION', 'ZX_FURL_RUN') is not null) then
    exit;
  if (not deleting and new.furlStatus_id >= 2 and (inserting or new.furlStatus_id <> old.furlStatus_id)) then
    exception ZX_FURL_LOCKED 'Статусы "Выполняется" и "Выполнена" свёртке базы данных ставит только сервер, '
                             || 'когда выполняет её.';
  if (inserting) then
    exit;
  select reason from ZX_FURL_LOCK_TEXT(old.id) into :reason;
  if (reason is null) then
    exit;
  if (deleting
      or new.isDeleted is distinct from old.isDeleted or new.isActual is distinct from old.isActual
      or new.docNo is distinct from old.docNo or new.docDt is distinct from old.docDt
      or new.firm_id is distinct from old.firm_id or new.furlDt is distinct from old.furlDt
      or new.furlStatus_id is distinct from old.furlStatus_id or new.note is distinct from old.note
      or new.actError is distinct from old.actError or new.id is distinct from old.id) then
    exception ZX_FURL_LOCKED reason;
end^

create or alter trigger tbDocFurlDetail_guard for tbDocFurlDetail before insert or update or delete position 1
as
  declare reason varchar(300);
begin
  if (not inserting) then
    select reason from ZX_FURL_LOCK_TEXT(old.docFurl_id) into :reason;
  if (reason is null and not deleting) then
    select reason from ZX_FURL_LOCK_TEXT(new.docFurl_id) into :reason;
  if (reason is not null) then
    exception ZX_FURL_LOCKED reason;
end^

create or alter trigger tbDocFurlReg_guard for tbDocFurlReg before insert or update or delete position 1
as
  declare reason varchar(300);
begin
  if (not inserting) then
    select reason from ZX_FURL_LOCK_TEXT(old.docFurl_id) into :reason;
  if (reason is null and not deleting) then
    select reason from ZX_FURL_LOCK_TEXT(new.docFurl_id) into :reason;
  if (reason is not null) then
    exception ZX_FURL_LOCKED reason;
end^

-- The day of the roll-up follows its time; the author is whoever saved it
-- first.
create or alter trigger tbDocFurl_bi for tbDocFurl before insert or update position 0
as
begin
  new.docDate = cast(new.docDt as date);
  if (inserting and new.sys_user_id is null) then
    new.sys_user_id = cast(rdb$get_context('USER_SESSION', 'ZX_USER_ID') as integer);
end^

set term ; ^

-- ---- The user action log ------------------------------------------------------
-- The server writes a row for every command a user sends to a machine, a
-- terminal or an outside service, refused ones included. The machine,
-- terminal and user are kept as plain ids: the log outlives what it names.

create table tbUserActionType (
  id integer not null primary key,
  name varchar(200) not null
);

create table tbUserActionResult (
  id integer not null primary key,
  name varchar(100) not null
);

create table tbUserActionLog (
  id integer not null primary key,
  dt timestamp default current_timestamp not null,
  userActionType_id integer,
  sys_user_id integer,
  userActionResult_id integer,
  amount numeric(15, 2),
  descr varchar(2000),
  err varchar(2000),
  terminal_id integer,
  vm_id integer,
  constraint fk_tbUserActionLog_type foreign key (userActionType_id) references tbUserActionType (id),
  constraint fk_tbUserActionLog_result foreign key (userActionResult_id) references tbUserActionResult (id)
);
create descending index ix_tbUserActionLog_dt on tbUserActionLog (dt);

insert into tbTable (name, caption, tableType_id) values ('tbUserActionLog', 'Лог действий пользователей', 1);

insert into tbUserActionResult (id, name) values (1, 'Выполнено');
insert into tbUserActionResult (id, name) values (2, 'Ошибка');

-- One type per kernel request, under the request's kind.
insert into tbUserActionType (id, name) values (1001, 'Заполнение календаря рабочих дней');
insert into tbUserActionType (id, name) values (1002, 'Обновление состояния ТА');
insert into tbUserActionType (id, name) values (1003, 'Перезапуск ПО ТА');
insert into tbUserActionType (id, name) values (1004, 'Сброс ошибки и перезапуск ТА');
insert into tbUserActionType (id, name) values (1005, 'Прокрутка мотора ТА');
insert into tbUserActionType (id, name) values (1006, 'Запуск программы аудита ТА');
insert into tbUserActionType (id, name) values (1007, 'Обмен параметрами ТА');
insert into tbUserActionType (id, name) values (1008, 'Перезагрузка терминала');
insert into tbUserActionType (id, name) values (1009, 'Перезагрузка ТА');
insert into tbUserActionType (id, name) values (1010, 'Отключение питания платёжных систем ТА');
insert into tbUserActionType (id, name) values (1011, 'Включение питания платёжных систем ТА');
insert into tbUserActionType (id, name) values (1012, 'Включение питания платёжных систем терминалом');
insert into tbUserActionType (id, name) values (1013, 'Запрос баланса SIM-карты');
insert into tbUserActionType (id, name) values (1014, 'Отправка SMS на серверный модем');
insert into tbUserActionType (id, name) values (1015, 'Создание сервисного документа по аудиту');
insert into tbUserActionType (id, name) values (1016, 'Применение настроек ТА');
insert into tbUserActionType (id, name) values (1017, 'Ход применения настроек ТА');
insert into tbUserActionType (id, name) values (1018, 'Отмена применения настроек ТА');
insert into tbUserActionType (id, name) values (1019, 'Объединение ТА');
insert into tbUserActionType (id, name) values (1020, 'Выгрузка файлов аудита ТА');
insert into tbUserActionType (id, name) values (1021, 'Заполнение распределения сотрудников');
insert into tbUserActionType (id, name) values (1022, 'Создание распределений сотрудников');
insert into tbUserActionType (id, name) values (1023, 'CSD-соединение');
insert into tbUserActionType (id, name) values (1024, 'Состояние CSD-соединения');
insert into tbUserActionType (id, name) values (1025, 'Разрыв CSD-соединения');
insert into tbUserActionType (id, name) values (1026, 'Установка цен номенклатуры');
insert into tbUserActionType (id, name) values (1027, 'Отметка ТА как рабочего');
insert into tbUserActionType (id, name) values (1028, 'Сброс ошибки ТА');
insert into tbUserActionType (id, name) values (1029, 'Перезагрузка платёжного модуля');
insert into tbUserActionType (id, name) values (1030, 'Запрос аудита ТА торговой точки');
insert into tbUserActionType (id, name) values (1032, 'Начисление кредита ТА');
insert into tbUserActionType (id, name) values (1033, 'Выдача товара ТА по коду');
insert into tbUserActionType (id, name) values (1034, 'Возврат платежа');
insert into tbUserActionType (id, name) values (1035, 'Перевод терминала на другой сервер');
insert into tbUserActionType (id, name) values (1036, 'Скрипт аудита ТА');
insert into tbUserActionType (id, name) values (1037, 'Запрос аудита всех ТА');
insert into tbUserActionType (id, name) values (1038, 'Состояние лицевого счёта');
insert into tbUserActionType (id, name) values (1039, 'Настройки лицевого счёта');
insert into tbUserActionType (id, name) values (1040, 'Выставление счёта');
insert into tbUserActionType (id, name) values (1041, 'Перезагрузка управления Nuova Simonelli');
insert into tbUserActionType (id, name) values (1042, 'ТА акта лицевого счёта');
insert into tbUserActionType (id, name) values (1043, 'Платежи по счёту');
insert into tbUserActionType (id, name) values (1044, 'Чтение состояния Talento');
insert into tbUserActionType (id, name) values (1045, 'Чтение настроек Talento');
insert into tbUserActionType (id, name) values (1046, 'Запись настроек Talento');
insert into tbUserActionType (id, name) values (1047, 'Чтение рецептов Talento');
insert into tbUserActionType (id, name) values (1048, 'Запись рецептов Talento');
insert into tbUserActionType (id, name) values (1052, 'Поиск ККТ');
insert into tbUserActionType (id, name) values (1053, 'Подключения фискального сервера');
insert into tbUserActionType (id, name) values (1054, 'Настройка ОФД ККТ');
insert into tbUserActionType (id, name) values (1055, 'Настройка сети ККТ');
insert into tbUserActionType (id, name) values (1066, 'Настройка порта управления ККТ');
insert into tbUserActionType (id, name) values (1067, 'Регистрация ККТ');
insert into tbUserActionType (id, name) values (1068, 'Печать чека');
insert into tbUserActionType (id, name) values (1069, 'Сброс МГМ');
insert into tbUserActionType (id, name) values (1071, 'Печать чека коррекции');
insert into tbUserActionType (id, name) values (1072, 'Сброс кредита ТА');
insert into tbUserActionType (id, name) values (1073, 'Выдача наличных ТА');
insert into tbUserActionType (id, name) values (1074, 'Блокировка ТА');
insert into tbUserActionType (id, name) values (1075, 'Разблокировка ТА');
insert into tbUserActionType (id, name) values (1076, 'Распознавание адреса');
insert into tbUserActionType (id, name) values (1077, 'Закрытие архива ФН');
insert into tbUserActionType (id, name) values (1079, 'Сверка итогов банковского терминала');
insert into tbUserActionType (id, name) values (1080, 'Перезагрузка QR-дисплея');
insert into tbUserActionType (id, name) values (1083, 'Перезагрузка платёжных систем ТА');
insert into tbUserActionType (id, name) values (1084, 'Отключение питания POS-терминала');
insert into tbUserActionType (id, name) values (1085, 'Включение питания POS-терминала');
insert into tbUserActionType (id, name) values (1090, 'Перезагрузка ячеечного ТА');
insert into tbUserActionType (id, name) values (1091, 'Загрузка товара ячеечного ТА');
