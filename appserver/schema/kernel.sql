-- What the kernel simulator knows of the fleet beyond the system's own rows.
-- Names, placement, the connection of terminals, machine errors, the payment
-- power and SIM balances are read and written in tbVM, tbTerminal and
-- tbSimCard (machines.sql), so that what the lists show and what the kernel
-- requests change are one thing. The rows here carry the same ids as the
-- machine and the terminal; the simulator adds them when it first needs one.
-- Kernel requests change these rows in the request's own transaction, so the
-- monitor's data versions move with them. machines.sql ties them to their
-- machine and terminal.

create table tbSimTerminal (
  id integer not null primary key,
  posPowerOn smallint default 1 not null,
  host varchar(100),
  port integer,
  -- the GPRS access point its last configuration SMS gave it
  apn varchar(100),
  -- the parcel locker's cells holding goods, written as its active cells are
  cellvm_occupied varchar(100),
  rebootCount integer default 0 not null,
  lastCommand varchar(100),
  lastCommandTime timestamp
);

create table tbSimVm (
  id integer not null primary key,
  isBlocked smallint default 0 not null,
  credit double precision default 0 not null,
  cashOut double precision default 0 not null,
  lastTransaction varchar(50),
  rebootCount integer default 0 not null,
  auditRequestTime timestamp,
  lastCommand varchar(100),
  lastCommandTime timestamp
);

-- What a machine of protocol 1 holds for its parameters, as the parameter
-- exchange reads and writes them: a parameter is (par, read_code); its value
-- is stored as hex text of the bytes the machine keeps. A parameter without a
-- row answers a value derived from the machine, block and code until it is
-- written. unsupported: the machine answers the code + 100 and no value.
create table tbSimVmParameter (
  vm_id integer not null,
  par smallint not null,
  read_code smallint not null,
  write_code smallint default 0 not null,
  bytes smallint default 0 not null,
  value_hex varchar(510) default '' not null,
  unsupported smallint default 0 not null,
  constraint pk_tbSimVmParameter primary key (vm_id, par, read_code)
);

create table tbSimVmGoods (
  id integer not null primary key,
  vm_id integer not null,
  nomenclature_id integer not null,
  nomenclature varchar(200),
  okei_id integer,
  okei varchar(30),
  capacity double precision default 0 not null,
  remains double precision default 0 not null,
  price double precision default 0 not null,
  constraint fk_tbSimVmGoods_vm foreign key (vm_id) references tbSimVm (id) on delete cascade
);

create table tbSimCashRegister (
  id integer not null primary key,
  name varchar(100) not null,
  cashServer_id integer not null,
  vm_id integer,
  connection varchar(200),
  serialNo varchar(50),
  fnSerialNo varchar(50),
  registrationType integer default 0 not null,
  registrationNumber varchar(50),
  organisationName varchar(250),
  inn varchar(12),
  settlementAddress varchar(250),
  settlementPlace varchar(250),
  authorisedPerson varchar(100),
  senderEmail varchar(100),
  automaticDeviceNo varchar(50),
  ofdName varchar(250),
  ofdInn varchar(12),
  taxationModes integer default 0 not null,
  workModes integer default 0 not null,
  agentKinds integer default 0 not null,
  ofdHost varchar(100),
  ofdIpAddress varchar(50),
  ofdPort integer,
  ofdPeriod integer,
  useDhcp smallint default 1 not null,
  ipAddress varchar(50),
  mask varchar(50),
  gateway varchar(50),
  controlPlug integer,
  controlTcpPort integer,
  fiscalDocNumber integer default 0 not null,
  checkNumber integer default 0 not null,
  isArchiveClosed smallint default 0 not null
);

-- Connections a fiscal server was told to search besides its own ports.
create table tbSimCashServerConnection (
  id integer not null primary key,
  cashServer_id integer not null,
  connection varchar(200) not null
);

-- Receipts the simulated registers printed; positions as "id name price x quantity" lines.
create table tbSimCheck (
  id integer not null primary key,
  cashRegister_id integer not null,
  vm_id integer,
  isCorrection smallint default 0 not null,
  checkTime timestamp,
  cashAmount double precision default 0 not null,
  cashlessAmount double precision default 0 not null,
  positions blob sub_type text,
  fiscalDocNumber integer,
  constraint fk_tbSimCheck_register foreign key (cashRegister_id) references tbSimCashRegister (id) on delete cascade
);
