-- The demo fleet: two points, four machines, three terminals (one of them
-- out of reach, one whose profile cannot ask for the SIM balance) and one
-- cash register behind fiscal server 1.

insert into tbSimTerminal (id, name, phone, isOnline, balanceQuery, simBalance, host, port)
  values (301, 'Терминал 301', '+79001110301', 1, '*100#', 'Баланс 154.20 р.', 'zx.example.org', 8001);
insert into tbSimTerminal (id, name, phone, isOnline, balanceQuery, simBalance, host, port)
  values (302, 'Терминал 302', '+79001110302', 1, null, null, 'zx.example.org', 8001);
insert into tbSimTerminal (id, name, phone, isOnline, balanceQuery, simBalance, host, port)
  values (303, 'Терминал 303', '+79001110303', 0, '*100#', 'Баланс 12.00 р.', 'zx.example.org', 8001);

insert into tbSimVm (id, name, terminal_id, point_id, pointName, serialNo, model_id, protocol_id)
  values (31, 'ТА-31 Кофе', 301, 72, 'Точка 72, бизнес-центр', 'SN-0031', 5, 3);
insert into tbSimVm (id, name, terminal_id, point_id, pointName, serialNo, model_id, protocol_id, errorText, isOperable)
  values (32, 'ТА-32 Снеки', 302, 72, 'Точка 72, бизнес-центр', 'SN-0032', 6, 3, 'Ошибка мотора 14', 0);
insert into tbSimVm (id, name, terminal_id, point_id, pointName, serialNo, model_id, protocol_id)
  values (33, 'ТА-33 Вода', 303, 73, 'Точка 73, вокзал', 'SN-0033', 6, 3);
insert into tbSimVm (id, name, terminal_id, point_id, pointName, serialNo, model_id, protocol_id, isCellVm)
  values (36, 'Постамат 36', 301, 73, 'Точка 73, вокзал', 'SN-0036', 9, 4, 1);

insert into tbSimVmGoods (vm_id, nomenclature_id, nomenclature, okei_id, okei, capacity, remains, price)
  values (31, 501, 'Кофе', 796, 'шт', 40, 15, 45.5);
insert into tbSimVmGoods (vm_id, nomenclature_id, nomenclature, okei_id, okei, capacity, remains, price)
  values (31, 502, 'Чай', 796, 'шт', 20, 20, 30);
insert into tbSimVmGoods (vm_id, nomenclature_id, nomenclature, okei_id, okei, capacity, remains, price)
  values (32, 501, 'Кофе', 796, 'шт', 10, 6, 45.5);
insert into tbSimVmGoods (vm_id, nomenclature_id, nomenclature, okei_id, okei, capacity, remains, price)
  values (33, 503, 'Вода 0,5 л', 796, 'шт', 60, 12, 60);

insert into tbSimCashRegister (id, name, cashServer_id, vm_id, connection, serialNo, fnSerialNo,
    registrationNumber, organisationName, inn, ofdHost, ofdPort, ofdPeriod)
  values (40, 'Касса ТА-31', 1, 31, 'terminal-fa:com:3', 'A112', '9999078900001234',
    '0000000001012345', 'ООО «Вендинг»', '7701234567', 'ofd.example.ru', 21101, 60);
