-- Who enters the demo, first of all: "Admin" with an empty password and the
-- operator "ivanov" with the password 123.
insert into tbUser (name, login, password, allFirms, allVms, allClients)
  values ('Администратор', 'Admin', '21232f297a57a5a743894a0e4a801fc3', 1, 1, 1);
insert into tbUser (name, login, password, allFirms, allVms, allClients)
  values ('Иванов Иван Петрович', 'ivanov', 'dc0d8215c4f7128c66c2493c52fd53de', 1, 1, 1);

-- The office enters the demo under the administrator's login: every document
-- it saves gets him as its author, as one a user saves gets that user, unless
-- a script names another. The server ends the session's user when the demo
-- is made.
set term ^ ;
execute block as
  declare r integer;
begin
  r = rdb$set_context('USER_SESSION', 'ZX_USER_ID', (select cast(id as varchar(20)) from tbUser where login = 'Admin'));
end^
set term ; ^
