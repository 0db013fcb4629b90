-- The fleet: eleven machine records of three kinds (one in the warehouse, one
-- written off, two of the same machine), the seven terminals they are attached
-- to with the SIM cards of six, service visits and the payment module settings
-- of one machine. The undeleted machines 31 to 39 show each of the eight
-- states of the machine list once:
--   31 terminal on line, working          32 on line, the machine's own error
--   36 on line, another fault             33 terminal off line, working
--   35 off line, the machine's own error  39 off line, another fault
--   37 no terminal, working               34 no terminal, an error left over
-- Machines 40 and 41 are one coffee machine recorded twice: 40 registered by
-- hand on delivery, 41 made by terminal 308 when it first reported the
-- machine (same serial number, the internal number and protocol the machine
-- gave of itself); a collection was posted on 41 before anyone noticed. They
-- stand at no point yet and wait to be merged.
-- Machine 39 at point 74 and the warehouse machine are placed by
-- reference.sql, which makes point 74, the models and the warehouses; point
-- 75 stays without machines. The kernel simulator's own state of the fleet comes last.

update tbTable set caption = 'Торговые точки', tableType_id = 1 where name = 'tbPoint';
update tbTable set caption = 'Торговые автоматы', tableType_id = 1 where name = 'tbVM';

insert into tbPoint (id, name) values (72, 'Точка 72, бизнес-центр');
insert into tbPoint (id, name) values (73, 'Точка 73, вокзал');

-- Profiles: the everyday one (new machines get it), the coffee and snack
-- points' one with every page filled in, and an old one saved before its
-- criteria existed (all NULL: the card shows its own defaults).
insert into tbVMSettings (id, name, timetable) values (1, 'Ежедневно в 06:00',
  '<root><eva><startup_prg>1</startup_prg><button_prg>1</button_prg><check_period>600</check_period><prg><name>1</name><hhmm>0600</hhmm></prg></eva><saeco><startup_prg/><button_prg/><check_period>600</check_period></saeco></root>');
insert into tbVMSettings (id, name, timetable, use_snack_percent, snack_percent, block_overdue_cells, use_snack_cell,
    snack_cell_count, snack_cell_rest, no_sales_warning, no_sales_delay, no_banknote_warning, no_banknote_delay,
    no_coin_warning, no_coin_delay, no_card_warning, no_card_delay, no_card2_warning, no_card2_delay, no_sales_begin,
    no_sales_end, use_min_change, min_change, bc_temp_log, bc_temp_log_period, bc_snack_a_temp_control,
    bc_snack_a_temp_min, bc_snack_a_temp_max, bc_snack_a_temp_hysteresis, bc_snack_b_temp_control, bc_snack_b_temp_min,
    bc_snack_b_temp_max, bc_snack_b_temp_hysteresis, bc_bev_temp_control, bc_bev_temp_min, bc_bev_temp_max,
    bc_bev_temp_hysteresis, bc_reset_motor_error, mm_max_drinks_per_page, mm_service_password, mm_drink_after_payment,
    mm_support_phone, mm_qr_code_delay, mm_recycle_warning_delay, mm_recycle_reset_delay, mm_bar_code_delay,
    mm_wallpaper_delay, mm_wallpaper_period, mm_wallpaper_files, mm_simplified_barcode_auth)
  values (2, 'Кофе и снеки: полный контроль',
  '<root><eva><startup_prg>1</startup_prg><button_prg>2</button_prg><check_period>300</check_period><prg><name>1</name><hhmm>000002000400060008001000120014001600180020002200</hhmm></prg><prg><name>2</name><hhmm>07301930</hhmm></prg></eva><saeco><startup_prg>Total Counters</startup_prg><button_prg>Сервисная</button_prg><check_period>900</check_period><prg><name>Стандартная</name><hhmm>0600</hhmm></prg></saeco></root>',
    1, 30, 1, 1, 4, 2, 1, 240, 1, 480, 1, 480, 1, 720, 0, 720, '07:00', '23:00', 1, 500, 1, 300, 1, 2, 8, 2, 1, 2, 8,
    2, 1, 70, 95, 3, 1, 12, '4711', 1, '+7 495 123-45-67', 15, 180, 60, 500, 20, 8,
    '001. coffee.png
002. snacks.png
003. promo.png', 0);
insert into tbVMSettings (id, name, timetable) values (3, 'Только по запросу', null);
insert into tbConst (constType, constValue) values (1037, '3');

-- The extension board's audit programs (machine 31 runs them by name); the
-- card offers "Total Counters" first; the deleted one is refused.
insert into tbSaecoProgram (id, name) values (1, 'Стандартная');
insert into tbSaecoProgram (id, name) values (2, 'Сервисная');
insert into tbSaecoProgram (id, name) values (3, 'Total Counters');
insert into tbSaecoProgram (id, isDeleted, name) values (4, 1, 'Старая');

insert into tbSimProfile (id, name, balance_ussd, balance_sms_phone, balanceRequestPeriod)
  values (1, 'МТС', '*100#', null, 24);
insert into tbSimProfile (id, name, balance_ussd, balance_sms_phone, balanceRequestPeriod)
  values (2, 'МегаФон', '*100#', null, 12);
insert into tbSimProfile (id, name, balance_ussd, balance_sms_phone, balanceRequestPeriod)
  values (3, 'Билайн, баланс по SMS', null, '+79037000100', 48);
insert into tbSimProfile (id, name, balance_ussd, balance_sms_phone, balanceRequestPeriod)
  values (4, 'Корпоративный, без запроса баланса', null, null, 0);

insert into tbSimCard (id, phone, iccid, simProfile_id, balance, balance_tm, balance_reply)
  values (401, '+79001110301', '89701010000000003011', 1, 154.20, dateadd(-2 hour to zxDemoNow()), 'Баланс 154.20 р.');
insert into tbSimCard (id, phone, iccid, simProfile_id)
  values (402, '+79001110302', '89701010000000003029', 4);
insert into tbSimCard (id, phone, iccid, simProfile_id, balance, balance_tm, balance_reply)
  values (403, '+79001110303', '89701010000000003037', 1, 12.00, dateadd(-3 day to zxDemoNow()), 'Баланс 12.00 р.');
insert into tbSimCard (id, phone, iccid, simProfile_id, balance, balance_tm, balance_reply)
  values (404, '+79261110304', '89701020000000003045', 2, 340.50, dateadd(-5 hour to zxDemoNow()),
    'Баланс: 340,50 р. Доступно интернет 2,1 ГБ');
insert into tbSimCard (id, phone, iccid, simProfile_id, balance, balance_tm, balance_reply)
  values (405, '+79031110305', '89701990000000003052', 3, 78.00, dateadd(-1 day to zxDemoNow()),
    'Ваш баланс 78,00 руб.');
insert into tbSimCard (id, phone, iccid, simProfile_id, balance, balance_tm, balance_reply)
  values (406, '+79001110306', '89701010000000003060', 1, -15.30, dateadd(-4 day to zxDemoNow()),
    'Баланс -15.30 р. Пополните счёт.');

-- 301: a Bianchi Control board wired to the machine, software installed
-- automatically; 302: a payment module wired to the machine, a bank card
-- reader in its first cashless system, the terminal's software forced to
-- 2.4.1; 303: off line since this morning, updates switched off.
--
-- What the commands to the devices meet here:
--   payment module reboot   301 and 302 take it; 304 has no board and refuses
--   bank reconciliation     302 system 1 takes it; 302 system 2 and 301 (no
--                           bank reader) refuse
--   SIM balance             301 answers at once; 302's profile has no balance
--                           query ("Terminal error 3."); 303, 305 and 306 are
--                           off line: empty answer, they come back on line and
--                           the balance arrives once the devices act
--   terminal reboot         on line ones drop off and come back when the
--                           devices act; meanwhile their machines refuse
--   cash out                change from the coin changer and the recycler
--                           (register.sql): 31 holds 1180, 32 600, 33 380,
--                           35 800, 36 1550; more than that is refused
--   audit program           31 (protocol 1) by SAECO program name, 32
--                           (protocol 3) list 1 or 2; anything else refused
insert into tbTerminal (id, name, imei, hardware_version, software_version, preffered_sw_version,
    bc_hardware_version, bc_firmware_version, preffered_bc_sw_version, isConnected, connection_tm, disconnection_tm,
    simCard_id, gsm_signal, gsm_rxQual, gsm_echo_interval, latitude, longitude, bianchi_control_gpio_no)
  values (301, 'Терминал 301', '356938035643011', '7.2', '2.4.0', '0', '3.0', '1.12', '0', 1,
    dateadd(-26 hour to zxDemoNow()), dateadd(-26 hour to zxDemoNow()) - 0.001, 401, -67, 0, 2,
    55.757718, 37.611347, 2);
insert into tbTerminal (id, name, imei, hardware_version, software_version, preffered_sw_version,
    bc_hardware_version, bc_firmware_version, preffered_pm_sw_version, isConnected, connection_tm, simCard_id,
    gsm_signal, gsm_rxQual, gsm_echo_interval, pm_CHLS1Type, pm_CHLS2Type, bianchi_control_gpio_no)
  values (302, 'Терминал 302', '356938035643029', '8.1', '2.4.1', '2.4.1', '3.5', '5.03', null, 1,
    dateadd(-3 day to zxDemoNow()), 402, -81, 2, 3, 1, 0, 1);
insert into tbTerminal (id, name, imei, hardware_version, software_version, preffered_sw_version, isConnected,
    connection_tm, disconnection_tm, simCard_id, gsm_signal, gsm_rxQual, gsm_echo_interval)
  values (303, 'Терминал 303', '356938035643037', '7.2', '2.3.8', null, 0,
    dateadd(-9 day to zxDemoNow()), dateadd(-7 hour to zxDemoNow()), 403, -95, 6, 9);
insert into tbTerminal (id, name, imei, hardware_version, software_version, preffered_sw_version, isConnected,
    connection_tm, simCard_id, gsm_signal, gsm_rxQual, gsm_echo_interval, qr_hardware_version)
  values (304, 'Терминал 304', '356938035643045', '8.1', '2.4.1', '0', 1,
    dateadd(-12 hour to zxDemoNow()), 404, -59, 0, 1, '1.0');
insert into tbTerminal (id, name, imei, hardware_version, software_version, preffered_sw_version,
    bc_hardware_version, bc_firmware_version, preffered_pm_sw_version, isConnected, connection_tm, disconnection_tm,
    simCard_id, gsm_signal, gsm_rxQual, gsm_echo_interval, pm_CHLS1Type, pm_CHLS2Type)
  values (305, 'Терминал 305', '356938035643052', '7.5', '2.4.0', '0', '3.5', '5.01', '0', 0,
    dateadd(-2 day to zxDemoNow()), dateadd(-50 minute to zxDemoNow()), 405, -88, 3, 4, 1, 2);
insert into tbTerminal (id, name, imei, hardware_version, software_version, preffered_sw_version, isConnected,
    connection_tm, disconnection_tm, simCard_id, gsm_signal, gsm_rxQual, gsm_echo_interval)
  values (306, 'Терминал 306', '356938035643060', '7.2', '2.3.8', '0', 0,
    dateadd(-6 day to zxDemoNow()), dateadd(-4 day to zxDemoNow()), 406, -73, 1, 2);
-- Reported machine 41 on its first connection.
insert into tbTerminal (id, name, imei, hardware_version, software_version, isConnected, connection_tm, gsm_signal,
    gsm_rxQual, gsm_echo_interval)
  values (308, 'Терминал 308', '356938035643086', '7.2', '2.4.1', 1, dateadd(-2 day to zxDemoNow()), -71, 1, 2);
-- A spare terminal on the shelf, attached to nothing.
insert into tbTerminal (id, name, imei, hardware_version, software_version, isConnected)
  values (307, 'Терминал 307 (резерв)', '356938035643078', '8.1', '2.4.1', 0);

insert into tbVM (id, name, location, point_id, firm_id, vmProtocol_id, hasBrontavikExt, terminal_id, vmSettings_id,
    protocolSerialNumber, softwareVersion, state_tm, maintenance_time, code, decimalPointPosition, banknoteDPPosition,
    plasticCards, key, seal, purchaseDate, purchaseCost, currentCost, fd_serialNumber, fd_address, fd_place,
    last_vmSale_dt, note)
  values (31, 'ТА-31 Кофе', '1 этаж, у входа', 72, 1, 1, 1, 301, 1, 'KM-1907-0031', '3.21',
    dateadd(-20 minute to zxDemoNow()), 20, '0031', 2, 2, 1, 'Ключ №12', 'П-004512', zxDemoDay(-1337), 385000,
    301000, '00031', '125009, Москва г, Тверская ул, дом 7', 'Бизнес-центр, 1 этаж',
    dateadd(-35 minute to zxDemoNow()), 'Кофемолку чистить раз в неделю.');
insert into tbVM (id, name, location, point_id, firm_id, vmProtocol_id, terminal_id, vmSettings_id,
    protocolSerialNumber, softwareVersion, err_descr, has_vm_error, state_tm, eva_err_codes, blocked_snack_cells,
    maintenance_time, code, decimalPointPosition, banknoteDPPosition, key, seal, purchaseDate, purchaseCost,
    currentCost, fd_serialNumber, fd_address, fd_place, last_vmSale_dt)
  values (32, 'ТА-32 Снеки', '2 этаж, фуд-корт', 72, 1, 3, 302, 2, 'FB6-22-1187', '1.08', 'Ошибка мотора 14', 1,
    dateadd(-95 minute to zxDemoNow()), 'EC1', '14', 30, '0032', 2, 2, 'Ключ №12', 'П-004513', zxDemoDay(-1337),
    290000, 232000, '00032', '125009, Москва г, Тверская ул, дом 7', 'Бизнес-центр, 2 этаж',
    dateadd(-2 hour to zxDemoNow()));
update tbVM set slave_vm_id = 32 where id = 31;
insert into tbVM (id, name, location, point_id, firm_id, vmProtocol_id, terminal_id, vmSettings_id, state_tm,
    maintenance_time, code, decimalPointPosition, purchaseDate, purchaseCost, currentCost, not_fresh_snack_cells,
    expired_snack_cells, last_vmSale_dt)
  values (33, 'ТА-33 Вода', 'Зал ожидания', 73, 1, 3, 303, 1, dateadd(-7 hour to zxDemoNow()), 30, '0033', 2,
    zxDemoDay(-1503), 270000, 189000, '21, 22', '35', dateadd(-8 hour to zxDemoNow()));
insert into tbVM (id, name, location, point_id, firm_id, vmProtocol_id, err_descr, has_vm_error, state_tm,
    maintenance_time, code, decimalPointPosition, purchaseDate, purchaseCost, currentCost)
  values (34, 'ТА-34 Снеки', '3 этаж, у лифтов', 72, 1, 4, 'Терминал снят для ремонта, состояние автомата неизвестно', 0,
    dateadd(-11 day to zxDemoNow()), 30, '0034', 2, zxDemoDay(-1993), 240000, 120000);
insert into tbVM (id, name, location, point_id, firm_id, vmProtocol_id, terminal_id, vmSettings_id, err_descr,
    has_vm_error, state_tm, power_switched_off, softwareVersion, maintenance_time, code, decimalPointPosition,
    purchaseDate, purchaseCost, currentCost, hasRecycler)
  values (35, 'ТА-35 Кофе Talento', 'Зал ожидания, 2 этаж', 73, 1, 5, 305, 2,
    'Ошибка гидравлики: бойлер не набрал температуру за отведённое время. Проверьте давление воды в магистрали '
    || 'и фильтр на входе. После устранения причины сбросьте ошибку и перезапустите автомат; если ошибка '
    || 'повторится, вызовите сервисного инженера.', 1,
    dateadd(-55 minute to zxDemoNow()), 1, '4.0.7', 25, '0035', 2, zxDemoDay(-823), 520000, 468000, 0);
insert into tbVM (id, name, location, point_id, firm_id, vmProtocol_id, terminal_id, vmSettings_id, err_descr,
    has_vm_error, state_tm, low_change, maintenance_time, code, hasRecycler, cashless_enabled, cashless_account,
    vendista_sn, purchaseDate, purchaseCost, currentCost, last_vmSale_dt)
  values (36, 'Постамат 36', 'У касс', 73, 1, 3, 304, 3, 'Мало сдачи в ресайклере', 0,
    dateadd(-3 hour to zxDemoNow()), 1, 15, '0036', 1, 1, 'A-36-0001', 'VND-00412', zxDemoDay(-1028), 410000,
    372000, dateadd(-1 hour to zxDemoNow()));
insert into tbVM (id, name, location, point_id, firm_id, vmProtocol_id, state_tm, maintenance_time, code,
    purchaseDate, purchaseCost, currentCost)
  values (37, 'ТА-37 на складе', null, null, 1, 3, dateadd(-40 day to zxDemoNow()), 20, '0037', zxDemoDay(-2322),
    330000, 99000);
insert into tbVM (id, isDeleted, name, location, point_id, firm_id, vmProtocol_id, code, purchaseDate, purchaseCost,
    currentCost, note)
  values (38, 1, 'ТА-38 списан', 'Склад', 72, 1, 3, '0038', zxDemoDay(-3940), 210000, 0, 'Списан после залива водой.');
insert into tbVM (id, name, location, point_id, firm_id, vmProtocol_id, terminal_id, vmSettings_id, err_descr,
    has_vm_error, state_tm, no_sales_error, maintenance_time, code, decimalPointPosition, purchaseDate, purchaseCost,
    currentCost, last_vmSale_dt)
  values (39, 'ТА-39 Комби', 'Главный корпус, холл', null, 2, 4, 306, 1, 'Нет продаж более суток', 0,
    dateadd(-4 day to zxDemoNow()), 1, 35, '0039', 2, zxDemoDay(-1784), 450000, 270000,
    dateadd(-5 day to zxDemoNow()));
insert into tbVM (id, name, location, firm_id, vmProtocol_id, state_tm, maintenance_time, code, purchaseDate,
    purchaseCost, currentCost, note)
  values (40, 'ТА-40 Кофе, офис 4 этажа', '4 этаж, переговорная', 1, 3, dateadd(-3 day to zxDemoNow()), 20,
    '0040', zxDemoDay(-45), 395000, 395000, 'Принят от поставщика, ждёт установки.');
insert into tbVM (id, name, firm_id, vmProtocol_id, terminal_id, protocolSerialNumber, softwareVersion, state_tm,
    last_vmSale_dt)
  values (41, 'ТА терминала 308', 1, 5, 308, 'KM-2110-0440', '3.24', dateadd(-15 minute to zxDemoNow()),
    dateadd(-3 hour to zxDemoNow()));

-- The visits are dated around the day the database is made, the other demo
-- documents in the past: journalled as they are written, the visits would
-- make every older demo document look posted out of order. Their journal
-- rows are made once the demo is in, when the server starts journalling
-- them again.
set term ^ ;
execute block as
  declare name varchar(63);
begin
  for select trim(rdb$trigger_name) from rdb$triggers
        where rdb$relation_name = 'TBDOCVMSERVICE' and rdb$trigger_name starting with 'ZXDJ$'
        into :name
  do
    execute statement 'alter trigger "' || name || '" inactive';
end^
set term ; ^

-- Service visits: loadings and collections of the last days; the latest of
-- a machine is its last service document.
insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id, total_quantity, sale_total_amount)
  values (1, 31, 'ОБ-000101', dateadd(-3 day to zxDemoNow()), 1, 2, 120, 5460);
insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id, total_quantity, sale_total_amount)
  values (2, 31, 'ОБ-000106', dateadd(-1 day to zxDemoNow()), 1, 3, 0, 2350);
insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id, total_quantity, sale_total_amount)
  values (3, 32, 'ОБ-000102', dateadd(-2 day to zxDemoNow()), 1, 2, 86, 3120);
insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id, total_quantity, sale_total_amount)
  values (4, 33, 'ОБ-000103', dateadd(-4 day to zxDemoNow()), 1, 2, 48, 2880);
insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id, total_quantity, sale_total_amount)
  values (5, 36, 'ОБ-000104', dateadd(-2 day to zxDemoNow()), 1, 5, 0, 0);
insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id, total_quantity, sale_total_amount)
  values (6, 39, 'ОБ-000105', dateadd(-6 day to zxDemoNow()), 1, 1, 0, 1940);
-- The collection posted on the machine's second record.
insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id, total_quantity, sale_total_amount)
  values (8, 41, 'ОБ-000108', dateadd(-1 day to zxDemoNow()), 1, 3, 0, 1270);
-- A loading written but not yet posted.
insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id, total_quantity, sale_total_amount)
  values (7, 32, 'ОБ-000107', zxDemoNow(), 0, 2, 40, 0);
-- Machine 31's older visits: collections, audits and repairs of the last weeks,
-- more of them than a short list of the latest shows.
insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id, total_quantity, sale_total_amount)
  values (21, 31, 'ОБ-000091', dateadd(-2 day to zxDemoNow()) - 0.1, 1, 1, 0, 0);
insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id, total_quantity, sale_total_amount)
  values (22, 31, 'ОБ-000085', dateadd(-4 day to zxDemoNow()) - 0.2, 1, 3, 23, 1870);
insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id, total_quantity, sale_total_amount)
  values (23, 31, 'ОБ-000079', dateadd(-6 day to zxDemoNow()) - 0.3, 1, 5, 0, 0);
insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id, total_quantity, sale_total_amount)
  values (24, 31, 'ОБ-000073', dateadd(-9 day to zxDemoNow()) - 0.4, 1, 3, 0, 2640);
insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id, total_quantity, sale_total_amount)
  values (25, 31, 'ОБ-000066', dateadd(-12 day to zxDemoNow()) - 0.5, 1, 1, 0, 0);
insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id, total_quantity, sale_total_amount)
  values (26, 31, 'ОБ-000058', dateadd(-16 day to zxDemoNow()) - 0.6, 1, 3, 0, 3015);
insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id, total_quantity, sale_total_amount)
  values (27, 31, 'ОБ-000050', dateadd(-21 day to zxDemoNow()) - 0.7, 1, 5, 0, 0);
-- The sales of the last days as the audits brought them. A time of today lies
-- halfway between midnight and the moment the database is made, so that it is
-- today whenever that is. 35 was loaded two days ago; 36 was never loaded,
-- so its sales count from yesterday only. 33 keeps its loading alone.
insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id, total_quantity, sale_total_amount)
  values (30, 32, 'ОБ-000109', dateadd(-1 day to zxDemoNow()), 1, 1, 37, 1665);
insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id, total_quantity, sale_total_amount)
  values (31, 32, 'ОБ-000110', zxDemoNow() - (zxDemoNow() - cast(zxDemoDay(0) as timestamp)) / 2, 1, 1,
    12, 546);
insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id, total_quantity, sale_total_amount)
  values (32, 35, 'ОБ-000111', dateadd(-2 day to zxDemoNow()), 1, 2, 0, 0);
insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id, total_quantity, sale_total_amount)
  values (33, 35, 'ОБ-000112', dateadd(-1 day to zxDemoNow()), 1, 1, 44, 2640);
insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id, total_quantity, sale_total_amount)
  values (34, 35, 'ОБ-000113', zxDemoNow() - (zxDemoNow() - cast(zxDemoDay(0) as timestamp)) / 2, 1, 1,
    9, 540);
insert into tbDocVmService (id, vm_id, docNo, docDt, isActual, vmServiceKind_id, total_quantity, sale_total_amount)
  values (35, 36, 'ОБ-000114', dateadd(-1 day to zxDemoNow()), 1, 1, 5, 1250);
update tbVM v set last_docVMService_id = (select first 1 s.id from tbDocVmService s
    where s.vm_id = v.id and s.isActual = 1 and s.isDeleted = 0 order by s.docDt desc)
  where exists (select 1 from tbDocVmService s where s.vm_id = v.id);
update tbVM set loading_docVmService_id = 7 where id = 32;
-- The loadings the sales are counted from: 31 three days ago, 33 four, 35 two.
update tbVM set loading_docVmService_id = 1 where id = 31;
update tbVM set loading_docVmService_id = 4 where id = 33;
update tbVM set loading_docVmService_id = 32 where id = 35;

-- Posted once its lines are in (with the terminals' demo): posted here,
-- before the demo's sales, it would break their posting sequence.
insert into tbDocPmTuning (id, isActual, firm_id, docNo, docDt, uploading_dt, vm_id, note)
  values (1, 0, 1, 'НПМ-000012', dateadd(-10 day to zxDemoNow()), dateadd(-10 day to zxDemoNow()) + 0.05, 32,
    'Цены безналичной оплаты как наличной');
update tbVM set docPmTuning_id = 1 where id = 32;

-- Smirnov serves point 72 at weekends and sees its machines only.
-- His employee record comes with the staff (reference.sql).
insert into tbUser (name, login, password, allFirms, allVms, allClients)
  values ('Смирнов Олег Викторович', 'smirnov', '16fbcbac074af52bad267cbb66a02266', 1, 0, 1);
insert into tbUserRole (user_id, role_id, hasAccess)
  select u.id, r.id, 1 from tbUser u, tbRole r where u.login = 'smirnov' and r.name = 'Оператор';
insert into tbUserVm (user_id, vm_id)
  select u.id, v.id from tbUser u, tbVM v where u.login = 'smirnov' and v.point_id = 72;

-- The machine list, the park's state and the machine card for the operators.
insert into tbGUIObject (objectType, name, caption, iconID) select 3, 'VM', 'Торговые автоматы', 0 from rdb$database
  where not exists (select 1 from tbGUIObject where objectType = 3 and name = 'VM');
insert into tbGUIObject (objectType, name, caption, iconID) select 3, 'VmPark', 'Состояние парка ТА', 0
  from rdb$database where not exists (select 1 from tbGUIObject where objectType = 3 and name = 'VmPark');
insert into tbGUIObject (objectType, name, caption, iconID, parent_id)
  select 3, 'VMCard', 'Торговый автомат ...', 0, id from tbGUIObject g where objectType = 3 and name = 'VM'
    and not exists (select 1 from tbGUIObject where objectType = 3 and name = 'VMCard');
insert into tbRoleGUIObject (role_id, guiObject_id, canView, canInsert, canEdit, canDelete, canMarkAsDeleted, canDoActions)
  select r.id, g.id, 1, 0, 0, 0, 0, 0 from tbRole r, tbGUIObject g
  where r.name = 'Оператор' and g.objectType = 3 and g.name in ('VM', 'VmPark', 'VMCard')
    and not exists (select 1 from tbRoleGUIObject x where x.role_id = r.id and x.guiObject_id = g.id);

-- ---- The kernel simulator's side of the fleet: what the system's rows do not
-- hold. Machine 36 is a parcel locker.
insert into tbSimTerminal (id, host, port) values (301, 'zx.example.org', 8001);
insert into tbSimTerminal (id, host, port) values (302, 'zx.example.org', 8001);
insert into tbSimTerminal (id, host, port) values (303, 'zx.example.org', 8001);
insert into tbSimTerminal (id, host, port) values (304, 'zx.example.org', 8001);
insert into tbSimTerminal (id, host, port) values (305, 'zx.example.org', 8001);
insert into tbSimTerminal (id, host, port) values (306, 'zx2.example.org', 8002);
insert into tbSimTerminal (id, host, port) values (308, 'zx.example.org', 8001);

insert into tbSimVm (id) values (31);
insert into tbSimVm (id) values (32);
insert into tbSimVm (id) values (33);
insert into tbSimVm (id) values (35);
insert into tbSimVm (id) values (36);
insert into tbSimVm (id) values (39);
insert into tbSimVm (id) values (41);

-- What the machines of protocol 1 hold for their parameters (the blocks of
-- the shipped "vmprotocol"): 31 its code 31 with the service-mode bit set, a
-- greeting, sound and lights on, night mode 08:30 on working days, prices;
-- its sugar dose is a parameter its firmware does not answer. The rest answer
-- values derived from machine, block and code.
insert into tbSimVmParameter (vm_id, par, read_code, write_code, bytes, value_hex, unsupported)
  values (31, 1, 1, 33, 4, '0080001F', 0);
insert into tbSimVmParameter (vm_id, par, read_code, write_code, bytes, value_hex, unsupported)
  values (31, 1, 2, 34, 16, '4B6FAC6520792093786FAB6120202020', 0);
insert into tbSimVmParameter (vm_id, par, read_code, write_code, bytes, value_hex, unsupported)
  values (31, 1, 3, 35, 1, 'C1', 0);
insert into tbSimVmParameter (vm_id, par, read_code, write_code, bytes, value_hex, unsupported)
  values (31, 1, 4, 0, 2, '0315', 0);
insert into tbSimVmParameter (vm_id, par, read_code, write_code, bytes, value_hex, unsupported)
  values (31, 2, 1, 49, 3, '1E081F', 0);
insert into tbSimVmParameter (vm_id, par, read_code, write_code, bytes, value_hex, unsupported)
  values (31, 2, 2, 50, 3, '00141F', 0);
insert into tbSimVmParameter (vm_id, par, read_code, write_code, bytes, value_hex, unsupported)
  values (31, 2, 3, 51, 1, '0F', 0);
insert into tbSimVmParameter (vm_id, par, read_code, write_code, bytes, value_hex, unsupported)
  values (31, 3, 1, 65, 2, '09C4', 0);
insert into tbSimVmParameter (vm_id, par, read_code, write_code, bytes, value_hex, unsupported)
  values (31, 3, 2, 66, 2, '0DAC', 0);
insert into tbSimVmParameter (vm_id, par, read_code, write_code, bytes, value_hex, unsupported)
  values (31, 3, 3, 67, 4, '0000C350', 0);
insert into tbSimVmParameter (vm_id, par, read_code, write_code, bytes, value_hex, unsupported)
  values (31, 3, 4, 0, 4, '00003039', 0);
insert into tbSimVmParameter (vm_id, par, read_code, write_code, bytes, value_hex, unsupported)
  values (31, 4, 1, 81, 2, '0128', 0);
insert into tbSimVmParameter (vm_id, par, read_code, write_code, bytes, value_hex, unsupported)
  values (31, 4, 2, 82, 1, '5C', 0);
insert into tbSimVmParameter (vm_id, par, read_code, write_code, bytes, value_hex, unsupported)
  values (31, 4, 3, 83, 1, '', 1);

insert into tbSimVmGoods (vm_id, nomenclature_id, nomenclature, okei_id, okei, capacity, remains, price)
  values (31, 501, 'Кофе', 796, 'шт', 40, 15, 45.5);
insert into tbSimVmGoods (vm_id, nomenclature_id, nomenclature, okei_id, okei, capacity, remains, price)
  values (31, 502, 'Чай', 796, 'шт', 20, 20, 30);
insert into tbSimVmGoods (vm_id, nomenclature_id, nomenclature, okei_id, okei, capacity, remains, price)
  values (32, 501, 'Кофе', 796, 'шт', 10, 6, 45.5);
insert into tbSimVmGoods (vm_id, nomenclature_id, nomenclature, okei_id, okei, capacity, remains, price)
  values (33, 503, 'Вода 0,5 л', 796, 'шт', 60, 12, 60);

-- ---- ТА-61: a snack machine of protocol 1 at the station, its terminal on
-- line, so that the tuning page has a snack machine to read. Its store: night
-- mode from 22:00 to 08:30 on working days, a greeting and a tray caption in
-- the display's own letters, the cooling flags, prices; its firmware does not
-- answer the power-save parameter.
insert into tbTerminal (id, name, imei, hardware_version, software_version, preffered_sw_version, isConnected,
    connection_tm, gsm_signal, gsm_rxQual, gsm_echo_interval)
  values (361, 'Терминал 361', '356938035643615', '8.1', '2.4.1', '0', 1, dateadd(-6 hour to zxDemoNow()), -67,
    0, 1);
-- Its model (a snack one) comes with the models (reference.sql).
insert into tbVM (id, name, location, point_id, firm_id, vmProtocol_id, terminal_id, vmSettings_id,
    protocolSerialNumber, softwareVersion, state_tm, maintenance_time, code, decimalPointPosition, purchaseDate,
    purchaseCost, currentCost, last_vmSale_dt)
  values (61, 'ТА-61 Снеки, проходная', 'У турникетов', 73, 1, 1, 361, 2, 'SN60-23-0061', '1.12',
    dateadd(-25 minute to zxDemoNow()), 30, '0061', 2, zxDemoDay(-944), 265000, 238000,
    dateadd(-40 minute to zxDemoNow()));
insert into tbSimTerminal (id, host, port) values (361, 'zx.example.org', 8001);
insert into tbSimVm (id) values (61);
insert into tbSimVmParameter (vm_id, par, read_code, write_code, bytes, value_hex, unsupported)
  values (61, 1, 1, 33, 4, '0000003D', 0);
insert into tbSimVmParameter (vm_id, par, read_code, write_code, bytes, value_hex, unsupported)
  values (61, 1, 2, 34, 16, '439D659A9820323420A0616361202020', 0);
insert into tbSimVmParameter (vm_id, par, read_code, write_code, bytes, value_hex, unsupported)
  values (61, 1, 3, 35, 1, 'A0', 0);
insert into tbSimVmParameter (vm_id, par, read_code, write_code, bytes, value_hex, unsupported)
  values (61, 1, 4, 0, 2, '0120', 0);
insert into tbSimVmParameter (vm_id, par, read_code, write_code, bytes, value_hex, unsupported)
  values (61, 2, 1, 49, 3, '00161F', 0);
insert into tbSimVmParameter (vm_id, par, read_code, write_code, bytes, value_hex, unsupported)
  values (61, 2, 2, 50, 3, '1E081F', 0);
insert into tbSimVmParameter (vm_id, par, read_code, write_code, bytes, value_hex, unsupported)
  values (61, 2, 3, 51, 1, '', 1);
insert into tbSimVmParameter (vm_id, par, read_code, write_code, bytes, value_hex, unsupported)
  values (61, 3, 1, 65, 2, '0BB8', 0);
insert into tbSimVmParameter (vm_id, par, read_code, write_code, bytes, value_hex, unsupported)
  values (61, 3, 2, 66, 2, '0FA0', 0);
insert into tbSimVmParameter (vm_id, par, read_code, write_code, bytes, value_hex, unsupported)
  values (61, 5, 1, 97, 1, '3C', 0);
insert into tbSimVmParameter (vm_id, par, read_code, write_code, bytes, value_hex, unsupported)
  values (61, 5, 2, 98, 1, '01', 0);
insert into tbSimVmParameter (vm_id, par, read_code, write_code, bytes, value_hex, unsupported)
  values (61, 5, 3, 99, 6, '876F9F6F9A31', 0);

-- A micro-market of the second firm in the university's library (a fridge
-- and shelves with a payment kiosk; its point comes with the university's)
-- and a combination machine at the station whose drinks run to cell 23 and
-- whose snacks start at cell 21.
insert into tbVM (id, name, location, point_id, firm_id, vmProtocol_id, state_tm, maintenance_time, code,
    purchaseDate, purchaseCost, currentCost)
  values (1061, 'ММ-1061 Микромаркет', 'Библиотека, 1 этаж', null, 2, 3, dateadd(-1 day to zxDemoNow()), 25, '1061',
    zxDemoDay(-105), 450000, 430000);
insert into tbVM (id, name, location, point_id, firm_id, vmProtocol_id, state_tm, maintenance_time, code,
    purchaseDate, purchaseCost, currentCost)
  values (1062, 'ТА-1062 Комби', 'Зал ожидания, 1 этаж', 73, 1, 3, dateadd(-2 day to zxDemoNow()), 35, '1062',
    zxDemoDay(-182), 520000, 470000);
