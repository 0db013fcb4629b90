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
