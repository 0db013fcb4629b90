-- What the posting rules of every kind of document share, written once so
-- that a mend is made in one place: the faults a rule refuses with, taking a
-- document's movements out of its registers, and the sides of the money and
-- settlement registers a document moves. The goods registers' own pieces
-- (the lines of a goods document, drawing batches) are in stock.sql.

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

set term ; ^
