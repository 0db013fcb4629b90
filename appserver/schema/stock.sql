-- Statuses of the paper originals of incoming documents, named by the
-- users ("received", "awaited"...); a goods receipt shows its own.
create table tbIncomingDocStatus (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  name varchar(200) not null
);

-- Supplier orders: what a firm orders from a supplier under a contract, in a
-- currency and at a price type, for delivery to a warehouse. A goods receipt
-- names the order it brings in; the lines not yet received are what a
-- receipt's fill from its order proposes. The orders' own windows come
-- later.
create table tbDocOrder (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  isActual smallint default 1 not null,
  docNo varchar(20),
  docDate date,
  docDt timestamp not null,
  sys_user_id integer,
  firm_id integer,
  client_id integer,
  contract_id integer,
  priceType_id integer,
  currency_id integer,
  currencyRate double precision,
  -- the document total in its currency
  amount numeric(15, 2) default 0 not null,
  warehouse_id integer,
  delivery_dt timestamp,
  -- whole days to the next delivery
  next_delivery_delta integer,
  -- the supplier's invoice
  incomingDocNo varchar(50),
  incomingDocDt timestamp,
  note varchar(500),
  actError varchar(1000),
  constraint fk_tbDocOrder_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbDocOrder_client foreign key (client_id) references tbClient (id),
  constraint fk_tbDocOrder_contract foreign key (contract_id) references tbContract (id),
  constraint fk_tbDocOrder_priceType foreign key (priceType_id) references tbPriceType (id),
  constraint fk_tbDocOrder_currency foreign key (currency_id) references tbCurrency (id),
  constraint fk_tbDocOrder_warehouse foreign key (warehouse_id) references tbWarehouse (id),
  constraint fk_tbDocOrder_user foreign key (sys_user_id) references tbUser (id) on delete set null
);

create table tbDocOrderDetail (
  id integer not null primary key,
  docOrder_id integer not null,
  nomenclature_id integer,
  quantity double precision default 1,
  okei_id integer,
  -- base units in one unit of the line
  coeff double precision,
  price double precision,
  amount double precision,
  ndsRate_id integer,
  ndsAmount double precision,
  constraint fk_tbDocOrderDetail_doc foreign key (docOrder_id) references tbDocOrder (id) on delete cascade,
  constraint fk_tbDocOrderDetail_nmk foreign key (nomenclature_id) references tbNomenclature (id),
  constraint fk_tbDocOrderDetail_okei foreign key (okei_id) references tbOKEI (id),
  constraint fk_tbDocOrderDetail_nds foreign key (ndsRate_id) references tbNDSRate (id)
);
create index ix_tbDocOrderDetail_doc on tbDocOrderDetail (docOrder_id);

-- Goods receipts from suppliers: the header names who delivered to which
-- warehouse, under which contract, at which price type and currency, the
-- supplier's own document and the order it brings in; each line carries a
-- goods item in one of its units, the price and amount of that unit in the
-- document currency, the VAT contained in the amount and the expiry date of
-- the batch. Posting brings every line into the warehouse register as a
-- batch of its own.

create table tbDocEntrance (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  isActual smallint default 1 not null,
  docNo varchar(20),
  docDate date,
  docDt timestamp not null,
  sys_user_id integer,
  firm_id integer,
  warehouse_id integer,
  client_id integer,
  contract_id integer,
  priceType_id integer,
  currency_id integer,
  currencyRate double precision,
  -- in the document currency, written when the document is posted
  amount numeric(15, 2) default 0 not null,
  incomingDocStatus_id integer,
  docOrder_id integer,
  -- the supplier's own number and date of the delivery
  incomingDocNo varchar(50),
  incomingDocDt timestamp,
  note varchar(500),
  actError varchar(1000),
  constraint fk_tbDocEntrance_status foreign key (incomingDocStatus_id) references tbIncomingDocStatus (id),
  constraint fk_tbDocEntrance_order foreign key (docOrder_id) references tbDocOrder (id),
  constraint fk_tbDocEntrance_user foreign key (sys_user_id) references tbUser (id) on delete set null,
  constraint fk_tbDocEntrance_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbDocEntrance_warehouse foreign key (warehouse_id) references tbWarehouse (id),
  constraint fk_tbDocEntrance_client foreign key (client_id) references tbClient (id),
  constraint fk_tbDocEntrance_contract foreign key (contract_id) references tbContract (id),
  constraint fk_tbDocEntrance_priceType foreign key (priceType_id) references tbPriceType (id),
  constraint fk_tbDocEntrance_currency foreign key (currency_id) references tbCurrency (id)
);

create table tbDocEntranceDetail (
  id integer not null primary key,
  docEntrance_id integer not null,
  nomenclature_id integer,
  -- the expiry date of the batch; null when it has none
  keepingTime date,
  quantity double precision default 1,
  okei_id integer,
  -- base units in one unit of the line
  coeff double precision,
  price double precision,
  amount double precision,
  ndsRate_id integer,
  ndsAmount double precision,
  constraint fk_tbDocEntranceDetail_doc foreign key (docEntrance_id) references tbDocEntrance (id) on delete cascade,
  constraint fk_tbDocEntranceDetail_nmk foreign key (nomenclature_id) references tbNomenclature (id),
  constraint fk_tbDocEntranceDetail_okei foreign key (okei_id) references tbOKEI (id),
  constraint fk_tbDocEntranceDetail_nds foreign key (ndsRate_id) references tbNDSRate (id)
);
create index ix_tbDocEntranceDetail_doc on tbDocEntranceDetail (docEntrance_id);
-- The fill from an order counts what the order's other receipts hold.
create index ix_tbDocEntrance_order on tbDocEntrance (docOrder_id);
-- The list shows the receipts of a period.
create index ix_tbDocEntrance_docDt on tbDocEntrance (docDt);

insert into tbTable (name, caption, tableType_id) values ('tbDocEntrance', 'Поступления товаров', 3);
insert into tbTable (name, caption, tableType_id) values ('tbDocEntranceDetail', 'Поступления товаров: товары', 4);
insert into tbTable (name, caption, tableType_id) values ('tbIncomingDocStatus', 'Статусы входящих документов', 1);
insert into tbTable (name, caption, tableType_id) values ('tbDocOrder', 'Заявка поставщику', 3);
insert into tbTable (name, caption, tableType_id) values ('tbDocOrderDetail', 'Заявки поставщикам: товары', 4);

-- The money documents paying suppliers (cash expense orders and outgoing
-- payment orders) and those by which money comes in from the bank. A
-- payment names the document it settles as its source (base_docJourn_id,
-- the source's journal key "<table id>-<id>"); the goods lists sum what was
-- paid for each of their documents by that key. contract_amount is the sum
-- in the currency of the contract it settles. The money windows complete
-- them.
create table tbDocCashExpense (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  isActual smallint default 0 not null,
  docNo varchar(50),
  docDate date,
  docDt timestamp,
  firm_id integer,
  note varchar(1000),
  base_docJourn_id varchar(40),
  cash_id integer,
  cashFlowType_id integer,
  client_id integer,
  employee_id integer,
  bankAccount_id integer,
  amount numeric(15, 2),
  currency_id integer,
  currencyRate double precision,
  contract_amount numeric(15, 2),
  contract_currency_id integer,
  sys_user_id integer,
  actError varchar(1000),
  cashier_employee_id integer,
  cashExpenseKind_id integer,
  contract_id integer,
  -- the desk the money goes to (a transfer between desks)
  to_cash_id integer,
  contract_currencyRate double precision,
  ndsRate_id integer,
  ndsAmount numeric(15, 2),
  constraint fk_tbDocCashExpense_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbDocCashExpense_cash foreign key (cash_id) references tbCash (id),
  constraint fk_tbDocCashExpense_flow foreign key (cashFlowType_id) references tbCashFlowType (id),
  constraint fk_tbDocCashExpense_client foreign key (client_id) references tbClient (id),
  constraint fk_tbDocCashExpense_employee foreign key (employee_id) references tbEmployee (id),
  constraint fk_tbDocCashExpense_account foreign key (bankAccount_id) references tbBankAccount (id),
  constraint fk_tbDocCashExpense_currency foreign key (currency_id) references tbCurrency (id),
  constraint fk_tbDocCashExpense_contractCur foreign key (contract_currency_id) references tbCurrency (id),
  constraint fk_tbDocCashExpense_cashier foreign key (cashier_employee_id) references tbEmployee (id),
  constraint fk_tbDocCashExpense_contract foreign key (contract_id) references tbContract (id),
  constraint fk_tbDocCashExpense_toCash foreign key (to_cash_id) references tbCash (id),
  constraint fk_tbDocCashExpense_nds foreign key (ndsRate_id) references tbNDSRate (id)
);
create index ix_tbDocCashExpense_base on tbDocCashExpense (base_docJourn_id);

create table tbDocBankExpense (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  isActual smallint default 0 not null,
  docNo varchar(50),
  docDate date,
  docDt timestamp,
  firm_id integer,
  note varchar(1000),
  base_docJourn_id varchar(40),
  -- the firm's own account the money leaves
  bankAccount_id integer,
  cashFlowType_id integer,
  client_id integer,
  amount numeric(15, 2),
  currency_id integer,
  currencyRate double precision,
  contract_amount numeric(15, 2),
  contract_currency_id integer,
  sys_user_id integer,
  actError varchar(1000),
  bankExpenseKind_id integer,
  paymentDestination varchar(1000),
  contract_id integer,
  -- the recipient's account: the client's, or another of the firm's own
  to_bankAccount_id integer,
  employee_id integer,
  contract_currencyRate double precision,
  ndsRate_id integer,
  ndsAmount numeric(15, 2),
  bankDocNo varchar(50),
  bankDocDt timestamp,
  constraint fk_tbDocBankExpense_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbDocBankExpense_account foreign key (bankAccount_id) references tbBankAccount (id),
  constraint fk_tbDocBankExpense_flow foreign key (cashFlowType_id) references tbCashFlowType (id),
  constraint fk_tbDocBankExpense_client foreign key (client_id) references tbClient (id),
  constraint fk_tbDocBankExpense_currency foreign key (currency_id) references tbCurrency (id),
  constraint fk_tbDocBankExpense_contractCur foreign key (contract_currency_id) references tbCurrency (id),
  constraint fk_tbDocBankExpense_contract foreign key (contract_id) references tbContract (id),
  constraint fk_tbDocBankExpense_toAccount foreign key (to_bankAccount_id) references tbBankAccount (id),
  constraint fk_tbDocBankExpense_employee foreign key (employee_id) references tbEmployee (id),
  constraint fk_tbDocBankExpense_nds foreign key (ndsRate_id) references tbNDSRate (id)
);
create index ix_tbDocBankExpense_base on tbDocBankExpense (base_docJourn_id);

create table tbDocBankIncome (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  isActual smallint default 0 not null,
  docNo varchar(50),
  docDate date,
  docDt timestamp,
  firm_id integer,
  note varchar(1000),
  base_docJourn_id varchar(40),
  -- the firm's own account the money reaches
  bankAccount_id integer,
  cashFlowType_id integer,
  client_id integer,
  amount numeric(15, 2),
  currency_id integer,
  currencyRate double precision,
  contract_amount numeric(15, 2),
  contract_currency_id integer,
  sys_user_id integer,
  actError varchar(1000),
  bankIncomeKind_id integer,
  paymentDestination varchar(1000),
  contract_id integer,
  -- the payer's account the money came from
  from_bankAccount_id integer,
  contract_currencyRate double precision,
  ndsRate_id integer,
  ndsAmount numeric(15, 2),
  bankDocNo varchar(50),
  bankDocDt timestamp,
  -- fiscal receipts and correction receipts made for this payment
  checkCnt integer,
  correctionCheckCnt integer,
  constraint fk_tbDocBankIncome_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbDocBankIncome_account foreign key (bankAccount_id) references tbBankAccount (id),
  constraint fk_tbDocBankIncome_flow foreign key (cashFlowType_id) references tbCashFlowType (id),
  constraint fk_tbDocBankIncome_client foreign key (client_id) references tbClient (id),
  constraint fk_tbDocBankIncome_currency foreign key (currency_id) references tbCurrency (id),
  constraint fk_tbDocBankIncome_contractCur foreign key (contract_currency_id) references tbCurrency (id),
  constraint fk_tbDocBankIncome_contract foreign key (contract_id) references tbContract (id),
  constraint fk_tbDocBankIncome_fromAccount foreign key (from_bankAccount_id) references tbBankAccount (id),
  constraint fk_tbDocBankIncome_nds foreign key (ndsRate_id) references tbNDSRate (id)
);
create index ix_tbDocBankIncome_base on tbDocBankIncome (base_docJourn_id);

insert into tbTable (name, caption, tableType_id) values ('tbDocCashExpense', 'Расходный кассовый ордер', 3);
insert into tbTable (name, caption, tableType_id) values ('tbDocBankExpense', 'Исходящее платежное поручение', 3);
insert into tbTable (name, caption, tableType_id) values ('tbDocBankIncome', 'Входящее платежное поручение', 3);

-- Goods in the warehouses, one row per movement, owned by the document that
-- moved it (table_id, docId), in the shape of every register of documents
-- so that a roll-up condenses it. A batch is what one receipt line brought
-- in: its expiry date, the journal key of the receipt and the cost of one
-- base unit. A movement out names the batch it takes by those three, so the
-- batch's rest and value follow it through every later document.
create table tbRegWarehouse (
  id integer not null primary key,
  table_id integer not null,
  docId integer not null,
  docNo varchar(50),
  docDt timestamp not null,
  -- the date the drill-down shows when it is not docDt
  docDt_ timestamp,
  firm_id integer,
  warehouse_id integer,
  nomenclature_id integer,
  parent_nomenclature_id integer,
  -- the goods item's base unit: the quantities are counted in it
  okei_id integer,
  keepingTime date,
  posting_docJourn_id varchar(40),
  primeCost double precision default 0 not null,
  quantity_in numeric(18, 6),
  quantity_out numeric(18, 6),
  constraint fk_tbRegWarehouse_table foreign key (table_id) references tbTable (id),
  constraint fk_tbRegWarehouse_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbRegWarehouse_warehouse foreign key (warehouse_id) references tbWarehouse (id),
  constraint fk_tbRegWarehouse_nmk foreign key (nomenclature_id) references tbNomenclature (id),
  constraint fk_tbRegWarehouse_okei foreign key (okei_id) references tbOKEI (id)
);
-- A warehouse's rest of an item at a date, batch by batch.
create index ix_tbRegWarehouse_stock on tbRegWarehouse (warehouse_id, nomenclature_id, docDt);
create index ix_tbRegWarehouse_owner on tbRegWarehouse (table_id, docId);

insert into tbTable (name, caption, tableType_id) values ('tbRegWarehouse', 'Товары на складах', 4);
insert into tbTableRegister (table_id, register_id)
  select d.id, r.id from tbTable d, tbTable r where d.name = 'tbDocEntrance' and r.name = 'tbRegWarehouse';

-- ---- Goods going out of a warehouse. Every document that takes goods out
-- (transfers, write-offs, issues to operators, returns to suppliers) draws
-- its lines on the batches of the register by one rule, so that a batch's
-- rest, expiry date and cost follow it the same way whichever document
-- moved it. A posting rule lists its lines in ZX_GOODS_LINE, lets
-- ZX_WAREHOUSE_DRAW find the batches (ZX_GOODS_TAKE) and writes them with
-- ZX_WAREHOUSE_MOVE only when nothing was refused:
--
--   execute procedure ZX_MOVEMENTS_CLEAR('tbDocXxx', :doc_id, 'tbRegWarehouse') returning_values :t;
--   ... exit when unposted or deleted; the header's own checks into actError
--   execute procedure ZX_GOODS_LINES('tbDocXxxDetail', 'docXxx_id', :doc_id);
--   execute procedure ZX_WAREHOUSE_DRAW(:firm_id, :warehouse_id, :docDt) returning_values :err;
--   actError = ZX_POST_FAULT(actError, err);
--   if (actError is null) then
--     execute procedure ZX_WAREHOUSE_MOVE(:t, :doc_id, :docNo, :docDt, :firm_id, :warehouse_id, 0);
--   ... then, if it moves the goods on somewhere, the same batches in there
--   (ZX_WAREHOUSE_MOVE with 1, ZX_EMPLOYEE_MOVE)
--
-- The document's own movements must be gone before the draw, or it would
-- count them. Both tables live for the transaction only, and each call
-- starts them afresh, so one save may post several documents.

-- The lines to draw, or to bring in, in the document's order.
create global temporary table ZX_GOODS_LINE (
  -- the line's number as messages name it ("Строка n")
  line_no integer not null,
  -- the line's own id, by which a rule finds what was taken for it
  line_id integer,
  nomenclature_id integer,
  okei_id integer,
  -- the batch's expiry date the line asks for; null takes any batch
  keepingTime date,
  -- in the item's base unit
  quantity numeric(18, 6),
  -- the journal key of the document whose batches the line takes before
  -- any other (a return names the receipt the goods came with); null: none
  posting_docJourn_id varchar(40),
  -- what one base unit costs when the line comes in as a batch of its own
  -- (ZX_GOODS_NEW_BATCHES), in the base currency; the rule values it
  primeCost double precision
) on commit delete rows;

-- What ZX_WAREHOUSE_DRAW took for each line, batch by batch, in the order it
-- took them.
create global temporary table ZX_GOODS_TAKE (
  take_no integer not null,
  line_no integer not null,
  line_id integer,
  nomenclature_id integer not null,
  keepingTime date,
  posting_docJourn_id varchar(40),
  primeCost double precision,
  quantity numeric(18, 6) not null
) on commit delete rows;

create exception ZX_GOODS_LINES_TABLE 'Incorrect goods lines table (ZX_GOODS_LINES).';

set term ^ ;

-- Lists the lines of a document whose detail table has the goods line's
-- fields (id, nomenclature_id, okei_id, keepingTime, quantity, coeff),
-- linked to the document by linkField, in the order of their ids.
create or alter procedure ZX_GOODS_LINES (detailTable varchar(63), linkField varchar(63), doc_id integer)
as
  declare rel varchar(130);
  declare fld varchar(130);
  declare n integer;
  declare line_id integer;
  declare nmk integer;
  declare okei_id integer;
  declare keeping date;
  declare quantity double precision;
  declare coeff double precision;
begin
  delete from ZX_GOODS_LINE;
  rel = ZX_QUOTED_TABLE(detailTable);
  fld = ZX_QUOTED_FIELD(detailTable, linkField);
  if (rel is null or fld is null) then
    exception ZX_GOODS_LINES_TABLE 'Incorrect goods lines table ' || coalesce(detailTable, '') || '.'
      || coalesce(linkField, '') || ' (ZX_GOODS_LINES).';
  n = 0;
  for execute statement ('select id, nomenclature_id, okei_id, keepingTime, quantity, coeff from ' || rel
      || ' where ' || fld || ' = ? order by id') (doc_id)
    into :line_id, :nmk, :okei_id, :keeping, :quantity, :coeff
  do
  begin
    n = n + 1;
    insert into ZX_GOODS_LINE (line_no, line_id, nomenclature_id, okei_id, keepingTime, quantity)
      values (:n, :line_id, :nmk, :okei_id, :keeping, :quantity * :coeff);
  end
end^

-- A quantity as messages show it: no trailing zeros, a decimal comma.
create or alter function ZX_QUANTITY_TEXT (q numeric(18, 6))
returns varchar(40)
as
begin
  return replace(trim(trailing '.' from trim(trailing '0' from cast(q as varchar(40)))), '.', ',');
end^

-- What a line of ZX_GOODS_LINE lacks to be moved at all: its item, its unit,
-- a quantity above nothing. One message a line, CR LF between them.
create or alter procedure ZX_GOODS_LINES_CHECK
returns (actError varchar(1000))
as
  declare n integer;
  declare nmk integer;
  declare okei_id integer;
  declare quantity numeric(18, 6);
begin
  actError = null;
  for select line_no, nomenclature_id, okei_id, quantity from ZX_GOODS_LINE order by line_no
    into :n, :nmk, :okei_id, :quantity
  do
  begin
    if (nmk is null) then
      actError = ZX_POST_FAULT(actError, 'Строка ' || n || ': не указан товар.');
    if (okei_id is null) then
      actError = ZX_POST_FAULT(actError, 'Строка ' || n || ': не указана единица измерения.');
    else if (coalesce(quantity, 0) <= 0) then
      actError = ZX_POST_FAULT(actError, 'Строка ' || n
        || ': количество в базовых единицах (количество, умноженное на коэффициент единицы) должно быть больше нуля.');
  end
end^

-- Draws the lines of ZX_GOODS_LINE, in their order, on the batches of the
-- item that the firm holds in a register of goods (the warehouses', the
-- operators') with the holder named, from the movements dated before dt. A
-- line with an expiry date takes only batches of that date, one without
-- takes any; the batches of the document the line names (posting_docJourn_id)
-- go first, then those without a date, then the earliest expiry, then the
-- batch that came in first, as the card's split by expiry dates orders them.
-- What one line takes, the later lines no longer find. The takes go into
-- ZX_GOODS_TAKE; the register is not touched. Returns the lines' own faults
-- (ZX_GOODS_LINES_CHECK) and, one a line, what the batches lacked: the item,
-- its expiry date if the line has one, and the base quantity missing, the
-- holder told by holderText ("на складе"). Without a firm or a holder only
-- the lines are checked: the caller reports the header.
create or alter procedure ZX_GOODS_DRAW (register varchar(63), holderField varchar(63), holderText varchar(40),
    firm_id integer, holder_id integer, dt timestamp)
returns (actError varchar(1000))
as
  declare rel varchar(130);
  declare fld varchar(130);
  declare batches varchar(2000);
  declare n integer;
  declare line_id integer;
  declare nmk integer;
  declare okei_id integer;
  declare keeping date;
  declare need numeric(18, 6);
  declare prefer varchar(40);
  declare take numeric(18, 6);
  declare taken integer;
  declare b_keeping date;
  declare b_journal varchar(40);
  declare b_cost double precision;
  declare b_rest numeric(18, 6);
  declare nmk_name varchar(300);
begin
  delete from ZX_GOODS_TAKE;
  execute procedure ZX_GOODS_LINES_CHECK returning_values :actError;
  if (firm_id is null or holder_id is null or dt is null) then
    exit;
  rel = ZX_QUOTED_TABLE(register);
  fld = ZX_QUOTED_FIELD(register, holderField);
  if (rel is null or fld is null) then
    exception ZX_POSTING_NAME_UNKNOWN 'Unknown register ' || coalesce(register, '') || '.' || coalesce(holderField, '')
      || ' (ZX_GOODS_DRAW).';
  -- A batch's rest less what the earlier lines took of it.
  batches = 'select r.keepingTime, r.posting_docJourn_id, r.primeCost, '
    || 'sum(coalesce(r.quantity_in, 0) - coalesce(r.quantity_out, 0)) '
    || '- coalesce((select sum(t.quantity) from ZX_GOODS_TAKE t where t.nomenclature_id = ? '
    || 'and t.keepingTime is not distinct from r.keepingTime '
    || 'and t.posting_docJourn_id is not distinct from r.posting_docJourn_id '
    || 'and t.primeCost is not distinct from r.primeCost), 0) '
    || 'from ' || rel || ' r '
    || 'where r.' || fld || ' = ? and r.nomenclature_id = ? and r.docDt < ? and r.firm_id = ? '
    || 'and (cast(? as date) is null or r.keepingTime = ?) '
    || 'group by r.keepingTime, r.posting_docJourn_id, r.primeCost '
    || 'order by iif(r.posting_docJourn_id = ?, 0, 1), r.keepingTime nulls first, min(r.docDt), r.posting_docJourn_id';
  taken = 0;
  for select line_no, line_id, nomenclature_id, okei_id, keepingTime, quantity, posting_docJourn_id from ZX_GOODS_LINE
        where nomenclature_id is not null and okei_id is not null and quantity > 0
        order by line_no
    into :n, :line_id, :nmk, :okei_id, :keeping, :need, :prefer
  do
  begin
    for execute statement (batches) (nmk, holder_id, nmk, dt, firm_id, keeping, keeping, prefer)
      into :b_keeping, :b_journal, :b_cost, :b_rest
    do
    begin
      if (need <= 0) then
        leave;
      if (b_rest > 0) then
      begin
        take = iif(b_rest < need, b_rest, need);
        taken = taken + 1;
        insert into ZX_GOODS_TAKE (take_no, line_no, line_id, nomenclature_id, keepingTime, posting_docJourn_id,
            primeCost, quantity)
          values (:taken, :n, :line_id, :nmk, :b_keeping, :b_journal, :b_cost, :take);
        need = need - take;
      end
    end
    if (need > 0) then
    begin
      select name from tbNomenclature where id = :nmk into :nmk_name;
      actError = ZX_POST_FAULT(actError, 'Строка ' || n || ': ' || holderText || ' не хватает товара "'
        || coalesce(nmk_name, cast(nmk as varchar(20))) || '"'
        || iif(keeping is null, '', ' со сроком годности '
          || lpad(cast(extract(day from keeping) as varchar(2)), 2, '0') || '.'
          || lpad(cast(extract(month from keeping) as varchar(2)), 2, '0') || '.'
          || cast(extract(year from keeping) as varchar(4)))
        || ': ' || ZX_QUANTITY_TEXT(need) || ' в базовых единицах.');
    end
  end
end^

-- ZX_GOODS_DRAW on the batches the firm holds in a warehouse.
create or alter procedure ZX_WAREHOUSE_DRAW (firm_id integer, warehouse_id integer, dt timestamp)
returns (actError varchar(1000))
as
begin
  execute procedure ZX_GOODS_DRAW('tbRegWarehouse', 'warehouse_id', 'на складе', :firm_id, :warehouse_id, :dt)
    returning_values :actError;
end^

-- Writes what ZX_GOODS_TAKE holds as the document's movements of a
-- warehouse's goods: out of its batches (quantity_out) or into them, one row
-- a batch, dated docDt, each at its batch's cost and naming its batch's
-- posting document, so that a batch taken out somewhere comes in as itself.
create or alter procedure ZX_WAREHOUSE_MOVE (table_id integer, doc_id integer, docNo varchar(50), docDt timestamp,
    firm_id integer, warehouse_id integer, incoming smallint)
as
begin
  insert into tbRegWarehouse (table_id, docId, docNo, docDt, firm_id, warehouse_id, nomenclature_id,
      parent_nomenclature_id, okei_id, keepingTime, posting_docJourn_id, primeCost, quantity_in, quantity_out)
    select :table_id, :doc_id, :docNo, :docDt, :firm_id, :warehouse_id, t.nomenclature_id, n.parent_id,
        n.base_okei_id, t.keepingTime, t.posting_docJourn_id, coalesce(t.primeCost, 0),
        iif(:incoming = 1, t.quantity, null), iif(:incoming = 1, null, t.quantity)
      from ZX_GOODS_TAKE t
      left join tbNomenclature n on n.id = t.nomenclature_id
      order by t.take_no;
end^

-- The lines of ZX_GOODS_LINE as batches of their own, for a document that
-- brings goods in from outside (a receipt, a posting): each line one batch in
-- ZX_GOODS_TAKE, in the lines' order, with the line's expiry date, the
-- document's journal key as the batch's posting document and the line's
-- primeCost. ZX_WAREHOUSE_MOVE or ZX_EMPLOYEE_MOVE then write them in.
create or alter procedure ZX_GOODS_NEW_BATCHES (posting_docJourn_id varchar(40))
as
begin
  delete from ZX_GOODS_TAKE;
  insert into ZX_GOODS_TAKE (take_no, line_no, line_id, nomenclature_id, keepingTime, posting_docJourn_id,
      primeCost, quantity)
    select g.line_no, g.line_no, g.line_id, g.nomenclature_id, g.keepingTime, :posting_docJourn_id, g.primeCost,
        g.quantity
      from ZX_GOODS_LINE g
      order by g.line_no;
end^

set term ; ^

set term ^ ;

create or alter trigger tbDocEntrance_docDate for tbDocEntrance
active before insert or update position 0
as
begin
  new.docDate = cast(new.docDt as date);
end^

create or alter trigger tbDocOrder_docDate for tbDocOrder
active before insert or update position 0
as
begin
  new.docDate = cast(new.docDt as date);
end^

create or alter trigger tbDocCashExpense_docDate for tbDocCashExpense
active before insert or update position 0
as
begin
  new.docDate = cast(new.docDt as date);  if (inserting and new.sys_user_id is null) then
    new.sys_user_id = cast(rdb$get_context('USER_SESSION', 'ZX_USER_ID') as integer);
end^

create or alter trigger tbDocBankExpense_docDate for tbDocBankExpense
active before insert or update position 0
as
begin
  new.docDate = cast(new.docDt as date);  if (inserting and new.sys_user_id is null) then
    new.sys_user_id = cast(rdb$get_context('USER_SESSION', 'ZX_USER_ID') as integer);
end^

create or alter trigger tbDocBankIncome_docDate for tbDocBankIncome
active before insert or update position 0
as
begin
  new.docDate = cast(new.docDt as date);
  if (inserting and new.sys_user_id is null) then
    new.sys_user_id = cast(rdb$get_context('USER_SESSION', 'ZX_USER_ID') as integer);
end^

-- The posting rule of a goods receipt (see ZX_POST_DOCUMENT). Always: the
-- receipt's own movements go and its amount is summed from its lines.
-- Posted, it checks the header and every line first and moves nothing while
-- anything is wrong, one message a line; else each line comes in as a batch
-- of its own, in the item's base unit, valued in the base currency.
create or alter procedure tbDocEntrance_post (doc_id integer, actual smallint)
returns (actError varchar(1000))
as
  declare t integer;
  declare docNo varchar(20);
  declare dt timestamp;
  declare deleted integer;
  declare firm_id integer;
  declare warehouse_id integer;
  declare currency_id integer;
  declare rate double precision;
  declare err varchar(1000);
begin
  actError = null;
  execute procedure ZX_MOVEMENTS_CLEAR('tbDocEntrance', :doc_id, 'tbRegWarehouse') returning_values :t;
  execute procedure ZX_DOC_AMOUNT('tbDocEntrance', 'tbDocEntranceDetail', 'docEntrance_id', :doc_id);
  select docNo, docDt, isDeleted, firm_id, warehouse_id, currency_id, currencyRate
    from tbDocEntrance where id = :doc_id
    into :docNo, :dt, :deleted, :firm_id, :warehouse_id, :currency_id, :rate;
  if (actual = 0 or deleted <> 0) then
    exit;

  -- What stops the posting.
  if (firm_id is null) then
    actError = 'Не указана организация.';
  if (warehouse_id is null) then
    actError = ZX_POST_FAULT(actError, 'Не указан склад.');
  -- A price in another currency cannot be valued without its rate.
  if (currency_id is not null and (rate is null or rate <= 0)) then
    actError = ZX_POST_FAULT(actError, 'Не указан курс валюты документа.');
  execute procedure ZX_GOODS_LINES('tbDocEntranceDetail', 'docEntrance_id', :doc_id);
  execute procedure ZX_GOODS_LINES_CHECK returning_values :err;
  actError = ZX_POST_FAULT(actError, err);
  if (actError is not null) then
    exit;

  rate = coalesce(rate, 1);
  update ZX_GOODS_LINE g
    set primeCost = (select coalesce(l.amount, 0) * :rate / (l.quantity * l.coeff) from tbDocEntranceDetail l
                     where l.id = g.line_id);
  execute procedure ZX_GOODS_NEW_BATCHES(:t || '-' || :doc_id);
  execute procedure ZX_WAREHOUSE_MOVE(:t, :doc_id, :docNo, :dt, :firm_id, :warehouse_id, 1);
end^

-- A deleted receipt takes its movements with it; a database roll-up
-- condensed them before it deletes the receipt.
create or alter trigger tbDocEntrance_reg for tbDocEntrance
active after delete position 20
as
begin
  execute procedure ZX_MOVEMENTS_DROP('tbDocEntrance', old.id, 'tbRegWarehouse');
end^

set term ; ^

-- ---- Transfers, postings, write-offs and inventories of warehouses.

-- Why goods are written off; the operators' write-offs name one.
create table tbDiscardingReason (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  name varchar(200) not null
);

-- A transfer moves goods from one warehouse to another, possibly into
-- another firm (in_firm_id; the sender's firm when null). Its lines carry no
-- prices: the batches keep their cost as they move.
create table tbDocShift (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  isActual smallint default 1 not null,
  docNo varchar(20),
  docDate date,
  docDt timestamp not null,
  sys_user_id integer,
  firm_id integer,
  in_firm_id integer,
  out_warehouse_id integer,
  in_warehouse_id integer,
  note varchar(500),
  actError varchar(1000),
  constraint fk_tbDocShift_user foreign key (sys_user_id) references tbUser (id) on delete set null,
  constraint fk_tbDocShift_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbDocShift_inFirm foreign key (in_firm_id) references tbFirm (id),
  constraint fk_tbDocShift_outWarehouse foreign key (out_warehouse_id) references tbWarehouse (id),
  constraint fk_tbDocShift_inWarehouse foreign key (in_warehouse_id) references tbWarehouse (id)
);

create table tbDocShiftDetail (
  id integer not null primary key,
  docShift_id integer not null,
  nomenclature_id integer,
  -- the expiry date of the batches the line moves; null: any
  keepingTime date,
  quantity double precision default 1,
  okei_id integer,
  -- base units in one unit of the line
  coeff double precision,
  constraint fk_tbDocShiftDetail_doc foreign key (docShift_id) references tbDocShift (id) on delete cascade,
  constraint fk_tbDocShiftDetail_nmk foreign key (nomenclature_id) references tbNomenclature (id),
  constraint fk_tbDocShiftDetail_okei foreign key (okei_id) references tbOKEI (id)
);
create index ix_tbDocShiftDetail_doc on tbDocShiftDetail (docShift_id);
create index ix_tbDocShift_docDt on tbDocShift (docDt);

-- An inventory counts a warehouse against its book stock: per goods item and
-- expiry date the book quantity (reg_quantity) and the counted one
-- (real_quantity), both in the line's unit. It moves nothing itself; the
-- posting of its surplus and the write-off of its shortage name it.
create table tbDocInventory (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  isActual smallint default 1 not null,
  docNo varchar(20),
  docDate date,
  docDt timestamp not null,
  sys_user_id integer,
  firm_id integer,
  warehouse_id integer,
  note varchar(500),
  constraint fk_tbDocInventory_user foreign key (sys_user_id) references tbUser (id) on delete set null,
  constraint fk_tbDocInventory_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbDocInventory_warehouse foreign key (warehouse_id) references tbWarehouse (id)
);

create table tbDocInventoryDetail (
  id integer not null primary key,
  docInventory_id integer not null,
  nomenclature_id integer,
  keepingTime date,
  real_quantity double precision,
  okei_id integer,
  coeff double precision,
  reg_quantity double precision,
  constraint fk_tbDocInventoryDetail_doc foreign key (docInventory_id) references tbDocInventory (id)
    on delete cascade,
  constraint fk_tbDocInventoryDetail_nmk foreign key (nomenclature_id) references tbNomenclature (id),
  constraint fk_tbDocInventoryDetail_okei foreign key (okei_id) references tbOKEI (id)
);
create index ix_tbDocInventoryDetail_doc on tbDocInventoryDetail (docInventory_id);
create index ix_tbDocInventory_docDt on tbDocInventory (docDt);

-- A posting brings goods onto a warehouse's books without a supplier, at
-- prices of a price type in a currency; each line comes in as a batch whose
-- posting document is the posting itself. The inventory it names may go
-- before it (a roll-up deletes both, in no order between tables): the
-- posting then keeps its goods and loses the name.
create table tbDocPosting (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  isActual smallint default 1 not null,
  docNo varchar(20),
  docDate date,
  docDt timestamp not null,
  sys_user_id integer,
  firm_id integer,
  warehouse_id integer,
  currency_id integer,
  priceType_id integer,
  currencyRate double precision,
  docInventory_id integer,
  note varchar(500),
  -- the card shows no posting errors, but the journal flags a refused
  -- posting by them
  actError varchar(1000),
  constraint fk_tbDocPosting_user foreign key (sys_user_id) references tbUser (id) on delete set null,
  constraint fk_tbDocPosting_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbDocPosting_warehouse foreign key (warehouse_id) references tbWarehouse (id),
  constraint fk_tbDocPosting_currency foreign key (currency_id) references tbCurrency (id),
  constraint fk_tbDocPosting_priceType foreign key (priceType_id) references tbPriceType (id),
  constraint fk_tbDocPosting_inventory foreign key (docInventory_id) references tbDocInventory (id)
    on delete set null
);

create table tbDocPostingDetail (
  id integer not null primary key,
  docPosting_id integer not null,
  nomenclature_id integer,
  keepingTime date,
  quantity double precision default 1,
  okei_id integer,
  coeff double precision,
  price double precision,
  amount double precision,
  constraint fk_tbDocPostingDetail_doc foreign key (docPosting_id) references tbDocPosting (id) on delete cascade,
  constraint fk_tbDocPostingDetail_nmk foreign key (nomenclature_id) references tbNomenclature (id),
  constraint fk_tbDocPostingDetail_okei foreign key (okei_id) references tbOKEI (id)
);
create index ix_tbDocPostingDetail_doc on tbDocPostingDetail (docPosting_id);
create index ix_tbDocPosting_docDt on tbDocPosting (docDt);
create index ix_tbDocPosting_inventory on tbDocPosting (docInventory_id);

-- A write-off takes goods off a warehouse's books; posting it writes the
-- cost of what each line took (primecost_amount).
create table tbDocDiscarding (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  isActual smallint default 1 not null,
  docNo varchar(20),
  docDate date,
  docDt timestamp not null,
  sys_user_id integer,
  firm_id integer,
  warehouse_id integer,
  docInventory_id integer,
  note varchar(500),
  actError varchar(1000),
  constraint fk_tbDocDiscarding_user foreign key (sys_user_id) references tbUser (id) on delete set null,
  constraint fk_tbDocDiscarding_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbDocDiscarding_warehouse foreign key (warehouse_id) references tbWarehouse (id),
  constraint fk_tbDocDiscarding_inventory foreign key (docInventory_id) references tbDocInventory (id)
    on delete set null
);

create table tbDocDiscardingDetail (
  id integer not null primary key,
  docDiscarding_id integer not null,
  nomenclature_id integer,
  keepingTime date,
  quantity double precision default 1,
  okei_id integer,
  coeff double precision,
  -- the cost of the batches the line took, in the base currency; null while
  -- the write-off moves nothing
  primecost_amount double precision,
  constraint fk_tbDocDiscardingDetail_doc foreign key (docDiscarding_id) references tbDocDiscarding (id)
    on delete cascade,
  constraint fk_tbDocDiscardingDetail_nmk foreign key (nomenclature_id) references tbNomenclature (id),
  constraint fk_tbDocDiscardingDetail_okei foreign key (okei_id) references tbOKEI (id)
);
create index ix_tbDocDiscardingDetail_doc on tbDocDiscardingDetail (docDiscarding_id);
create index ix_tbDocDiscarding_docDt on tbDocDiscarding (docDt);
create index ix_tbDocDiscarding_inventory on tbDocDiscarding (docInventory_id);
-- The fills of transfers and inventories read a firm's stock of a warehouse
-- at a date, every item at once.
create index ix_tbRegWarehouse_firmStock on tbRegWarehouse (warehouse_id, firm_id, docDt);

insert into tbTable (name, caption, tableType_id) values ('tbDiscardingReason', 'Причины списания товаров', 1);
insert into tbTable (name, caption, tableType_id) values ('tbDocShift', 'Перемещения товаров', 3);
insert into tbTable (name, caption, tableType_id) values ('tbDocShiftDetail', 'Перемещения товаров: товары', 4);
insert into tbTable (name, caption, tableType_id)
  values ('tbDocInventory', 'Инвентаризации товаров на складах', 3);
insert into tbTable (name, caption, tableType_id)
  values ('tbDocInventoryDetail', 'Инвентаризации товаров на складах: товары', 4);
insert into tbTable (name, caption, tableType_id) values ('tbDocPosting', 'Оприходования товаров', 3);
insert into tbTable (name, caption, tableType_id) values ('tbDocPostingDetail', 'Оприходования товаров: товары', 4);
insert into tbTable (name, caption, tableType_id) values ('tbDocDiscarding', 'Списания товаров', 3);
insert into tbTable (name, caption, tableType_id) values ('tbDocDiscardingDetail', 'Списания товаров: товары', 4);
-- The inventory moves nothing.
insert into tbTableRegister (table_id, register_id)
  select d.id, r.id from tbTable d, tbTable r
  where d.name in ('tbDocShift', 'tbDocPosting', 'tbDocDiscarding') and r.name = 'tbRegWarehouse';

-- ---- Kitting: a quantity of one product made in a warehouse from its
-- components (kind 1) or taken apart into them (kind 2), with the costs spent
-- on it. The bill of components a card fills from is tbComponentPart, kept
-- with the catalogue.

-- Read-only: what a kitting does.
create table tbCompleteKind (
  id integer not null primary key,
  name varchar(100) not null
);
insert into tbCompleteKind (id, name) values (1, 'Комплектация');
insert into tbCompleteKind (id, name) values (2, 'Разукомплектация');

create table tbDocComplete (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  isActual smallint default 1 not null,
  docNo varchar(20),
  docDate date,
  docDt timestamp not null,
  sys_user_id integer,
  firm_id integer,
  warehouse_id integer,
  completeKind_id integer,
  -- the product made (kind 1) or taken apart (kind 2), in one of its units
  nomenclature_id integer,
  quantity double precision default 1,
  okei_id integer,
  coeff double precision,
  -- what the product cost, in the base currency: its components' batches and
  -- the costs (kind 1), or its own batches and the costs (kind 2); written by
  -- the posting, null while the document moves nothing
  amount numeric(15, 2),
  note varchar(500),
  actError varchar(1000),
  constraint fk_tbDocComplete_user foreign key (sys_user_id) references tbUser (id) on delete set null,
  constraint fk_tbDocComplete_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbDocComplete_warehouse foreign key (warehouse_id) references tbWarehouse (id),
  constraint fk_tbDocComplete_kind foreign key (completeKind_id) references tbCompleteKind (id),
  constraint fk_tbDocComplete_nmk foreign key (nomenclature_id) references tbNomenclature (id),
  constraint fk_tbDocComplete_okei foreign key (okei_id) references tbOKEI (id)
);

create table tbDocCompleteDetail (
  id integer not null primary key,
  docComplete_id integer not null,
  nomenclature_id integer,
  quantity double precision default 1,
  okei_id integer,
  coeff double precision,
  -- taking apart (kind 2): the line's share of what the product cost; the
  -- shares are weights, the cost is split in their proportion
  price double precision,
  constraint fk_tbDocCompleteDetail_doc foreign key (docComplete_id) references tbDocComplete (id) on delete cascade,
  constraint fk_tbDocCompleteDetail_nmk foreign key (nomenclature_id) references tbNomenclature (id),
  constraint fk_tbDocCompleteDetail_okei foreign key (okei_id) references tbOKEI (id)
);
create index ix_tbDocCompleteDetail_doc on tbDocCompleteDetail (docComplete_id);

-- The costs spent on the kitting: an amount, and the document it was spent
-- by (a cash or bank expense, a goods receipt) as its journal key. The amount
-- is in that document's currency, the base currency without one.
create table tbDocCompleteExpense (
  id integer not null primary key,
  docComplete_id integer not null,
  amount numeric(15, 2),
  base_docJourn_id varchar(40),
  note varchar(500),
  constraint fk_tbDocCompleteExpense_doc foreign key (docComplete_id) references tbDocComplete (id)
    on delete cascade
);
create index ix_tbDocCompleteExpense_doc on tbDocCompleteExpense (docComplete_id);
create index ix_tbDocComplete_docDt on tbDocComplete (docDt);

insert into tbTable (name, caption, tableType_id) values ('tbCompleteKind', 'Виды комплектации номенклатуры', 1);
insert into tbTable (name, caption, tableType_id) values ('tbDocComplete', 'Комплектация номенклатуры', 3);
insert into tbTable (name, caption, tableType_id)
  values ('tbDocCompleteDetail', 'Комплектация номенклатуры: комплектующие', 4);
insert into tbTable (name, caption, tableType_id)
  values ('tbDocCompleteExpense', 'Комплектация номенклатуры: затраты', 4);
insert into tbTableRegister (table_id, register_id)
  select d.id, r.id from tbTable d, tbTable r where d.name = 'tbDocComplete' and r.name = 'tbRegWarehouse';

set term ^ ;

create or alter trigger tbDocComplete_docDate for tbDocComplete
active before insert or update position 0
as
begin
  new.docDate = cast(new.docDt as date);
end^

-- The costs of a kitting in the base currency: each line's amount at the
-- rate of the document it names, as it stands (a line naming none, or a
-- document without a rate, counts as it is).
create or alter procedure ZX_COMPLETE_EXPENSES (doc_id integer)
returns (amount double precision)
as
  declare line_amount double precision;
  declare journal varchar(40);
  declare table_name varchar(63);
  declare docId integer;
  declare rate double precision;
begin
  amount = 0;
  for select coalesce(e.amount, 0), e.base_docJourn_id from tbDocCompleteExpense e
        where e.docComplete_id = :doc_id order by e.id
      into :line_amount, :journal
  do
  begin
    rate = null;
    table_name = null;
    docId = null;
    select upper(t.name), j.docId from tbDocJourn j join tbTable t on t.id = j.table_id where j.id = :journal
      into :table_name, :docId;
    if (table_name = 'TBDOCCASHEXPENSE') then
      select currencyRate from tbDocCashExpense where id = :docId into :rate;
    else if (table_name = 'TBDOCBANKEXPENSE') then
      select currencyRate from tbDocBankExpense where id = :docId into :rate;
    else if (table_name = 'TBDOCENTRANCE') then
      select currencyRate from tbDocEntrance where id = :docId into :rate;
    amount = amount + line_amount * iif(rate > 0, rate, 1);
  end
end^

-- The posting rule of a kitting. Its own movements go first and its amount
-- is cleared. Posted, the header and the lines are checked; then assembling
-- (kind 1) draws the components on the warehouse's batches by the rule every
-- goods document goes out by and brings the product in as a batch of its own
-- at what the components and the costs cost, per base unit; taking apart
-- (kind 2) draws the product and brings each component in as a batch of its
-- own at its share of what the product and the costs cost. A shortage, of a
-- component or of the product, refuses it all: nothing moves.
create or alter procedure tbDocComplete_post (doc_id integer, actual smallint)
returns (actError varchar(1000))
as
  declare t integer;
  declare docNo varchar(20);
  declare dt timestamp;
  declare deleted integer;
  declare firm_id integer;
  declare warehouse_id integer;
  declare kind integer;
  declare nmk integer;
  declare nmk_name varchar(300);
  declare okei_id integer;
  declare quantity double precision;
  declare coeff double precision;
  declare base numeric(18, 6);
  declare taken numeric(18, 6);
  declare lines integer;
  declare n integer;
  declare shares double precision;
  declare least_share double precision;
  declare expenses double precision;
  declare cost double precision;
  declare journal varchar(40);
  declare err varchar(1000);
begin
  actError = null;
  execute procedure ZX_MOVEMENTS_CLEAR('tbDocComplete', :doc_id, 'tbRegWarehouse') returning_values :t;
  update tbDocComplete set amount = null where id = :doc_id and amount is not null;
  select docNo, docDt, isDeleted, firm_id, warehouse_id, completeKind_id, nomenclature_id, okei_id, quantity, coeff
    from tbDocComplete where id = :doc_id
    into :docNo, :dt, :deleted, :firm_id, :warehouse_id, :kind, :nmk, :okei_id, :quantity, :coeff;
  if (actual = 0 or deleted <> 0) then
    exit;

  if (firm_id is null) then
    actError = 'Не указана организация.';
  if (warehouse_id is null) then
    actError = ZX_POST_FAULT(actError, 'Не указан склад.');
  if (kind is null) then
    actError = ZX_POST_FAULT(actError, 'Не указан вид комплектации.');
  if (nmk is null) then
    actError = ZX_POST_FAULT(actError, 'Не указана номенклатура.');
  else if (okei_id is null) then
    actError = ZX_POST_FAULT(actError, 'Не указана единица измерения номенклатуры.');
  else if (coalesce(quantity * coeff, 0) <= 0) then
    actError = ZX_POST_FAULT(actError, 'Количество номенклатуры в базовых единицах (количество, умноженное на '
      || 'коэффициент единицы) должно быть больше нуля.');
  base = coalesce(quantity * coeff, 0);

  -- The components, numbered as the card lists them.
  delete from ZX_GOODS_LINE;
  insert into ZX_GOODS_LINE (line_no, line_id, nomenclature_id, okei_id, keepingTime, quantity)
    select row_number() over (order by l.id), l.id, l.nomenclature_id, l.okei_id, null, l.quantity * l.coeff
      from tbDocCompleteDetail l where l.docComplete_id = :doc_id;
  select count(*) from ZX_GOODS_LINE into :lines;
  if (lines = 0) then
    actError = ZX_POST_FAULT(actError, 'Не указаны комплектующие.');
  -- A product made of itself would only change its batches' cost.
  for select line_no from ZX_GOODS_LINE where nomenclature_id = :nmk order by line_no into :n do
    actError = ZX_POST_FAULT(actError, 'Строка ' || n || ': комплектующая совпадает с номенклатурой документа.');

  if (kind = 2) then
  begin
    execute procedure ZX_GOODS_LINES_CHECK returning_values :err;
    actError = ZX_POST_FAULT(actError, err);
    select sum(coalesce(price, 0)), min(coalesce(price, 0)) from tbDocCompleteDetail where docComplete_id = :doc_id
      into :shares, :least_share;
    if (least_share < 0) then
      actError = ZX_POST_FAULT(actError, 'Доли стоимости комплектующих не могут быть отрицательными.');
    else if (coalesce(shares, 0) <= 0) then
      actError = ZX_POST_FAULT(actError,
        'Не указаны доли стоимости комплектующих: стоимость номенклатуры не на что распределить.');
    if (actError is not null) then
      exit;
    -- The product goes out as the one line of the draw; the lines drawn are
    -- the components again afterwards.
    delete from ZX_GOODS_LINE;
    insert into ZX_GOODS_LINE (line_no, line_id, nomenclature_id, okei_id, keepingTime, quantity)
      values (1, null, :nmk, :okei_id, null, :base);
    execute procedure ZX_WAREHOUSE_DRAW(:firm_id, :warehouse_id, :dt) returning_values :err;
    if (err is not null) then
    begin
      select coalesce(sum(quantity), 0) from ZX_GOODS_TAKE into :taken;
      select name from tbNomenclature where id = :nmk into :nmk_name;
      actError = 'На складе не хватает номенклатуры "' || coalesce(nmk_name, cast(nmk as varchar(20))) || '": '
        || ZX_QUANTITY_TEXT(:base - :taken) || ' в базовых единицах.';
      exit;
    end
    select sum(quantity * coalesce(primeCost, 0)) from ZX_GOODS_TAKE into :cost;
    execute procedure ZX_COMPLETE_EXPENSES(:doc_id) returning_values :expenses;
    cost = coalesce(cost, 0) + expenses;
    execute procedure ZX_WAREHOUSE_MOVE(:t, :doc_id, :docNo, :dt, :firm_id, :warehouse_id, 0);
    journal = t || '-' || doc_id;
    insert into tbRegWarehouse (table_id, docId, docNo, docDt, firm_id, warehouse_id, nomenclature_id,
        parent_nomenclature_id, okei_id, keepingTime, posting_docJourn_id, primeCost, quantity_in, quantity_out)
      select :t, :doc_id, :docNo, :dt, :firm_id, :warehouse_id, l.nomenclature_id, n.parent_id, n.base_okei_id, null,
          :journal, :cost * coalesce(l.price, 0) / s.shares / (l.quantity * l.coeff), l.quantity * l.coeff, null
        from tbDocCompleteDetail l
        cross join (select sum(coalesce(price, 0)) as shares from tbDocCompleteDetail
                    where docComplete_id = :doc_id) s
        left join tbNomenclature n on n.id = l.nomenclature_id
        where l.docComplete_id = :doc_id
        order by l.id;
  end
  else
  begin
    execute procedure ZX_WAREHOUSE_DRAW(:firm_id, :warehouse_id, :dt) returning_values :err;
    actError = ZX_POST_FAULT(actError, err);
    if (actError is not null) then
      exit;
    execute procedure ZX_WAREHOUSE_MOVE(:t, :doc_id, :docNo, :dt, :firm_id, :warehouse_id, 0);
    select sum(quantity * coalesce(primeCost, 0)) from ZX_GOODS_TAKE into :cost;
    execute procedure ZX_COMPLETE_EXPENSES(:doc_id) returning_values :expenses;
    cost = coalesce(cost, 0) + expenses;
    insert into tbRegWarehouse (table_id, docId, docNo, docDt, firm_id, warehouse_id, nomenclature_id,
        parent_nomenclature_id, okei_id, keepingTime, posting_docJourn_id, primeCost, quantity_in, quantity_out)
      select :t, :doc_id, :docNo, :dt, :firm_id, :warehouse_id, n.id, n.parent_id, n.base_okei_id, null,
          :t || '-' || :doc_id, :cost / :base, :base, null
        from tbNomenclature n where n.id = :nmk;
  end
  update tbDocComplete set amount = :cost where id = :doc_id;
end^

-- Deleted, a kitting takes its movements with it; a database roll-up
-- condensed them before it deletes the document.
create or alter trigger tbDocComplete_reg for tbDocComplete
active after delete position 20
as
begin
  execute procedure ZX_MOVEMENTS_DROP('tbDocComplete', old.id, 'tbRegWarehouse');
end^

set term ; ^

set term ^ ;

create or alter trigger tbDocShift_docDate for tbDocShift
active before insert or update position 0
as
begin
  new.docDate = cast(new.docDt as date);
end^

create or alter trigger tbDocInventory_docDate for tbDocInventory
active before insert or update position 0
as
begin
  new.docDate = cast(new.docDt as date);
end^

create or alter trigger tbDocPosting_docDate for tbDocPosting
active before insert or update position 0
as
begin
  new.docDate = cast(new.docDt as date);
end^

create or alter trigger tbDocDiscarding_docDate for tbDocDiscarding
active before insert or update position 0
as
begin
  new.docDate = cast(new.docDt as date);
end^

-- The posting rule of a transfer. Its own movements go first. Posted, the
-- lines are drawn on the sender's batches; nothing moves while the header
-- or any line is refused. Each batch taken leaves the sender and comes into
-- the receiver (its firm the receiving firm, else the sender's) as the same
-- batch: expiry date, posting document, cost and quantity.
create or alter procedure tbDocShift_post (doc_id integer, actual smallint)
returns (actError varchar(1000))
as
  declare t integer;
  declare docNo varchar(20);
  declare dt timestamp;
  declare deleted integer;
  declare firm_id integer;
  declare in_firm_id integer;
  declare out_warehouse_id integer;
  declare in_warehouse_id integer;
  declare err varchar(1000);
begin
  actError = null;
  execute procedure ZX_MOVEMENTS_CLEAR('tbDocShift', :doc_id, 'tbRegWarehouse') returning_values :t;
  select docNo, docDt, isDeleted, firm_id, coalesce(in_firm_id, firm_id), out_warehouse_id, in_warehouse_id
    from tbDocShift where id = :doc_id
    into :docNo, :dt, :deleted, :firm_id, :in_firm_id, :out_warehouse_id, :in_warehouse_id;
  if (actual = 0 or deleted <> 0) then
    exit;

  if (firm_id is null) then
    actError = 'Не указана организация.';
  if (out_warehouse_id is null) then
    actError = ZX_POST_FAULT(actError, 'Не указан склад-отправитель.');
  if (in_warehouse_id is null) then
    actError = ZX_POST_FAULT(actError, 'Не указан склад-получатель.');
  -- Between firms in one warehouse the goods change owner; the same firm's
  -- goods moved into the warehouse they are in would only double the
  -- movements.
  if (out_warehouse_id = in_warehouse_id and firm_id = in_firm_id) then
    actError = ZX_POST_FAULT(actError, 'Склад-получатель совпадает со складом-отправителем той же организации.');
  execute procedure ZX_GOODS_LINES('tbDocShiftDetail', 'docShift_id', :doc_id);
  execute procedure ZX_WAREHOUSE_DRAW(:firm_id, :out_warehouse_id, :dt) returning_values :err;
  actError = ZX_POST_FAULT(actError, err);
  if (actError is not null) then
    exit;

  execute procedure ZX_WAREHOUSE_MOVE(:t, :doc_id, :docNo, :dt, :firm_id, :out_warehouse_id, 0);
  execute procedure ZX_WAREHOUSE_MOVE(:t, :doc_id, :docNo, :dt, :in_firm_id, :in_warehouse_id, 1);
end^

-- The posting rule of a goods posting: each line comes in as a batch of its
-- own at its price in the base currency per base unit, the posting being the
-- batch's posting document.
create or alter procedure tbDocPosting_post (doc_id integer, actual smallint)
returns (actError varchar(1000))
as
  declare t integer;
  declare docNo varchar(20);
  declare dt timestamp;
  declare deleted integer;
  declare firm_id integer;
  declare warehouse_id integer;
  declare currency_id integer;
  declare rate double precision;
  declare err varchar(1000);
begin
  actError = null;
  execute procedure ZX_MOVEMENTS_CLEAR('tbDocPosting', :doc_id, 'tbRegWarehouse') returning_values :t;
  select docNo, docDt, isDeleted, firm_id, warehouse_id, currency_id, currencyRate
    from tbDocPosting where id = :doc_id
    into :docNo, :dt, :deleted, :firm_id, :warehouse_id, :currency_id, :rate;
  if (actual = 0 or deleted <> 0) then
    exit;

  if (firm_id is null) then
    actError = 'Не указана организация.';
  if (warehouse_id is null) then
    actError = ZX_POST_FAULT(actError, 'Не указан склад.');
  if (currency_id is not null and (rate is null or rate <= 0)) then
    actError = ZX_POST_FAULT(actError, 'Не указан курс валюты документа.');
  execute procedure ZX_GOODS_LINES('tbDocPostingDetail', 'docPosting_id', :doc_id);
  execute procedure ZX_GOODS_LINES_CHECK returning_values :err;
  actError = ZX_POST_FAULT(actError, err);
  if (actError is not null) then
    exit;

  rate = coalesce(rate, 1);
  update ZX_GOODS_LINE g
    set primeCost = (select coalesce(l.price, 0) * :rate / l.coeff from tbDocPostingDetail l where l.id = g.line_id);
  execute procedure ZX_GOODS_NEW_BATCHES(:t || '-' || :doc_id);
  execute procedure ZX_WAREHOUSE_MOVE(:t, :doc_id, :docNo, :dt, :firm_id, :warehouse_id, 1);
end^

-- The posting rule of a write-off: the lines are drawn on the warehouse's
-- batches and go out; each line's primecost_amount is what its batches
-- cost, null while the write-off moves nothing.
create or alter procedure tbDocDiscarding_post (doc_id integer, actual smallint)
returns (actError varchar(1000))
as
  declare t integer;
  declare docNo varchar(20);
  declare dt timestamp;
  declare deleted integer;
  declare firm_id integer;
  declare warehouse_id integer;
  declare err varchar(1000);
begin
  actError = null;
  execute procedure ZX_MOVEMENTS_CLEAR('tbDocDiscarding', :doc_id, 'tbRegWarehouse') returning_values :t;
  update tbDocDiscardingDetail set primecost_amount = null
    where docDiscarding_id = :doc_id and primecost_amount is not null;
  select docNo, docDt, isDeleted, firm_id, warehouse_id from tbDocDiscarding where id = :doc_id
    into :docNo, :dt, :deleted, :firm_id, :warehouse_id;
  if (actual = 0 or deleted <> 0) then
    exit;

  if (firm_id is null) then
    actError = 'Не указана организация.';
  if (warehouse_id is null) then
    actError = ZX_POST_FAULT(actError, 'Не указан склад.');
  execute procedure ZX_GOODS_LINES('tbDocDiscardingDetail', 'docDiscarding_id', :doc_id);
  execute procedure ZX_WAREHOUSE_DRAW(:firm_id, :warehouse_id, :dt) returning_values :err;
  actError = ZX_POST_FAULT(actError, err);
  if (actError is not null) then
    exit;

  execute procedure ZX_WAREHOUSE_MOVE(:t, :doc_id, :docNo, :dt, :firm_id, :warehouse_id, 0);
  update tbDocDiscardingDetail l
    set primecost_amount = (select sum(x.quantity * x.primeCost) from ZX_GOODS_TAKE x where x.line_id = l.id)
    where l.docDiscarding_id = :doc_id;
end^

-- Deleted, the documents take their movements with them; a database roll-up
-- condensed them before it deletes the documents.
create or alter trigger tbDocShift_reg for tbDocShift
active after delete position 20
as
begin
  execute procedure ZX_MOVEMENTS_DROP('tbDocShift', old.id, 'tbRegWarehouse');
end^

create or alter trigger tbDocPosting_reg for tbDocPosting
active after delete position 20
as
begin
  execute procedure ZX_MOVEMENTS_DROP('tbDocPosting', old.id, 'tbRegWarehouse');
end^

create or alter trigger tbDocDiscarding_reg for tbDocDiscarding
active after delete position 20
as
begin
  execute procedure ZX_MOVEMENTS_DROP('tbDocDiscarding', old.id, 'tbRegWarehouse');
end^

set term ; ^

-- ---- Supplier orders and returns to suppliers.

-- A return sends goods back from a warehouse to the supplier they came
-- from, priced like a receipt; a line may name the receipt it returns, and
-- posting takes that receipt's batches first. The supplier's refund is a
-- cash or bank income whose source (base_docJourn_id) is the return.
create table tbDocReturn (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  isActual smallint default 1 not null,
  docNo varchar(20),
  docDate date,
  docDt timestamp not null,
  sys_user_id integer,
  firm_id integer,
  -- the warehouse the goods leave
  warehouse_id integer,
  client_id integer,
  contract_id integer,
  priceType_id integer,
  currency_id integer,
  currencyRate double precision,
  -- in the document currency, written when the document is posted
  amount numeric(15, 2) default 0 not null,
  note varchar(500),
  actError varchar(1000),
  constraint fk_tbDocReturn_user foreign key (sys_user_id) references tbUser (id) on delete set null,
  constraint fk_tbDocReturn_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbDocReturn_warehouse foreign key (warehouse_id) references tbWarehouse (id),
  constraint fk_tbDocReturn_client foreign key (client_id) references tbClient (id),
  constraint fk_tbDocReturn_contract foreign key (contract_id) references tbContract (id),
  constraint fk_tbDocReturn_priceType foreign key (priceType_id) references tbPriceType (id),
  constraint fk_tbDocReturn_currency foreign key (currency_id) references tbCurrency (id)
);

create table tbDocReturnDetail (
  id integer not null primary key,
  docReturn_id integer not null,
  nomenclature_id integer,
  -- the expiry date of the batches the line returns; null: any
  keepingTime date,
  quantity double precision default 1,
  okei_id integer,
  -- base units in one unit of the line
  coeff double precision,
  price double precision,
  amount double precision,
  ndsRate_id integer,
  ndsAmount double precision,
  -- the receipt the goods came with
  docEntrance_id integer,
  constraint fk_tbDocReturnDetail_doc foreign key (docReturn_id) references tbDocReturn (id) on delete cascade,
  constraint fk_tbDocReturnDetail_nmk foreign key (nomenclature_id) references tbNomenclature (id),
  constraint fk_tbDocReturnDetail_okei foreign key (okei_id) references tbOKEI (id),
  constraint fk_tbDocReturnDetail_nds foreign key (ndsRate_id) references tbNDSRate (id),
  constraint fk_tbDocReturnDetail_entrance foreign key (docEntrance_id) references tbDocEntrance (id)
    on delete set null
);
create index ix_tbDocReturnDetail_doc on tbDocReturnDetail (docReturn_id);
create index ix_tbDocReturn_docDt on tbDocReturn (docDt);

insert into tbTable (name, caption, tableType_id) values ('tbDocReturn', 'Возвраты товаров поставщикам', 3);
insert into tbTable (name, caption, tableType_id)
  values ('tbDocReturnDetail', 'Возвраты товаров поставщикам: товары', 4);
insert into tbTableRegister (table_id, register_id)
  select d.id, r.id from tbTable d, tbTable r where d.name = 'tbDocReturn' and r.name = 'tbRegWarehouse';

set term ^ ;

create or alter trigger tbDocReturn_docDate for tbDocReturn
active before insert or update position 0
as
begin
  new.docDate = cast(new.docDt as date);
end^

-- An order moves no goods: posting it only sums its lines into amount, the
-- total its list and the receipts made from it show.
create or alter procedure tbDocOrder_post (doc_id integer, actual smallint)
returns (actError varchar(1000))
as
begin
  actError = null;
  execute procedure ZX_DOC_AMOUNT('tbDocOrder', 'tbDocOrderDetail', 'docOrder_id', :doc_id);
end^

-- The posting rule of a return: its amount is summed from its lines always;
-- posted, the lines are drawn on the warehouse's batches, a line that names
-- a receipt on that receipt's batches first, and go out. Nothing moves
-- while the header or any line is refused or the batches fall short.
create or alter procedure tbDocReturn_post (doc_id integer, actual smallint)
returns (actError varchar(1000))
as
  declare t integer;
  declare entrance_t integer;
  declare docNo varchar(20);
  declare dt timestamp;
  declare deleted integer;
  declare firm_id integer;
  declare warehouse_id integer;
  declare err varchar(1000);
begin
  actError = null;
  execute procedure ZX_MOVEMENTS_CLEAR('tbDocReturn', :doc_id, 'tbRegWarehouse') returning_values :t;
  select first 1 id from tbTable where upper(name) = 'TBDOCENTRANCE' into :entrance_t;
  execute procedure ZX_DOC_AMOUNT('tbDocReturn', 'tbDocReturnDetail', 'docReturn_id', :doc_id);
  select docNo, docDt, isDeleted, firm_id, warehouse_id from tbDocReturn where id = :doc_id
    into :docNo, :dt, :deleted, :firm_id, :warehouse_id;
  if (actual = 0 or deleted <> 0) then
    exit;

  if (firm_id is null) then
    actError = 'Не указана организация.';
  if (warehouse_id is null) then
    actError = ZX_POST_FAULT(actError, 'Не указан склад.');
  execute procedure ZX_GOODS_LINES('tbDocReturnDetail', 'docReturn_id', :doc_id);
  update ZX_GOODS_LINE g
    set posting_docJourn_id = (select :entrance_t || '-' || l.docEntrance_id from tbDocReturnDetail l
                               where l.id = g.line_id and l.docEntrance_id is not null);
  execute procedure ZX_WAREHOUSE_DRAW(:firm_id, :warehouse_id, :dt) returning_values :err;
  actError = ZX_POST_FAULT(actError, err);
  if (actError is not null) then
    exit;

  execute procedure ZX_WAREHOUSE_MOVE(:t, :doc_id, :docNo, :dt, :firm_id, :warehouse_id, 0);
end^

-- Deleted, a return takes its movements with it; a database roll-up
-- condensed them before it deletes the return.
create or alter trigger tbDocReturn_reg for tbDocReturn
active after delete position 20
as
begin
  execute procedure ZX_MOVEMENTS_DROP('tbDocReturn', old.id, 'tbRegWarehouse');
end^

set term ; ^
