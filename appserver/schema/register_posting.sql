-- What the posting rules of every kind of document share, written once so
-- that a mend is made in one place: the faults a rule refuses with, taking a
-- document's movements out of its registers, the sides of the money and
-- settlement registers a document moves, a document's total of its lines.
-- The goods registers' own pieces (the lines of a goods document, drawing
-- batches) are in stock.sql.

-- A table or field name a posting rule passes that the catalogue does not know.
create exception ZX_POSTING_NAME_UNKNOWN 'Unknown table or field of a posting rule.';

set term ^ ;

-- A table's or a field's name as a statement quotes it, spelt as the
-- catalogue spells it (the name given as it is or in capitals); null for a
-- name the catalogue does not know. The shared procedures build statements
-- of names only so: nothing a caller passes reaches a statement unchecked.
create or alter function ZX_QUOTED_TABLE (name varchar(63))
returns varchar(130)
as
  declare rel varchar(63);
begin
  select first 1 trim(rdb$relation_name) from rdb$relations
    where rdb$relation_name = :name or rdb$relation_name = upper(:name)
    into :rel;
  return '"' || replace(rel, '"', '""') || '"';
end^

create or alter function ZX_QUOTED_FIELD (tableName varchar(63), name varchar(63))
returns varchar(130)
as
  declare fld varchar(63);
begin
  select first 1 trim(f.rdb$field_name) from rdb$relations r
    join rdb$relation_fields f on f.rdb$relation_name = r.rdb$relation_name
    where (r.rdb$relation_name = :tableName or r.rdb$relation_name = upper(:tableName))
      and (f.rdb$field_name = :name or f.rdb$field_name = upper(:name))
    into :fld;
  return '"' || replace(fld, '"', '""') || '"';
end^

-- One more fault for a posting rule's refusal: the faults stand one a line,
-- CR LF between them, and the whole is cut at the 1000 characters a
-- document's actError holds. A fault of null adds nothing, so a rule passes
-- on what a check it called found as it is.
create or alter function ZX_POST_FAULT (actError varchar(1000), fault varchar(1000))
returns varchar(1000)
as
begin
  if (fault is null) then
    return actError;
  return left(iif(actError is null, '', actError || ascii_char(13) || ascii_char(10)) || fault, 1000);
end^

-- Takes a document's movements out of the registers it moves (register
-- tables, commas between them) and returns its table's id, under which the
-- rule writes them again. A name the catalogue does not know stops the
-- posting: a movement left behind would be counted twice at the next post.
create or alter procedure ZX_MOVEMENTS_CLEAR (docTable varchar(63), doc_id integer, registers varchar(500))
returns (t integer)
as
  declare rest varchar(500);
  declare reg varchar(63);
  declare rel varchar(130);
  declare p integer;
begin
  select first 1 id from tbTable where upper(name) = upper(:docTable) into :t;
  rest = registers;
  while (trim(rest) <> '') do
  begin
    p = position(',' in rest);
    reg = trim(iif(p = 0, rest, left(rest, p - 1)));
    rest = iif(p = 0, '', substring(rest from p + 1));
    rel = ZX_QUOTED_TABLE(reg);
    if (rel is null) then
      exception ZX_POSTING_NAME_UNKNOWN 'Unknown register ' || reg || ' (ZX_MOVEMENTS_CLEAR).';
    execute statement ('delete from ' || rel || ' where table_id = ? and docId = ?') (t, doc_id);
  end
end^

-- A deleted document takes its movements with it, except in a database
-- roll-up (ZX_FURL_RUN), which condensed them before it deletes the
-- documents. Called by each document table's after-delete trigger.
create or alter procedure ZX_MOVEMENTS_DROP (docTable varchar(63), doc_id integer, registers varchar(500))
as
  declare t integer;
begin
  if (rdb$get_context('USER_TRANSACTION', 'ZX_FURL_RUN') is not null) then
    exit;
  execute procedure ZX_MOVEMENTS_CLEAR(:docTable, :doc_id, :registers) returning_values :t;
end^

-- One movement of a client's settlements (tbRegClient), with the client's
-- folder and the contract's type as they stand when the document posts; a
-- client that does not exist moves nothing. amount_in is what the client
-- owes more, amount_out less, in the settlement currency at its rate.
create or alter procedure ZX_CLIENT_MOVE (table_id integer, doc_id integer, docNo varchar(50), docDt timestamp,
    firm_id integer, client_id integer, contract_id integer, currency_id integer, currencyRate double precision,
    amount_in numeric(15, 2), amount_out numeric(15, 2))
as
begin
  insert into tbRegClient (table_id, docId, docNo, docDt, firm_id, client_id, parent_client_id, contract_id,
      contractType_id, currency_id, currencyRate, amount_in, amount_out)
    select :table_id, :doc_id, :docNo, :docDt, :firm_id, c.id, c.parent_id, :contract_id, k.contractType_id,
        :currency_id, :currencyRate, :amount_in, :amount_out
      from tbClient c left join tbContract k on k.id = :contract_id
      where c.id = :client_id;
end^

-- One movement of a bank account of the firm (tbRegBankAccount), with the
-- account's type; an account that does not exist moves nothing.
create or alter procedure ZX_BANK_ACCOUNT_MOVE (table_id integer, doc_id integer, docNo varchar(50),
    docDt timestamp, firm_id integer, bankAccount_id integer, cashFlowType_id integer, currency_id integer,
    currencyRate double precision, amount_in numeric(15, 2), amount_out numeric(15, 2))
as
begin
  insert into tbRegBankAccount (table_id, docId, docNo, docDt, firm_id, bankAccount_id, accountType_id,
      cashFlowType_id, currency_id, currencyRate, amount_in, amount_out)
    select :table_id, :doc_id, :docNo, :docDt, :firm_id, a.id, a.accountType_id, :cashFlowType_id, :currency_id,
        :currencyRate, :amount_in, :amount_out
      from tbBankAccount a where a.id = :bankAccount_id;
end^

-- A document's amount as its lines add it up (nothing without lines),
-- written only when it changed: a document whose total stands as it is is
-- not saved again.
create or alter procedure ZX_DOC_AMOUNT (docTable varchar(63), detailTable varchar(63), linkField varchar(63),
    doc_id integer)
as
  declare rel varchar(130);
  declare detail varchar(130);
  declare fld varchar(130);
  declare lines varchar(500);
begin
  rel = ZX_QUOTED_TABLE(docTable);
  detail = ZX_QUOTED_TABLE(detailTable);
  fld = ZX_QUOTED_FIELD(detailTable, linkField);
  if (rel is null or detail is null or fld is null) then
    exception ZX_POSTING_NAME_UNKNOWN 'Unknown lines ' || coalesce(detailTable, '') || '.' || coalesce(linkField, '')
      || ' of ' || coalesce(docTable, '') || ' (ZX_DOC_AMOUNT).';
  lines = 'coalesce((select sum(l.amount) from ' || detail || ' l where l.' || fld || ' = d.id), 0)';
  execute statement ('update ' || rel || ' d set amount = ' || lines || ' where d.id = ? and amount is distinct from '
    || lines) (doc_id);
end^

set term ; ^
