// Money received as the cashier works it, on the real cards over the
// suite's zx-server: a machine collection handed in from its service
// document, the rest of ООО "Ромашка"'s request paid by bank and in cash
// from its sale, the KO-1 printed to PDF, and a desk's dollars in the
// register in dollars and roubles.
//
// The demo leaves the last day's collections with the operators; the
// request of its sale 21 (3 600) has 1 000 paid in cash and 1 500 by bank.

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Prompt.h"
#include "framework/dialogs/PrintReports.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmReg.h"
#include "framework/controls/DateInterval.h"
#include "framework/forms/fmTable.h"
#include "framework/grid/InspectorModel.h"
#include "framework/grid/InspectorView.h"
#include "framework/report/Report.h"
#include "framework/report/ReportRenderer.h"
#include "mainwindow/fmMain.h"
#include "service/ServiceCardActions.h"
#include "testsupport/SuiteLabels.h"
#include "trade/money/CashIncomeInterfaces.h"
#include "trade/sales/SaleInterfaces.h"
#include "trade/tests/TradeCardSuite.h"

#include <QAction>
#include <QFile>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

// Works the money cards through their own actions and then reads the database, so that what a card
// shows and what the server posted are checked against each other. A test opens a card, clicks an
// action or fills fields, takes the card that opened by its interface and posts it with
// apply(true). Two tests insert their documents by SQL instead and post them with the server's
// procedure. Register rows are then found by the document's table id together with its own id.
// Within a test the order matters: a later payment counts on the earlier one being posted, and a
// changed setting is put back when the test ends.
ZX_SUITE_LABELS(MoneyReceivedEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// Adds one lookup to the suite's fixture; opening cards, clicking actions and running statements
// come from the base class.
class MoneyReceivedEndToEnd : public TradeCardSuite {
protected:
    // Finds a card by its interface and not by the click that opened it, so it belongs right after
    // that click: the same interface may be opened again later in a test. The result can be null,
    // which is why the callers assert it before they touch the card.
    TfmCard* lastIncome(const char* fiName) { return loaded(lastForm<TfmCard>(fi(fiName))); }
};

} // namespace

// The operator's collection goes from his hands into the desk: the
// document's date, its link and the cash flow type the settings name survive
// the order's own fill, which brings the kind, the operator and the
// banknotes and coins.
TEST_F(MoneyReceivedEndToEnd, ACollectionHandedInMovesTheOperatorsMoneyIntoTheDesk)
{
    TfmMain main(context);
    main.show();
    // Takes the newest active service document that has an operator and collected money and that
    // no cash income names as its base yet. The base link is text, table id, a hyphen and document
    // id, so the subquery builds the same text to compare. Documents with recycler money are left
    // out; further down, banknotes plus coins must come to the whole collected amount.
    const QString doc = value(QStringLiteral(
        "select first 1 d.id from tbDocVmService d where d.isActual = 1 and d.employee_id is not null "
        "and d.collected_amount > 0 and coalesce(d.collected_recycler, 0) = 0 and not exists(select 1 from "
        "tbDocCashIncome i join tbTable t on t.name = 'tbDocVmService' where i.base_docJourn_id = t.id || '-' || d.id) "
        "order by d.docDt desc"));
    // The id is pasted into the statements below, so an empty result has to end the test here
    // instead of producing broken SQL.
    ASSERT_FALSE(doc.isEmpty());
    const QString serviceTable = value(QStringLiteral("select id from tbTable where name = 'tbDocVmService'"));
    const QString collected = value(QStringLiteral("select collected_amount from tbDocVmService where id = ") + doc);
    const QString employee = value(QStringLiteral("select employee_id from tbDocVmService where id = ") + doc);
    // Kept as a statement and not as a number, because it is run twice: now, and again after
    // posting to see what the order took from the operator.
    const QString held = QStringLiteral("select sum(amount_in - amount_out) from tbRegEmplCash where employee_id = ")
                         + employee;
    const double heldBefore = value(held).toDouble();
    // The constant gets a value that differs from the one it is restored to, so the check of
    // cashFlowType_id below can tell the setting's type from another source. The guard puts '1'
    // back even when an ASSERT leaves the test early. That value is written out here and not read
    // beforehand, so it has to follow the constant's value in the demo data.
    exec(QStringLiteral("update tbConst set constValue = '7' where constType = 1017"));
    const auto restore = qScopeGuard([this] { exec(QStringLiteral("update tbConst set constValue = '1' where constType = 1017")); });

    TfmCard* service = openCard("fiDocVMServiceCard", doc);
    ASSERT_TRUE(service);
    // The order is created from the service card, which must stay open: its docDt is compared with
    // the order's below.
    click("fiDocVMServiceCard", service, TServiceCardActions::cashIncomeAction());
    TfmCard* order = lastIncome("fiDocCashIncomeCard");
    ASSERT_TRUE(order) << asked().join(u'|').toStdString();
    // A reference to the order's live table, so the checks after the desk is chosen see the new
    // values without fetching it again.
    const TDataSet& h = order->table;
    EXPECT_EQ(CellText(h, "base_docJourn_id"), serviceTable + u'-' + doc);
    EXPECT_EQ(h.findField(QStringLiteral("docDt"))->asDateTime(),
              service->table.findField(QStringLiteral("docDt"))->asDateTime());
    EXPECT_EQ(CellText(h, "cashFlowType_id"), "7") << "the settings' cash flow type, not the kind's";
    EXPECT_EQ(CellText(h, "cashIncomeKind_id"), "3");
    EXPECT_EQ(CellText(h, "employee_id"), employee);
    // The order's own fill brings the sum and its split. Both are compared with collected_amount
    // as the database gave it, so a part lost between banknotes and coins shows up here.
    EXPECT_DOUBLE_EQ(num(h, "amount"), collected.toDouble());
    EXPECT_DOUBLE_EQ(num(h, "amount_banknote") + num(h, "amount_coin"), collected.toDouble());
    EXPECT_EQ(CellText(h, "receivedFrom"), CellText(h, "employee"));
    // Only the operator's row of the payer group shows.
    TInspectorView& rows = *order->cardEdit;
    // Rows are looked up by field name in the model, and the view is asked whether they show. The
    // two checks stand for the kind 3 set by the fill: the employee's row is there, the client's
    // is not.
    const TInspectorModel& m = *rows.inspectorModel();
    EXPECT_TRUE(rows.isRowVisible(m.findRowByFieldName(QStringLiteral("employee"))));
    EXPECT_FALSE(rows.isRowVisible(m.findRowByFieldName(QStringLiteral("client"))));

    // The desk is the one thing the base document does not bring, and posting refuses an order
    // without it. Choosing desk 2 also brings that desk's currency, 1.
    setField(order->table, "cash_id", TJValue(2));
    EXPECT_EQ(CellText(h, "currency_id"), "1");
    // The return value covers the posting as well as the save: with posting faults apply gives
    // false although the row is stored. Here true is followed by an empty actError.
    ASSERT_TRUE(order->apply(true)) << asked().join(u'|').toStdString();
    // Read after apply, since the register rows carry the id under which the order was saved.
    const QString id = CellText(order->table, "id");
    EXPECT_EQ(CellText(order->table, "actError"), "null");
    // Document ids are counted per table, so docId alone could match a document of another kind;
    // table_id makes the pair unique. The same tail serves each register queried below.
    const QString own = QStringLiteral(" where table_id = (select id from tbTable where name = 'tbDocCashIncome') and "
                                       "docId = ") + id;
    // One posting has two sides of equal size: the collected sum comes into desk 2 and goes out of
    // the operator's account.
    EXPECT_EQ(value(QStringLiteral("select cash_id from tbRegCash") + own), QStringLiteral("2"));
    EXPECT_DOUBLE_EQ(value(QStringLiteral("select amount_in from tbRegCash") + own).toDouble(), collected.toDouble());
    EXPECT_DOUBLE_EQ(value(QStringLiteral("select amount_out from tbRegEmplCash") + own).toDouble(),
                     collected.toDouble());
    // The balance is worked out again over all the operator's rows, so a second, unwanted movement
    // of his would be seen here even though it is not tied to this order's id.
    EXPECT_DOUBLE_EQ(value(held).toDouble(), heldBefore - collected.toDouble());
    order->close();
    service->close();
    EXPECT_TRUE(main.close());
}

// The sale's actions open the payments of its request with what is still
// unpaid; posted, they pay it off.
TEST_F(MoneyReceivedEndToEnd, TheRestOfARequestIsPaidByBankAndInCash)
{
    TfmMain main(context);
    main.show();
    TfmCard* sale = openCard("fiDocSaleCard", QStringLiteral("21"));
    ASSERT_TRUE(sale);
    // Remembered now because the base link of the last order is compared with it after the
    // payments.
    const QString request = CellText(sale->table, "docRequest_id");
    // The starting point of the sums below: 1 000 in cash and 1 500 by bank make 2 500 paid, which
    // leaves 3 600 - 2 500 = 1 100.
    EXPECT_DOUBLE_EQ(num(sale->table, "docRequest_paid_amount"), 2500);

    click("fiDocSaleCard", sale, TSaleInterfaces::actionBankIncome());
    TfmCard* bank = lastIncome("fiDocBankIncomeCard");
    ASSERT_TRUE(bank) << asked().join(u'|').toStdString();
    EXPECT_DOUBLE_EQ(num(bank->table, "contract_amount"), 1100);
    EXPECT_EQ(CellText(bank->table, "bankIncomeKind_id"), "1");
    EXPECT_EQ(CellText(bank->table, "client_id"), "2");
    // The account brings the payment currency and its rate, and with them the proposed 1 100
    // reaches the amount field. Without an account the posting would be refused.
    setField(bank->table, "bankAccount_id", TJValue(1));
    EXPECT_DOUBLE_EQ(num(bank->table, "amount"), 1100);
    // Paying a part: the typed 600 leads and the settlement amount follows it, so 500 of the
    // request stays open for the cash order.
    setField(bank->table, "amount", TJValue(600.0));
    EXPECT_DOUBLE_EQ(num(bank->table, "contract_amount"), 600);
    ASSERT_TRUE(bank->apply(true)) << asked().join(u'|').toStdString();
    const QString bankId = CellText(bank->table, "id");
    // The account number is part of the condition, so a row posted to another account would read
    // as no amount and fail.
    EXPECT_DOUBLE_EQ(value(QStringLiteral("select amount_in from tbRegBankAccount where bankAccount_id = 1 and docId = ")
                           + bankId + QStringLiteral(" and table_id = (select id from tbTable where name = 'tbDocBankIncome')"))
                         .toDouble(),
                     600);
    bank->close();

    // Clicked after the bank payment is posted, because the proposal counts posted payments: 1 100
    // - 600 = 500.
    click("fiDocSaleCard", sale, TSaleInterfaces::actionCashIncome());
    TfmCard* cash = lastIncome("fiDocCashIncomeCard");
    ASSERT_TRUE(cash) << asked().join(u'|').toStdString();
    EXPECT_DOUBLE_EQ(num(cash->table, "contract_amount"), 500);
    EXPECT_EQ(CellText(cash->table, "cashIncomeKind_id"), "1");
    EXPECT_EQ(CellText(cash->table, "contract_id"), "4");
    setField(cash->table, "cash_id", TJValue(1));
    ASSERT_TRUE(cash->apply(true)) << asked().join(u'|').toStdString();
    const QString cashId = CellText(cash->table, "id");
    // The common tail of two selects on the customer register: the payment stands in amount_out
    // and carries the contract it settles.
    const QString owner = QStringLiteral(" from tbRegClient where docId = ") + cashId
                          + QStringLiteral(" and table_id = (select id from tbTable where name = 'tbDocCashIncome')");
    EXPECT_DOUBLE_EQ(value(QStringLiteral("select amount_out") + owner).toDouble(), 500);
    EXPECT_EQ(value(QStringLiteral("select contract_id") + owner), QStringLiteral("4"));
    cash->close();

    // The payments were saved from other cards, so the sale's header still holds the old sum until
    // it is read again: 2 500 + 600 + 500 = 3 600.
    sale->refreshCard();
    EXPECT_DOUBLE_EQ(num(sale->table, "docRequest_paid_amount"), 3600);
    // Paid off: another order proposes nothing.
    click("fiDocSaleCard", sale, TSaleInterfaces::actionCashIncome());
    // The comparison with the closed order's pointer shows that the click opened a further card
    // and that the lookup did not return the earlier one.
    TfmCard* more = lastIncome("fiDocCashIncomeCard");
    ASSERT_TRUE(more);
    EXPECT_NE(more, cash);
    // CellText gives the word null for an empty field, so this tells "nothing proposed" from a
    // proposed 0. The link to the request is still filled in.
    EXPECT_EQ(CellText(more->table, "contract_amount"), "null");
    EXPECT_EQ(CellText(more->table, "base_docJourn_id"),
              value(QStringLiteral("select id from tbTable where name = 'tbDocRequest'")) + u'-' + request);
    // The appended order is dropped before closing, since it was opened just to see what it
    // proposes.
    more->table.cancel();
    more->close();
    sale->close();
    EXPECT_TRUE(main.close());
}

// The order prints as the KO-1 with its receipt: the same date in words,
// amount and VAT on both, and a PDF of it.
TEST_F(MoneyReceivedEndToEnd, TheOrderPrintsAsTheKo1)
{
    TfmMain main(context);
    main.show();
    const QString id = value(QStringLiteral("select id from tbDocCashIncome where docNo = 'ПКО-000300'"));
    TfmCard* card = openCard("fiDocCashIncomeCard", id);
    ASSERT_TRUE(card);
    // Exactly one report is required here, because the next line takes the first and the menu
    // entry triggered below prints it.
    ASSERT_EQ(card->printReports().size(), 1u);
    EXPECT_EQ(card->printReports()[0]->name, QStringLiteral("Приходный кассовый ордер"));
    // The print service belongs to the form manager and outlives this test. Its preview hook is
    // replaced so that the report is prepared in memory, and the guard takes the hook away again:
    // the lambda refers to the local variable and must not be called after the test returns.
    TPrintReports& reports = TPrintReports::of(*TFmInterface::fmManager());
    std::optional<TPreparedReport> prepared;
    reports.ShowPreview = [&](TReport& r) { prepared = r.prepare(); };
    const auto restore = qScopeGuard([&] { reports.ShowPreview = nullptr; });
    card->mnPrintReport->trigger();
    ASSERT_TRUE(prepared) << asked().join(u'|').toStdString();
    // The directory removes itself with its files when the test ends. The QFile is declared after
    // it and so is closed first.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("ko1.pdf"));
    ExportReportToPdf(*prepared, file, QStringLiteral("КО-1"));
    QFile pdf(file);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    // A PDF file starts with these five bytes, so this is enough to show that a document was
    // written and not an empty file.
    EXPECT_TRUE(pdf.read(5) == "%PDF-");
    // Texts of all pages go into one list, and the counts below compare whole items: the date with
    // "от " before it does not count as the bare date.
    QStringList texts;
    for (const TPreparedPage& page : prepared->pages)
        for (const TPreparedText& item : page.items)
            texts << item.text;
    // The genitive month names are written out, which keeps the expected date independent of the
    // machine's locale. The day is padded to two digits, so the 5th of March is expected as "05
    // марта", and QDate counts months from 1, hence the index less one.
    static const char* const months[] = {"января", "февраля", "марта",    "апреля",  "мая",    "июня",
                                         "июля",   "августа", "сентября", "октября", "ноября", "декабря"};
    const QDate day = demoDay(-1);
    const QString date = QStringLiteral("%1 %2 %3 г.")
                             .arg(day.day(), 2, 10, QLatin1Char('0'))
                             .arg(QString::fromUtf8(months[day.month() - 1]))
                             .arg(day.year());
    EXPECT_EQ(texts.count(date), 1) << texts.join(u'|').toStdString();
    EXPECT_EQ(texts.count(QStringLiteral("от ") + date), 1);
    // The order and its receipt word the sum differently, so each wording is expected once; a
    // count of 2 would mean that one text was printed in both places.
    EXPECT_EQ(texts.count(QStringLiteral("1 000 руб. 00 коп.")), 1) << texts.join(u'|').toStdString();
    EXPECT_EQ(texts.count(QStringLiteral("Сумма 1 000 руб. 00 коп.")), 1);
    // VAT is contained in the amount: 90.91 is what 10 percent makes of 1 000, 1 000 × 10 / 110 =
    // 90.909. This text is the same on both halves, hence the count of 2.
    const QString vat = QStringLiteral("В том числе НДС (%1) 90 руб. 91 коп.")
                            .arg(value(QStringLiteral("select name from tbNDSRate where id = 2")));
    EXPECT_EQ(texts.count(vat), 2) << texts.join(u'|').toStdString();
    EXPECT_EQ(texts.count(QStringLiteral("Принято от ООО \"Ромашка\"")), 1);
    // The shortened "руб." of the figures does not contain "рубл", so the filter finds the sums in
    // words, one for each half.
    const QStringList words = texts.filter(QStringLiteral("рубл"), Qt::CaseInsensitive);
    EXPECT_EQ(words.size(), 2) << texts.join(u'|').toStdString();
    card->close();
    EXPECT_TRUE(main.close());
}

// A movement of 100 dollars at 90 is 100 in the desk's currency and 9 000
// roubles.
TEST_F(MoneyReceivedEndToEnd, TheDesksRegisterCountsInTheCurrencyAndInRoubles)
{
    TfmMain main(context);
    // The order is dated 400 days back, far from the days the other tests work with, so a narrow
    // period can single it out. Currency 2 at rate 90 is given outright and not looked up by a
    // card.
    exec(QStringLiteral("insert into tbDocCashIncome (isActual, docNo, docDt, firm_id, cash_id, cashIncomeKind_id, "
                        "cashFlowType_id, amount, currency_id, currencyRate, contract_amount, contract_currency_id, "
                        "contract_currencyRate) values (1, 'ПКО-Т90', '%1', 2, 4, 2, 7, 100, 2, 90, 100, 2, 90)")
             .arg(demoAt(-400, QTime(12, 0)).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))));
    // A row inserted by SQL has not gone through a card's apply, so its posting is called for
    // explicitly, by table id and document id.
    exec(QStringLiteral("execute procedure ZX_POST_DOCUMENT((select id from tbTable where name = 'tbDocCashIncome'), "
                        "(select id from tbDocCashIncome where docNo = 'ПКО-Т90'))"));
    auto reg = TfmReg::create(fi("fiRegCash"), &admin);
    ASSERT_TRUE(reg);
    auto* period = reg->findChild<TDateInterval*>();
    ASSERT_TRUE(period);
    // One day on either side of the document; the period has to be set before refresh, which reads
    // the register by it.
    period->SetDates(demoDay(-401), demoDay(-399));
    reg->refresh(false);
    TDataSet& rows = reg->tbResult();
    bool found = false;
    for (rows.first(); !rows.eof(); rows.next()) {
        // The row is recognised by its sum in the desk's currency. Without the found flag a
        // register with no such row would pass, as the checks inside the loop would not run.
        if (num(rows, "amount_currency_in") != 100)
            continue;
        found = true;
        EXPECT_DOUBLE_EQ(num(rows, "amount_in"), 9000);
        EXPECT_DOUBLE_EQ(num(rows, "amount_currency_1"), 100);
        EXPECT_DOUBLE_EQ(num(rows, "amount_1"), 9000);
    }
    EXPECT_TRUE(found);
    // The register form goes before the main window is closed. The rows reference points into it
    // and ends here too.
    reg.reset();
    EXPECT_TRUE(main.close());
}

// A cash income the cashier saves half filled is kept, unposted: the card
// sends it with its marked rows empty, and what its posting lacks comes
// back on the card's errors page, nothing moved; filled in later, the same
// order posts.
TEST_F(MoneyReceivedEndToEnd, AHalfFilledOrderIsSavedUnpostedWithWhatItsPostingLacks)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiDocCashIncomeCard", QString());
    ASSERT_TRUE(card);
    // Firm, kind and amount are enough to store the order, but kind 1 also needs a desk and a
    // customer to post, and both are left out.
    setField(card->table, "firm_id", TJValue(1));
    setField(card->table, "cashIncomeKind_id", TJValue(1));
    setField(card->table, "amount", TJValue(250.0));
    // False here does not mean that nothing was stored: the positive id and the row count below
    // show that the order was saved and its posting alone failed.
    EXPECT_FALSE(card->apply(true)) << "the posting's faults are told";
    const QString id = CellText(card->table, "id");
    ASSERT_GT(id.toInt(), 0) << asked().join(u'|').toStdString();
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbDocCashIncome where id = ") + id), QStringLiteral("1"));
    const QString errors = CellText(card->table, "actError");
    EXPECT_TRUE(errors.contains(QStringLiteral("Не указана касса."))) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QStringLiteral("Не указан контрагент."))) << errors.toStdString();
    // Taking the last element of an empty list is not allowed, so the list is asserted first.
    ASSERT_FALSE(asked().isEmpty());
    EXPECT_TRUE(asked().last().startsWith(QStringLiteral("При проведении документа возникли ошибки:")))
        << asked().join(u'|').toStdString();
    // The page is found by its caption. It must be visible and also be the current one, so the
    // cashier sees the faults without looking for them.
    QWidget* errorPage = card->getTabSheetByPage(QStringLiteral("Ошибки проведения"));
    ASSERT_TRUE(errorPage);
    EXPECT_EQ(card->PageControl->currentWidget(), errorPage);
    EXPECT_TRUE(card->PageControl->isTabVisible(card->PageControl->indexOf(errorPage)));
    const QString own = QStringLiteral(" where table_id = %1 and docId = %2").arg(tableId("tbDocCashIncome"), id);
    // rdb$database is Firebird's one-row table, used here to add up two counts in a single select.
    // A refused posting must leave both at 0.
    EXPECT_EQ(value(QStringLiteral("select (select count(*) from tbRegCash") + own
                    + QStringLiteral(") + (select count(*) from tbRegClient") + own
                    + QStringLiteral(") from rdb$database")),
              QStringLiteral("0"));

    // The client is written before the contract on purpose: a change of client clears the
    // contract, so the other order would lose it.
    setField(card->table, "cash_id", TJValue(1));
    setField(card->table, "client_id", TJValue(2));
    setField(card->table, "contract_id", TJValue(1));
    EXPECT_TRUE(card->apply(true)) << asked().join(u'|').toStdString();
    // The same id shows that the second apply updated the stored order and did not insert another;
    // a successful posting also empties actError.
    EXPECT_EQ(CellText(card->table, "id"), id);
    EXPECT_EQ(CellText(card->table, "actError"), "null");
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbRegCash") + own), QStringLiteral("1"));
    card->close();
    EXPECT_TRUE(main.close());
}

// What the server's posting refuses: each fault told on its own line, and
// nothing moved; a good order moves its desk and its payer's side.
TEST_F(MoneyReceivedEndToEnd, APostingTheServerCannotTakeMovesNothingAndSaysWhy)
{
    // The values are pasted into the insert as they stand, so their number and order must match
    // its columns. The errors are the expected lines joined by a bar, and an empty string marks an
    // order that posts.
    struct Case {
        const char* what;
        const char* values; // cash_id, kind, client_id, employee_id, bankAccount_id, amount, banknote, coin
        const char* errors;
    };
    // The first case lacks two things and expects both faults, in that order. In the split case 50
    // + 20 = 70 does not reach 100, while the good collection has 80 + 20 = 100.
    const Case cases[] = {
        {"no desk, no amount", "null, 2, null, null, null, null, null, null", "Не указана касса.|Не указана сумма."},
        {"a customer's payment without the customer", "1, 1, null, null, null, 100, null, null",
         "Не указан контрагент."},
        {"a collection without its operator", "2, 3, null, null, null, 100, null, null", "Не указан подотчётник."},
        {"cash from the bank without the account", "1, 5, null, null, null, 100, null, null",
         "Не указан банковский счёт."},
        {"banknotes and coins short of the amount", "1, 2, null, null, null, 100, 50, 20",
         "Сумма купюрами и монетами не равна сумме ордера."},
        {"a good collection", "2, 3, null, 2, null, 100, 80, 20", ""},
        {"a good payment from the bank", "1, 5, null, null, 1, 100, null, null", ""},
    };
    const QString t = value(QStringLiteral("select id from tbTable where name = 'tbDocCashIncome'"));
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The counter gives each order a number of its own, by which its id is found again, and
        // also a minute of its own.
        const QString docNo = QStringLiteral("ПКО-ОШ%1").arg(++n);
        exec(QStringLiteral("insert into tbDocCashIncome (isActual, docNo, docDt, firm_id, cash_id, cashIncomeKind_id, "
                            "client_id, employee_id, bankAccount_id, amount, amount_banknote, amount_coin, currency_id, "
                            "currencyRate) values (1, '%1', '%2', 1, %3, 1, 1)")
                 .arg(docNo, demoAt(-2, QTime(9, n)).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")),
                      QLatin1String(c.values)));
        const QString id = value(QStringLiteral("select id from tbDocCashIncome where docNo = '%1'").arg(docNo));
        exec(QStringLiteral("execute procedure ZX_POST_DOCUMENT(%1, %2)").arg(t, id));
        // The server separates faults by a carriage return and line feed; turning them into bars
        // lets one string compare the texts, their order and their number. coalesce makes an order
        // without faults read as an empty string.
        const QString errors = value(QStringLiteral("select replace(coalesce(actError, ''), ascii_char(13) || ascii_char(10), "
                                                    "'|') from tbDocCashIncome where id = ") + id);
        EXPECT_EQ(errors, QString::fromUtf8(c.errors));
        const QString own = QStringLiteral(" where table_id = %1 and docId = %2").arg(t, id);
        // Four row counts in one string, in the order desk, operator, bank account, customer, so
        // one comparison also shows that no register moved besides the expected ones.
        const QString moved = value(QStringLiteral("select (select count(*) from tbRegCash") + own
                                    + QStringLiteral(") || ' ' || (select count(*) from tbRegEmplCash") + own
                                    + QStringLiteral(") || ' ' || (select count(*) from tbRegBankAccount") + own
                                    + QStringLiteral(") || ' ' || (select count(*) from tbRegClient") + own
                                    + QStringLiteral(") from rdb$database"));
        // A refused order must leave all four at 0. Of the two good ones, the collection into desk
        // 2 moves the desk and the operator, "1 1 0 0", and the cash from the bank moves the desk
        // and the account, "1 0 1 0". They are told apart by the leading desk number, so a further
        // good case has to fit this choice.
        if (*c.errors)
            EXPECT_EQ(moved, QStringLiteral("0 0 0 0"));
        else
            EXPECT_EQ(moved, QString::fromUtf8(QByteArray(c.values).startsWith("2,") ? "1 1 0 0" : "1 0 1 0"));
    }
    // An incoming payment: the account, the amount and the payer of kinds 1,
    // 2 and 4.
    const QString b = value(QStringLiteral("select id from tbTable where name = 'tbDocBankIncome'"));
    // Account, amount and client are all missing under kind 1, so one document brings out three
    // faults and their order.
    exec(QStringLiteral("insert into tbDocBankIncome (isActual, docNo, docDt, firm_id, bankIncomeKind_id, amount, "
                        "currency_id, currencyRate) values (1, 'ВП-ОШ', '%1', 1, 1, null, 1, 1)")
             .arg(demoAt(-2, QTime(10, 0)).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))));
    const QString bankId = value(QStringLiteral("select id from tbDocBankIncome where docNo = 'ВП-ОШ'"));
    exec(QStringLiteral("execute procedure ZX_POST_DOCUMENT(%1, %2)").arg(b, bankId));
    EXPECT_EQ(value(QStringLiteral("select replace(actError, ascii_char(13) || ascii_char(10), '|') from tbDocBankIncome "
                                   "where id = ") + bankId),
              QStringLiteral("Не указан банковский счёт.|Не указана сумма.|Не указан контрагент."));
}
