-- Server tasks: the kinds of work the server can do (tbStepType), the tasks
-- made of them with their parameters and timetables (tbStep), and the groups
-- the task lists sort them into (tbStepGroup).
--
-- A type's id names the class of the server that runs it; its parameters
-- are described by paramsMetadata (source 1, the only one there is). A
-- task's params and timetable are the texts of the task card. isDeleted holds
-- the task's own id when it is marked deleted, 0 otherwise.

create table tbStepType (
  id integer not null primary key,
  name varchar(250) not null,
  paramsMetadataSource integer default 1 not null,
  paramsMetadata blob sub_type text,
  descr varchar(4000)
);

create table tbStepGroup (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  name varchar(250) not null
);

-- The state columns (stepStatus and the last start and finish) belong to the
-- server: it writes them as a run goes, and nextStart from the timetable on
-- every save of the task and after every run. stepStatus is 1 while a run
-- of the task is under way, retries and their pauses included.
create table tbStep (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  name varchar(250) not null,
  stepGroup_id integer,
  stepType_id integer not null,
  -- the server that runs the task (zx-server --server-id)
  server_id integer default 1 not null,
  params blob sub_type text,
  timetable blob sub_type text,
  descr varchar(4000),
  -- after a failed run: how many more tries, and the seconds between them
  errorRepeatCount integer default 0 not null,
  errorPause integer default 30 not null,
  success_step_id integer,
  error_step_id integer,
  stepStatus smallint default 0 not null,
  lastStarted timestamp,
  start_user_id integer,
  lastFinished timestamp,
  termination_user_id integer,
  lastErrorDescr blob sub_type text,
  nextStart timestamp,
  constraint fk_tbStep_group foreign key (stepGroup_id) references tbStepGroup (id),
  constraint fk_tbStep_type foreign key (stepType_id) references tbStepType (id),
  constraint fk_tbStep_success foreign key (success_step_id) references tbStep (id) on delete set null,
  constraint fk_tbStep_error foreign key (error_step_id) references tbStep (id) on delete set null,
  constraint fk_tbStep_startUser foreign key (start_user_id) references tbUser (id) on delete set null,
  constraint fk_tbStep_termUser foreign key (termination_user_id) references tbUser (id) on delete set null
);
create index ix_tbStep_nextStart on tbStep (nextStart);

insert into tbTable (name, caption, tableType_id) values ('tbStepType', 'Типы задач', 4);
insert into tbTable (name, caption, tableType_id) values ('tbStepGroup', 'Группы задач', 1);
insert into tbTable (name, caption, tableType_id) values ('tbStep', 'Задачи', 1);

insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbStep', 'name', 'Наименование', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbStep', 'stepStatus', 'Запущена', 'check');
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbStep', 'lastStarted', 'Запущено', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbStep', 'lastFinished', 'Завершено', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbStep', 'lastErrorDescr', 'Ошибка', 'memo');
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbStep', 'nextStart', 'Следующий запуск', null);
insert into tbFieldCaption (table_name, field_name, caption, guiType) values ('tbStepGroup', 'name', 'Наименование', null);

-- The types this server runs. Their parameters together use every type
-- keyword of the task card, groups, tags, masks, ranges, hidden and
-- required parameters and expression defaults (evaluated as request 42
-- evaluates them: a Firebird expression).
insert into tbStepType (id, name, paramsMetadataSource, paramsMetadata) values (1,
  'Резервное копирование базы данных', 1, '<parameters>
  <parameter>
    <name>Folder</name>
    <caption>Папка копий</caption>
    <group>Копии</group>
    <type>folder</type>
    <value>Backup</value>
    <hidden>false</hidden>
    <required>true</required>
    <descr>Папка внутри папки данных сервера, в которую пишутся копии.</descr>
    <maxLength>200</maxLength>
    <tags>
      <tag>
        <caption>Год</caption>
        <name>%year%</name>
      </tag>
    </tags>
  </parameter>
  <parameter>
    <name>Copies</name>
    <caption>Хранить копий</caption>
    <group>Копии</group>
    <type>integer</type>
    <value>7</value>
    <hidden>false</hidden>
    <minValue>1</minValue>
    <maxValue>100</maxValue>
  </parameter>
  <parameter>
    <name>NoGarbage</name>
    <caption>Без сборки мусора</caption>
    <group>Копирование</group>
    <type>checkbox</type>
    <value>0</value>
  </parameter>
  <parameter>
    <name>Note</name>
    <caption>Примечание в журнале</caption>
    <group>Копирование</group>
    <type>memo</type>
    <maxLength>1000</maxLength>
  </parameter>
</parameters>');

insert into tbStepType (id, name, paramsMetadataSource, paramsMetadata) values (2,
  'Запрос баланса SIM-карт', 1, '<parameters>
  <parameter>
    <name>Profiles</name>
    <caption>Профили SIM-карт</caption>
    <type>sqllist</type>
    <hidden>false</hidden>
    <required>true</required>
    <modalFI>fiSimProfile</modalFI>
    <modalField>name</modalField>
    <modalFilter>Main.isDeleted = 0</modalFilter>
    <descr>Балансы запрашиваются у SIM-карт этих профилей.</descr>
  </parameter>
  <parameter>
    <name>Mode</name>
    <caption>Способ запроса</caption>
    <type>combobox</type>
    <value>0</value>
    <useID>true</useID>
    <dataset>
      <item>
        <id>0</id>
        <value>Как указано в профиле</value>
      </item>
      <item>
        <id>1</id>
        <value>USSD</value>
      </item>
      <item>
        <id>2</id>
        <value>SMS</value>
      </item>
    </dataset>
  </parameter>
  <parameter>
    <name>Pause</name>
    <caption>Пауза между запросами, сек.</caption>
    <type>double</type>
    <value>0.5</value>
    <minValue>0</minValue>
    <maxValue>60</maxValue>
  </parameter>
</parameters>');

insert into tbStepType (id, name, paramsMetadataSource, paramsMetadata) values (3,
  'Перепроведение документов', 1, '<parameters>
  <parameter>
    <name>DateFrom</name>
    <caption>Начало периода</caption>
    <group>Период</group>
    <type>date</type>
    <expression>current_date - 7</expression>
    <isExpression>true</isExpression>
    <hidden>false</hidden>
    <required>true</required>
  </parameter>
  <parameter>
    <name>DateTo</name>
    <caption>Конец периода</caption>
    <group>Период</group>
    <type>datetime</type>
    <expression>cast(current_date as timestamp) - 1/86400.0</expression>
    <isExpression>true</isExpression>
    <hidden>false</hidden>
  </parameter>
  <parameter>
    <name>Firm</name>
    <caption>Организация</caption>
    <type>modal</type>
    <modalFI>fiFirm</modalFI>
    <modalField>name</modalField>
    <descr>Пусто: документы всех организаций.</descr>
  </parameter>
  <parameter>
    <name>PostUnposted</name>
    <caption>Проводить непроведённые</caption>
    <type>checkbox</type>
    <value>0</value>
  </parameter>
</parameters>');

insert into tbStepType (id, name, paramsMetadataSource, paramsMetadata) values (4,
  'Выгрузка файлов аудита ТА', 1, '<parameters>
  <parameter>
    <name>Folder</name>
    <caption>Папка выгрузки</caption>
    <type>folder</type>
    <value>Audit</value>
    <hidden>false</hidden>
    <required>true</required>
    <tags>
      <tag>
        <caption>Номер ТА</caption>
        <name>%vm%</name>
      </tag>
      <tag>
        <caption>Дата аудита</caption>
        <name>%date%</name>
      </tag>
    </tags>
  </parameter>
  <parameter>
    <name>FileName</name>
    <caption>Имя файла</caption>
    <type>string</type>
    <value>%vm%_%date%.dts</value>
    <mask>&gt;cccccccccccccccccccccccccccccc</mask>
    <maxLength>60</maxLength>
  </parameter>
  <parameter>
    <name>Since</name>
    <caption>Аудиты с</caption>
    <type>datetime</type>
    <expression>dateadd(-1 day to current_timestamp)</expression>
    <isExpression>true</isExpression>
  </parameter>
  <parameter>
    <name>DayStart</name>
    <caption>Начало суток аудита</caption>
    <type>time</type>
    <value>0.25</value>
  </parameter>
  <parameter>
    <name>Filter</name>
    <caption>Отбор аудитов</caption>
    <type>script</type>
    <descr>Условие SQL на аудиты (Main - таблица аудитов); пусто: все.</descr>
  </parameter>
</parameters>');

insert into tbStepType (id, name, paramsMetadataSource, paramsMetadata) values (5,
  'Очистка истории изменений', 1, '<parameters>
  <parameter>
    <name>UpTo</name>
    <caption>Удалить историю по</caption>
    <type>date</type>
    <expression>dateadd(-1 year to current_date)</expression>
    <isExpression>true</isExpression>
    <hidden>false</hidden>
    <required>true</required>
  </parameter>
</parameters>');

-- Writes into its log what each parameter reached the run with: the start
-- dialog asks every kind of parameter it knows from this type.
insert into tbStepType (id, name, paramsMetadataSource, paramsMetadata, descr) values (14100,
  'Отчёт о параметрах запуска', 1, '<parameters>
  <parameter>
    <name>Code</name>
    <caption>Код отчёта</caption>
    <group>Основные</group>
    <type>string</type>
    <value>rep</value>
    <hidden>false</hidden>
    <mask>&gt;cccccccccc</mask>
    <maxLength>10</maxLength>
    <descr>До десяти знаков, пишется заглавными буквами.</descr>
  </parameter>
  <parameter>
    <name>Folder</name>
    <caption>Папка</caption>
    <group>Основные</group>
    <type>folder</type>
    <value>Reports</value>
    <hidden>false</hidden>
  </parameter>
  <parameter>
    <name>Count</name>
    <caption>Количество</caption>
    <group>Основные</group>
    <type>integer</type>
    <value>3</value>
    <hidden>false</hidden>
    <minValue>1</minValue>
    <maxValue>100</maxValue>
  </parameter>
  <parameter>
    <name>Rate</name>
    <caption>Коэффициент</caption>
    <group>Основные</group>
    <type>double</type>
    <value>1.5</value>
    <hidden>false</hidden>
  </parameter>
  <parameter>
    <name>Day</name>
    <caption>День</caption>
    <group>Даты</group>
    <type>date</type>
    <expression>current_date</expression>
    <isExpression>true</isExpression>
    <hidden>false</hidden>
    <required>true</required>
  </parameter>
  <parameter>
    <name>Moment</name>
    <caption>Момент</caption>
    <group>Даты</group>
    <type>datetime</type>
    <hidden>false</hidden>
  </parameter>
  <parameter>
    <name>At</name>
    <caption>Время суток</caption>
    <group>Даты</group>
    <type>time</type>
    <value>0.375</value>
    <hidden>false</hidden>
  </parameter>
  <parameter>
    <name>Detailed</name>
    <caption>Подробно</caption>
    <group>Выбор</group>
    <type>checkbox</type>
    <value>1</value>
    <hidden>false</hidden>
  </parameter>
  <parameter>
    <name>Firm</name>
    <caption>Организация</caption>
    <group>Выбор</group>
    <type>modal</type>
    <value>1</value>
    <modalFI>fiFirm</modalFI>
    <modalField>name</modalField>
    <hidden>false</hidden>
    <required>true</required>
    <descr>Отчёт строится по одной организации.</descr>
  </parameter>
  <parameter>
    <name>Groups</name>
    <caption>Группы задач</caption>
    <group>Выбор</group>
    <type>sqllist</type>
    <modalFI>dmSync.fiStepGroup</modalFI>
    <modalField>name</modalField>
    <modalFilter>Main.isDeleted = 0</modalFilter>
    <hidden>false</hidden>
  </parameter>
  <parameter>
    <name>Channel</name>
    <caption>Канал</caption>
    <group>Выбор</group>
    <type>combobox</type>
    <value>2</value>
    <useID>true</useID>
    <hidden>false</hidden>
    <dataset>
      <item>
        <id>1</id>
        <value>Журнал</value>
      </item>
      <item>
        <id>2</id>
        <value>Почта</value>
      </item>
    </dataset>
  </parameter>
  <parameter>
    <name>Note</name>
    <caption>Примечание</caption>
    <type>memo</type>
    <hidden>false</hidden>
    <maxLength>200</maxLength>
  </parameter>
  <parameter>
    <name>Condition</name>
    <caption>Условие</caption>
    <type>script</type>
    <hidden>false</hidden>
  </parameter>
</parameters>', 'Пишет в лог значения, с которыми запущена.');

-- Exchange plans (tbExchangePlan, tbExchangeID: framework_card.sql): one
-- element per database table a plan carries, with the templates its records
-- and deletions are written by, and the plan's converters of outside data.
-- unloadOrderNumber runs 1..count within a plan: the triggers below number a
-- new row last and close the gap a deleted row leaves, and the cards' order
-- buttons move rows only within that range.
create table tbExchangePlanTable (
  id integer not null primary key,
  exchangePlan_id integer not null,
  table_id integer not null,
  caption varchar(250),
  isUnloaded smallint default 1 not null,
  isLoaded smallint default 1 not null,
  template blob sub_type text,
  deletionTemplate blob sub_type text,
  sqlFilter blob sub_type text,
  unloadOrderNumber integer,
  constraint fk_tbExchangePlanTable_plan foreign key (exchangePlan_id) references tbExchangePlan (id) on delete cascade,
  constraint fk_tbExchangePlanTable_table foreign key (table_id) references tbTable (id)
);
create unique index un_tbExchangePlanTable on tbExchangePlanTable (exchangePlan_id, table_id);

create table tbExchangePlanConverter (
  id integer not null primary key,
  exchangePlan_id integer not null,
  unloadOrderNumber integer,
  caption varchar(250),
  adoConnectionString varchar(2000),
  sql_query blob sub_type text,
  elementRoot varchar(250),
  xml blob sub_type text,
  constraint fk_tbExchangePlanConverter_plan foreign key (exchangePlan_id) references tbExchangePlan (id) on delete cascade
);

-- Deletions of synchronised records not yet sent: the bits of the plans
-- that still have to tell the other side.
create table tbSyncDeletion (
  id integer not null primary key,
  table_id integer not null,
  rec_id bigint not null,
  sync_unload bigint default 0 not null,
  deleted_at timestamp default current_timestamp not null
);
create index ix_tbSyncDeletion_table on tbSyncDeletion (table_id);

set term ^ ;

create trigger tbExchangePlanTable_order for tbExchangePlanTable active before insert position 10
as
begin
  new.unloadOrderNumber = (select count(*) from tbExchangePlanTable where exchangePlan_id = new.exchangePlan_id) + 1;
end^

create trigger tbExchangePlanTable_gap for tbExchangePlanTable active after delete position 10
as
begin
  update tbExchangePlanTable set unloadOrderNumber = unloadOrderNumber - 1
    where exchangePlan_id = old.exchangePlan_id and unloadOrderNumber > old.unloadOrderNumber;
end^

create trigger tbExchangePlanConverter_order for tbExchangePlanConverter active before insert position 10
as
begin
  new.unloadOrderNumber = (select count(*) from tbExchangePlanConverter
                           where exchangePlan_id = new.exchangePlan_id) + 1;
end^

create trigger tbExchangePlanConverter_gap for tbExchangePlanConverter active after delete position 10
as
begin
  update tbExchangePlanConverter set unloadOrderNumber = unloadOrderNumber - 1
    where exchangePlan_id = old.exchangePlan_id and unloadOrderNumber > old.unloadOrderNumber;
end^

set term ; ^

insert into tbTable (name, caption, tableType_id) values ('tbExchangePlanTable', 'Элементы планов обмена', 4);
insert into tbTable (name, caption, tableType_id) values ('tbExchangePlanConverter', 'Конвертеры планов обмена', 4);
insert into tbTable (name, caption, tableType_id) values ('tbSyncDeletion', 'Удаления для обмена', 4);

insert into tbStepType (id, name, paramsMetadataSource, paramsMetadata, descr) values (13,
  'Обмен данными по плану обмена', 1, '<parameters>
  <parameter>
    <name>exchangePlan</name>
    <caption>План обмена</caption>
    <type>modal</type>
    <hidden>false</hidden>
    <modalFI>fiExchangePlan</modalFI>
    <modalField>name</modalField>
    <required>true</required>
  </parameter>
  <parameter>
    <name>unloading</name>
    <caption>Выгрузка (1 - изменения, 2 - полная)</caption>
    <type>checkBox</type>
    <value>1</value>
    <hidden>false</hidden>
  </parameter>
  <parameter>
    <name>loading</name>
    <caption>Загрузка</caption>
    <type>checkBox</type>
    <value>0</value>
    <hidden>false</hidden>
  </parameter>
</parameters>', 'Пишет сообщение плана обмена в его папку исходящих файлов.');

-- ---- The outside world of the server's own services (simulated).
-- The SMTP servers the server's mail can reach: a message goes through only
-- with the port, encryption and, where the server has one, the account it
-- has.
create table tbSimSmtpServer (
  id integer not null primary key,
  host varchar(100) not null,
  port integer not null,
  ssl smallint default 0 not null,
  login varchar(100),
  password varchar(100)
);
-- What the SMTP servers took: the whole of what ever leaves the machine.
create table tbSimMailOutbox (
  id integer not null primary key,
  tm timestamp default current_timestamp not null,
  host varchar(100),
  senderMail varchar(200),
  senderName varchar(200),
  recipients varchar(1000),
  subject varchar(500),
  body blob sub_type text,
  isTest smallint default 0 not null,
  mailMessage_id integer
);
-- The SIM card of the server's own GSM modem: its balance, which every SMS
-- the modem sends lowers by the price of its parts.
create table tbSimServerModem (
  id integer not null primary key,
  balance numeric(15, 2) default 0 not null,
  smsPrice numeric(15, 2) default 2.5 not null
);

-- The state reports of the notification setting (1004): run every Period
-- minutes, it sends the reports whose delivery time fell within them.
insert into tbStepType (id, name, paramsMetadataSource, paramsMetadata) values (14600,
  'Отчёты о состоянии ТА', 1, '<parameters>
  <parameter>
    <name>Period</name>
    <caption>Период запуска, мин.</caption>
    <type>integer</type>
    <value>15</value>
    <hidden>false</hidden>
    <minValue>1</minValue>
    <maxValue>1440</maxValue>
  </parameter>
</parameters>');
-- Up to which moment the state reports went out, so that the timetable's
-- run and one started by hand never send a delivery time twice.
create table tbStateReportRun (
  id integer not null primary key,
  coveredTo timestamp
);

-- Since when the notifications of the notification setting (1004) tell
-- what happened: the e-mail (1) and the SMS (2) notifications of the
-- machines' events and the SMS of delivered audits (3).
create table tbEventNoticeRun (
  channel smallint not null primary key,
  since timestamp
);
-- What each of them told already (a row of the downtime log, 1, or of the
-- audits, 2; its beginning, 1, or its end, 2), so that nothing is told twice
-- however late the row was committed.
create table tbNoticeTold (
  source smallint not null,
  row_id integer not null,
  channel smallint not null,
  side smallint not null,
  told_dt timestamp not null,
  constraint pk_tbNoticeTold primary key (source, row_id, channel, side)
);
create index ix_tbNoticeTold_dt on tbNoticeTold (told_dt);
-- The SMS notifications of a machine's day, held to the setting's limit.
create table tbVmNoticeCount (
  vm_id integer not null,
  dt date not null,
  sent integer default 0 not null,
  constraint pk_tbVmNoticeCount primary key (vm_id, dt)
);

-- The planning work of the service plan, whose task menu lists these three
-- types: they ask nothing and work on the documents and machines as they
-- stand.
insert into tbStepType (id, name, paramsMetadataSource, paramsMetadata, descr) values (1002,
  'Закрытие путевых листов', 1, '<parameters/>',
  'Проведённые путевые листы в статусе "Запланирован", все поездки которых были до сегодняшнего дня, переводятся в статус "Выполнен" и перепроводятся.');
insert into tbStepType (id, name, paramsMetadataSource, paramsMetadata, descr) values (1003,
  'Пересчёт нехватки товаров в ТА', 1, '<parameters/>',
  'Нехватка ингредиентов и штучных товаров каждого автомата пересчитывается по последнему обслуживанию и остаткам ячеек.');
insert into tbStepType (id, name, paramsMetadataSource, paramsMetadata, descr) values (1004,
  'Просроченные сервисные заявки', 1, '<parameters/>',
  'В лог выводятся проведённые выездные заявки, плановое время которых прошло, а выезда не было; просроченные более чем на три дня - как ошибки.');
