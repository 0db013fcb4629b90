-- Points of sale, the vending machines standing there, the telemetry
-- terminals they are attached to with their SIM cards, and the money in the
-- machines' cash storages. The keys into the reference directories, made
-- later, are added by reference.sql.

create table tbPoint (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  name varchar(200) not null,
  subdivision_id integer,
  -- the operator of any day, and of Monday ... Sunday where it differs
  operator1_employee_id integer,
  operator1_1_employee_id integer,
  operator1_2_employee_id integer,
  operator1_3_employee_id integer,
  operator1_4_employee_id integer,
  operator1_5_employee_id integer,
  operator1_6_employee_id integer,
  operator1_7_employee_id integer,
  -- his deputy, the same way
  operator2_employee_id integer,
  operator2_1_employee_id integer,
  operator2_2_employee_id integer,
  operator2_3_employee_id integer,
  operator2_4_employee_id integer,
  operator2_5_employee_id integer,
  operator2_6_employee_id integer,
  operator2_7_employee_id integer,
  manager_employee_id integer,
  client_id integer,
  contract_id integer,
  priceType_id integer,
  pointType_id integer,
  phones varchar(200),
  contactPerson varchar(200),
  town varchar(100),
  -- opening hours, free text
  timetable varchar(1000),
  note blob sub_type text,
  -- per month
  serviceCost numeric(15, 2),
  -- sales on days off, per cent of a working day's
  holiday_sale_coeff numeric(15, 2),
  collection_day integer,
  payment_day integer,
  code varchar(50),
  tradeCollection numeric(15, 2),
  address varchar(500),
  address_postalCode varchar(10),
  address_regionCode varchar(10),
  address_region varchar(100),
  address_area varchar(100),
  address_areaType varchar(20),
  address_city varchar(100),
  address_cityType varchar(20),
  address_settlement varchar(100),
  address_settlementType varchar(20),
  address_street varchar(100),
  address_streetType varchar(20),
  address_house varchar(20),
  address_houseType varchar(20),
  address_block varchar(20),
  address_blockType varchar(20),
  address_flat varchar(20),
  address_flatType varchar(20),
  latitude double precision,
  longitude double precision,
  -- allowed deviation from the coordinates, metres
  radius integer,
  -- a type above 0: the point is served by a schedule; the point card saves
  -- a new point with no type at all (no schedule either)
  shedule_type smallint default 0,
  shedule_day_period integer,
  shedule_week_days integer,
  shedule_month_days integer,
  shedule_start_dt date,
  shedule_end_dt date,
  shedule_works_on_holiday smallint default 0 not null,
  shedule_serve_on_holiday smallint default 0 not null,
  -- service time of any day, and of Monday ... Sunday where it differs
  shedule_time varchar(20),
  shedule_time_1 varchar(20),
  shedule_time_2 varchar(20),
  shedule_time_3 varchar(20),
  shedule_time_4 varchar(20),
  shedule_time_5 varchar(20),
  shedule_time_6 varchar(20),
  shedule_time_7 varchar(20),
  constraint fk_tbPoint_client foreign key (client_id) references tbClient (id),
  constraint fk_tbPoint_contract foreign key (contract_id) references tbContract (id)
);

-- Read-only for the client; the machine card behaves differently for 1 (the
-- machine has the extension board), 3 and 4 (EVA-DTS audits) and 5.
create table tbVMProtocol (
  id integer not null primary key,
  name varchar(100) not null
);

-- Machine settings profiles: audit timetables, downtime and temperature
-- criteria, micro-market screens. The numeric columns stay nullable: the card
-- shows its own defaults for a profile saved before a column existed.
create table tbVMSettings (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  name varchar(200) not null,
  -- <root><eva>...</eva><saeco>...</saeco></root>; empty: audits only on request
  timetable blob sub_type text,
  -- the profile a new machine gets
  isDefault smallint default 0 not null,
  use_snack_percent smallint, snack_percent integer, block_overdue_cells smallint,
  use_snack_cell smallint, snack_cell_count integer, snack_cell_rest integer,
  no_sales_warning smallint, no_sales_delay integer,
  no_banknote_warning smallint, no_banknote_delay integer,
  no_coin_warning smallint, no_coin_delay integer,
  no_card_warning smallint, no_card_delay integer,
  no_card2_warning smallint, no_card2_delay integer,
  -- "hh:mm": the daily window in which downtime counts
  no_sales_begin varchar(5), no_sales_end varchar(5),
  use_min_change smallint, min_change integer,
  bc_temp_log smallint, bc_temp_log_period integer,
  bc_snack_a_temp_control smallint, bc_snack_a_temp_min integer, bc_snack_a_temp_max integer,
  bc_snack_a_temp_hysteresis integer,
  bc_snack_b_temp_control smallint, bc_snack_b_temp_min integer, bc_snack_b_temp_max integer,
  bc_snack_b_temp_hysteresis integer,
  bc_bev_temp_control smallint, bc_bev_temp_min integer, bc_bev_temp_max integer,
  bc_bev_temp_hysteresis integer,
  bc_reset_motor_error smallint,
  mm_max_drinks_per_page integer, mm_service_password varchar(100), mm_drink_after_payment smallint,
  mm_support_phone varchar(100), mm_qr_code_delay integer, mm_recycle_warning_delay integer,
  mm_recycle_reset_delay integer, mm_bar_code_delay integer, mm_wallpaper_delay integer,
  mm_wallpaper_period integer,
  -- names in the data folder's MmWallpaper, one a line, in showing order
  mm_wallpaper_files blob sub_type text,
  mm_simplified_barcode_auth smallint
);

-- The audit programs of the extension board (protocol 1), run by name.
create table tbSaecoProgram (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  name varchar(200) not null
);

-- How a SIM card's balance is asked: a USSD request, or an SMS to a number.
create table tbSimProfile (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  name varchar(100) not null,
  -- what a terminal's modem needs to go on line over GPRS; the password is
  -- the operator's, shown masked
  gprsAccessPoint varchar(100),
  gprsDNS1 varchar(50),
  gprsDNS2 varchar(50),
  gprsUserName varchar(50),
  gprsPassword varchar(50),
  balance_sms_text varchar(160),
  balance_ussd varchar(50),
  balance_sms_phone varchar(30),
  -- hours between the balance requests the server makes on its own; 0 never
  balanceRequestPeriod integer
);

create table tbSimCard (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  phone varchar(30),
  iccid varchar(30),
  simProfile_id integer,
  pin varchar(10),
  puk varchar(20),
  ins_dt timestamp default current_timestamp,
  note varchar(4000),
  -- the last balance asked, when, and the operator's answer as it came
  balance numeric(15, 2),
  balance_tm timestamp,
  balance_reply varchar(1000),
  constraint fk_tbSimCard_profile foreign key (simProfile_id) references tbSimProfile (id)
);

-- A preferred version of '0' installs the latest, null switches updates off,
-- anything else is forced. bc_hardware_version '3.0' is a Bianchi Control
-- board, any other non-empty value a payment module.
create table tbTerminal (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  name varchar(100) not null,
  imei varchar(20),
  hardware_version varchar(20),
  software_version varchar(50),
  preffered_sw_version varchar(50),
  bc_hardware_version varchar(20),
  bc_firmware_version varchar(50),
  preffered_bc_sw_version varchar(50),
  preffered_pm_sw_version varchar(50),
  qr_hardware_version varchar(20),
  -- null: the terminal has never reported (it is off line with no time to
  -- show); 0 off line since disconnection_tm, 1 on line since connection_tm
  isConnected smallint default 0,
  connection_tm timestamp,
  disconnection_tm timestamp,
  simCard_id integer,
  -- dBm, per cent and seconds
  gsm_signal integer,
  gsm_rxQual integer,
  gsm_echo_interval integer,
  pm_CHLS1Type smallint,
  pm_CHLS2Type smallint,
  latitude double precision,
  longitude double precision,
  bianchi_control_gpio_no smallint,
  ins_dt timestamp default current_timestamp,
  -- 0 the terminal finds the machine's protocol itself; 1 EVA-DTS (DEX),
  -- 2 EVA-DTS (DDCMP), 4 Saeco, 8 GPE Vendors, 16 GPIO
  protocolType smallint,
  -- minutes, 0 to 30
  vmDetDelay smallint,
  note blob sub_type text,
  preffered_cellvm_sw_version varchar(50),
  bc_connection_tm timestamp,
  -- what the machine is taken for when it does not say it itself
  forcedSerialNumber varchar(50),
  forcedModelCode varchar(50),
  -- the boards on the terminal's ports: a port number (an MDB address for the
  -- QR display) is set exactly when the board is there
  ns_gpio_no smallint,
  ns_hardware_version varchar(20),
  ns_firmware_version varchar(50),
  ns_connection_tm timestamp,
  ns_vm_serialNumber varchar(50),
  qr_mdb_address smallint,
  qr_firmware_version varchar(50),
  preffered_qr_sw_version varchar(50),
  qr_connection_tm timestamp,
  cellvm_gpio_no smallint,
  cellvm_hardware_version varchar(20),
  cellvm_firmware_version varchar(50),
  cellvm_connection_tm timestamp,
  cellvm_channel_cnt smallint,
  cellvm_channel_mask varchar(100),
  -- the locker's voice prompts as uploaded, and the version in their header
  cellvm_audio_file blob sub_type 0,
  cellvm_audio_file_version integer,
  -- up to three shock and temperature sensors; their settings lists come
  -- with terminals.sql, which adds the keys
  at1_gpio_no smallint,
  at1_hardware_version varchar(20),
  at1_firmware_version varchar(50),
  at1_location varchar(200),
  at1_accelerometerStg_id integer,
  at1_thermodeSettings_id integer,
  at1_temperature numeric(6, 1),
  at1_temperature_dt timestamp,
  at2_gpio_no smallint,
  at2_hardware_version varchar(20),
  at2_firmware_version varchar(50),
  at2_location varchar(200),
  at2_accelerometerStg_id integer,
  at2_thermodeSettings_id integer,
  at2_temperature numeric(6, 1),
  at2_temperature_dt timestamp,
  at3_gpio_no smallint,
  at3_hardware_version varchar(20),
  at3_firmware_version varchar(50),
  at3_location varchar(200),
  at3_accelerometerStg_id integer,
  at3_thermodeSettings_id integer,
  at3_temperature numeric(6, 1),
  at3_temperature_dt timestamp,
  extPaymentSystem_id integer,
  cardProject_id integer,
  pm_cardReaderModel_id integer,
  cashless1_bank_id integer,
  cashless2_bank_id integer,
  -- The payment module's parameters, sent to the board as they are; the
  -- template table tbPMParams (terminals.sql) carries the same ones by name.
  -- pm_mps 255 lets the module choose; masks: 1 coins, 2 bills, 4 and 8
  -- cashless 1 and 2. pm_creditHoldPeriod 0 never resets the credit, else
  -- seconds. Init strings empty and pm_RECLStr 0 are automatic. A null
  -- multiplier or decimal point position is automatic.
  pm_vm_id integer,
  cashRegisterType smallint,
  auditType smallint,
  combVMSType smallint,
  comboAuditVMLock smallint,
  pm_cashFiscal smallint,
  pm_mps smallint,
  pm_autoPayOut smallint,
  pm_quickChange smallint,
  pm_creditHoldPeriod integer,
  pm_exchange smallint,
  pm_coinValues varchar(300),
  pm_billValues varchar(300),
  pm_maxCredit numeric(15, 2),
  pm_paySysTimeout smallint,
  pm_ignoreVmErr smallint,
  pm_priceTime smallint,
  pm_tokenVal numeric(15, 2),
  pm_EXEMode smallint,
  pm_mdb_ph smallint,
  pm_mdb_actMask smallint,
  pm_mdb_waitMode smallint,
  pm_mdb_waitValue numeric(15, 2),
  pm_mdb_manualDispense smallint,
  pm_mdb_billEscrow smallint,
  pm_mdb_escrowBillValue numeric(15, 2),
  pm_mdb_exactChangeAmount numeric(15, 2),
  pm_mdb_cancelExactChange numeric(15, 2),
  pm_billAccLevel numeric(15, 2),
  pm_mdb_altPayOut smallint,
  pm_mdb_DPP smallint,
  pm_mdb_mul smallint,
  pm_mdb_powUpDelay smallint,
  pm_mdb_sesStartDelay smallint,
  pm_numInPrice smallint,
  pm_CHGRStr varchar(100),
  pm_BILLStr varchar(100),
  pm_RECLStr integer,
  pm_CHGR_Mul smallint,
  pm_CHGR_DPP smallint,
  pm_BILL_Mul smallint,
  pm_BILL_DPP smallint,
  pm_dspsrAccLvl numeric(15, 2),
  pm_dspsrMinLvl numeric(15, 2),
  pm_dspsrNormLvl numeric(15, 2),
  pm_mdb_cshls1Show smallint,
  pm_mdb_cshls1Revalue smallint,
  pm_mdb_cshls1Fiscal smallint,
  pm_mdb_cshls1TwoStepSale smallint,
  pm_mdb_cshls1MaxCrdt numeric(15, 2),
  pm_CSHLS1_Mul smallint,
  pm_CSHLS1_DPP smallint,
  pm_CHLS1VCSEn smallint,
  pm_CHLS1AIdle smallint,
  pm_mdb_cshls2Show smallint,
  pm_mdb_cshls2Revalue smallint,
  pm_mdb_cshls2Fiscal smallint,
  pm_mdb_cshls2TwoStepSale smallint,
  pm_mdb_cshls2MaxCrdt numeric(15, 2),
  pm_CSHLS2_Mul smallint,
  pm_CSHLS2_DPP smallint,
  pm_CHLS2VCSEn smallint,
  pm_CHLS2AIdle smallint,
  pm_QRPCrdt numeric(15, 2),
  pm_QRPShow smallint,
  pm_QRPFiscal smallint,
  pm_QRPTSS smallint,
  pm_QRP_SBP smallint,
  pm_SBPActByChngLvr smallint,
  pm_SBPUseAllDisp smallint,
  pm_qrp_lock_vm smallint,
  pm_CRActAftSel smallint,
  yandex_badge smallint,
  yandex_badge_login varchar(100),
  yandex_badge_pas varchar(100),
  -- the server's own: what the module last took and what it runs now
  pm_settings_version integer,
  pm_rec_version integer,
  constraint fk_tbTerminal_simCard foreign key (simCard_id) references tbSimCard (id) on delete set null
);

create table tbVM (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  ins_dt timestamp default current_timestamp,
  name varchar(200) not null,
  vmModel_id integer,
  serialNumber varchar(50),
  -- the number the machine reports of itself
  protocolSerialNumber varchar(50),
  -- the card starts a machine on protocol 3 but does not send the protocol:
  -- it is set by the exchange, so a new row takes it here
  vmProtocol_id integer default 3,
  -- placed and removed by documents only
  point_id integer,
  location varchar(200),
  warehouse_id integer,
  firm_id integer,
  priceType_id integer,
  vmSettings_id integer,
  terminal_id integer,
  -- the state: an empty text is a working machine; has_vm_error tells the
  -- machine's own error from a fault around it (no change, no sales...)
  err_descr varchar(2000),
  has_vm_error smallint default 0,
  state_tm timestamp,
  eva_err_codes varchar(1000),
  power_switched_off smallint default 0 not null,
  -- cell numbers separated by ", "
  not_fresh_snack_cells varchar(1000),
  expired_snack_cells varchar(1000),
  blocked_snack_cells varchar(1000),
  pm_table_6 varchar(1000),
  snack_cell_unblocking_dt timestamp,
  softwareVersion varchar(50),
  hasBrontavikExt smallint default 0,
  last_docVMService_id integer,
  loading_docVmService_id integer,
  last_vmSale_dt timestamp,
  hasRecycler smallint default 0,
  -- minutes
  maintenance_time integer,
  code varchar(50),
  decimalPointPosition smallint,
  banknoteDPPosition smallint,
  ignore_free_sales smallint default 0,
  plasticCards smallint default 0,
  key varchar(50),
  seal varchar(50),
  note blob sub_type text,
  purchaseDate date,
  purchaseCost numeric(15, 2),
  currentCost numeric(15, 2),
  slave_vm_id integer,
  cashless_enabled smallint default 0,
  cashless_account varchar(100),
  vendista_sn varchar(50),
  docPmTuning_id integer,
  -- printed on fiscal receipts
  fd_serialNumber varchar(50),
  fd_address varchar(500),
  fd_place varchar(500),
  -- further state, cleared with terminal_id when the terminal is unbound
  notResponses integer,
  saeco_err varchar(250),
  saeco_motor_err varchar(250),
  no_sales_error smallint,
  low_change smallint,
  bc_state_array varchar(1000),
  -- what runs short since the last posted visit: the container numbers under
  -- their minimum, ", "-joined, and a snack cell empty or under a fifth
  low_fillers varchar(1000),
  low_snack smallint default 0,
  constraint fk_tbVM_point foreign key (point_id) references tbPoint (id),
  constraint fk_tbVM_protocol foreign key (vmProtocol_id) references tbVMProtocol (id),
  constraint fk_tbVM_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbVM_settings foreign key (vmSettings_id) references tbVMSettings (id),
  constraint fk_tbVM_terminal foreign key (terminal_id) references tbTerminal (id) on delete set null,
  constraint fk_tbVM_slave foreign key (slave_vm_id) references tbVM (id) on delete set null
);

-- The machine a terminal's payment module serves.
alter table tbTerminal add constraint fk_tbTerminal_pmVm foreign key (pm_vm_id) references tbVM (id) on delete set null;

create index ix_tbVM_point on tbVM (point_id);

create table tbVmServiceKind (
  id integer not null primary key,
  name varchar(100) not null
);

-- A visit of an operator to a machine: loading, collection, audit. The
-- client computes and sends the counters, settings and money; the server's
-- posting rule (service.sql) writes the totals, the lacks, the placing and
-- the register movements.
create table tbDocVmService (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  vm_id integer not null,
  docNo varchar(50),
  docDate date,
  docDt timestamp,
  isActual smallint default 0 not null,
  vmServiceKind_id integer,
  firm_id integer,
  -- who served; the key into tbEmployee is added by service.sql
  employee_id integer,
  maintenance_time integer,
  loadingIsNotChecked smallint default 1,
  note varchar(4000),
  -- written by the operator's handheld; the card only shows it
  operator_note varchar(4000),
  -- why the server could not post the document; empty when it could
  actError varchar(1000),
  sys_user_id integer,
  -- where the machine stood at docDt; set by the posting rule, never by the card
  docVmPlacing_id integer,
  prev_docVMService_id integer,
  -- the audit the document was made from; its key is added by terminals.sql
  vmAudit_id integer,
  docOperatorForm_id integer,
  -- the machine's settings as they were at the visit
  decimalPointPosition integer,
  banknoteDPPosition integer,
  ignore_free_sales smallint,
  hasRecycler smallint default 0,
  CA1002_not_in_CA307 smallint default 0,
  token_price numeric(15, 2),
  posting_priceType_id integer,
  old_currency_id integer,
  old_currencyRate double precision,
  new_currency_id integer,
  new_currencyRate double precision,
  prev_test_total_amount numeric(15, 2),
  -- money counters: the reading of the previous visit, of this one, and the
  -- amount of the span
  card_in_old numeric(18, 2),
  card_in_new numeric(18, 2),
  card_in numeric(18, 2),
  card_out_old numeric(18, 2),
  card_out_new numeric(18, 2),
  card_out numeric(18, 2),
  card2_in_old numeric(18, 2),
  card2_in_new numeric(18, 2),
  card2_in numeric(18, 2),
  card2_out_old numeric(18, 2),
  card2_out_new numeric(18, 2),
  card2_out numeric(18, 2),
  overpay_old numeric(18, 2),
  overpay_new numeric(18, 2),
  overpay numeric(18, 2),
  cash_in_old numeric(18, 2),
  cash_in_new numeric(18, 2),
  cash_in numeric(18, 2),
  safe_old numeric(18, 2),
  safe_new numeric(18, 2),
  safe numeric(18, 2),
  coin_old numeric(18, 2),
  coin_new numeric(18, 2),
  coin numeric(18, 2),
  banknote_old numeric(18, 2),
  banknote_new numeric(18, 2),
  banknote numeric(18, 2),
  cash_out_old numeric(18, 2),
  cash_out_new numeric(18, 2),
  cash_out numeric(18, 2),
  extracted_coins_old numeric(18, 2),
  extracted_coins_new numeric(18, 2),
  extracted_coins numeric(18, 2),
  loaded_change_old numeric(18, 2),
  loaded_change_new numeric(18, 2),
  loaded_change numeric(18, 2),
  -- the coin mechanism's contents before and after the visit: with what
  -- came in (coin) and what was paid out (cash_out) they must balance, else
  -- the difference is a lack
  changegiver_old numeric(18, 2),
  changegiver_new numeric(18, 2),
  recycler_in_old numeric(18, 2),
  recycler_in_new numeric(18, 2),
  recycler_in numeric(18, 2),
  recycler_out_old numeric(18, 2),
  recycler_out_new numeric(18, 2),
  recycler_out numeric(18, 2),
  loaded_bills_old numeric(18, 2),
  loaded_bills_new numeric(18, 2),
  loaded_bills numeric(18, 2),
  extracted_bills_old numeric(18, 2),
  extracted_bills_new numeric(18, 2),
  extracted_bills numeric(18, 2),
  server_credit_old numeric(18, 2),
  server_credit_new numeric(18, 2),
  server_credit numeric(18, 2),
  unrecognized_bills_old numeric(18, 2),
  unrecognized_bills_new numeric(18, 2),
  unrecognized_bills numeric(18, 2),
  unrecognized_coins_old numeric(18, 2),
  unrecognized_coins_new numeric(18, 2),
  unrecognized_coins numeric(18, 2),
  recognized_bills_old numeric(18, 2),
  recognized_bills_new numeric(18, 2),
  recognized_bills numeric(18, 2),
  recognized_coins_old numeric(18, 2),
  recognized_coins_new numeric(18, 2),
  recognized_coins numeric(18, 2),
  -- coin tubes: coins counted and their face value
  coin_0 integer,
  coin_price_0 numeric(15, 2),
  coin_1 integer,
  coin_price_1 numeric(15, 2),
  coin_2 integer,
  coin_price_2 numeric(15, 2),
  coin_3 integer,
  coin_price_3 numeric(15, 2),
  coin_4 integer,
  coin_price_4 numeric(15, 2),
  coin_5 integer,
  coin_price_5 numeric(15, 2),
  coin_6 integer,
  coin_price_6 numeric(15, 2),
  coin_7 integer,
  coin_price_7 numeric(15, 2),
  -- cash storages (1 safe, 2 change giver, 3 stacker, 4 recycler): register
  -- balance before the document as the card read it, the adjustment typed on
  -- the money page, and what was taken out
  reg_safe numeric(15, 2),
  reg_stacker numeric(15, 2),
  reg_changegiver numeric(15, 2),
  reg_recycler numeric(15, 2),
  posting_safe numeric(15, 2),
  posting_stacker numeric(15, 2),
  posting_changegiver numeric(15, 2),
  posting_recycler numeric(15, 2),
  collected_safe numeric(15, 2),
  collected_stacker numeric(15, 2),
  collected_changegiver numeric(15, 2),
  collected_recycler numeric(15, 2),
  collected_amount numeric(15, 2),
  complaint_amount numeric(15, 2),
  -- totals written by the posting rule
  total_quantity numeric(15, 3),
  sale_total_amount numeric(15, 2),
  test_total_amount numeric(15, 2),
  primecost_amount numeric(15, 2),
  control_primecost_amount numeric(15, 2),
  -- pieces the sales took beyond the rest, grams the containers lacked
  item_lack numeric(15, 3),
  gram_lack numeric(15, 3),
  constraint fk_tbDocVmService_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbDocVmService_vm foreign key (vm_id) references tbVM (id),
  constraint fk_tbDocVmService_kind foreign key (vmServiceKind_id) references tbVmServiceKind (id),
  constraint fk_tbDocVmService_prev foreign key (prev_docVMService_id) references tbDocVmService (id)
    on delete set null
);
create index ix_tbDocVmService_vm_dt on tbDocVmService (vm_id, docDt);
-- The service plan reads a period's visits by day, and a point's visits of
-- a day through the point's placings.
create index ix_tbDocVmService_docDate on tbDocVmService (docDate);
create index ix_tbDocVmService_placing_date on tbDocVmService (docVmPlacing_id, docDate);

-- Settings written into a machine's payment module; uploading_dt: when the
-- module took them.
create table tbDocPmTuning (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  isActual smallint default 0 not null,
  docNo varchar(50),
  docDate date,
  docDt timestamp,
  uploading_dt timestamp,
  sys_user_id integer,
  firm_id integer,
  vm_id integer,
  note varchar(1000),
  -- the operator's form it came from; its key is added by service.sql
  docOperatorForm_id integer,
  constraint fk_tbDocPmTuning_vm foreign key (vm_id) references tbVM (id),
  constraint fk_tbDocPmTuning_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbDocPmTuning_user foreign key (sys_user_id) references tbUser (id) on delete set null
);

alter table tbVM add constraint fk_tbVM_lastService foreign key (last_docVMService_id) references tbDocVmService (id) on delete set null;
alter table tbVM add constraint fk_tbVM_loadingService foreign key (loading_docVmService_id) references tbDocVmService (id) on delete set null;
alter table tbVM add constraint fk_tbVM_pmTuning foreign key (docPmTuning_id) references tbDocPmTuning (id) on delete set null;

-- The card shows the contract of the latest row.
create table tbVmBankAcquiring (
  id integer not null primary key,
  vm_id integer not null,
  client_id integer,
  contract_id integer,
  dt timestamp,
  constraint fk_tbVmBankAcquiring_vm foreign key (vm_id) references tbVM (id) on delete cascade,
  constraint fk_tbVmBankAcquiring_client foreign key (client_id) references tbClient (id),
  constraint fk_tbVmBankAcquiring_contract foreign key (contract_id) references tbContract (id)
);

-- Read-only: the machine card sums storages 1 to 4 by their ids.
create table tbVmCashStorage (
  id integer not null primary key,
  name varchar(100) not null
);

-- Money coming into and leaving a machine's cash storages, in the machine's
-- currency; currencyRate turns it into roubles. A movement fills one side
-- only, so that a sum of either side counts it once.
create table tbRegVMCash (
  id integer not null primary key,
  -- the document that made the movement; movements the simulator makes for
  -- a machine's own payouts have none
  table_id integer,
  docId integer,
  docNo varchar(50),
  docDt timestamp not null,
  docDt_ timestamp,
  firm_id integer,
  vm_id integer not null,
  point_id integer,
  subdivision_id integer,
  vmCashStorage_id integer not null,
  currency_id integer,
  amount_in numeric(15, 2),
  amount_out numeric(15, 2),
  currencyRate double precision default 1 not null,
  constraint fk_tbRegVMCash_table foreign key (table_id) references tbTable (id),
  constraint fk_tbRegVMCash_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbRegVMCash_vm foreign key (vm_id) references tbVM (id),
  constraint fk_tbRegVMCash_point foreign key (point_id) references tbPoint (id),
  constraint fk_tbRegVMCash_storage foreign key (vmCashStorage_id) references tbVmCashStorage (id),
  constraint ck_tbRegVMCash_side check ((amount_in is null and amount_out is not null)
    or (amount_in is not null and amount_out is null))
);
create index ix_tbRegVMCash_vm_storage on tbRegVMCash (vm_id, vmCashStorage_id);
create index ix_tbRegVMCash_owner on tbRegVMCash (table_id, docId);

-- The simulator's own state of the machines and terminals (kernel.sql) lives
-- and dies with them.
alter table tbSimVm add constraint fk_tbSimVm_vm foreign key (id) references tbVM (id) on delete cascade;
alter table tbSimVmParameter add constraint fk_tbSimVmParameter_vm foreign key (vm_id) references tbVM (id)
  on delete cascade;
alter table tbSimTerminal add constraint fk_tbSimTerminal_terminal foreign key (id) references tbTerminal (id) on delete cascade;

set term ^ ;

-- The journal and the lists show the date; the card edits date and time.
create or alter trigger tbDocVmService_docDate for tbDocVmService
active before insert or update position 0
as
begin
  new.docDate = cast(new.docDt as date);
end^

-- One payment module serves a machine: a terminal bound to a machine takes
-- it from every other terminal, in the same transaction (the client asks the
-- user first and leaves the rest to the server).
create or alter trigger tbTerminal_pmVmOnce for tbTerminal
active after insert or update position 10
as
begin
  if (new.pm_vm_id is not null and (inserting or new.pm_vm_id is distinct from old.pm_vm_id)) then
    update tbTerminal set pm_vm_id = null where pm_vm_id = new.pm_vm_id and id <> new.id;
end^

set term ; ^

insert into tbVMProtocol (id, name) values (0, 'Нет');
insert into tbVMProtocol (id, name) values (1, 'MDB с платой расширения');
insert into tbVMProtocol (id, name) values (2, 'Executive');
insert into tbVMProtocol (id, name) values (3, 'EVA-DTS (DEX/UCS)');
insert into tbVMProtocol (id, name) values (4, 'EVA-DTS (DDCMP)');
insert into tbVMProtocol (id, name) values (5, 'Talento');

-- The intervals during which a machine was down: its own errors by their
-- EVA-DTS code (or a prefix whose variant the postfix names), and the
-- states the server sees for itself as codes of its own ("0*1" switched off,
-- "0*2" not answering, "0*5" running out of change). end_tm stays empty
-- while the interval is open.
create table tbVmError (
  id integer not null primary key,
  vm_id integer not null,
  vmModel_id integer,
  tm timestamp not null,
  end_tm timestamp,
  error_code varchar(50) not null,
  error_prefix varchar(50),
  error_postfix varchar(50),
  constraint fk_tbVmError_vm foreign key (vm_id) references tbVM (id)
);
create index ix_tbVmError_vm_tm on tbVmError (vm_id, tm);
-- The notifications read the fleet's downtimes begun and ended since their
-- last pass.
create index ix_tbVmError_tm on tbVmError (tm);
create index ix_tbVmError_end_tm on tbVmError (end_tm);

-- Names of the codes that are no EVA-DTS event.
create table tbVmErrorCodes (
  code varchar(50) not null primary key,
  name varchar(200) not null
);

-- The card's rules rely on the ids: 2 and 4 load goods, 3 and 4 collect
-- money, 5 counts no money and no sales; 1 is a visit that only read the
-- machine's audit.
insert into tbVmServiceKind (id, name) values (1, 'Аудит');
insert into tbVmServiceKind (id, name) values (2, 'Загрузка');
insert into tbVmServiceKind (id, name) values (3, 'Инкассация');
insert into tbVmServiceKind (id, name) values (4, 'Загрузка и инкассация');
insert into tbVmServiceKind (id, name) values (5, 'Без учёта денег');

insert into tbVmCashStorage (id, name) values (1, 'Сейф');
insert into tbVmCashStorage (id, name) values (2, 'Монетоприёмник');
insert into tbVmCashStorage (id, name) values (3, 'Стекер');
insert into tbVmCashStorage (id, name) values (4, 'Ресайклер');

insert into tbTable (name, caption, tableType_id) values ('tbPoint', 'Торговые точки', 1);
insert into tbTable (name, caption, tableType_id) values ('tbVM', 'Торговые автоматы', 1);
insert into tbTable (name, caption, tableType_id) values ('tbVMProtocol', 'Протоколы обмена ТА', 1);
insert into tbTable (name, caption, tableType_id) values ('tbVMSettings', 'Расписания аудита ТА', 1);
insert into tbTable (name, caption, tableType_id) values ('tbSaecoProgram', 'Программы SAECO', 1);
insert into tbTable (name, caption, tableType_id) values ('tbSimProfile', 'Профили SIM-карт', 1);
insert into tbTable (name, caption, tableType_id) values ('tbSimCard', 'SIM-карты', 1);
insert into tbTable (name, caption, tableType_id) values ('tbTerminal', 'Терминалы', 1);
insert into tbTable (name, caption, tableType_id) values ('tbVmServiceKind', 'Виды обслуживания ТА', 1);
-- A document: numbered, in the journal, posted by its rule (service.sql).
insert into tbTable (name, caption, tableType_id) values ('tbDocVmService', 'Обслуживание ТА', 3);
insert into tbTable (name, caption, tableType_id) values ('tbDocPmTuning', 'Настройка платёжного модуля', 3);
insert into tbTable (name, caption, tableType_id) values ('tbVmBankAcquiring', 'Договоры эквайринга ТА', 4);
insert into tbTable (name, caption, tableType_id) values ('tbVmCashStorage', 'Места хранения денег в ТА', 1);
insert into tbTable (name, caption, tableType_id) values ('tbRegVMCash', 'Денежные средства в ТА', 4);
insert into tbTable (name, caption, tableType_id) values ('tbVmError', 'Ошибки ТА', 4);
insert into tbTable (name, caption, tableType_id) values ('tbVmErrorCodes', 'Коды ошибок ТА', 1);

insert into tbVmErrorCodes (code, name) values ('0*1', 'Выключение ТА');
insert into tbVmErrorCodes (code, name) values ('0*2', 'ТА не отвечает');
insert into tbVmErrorCodes (code, name) values ('0*5', 'Сдача заканчивается');
-- The errors the simulated fleet raises, named for a database whose EVA-DTS
-- event lists do not know them.
insert into tbVmErrorCodes (code, name) values ('EN2', 'Ошибка купюроприёмника');
insert into tbVmErrorCodes (code, name) values ('EA1', 'Нет воды');
insert into tbVmErrorCodes (code, name) values ('EJ1', 'Ошибка монетоприёмника');
insert into tbVmErrorCodes (code, name) values ('EC2', 'Застрял стакан');
insert into tbVmErrorCodes (code, name) values ('EB1_5', 'Перегрев бойлера');
insert into tbVmErrorCodes (code, name) values ('EC1_14', 'Ошибка мотора спирали 14');
