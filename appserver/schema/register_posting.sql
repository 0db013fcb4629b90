-- What the posting rules of every kind of document share, written once so
-- that a mend is made in one place: the faults a rule refuses with, taking a
-- document's movements out of its registers, and the sides of the money and
-- settlement registers a document moves. The goods registers' own pieces
-- (the lines of a goods document, drawing batches) are in stock.sql.

create exception ZX_REGISTER_UNKNOWN 'Unknown register (ZX_MOVEMENTS_CLEAR).';

set term ^ ;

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
  declare rel varchar(63);
  declare p integer;
begin
  select first 1 id from tbTable where upper(name) = upper(:docTable) into :t;
  rest = registers;
  while (trim(rest) <> '') do
  begin
    p = position(',' in rest);
    reg = trim(iif(p = 0, rest, left(rest, p - 1)));
    rest = iif(p = 0, '', substring(rest from p + 1));
    rel = null;
    select first 1 trim(rdb$relation_name) from rdb$relations
      where rdb$relation_name = :reg or rdb$relation_name = upper(:reg)
      into :rel;
    if (rel is null) then
      exception ZX_REGISTER_UNKNOWN 'Unknown register ' || reg || ' (ZX_MOVEMENTS_CLEAR).';
    execute statement ('delete from "' || replace(rel, '"', '""') || '" where table_id = ? and docId = ?')
      (t, doc_id);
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

set term ; ^
