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

-- The lines to draw, in the document's order.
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
  posting_docJourn_id varchar(40)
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
  declare rel varchar(63);
  declare fld varchar(63);
  declare n integer;
  declare line_id integer;
  declare nmk integer;
  declare okei_id integer;
  declare keeping date;
  declare quantity double precision;
  declare coeff double precision;
begin
  delete from ZX_GOODS_LINE;
  -- Names are taken only as the catalogue spells them: nothing a caller
  -- passes reaches the statement unchecked.
  select first 1 trim(rdb$relation_name) from rdb$relations
    where rdb$relation_name = :detailTable or rdb$relation_name = upper(:detailTable)
    into :rel;
  select first 1 trim(rdb$field_name) from rdb$relation_fields
    where rdb$relation_name = :rel and (rdb$field_name = :linkField or rdb$field_name = upper(:linkField))
    into :fld;
  if (rel is null or fld is null) then
    exception ZX_GOODS_LINES_TABLE 'Incorrect goods lines table ' || coalesce(detailTable, '') || '.'
      || coalesce(linkField, '') || ' (ZX_GOODS_LINES).';
  n = 0;
  for execute statement ('select id, nomenclature_id, okei_id, keepingTime, quantity, coeff from "'
      || replace(rel, '"', '""') || '" where "' || replace(fld, '"', '""') || '" = ? order by id') (doc_id)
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
-- item that the firm holds in the warehouse from the movements dated before
-- dt. A line with an expiry date takes only batches of that date, one
-- without takes any; the batches of the document the line names
-- (posting_docJourn_id) go first, then those without a date, then the
-- earliest expiry, then the batch that came into the warehouse first, as
-- the card's split by expiry dates orders them. What one line takes, the later lines no
-- longer find. The takes go into ZX_GOODS_TAKE; the register is not
-- touched. Returns the lines' own faults (ZX_GOODS_LINES_CHECK) and, one a
-- line, what the batches lacked: the item, its expiry date if the line has
-- one, and the base quantity missing. Without a firm or a warehouse only the
-- lines are checked: the caller reports the header.
create or alter procedure ZX_WAREHOUSE_DRAW (firm_id integer, warehouse_id integer, dt timestamp)
returns (actError varchar(1000))
as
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
  if (firm_id is null or warehouse_id is null or dt is null) then
    exit;
  taken = 0;
  for select line_no, line_id, nomenclature_id, okei_id, keepingTime, quantity, posting_docJourn_id from ZX_GOODS_LINE
        where nomenclature_id is not null and okei_id is not null and quantity > 0
        order by line_no
    into :n, :line_id, :nmk, :okei_id, :keeping, :need, :prefer
  do
  begin
    for select r.keepingTime, r.posting_docJourn_id, r.primeCost,
            sum(coalesce(r.quantity_in, 0) - coalesce(r.quantity_out, 0))
            - coalesce((select sum(t.quantity) from ZX_GOODS_TAKE t
                         where t.nomenclature_id = :nmk
                           and t.keepingTime is not distinct from r.keepingTime
                           and t.posting_docJourn_id is not distinct from r.posting_docJourn_id
                           and t.primeCost is not distinct from r.primeCost), 0)
          from tbRegWarehouse r
          where r.warehouse_id = :warehouse_id and r.nomenclature_id = :nmk and r.docDt < :dt
            and r.firm_id = :firm_id
            and (:keeping is null or r.keepingTime = :keeping)
          group by r.keepingTime, r.posting_docJourn_id, r.primeCost
          order by iif(r.posting_docJourn_id = :prefer, 0, 1), r.keepingTime nulls first, min(r.docDt),
            r.posting_docJourn_id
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
      actError = ZX_POST_FAULT(actError, 'Строка ' || n || ': на складе не хватает товара "'
        || coalesce(nmk_name, cast(nmk as varchar(20))) || '"'
        || iif(keeping is null, '', ' со сроком годности '
          || lpad(cast(extract(day from keeping) as varchar(2)), 2, '0') || '.'
          || lpad(cast(extract(month from keeping) as varchar(2)), 2, '0') || '.'
          || cast(extract(year from keeping) as varchar(4)))
        || ': ' || ZX_QUANTITY_TEXT(need) || ' в базовых единицах.');
    end
  end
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
  declare journal varchar(40);
  declare n integer;
  declare nmk integer;
  declare okei_id integer;
  declare quantity double precision;
  declare coeff double precision;
  declare line_amount double precision;
  declare keeping date;
  declare base double precision;
  declare parent_id integer;
  declare base_okei_id integer;
begin
  actError = null;
  execute procedure ZX_MOVEMENTS_CLEAR('tbDocEntrance', :doc_id, 'tbRegWarehouse') returning_values :t;
  update tbDocEntrance d
    set amount = coalesce((select sum(l.amount) from tbDocEntranceDetail l where l.docEntrance_id = d.id), 0)
    where d.id = :doc_id
      and amount is distinct from coalesce((select sum(l.amount) from tbDocEntranceDetail l
                                            where l.docEntrance_id = d.id), 0);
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
  n = 0;
  for select nomenclature_id, okei_id, quantity, coeff from tbDocEntranceDetail
        where docEntrance_id = :doc_id order by id
        into :nmk, :okei_id, :quantity, :coeff
  do
  begin
    n = n + 1;
    if (nmk is null) then
      actError = ZX_POST_FAULT(actError, 'Строка ' || n || ': не указан товар.');
    if (okei_id is null) then
      actError = ZX_POST_FAULT(actError, 'Строка ' || n || ': не указана единица измерения.');
    else if (coalesce(quantity * coeff, 0) <= 0) then
      actError = ZX_POST_FAULT(actError, 'Строка ' || n
        || ': количество в базовых единицах (количество, умноженное на коэффициент единицы) должно быть больше нуля.');
  end
  if (actError is not null) then
    exit;

  journal = t || '-' || doc_id;
  rate = coalesce(rate, 1);
  for select nomenclature_id, quantity, coeff, coalesce(amount, 0), keepingTime from tbDocEntranceDetail
        where docEntrance_id = :doc_id order by id
        into :nmk, :quantity, :coeff, :line_amount, :keeping
  do
  begin
    base = quantity * coeff;
    parent_id = null;
    base_okei_id = null;
    select parent_id, base_okei_id from tbNomenclature where id = :nmk into :parent_id, :base_okei_id;
    insert into tbRegWarehouse (table_id, docId, docNo, docDt, firm_id, warehouse_id, nomenclature_id,
        parent_nomenclature_id, okei_id, keepingTime, posting_docJourn_id, primeCost, quantity_in, quantity_out)
      values (:t, :doc_id, :docNo, :dt, :firm_id, :warehouse_id, :nmk, :parent_id, :base_okei_id, :keeping, :journal,
        :line_amount * :rate / :base, :base, null);
  end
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
  insert into tbRegWarehouse (table_id, docId, docNo, docDt, firm_id, warehouse_id, nomenclature_id,
      parent_nomenclature_id, okei_id, keepingTime, posting_docJourn_id, primeCost, quantity_in, quantity_out)
    select :t, :doc_id, :docNo, :dt, :firm_id, :warehouse_id, l.nomenclature_id, n.parent_id, n.base_okei_id,
        l.keepingTime, :t || '-' || :doc_id, coalesce(l.price, 0) * :rate / l.coeff, l.quantity * l.coeff, null
      from tbDocPostingDetail l
      left join tbNomenclature n on n.id = l.nomenclature_id
      where l.docPosting_id = :doc_id
      order by l.id;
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
  update tbDocOrder d
    set amount = coalesce((select sum(l.amount) from tbDocOrderDetail l where l.docOrder_id = d.id), 0)
    where d.id = :doc_id
      and amount is distinct from coalesce((select sum(l.amount) from tbDocOrderDetail l
                                            where l.docOrder_id = d.id), 0);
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
  update tbDocReturn d
    set amount = coalesce((select sum(l.amount) from tbDocReturnDetail l where l.docReturn_id = d.id), 0)
    where d.id = :doc_id
      and amount is distinct from coalesce((select sum(l.amount) from tbDocReturnDetail l
                                            where l.docReturn_id = d.id), 0);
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


-- ---- Goods issued to the operators who load the machines, and given back
-- by them.

-- The cars of the waybills: the consignment note of an issue names the car
-- of its waybill. The logistics windows complete them.
create table tbCarModel (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  name varchar(200) not null
);

create table tbCar (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  name varchar(200),
  carModel_id integer,
  carNumber varchar(20),
  -- load capacity, kg
  tonnage double precision,
  -- the car's usual driver
  employee_id integer,
  note varchar(1000),
  constraint fk_tbCar_model foreign key (carModel_id) references tbCarModel (id),
  constraint fk_tbCar_employee foreign key (employee_id) references tbEmployee (id)
);
alter table tbDocWaybill add constraint fk_tbDocWaybill_car foreign key (car_id) references tbCar (id);

insert into tbTable (name, caption, tableType_id) values ('tbCarModel', 'Модели автомобилей', 1);
insert into tbTable (name, caption, tableType_id) values ('tbCar', 'Автомобили', 1);

-- Goods the operators carry, one row per movement, in the shape of the
-- warehouse register with the operator in place of the warehouse: a batch
-- keeps the expiry date, the receipt that brought it in and its cost from
-- the warehouse to the operator and on into the machine.
create table tbRegEmplGoods (
  id integer not null primary key,
  table_id integer not null,
  docId integer not null,
  docNo varchar(50),
  docDt timestamp not null,
  -- the date the drill-down shows when it is not docDt
  docDt_ timestamp,
  firm_id integer,
  employee_id integer,
  nomenclature_id integer,
  parent_nomenclature_id integer,
  -- the goods item's base unit: the quantities are counted in it
  okei_id integer,
  keepingTime date,
  posting_docJourn_id varchar(40),
  primeCost double precision default 0 not null,
  quantity_in numeric(18, 6),
  quantity_out numeric(18, 6),
  constraint fk_tbRegEmplGoods_table foreign key (table_id) references tbTable (id),
  constraint fk_tbRegEmplGoods_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbRegEmplGoods_employee foreign key (employee_id) references tbEmployee (id),
  constraint fk_tbRegEmplGoods_nmk foreign key (nomenclature_id) references tbNomenclature (id),
  constraint fk_tbRegEmplGoods_okei foreign key (okei_id) references tbOKEI (id)
);
-- An operator's rest of an item at a date, batch by batch.
create index ix_tbRegEmplGoods_stock on tbRegEmplGoods (employee_id, nomenclature_id, docDt);
create index ix_tbRegEmplGoods_owner on tbRegEmplGoods (table_id, docId);

-- An issue hands goods from a warehouse to the operator who loads the
-- machines of a point or of a waybill's round. Besides its goods lines it
-- keeps how the goods are meant to be spread over the machines, which moves
-- nothing.
create table tbDocEmplDistr (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  isActual smallint default 1 not null,
  docNo varchar(20),
  docDate date,
  docDt timestamp not null,
  sys_user_id integer,
  firm_id integer,
  note varchar(500),
  actError varchar(1000),
  warehouse_id integer,
  -- the operator
  employee_id integer,
  docWaybill_id integer,
  point_id integer,
  planned_arrival_dt timestamp,
  constraint fk_tbDocEmplDistr_user foreign key (sys_user_id) references tbUser (id) on delete set null,
  constraint fk_tbDocEmplDistr_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbDocEmplDistr_warehouse foreign key (warehouse_id) references tbWarehouse (id),
  constraint fk_tbDocEmplDistr_employee foreign key (employee_id) references tbEmployee (id),
  constraint fk_tbDocEmplDistr_waybill foreign key (docWaybill_id) references tbDocWaybill (id),
  constraint fk_tbDocEmplDistr_point foreign key (point_id) references tbPoint (id)
);

create table tbDocEmplDistrDetail (
  id integer not null primary key,
  docEmplDistr_id integer not null,
  nomenclature_id integer,
  -- the expiry date of the batches the line takes; null: any
  keepingTime date,
  quantity double precision default 1,
  okei_id integer,
  -- base units in one unit of the line
  coeff double precision,
  -- set by the server's fill when the warehouse had less than the forecast
  limitToWarehouseRest smallint default 0,
  constraint fk_tbDocEmplDistrDetail_doc foreign key (docEmplDistr_id) references tbDocEmplDistr (id)
    on delete cascade,
  constraint fk_tbDocEmplDistrDetail_nmk foreign key (nomenclature_id) references tbNomenclature (id),
  constraint fk_tbDocEmplDistrDetail_okei foreign key (okei_id) references tbOKEI (id)
);
create index ix_tbDocEmplDistrDetail_doc on tbDocEmplDistrDetail (docEmplDistr_id);

-- The goods of an issue spread over the machines: what each is to get, as
-- far as the rests allow (restricted_quantity, base units), and what is to
-- come out of it.
create table tbDocEmplDistrVM (
  id integer not null primary key,
  docEmplDistr_id integer not null,
  vm_id integer,
  point_id integer,
  nomenclature_id integer,
  keepingTime date,
  quantity double precision,
  restricted_quantity double precision,
  okei_id integer,
  coeff double precision,
  out_quantity double precision,
  constraint fk_tbDocEmplDistrVM_doc foreign key (docEmplDistr_id) references tbDocEmplDistr (id) on delete cascade,
  constraint fk_tbDocEmplDistrVM_vm foreign key (vm_id) references tbVM (id),
  constraint fk_tbDocEmplDistrVM_point foreign key (point_id) references tbPoint (id),
  constraint fk_tbDocEmplDistrVM_nmk foreign key (nomenclature_id) references tbNomenclature (id),
  constraint fk_tbDocEmplDistrVM_okei foreign key (okei_id) references tbOKEI (id)
);
create index ix_tbDocEmplDistrVM_doc on tbDocEmplDistrVM (docEmplDistr_id);
create index ix_tbDocEmplDistr_docDt on tbDocEmplDistr (docDt);
create index ix_tbDocEmplDistr_waybill on tbDocEmplDistr (docWaybill_id);

-- What an operator brings back from his round into a warehouse.
create table tbDocEmplReturn (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  isActual smallint default 1 not null,
  docNo varchar(20),
  docDate date,
  docDt timestamp not null,
  sys_user_id integer,
  firm_id integer,
  note varchar(500),
  actError varchar(1000),
  -- the operator who returns the goods and the warehouse that takes them
  employee_id integer,
  warehouse_id integer,
  constraint fk_tbDocEmplReturn_user foreign key (sys_user_id) references tbUser (id) on delete set null,
  constraint fk_tbDocEmplReturn_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbDocEmplReturn_employee foreign key (employee_id) references tbEmployee (id),
  constraint fk_tbDocEmplReturn_warehouse foreign key (warehouse_id) references tbWarehouse (id)
);

create table tbDocEmplReturnDetail (
  id integer not null primary key,
  docEmplReturn_id integer not null,
  nomenclature_id integer,
  keepingTime date,
  quantity double precision default 1,
  okei_id integer,
  coeff double precision,
  constraint fk_tbDocEmplReturnDetail_doc foreign key (docEmplReturn_id) references tbDocEmplReturn (id)
    on delete cascade,
  constraint fk_tbDocEmplReturnDetail_nmk foreign key (nomenclature_id) references tbNomenclature (id),
  constraint fk_tbDocEmplReturnDetail_okei foreign key (okei_id) references tbOKEI (id)
);
create index ix_tbDocEmplReturnDetail_doc on tbDocEmplReturnDetail (docEmplReturn_id);
create index ix_tbDocEmplReturn_docDt on tbDocEmplReturn (docDt);

insert into tbTable (name, caption, tableType_id) values ('tbRegEmplGoods', 'Товары у операторов', 4);
insert into tbTable (name, caption, tableType_id) values ('tbDocEmplDistr', 'Выдачи операторам', 3);
insert into tbTable (name, caption, tableType_id) values ('tbDocEmplDistrDetail', 'Выдачи операторам: товары', 4);
insert into tbTable (name, caption, tableType_id)
  values ('tbDocEmplDistrVM', 'Выдачи операторам: распределение товаров по ТА', 4);
insert into tbTable (name, caption, tableType_id) values ('tbDocEmplReturn', 'Возвраты от операторов', 3);
insert into tbTable (name, caption, tableType_id) values ('tbDocEmplReturnDetail', 'Возвраты от операторов: товары', 4);
-- Issues and returns move goods between a warehouse and an operator; a
-- visit takes what it loads from its operator.
insert into tbTableRegister (table_id, register_id)
  select d.id, r.id from tbTable d, tbTable r
  where d.name in ('tbDocEmplDistr', 'tbDocEmplReturn') and r.name in ('tbRegWarehouse', 'tbRegEmplGoods');
insert into tbTableRegister (table_id, register_id)
  select d.id, r.id from tbTable d, tbTable r where d.name = 'tbDocVmService' and r.name = 'tbRegEmplGoods';

set term ^ ;

create or alter trigger tbDocEmplDistr_docDate for tbDocEmplDistr
active before insert or update position 0
as
begin
  new.docDate = cast(new.docDt as date);
end^

create or alter trigger tbDocEmplReturn_docDate for tbDocEmplReturn
active before insert or update position 0
as
begin
  new.docDate = cast(new.docDt as date);
end^

-- ZX_WAREHOUSE_DRAW's counterpart for the goods an operator carries: the
-- lines of ZX_GOODS_LINE drawn, in their order, on the operator's batches of
-- the item in the firm from the movements dated before dt, in the same
-- order of batches, into ZX_GOODS_TAKE. Returns the lines' own faults and
-- what the operator lacks, one message a line.
create or alter procedure ZX_EMPLOYEE_DRAW (firm_id integer, employee_id integer, dt timestamp)
returns (actError varchar(1000))
as
  declare n integer;
  declare line_id integer;
  declare nmk integer;
  declare okei_id integer;
  declare keeping date;
  declare need numeric(18, 6);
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
  if (firm_id is null or employee_id is null or dt is null) then
    exit;
  taken = 0;
  for select line_no, line_id, nomenclature_id, okei_id, keepingTime, quantity from ZX_GOODS_LINE
        where nomenclature_id is not null and okei_id is not null and quantity > 0
        order by line_no
    into :n, :line_id, :nmk, :okei_id, :keeping, :need
  do
  begin
    for select r.keepingTime, r.posting_docJourn_id, r.primeCost,
            sum(coalesce(r.quantity_in, 0) - coalesce(r.quantity_out, 0))
            - coalesce((select sum(t.quantity) from ZX_GOODS_TAKE t
                         where t.nomenclature_id = :nmk
                           and t.keepingTime is not distinct from r.keepingTime
                           and t.posting_docJourn_id is not distinct from r.posting_docJourn_id
                           and t.primeCost is not distinct from r.primeCost), 0)
          from tbRegEmplGoods r
          where r.employee_id = :employee_id and r.nomenclature_id = :nmk and r.docDt < :dt
            and r.firm_id = :firm_id
            and (:keeping is null or r.keepingTime = :keeping)
          group by r.keepingTime, r.posting_docJourn_id, r.primeCost
          order by r.keepingTime nulls first, min(r.docDt), r.posting_docJourn_id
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
      actError = ZX_POST_FAULT(actError, 'Строка ' || n
        || ': у оператора не хватает товара "' || coalesce(nmk_name, cast(nmk as varchar(20))) || '"'
        || iif(keeping is null, '', ' со сроком годности '
          || lpad(cast(extract(day from keeping) as varchar(2)), 2, '0') || '.'
          || lpad(cast(extract(month from keeping) as varchar(2)), 2, '0') || '.'
          || cast(extract(year from keeping) as varchar(4)))
        || ': ' || ZX_QUANTITY_TEXT(need) || ' в базовых единицах.');
    end
  end
end^

-- What ZX_GOODS_TAKE holds, written as the document's movements of the
-- operator's goods: out of his batches (quantity_out) or into them, one row
-- a batch, dated docDt, each at its batch's cost and naming its batch's
-- posting document.
create or alter procedure ZX_EMPLOYEE_MOVE (table_id integer, doc_id integer, docNo varchar(50), docDt timestamp,
    firm_id integer, employee_id integer, incoming smallint)
as
begin
  insert into tbRegEmplGoods (table_id, docId, docNo, docDt, firm_id, employee_id, nomenclature_id,
      parent_nomenclature_id, okei_id, keepingTime, posting_docJourn_id, primeCost, quantity_in, quantity_out)
    select :table_id, :doc_id, :docNo, :docDt, :firm_id, :employee_id, t.nomenclature_id, n.parent_id,
        n.base_okei_id, t.keepingTime, t.posting_docJourn_id, coalesce(t.primeCost, 0),
        iif(:incoming = 1, t.quantity, null), iif(:incoming = 1, null, t.quantity)
      from ZX_GOODS_TAKE t
      left join tbNomenclature n on n.id = t.nomenclature_id
      order by t.take_no;
end^

-- The posting rule of an issue to an operator. Its own movements go first.
-- Posted, the lines are drawn on the warehouse's batches (ZX_WAREHOUSE_DRAW);
-- nothing moves while the header or any line is refused. Each batch taken
-- leaves the warehouse and comes to the operator as the same batch. The
-- spread over the machines is a plan and moves nothing.
create or alter procedure tbDocEmplDistr_post (doc_id integer, actual smallint)
returns (actError varchar(1000))
as
  declare t integer;
  declare docNo varchar(20);
  declare dt timestamp;
  declare deleted integer;
  declare firm_id integer;
  declare warehouse_id integer;
  declare employee_id integer;
  declare err varchar(1000);
begin
  actError = null;
  execute procedure ZX_MOVEMENTS_CLEAR('tbDocEmplDistr', :doc_id, 'tbRegWarehouse, tbRegEmplGoods') returning_values :t;
  select docNo, docDt, isDeleted, firm_id, warehouse_id, employee_id from tbDocEmplDistr where id = :doc_id
    into :docNo, :dt, :deleted, :firm_id, :warehouse_id, :employee_id;
  if (actual = 0 or deleted <> 0) then
    exit;

  if (firm_id is null) then
    actError = 'Не указана организация.';
  if (warehouse_id is null) then
    actError = ZX_POST_FAULT(actError, 'Не указан склад.');
  if (employee_id is null) then
    actError = ZX_POST_FAULT(actError, 'Не указан оператор.');
  execute procedure ZX_GOODS_LINES('tbDocEmplDistrDetail', 'docEmplDistr_id', :doc_id);
  execute procedure ZX_WAREHOUSE_DRAW(:firm_id, :warehouse_id, :dt) returning_values :err;
  actError = ZX_POST_FAULT(actError, err);
  if (actError is not null) then
    exit;

  execute procedure ZX_WAREHOUSE_MOVE(:t, :doc_id, :docNo, :dt, :firm_id, :warehouse_id, 0);
  execute procedure ZX_EMPLOYEE_MOVE(:t, :doc_id, :docNo, :dt, :firm_id, :employee_id, 1);
end^

-- The posting rule of a return from an operator: the other way round. The
-- lines are drawn on the operator's batches (ZX_EMPLOYEE_DRAW); each batch
-- taken leaves him and comes into the warehouse as the same batch.
create or alter procedure tbDocEmplReturn_post (doc_id integer, actual smallint)
returns (actError varchar(1000))
as
  declare t integer;
  declare docNo varchar(20);
  declare dt timestamp;
  declare deleted integer;
  declare firm_id integer;
  declare warehouse_id integer;
  declare employee_id integer;
  declare err varchar(1000);
begin
  actError = null;
  execute procedure ZX_MOVEMENTS_CLEAR('tbDocEmplReturn', :doc_id,
    'tbRegWarehouse, tbRegEmplGoods') returning_values :t;
  select docNo, docDt, isDeleted, firm_id, warehouse_id, employee_id from tbDocEmplReturn where id = :doc_id
    into :docNo, :dt, :deleted, :firm_id, :warehouse_id, :employee_id;
  if (actual = 0 or deleted <> 0) then
    exit;

  if (firm_id is null) then
    actError = 'Не указана организация.';
  if (employee_id is null) then
    actError = ZX_POST_FAULT(actError, 'Не указан оператор.');
  if (warehouse_id is null) then
    actError = ZX_POST_FAULT(actError, 'Не указан склад.');
  execute procedure ZX_GOODS_LINES('tbDocEmplReturnDetail', 'docEmplReturn_id', :doc_id);
  execute procedure ZX_EMPLOYEE_DRAW(:firm_id, :employee_id, :dt) returning_values :err;
  actError = ZX_POST_FAULT(actError, err);
  if (actError is not null) then
    exit;

  execute procedure ZX_EMPLOYEE_MOVE(:t, :doc_id, :docNo, :dt, :firm_id, :employee_id, 0);
  execute procedure ZX_WAREHOUSE_MOVE(:t, :doc_id, :docNo, :dt, :firm_id, :warehouse_id, 1);
end^

-- Deleted, an issue or a return takes its movements with it; a database
-- roll-up condensed them before it deletes the documents.
create or alter trigger tbDocEmplDistr_reg for tbDocEmplDistr
active after delete position 20
as
begin
  execute procedure ZX_MOVEMENTS_DROP('tbDocEmplDistr', old.id, 'tbRegWarehouse, tbRegEmplGoods');
end^

create or alter trigger tbDocEmplReturn_reg for tbDocEmplReturn
active after delete position 20
as
begin
  execute procedure ZX_MOVEMENTS_DROP('tbDocEmplReturn', old.id, 'tbRegWarehouse, tbRegEmplGoods');
end^

-- ---- What a visit loads comes from its operator. The service posting
-- (service.sql) calls these two, which it made to load as bought at the
-- visit until the operators' register existed.

-- The visit's takes from its operator go before it posts again.
create or alter procedure ZX_VMSRV_OPERATOR_OFF (doc_id integer)
as
  declare t integer;
begin
  execute procedure ZX_MOVEMENTS_CLEAR('tbDocVmService', :doc_id, 'tbRegEmplGoods') returning_values :t;
end^

-- A load of qty base units of nmk into a cell or container. It is taken
-- first from the batches of the item that the visit's operator holds in the
-- visit's firm from before the visit (and from what this visit gave back),
-- the earliest expiry first, the undated last; each batch leaves him and
-- enters the machine as itself: expiry date, receipt and cost. Only what he
-- does not hold enters as bought at the visit (ZX_VMSRV_MOVE with the
-- visit's price and keeping time), so a visit whose operator holds nothing
-- loads as it always did.
create or alter procedure ZX_VMSRV_LOAD (doc_id integer, productType_id integer, cc integer, nmk integer,
    qty numeric(18, 6), price numeric(18, 6), keepingTime date)
returns (moved numeric(18, 6), cost numeric(18, 6))
as
  declare t integer;
  declare docNo varchar(50);
  declare dt timestamp;
  declare firm_id integer;
  declare vm_id integer;
  declare point_id integer;
  declare subdivision_id integer;
  declare employee_id integer;
  declare parent_id integer;
  declare okei_id integer;
  declare b_keeping date;
  declare b_journal varchar(40);
  declare b_cost double precision;
  declare b_rest numeric(18, 6);
  declare need numeric(18, 6);
  declare take numeric(18, 6);
  declare rest_moved numeric(18, 6);
  declare rest_cost numeric(18, 6);
begin
  moved = 0;
  cost = 0;
  if (qty is null or qty <= 0 or nmk is null) then
  begin
    execute procedure ZX_VMSRV_MOVE(:doc_id, :productType_id, :cc, :nmk, :qty, :price, :keepingTime)
      returning_values :moved, :cost;
    exit;
  end
  select first 1 id from tbTable where upper(name) = 'TBDOCVMSERVICE' into :t;
  select d.docNo, d.docDt, coalesce(d.firm_id, v.firm_id), d.vm_id, coalesce(pl.point_id, v.point_id), d.employee_id
    from tbDocVmService d
    join tbVM v on v.id = d.vm_id
    left join tbDocVMPlacing pl on pl.id = d.docVmPlacing_id
    where d.id = :doc_id
    into :docNo, :dt, :firm_id, :vm_id, :point_id, :employee_id;
  need = qty;
  if (employee_id is not null) then
  begin
    select subdivision_id from tbPoint where id = :point_id into :subdivision_id;
    select parent_id, base_okei_id from tbNomenclature where id = :nmk into :parent_id, :okei_id;
    for select r.keepingTime, r.posting_docJourn_id, r.primeCost,
            sum(coalesce(r.quantity_in, 0) - coalesce(r.quantity_out, 0))
          from tbRegEmplGoods r
          where r.employee_id = :employee_id and r.nomenclature_id = :nmk and r.firm_id = :firm_id
            and (r.docDt < :dt or (r.table_id = :t and r.docId = :doc_id))
          group by r.keepingTime, r.posting_docJourn_id, r.primeCost
          having sum(coalesce(r.quantity_in, 0) - coalesce(r.quantity_out, 0)) > 0
          order by r.keepingTime nulls last, min(r.docDt), r.posting_docJourn_id
          into :b_keeping, :b_journal, :b_cost, :b_rest
    do
    begin
      if (need <= 0) then
        leave;
      take = iif(b_rest < need, b_rest, need);
      insert into tbRegEmplGoods (table_id, docId, docNo, docDt, firm_id, employee_id, nomenclature_id,
          parent_nomenclature_id, okei_id, keepingTime, posting_docJourn_id, primeCost, quantity_in, quantity_out)
        values (:t, :doc_id, :docNo, :dt, :firm_id, :employee_id, :nmk, :parent_id, :okei_id, :b_keeping, :b_journal,
          coalesce(:b_cost, 0), null, :take);
      insert into tbRegVMGoods (table_id, docId, docNo, docDt, firm_id, vm_id, point_id, subdivision_id,
          productType_id, cell_container, nomenclature_id, parent_nomenclature_id, okei_id, keepingTime,
          posting_docJourn_id, primeCost, quantity_in, quantity_out)
        values (:t, :doc_id, :docNo, :dt, :firm_id, :vm_id, :point_id, :subdivision_id, :productType_id, :cc, :nmk,
          :parent_id, :okei_id, :b_keeping, :b_journal, coalesce(:b_cost, 0), :take, null);
      need = need - take;
      moved = moved + take;
    end
  end
  if (need > 0) then
  begin
    execute procedure ZX_VMSRV_MOVE(:doc_id, :productType_id, :cc, :nmk, :need, :price, :keepingTime)
      returning_values :rest_moved, :rest_cost;
    moved = moved + rest_moved;
  end
end^

-- A deleted visit gives back what it took from its operator.
create or alter trigger tbDocVmService_emplGoods for tbDocVmService
active after delete position 21
as
begin
  execute procedure ZX_MOVEMENTS_DROP('tbDocVmService', old.id, 'tbRegEmplGoods');
end^

set term ; ^

-- ---- The operators' own documents: what an operator buys on the road, the
-- counts of what he carries with the postings and write-offs they lead to,
-- and goods handed from one operator to another. All of them move the
-- operators' register only, batch by batch as the warehouse documents do.

-- Goods an operator bought from a supplier himself, with prices, currency
-- and VAT like a warehouse receipt. paidByEmployee: he paid them out of his
-- own pocket (with cashFlowType_id the item of that payment), so the whole
-- amount counts as paid; otherwise cash and bank expenses name the receipt
-- as their source.
create table tbDocEmplEntrance (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  isActual smallint default 1 not null,
  docNo varchar(20),
  docDate date,
  docDt timestamp not null,
  sys_user_id integer,
  firm_id integer,
  employee_id integer,
  client_id integer,
  contract_id integer,
  priceType_id integer,
  currency_id integer,
  currencyRate double precision,
  -- in the document currency, written when the document is posted
  amount numeric(15, 2) default 0 not null,
  paidByEmployee smallint default 0 not null,
  cashFlowType_id integer,
  incomingDocNo varchar(50),
  incomingDocDt timestamp,
  note varchar(500),
  actError varchar(1000),
  constraint fk_tbDocEmplEntrance_user foreign key (sys_user_id) references tbUser (id) on delete set null,
  constraint fk_tbDocEmplEntrance_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbDocEmplEntrance_employee foreign key (employee_id) references tbEmployee (id),
  constraint fk_tbDocEmplEntrance_client foreign key (client_id) references tbClient (id),
  constraint fk_tbDocEmplEntrance_contract foreign key (contract_id) references tbContract (id),
  constraint fk_tbDocEmplEntrance_priceType foreign key (priceType_id) references tbPriceType (id),
  constraint fk_tbDocEmplEntrance_currency foreign key (currency_id) references tbCurrency (id),
  constraint fk_tbDocEmplEntrance_flow foreign key (cashFlowType_id) references tbCashFlowType (id)
);

create table tbDocEmplEntranceDetail (
  id integer not null primary key,
  docEmplEntrance_id integer not null,
  nomenclature_id integer,
  keepingTime date,
  quantity double precision default 1,
  okei_id integer,
  coeff double precision,
  price double precision,
  amount double precision,
  ndsRate_id integer,
  ndsAmount double precision,
  constraint fk_tbDocEmplEntranceDetail_doc foreign key (docEmplEntrance_id) references tbDocEmplEntrance (id)
    on delete cascade,
  constraint fk_tbDocEmplEntranceDetail_nmk foreign key (nomenclature_id) references tbNomenclature (id),
  constraint fk_tbDocEmplEntranceDetail_okei foreign key (okei_id) references tbOKEI (id),
  constraint fk_tbDocEmplEntranceDetail_nds foreign key (ndsRate_id) references tbNDSRate (id)
);
create index ix_tbDocEmplEntranceDetail_doc on tbDocEmplEntranceDetail (docEmplEntrance_id);
create index ix_tbDocEmplEntrance_docDt on tbDocEmplEntrance (docDt);

-- A count of what an operator carries against the register; it moves
-- nothing.
create table tbDocEmplInv (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  isActual smallint default 1 not null,
  docNo varchar(20),
  docDate date,
  docDt timestamp not null,
  sys_user_id integer,
  firm_id integer,
  employee_id integer,
  note varchar(500),
  constraint fk_tbDocEmplInv_user foreign key (sys_user_id) references tbUser (id) on delete set null,
  constraint fk_tbDocEmplInv_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbDocEmplInv_employee foreign key (employee_id) references tbEmployee (id)
);

create table tbDocEmplInvDetail (
  id integer not null primary key,
  docEmplInv_id integer not null,
  nomenclature_id integer,
  keepingTime date,
  real_quantity double precision,
  okei_id integer,
  coeff double precision,
  reg_quantity double precision,
  constraint fk_tbDocEmplInvDetail_doc foreign key (docEmplInv_id) references tbDocEmplInv (id) on delete cascade,
  constraint fk_tbDocEmplInvDetail_nmk foreign key (nomenclature_id) references tbNomenclature (id),
  constraint fk_tbDocEmplInvDetail_okei foreign key (okei_id) references tbOKEI (id)
);
create index ix_tbDocEmplInvDetail_doc on tbDocEmplInvDetail (docEmplInv_id);
create index ix_tbDocEmplInv_docDt on tbDocEmplInv (docDt);

-- The surplus of a count booked onto the operator at prices of a price
-- type; as with the warehouse's postings, a count deleted before it (a
-- roll-up) leaves it its goods and takes only the name.
create table tbDocEmplPosting (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  isActual smallint default 1 not null,
  docNo varchar(20),
  docDate date,
  docDt timestamp not null,
  sys_user_id integer,
  firm_id integer,
  employee_id integer,
  currency_id integer,
  priceType_id integer,
  currencyRate double precision,
  docEmplInv_id integer,
  note varchar(500),
  -- the card shows no posting errors, but the journal flags a refused
  -- posting by them
  actError varchar(1000),
  constraint fk_tbDocEmplPosting_user foreign key (sys_user_id) references tbUser (id) on delete set null,
  constraint fk_tbDocEmplPosting_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbDocEmplPosting_employee foreign key (employee_id) references tbEmployee (id),
  constraint fk_tbDocEmplPosting_currency foreign key (currency_id) references tbCurrency (id),
  constraint fk_tbDocEmplPosting_priceType foreign key (priceType_id) references tbPriceType (id),
  constraint fk_tbDocEmplPosting_inv foreign key (docEmplInv_id) references tbDocEmplInv (id) on delete set null
);

create table tbDocEmplPostingDetail (
  id integer not null primary key,
  docEmplPosting_id integer not null,
  nomenclature_id integer,
  keepingTime date,
  quantity double precision default 1,
  okei_id integer,
  coeff double precision,
  price double precision,
  amount double precision,
  constraint fk_tbDocEmplPostingDetail_doc foreign key (docEmplPosting_id) references tbDocEmplPosting (id)
    on delete cascade,
  constraint fk_tbDocEmplPostingDetail_nmk foreign key (nomenclature_id) references tbNomenclature (id),
  constraint fk_tbDocEmplPostingDetail_okei foreign key (okei_id) references tbOKEI (id)
);
create index ix_tbDocEmplPostingDetail_doc on tbDocEmplPostingDetail (docEmplPosting_id);
create index ix_tbDocEmplPosting_docDt on tbDocEmplPosting (docDt);
create index ix_tbDocEmplPosting_inv on tbDocEmplPosting (docEmplInv_id);

-- The shortage of a count, or goods broken or spoiled on the road, taken
-- off the operator with a reason; posting writes each line's cost.
create table tbDocEmplDisc (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  isActual smallint default 1 not null,
  docNo varchar(20),
  docDate date,
  docDt timestamp not null,
  sys_user_id integer,
  firm_id integer,
  employee_id integer,
  docEmplInv_id integer,
  note varchar(500),
  actError varchar(1000),
  constraint fk_tbDocEmplDisc_user foreign key (sys_user_id) references tbUser (id) on delete set null,
  constraint fk_tbDocEmplDisc_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbDocEmplDisc_employee foreign key (employee_id) references tbEmployee (id),
  constraint fk_tbDocEmplDisc_inv foreign key (docEmplInv_id) references tbDocEmplInv (id) on delete set null
);

create table tbDocEmplDiscDetail (
  id integer not null primary key,
  docEmplDisc_id integer not null,
  nomenclature_id integer,
  keepingTime date,
  quantity double precision default 1,
  okei_id integer,
  coeff double precision,
  discardingReason_id integer,
  -- the cost of the batches the line took, in the base currency; null while
  -- the write-off moves nothing
  primecost_amount double precision,
  constraint fk_tbDocEmplDiscDetail_doc foreign key (docEmplDisc_id) references tbDocEmplDisc (id)
    on delete cascade,
  constraint fk_tbDocEmplDiscDetail_nmk foreign key (nomenclature_id) references tbNomenclature (id),
  constraint fk_tbDocEmplDiscDetail_okei foreign key (okei_id) references tbOKEI (id),
  constraint fk_tbDocEmplDiscDetail_reason foreign key (discardingReason_id) references tbDiscardingReason (id)
);
create index ix_tbDocEmplDiscDetail_doc on tbDocEmplDiscDetail (docEmplDisc_id);
create index ix_tbDocEmplDisc_docDt on tbDocEmplDisc (docDt);
create index ix_tbDocEmplDisc_inv on tbDocEmplDisc (docEmplInv_id);

-- Goods handed from one operator (out_employee_id) to another
-- (in_employee_id) of the same firm.
create table tbDocEmplShift (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  isActual smallint default 1 not null,
  docNo varchar(20),
  docDate date,
  docDt timestamp not null,
  sys_user_id integer,
  firm_id integer,
  out_employee_id integer,
  in_employee_id integer,
  note varchar(500),
  actError varchar(1000),
  constraint fk_tbDocEmplShift_user foreign key (sys_user_id) references tbUser (id) on delete set null,
  constraint fk_tbDocEmplShift_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbDocEmplShift_out foreign key (out_employee_id) references tbEmployee (id),
  constraint fk_tbDocEmplShift_in foreign key (in_employee_id) references tbEmployee (id)
);

create table tbDocEmplShiftDetail (
  id integer not null primary key,
  docEmplShift_id integer not null,
  nomenclature_id integer,
  keepingTime date,
  quantity double precision default 1,
  okei_id integer,
  coeff double precision,
  constraint fk_tbDocEmplShiftDetail_doc foreign key (docEmplShift_id) references tbDocEmplShift (id)
    on delete cascade,
  constraint fk_tbDocEmplShiftDetail_nmk foreign key (nomenclature_id) references tbNomenclature (id),
  constraint fk_tbDocEmplShiftDetail_okei foreign key (okei_id) references tbOKEI (id)
);
create index ix_tbDocEmplShiftDetail_doc on tbDocEmplShiftDetail (docEmplShift_id);
create index ix_tbDocEmplShift_docDt on tbDocEmplShift (docDt);
-- The counts and the hand-overs read an operator's rests of a firm at a
-- date, every item at once.
create index ix_tbRegEmplGoods_firmStock on tbRegEmplGoods (employee_id, firm_id, docDt);

insert into tbTable (name, caption, tableType_id) values ('tbDocEmplEntrance', 'Поступления товаров операторам', 3);
insert into tbTable (name, caption, tableType_id)
  values ('tbDocEmplEntranceDetail', 'Поступления товаров операторам: товары', 4);
insert into tbTable (name, caption, tableType_id) values ('tbDocEmplInv', 'Инвентаризации товаров у операторов', 3);
insert into tbTable (name, caption, tableType_id)
  values ('tbDocEmplInvDetail', 'Инвентаризации товаров у операторов: товары', 4);
insert into tbTable (name, caption, tableType_id) values ('tbDocEmplPosting', 'Оприходования товаров на операторов', 3);
insert into tbTable (name, caption, tableType_id)
  values ('tbDocEmplPostingDetail', 'Оприходования товаров на операторов: товары', 4);
insert into tbTable (name, caption, tableType_id) values ('tbDocEmplDisc', 'Списания товаров с операторов', 3);
insert into tbTable (name, caption, tableType_id)
  values ('tbDocEmplDiscDetail', 'Списания товаров с операторов: товары', 4);
insert into tbTable (name, caption, tableType_id) values ('tbDocEmplShift', 'Перемещения товаров между операторами', 3);
insert into tbTable (name, caption, tableType_id)
  values ('tbDocEmplShiftDetail', 'Перемещения товаров между операторами: товары', 4);
-- The count moves nothing.
insert into tbTableRegister (table_id, register_id)
  select d.id, r.id from tbTable d, tbTable r
  where d.name in ('tbDocEmplEntrance', 'tbDocEmplPosting', 'tbDocEmplDisc', 'tbDocEmplShift')
    and r.name = 'tbRegEmplGoods';

set term ^ ;

create or alter trigger tbDocEmplEntrance_docDate for tbDocEmplEntrance
active before insert or update position 0
as
begin
  new.docDate = cast(new.docDt as date);
end^

create or alter trigger tbDocEmplInv_docDate for tbDocEmplInv
active before insert or update position 0
as
begin
  new.docDate = cast(new.docDt as date);
end^

create or alter trigger tbDocEmplPosting_docDate for tbDocEmplPosting
active before insert or update position 0
as
begin
  new.docDate = cast(new.docDt as date);
end^

create or alter trigger tbDocEmplDisc_docDate for tbDocEmplDisc
active before insert or update position 0
as
begin
  new.docDate = cast(new.docDt as date);
end^

create or alter trigger tbDocEmplShift_docDate for tbDocEmplShift
active before insert or update position 0
as
begin
  new.docDate = cast(new.docDt as date);
end^

-- The posting rule of an operator's receipt. Always: its own movements go
-- and its amount is summed from its lines. Posted, each line comes to the
-- operator as a batch of its own (the receipt its posting document) at its
-- amount in the base currency per base unit; nothing moves while the header
-- or a line is refused.
create or alter procedure tbDocEmplEntrance_post (doc_id integer, actual smallint)
returns (actError varchar(1000))
as
  declare t integer;
  declare docNo varchar(20);
  declare dt timestamp;
  declare deleted integer;
  declare firm_id integer;
  declare employee_id integer;
  declare currency_id integer;
  declare rate double precision;
  declare err varchar(1000);
begin
  actError = null;
  execute procedure ZX_MOVEMENTS_CLEAR('tbDocEmplEntrance', :doc_id, 'tbRegEmplGoods') returning_values :t;
  update tbDocEmplEntrance d
    set amount = coalesce((select sum(l.amount) from tbDocEmplEntranceDetail l where l.docEmplEntrance_id = d.id), 0)
    where d.id = :doc_id
      and amount is distinct from coalesce((select sum(l.amount) from tbDocEmplEntranceDetail l
                                            where l.docEmplEntrance_id = d.id), 0);
  select docNo, docDt, isDeleted, firm_id, employee_id, currency_id, currencyRate
    from tbDocEmplEntrance where id = :doc_id
    into :docNo, :dt, :deleted, :firm_id, :employee_id, :currency_id, :rate;
  if (actual = 0 or deleted <> 0) then
    exit;

  if (firm_id is null) then
    actError = 'Не указана организация.';
  if (employee_id is null) then
    actError = ZX_POST_FAULT(actError, 'Не указан оператор.');
  if (currency_id is not null and (rate is null or rate <= 0)) then
    actError = ZX_POST_FAULT(actError, 'Не указан курс валюты документа.');
  execute procedure ZX_GOODS_LINES('tbDocEmplEntranceDetail', 'docEmplEntrance_id', :doc_id);
  execute procedure ZX_GOODS_LINES_CHECK returning_values :err;
  actError = ZX_POST_FAULT(actError, err);
  if (actError is not null) then
    exit;

  rate = coalesce(rate, 1);
  insert into tbRegEmplGoods (table_id, docId, docNo, docDt, firm_id, employee_id, nomenclature_id,
      parent_nomenclature_id, okei_id, keepingTime, posting_docJourn_id, primeCost, quantity_in, quantity_out)
    select :t, :doc_id, :docNo, :dt, :firm_id, :employee_id, l.nomenclature_id, n.parent_id, n.base_okei_id,
        l.keepingTime, :t || '-' || :doc_id, coalesce(l.amount, 0) * :rate / (l.quantity * l.coeff),
        l.quantity * l.coeff, null
      from tbDocEmplEntranceDetail l
      left join tbNomenclature n on n.id = l.nomenclature_id
      where l.docEmplEntrance_id = :doc_id
      order by l.id;
end^

-- The posting rule of an operator posting: each line comes to the operator
-- as a batch of its own at its price in the base currency per base unit.
create or alter procedure tbDocEmplPosting_post (doc_id integer, actual smallint)
returns (actError varchar(1000))
as
  declare t integer;
  declare docNo varchar(20);
  declare dt timestamp;
  declare deleted integer;
  declare firm_id integer;
  declare employee_id integer;
  declare currency_id integer;
  declare rate double precision;
  declare err varchar(1000);
begin
  actError = null;
  execute procedure ZX_MOVEMENTS_CLEAR('tbDocEmplPosting', :doc_id, 'tbRegEmplGoods') returning_values :t;
  select docNo, docDt, isDeleted, firm_id, employee_id, currency_id, currencyRate
    from tbDocEmplPosting where id = :doc_id
    into :docNo, :dt, :deleted, :firm_id, :employee_id, :currency_id, :rate;
  if (actual = 0 or deleted <> 0) then
    exit;

  if (firm_id is null) then
    actError = 'Не указана организация.';
  if (employee_id is null) then
    actError = ZX_POST_FAULT(actError, 'Не указан оператор.');
  if (currency_id is not null and (rate is null or rate <= 0)) then
    actError = ZX_POST_FAULT(actError, 'Не указан курс валюты документа.');
  execute procedure ZX_GOODS_LINES('tbDocEmplPostingDetail', 'docEmplPosting_id', :doc_id);
  execute procedure ZX_GOODS_LINES_CHECK returning_values :err;
  actError = ZX_POST_FAULT(actError, err);
  if (actError is not null) then
    exit;

  rate = coalesce(rate, 1);
  insert into tbRegEmplGoods (table_id, docId, docNo, docDt, firm_id, employee_id, nomenclature_id,
      parent_nomenclature_id, okei_id, keepingTime, posting_docJourn_id, primeCost, quantity_in, quantity_out)
    select :t, :doc_id, :docNo, :dt, :firm_id, :employee_id, l.nomenclature_id, n.parent_id, n.base_okei_id,
        l.keepingTime, :t || '-' || :doc_id, coalesce(l.price, 0) * :rate / l.coeff, l.quantity * l.coeff, null
      from tbDocEmplPostingDetail l
      left join tbNomenclature n on n.id = l.nomenclature_id
      where l.docEmplPosting_id = :doc_id
      order by l.id;
end^

-- The posting rule of an operator write-off: the lines are drawn on the
-- operator's batches (ZX_EMPLOYEE_DRAW) and go out; each line's
-- primecost_amount is what its batches cost, null while nothing moves.
create or alter procedure tbDocEmplDisc_post (doc_id integer, actual smallint)
returns (actError varchar(1000))
as
  declare t integer;
  declare docNo varchar(20);
  declare dt timestamp;
  declare deleted integer;
  declare firm_id integer;
  declare employee_id integer;
  declare err varchar(1000);
begin
  actError = null;
  execute procedure ZX_MOVEMENTS_CLEAR('tbDocEmplDisc', :doc_id, 'tbRegEmplGoods') returning_values :t;
  update tbDocEmplDiscDetail set primecost_amount = null
    where docEmplDisc_id = :doc_id and primecost_amount is not null;
  select docNo, docDt, isDeleted, firm_id, employee_id from tbDocEmplDisc where id = :doc_id
    into :docNo, :dt, :deleted, :firm_id, :employee_id;
  if (actual = 0 or deleted <> 0) then
    exit;

  if (firm_id is null) then
    actError = 'Не указана организация.';
  if (employee_id is null) then
    actError = ZX_POST_FAULT(actError, 'Не указан оператор.');
  execute procedure ZX_GOODS_LINES('tbDocEmplDiscDetail', 'docEmplDisc_id', :doc_id);
  execute procedure ZX_EMPLOYEE_DRAW(:firm_id, :employee_id, :dt) returning_values :err;
  actError = ZX_POST_FAULT(actError, err);
  if (actError is not null) then
    exit;

  execute procedure ZX_EMPLOYEE_MOVE(:t, :doc_id, :docNo, :dt, :firm_id, :employee_id, 0);
  update tbDocEmplDiscDetail l
    set primecost_amount = (select sum(x.quantity * x.primeCost) from ZX_GOODS_TAKE x where x.line_id = l.id)
    where l.docEmplDisc_id = :doc_id;
end^

-- The posting rule of a hand-over between operators: the lines are drawn on
-- the sender's batches; each batch taken leaves him and comes to the
-- receiver as the same batch (expiry date, posting document, cost and
-- quantity).
create or alter procedure tbDocEmplShift_post (doc_id integer, actual smallint)
returns (actError varchar(1000))
as
  declare t integer;
  declare docNo varchar(20);
  declare dt timestamp;
  declare deleted integer;
  declare firm_id integer;
  declare out_employee_id integer;
  declare in_employee_id integer;
  declare err varchar(1000);
begin
  actError = null;
  execute procedure ZX_MOVEMENTS_CLEAR('tbDocEmplShift', :doc_id, 'tbRegEmplGoods') returning_values :t;
  select docNo, docDt, isDeleted, firm_id, out_employee_id, in_employee_id from tbDocEmplShift where id = :doc_id
    into :docNo, :dt, :deleted, :firm_id, :out_employee_id, :in_employee_id;
  if (actual = 0 or deleted <> 0) then
    exit;

  if (firm_id is null) then
    actError = 'Не указана организация.';
  if (out_employee_id is null) then
    actError = ZX_POST_FAULT(actError, 'Не указан оператор-отправитель.');
  if (in_employee_id is null) then
    actError = ZX_POST_FAULT(actError, 'Не указан оператор-получатель.');
  -- Goods handed to the one who holds them would only double the movements.
  if (out_employee_id = in_employee_id) then
    actError = ZX_POST_FAULT(actError, 'Оператор-получатель совпадает с оператором-отправителем.');
  execute procedure ZX_GOODS_LINES('tbDocEmplShiftDetail', 'docEmplShift_id', :doc_id);
  execute procedure ZX_EMPLOYEE_DRAW(:firm_id, :out_employee_id, :dt) returning_values :err;
  actError = ZX_POST_FAULT(actError, err);
  if (actError is not null) then
    exit;

  execute procedure ZX_EMPLOYEE_MOVE(:t, :doc_id, :docNo, :dt, :firm_id, :out_employee_id, 0);
  execute procedure ZX_EMPLOYEE_MOVE(:t, :doc_id, :docNo, :dt, :firm_id, :in_employee_id, 1);
end^

-- Deleted, the documents take their movements with them; a database roll-up
-- condensed them before it deletes the documents.
create or alter trigger tbDocEmplEntrance_reg for tbDocEmplEntrance
active after delete position 20
as
begin
  execute procedure ZX_MOVEMENTS_DROP('tbDocEmplEntrance', old.id, 'tbRegEmplGoods');
end^

create or alter trigger tbDocEmplPosting_reg for tbDocEmplPosting
active after delete position 20
as
begin
  execute procedure ZX_MOVEMENTS_DROP('tbDocEmplPosting', old.id, 'tbRegEmplGoods');
end^

create or alter trigger tbDocEmplDisc_reg for tbDocEmplDisc
active after delete position 20
as
begin
  execute procedure ZX_MOVEMENTS_DROP('tbDocEmplDisc', old.id, 'tbRegEmplGoods');
end^

create or alter trigger tbDocEmplShift_reg for tbDocEmplShift
active after delete position 20
as
begin
  execute procedure ZX_MOVEMENTS_DROP('tbDocEmplShift', old.id, 'tbRegEmplGoods');
end^

set term ; ^


-- ---- Customer requests and the goods they hold back. A request reserves
-- its goods in a warehouse for a client until a sale takes them or a reserve
-- removal lets them go; the request's own lines and windows come with the
-- sales.
create table tbDocRequest (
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
  bankAccount_id integer,
  priceType_id integer,
  reduction_id integer,
  currency_id integer,
  currencyRate double precision default 1 not null,
  amount numeric(15, 2) default 0 not null,
  note varchar(500),
  actError varchar(1000),
  constraint fk_tbDocRequest_contract foreign key (contract_id) references tbContract (id),
  constraint fk_tbDocRequest_account foreign key (bankAccount_id) references tbBankAccount (id),
  constraint fk_tbDocRequest_priceType foreign key (priceType_id) references tbPriceType (id),
  constraint fk_tbDocRequest_reduction foreign key (reduction_id) references tbReduction (id),
  constraint fk_tbDocRequest_currency foreign key (currency_id) references tbCurrency (id),
  constraint fk_tbDocRequest_user foreign key (sys_user_id) references tbUser (id) on delete set null,
  constraint fk_tbDocRequest_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbDocRequest_warehouse foreign key (warehouse_id) references tbWarehouse (id),
  constraint fk_tbDocRequest_client foreign key (client_id) references tbClient (id)
);
create index ix_tbDocRequest_docDt on tbDocRequest (docDt);

-- Reserved goods, one row per movement, in the shape of every register of
-- documents; a reserve group (request, firm, warehouse, client, contract,
-- item, unit) is held while its reserve_in exceeds its reserve_out.
create table tbRegReserve (
  id integer not null primary key,
  table_id integer not null,
  docId integer not null,
  docNo varchar(50),
  docDt timestamp not null,
  -- the date the drill-down shows when it is not docDt
  docDt_ timestamp,
  docRequest_id integer,
  firm_id integer,
  warehouse_id integer,
  client_id integer,
  contract_id integer,
  nomenclature_id integer,
  parent_nomenclature_id integer,
  -- the goods item's base unit: the quantities are counted in it
  okei_id integer,
  reserve_in numeric(18, 6),
  reserve_out numeric(18, 6),
  constraint fk_tbRegReserve_table foreign key (table_id) references tbTable (id),
  constraint fk_tbRegReserve_request foreign key (docRequest_id) references tbDocRequest (id),
  constraint fk_tbRegReserve_firm foreign key (firm_id) references tbFirm (id),
  constraint fk_tbRegReserve_warehouse foreign key (warehouse_id) references tbWarehouse (id),
  constraint fk_tbRegReserve_client foreign key (client_id) references tbClient (id),
  constraint fk_tbRegReserve_contract foreign key (contract_id) references tbContract (id),
  constraint fk_tbRegReserve_nmk foreign key (nomenclature_id) references tbNomenclature (id),
  constraint fk_tbRegReserve_okei foreign key (okei_id) references tbOKEI (id)
);
-- What a request still holds, group by group.
create index ix_tbRegReserve_request on tbRegReserve (docRequest_id);
create index ix_tbRegReserve_owner on tbRegReserve (table_id, docId);

insert into tbTable (name, caption, tableType_id) values ('tbDocRequest', 'Заявки покупателей', 3);
insert into tbTable (name, caption, tableType_id) values ('tbRegReserve', 'Зарезервированные товары', 4);

-- ---- Reserve removals: a document that lets go of what old customer
-- requests still hold back. Each line names a request; posting nets every
-- reserve group of a ticked request to nothing with one movement.
create table tbDocReserveRemoval (
  id integer not null primary key,
  isDeleted integer default 0 not null,
  attachment_count integer default 0 not null,
  isActual smallint default 1 not null,
  docNo varchar(20),
  docDate date,
  docDt timestamp not null,
  sys_user_id integer,
  firm_id integer,
  note varchar(500),
  -- the number of lines, written by the posting rule for the list
  docRequestQty integer default 0 not null,
  actError varchar(1000),
  constraint fk_tbDocReserveRemoval_user foreign key (sys_user_id) references tbUser (id) on delete set null,
  constraint fk_tbDocReserveRemoval_firm foreign key (firm_id) references tbFirm (id)
);
create index ix_tbDocReserveRemoval_docDt on tbDocReserveRemoval (docDt);

create table tbDocReserveRemovalDet (
  id integer not null primary key,
  docReserveRemoval_id integer not null,
  docRequest_id integer,
  removeReserve smallint default 1 not null,
  constraint fk_tbDocReserveRemovalDet_doc foreign key (docReserveRemoval_id) references tbDocReserveRemoval (id)
    on delete cascade,
  constraint fk_tbDocResRemovalDet_request foreign key (docRequest_id) references tbDocRequest (id)
);
create index ix_tbDocReserveRemovalDet_doc on tbDocReserveRemovalDet (docReserveRemoval_id);

insert into tbTable (name, caption, tableType_id) values ('tbDocReserveRemoval', 'Снятия резервов', 3);
insert into tbTable (name, caption, tableType_id) values ('tbDocReserveRemovalDet', 'Снятия резервов: заявки', 4);
insert into tbTableRegister (table_id, register_id)
  select d.id, r.id from tbTable d, tbTable r where d.name = 'tbDocReserveRemoval' and r.name = 'tbRegReserve';
-- A request reserves its goods and a sale shipping them releases the
-- reserve: both own movements of the reserve register.
insert into tbTableRegister (table_id, register_id)
  select d.id, r.id from tbTable d, tbTable r where d.name in ('tbDocRequest', 'tbDocSale') and r.name = 'tbRegReserve';

set term ^ ;

-- The posting rule of a reserve removal. A group's balance is what every
-- movement dated up to the removal left of it, the removal's own aside; a
-- group left at nothing gets no movement. A request named on two lines
-- would be released twice and is refused, as is a line without a request.
create or alter procedure tbDocReserveRemoval_post (doc_id integer, actual smallint)
returns (actError varchar(1000))
as
  declare t integer;
  declare docNo varchar(20);
  declare dt timestamp;
  declare deleted integer;
  declare requestNo varchar(20);
  declare lines integer;
begin
  actError = null;
  execute procedure ZX_MOVEMENTS_CLEAR('tbDocReserveRemoval', :doc_id, 'tbRegReserve') returning_values :t;
  select count(*) from tbDocReserveRemovalDet where docReserveRemoval_id = :doc_id into :lines;
  update tbDocReserveRemoval set docRequestQty = :lines where id = :doc_id and docRequestQty is distinct from :lines;
  select docNo, docDt, isDeleted from tbDocReserveRemoval where id = :doc_id into :docNo, :dt, :deleted;
  if (actual = 0 or deleted <> 0) then
    exit;

  if (exists(select 1 from tbDocReserveRemovalDet where docReserveRemoval_id = :doc_id and docRequest_id is null)) then
    actError = 'Не указана заявка покупателя.';
  for select coalesce(r.docNo, '') from tbDocReserveRemovalDet d join tbDocRequest r on r.id = d.docRequest_id
        where d.docReserveRemoval_id = :doc_id
        group by r.id, r.docNo having count(*) > 1
        into :requestNo do
    actError = ZX_POST_FAULT(actError, 'Заявка покупателя № ' || :requestNo || ' указана в документе несколько раз.');
  if (actError is not null) then
    exit;

  insert into tbRegReserve (table_id, docId, docNo, docDt, docRequest_id, firm_id, warehouse_id, client_id,
      contract_id, nomenclature_id, parent_nomenclature_id, okei_id, reserve_in, reserve_out)
    select :t, :doc_id, :docNo, :dt, g.docRequest_id, g.firm_id, g.warehouse_id, g.client_id, g.contract_id,
        g.nomenclature_id, g.parent_nomenclature_id, g.okei_id,
        iif(g.rest < 0, -g.rest, 0), iif(g.rest > 0, g.rest, 0)
      from (select r.docRequest_id, r.firm_id, r.warehouse_id, r.client_id, r.contract_id, r.nomenclature_id,
              r.parent_nomenclature_id, r.okei_id, sum(coalesce(r.reserve_in, 0) - coalesce(r.reserve_out, 0)) as rest
            from tbRegReserve r
            join tbDocReserveRemovalDet d on d.docRequest_id = r.docRequest_id
            where d.docReserveRemoval_id = :doc_id and d.removeReserve = 1 and r.docDt <= :dt
            group by r.docRequest_id, r.firm_id, r.warehouse_id, r.client_id, r.contract_id, r.nomenclature_id,
              r.parent_nomenclature_id, r.okei_id) g
      where g.rest <> 0;
end^

set term ; ^
