-- The demo server's own work: the nightly backup, the SIM balances every
-- four hours of a working day, the reposting of last week on Mondays, the
-- copy to the network share that failed last night (tried again, then the
-- local backup took over) and an old history cleaning marked deleted.
-- The state columns tell what the last runs did; nextStart is worked out by
-- the server from the timetables when it starts.

insert into tbStepGroup (id, name) values (1, 'Обслуживание базы данных');
insert into tbStepGroup (id, name) values (2, 'Терминалы и SIM-карты');
insert into tbStepGroup (id, name) values (3, 'Документы');

insert into tbStep (id, name, stepGroup_id, stepType_id, params, timetable, descr, errorRepeatCount, errorPause,
                    lastStarted, start_user_id, lastFinished)
  values (1, 'Резервная копия базы данных', 1, 1, '<params>
  <parameter>
    <name>Folder</name>
    <value>Backup</value>
    <expression/>
    <isExpression>false</isExpression>
    <hidden>false</hidden>
  </parameter>
  <parameter>
    <name>Copies</name>
    <value>7</value>
    <expression/>
    <isExpression>false</isExpression>
    <hidden>true</hidden>
  </parameter>
</params>', '<timetable Startup="0" DayPeriod="day" Day="1" Week="" Month="" TimePeriod="time" Time="03:00" IntervalStep="60"/>',
          'Каждую ночь в 03:00; хранятся семь последних копий.', 1, 300,
          zxDemoAt(-1, time '03:00:00'), null, zxDemoAt(-1, time '03:01:12'));

insert into tbStep (id, name, stepGroup_id, stepType_id, params, timetable, descr, errorRepeatCount, errorPause,
                    lastStarted, lastFinished)
  values (2, 'Балансы SIM-карт', 2, 2, '<params>
  <parameter>
    <name>Profiles</name>
    <value>1
2</value>
    <expression/>
    <isExpression>false</isExpression>
    <hidden>false</hidden>
  </parameter>
</params>', '<timetable Startup="0" DayPeriod="week" Day="1" Week="1,2,3,4,5" Month="" TimePeriod="interval" Time="" IntervalStep="14400" IntervalBegin="08:00" IntervalEnd="20:00"/>',
          'По будним дням каждые 4 часа с 08:00 до 20:00.', 2, 60,
          zxDemoAt(-1, time '16:00:00'), zxDemoAt(-1, time '16:00:41'));

insert into tbStep (id, name, stepGroup_id, stepType_id, timetable, descr, lastStarted, lastFinished)
  values (3, 'Перепроведение документов за неделю', 3, 3,
          '<timetable Startup="0" DayPeriod="week" Day="1" Week="1" Month="" TimePeriod="time" Time="01:30" IntervalStep="60"/>',
          'По понедельникам: документы прошлой недели.',
          zxDemoAt(-7, time '01:30:00'), zxDemoAt(-7, time '01:42:05'));

-- The copy to the share fails: its folder lies outside the data folder.
-- Tried twice more, five minutes apart, then the local backup ran.
insert into tbStep (id, name, stepGroup_id, stepType_id, params, timetable, descr, errorRepeatCount, errorPause,
                    error_step_id, lastStarted, lastFinished, lastErrorDescr)
  values (4, 'Копия базы данных на сетевой диск', 1, 1, '<params>
  <parameter>
    <name>Folder</name>
    <value>/mnt/share/zx</value>
    <expression/>
    <isExpression>false</isExpression>
    <hidden>false</hidden>
  </parameter>
</params>', '<timetable Startup="0" DayPeriod="day" Day="1" Week="" Month="" TimePeriod="time" Time="02:00" IntervalStep="60"/>',
          'Копия на общий диск; при ошибке делается локальная копия.', 2, 300, 1,
          zxDemoAt(-1, time '02:10:00'), zxDemoAt(-1, time '02:10:02'),
          'Папка "/mnt/share/zx" лежит вне папки данных сервера.');

insert into tbStep (id, name, stepGroup_id, stepType_id, timetable, descr)
  values (5, 'Выгрузка аудитов для бухгалтерии', 2, 4,
          '<timetable Startup="1" DayPeriod="month" Day="1" Week="" Month="1,15" TimePeriod="time" Time="06:00" IntervalStep="60"/>',
          'Первого и пятнадцатого числа, и при каждом старте сервера.');

insert into tbStep (id, isDeleted, name, stepGroup_id, stepType_id, timetable, descr)
  values (6, 6, 'Очистка истории изменений (старая)', 1, 5,
          '<timetable Startup="0" DayPeriod="month" Day="1" Week="" Month="1" TimePeriod="time" Time="04:00" IntervalStep="60"/>',
          'Заменена ручной очисткой.');

-- The report of start parameters asks all of them, two groups already
-- chosen and the day worked out by the server; the same type started
-- quietly keeps every parameter hidden and only asks for confirmation.
insert into tbStep (id, name, stepGroup_id, stepType_id, params, timetable, descr, errorRepeatCount, errorPause)
  values (14100, 'Отчёт о параметрах', 3, 14100, '<params>
  <parameter>
    <name>Code</name>
    <value>DEMO</value>
    <expression/>
    <isExpression>false</isExpression>
    <hidden>false</hidden>
  </parameter>
  <parameter>
    <name>Day</name>
    <value/>
    <expression>current_date - 1</expression>
    <isExpression>true</isExpression>
    <hidden>false</hidden>
  </parameter>
  <parameter>
    <name>Groups</name>
    <value>1
2</value>
    <expression/>
    <isExpression>false</isExpression>
    <hidden>false</hidden>
  </parameter>
</params>', '<timetable Startup="0" Day="1" Week="" Month="" TimePeriod="time" Time="" IntervalStep="60"/>',
          'Запускается вручную: показывает, что получила задача.', 0, 30);

insert into tbStep (id, name, stepGroup_id, stepType_id, params, timetable, descr, errorRepeatCount, errorPause)
  values (14101, 'Отчёт о параметрах (без вопросов)', 3, 14100, '<params>
  <parameter>
    <name>Code</name>
    <value>QUIET</value>
    <expression/>
    <isExpression>false</isExpression>
    <hidden>true</hidden>
  </parameter>
  <parameter>
    <name>Firm</name>
    <value>2</value>
    <expression/>
    <isExpression>false</isExpression>
    <hidden>TRUE</hidden>
  </parameter>
</params>', '<timetable Startup="0" Day="1" Week="" Month="" TimePeriod="time" Time="" IntervalStep="60"/>',
          'Запускается вручную с параметрами по умолчанию.', 0, 30);

-- The exchange with the bookkeepers' accounting software: clients, goods,
-- units and firms are synchronised, and the plan "Бухгалтерия" writes them
-- into its folder of outgoing files (its folders are made in the data folder
-- with the demo). An old plan, only marked deleted, still holds the second
-- bit: a new plan takes the next free one.
update tbTable set isSynchronized = 1 where name in ('tbClient', 'tbNomenclature', 'tbOKEI', 'tbFirm');
update tbTable set caption = 'Единицы измерения' where name = 'tbOKEI' and caption is null;

update tbExchangePlan set inPath = 'Exchange/Бухгалтерия/In', outPath = 'Exchange/Бухгалтерия/Out', isMaster = 1,
  fileTemplate = '<v8msg:Message xmlns:v8msg="http://exchange.zorvix.ru/messages">' || ascii_char(13) ||
    '  <v8msg:Header>' || ascii_char(13) ||
    '    <v8msg:ExchangePlan>#ExchangePlan#</v8msg:ExchangePlan>' || ascii_char(13) ||
    '    <v8msg:To>#ToNode#</v8msg:To>' || ascii_char(13) ||
    '    <v8msg:From>#FromNode#</v8msg:From>' || ascii_char(13) ||
    '    <v8msg:MessageNo>#MessageNo#</v8msg:MessageNo>' || ascii_char(13) ||
    '    <v8msg:ReceivedNo>#ReceivedNo#</v8msg:ReceivedNo>' || ascii_char(13) ||
    '  </v8msg:Header>' || ascii_char(13) ||
    '  <v8msg:Body>' || ascii_char(13) ||
    '    #Message#' || ascii_char(13) ||
    '  </v8msg:Body></v8msg:Message>'
  where id = 1;

insert into tbExchangePlan (id, isDeleted, name, thisNode, remoteNode, mask, inPath, outPath)
  values (14400, 14400, 'Бухгалтерия (старая база)', 'ZX', 'BUH2019', 2, 'Exchange/Старая/In', 'Exchange/Старая/Out');

insert into tbExchangePlanTable (id, exchangePlan_id, table_id, caption, template, deletionTemplate)
  select 14400, 1, t.id, 'Организации', '<Firm>
  <Ref>#@id#</Ref>
  <Name>#name#</Name>
  <FullName>#fullName#</FullName>
  <INN>#inn#</INN>
  <KPP>#kpp#</KPP>
</Firm>', '<FirmDeleted><Ref>#@id#</Ref></FirmDeleted>' from tbTable t where t.name = 'tbFirm';
insert into tbExchangePlanTable (id, exchangePlan_id, table_id, caption, template, deletionTemplate)
  select 14401, 1, t.id, 'Единицы измерения', '<Unit>
  <Ref>#@id#</Ref>
  <Name>#name#</Name>
  <FullName>#fullName#</FullName>
  <Code>#code#</Code>
</Unit>', null from tbTable t where t.name = 'tbOKEI';
insert into tbExchangePlanTable (id, exchangePlan_id, table_id, caption, template, deletionTemplate)
  select 14402, 1, t.id, 'Контрагенты', '<Client>
  <Ref>#@id#</Ref>
  <DeletionMark>#isDeleted#</DeletionMark>
  <Parent>#@parent_id#</Parent>
  <IsFolder>#isFolder#</IsFolder>
  <Name>#name#</Name>
  <FullName>#fullName#</FullName>
  <INN>#inn#</INN>
  <KPP>#kpp#</KPP>
</Client>', '<ClientDeleted><Ref>#@id#</Ref></ClientDeleted>' from tbTable t where t.name = 'tbClient';
insert into tbExchangePlanTable (id, exchangePlan_id, table_id, caption, template, deletionTemplate, sqlFilter)
  select 14403, 1, t.id, 'Номенклатура', '<Item>
  <Ref>#@id#</Ref>
  <Parent>#@parent_id#</Parent>
  <IsFolder>#isFolder#</IsFolder>
  <Name>#name#</Name>
  <Article>#marking#</Article>
  <Unit>#@base_okei_id#</Unit>
</Item>', null, 'isDeleted = 0' from tbTable t where t.name = 'tbNomenclature';

insert into tbExchangePlanConverter (id, exchangePlan_id, caption, adoConnectionString, sql_query, elementRoot)
  values (14400, 1, 'Оплаты из банка', 'Provider=MSDASQL;DSN=bank', 'select * from payments', 'Payment');
-- The sales department's CRM keeps its own clients: a converter reads them
-- over ODBC into a message of the plan, with the CRM's codes as identifiers.
insert into tbExchangePlanConverter (id, exchangePlan_id, caption, adoConnectionString, sql_query, elementRoot, xml)
  values (14500, 1, 'Клиенты из CRM', 'DRIVER=SQLite3;Database=/srv/crm/crm.sqlite',
  'select code, name, inn, kpp, region from clients where active = 1 order by code', 'Client', '<root>
  <f>
    <id>1</id>
    <export>1</export>
    <node>Ref</node>
  </f>
  <f>
    <id>2</id>
    <export>1</export>
    <node>Name</node>
  </f>
  <f>
    <id>3</id>
    <export>1</export>
    <node>INN</node>
  </f>
  <f>
    <id>4</id>
    <export>1</export>
    <node>KPP</node>
  </f>
  <f>
    <id>5</id>
    <export>0</export>
    <node>region</node>
  </f>
</root>');

-- ---- The server's mail and modem. Two SMTP servers of the outside world:
-- the provider's, with SSL and an account, which the server sends through,
-- and the office relay without either, its backup. The server's modem holds
-- an MTS card asked for its balance once a day.
insert into tbSimSmtpServer (id, host, port, ssl, login, password)
  values (14600, 'smtp.zorvix-demo.ru', 465, 1, 'robot@zorvix-demo.ru', 'Robot2026');
insert into tbSimSmtpServer (id, host, port, ssl, login, password)
  values (14601, 'mail.vending-office.ru', 25, 0, null, null);
insert into tbConst (constType, constValue) values (1005, '<root>
  <host>smtp.zorvix-demo.ru</host>
  <port>465</port>
  <ssl>1</ssl>
  <login>robot@zorvix-demo.ru</login>
  <password>542C446FA897D27C88</password>
  <mail>robot@zorvix-demo.ru</mail>
  <senderName>&#xC7;&#xEE;&#xF0;&#xE2;&#xE8;&#xEA;&#xF1;, &#xEE;&#xEF;&#xEE;&#xE2;&#xE5;&#xF9;&#xE5;&#xED;&#xE8;&#xFF;</senderName>
  <host2>mail.vending-office.ru</host2>
  <port2>25</port2>
  <ssl2>0</ssl2>
  <login2></login2>
  <password2></password2>
  <mail2>office@vending-office.ru</mail2>
  <senderName2></senderName2>
</root>');
insert into tbSimServerModem (id, balance, smsPrice) values (14600, 123.45, 2.5);
insert into tbConst (constType, constValue) values (1007, '<root>
  <profile_id>1</profile_id>
  <period>24</period>
  <last_request></last_request>
  <balance></balance>
  <balance_text></balance_text>
</root>');
-- The state reports go out every quarter of an hour of the day, as 1004
-- sets them (nothing is due until a report has recipients and times).
insert into tbStep (id, name, stepGroup_id, stepType_id, params, timetable, descr)
  values (14600, 'Отчёты о состоянии ТА', 2, 14600, '<params>
  <parameter>
    <name>Period</name>
    <value>15</value>
    <expression/>
    <isExpression>false</isExpression>
    <hidden>false</hidden>
  </parameter>
</params>', '<timetable Startup="0" DayPeriod="day" Day="1" Week="" Month="" TimePeriod="interval" Time="" IntervalStep="900" IntervalBegin="00:00" IntervalEnd="23:59"/>',
          'Каждые 15 минут: отчёты, время доставки которых пришлось на эти минуты.');
-- The office hears of its machines' errors by mail, and the operators by
-- SMS, never at night; an operator learns by SMS that the audit he took
-- has reached the office.
insert into tbConst (constType, constValue) values (1004, '<root>
  <mail_notification>
    <send_to_operator>True</send_to_operator>
    <send_to_coordinator>False</send_to_coordinator>
    <send_on_disconnection>True</send_on_disconnection>
    <send_on_normal_state>True</send_on_normal_state>
    <subject>#EVENT_TYPE#: #POINT#</subject>
    <message>#EVENT_DATE_TIME# #MODEL# #SERIAL_NUMBER# (#POINT#, #LOCATION#): #VM_STATE#</message>
    <forbidden_interval_workday_1>  :  -  :  </forbidden_interval_workday_1>
    <forbidden_interval_workday_2>  :  -  :  </forbidden_interval_workday_2>
    <forbidden_interval_holiday_1>  :  -  :  </forbidden_interval_holiday_1>
    <forbidden_interval_holiday_2>  :  -  :  </forbidden_interval_holiday_2>
  </mail_notification>
  <sms_notification>
    <send_to_operator>True</send_to_operator>
    <send_to_coordinator>False</send_to_coordinator>
    <send_on_disconnection>True</send_on_disconnection>
    <send_on_normal_state>False</send_on_normal_state>
    <limit>5</limit>
    <message>#EVENT_TIME# #POINT#: #VM_STATE#</message>
    <forbidden_interval_workday_1>22:00-07:00</forbidden_interval_workday_1>
    <forbidden_interval_workday_2>  :  -  :  </forbidden_interval_workday_2>
    <forbidden_interval_holiday_1>21:00-09:00</forbidden_interval_holiday_1>
    <forbidden_interval_holiday_2>  :  -  :  </forbidden_interval_holiday_2>
  </sms_notification>
  <mail_report>
    <send_to_operator>False</send_to_operator>
    <send_to_coordinator>False</send_to_coordinator>
    <subject>Состояние ТА</subject>
    <vm_descr>#POINT#, #MODEL# #SERIAL_NUMBER#: #VM_STATE_TIME#</vm_descr>
    <workday_timetable>08:00
</workday_timetable>
    <holiday_timetable></holiday_timetable>
  </mail_report>
  <sms_report>
    <send_to_operator>False</send_to_operator>
    <send_to_coordinator>False</send_to_coordinator>
    <sms_count_limit>3</sms_count_limit>
    <vm_descr>#POINT#: #VM_STATE#</vm_descr>
    <workday_timetable></workday_timetable>
    <holiday_timetable></holiday_timetable>
  </sms_report>
  <criteria>
    <disconnection_delay>60</disconnection_delay>
    <no_change_is_error>True</no_change_is_error>
  </criteria>
  <audit_delivery>
    <send_sms>True</send_sms>
    <max_delay>20</max_delay>
    <message>#AUDIT_TYPE# №#AUDIT_NO# от #AUDIT_TM# - #MODEL# #SERIAL_NUMBER#</message>
  </audit_delivery>
</root>');

-- The operators write to the provider's support desk ("Bug Tracker").
insert into tbRoleGUIObject (role_id, guiObject_id, canView, canInsert, canEdit, canDelete, canMarkAsDeleted, canDoActions)
  select r.id, g.id, 1, 1, 1, 0, 0, 1 from tbRole r, tbGUIObject g
  where r.name = 'Оператор' and g.objectType = 2 and g.name = 'BugTracker'
    and not exists (select 1 from tbRoleGUIObject x where x.role_id = r.id and x.guiObject_id = g.id);

-- The service plan's tasks, started from its task menu; an old copy of the
-- closing, marked deleted, and a task of another type stay out of the menu.
insert into tbStep (id, name, stepGroup_id, stepType_id, descr)
  values (15200, 'Закрытие путевых листов', 3, 1002, 'Запускается диспетчером из плана-графика обслуживания.');
insert into tbStep (id, name, stepGroup_id, stepType_id, descr)
  values (15201, 'Пересчёт нехватки товаров', 3, 1003, 'После загрузки аудитов и обслуживаний.');
insert into tbStep (id, name, stepGroup_id, stepType_id, descr)
  values (15202, 'Просроченные выезды', 3, 1004, 'Утренняя проверка сервисных заявок.');
insert into tbStep (id, isDeleted, name, stepGroup_id, stepType_id, descr)
  values (15203, 15203, 'Закрытие путевых листов (старое)', 3, 1002, 'Заменено новой задачей.');
insert into tbStep (id, name, stepGroup_id, stepType_id, descr)
  values (15204, 'Очистка истории изменений', 1, 5, 'Запускается вручную.');
