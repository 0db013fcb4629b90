-- The terminals' side of the fleet. Terminals 309 to 312 join
-- terminals 301 to 308 of machines.sql without machines of their own, so
-- that the list shows every kind of device the card deals with:
--   309 hardware 2.0, software 3.9, updates off, a QR display, two sensors
--   310 hardware 2.1, software 3.15 forced, a Nuova Simonelli controller,
--       a sensor and two temperature probes on its own ports
--   311 hardware 1.5, software 3.100, a payment module "3.00" (not a
--       Bianchi Control board, whose version is "3.0" exactly), no SIM card
--   312 hardware 2.1, software 3.9, a parcel locker
-- Each terminal but the spare 307 has a month of events of every group,
-- drawn from a fixed seed; a terminal off line reports nothing after it
-- dropped.

update tbTable set caption = 'Терминалы', tableType_id = 1 where name = 'tbTerminal';
update tbTable set caption = 'События терминалов' where name = 'tbTerminalLog';
update tbTable set caption = 'Типы событий' where name = 'tbEvent';

-- The operators see the terminals and their events, but not the terminals'
-- own service messages: no role is given the complete log.
insert into tbGUIObject (objectType, name, caption) select 4, 'COMPLETE_TERMINAL_LOG', 'Полный лог событий терминалов'
  from rdb$database where not exists (select 1 from tbGUIObject where objectType = 4 and name = 'COMPLETE_TERMINAL_LOG');
insert into tbGUIObject (objectType, name, caption, iconID) select 3, 'Terminal', 'Терминалы', 1 from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 3 and name = 'Terminal');
insert into tbGUIObject (objectType, name, caption, iconID, parent_id)
  select 3, 'TerminalCard', 'Терминал ...', 2, id from tbGUIObject where objectType = 3 and name = 'Terminal'
    and not exists (select 1 from tbGUIObject where objectType = 3 and name = 'TerminalCard');
insert into tbGUIObject (objectType, name, caption, iconID) select 3, 'TerminalLog', 'События терминалов', 1
  from rdb$database where not exists (select 1 from tbGUIObject where objectType = 3 and name = 'TerminalLog');
insert into tbRoleGUIObject (role_id, guiObject_id, canView, canInsert, canEdit, canDelete, canMarkAsDeleted, canDoActions)
  select r.id, g.id, 1, 0, 0, 0, 0, 0 from tbRole r, tbGUIObject g
  where r.name = 'Оператор' and g.objectType = 3 and g.name in ('Terminal', 'TerminalCard', 'TerminalLog')
    and not exists (select 1 from tbRoleGUIObject x where x.role_id = r.id and x.guiObject_id = g.id);

insert into tbEvent (id, name) values (1, 'Служебное сообщение терминала');
insert into tbEvent (id, name) values (2, 'Запуск терминала');
insert into tbEvent (id, name) values (3, 'Обновление ПО терминала');
insert into tbEvent (id, name) values (4, 'Изменение настроек терминала');
insert into tbEvent (id, name) values (31, 'Открыта дверь ТА');
insert into tbEvent (id, name) values (32, 'Питание терминала отключено');
insert into tbEvent (id, name) values (33, 'Питание терминала восстановлено');
insert into tbEvent (id, name) values (44, 'Изменение состояния ТА');
insert into tbEvent (id, name) values (45, 'Продажа по QR-коду');
insert into tbEvent (id, name) values (46, 'Возврат денег покупателю');
insert into tbEvent (id, name) values (47, 'Отмена продажи');
insert into tbEvent (id, name) values (51, 'Ошибка ТА');
insert into tbEvent (id, name) values (52, 'ТА в рабочем состоянии');
insert into tbEvent (id, name) values (53, 'Ошибка платёжной системы');
insert into tbEvent (id, name) values (54, 'Диагностика терминала');
insert into tbEvent (id, name) values (61, 'Продажа за наличные');
insert into tbEvent (id, name) values (62, 'Бесплатная продажа');
insert into tbEvent (id, name) values (63, 'Продажа по банковской карте');
insert into tbEvent (id, name) values (65, 'Продажа по идентификационной карте');
insert into tbEvent (id, name) values (66, 'Тестовая продажа');
insert into tbEvent (id, name) values (67, 'Выдача сдачи');
insert into tbEvent (id, name) values (70, 'Продажа в постамате');
insert into tbEvent (id, name) values (71, 'Выдача заказа из постамата');
insert into tbEvent (id, name) values (72, 'Визит оператора');
insert into tbEvent (id, name) values (73, 'Загрузка товара');
insert into tbEvent (id, name) values (74, 'Инкассация');
insert into tbEvent (id, name) values (87, 'Температура вне допустимых пределов');
insert into tbEvent (id, name) values (88, 'Удар по корпусу ТА');
insert into tbEvent (id, name) values (101, 'Соединение с сервером установлено');
insert into tbEvent (id, name) values (102, 'Соединение с сервером разорвано');
insert into tbEvent (id, name) values (103, 'Соединение с сервером восстановлено');

insert into tbCreditSource (id, name) values (1, 'Монеты');
insert into tbCreditSource (id, name) values (2, 'Купюры');
insert into tbCreditSource (id, name) values (3, 'Банковская карта');
insert into tbCreditSource (id, name) values (4, 'Идентификационная карта');
insert into tbCreditSource (id, name) values (5, 'QR-код');

insert into tbCardProject (id, name) values (1, 'Сотрудники бизнес-центра');
insert into tbCardProject (id, name) values (2, 'Студенческие карты');
insert into tbCardReaderModel (id, name) values (1, 'Ingenico IUC150B');
insert into tbCardReaderModel (id, name) values (2, 'PAX IM30');
insert into tbExtPaymentSystem (id, name) values (1, 'Vendista');
insert into tbExtPaymentSystem (id, name) values (2, 'Сбербанк QR');

insert into tbAccelerometerStg (id, name, sensitivity, min_log_period, delay, isDefault)
  values (1, 'Обычная чувствительность', 10, 60, 600, 1);
insert into tbAccelerometerStg (id, name, sensitivity, min_log_period, delay, isDefault)
  values (2, 'Высокая чувствительность', 18, 30, 65535, 0);
insert into tbAccelerometerStg (id, name, sensitivity, min_log_period, delay, isDefault)
  values (3, 'Без контроля ударов', 0, 300, 0, 0);
insert into tbAccelerometerStg (id, name, sensitivity, min_log_period, delay, isDefault)
  values (4, 'Склад, ночной режим', 5, 120, 2400, 0);
insert into tbThermodeSettings (id, name, log_period, temp_max, temp_min, temp_hysteresis, delay, isDefault)
  values (1, 'Холодильник снеков', 600, 8, 2, 0.5, 1800, 1);
insert into tbThermodeSettings (id, name, log_period, temp_max, temp_min, temp_hysteresis, delay, isDefault)
  values (2, 'Помещение', 1800, 35, 10, 1, 65535, 0);
insert into tbThermodeSettings (id, name, log_period, temp_max, temp_min, temp_hysteresis, delay, isDefault)
  values (3, 'Без записи журнала', 0, 12, 0, 1, 0, 0);
insert into tbThermodeSettings (id, name, log_period, temp_max, temp_min, temp_hysteresis, delay, isDefault)
  values (4, 'Бойлер кофемашины', 900, 95, 80, 2, 420, 0);


insert into tbSimCard (id, phone, iccid, simProfile_id, balance, balance_tm, balance_reply)
  values (407, '+79001110309', '89701010000000003094', 1, 212.00, dateadd(-6 hour to zxDemoNow()), 'Баланс 212.00 р.');
insert into tbSimCard (id, phone, iccid, simProfile_id, balance, balance_tm, balance_reply)
  values (408, '+79261110310', '89701020000000003102', 2, 55.10, dateadd(-1 day to zxDemoNow()), 'Баланс: 55,10 р.');
insert into tbSimCard (id, phone, iccid, simProfile_id)
  values (409, '+79001110312', '89701010000000003128', 4);

-- Where the terminals find the application server, and the key their
-- configuration SMS are signed with.
insert into tbConst (constType, constValue)
  values (1001, '<?xml version="1.0" encoding="UTF-8"?><root><host>zx.example.org</host><port>8001</port></root>');
insert into tbConst (constType, constValue) values (1002, '12345');
-- The operators' GPRS settings: two need a login, one names its own DNS.
update tbSimProfile set gprsAccessPoint = 'internet.mts.ru', gprsUserName = 'mts', gprsPassword = 'mts',
    balance_sms_text = null where id = 1;
update tbSimProfile set gprsAccessPoint = 'internet', gprsDNS1 = '8.8.8.8', gprsDNS2 = '8.8.4.4' where id = 2;
update tbSimProfile set gprsAccessPoint = 'internet.beeline.ru', gprsUserName = 'beeline', gprsPassword = 'beeline',
    balance_sms_text = 'Баланс' where id = 3;
update tbSimProfile set gprsAccessPoint = 'vending.corp' where id = 4;
update tbSimCard set pin = '0000', puk = '12345678', ins_dt = dateadd(-400 day to zxDemoNow()) where id < 410;
update tbSimCard set note = 'Корпоративный тариф, баланс не запрашивается.' where simProfile_id = 4;
-- The operators look at the SIM cards and profiles; configuring a terminal
-- by SMS is the administrator's.
insert into tbGUIObject (objectType, name, caption) select 4, 'CONFIG_SMS', 'Отправка SMS с параметрами подключения'
  from rdb$database where not exists (select 1 from tbGUIObject where objectType = 4 and name = 'CONFIG_SMS');
insert into tbGUIObject (objectType, name, caption, iconID) select 3, 'SIMCard', 'SIM-карты', 6 from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 3 and name = 'SIMCard');
insert into tbGUIObject (objectType, name, caption, iconID, parent_id)
  select 3, 'SIMCardCard', 'SIM-карта ...', 6, id from tbGUIObject where objectType = 3 and name = 'SIMCard'
    and not exists (select 1 from tbGUIObject where objectType = 3 and name = 'SIMCardCard');
insert into tbGUIObject (objectType, name, caption) select 3, 'SimProfile', 'Профили соединений' from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 3 and name = 'SimProfile');
insert into tbRoleGUIObject (role_id, guiObject_id, canView, canInsert, canEdit, canDelete, canMarkAsDeleted, canDoActions)
  select r.id, g.id, 1, 0, 0, 0, 0, 0 from tbRole r, tbGUIObject g
  where r.name = 'Оператор' and g.objectType = 3 and g.name in ('SIMCard', 'SIMCardCard', 'SimProfile')
    and not exists (select 1 from tbRoleGUIObject x where x.role_id = r.id and x.guiObject_id = g.id);
-- A spare card on the shelf, in no terminal.
insert into tbSimCard (id, phone, iccid, simProfile_id, pin, puk, note)
  values (410, '+79001110399', '89701010000000003995', 1, '1234', '87654321', 'Резерв, лежит в офисе.');

-- The boards and settings of the machine terminals.
update tbTerminal set protocolType = 1, vmDetDelay = 5, ins_dt = dateadd(-400 day to zxDemoNow()),
    bc_connection_tm = dateadd(-26 hour to zxDemoNow()), forcedSerialNumber = 'KM-1907-0031',
    extPaymentSystem_id = 1, note = 'Антенна вынесена на крышу автомата.'
  where id = 301;
update tbTerminal set protocolType = 2, vmDetDelay = 10, ins_dt = dateadd(-380 day to zxDemoNow()),
    bc_connection_tm = dateadd(-3 day to zxDemoNow()), pm_cardReaderModel_id = 1, cashless1_bank_id = 3
  where id = 302;
update tbTerminal set protocolType = 0, vmDetDelay = 0, ins_dt = dateadd(-300 day to zxDemoNow()) where id = 303;
update tbTerminal set protocolType = 16, vmDetDelay = 3, ins_dt = dateadd(-200 day to zxDemoNow()),
    qr_mdb_address = 16, qr_firmware_version = '1.4', preffered_qr_sw_version = '0',
    qr_connection_tm = dateadd(-12 hour to zxDemoNow())
  where id = 304;
update tbTerminal set ins_dt = dateadd(-150 day to zxDemoNow()) where id = 305;
update tbTerminal set protocolType = 4, ins_dt = dateadd(-500 day to zxDemoNow()) where id = 306;
update tbTerminal set ins_dt = dateadd(-30 day to zxDemoNow()) where id in (307, 308);

insert into tbTerminal (id, name, imei, hardware_version, software_version, preffered_sw_version, isConnected,
    connection_tm, simCard_id, gsm_signal, gsm_rxQual, gsm_echo_interval, ins_dt, protocolType, vmDetDelay,
    qr_mdb_address, qr_hardware_version, qr_firmware_version, preffered_qr_sw_version, qr_connection_tm,
    at1_gpio_no, at1_hardware_version, at1_firmware_version, at1_location, at1_accelerometerStg_id,
    at1_thermodeSettings_id, at1_temperature, at1_temperature_dt,
    at2_gpio_no, at2_hardware_version, at2_firmware_version, at2_location, at2_accelerometerStg_id,
    at2_thermodeSettings_id, at2_temperature, at2_temperature_dt, latitude, longitude)
  values (309, 'Терминал 309', '356938035643094', '2.0', '3.9', null, 1,
    dateadd(-5 hour to zxDemoNow()), 407, -64, 0, 1, dateadd(-90 day to zxDemoNow()), 8, 5,
    32, '1.1', '1.2', '1.3', dateadd(-5 hour to zxDemoNow()),
    3, '1.0', '1.7', 'Дверь', 2, null, 21.5, dateadd(-10 minute to zxDemoNow()),
    4, '1.0', '1.7', 'Холодильная камера', 1, 1, 5.5, dateadd(-10 minute to zxDemoNow()),
    55.751244, 37.618423);
insert into tbTerminal (id, name, imei, hardware_version, software_version, preffered_sw_version, isConnected,
    connection_tm, disconnection_tm, simCard_id, gsm_signal, gsm_rxQual, gsm_echo_interval, ins_dt, protocolType,
    vmDetDelay, ns_gpio_no, ns_hardware_version, ns_firmware_version, ns_connection_tm, ns_vm_serialNumber,
    at1_gpio_no, at1_hardware_version, at1_firmware_version, at1_location, at1_thermodeSettings_id,
    at1_temperature, at1_temperature_dt, note)
  values (310, 'Терминал 310', '356938035643102', '2.1', '3.15', '3.15', 1,
    dateadd(-30 hour to zxDemoNow()), dateadd(-31 hour to zxDemoNow()), 408, -77, 1, 2,
    dateadd(-60 day to zxDemoNow()), 0, 7, 2, '2.0', '2.11', dateadd(-30 hour to zxDemoNow()), 'NS-88120',
    5, '1.1', '1.9', 'Бойлер', 2, 31.0, dateadd(-25 minute to zxDemoNow()),
    'Кофемашина Nuova Simonelli, ждёт установки на точку.');
insert into tbTerminal (id, name, imei, hardware_version, software_version, preffered_sw_version,
    bc_hardware_version, bc_firmware_version, preffered_pm_sw_version, preffered_bc_sw_version, isConnected,
    connection_tm, gsm_signal, gsm_rxQual, gsm_echo_interval, ins_dt, bianchi_control_gpio_no, bc_connection_tm,
    cardProject_id)
  values (311, 'Терминал 311', '356938035643110', '1.5', '3.100', null, '3.00', '6.02', '6.10', '0', 1,
    dateadd(-2 hour to zxDemoNow()), -85, 4, 5, dateadd(-45 day to zxDemoNow()), 1,
    dateadd(-2 hour to zxDemoNow()), 1);
insert into tbTerminal (id, name, imei, hardware_version, software_version, preffered_sw_version, isConnected,
    connection_tm, simCard_id, gsm_signal, gsm_rxQual, gsm_echo_interval, ins_dt, cellvm_gpio_no,
    cellvm_hardware_version, cellvm_firmware_version, cellvm_connection_tm, cellvm_channel_cnt, cellvm_channel_mask,
    preffered_cellvm_sw_version)
  values (312, 'Терминал 312', '356938035643128', '2.1', '3.9', '3.15', 1,
    dateadd(-8 hour to zxDemoNow()), 409, -70, 0, 1, dateadd(-20 day to zxDemoNow()), 1,
    '10.0', '1.2', dateadd(-8 hour to zxDemoNow()), 2, 'FFFF1FFE070000', '0');

insert into tbThermode (id, terminal_id, thermode_no, thermode_location, thermodeSettings_id, temperature)
  values (1, 310, 1, 'Холодильник молока', 1, 4.0);
insert into tbThermode (id, terminal_id, thermode_no, thermode_location, thermodeSettings_id, temperature)
  values (2, 310, 2, 'Зал', 2, 22.5);
insert into tbThermode (id, terminal_id, thermode_no, thermode_location, thermodeSettings_id, temperature)
  values (3, 301, 1, 'Внутри автомата', 2, 24.0);

-- A month of measured temperatures, every hour, for terminal 309 (its
-- own sensors 1 and 2, the second without a port row) and terminal 310 (its
-- port sensors 1 and 2 and an unlisted sensor 12). Terminal 309 was off for
-- six hours ten days ago, terminal 310 for a whole day twenty days ago; the
-- snack fridge once warmed past its limit.
set term ^ ;
execute block
as
  declare r bigint = 7091;
  declare t integer;
  declare s integer;
  declare k integer;
  declare dt timestamp;
  declare base numeric(6, 1);
  declare v numeric(6, 1);
  declare start_dt timestamp;
begin
  start_dt = dateadd(-30 day to cast(zxDemoDay(0) as timestamp));
  for select 309, 1 from rdb$database union all select 309, 2 from rdb$database
      union all select 310, 1 from rdb$database union all select 310, 2 from rdb$database
      union all select 310, 12 from rdb$database
      into :t, :s do
  begin
    base = case when t = 309 and s = 1 then 21 when t = 309 and s = 2 then 5 when t = 310 and s = 1 then 4
                when t = 310 and s = 2 then 22 else 44 end;
    k = 0;
    while (k < 30 * 24) do
    begin
      r = mod(r * 1103515245 + 12345, 2147483648);
      dt = dateadd(k hour to start_dt);
      if (not ((t = 309 and k >= 20 * 24 + 3 and k < 20 * 24 + 9)
               or (t = 310 and k >= 10 * 24 and k < 11 * 24))) then
      begin
        v = base + mod(r / 65536, 31) / 10.0 - 1.5;
        if (t = 309 and s = 2 and k >= 14 * 24 + 10 and k < 14 * 24 + 16) then
          v = 9 + (k - 14 * 24 - 10) / 2.0;
        insert into tbThermodeLog (terminal_id, event_dt, thermode_no, temperature) values (:t, :dt, :s, :v);
      end
      k = k + 1;
    end
  end
end^
set term ; ^

-- Audits the terminals delivered.
insert into tbVMAudit (id, vm_id, terminal_id, audit_dt, prgName, auditReason_id, delivery_dt)
  values (1, 31, 301, dateadd(-2 day to zxDemoNow()), 'Total Counters', 1, dateadd(-2 day to zxDemoNow()) + 0.001);
insert into tbVMAudit (id, vm_id, terminal_id, audit_dt, prgName, auditReason_id, delivery_dt)
  values (2, 31, 301, dateadd(-1 day to zxDemoNow()), 'Total Counters', 3, dateadd(-1 day to zxDemoNow()) + 0.001);
insert into tbVMAudit (id, vm_id, terminal_id, audit_dt, prgName, auditReason_id, delivery_dt)
  values (3, 32, 302, dateadd(-5 hour to zxDemoNow()), 'List 1', 2, dateadd(-5 hour to zxDemoNow()) + 0.002);
insert into tbVMAudit (id, vm_id, terminal_id, audit_dt, prgName, auditReason_id, delivery_dt)
  values (4, 33, 303, dateadd(-8 day to zxDemoNow()), 'List 1', 1, null);

-- A month of events. The generator's state r alone decides kind, time and
-- content, so the database is the same wherever it is made (but for the
-- times, which count back from its making). The first thirty events of a
-- terminal go through every kind once, the machine state both with and
-- without a text; the rest are drawn with the weights of a working fleet.
set term ^ ;
execute block
as
  declare r bigint = 20260;
  declare t integer;
  declare vm integer;
  declare pt integer;
  declare last_dt timestamp;
  declare connected smallint;
  declare d integer;
  declare k integer;
  declare cnt integer;
  declare n integer;
  declare ev integer;
  declare dt timestamp;
  declare descr varchar(1000);
  declare place varchar(100);
  declare ev_vm integer;
  declare cell varchar(20);
  declare goods integer;
  declare amount numeric(15, 2);
  declare credit integer;
  declare project integer;
  declare card varchar(50);
begin
  for select t.id, t.isConnected,
        iif(t.isConnected = 0 and t.disconnection_tm is not null, t.disconnection_tm, zxDemoNow()),
        (select first 1 v.id from tbVM v where v.terminal_id = t.id and v.isDeleted = 0 order by v.id),
        (select first 1 v.point_id from tbVM v where v.terminal_id = t.id and v.isDeleted = 0 order by v.id)
      from tbTerminal t where t.id <> 307 order by t.id
      into :t, :connected, :last_dt, :vm, :pt do
  begin
    n = 0;
    d = 29;
    while (d >= 0) do
    begin
      r = mod(r * 1103515245 + 12345, 2147483648);
      cnt = 5 + mod(r, 6);
      k = 0;
      while (k < cnt) do
      begin
        r = mod(r * 1103515245 + 12345, 2147483648);
        if (n < 30) then
          ev = case n
      when 0 then 1
      when 1 then 2
      when 2 then 3
      when 3 then 4
      when 4 then 31
      when 5 then 32
      when 6 then 33
      when 7 then 44
      when 8 then 44
      when 9 then 101
      when 10 then 102
      when 11 then 103
      when 12 then 61
      when 13 then 63
      when 14 then 62
      when 15 then 65
      when 16 then 45
      when 17 then 46
      when 18 then 47
      when 19 then 53
      when 20 then 54
      when 21 then 66
      when 22 then 67
      when 23 then 87
      when 24 then 70
      when 25 then 71
      when 26 then 88
      when 27 then 72
      when 28 then 73
      when 29 then 74
          end;
        else
          ev = case mod(r / 7, 45)
      when 0 then 61
      when 1 then 61
      when 2 then 61
      when 3 then 61
      when 4 then 61
      when 5 then 61
      when 6 then 63
      when 7 then 63
      when 8 then 63
      when 9 then 63
      when 10 then 62
      when 11 then 65
      when 12 then 65
      when 13 then 45
      when 14 then 46
      when 15 then 47
      when 16 then 66
      when 17 then 70
      when 18 then 67
      when 19 then 71
      when 20 then 44
      when 21 then 44
      when 22 then 44
      when 23 then 44
      when 24 then 44
      when 25 then 44
      when 26 then 44
      when 27 then 101
      when 28 then 102
      when 29 then 103
      when 30 then 101
      when 31 then 32
      when 32 then 33
      when 33 then 31
      when 34 then 72
      when 35 then 73
      when 36 then 74
      when 37 then 2
      when 38 then 3
      when 39 then 4
      when 40 then 53
      when 41 then 87
      when 42 then 88
      when 43 then 1
      when 44 then 54
          end;
        dt = dateadd(-(d * 86400 + mod(r / 3, 86400) + 60) second to last_dt);
        descr = null;
        place = null;
        ev_vm = null;
        cell = null;
        goods = null;
        amount = null;
        credit = null;
        project = null;
        card = null;
        if (ev = 44) then
        begin
          ev_vm = vm;
          -- the first of the month has a text, the second none
          if (n = 7 or (n <> 8 and mod(r, 3) = 0)) then
            descr = case mod(r / 11, 3) when 0 then 'Ошибка мотора 14' when 1 then 'Нет стаканчиков'
              else 'Ошибка купюроприёмника' || ascii_char(10) || 'Код E-12: купюра застряла в тракте' || ascii_char(10)
                || 'Приём наличных остановлен до вскрытия' end;
          place = 'vm';
        end
        else if (ev in (61, 63, 62, 65, 45, 46, 47, 66, 70, 67, 71)) then
        begin
          -- a sale before the terminal knew its machine has none
          if (mod(r / 5, 8) <> 0) then ev_vm = vm;
          cell = cast(1 + mod(r / 13, 24) as varchar(20));
          goods = case mod(r / 17, 7) when 0 then 10 when 1 then 11 when 2 then 12 when 3 then 13
            when 4 then 14 when 5 then 15 else 17 end;
          amount = iif(ev in (62, 66), 0, 40 + 5 * mod(r / 19, 20));
          credit = case when ev = 63 then 3 when ev = 65 then 4 when ev = 45 then 5
            when mod(r, 2) = 0 then 1 else 2 end;
          if (ev = 65) then
          begin
            project = 1 + mod(r / 23, 2);
            card = '7700' || lpad(cast(mod(r / 29, 100000) as varchar(10)), 6, '0');
          end
          place = 'mdb';
        end
        else if (ev in (31, 72, 73, 74)) then
        begin
          ev_vm = vm;
          if (ev = 72) then
          begin
            project = 1;
            card = '9900' || lpad(cast(mod(r / 31, 1000) as varchar(10)), 6, '0');
          end
          place = 'gpio';
        end
        else if (ev in (53, 87, 88)) then
        begin
          ev_vm = vm;
          descr = case ev when 53 then 'Купюроприёмник не отвечает' when 87 then 'Температура 9,5 °C выше допустимой'
            else 'Удар 2,4 g' end;
          place = 'sensor';
        end
        else if (ev = 1) then
        begin
          descr = 'GPRS: повторное подключение к точке доступа';
          place = 'modem';
        end
        else if (ev = 54) then
        begin
          descr = 'Перезапуск модема сторожевым таймером';
          place = 'modem';
        end
        else
          place = 'terminal';
        n = n + 1;
        insert into tbTerminalLog (event_id, event_no, event_dt, event_descr, delivery_dt, log_place, terminal_id,
            vm_id, point_id, cell, nomenclature_id, amount, creditSource_id, cardProject_id, card_no)
          values (:ev, :n, :dt, :descr, dateadd((5 + mod(:r / 37, 240)) second to :dt), :place, :t,
            :ev_vm, iif(:ev_vm is null, null, :pt), :cell, :goods, :amount, :credit, :project, :card);
        k = k + 1;
      end
      d = d - 1;
    end
    -- the terminal that dropped says so last
    if (connected = 0) then
    begin
      n = n + 1;
      insert into tbTerminalLog (event_id, event_no, event_dt, delivery_dt, log_place, terminal_id)
        values (102, :n, :last_dt, :last_dt, 'terminal', :t);
    end
  end
end^
set term ; ^

update tbTable set caption = 'Сообщения SMS' where name = 'tbSMS';
update tbTable set caption = 'Баланс SIM-карт' where name = 'tbSimCardBalance';
update tbTable set caption = 'Журнал GSM-сигнала' where name = 'tbGSMLog';

-- The SMS journal in each of its states: received, waiting, sent, delivered
-- and refused (one of them refused after it was delivered, which the list
-- shows as refused, and one received that carries an error text, which it
-- shows as received).
insert into tbSMS (ins_dt, isIncoming, phone, smsText, note, user_id, parts_count, senderIsSmsGate, amount,
    sentTime, deliverTime, send_error)
  values (dateadd(-6 day to zxDemoNow()), 0, '+79001110301', 'C0;host=zx.example.org;port=7001',
    'Параметры соединения', (select min(id) from tbUser), 1, 0, 1.50,
    dateadd(-6 day to zxDemoNow()), dateadd(-6 day to zxDemoNow()), null);
insert into tbSMS (ins_dt, isIncoming, phone, smsText, note, user_id, parts_count, senderIsSmsGate, amount,
    sentTime, deliverTime, send_error)
  values (dateadd(-5 day to zxDemoNow()), 1, '+79001110303', 'Баланс 12.00 р.', null, null, 1, 0, null,
    null, null, null);
insert into tbSMS (ins_dt, isIncoming, phone, smsText, note, user_id, parts_count, senderIsSmsGate, amount,
    sentTime, deliverTime, send_error)
  values (dateadd(-4 day to zxDemoNow()), 0, '+79261110304',
    'Уважаемый абонент! Ваш терминал 304 передал параметры сервера и будет перезапущен в течение минуты.',
    'Уведомление', (select min(id) from tbUser), 2, 1, 3.00, dateadd(-4 day to zxDemoNow()), null, null);
insert into tbSMS (ins_dt, isIncoming, phone, smsText, note, user_id, parts_count, senderIsSmsGate, amount,
    sentTime, deliverTime, send_error)
  values (dateadd(-3 day to zxDemoNow()), 0, '+79001110306', 'C0;host=zx.example.org;port=7001',
    'Параметры соединения', (select min(id) from tbUser), 1, 1, 1.50, null, null,
    'Номер абонента недоступен (ошибка шлюза 21)');
insert into tbSMS (ins_dt, isIncoming, phone, smsText, note, user_id, parts_count, senderIsSmsGate, amount,
    sentTime, deliverTime, send_error)
  values (dateadd(-2 day to zxDemoNow()), 0, '+79031110305', '#100#', 'Запрос баланса', null, 1, 0, 1.00,
    dateadd(-2 day to zxDemoNow()), dateadd(-2 day to zxDemoNow()), 'Отчёт о доставке отклонён');
insert into tbSMS (ins_dt, isIncoming, phone, smsText, note, user_id, parts_count, senderIsSmsGate, amount,
    sentTime, deliverTime, send_error)
  values (dateadd(-1 day to zxDemoNow()), 1, '+79031110305', 'Ваш баланс 78,00 руб.', null, null, 1, 0, null,
    null, null, 'Неполное сообщение');
insert into tbSMS (ins_dt, isIncoming, phone, smsText, note, user_id, parts_count, senderIsSmsGate, amount,
    sentTime, deliverTime, send_error)
  values (dateadd(-1 hour to zxDemoNow()), 0, '+79001110301', 'C1', 'Перезапуск терминала',
    (select min(id) from tbUser), 1, 0, null, null, null, null);

-- Sixty daily answers per SIM card whose profile asks the balance, the last
-- one the card's own. The card spends a steady amount a day and is topped
-- up twice, each time back to what it will have spent by the next top-up,
-- so every stretch ends at the card's present balance; one answer a card
-- is one the server could not read.
set term ^ ;
execute block
as
  declare sc integer;
  declare bal numeric(15, 2);
  declare bal_tm timestamp;
  declare reply varchar(1000);
  declare rate numeric(15, 2);
  declare k integer;
  declare b numeric(15, 2);
  declare tm timestamp;
begin
  for select c.id, c.balance, c.balance_tm, c.balance_reply from tbSimCard c
      join tbSimProfile p on p.id = c.simProfile_id
      where c.balance is not null and c.balance_tm is not null order by c.id
      into :sc, :bal, :bal_tm, :reply do
  begin
    rate = 10 + mod(sc, 3) * 2.5;
    k = 0;
    while (k < 60) do
    begin
      tm = dateadd((k - 59) day to bal_tm);
      b = bal + rate * (iif(k < 20, 19, iif(k < 40, 39, 59)) - k);
      insert into tbSimCardBalance (simCard_id, tm, balance, balance_reply)
        values (:sc, :tm, :b, iif(:k = 59, :reply, 'Баланс ' || :b || ' р.'));
      -- Two weeks back: inside the month a balance window opens on, on any day.
      if (k = 45) then
        insert into tbSimCardBalance (simCard_id, tm, balance, balance_reply)
          values (:sc, dateadd(6 hour to :tm), null, 'Услуга временно недоступна');
      k = k + 1;
    end
  end
end^
set term ; ^

-- A spare terminal kept with the SIM card of terminal 301: a data call to
-- that number shows both terminals under the card.
insert into tbTerminal (id, name, imei, hardware_version, software_version, isConnected, simCard_id, ins_dt)
  values (313, 'Терминал 313 (резерв)', '356938035643136', '7.2', '2.4.1', 0, 401,
    dateadd(-10 day to zxDemoNow()));

-- The data calls of the last days: terminal 303 went silent and was called
-- twice, one call found nobody at the other end.
update tbTable set caption = 'CSD-соединения' where name = 'tbCsdCall';
insert into tbCsdCall (ins_dt, phone, user_id, duration)
  values (dateadd(-5 day to zxDemoNow()), '+79001110303', (select min(id) from tbUser), 74);
insert into tbCsdCall (ins_dt, phone, user_id, duration)
  values (dateadd(-3 day to zxDemoNow()), '+79031110305', (select min(id) from tbUser), 0);
insert into tbCsdCall (ins_dt, phone, user_id, duration)
  values (dateadd(-7 hour to zxDemoNow()), '+79001110303', (select min(id) from tbUser), 312);

-- ---- Audit files of the last days ----------------------------------------------
-- As the machines sent them: ТА-31 speaks the parameter protocol, its audit
-- is parameter records (the decimal point, card money, three drinks'
-- counters); the others' are EVA-DTS texts: the header, the machine, the cash
-- and sales counters, the price lists and products, an event, the trailer.
insert into tbVMAudit (id, vm_id, terminal_id, audit_dt, prgName, auditReason_id, delivery_dt, audit_file)
  values (501, 31, 301, dateadd(-5 hour to zxDemoNow()), 'Аудит', 1, dateadd(-298 minute to zxDemoNow()),
    x'01430000310200651E01207D080203847D09020708781F0201187820015078210128');
-- Collected yesterday; the model's script then put the cell 1 price right,
-- the received text stays beside it.
insert into tbVMAudit (id, vm_id, terminal_id, audit_dt, prgName, auditReason_id, delivery_dt, audit_file,
    modified_audit_file)
  values (502, 32, 302, dateadd(-1 day to zxDemoNow()), 'List 2', 3, dateadd(-1435 minute to zxDemoNow()),
'DXS*ZXV0000032*VA*V0/6*1
ST*001*0001
ID1*SN-0032*FBOX*1.08****0032
CA1*FB6-22-1187*CHG*100
CA2*312000*86*3120*86
CA3*198000*0*198000*0
VA1*312000*86*3120*86
PA1*1*0
PA2*3*13500*3*13500
PA1*12*6000
PA2*1*6000*1*6000
EA1*EC1*260910*1412
DXE*1*1
',
'DXS*ZXV0000032*VA*V0/6*1
ST*001*0001
ID1*SN-0032*FBOX*1.08****0032
CA1*FB6-22-1187*CHG*100
CA2*312000*86*3120*86
CA3*198000*0*198000*0
VA1*312000*86*3120*86
PA1*1*4500
PA2*3*13500*3*13500
PA1*12*6000
PA2*1*6000*1*6000
EA1*EC1*260910*1412
DXE*1*1
');
-- Requested two hours ago and waiting to be made into a service document.
insert into tbVMAudit (id, vm_id, terminal_id, audit_dt, prgName, auditReason_id, delivery_dt, status, audit_file)
  values (503, 32, 302, dateadd(-2 hour to zxDemoNow()), 'List 1', 2, dateadd(-118 minute to zxDemoNow()), 1,
'DXS*ZXV0000032*VA*V0/6*1
ST*001*0002
ID1*SN-0032*FBOX*1.08****0032
CA2*317500*88*3175*88
VA1*317500*88*3175*88
PA1*1*4500
PA2*4*18000*1*4500
DXE*1*1
');
-- A repair visit; the machine's modem put NUL bytes into the text.
insert into tbVMAudit (id, vm_id, terminal_id, audit_dt, prgName, auditReason_id, delivery_dt, audit_file)
  values (504, 33, 303, dateadd(-7 hour to zxDemoNow()), 'List 1', 6, dateadd(-7 hour to zxDemoNow()),
'DXS*ZXV0000033*VA*V0/6*1
ID1*SN-0033*FBOX*1.08****0033
CA2*288000*48*2880*48' || ascii_char(0) || ascii_char(0) || '
VA1*288000*48*2880*48
PA1*21*6000
PA2*30*180000*2*12000' || ascii_char(0) || '
DXE*1*1
');
-- The payment module's own audit of the Talento machine, and a combined one of
-- the university's machine that could not be processed.
insert into tbVMAudit (id, vm_id, terminal_id, audit_dt, prgName, auditReason_id, delivery_dt, audit_file)
  values (505, 35, 305, dateadd(-3 hour to zxDemoNow()), 'Payment Module', 1, dateadd(-3 hour to zxDemoNow()),
'Payment module 3.5: cash 2640.00, cashless 1250.00, sales 53');
insert into tbVMAudit (id, vm_id, terminal_id, audit_dt, prgName, auditReason_id, delivery_dt, status, doc_error,
    audit_file)
  values (506, 39, 306, dateadd(-4 day to zxDemoNow()), 'Payment Module + List 1', 5,
    dateadd(-4 day to zxDemoNow()), 1, 'Нет цены для ячейки 7 в прайс-листе 0.',
'DXS*ZXV0000039*VA*V0/6*1
ID1*SN-0039*NCOMBO*2.0****0039
CA2*194000*31*1940*31
VA1*194000*31*1940*31
PA1*7*
PA2*31*194000*31*194000
DXE*1*1
');
-- The stock-taking of ТА-37 ten days ago, after it was taken off its point.
insert into tbVMAudit (id, vm_id, terminal_id, audit_dt, prgName, auditReason_id, delivery_dt, audit_file)
  values (507, 37, null, dateadd(-10 day to zxDemoNow()), 'List 1', 7, dateadd(-10 day to zxDemoNow()),
'DXS*ZXV0000037*VA*V0/6*1
ID1*SN-0037*972*1.0****0037
VA1*0*0*0*0
DXE*1*1
');
-- ТА-38 ran on the binary protocol of its controller until it was written off.
update tbVM set vmProtocol_id = 2 where id = 38;
insert into tbVMAudit (id, vm_id, terminal_id, audit_dt, prgName, auditReason_id, delivery_dt, audit_file)
  values (508, 38, null, dateadd(-40 day to zxDemoNow()), 'GPE', 2, dateadd(-40 day to zxDemoNow()),
    x'47504501000C0000002A0100000A000000E8030000FF00');

-- A month of the GSM link every ten minutes per terminal with a SIM card:
-- the level wanders over the day, eight hours off line every fourth day at
-- an hour of the terminal's own, now and then a reading the modem did not
-- give.
set term ^ ;
execute block
as
  declare t integer;
  declare k integer;
  declare tm timestamp;
  declare base timestamp;
begin
  base = dateadd(-30 day to zxDemoNow());
  for select id from tbTerminal where simCard_id is not null order by id into :t do
  begin
    k = 0;
    while (k < 4320) do
    begin
      if (mod(k + t * 37, 576) >= 48) then
      begin
        tm = dateadd(k * 10 minute to base);
        insert into tbGSMLog (terminal_id, event_dt, signal, echo_interval)
          values (:t, :tm,
                  iif(mod(:k, 41) = 7, null, -78 + mod(:t, 4) * 5 + 9 * sin(:k / 23.0 + :t) + mod(:k * 7, 5)),
                  iif(mod(:k, 53) = 11, null, 2 + mod(:k * 13 + :t, 30) / 10.0 + iif(mod(:k, 97) = 3, 40, 0)));
      end
      k = k + 1;
    end
  end
end^
set term ; ^

-- Payment-module parameters: the terminals' own, and the templates the
-- technicians keep. The built-in one comes with the server; Kikko Max has a
-- default, Food Box only a template, Bianchi a default for all its models;
-- the old Talento default was marked deleted when the Bianchi one came.
update tbTable set caption = 'Шаблоны параметров платёжных модулей', tableType_id = 1 where name = 'tbPMParams';
update tbTerminal set pm_vm_id = 31, cashRegisterType = 0, auditType = 2, combVMSType = 1, comboAuditVMLock = 0,
    pm_cashFiscal = 0, pm_mps = 255, pm_autoPayOut = 1, pm_quickChange = 1, pm_creditHoldPeriod = 0,
    pm_exchange = 1, pm_coinValues = '1; 2; 5; 10', pm_billValues = '50; 100; 200', pm_maxCredit = 500,
    pm_paySysTimeout = 30, pm_ignoreVmErr = 0, pm_priceTime = 0, pm_EXEMode = 0, pm_mdb_ph = 0,
    pm_mdb_actMask = 3, pm_mdb_waitMode = 0, pm_mdb_DPP = 2, pm_mdb_mul = 1, pm_RECLStr = 0, pm_CHGR_Mul = null,
    pm_CHGR_DPP = null, pm_mdb_powUpDelay = 10, pm_mdb_sesStartDelay = 0, pm_settings_version = 14,
    pm_rec_version = 14
  where id = 301;
update tbTerminal set pm_vm_id = 32, cashRegisterType = 1, auditType = 1, combVMSType = 2, comboAuditVMLock = 1,
    pm_cashFiscal = 1, pm_mps = 5, pm_autoPayOut = 1, pm_quickChange = 0, pm_creditHoldPeriod = 120,
    pm_exchange = 0, pm_coinValues = '1; 2; 5; 10', pm_billValues = '50; 100', pm_maxCredit = 300,
    pm_paySysTimeout = 20, pm_ignoreVmErr = 1, pm_priceTime = 5, pm_EXEMode = 0, pm_mdb_ph = 1,
    pm_mdb_actMask = 5, pm_mdb_waitMode = 2, pm_mdb_DPP = 2, pm_mdb_mul = 1, pm_RECLStr = 0, pm_CHGR_Mul = 1,
    pm_CHGR_DPP = 2, pm_BILL_Mul = 1, pm_BILL_DPP = 2, pm_mdb_cshls1Show = 1, pm_mdb_cshls1Fiscal = 1,
    pm_mdb_cshls1MaxCrdt = 1000, pm_CSHLS1_Mul = 1, pm_CSHLS1_DPP = 2, pm_settings_version = 7, pm_rec_version = 6
  where id = 302;
update tbTerminal set pm_vm_id = 35, cashRegisterType = 3, auditType = 0, combVMSType = 9, comboAuditVMLock = 0,
    pm_cashFiscal = 1, pm_mps = 3, pm_autoPayOut = 0, pm_quickChange = 0, pm_creditHoldPeriod = 60,
    pm_exchange = 1, pm_coinValues = '0.5; 1; 2; 5; 10', pm_billValues = '100; 200; 500; 1000',
    pm_maxCredit = 1500, pm_paySysTimeout = 60, pm_ignoreVmErr = 0, pm_priceTime = 255, pm_EXEMode = 2,
    pm_mdb_ph = 1, pm_mdb_actMask = 3, pm_mdb_waitMode = 3, pm_mdb_waitValue = 50, pm_mdb_DPP = 2, pm_mdb_mul = 10,
    pm_CHGRStr = '1,1,1,1,1,1,0,0,0,0,0,0,0,0,0,0', pm_BILLStr = '', pm_RECLStr = 1023, pm_dspsrAccLvl = 300,
    pm_dspsrMinLvl = 100, pm_dspsrNormLvl = 200, pm_QRPCrdt = 200, pm_QRPShow = 1, pm_QRP_SBP = 1,
    pm_settings_version = 3, pm_rec_version = 2
  where id = 305;
-- Terminal 311's module was set up for the combi machine 39 while that one
-- hangs on terminal 306: binding 39 on 306's card asks to take it from 311.
update tbTerminal set pm_vm_id = 39, cashRegisterType = 0, pm_mps = 255, pm_autoPayOut = 1, pm_quickChange = 0,
    pm_creditHoldPeriod = 30, pm_exchange = 1, pm_coinValues = '1; 2; 5; 10', pm_billValues = '50; 100; 200; 500',
    pm_maxCredit = 1000, pm_paySysTimeout = 30, pm_mdb_ph = 1, pm_mdb_actMask = 15, pm_mdb_waitMode = 3,
    pm_mdb_waitValue = 100, pm_RECLStr = 5, pm_CHLS1Type = 6, pm_mdb_cshls1Show = 1
  where id = 311;

insert into tbPMParams (id, name, isEmbedded, bianchi_control_gpio_no, cashRegisterType, auditType, combVMSType,
    comboAuditVMLock, pm_cashFiscal, pm_mps, pm_autoPayOut, pm_quickChange, pm_creditHoldPeriod, pm_exchange,
    pm_coinValues, pm_billValues, pm_maxCredit, pm_paySysTimeout, pm_ignoreVmErr, pm_priceTime, pm_EXEMode,
    pm_mdb_ph, pm_mdb_actMask, pm_mdb_waitMode, pm_mdb_DPP, pm_mdb_mul, pm_RECLStr)
  values (1, 'Стандартный MDB', 1, null, 0, 0, 0, 0, 0, 255, 1, 0, 0, 1, '', '', 0, 30, 0, 0, 0, 0, 3, 0, 2, 1, 0);
insert into tbPMParams (id, name, vmModel_id, vmModel_default, manufacturer_id, cashRegisterType, auditType,
    combVMSType, comboAuditVMLock, pm_cashFiscal, pm_mps, pm_autoPayOut, pm_quickChange, pm_creditHoldPeriod,
    pm_exchange, pm_coinValues, pm_billValues, pm_maxCredit, pm_paySysTimeout, pm_priceTime, pm_EXEMode, pm_mdb_ph,
    pm_mdb_actMask, pm_mdb_waitMode, pm_mdb_DPP, pm_mdb_mul, pm_RECLStr, pm_CHGR_mul, pm_CHGR_DPP)
  values (2, 'Kikko Max: монеты и купюры', 5, 1, 1, 0, 2, 1, 0, 0, 3, 1, 1, 0, 1, '1; 2; 5; 10', '50; 100; 200',
    500, 30, 3, 0, 0, 3, 0, 2, 1, 0, 1, 2);
insert into tbPMParams (id, name, vmModel_id, vmModel_default, manufacturer_id, cashRegisterType, auditType,
    combVMSType, pm_cashFiscal, pm_mps, pm_autoPayOut, pm_creditHoldPeriod, pm_coinValues, pm_billValues,
    pm_maxCredit, pm_paySysTimeout, pm_mdb_ph, pm_mdb_actMask, pm_mdb_waitMode, pm_CHLS1Type, pm_mdb_cshls1Show,
    pm_mdb_cshls1Fiscal, pm_mdb_cshls1MaxCrdt, pm_CSHLS1_mul, pm_CSHLS1_DPP, pm_RECLStr)
  values (3, 'Food Box: безнал Сбербанк', 6, 0, 3, 1, 1, 2, 1, 5, 1, 120, '1; 2; 5; 10', '50; 100', 300, 20, 1, 5,
    2, 1, 1, 1, 1000, 1, 2, 0);
insert into tbPMParams (id, name, manufacturer_id, manufacturer_default, cashRegisterType, auditType, combVMSType,
    pm_cashFiscal, pm_mps, pm_autoPayOut, pm_creditHoldPeriod, pm_coinValues, pm_billValues, pm_maxCredit,
    pm_paySysTimeout, pm_mdb_ph, pm_mdb_actMask, pm_mdb_waitMode, pm_mdb_waitValue, pm_CHGRStr, pm_RECLStr,
    pm_dspsrAccLvl, pm_dspsrMinLvl, pm_dspsrNormLvl)
  values (4, 'Bianchi: ресайклер', 2, 1, 3, 0, 9, 1, 3, 0, 60, '0.5; 1; 2; 5; 10', '100; 200; 500; 1000', 1500, 60,
    1, 3, 3, 50, '1,1,1,1,1,1,0,0,0,0,0,0,0,0,0,0', 1023, 300, 100, 200);
insert into tbPMParams (id, isDeleted, name, vmModel_id, vmModel_default, manufacturer_id, pm_mps, pm_autoPayOut,
    pm_creditHoldPeriod, pm_coinValues, pm_billValues, pm_mdb_actMask, pm_RECLStr)
  values (5, 5, 'Talento Classic (до 2024 г.)', 10, 1, 2, 255, 1, 0, '1; 2; 5; 10', '50; 100', 3, 0);

-- How the snack model words the events of its cooling and spirals: its cooler
-- alarm is known to be false and is ignored, a jammed spiral 2 is its own
-- event. ТА-33 reports a code nobody has listed, one with an apostrophe and,
-- as its firmware does, two blanks in a row.
insert into tbVMModelEvaEvent (vmModel_id, name, code, definition, ignoreEvent)
  values (6, 'Холодильник', 'EA2', 'Датчик холодильника даёт ложную тревогу', 1);
insert into tbVMModelEvaEvent (vmModel_id, name, code, definition, ignoreEvent)
  values (6, 'Заклинило спираль 2', 'EC1_2', 'Проверьте товар во второй спирали', 0);
update tbVM set eva_err_codes = 'EA2_1 EA2 EC1_2 EZ9 E''X  EC1' where id = 33;

-- The payment module of ТА-32 numbers its spirals from 11 and has spiral 25
-- switched off; the audits name the cells as the service documents do.
insert into tbEvent (id, name) values (5, 'Применены настройки платёжного модуля');
update tbDocVMServiceSale set audit_cell = cast(cell as varchar(20)) where docVMService_id = 31;
insert into tbDocPmTuningDetail (id, docPmTuning_id, cell, isSnack, vm_cell, disconnected, nomenclature_id,
    normal_price, price1_price, card1_price, card2_price)
  values (1, 1, 1, 1, 11, 0, 14, 45, 40, 45, 35);
insert into tbDocPmTuningDetail (id, docPmTuning_id, cell, isSnack, vm_cell, disconnected, nomenclature_id,
    normal_price, card1_price)
  values (2, 1, 2, 1, 12, 0, 15, 55, 50);
insert into tbDocPmTuningDetail (id, docPmTuning_id, cell, isSnack, vm_cell, disconnected, nomenclature_id,
    normal_price, card1_price)
  values (3, 1, 12, 1, 22, 0, 12, 60, 60);
insert into tbDocPmTuningDetail (id, docPmTuning_id, cell, isSnack, vm_cell, disconnected, nomenclature_id,
    normal_price)
  values (4, 1, 14, 1, 24, 0, 14, 45);
insert into tbDocPmTuningDetail (id, docPmTuning_id, cell, isSnack, vm_cell, disconnected, nomenclature_id)
  values (5, 1, 15, 1, 25, 1, 15);
update tbDocPmTuning set isActual = 1 where id = 1;
-- Tunings are numbered on from the demo's own numbers.
insert into tbNumerator (name, prefix, postfix, numberLength, periodicity_id)
  values ('Настройки платёжных модулей', 'НПМ-', null, 6, 1);
insert into tbNumeratorCounter (numerator_id, periodStart, lastNo)
  select id, '1900-01-01', 12 from tbNumerator where name = 'Настройки платёжных модулей';
update tbTable set numerator_id = (select id from tbNumerator where name = 'Настройки платёжных модулей')
  where name = 'tbDocPmTuning';

-- A stock-taking of ТА-32 found a bar short in spiral 1 and one more than
-- the books in spiral 2; the correction waits to be checked and posted.
insert into tbDocVmInventory (id, isActual, docNo, docDt, firm_id, currency_id, priceType_id, currencyRate, note)
  values (1, 0, 'КО-000003', dateadd(-1 day to zxDemoNow()), 1, 1, 1, 1, 'Ревизия после жалобы оператора');
insert into tbDocVmInventoryDetail (id, docVmInventory_id, vm_id, point_id, subdivision_id, firm_id, productType_id,
    cell_container, nomenclature_id, real_quantity, reg_quantity, delta_quantity, price)
  select 1, 1, v.id, v.point_id, p.subdivision_id, v.firm_id, 1, '1', 14, 9, 10, -1, 45
    from tbVM v join tbPoint p on p.id = v.point_id where v.id = 32;
insert into tbDocVmInventoryDetail (id, docVmInventory_id, vm_id, point_id, subdivision_id, firm_id, productType_id,
    cell_container, nomenclature_id, real_quantity, reg_quantity, delta_quantity, price)
  select 2, 1, v.id, v.point_id, p.subdivision_id, v.firm_id, 1, '2', 15, 10, 9, 1, 55
    from tbVM v join tbPoint p on p.id = v.point_id where v.id = 32;
insert into tbDocVmInventoryDetail (id, docVmInventory_id, vm_id, point_id, subdivision_id, firm_id, productType_id,
    cell_container, nomenclature_id, real_quantity, reg_quantity, delta_quantity, price)
  select 3, 1, v.id, v.point_id, p.subdivision_id, v.firm_id, 1, '12', 12, 8, 8, 0, 60
    from tbVM v join tbPoint p on p.id = v.point_id where v.id = 32;
insert into tbNumerator (name, prefix, postfix, numberLength, periodicity_id)
  values ('Корректировки остатков в ТА', 'КО-', null, 6, 1);
insert into tbNumeratorCounter (numerator_id, periodStart, lastNo)
  select id, '1900-01-01', 3 from tbNumerator where name = 'Корректировки остатков в ТА';
update tbTable set numerator_id = (select id from tbNumerator where name = 'Корректировки остатков в ТА')
  where name = 'tbDocVmInventory';

-- Audits to bring into service documents: one of each kind the machines
-- report, each later than its machine's last visit. The post machine's
-- model counts its price lists 0 (cash) and 1 (card).
update tbVMModel set eva_pricelist_normal = 0, eva_pricelist_card = 1 where id = 9 and eva_pricelist_normal is null;
-- The post machine: price lists and product blocks; the price lists are read.
insert into tbVMAudit (id, vm_id, terminal_id, audit_dt, prgName, auditReason_id, delivery_dt, audit_file)
  values (3510, 36, 304, dateadd(5 minute to zxDemoNow()), 'List 1', 2, dateadd(6 minute to zxDemoNow()),
'DXS*ZXV0000036*VA*V0/6*1
ID1*SN-0036*PM24*1.2****0036
ID4*2*643
CA3*412000*0*0*0*412000*150000*98000*164000*0*164000
CA4*0*0*21000*0
CA15*35000*0*10*20*30*0*0*0*0*0
CA17*0*100*10
CA17*1*200*20
CA17*2*500*30
CA17*3*1000*0
DA3*86000
DA4*0
LA1*0*1*15000**412
LA1*1*1*14500**96
LA1*0*2*9000**305
LA1*1*2*8500**77
LA1*0*3*22000**118
PA1*1*15000
PA2*508*7576000
PA1*2*9000
PA2*382*3402500
DXE*1*1
');
-- The combo machine names its products by code, which its numbering does
-- not know: the product blocks give its cells.
insert into tbVMAudit (id, vm_id, terminal_id, audit_dt, prgName, auditReason_id, delivery_dt, audit_file)
  values (3511, 39, 306, dateadd(5 minute to zxDemoNow()), 'List 1', 2, dateadd(6 minute to zxDemoNow()),
'DXS*ZXV0000039*VA*V0/6*1
ID1*SN-0039*NCOMBO*2.0****0039
CA3*221000*0*0*0*221000*100000*80000*41000
LA1*0*P7*6000**40
LA1*0*P8*4500**31
PA1*D1*6000
PA2*52*312000*0*0*2*12000*0*0*1*6000
PA3*3
PA4*1
PA1*D2*4500
PA2*37*166500
PA1*S11*8000
PA2*19*152000
PA7*S11*DA*0*8000*4
DXE*1*1
');
-- The machine of terminal 308 behind a payment module, its audit in the
-- text form with the short totals block of older modules (twelve totals).
insert into tbVMAudit (id, vm_id, terminal_id, audit_dt, prgName, auditReason_id, delivery_dt, audit_file)
  values (3512, 41, 308, dateadd(5 minute to zxDemoNow()), 'Payment Module + 2.1', 2,
    dateadd(6 minute to zxDemoNow()),
'PM*1*12000*15000*4294967295
PM*2*11000*14000*4294967295
PM*3*12000*15000*4294967295
PM*6*184000*0*61000*58000*10000*3000*500*42000*42000*0*0*0
PM*7*14*8*0
PM*8*2*1*0
PM*9*3*1*0
PM*11*1*0*0
');
-- The coffee machine's parameter audit: decimal point, card money and the
-- counters of three drinks.
insert into tbVMAudit (id, vm_id, terminal_id, audit_dt, prgName, auditReason_id, delivery_dt, audit_file)
  values (3513, 31, 301, dateadd(5 minute to zxDemoNow()), 'Аудит', 2, dateadd(6 minute to zxDemoNow()),
    x'01430000310200651E01207D080203E87D090207D0781F02012C7820015A7821012D');
-- The snack machine's product blocks by spiral.
insert into tbVMAudit (id, vm_id, terminal_id, audit_dt, prgName, auditReason_id, delivery_dt, audit_file)
  values (3514, 32, 302, dateadd(5 minute to zxDemoNow()), 'List 1', 2, dateadd(6 minute to zxDemoNow()),
'DXS*ZXV0000032*VA*V0/6*1
ID1*SN-0032*FBOX*1.08****0032
CA3*96000*0*0*0*96000*30000*20000*46000
PA1*S11*6500
PA2*44*286000
PA1*S12*7000
PA2*31*217000
PA1*S24*5500
PA2*12*66000
DXE*1*1
');

-- ---- Identification cards, acquiring contracts and QR-code orders

-- The business centre's staff buy at the food court's snack machine (ТА-32)
-- with their cards: the canteen's client pays 3000 a month into each, a
-- production day starts at 07:30 and a day allows five purchases, two of a
-- product, 600 roubles in all. The students' project goes through Cafeco,
-- which settles its payments later, and makes a card of any number it meets.
update tbCardProject set client_id = 2, credit_amount = 3000, bit_quantity = 32, beginningOfDay = '07:30',
    cards_auto_creation = 0, min_balance = 0, maxSaleCount = 5, saleCountPerNomenclature = 2, maxSaleAmount = 600,
    period_duration = 1, period_id = 3, limit_type = 0, foodCard_enabled = 1, foodCard_cashBoxId = '12',
    foodCard_authToken = 'fc-7f3a91d2c4b8e605', descr = 'Столовая бизнес-центра, карты выдаёт охрана.'
  where id = 1;
update tbCardProject set client_id = 3, credit_amount = 500, bit_quantity = 40, beginningOfDay = '06:00',
    cards_auto_creation = 1, min_balance = -200, maxSaleCount = 20, maxSaleAmount = 2000, period_duration = 1,
    period_id = 4, limit_type = 1, cafeco_enabled = 1, cafeco_login = 'kafe-obrien', cafeco_password = 'Cf-2024-obr',
    cafeco_delayed_transaction = 1
  where id = 2;
update tbCardReaderModel set manufacturer = 'Ingenico', descr = 'Бесконтактный считыватель для MDB.' where id = 1;
update tbCardReaderModel set manufacturer = 'PAX' where id = 2;
update tbTerminal set cardProject_id = 1 where id = 302;

insert into tbCard (id, cardProject_id, card_no, isEnabled, name, credit_amount, balance)
  values (1, 1, '7700000101', 1, 'Смирнова Анна Павловна', null, 2450);
insert into tbCard (id, cardProject_id, card_no, isEnabled, name, credit_amount, balance, descr)
  values (2, 1, '7700000102', 0, 'Петров Игорь Сергеевич', null, 1200, 'Уволен, карта сдана.');
-- Two purchases a day is all this card may make, and it made them as the
-- production day under way began.
insert into tbCard (id, cardProject_id, card_no, isEnabled, name, credit_amount, balance, maxSaleCount)
  values (3, 1, '7700000103', 1, 'Кузнецов Олег Викторович', 1500, 880, 2);
insert into tbCard (id, cardProject_id, card_no, isEnabled, name, credit_amount, balance, maxSaleAmount)
  values (4, 1, '7700000104', 1, 'Иванова Мария Олеговна', null, 40, 300);
insert into tbCard (id, cardProject_id, card_no, isEnabled, name, credit_amount, balance)
  values (5, 2, '9900000201', 1, 'Соколов Даниил', null, 320);
insert into tbCard (id, cardProject_id, card_no, isEnabled, name, credit_amount, balance)
  values (6, 2, '9900000202', 1, 'Белова Ксения', null, -150);

insert into tbCardVerificationLog (id, dt, cardProject_id, card_no, nomenclature_id, isVerified, credit_amount,
    vm_id, terminal_id)
  values (1, iif(cast(zxDemoNow() as time) >= time '07:30:00', cast(zxDemoNow() as date),
    cast(zxDemoNow() as date) - 1) + time '07:30:00', 1, '7700000103', 14, 1, 60, 32, 302);
insert into tbCardVerificationLog (id, dt, cardProject_id, card_no, nomenclature_id, isVerified, credit_amount,
    vm_id, terminal_id)
  values (2, iif(cast(zxDemoNow() as time) >= time '07:30:00', cast(zxDemoNow() as date),
    cast(zxDemoNow() as date) - 1) + time '07:30:00', 1, '7700000103', 15, 1, 60, 32, 302);
insert into tbCardVerificationLog (id, dt, cardProject_id, card_no, nomenclature_id, isVerified, credit_amount,
    vm_id, terminal_id)
  values (3, dateadd(-26 hour to zxDemoNow()), 1, '7700000101', 14, 1, 60, 32, 302);
insert into tbCardVerificationLog (id, dt, cardProject_id, card_no, nomenclature_id, isVerified, credit_amount,
    vm_id, terminal_id)
  values (4, dateadd(-25 hour to zxDemoNow()), 1, '7700000102', 12, 0, null, 32, 302);
insert into tbCardVerificationLog (id, dt, cardProject_id, card_no, nomenclature_id, isVerified, credit_amount,
    vm_id, terminal_id)
  values (5, dateadd(-3 day to zxDemoNow()), 1, '7700000555', 12, 0, null, 32, 302);
insert into tbCardVerificationLog (id, dt, cardProject_id, card_no, nomenclature_id, isVerified, credit_amount,
    delayed_transaction, delayed_transaction_dt, vm_id, terminal_id)
  values (6, dateadd(-2 day to zxDemoNow()), 2, '9900000201', 10, 1, 90, 1, dateadd(-47 hour to zxDemoNow()), 31, 301);
insert into tbCardVerificationLog (id, dt, cardProject_id, card_no, nomenclature_id, isVerified, credit_amount,
    delayed_transaction, vm_id, terminal_id)
  values (7, dateadd(-40 minute to zxDemoNow()), 2, '9900000202', 11, 1, 70, 1, 31, 301);

-- An outside QR-code system of the operator's own beside the two built in.
insert into tbExtPaymentSystem (id, name, host, port, login, password)
  values (101, 'QR-касса ВендПэй', 'pay.vendpay.example', 8443, 'operator-31', 'Vp-31-secret');

-- ТА-31's acquiring: the bank's first contract, then the one in force now.
insert into tbClient (id, parent_id, isFolder, name, inn) values (12300, null, 0, 'АО "Городской банк"', '7705012300');
insert into tbContract (id, name, firm_id, client_id, contractDate, currency_id)
  values (12300, 'Эквайринг 17/Э', 1, 12300, zxDemoDay(-420), 1);
insert into tbContract (id, name, firm_id, client_id, contractDate, currency_id)
  values (12301, 'Эквайринг 45/Э', 1, 12300, zxDemoDay(-60), 1);
insert into tbVmBankAcquiring (id, vm_id, client_id, contract_id, dt) values (12300, 31, 12300, 12300, zxDemoDay(-400));
insert into tbVmBankAcquiring (id, vm_id, client_id, contract_id, dt) values (12301, 31, 12300, 12301, zxDemoDay(-45));

-- QR-code orders at ТА-31, one in each state; the refunded one failed to
-- dispense.
insert into tbSbpPayments (id, qr_code_dt, sbpPaymentStatus_id, amount, extPaymentSystem_id, terminal_id, vm_id,
    point_id, payment_dt, refund_dt, dispense_error)
  values (1, dateadd(-2 day to zxDemoNow()), 3, 120, 1, 301, 31, 72, dateadd(-2879 minute to zxDemoNow()), null, null);
insert into tbSbpPayments (id, qr_code_dt, sbpPaymentStatus_id, amount, extPaymentSystem_id, terminal_id, vm_id,
    point_id, payment_dt, refund_dt, dispense_error)
  values (2, dateadd(-1 day to zxDemoNow()), 4, 150, 1, 301, 31, 72, dateadd(-1439 minute to zxDemoNow()),
    dateadd(-1438 minute to zxDemoNow()), 'Товар не выдан: застрял стакан');
insert into tbSbpPayments (id, qr_code_dt, sbpPaymentStatus_id, amount, extPaymentSystem_id, terminal_id, vm_id,
    point_id, payment_dt, refund_dt, dispense_error)
  values (3, dateadd(-5 hour to zxDemoNow()), 5, 90, 1, 301, 31, 72, null, null, null);
insert into tbSbpPayments (id, qr_code_dt, sbpPaymentStatus_id, amount, extPaymentSystem_id, terminal_id, vm_id,
    point_id, payment_dt, refund_dt, dispense_error)
  values (4, dateadd(-3 minute to zxDemoNow()), 2, 130, 1, 301, 31, 72, dateadd(-2 minute to zxDemoNow()), null, null);
insert into tbSbpPayments (id, qr_code_dt, sbpPaymentStatus_id, amount, extPaymentSystem_id, terminal_id, vm_id,
    point_id, payment_dt, refund_dt, dispense_error)
  values (5, dateadd(-1 minute to zxDemoNow()), 1, 110, 1, 301, 31, 72, null, null, null);
