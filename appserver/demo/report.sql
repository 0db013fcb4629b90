-- Demo print forms: an invoice of a sale card by Admin and a sales list by
-- the operator ivanov.

insert into tbPrintReport (name, parent_form, report_body, sys_user_id)
  select 'Счёт', 'fiDocSaleCard', '<?xml version="1.0"?>
<report version="1">
 <page name="Page1" width="210" height="297" left="10" top="10" right="10" bottom="10">
  <band kind="reportTitle" name="ReportTitle1" height="14">
   <text name="Memo1" width="190" height="10" size="14" bold="1" align="center">Счёт № [&lt;table."docNo"&gt;] от [&lt;table."docDate"&gt;]</text>
  </band>
  <band kind="masterData" name="MasterData1" height="16" dataset="table">
   <text name="Memo2" width="190" height="6">Сумма: [&lt;table."amount"&gt;]</text>
   <text name="Memo3" top="6" width="190" height="10">[moneyInWordsRu(&lt;table."amount"&gt;)]</text>
  </band>
 </page>
</report>', id from tbUser where login = 'Admin';

insert into tbPrintReport (name, parent_form, report_body, sys_user_id)
  select 'Реестр продаж', 'fiDocSale', '<?xml version="1.0"?>
<report version="1">
 <page name="Page1" width="210" height="297" left="10" top="10" right="10" bottom="10">
  <band kind="pageHeader" name="PageHeader1" height="8">
   <text name="Memo1" width="190" height="6" bold="1">Реестр продаж</text>
  </band>
  <band kind="masterData" name="MasterData1" height="6" dataset="table">
   <text name="Memo2" width="30" height="6" frame="1">[&lt;table."docNo"&gt;]</text>
   <text name="Memo3" left="30" width="40" height="6" frame="1" align="right">[&lt;table."amount"&gt;]</text>
  </band>
  <band kind="footer" name="Footer1" height="6">
   <text name="Memo4" width="70" height="6" align="right">Итого: [SUM(&lt;table."amount"&gt;)]</text>
  </band>
 </page>
</report>', id from tbUser where login = 'ivanov';

-- Saved pivot reports in two categories. ivanov, through his role
-- "Оператор", may view the user list but not the role list, so of the
-- reports he pinned his menu shows the public one on users and his own;
-- the public one on roles and the report of type 1 stay out. The report
-- shared with his role is pinned by Admin only, who sees all he pinned.

update tbTable set caption = 'Пользовательские отчёты', tableType_id = 1 where name = 'tbUserReport';
update tbTable set caption = 'Категории отчётов', tableType_id = 1 where name = 'tbUserReportCategory';
update tbTable set caption = 'Типы пользовательских отчётов', tableType_id = 4 where name = 'tbUserReportType';
update tbTable set caption = 'Отчёты в меню пользователей', tableType_id = 4 where name = 'tbUserReportMenu';
update tbTable set caption = 'Отчёты ролей', tableType_id = 4 where name = 'tbUserReportRole';
update tbTable set caption = 'Отчёты пользователей', tableType_id = 4 where name = 'tbUserReportUser';

insert into tbUserReportCategory (name) values ('Пользователи');
insert into tbUserReportCategory (name) values ('Продажи');

insert into tbUserReport (name, userReportCategory_id, userReportType_id, isPublic, user_id, source_fi, descr)
  select 'Пользователи по доступу', c.id, 2, 1, u.id, 'User', 'Сколько пользователей видят все организации'
  from tbUserReportCategory c, tbUser u where c.name = 'Пользователи' and u.login = 'Admin';
insert into tbUserReport (name, userReportCategory_id, userReportType_id, isPublic, user_id, source_fi)
  select 'Роли и права', c.id, 2, 1, u.id, 'Role'
  from tbUserReportCategory c, tbUser u where c.name = 'Пользователи' and u.login = 'Admin';
insert into tbUserReport (name, userReportCategory_id, userReportType_id, isPublic, user_id, source_fi)
  select 'Мои пользователи', c.id, 2, 0, u.id, 'User'
  from tbUserReportCategory c, tbUser u where c.name = 'Пользователи' and u.login = 'ivanov';
insert into tbUserReport (name, userReportCategory_id, userReportType_id, isPublic, user_id, source_fi)
  select 'Продажи для операторов', c.id, 2, 0, u.id, 'Role'
  from tbUserReportCategory c, tbUser u where c.name = 'Продажи' and u.login = 'Admin';
insert into tbUserReport (name, userReportCategory_id, userReportType_id, isPublic, user_id, source_fi)
  select 'Продажи за месяц', c.id, 1, 1, u.id, 'User'
  from tbUserReportCategory c, tbUser u where c.name = 'Продажи' and u.login = 'Admin';

insert into tbUserReportRole (role_id, userReport_id)
  select r.id, m.id from tbRole r, tbUserReport m where r.name = 'Оператор' and m.name = 'Продажи для операторов';

insert into tbUserReportMenu (userReport_id, user_id)
  select m.id, u.id from tbUserReport m, tbUser u
  where u.login = 'ivanov' and m.name in ('Пользователи по доступу', 'Роли и права', 'Мои пользователи', 'Продажи за месяц');
insert into tbUserReportMenu (userReport_id, user_id)
  select m.id, u.id from tbUserReport m, tbUser u
  where u.login = 'Admin' and m.name in ('Пользователи по доступу', 'Роли и права', 'Продажи для операторов', 'Продажи за месяц');
