-- The demo customer's account with the provider of the hosted service, as a
-- server that serves several customers shows it: a quarter of history with
-- an invoice paid in full, one paid over and one still unpaid, the acts of
-- the last three months with their machines and SMS, a reward, and the
-- balance's movements that make the balance. The customer is a firm whose
-- director was never filled in, so printing an act first asks for the
-- requisites. The acts' dates are the last days of their months; the next
-- one is drawn when the fleet's clock enters the next month.

insert into tbSimAccount (id, client_id, balance, pa_isLegalPerson, pa_firm, pa_inn, pa_kpp, pa_legalAddress,
    pa_factAddress, pa_postAddress, pa_phone, pa_mail, pa_dirAppointment, pa_dirFIO, lastActMonth)
  values (1, '100147', 0, 1, 'ООО "Вендинг Плюс"', '7716123456', '771601001',
    '129343, г. Москва, ул. Уржумская, д. 14', '129343, г. Москва, ул. Уржумская, д. 14',
    '129343, г. Москва, ул. Уржумская, д. 14, офис 3', '+74951234567', 'office@vending-plus.ru', null, null,
    dateadd(-1 month to dateadd(1 - extract(day from zxDemoDay(0)) day to zxDemoDay(0))));

insert into tbSimAccountInvoice (id, docNo, docDate, amount, paid_amount, pa_isLegalPerson, pa_firm, pa_inn, pa_kpp,
    pa_legalAddress, pa_phone)
  select 14701, 'СЧ-014701', zxDemoDay(-85), 5000, 5000, pa_isLegalPerson, pa_firm, pa_inn, pa_kpp, pa_legalAddress,
    pa_phone from tbSimAccount where id = 1;
insert into tbSimAccountInvoice (id, docNo, docDate, amount, paid_amount, pa_isLegalPerson, pa_firm, pa_inn, pa_kpp,
    pa_legalAddress, pa_phone)
  select 14702, 'СЧ-014702', zxDemoDay(-40), 3000, 3500, pa_isLegalPerson, pa_firm, pa_inn, pa_kpp, pa_legalAddress,
    pa_phone from tbSimAccount where id = 1;
insert into tbSimAccountInvoice (id, docNo, docDate, amount, paid_amount, pa_isLegalPerson, pa_firm, pa_inn, pa_kpp,
    pa_legalAddress, pa_phone)
  select 14703, 'СЧ-014703', zxDemoDay(-4), 4000, 0, pa_isLegalPerson, pa_firm, pa_inn, pa_kpp, pa_legalAddress,
    pa_phone from tbSimAccount where id = 1;

insert into tbSimAccountPayment (id, invoice_id, bankDocNo, bankDocDt, receiptDt, amount, paymentDestination)
  values (14701, 14701, '412', zxDemoDay(-84), zxDemoDay(-83), 5000,
    'Оплата по счёту № СЧ-014701 за использование Сервиса Зорвикс');
-- The overpaid invoice came in two payments, the second one by mistake.
insert into tbSimAccountPayment (id, invoice_id, bankDocNo, bankDocDt, receiptDt, amount, paymentDestination)
  values (14702, 14702, '538', zxDemoDay(-39), zxDemoDay(-38), 3000,
    'Оплата по счёту № СЧ-014702 за использование Сервиса Зорвикс');
insert into tbSimAccountPayment (id, invoice_id, bankDocNo, bankDocDt, receiptDt, amount, paymentDestination)
  values (14703, 14702, '541', zxDemoDay(-37), zxDemoDay(-36), 500,
    'Доплата по счёту № СЧ-014702, НДС не облагается');

-- Three months: six machines on terminals and the micro-market at 350 and
-- 900 roubles, and the month's SMS.
set term ^ ;
execute block
as
  declare k integer;
  declare first_day date;
  declare act_id integer;
  declare sms_amount numeric(15, 2);
begin
  k = 3;
  while (k >= 1) do
  begin
    first_day = dateadd(-k month to dateadd(1 - extract(day from zxDemoDay(0)) day to zxDemoDay(0)));
    act_id = 14700 + 4 - k;
    sms_amount = 1.5 * (10 + 2 * k);
    insert into tbSimAccountAct (id, docNo, docDate, periodStart, vm_cnt, amount, micromarket_cnt,
        micromarket_amount, sms_count, sms_parts_count, sms_amount, reduction, pa_isLegalPerson, pa_firm, pa_inn,
        pa_kpp, pa_legalAddress, pa_phone, pa_dirAppointment, pa_dirFIO)
      select :act_id, 'А-0' || :act_id, dateadd(-1 day to dateadd(1 month to :first_day)), :first_day, 6, 3000, 1,
        900, 8 + :k, 10 + 2 * :k, :sms_amount, 0, pa_isLegalPerson, pa_firm, pa_inn, pa_kpp, pa_legalAddress,
        pa_phone, pa_dirAppointment, pa_dirFIO from tbSimAccount where id = 1;
    insert into tbSimAccountActVm (act_id, isMicromarket, vm_model, vm_serialNumber, audit_cnt, docVmService_cnt,
        check_cnt) values (:act_id, 0, 'Necta Kikko Max', 'NK-20411', 30, 12, 0);
    insert into tbSimAccountActVm (act_id, isMicromarket, vm_model, vm_serialNumber, audit_cnt, docVmService_cnt,
        check_cnt) values (:act_id, 0, 'Necta Kikko Max', 'NK-20412', 29, 12, 0);
    insert into tbSimAccountActVm (act_id, isMicromarket, vm_model, vm_serialNumber, audit_cnt, docVmService_cnt,
        check_cnt) values (:act_id, 0, 'Saeco Atlante 500', 'SA-77810', 31, 9, 412 - 10 * :k);
    insert into tbSimAccountActVm (act_id, isMicromarket, vm_model, vm_serialNumber, audit_cnt, docVmService_cnt,
        check_cnt) values (:act_id, 0, 'Unicum Foodbox', 'UF-5521', 28, 8, 0);
    insert into tbSimAccountActVm (act_id, isMicromarket, vm_model, vm_serialNumber, audit_cnt, docVmService_cnt,
        check_cnt) values (:act_id, 0, 'Unicum Foodbox', 'UF-5522', 30, 8, 187 + :k);
    insert into tbSimAccountActVm (act_id, isMicromarket, vm_model, vm_serialNumber, audit_cnt, docVmService_cnt,
        check_cnt) values (:act_id, 0, 'Jofemar Vision', 'JV-0193', 27, 10, 0);
    insert into tbSimAccountActVm (act_id, isMicromarket, vm_model, vm_serialNumber, audit_cnt, docVmService_cnt,
        check_cnt) values (:act_id, 1, 'Микромаркет', 'ММ-1061', 0, 4, 356 + 5 * :k);
    insert into tbSimAccountActSms (act_id, phone, sms_cnt, parts_count, amount)
      values (:act_id, '+79001110301', 4 + :k, 6 + :k, 1.5 * (6 + :k));
    insert into tbSimAccountActSms (act_id, phone, sms_cnt, parts_count, amount)
      values (:act_id, '+79261110304', 4, 4 + :k, 1.5 * (4 + :k));
    insert into tbSimAccountMove (dt, a) values (dateadd(-1 day to dateadd(1 month to :first_day)),
      -(3000 + :sms_amount));
    k = k - 1;
  end
end^
set term ; ^

insert into tbSimAccountReward (id, docNo, docDate, amount, reason)
  values (14701, 'В-014701', dateadd(-2 month to dateadd(1 - extract(day from zxDemoDay(0)) day to zxDemoDay(0))),
    1000, 'Вознаграждение за рекомендацию нового клиента');

insert into tbSimAccountMove (dt, a) values (zxDemoDay(-83), 5000);
insert into tbSimAccountMove (dt, a)
  values (dateadd(-2 month to dateadd(1 - extract(day from zxDemoDay(0)) day to zxDemoDay(0))), 1000);
insert into tbSimAccountMove (dt, a) values (zxDemoDay(-38), 3000);
insert into tbSimAccountMove (dt, a) values (zxDemoDay(-36), 500);

update tbSimAccount set balance = (select sum(a) from tbSimAccountMove) where id = 1;
