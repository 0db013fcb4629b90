// Settlements with clients and the journals of cash and customer documents on
// the real cards over the suite's zx-server: the demo's inventory against the
// register, the opening balances' rates and posting, the register of debts
// as petrova sees it, the cash journal's signed sums and the journals' delete
// with and without the right.
//
// The demo enters the first firm's opening balances (the private person owes
// 350, ООО "Ромашка" paid 200 in advance) and counts the settlements ten days
// ago, finding the private person's debt 50 smaller.

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Prompt.h"
#include "framework/controls/DateInterval.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmReg.h"
#include "framework/forms/fmTable.h"
#include "framework/grid/FooterBar.h"
#include "framework/grid/GridView.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/MainServices.h"
#include "mainwindow/fmMain.h"
#include "testsupport/SuiteLabels.h"
#include "trade/money/CashSaleJournInterfaces.h"
#include "trade/money/ClientSettlementInterfaces.h"
#include "trade/tests/TradeSuite.h"

#include <QAction>
#include <QPointer>
#include <QSet>

#include <gtest/gtest.h>

#include <cmath>

ZX_SUITE_LABELS(SettlementsEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

using Cards = TClientSettlementInterfaces;

// Fixture that compares what the cards and journals show with what the database holds: the helpers
// drive a card's debt lines, while value() and exec() from the suite go to the tables directly.
// The scripted prompt stands in for the user throughout a test, so its list of questions shows
// whether a command asked anything and its queued answer decides how the command goes on.
class SettlementsEndToEnd : public TradeSuite {
protected:
    // A missing field, a null and a real zero all come back as 0, which lets callers subtract
    // amount_out from amount_in when just one of them is filled. Where null must be told from
    // zero, the tests compare CellText with "null" instead.
    static double settlementNum(const TDataSet& t, const char* name)
    {
        const TField* f = t.findField(QLatin1String(name));
        return f && !f->isNull() ? f->asFloat() : 0;
    }
    // Whole seconds, with any milliseconds dropped. The same text goes into inserted documents and
    // into the comparisons with docDt, so a moment matches itself exactly.
    static QString sqlTime(const QDateTime& dt) { return dt.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")); }
    // Returns the operator together with the value, to be put right after a column name: "= 1" for
    // a filled field, "is null" for an empty one, since SQL's "= null" matches no row. The field
    // must exist; unlike in settlementNum, its absence is not handled.
    static QString nullable(const TDataSet& t, const char* name)
    {
        const TField* f = t.findField(QLatin1String(name));
        return f->isNull() ? QStringLiteral("is null") : QStringLiteral("= ") + f->asString();
    }
    // The register's balance of the line's client, contract and currency in
    // the firm, from the movements before (or up to) the moment.
    double balanceOf(const TDataSet& line, int firm, const QDateTime& at, bool including)
    {
        // The outer coalesce turns "no movements" into 0. A line without a contract is matched
        // through 0 on both sides, while an empty currency goes through nullable(). The strict or
        // inclusive comparison decides whether movements dated exactly at the moment count, and
        // the inventory tests depend on that difference.
        return value(QStringLiteral("select coalesce(sum(amount_in - amount_out), 0) from tbRegClient where firm_id = %1 "
                                    "and docDt %2 '%3' and client_id = %4 and coalesce(contract_id, 0) = %5 and "
                                    "currency_id %6")
                         .arg(firm)
                         .arg(including ? QStringLiteral("<=") : QStringLiteral("<"))
                         .arg(sqlTime(at))
                         .arg(line.fieldByName(QStringLiteral("client_id"))->asInteger())
                         .arg(line.fieldByName(QStringLiteral("contract_id"))->isNull()
                                  ? 0
                                  : line.fieldByName(QStringLiteral("contract_id"))->asInteger())
                         .arg(nullable(line, "currency_id")))
            .toDouble();
    }
    static TJTable& debts(TfmCard* card) { return *card->getTableByPage(Cards::pageDebts()); }
    // Runs the debts page's action through the card's interface object, by action name, so no
    // button has to be found on the form. Errors come out of this call, which is why tests can
    // wrap it in errorOf.
    void click(const char* fiName, TfmCard* card, const QString& action)
    {
        fi(fiName)->doActionClick(card, Cards::pageDebts(), action);
    }
    // Leaves the contract and the rate untouched, so whatever they hold afterwards came from the
    // card's own handling. The new line stays current after post, and callers rely on that to edit
    // it straight away.
    static void addDebtLine(TJTable& lines, int client, int currency, double in)
    {
        lines.append();
        lines.fieldByName(QStringLiteral("client_id"))->setAsInteger(client);
        lines.fieldByName(QStringLiteral("currency_id"))->setAsInteger(currency);
        lines.fieldByName(QStringLiteral("amount_in"))->setAsFloat(in);
        lines.post();
    }
    // Opens a journal's period to a century so that rows of any demo date are listed. The
    // automatic period is turned off before the fixed dates are set, and the reload then reads the
    // rows for them. A failed ASSERT here leaves just this helper; the calling test goes on.
    static void widen(TfmTable* list)
    {
        auto* period = list->findChild<TDateInterval*>();
        ASSERT_TRUE(period);
        period->SetAutoSetting(TDateAutoSetting::dasNone);
        period->SetDates(QDate(2000, 1, 1), QDate(2099, 12, 31));
        list->reload();
    }

    // Declared before promptScope, which keeps its address: members are destroyed in reverse
    // order, so the scope ends while the prompt still exists.
    TScriptedPrompt prompt;
    TPromptServiceScope promptScope{&prompt};
};

} // namespace

// ---- The inventory

TEST_F(SettlementsEndToEnd, TheDemoInventoryFilledFromTheRegisterFindsItsOneDifferenceAndPostsTheRealDebts)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiDocClientInvCard", QStringLiteral("6001"));
    ASSERT_TRUE(card);
    // Taken before anything is changed or saved, as it is the dividing moment for both balance
    // checks below: strictly before it for the register amounts, up to and including it for the
    // posted result.
    const QDateTime at = card->table.fieldByName(QStringLiteral("docDt"))->asDateTime();
    TJTable& lines = debts(card);
    ASSERT_GE(lines.recordCount(), 2);
    const int before = lines.recordCount();

    click("fiDocClientInvCard", card, Cards::actionSetRegister());
    EXPECT_TRUE(prompt.questions().isEmpty()) << "R clears nothing and asks nothing";
    EXPECT_EQ(lines.recordCount(), before) << "the register lists what the demo counted";
    int differences = 0;
    for (lines.first(); !lines.eof(); lines.next()) {
        SCOPED_TRACE(CellText(lines, "client").toStdString());
        // Strictly before the moment, because the inventory's own movements are dated at it and
        // would otherwise be counted into the balance they are meant to correct.
        EXPECT_NEAR(settlementNum(lines, "reg_amount"), balanceOf(lines, 1, at, false), 0.005);
        // The signed correction the line makes to the register. If the register says 350 and the
        // count found 300, the line holds amount_out 50 and no amount_in, so 0 - 50 equals 300 -
        // 350.
        const double diff = settlementNum(lines, "amount_in") - settlementNum(lines, "amount_out");
        EXPECT_NEAR(diff, settlementNum(lines, "real_amount") - settlementNum(lines, "reg_amount"), 0.005);
        // An exact comparison with zero works here: a line that agrees has both amounts empty, and
        // settlementNum reads each as 0.
        if (diff != 0) {
            ++differences;
            EXPECT_EQ(lines.fieldByName(QStringLiteral("client_id"))->asInteger(), 6);
            EXPECT_DOUBLE_EQ(settlementNum(lines, "amount_out"), 50);
        }
    }
    EXPECT_EQ(differences, 1);

    ASSERT_TRUE(card->apply(true));
    EXPECT_EQ(CellText(card->table, "docNo"), QStringLiteral("ИВ-000001"));
    // The document's own row carries the totals of its lines. With a single line of 50 out, the
    // total out is 50 and the total in stays null, not 0.
    EXPECT_DOUBLE_EQ(value(QStringLiteral("select amount_out from tbDocClientInv where id = 6001")).toDouble(), 50);
    EXPECT_EQ(value(QStringLiteral("select amount_in from tbDocClientInv where id = 6001")), QStringLiteral("null"));
    // Posted, the register holds the real debts from the inventory on.
    TJTable& saved = debts(card);
    for (saved.first(); !saved.eof(); saved.next()) {
        SCOPED_TRACE(CellText(saved, "client").toStdString());
        // The balance before the moment plus the inventory's correction must give the counted
        // amount, for example 350 - 50 = 300. Lines without a difference must come out right as
        // well, with nothing added to them.
        EXPECT_NEAR(balanceOf(saved, 1, at, true), settlementNum(saved, "real_amount"), 0.005);
    }
    EXPECT_TRUE(main.close());
}

TEST_F(SettlementsEndToEnd, AMovementAtTheInventorysOwnMomentIsNotCountedAndRfReplacesTheLines)
{
    // Noon two days ago, used both for the inserted sale and for the inventory's date, so the two
    // fall on the same second.
    const QDateTime at = demoAt(-2, QTime(12, 0));
    // A sale of that very moment, owned by a document that is not there.
    exec(QStringLiteral("insert into tbRegClient (table_id, docId, docNo, docDt, firm_id, client_id, contract_id, "
                        "currency_id, currencyRate, amount_in, amount_out, parent_client_id, contractType_id) select t.id, 999999, "
                        "'Т', '%1', 1, 2, 1, 1, 1, 1000, 0, c.parent_id, k.contractType_id from tbTable t, tbClient c, "
                        "tbContract k where t.name = 'tbDocSale' and c.id = 2 and k.id = 1")
             .arg(sqlTime(at)));
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiDocClientInvCard", QString());
    ASSERT_TRUE(card);
    TJTable& lines = debts(card);
    // Neither a firm nor a date: nothing is read, nothing changes.
    setField(card->table, "docDt", TJValue());
    card->table.post();
    // With both firm and date empty the firm is reported first. The next check fills the firm in
    // and uses the other action, which then stops at the missing date.
    EXPECT_EQ(errorOf([&] { click("fiDocClientInvCard", card, Cards::actionSetRegister()); }),
              QStringLiteral("Укажите организацию."));
    setField(card->table, "firm_id", TJValue(1));
    card->table.post();
    EXPECT_EQ(errorOf([&] { click("fiDocClientInvCard", card, Cards::actionSetRegisterAndReal()); }),
              QStringLiteral("Укажите дату документа."));
    // Both refusals come before any line is written, so the table part is still as empty as on a
    // new card.
    EXPECT_TRUE(lines.isEmpty());

    setField(card->table, "docDt", TJValue::fromDateTime(at));
    card->table.post();
    // Forgets earlier questions, so the check after the click speaks for that click alone.
    prompt.clear();
    click("fiDocClientInvCard", card, Cards::actionSetRegisterAndReal());
    EXPECT_TRUE(prompt.questions().isEmpty()) << "nothing to clear, nothing asked";
    // A debt line is identified by client, contract and currency together; these are the values
    // the inserted sale was given.
    ASSERT_TRUE(lines.locate(QStringLiteral("client_id;contract_id;currency_id"), {TJValue(2), TJValue(1), TJValue(1)}));
    EXPECT_NEAR(settlementNum(lines, "reg_amount"), balanceOf(lines, 1, at, false), 0.005);
    // Proves that the register does hold the inserted 1000 at that moment. Without this, the check
    // above would also pass if the insert had produced nothing.
    EXPECT_NEAR(balanceOf(lines, 1, at, true) - balanceOf(lines, 1, at, false), 1000, 0.005);
    for (lines.first(); !lines.eof(); lines.next()) {
        // This action copies the register amount into the real one, so the difference is zero in
        // each line and both correction columns stay null. Comparing the cell text also catches a
        // 0 written in place of a null.
        EXPECT_EQ(CellText(lines, "real_amount"), CellText(lines, "reg_amount"));
        EXPECT_EQ(CellText(lines, "amount_in"), QStringLiteral("null"));
        EXPECT_EQ(CellText(lines, "amount_out"), QStringLiteral("null"));
    }

    // Filled again with real amounts: the lines go after the question, and
    // Cancel keeps them.
    const int count = lines.recordCount();
    lines.first();
    lines.edit();
    // A value the register would not give, used as a marker: while it can be found the old lines
    // are still there, and once it is gone they have been replaced.
    lines.fieldByName(QStringLiteral("real_amount"))->setAsFloat(12345);
    lines.post();
    prompt.answer(idCancel);
    click("fiDocClientInvCard", card, Cards::actionSetRegisterAndReal());
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Перед заполнением табличная часть будет очищена."));
    EXPECT_TRUE(lines.locate(QStringLiteral("real_amount"), TJValue(12345.0)));
    // The same command again, now confirmed. The marker disappears and the count is unchanged, so
    // the lines were cleared first and not added a second time.
    prompt.answer(idOk);
    click("fiDocClientInvCard", card, Cards::actionSetRegisterAndReal());
    EXPECT_FALSE(lines.locate(QStringLiteral("real_amount"), TJValue(12345.0)));
    EXPECT_EQ(lines.recordCount(), count);
    // The document is never saved in this test. The pending header edit is dropped, and No is
    // queued as the answer should closing the card ask something.
    card->table.cancel();
    prompt.answer(idNo);
    card->close();
    EXPECT_TRUE(main.close());
}

// ---- The opening balances

TEST_F(SettlementsEndToEnd, TheHeaderDateAsksOnceForLinesAndARateMissingAtTheDateStaysEmpty)
{
    // A currency without a single row in tbCurrencyRate, needed to see what the card does when
    // there is no rate to find.
    exec(QStringLiteral("insert into tbCurrency (id, name, longName, code) values (77, 'XTS', 'Без курса', '963')"));
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiDocClientRestCard", QString());
    ASSERT_TRUE(card);
    setField(card->table, "firm_id", TJValue(2));
    setField(card->table, "docDt", TJValue::fromDateTime(demoAt(-20, QTime(9, 0))));
    card->table.post();
    EXPECT_TRUE(prompt.questions().isEmpty()) << "no lines, no question";

    TJTable& lines = debts(card);
    // Starts in the currency without rates, so the change to currency 2 below can come from
    // nothing but the contract.
    addDebtLine(lines, 2, 77, 10);
    // A contract brings its currency and that currency its rate at the
    // document's date.
    lines.edit();
    lines.fieldByName(QStringLiteral("contract_id"))->setAsInteger(4);
    lines.post();
    EXPECT_EQ(CellText(lines, "currency_id"), QStringLiteral("2"));
    // The expected rate is the latest one dated at or before the moment. The date placeholder is
    // left open, because the query is filled in twice, for the first document date and for the
    // last.
    const QString usdAt = QStringLiteral("select first 1 rate from tbCurrencyRate where currency_id = 2 and dt <= '%1' "
                                         "order by dt desc");
    EXPECT_NEAR(settlementNum(lines, "currencyRate"),
                value(usdAt.arg(sqlTime(demoAt(-20, QTime(9, 0))))).toDouble(), 1e-9);
    // No contract this time, so the line keeps currency 77 and has nothing to take a rate from.
    addDebtLine(lines, 3, 77, 20);
    EXPECT_EQ(CellText(lines, "currencyRate"), QStringLiteral("null")) << "no rate at all";
    lines.edit();
    // A rate typed by hand serves as a marker: it must survive the answer No and be lost after
    // Yes.
    lines.fieldByName(QStringLiteral("currencyRate"))->setAsFloat(3);
    lines.post();

    prompt.answer(idNo);
    setField(card->table, "docDt", TJValue::fromDateTime(demoAt(-3, QTime(9, 0))));
    card->table.post();
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Пересчитать курсы валют?"));
    // The second line is still the current one, so this reads the rate typed above.
    EXPECT_EQ(CellText(lines, "currencyRate"), QStringLiteral("3")) << "No leaves the lines alone";

    prompt.answer(idYes);
    setField(card->table, "docDt", TJValue::fromDateTime(demoAt(-1, QTime(9, 0))));
    card->table.post();
    // Questions add up over the test: one for each of the two date changes made with lines
    // present, although there are two lines.
    ASSERT_EQ(prompt.questions().size(), 2);
    ASSERT_TRUE(lines.locate(QStringLiteral("client_id"), TJValue(2)));
    // The first line follows the document to its new date and takes the rate valid then.
    EXPECT_NEAR(settlementNum(lines, "currencyRate"), value(usdAt.arg(sqlTime(demoAt(-1, QTime(9, 0))))).toDouble(),
                1e-9);
    ASSERT_TRUE(lines.locate(QStringLiteral("client_id"), TJValue(3)));
    // Recalculation overwrites the typed 3 even though no rate is found. A 0 here would look like
    // a real rate, so the field has to be null.
    EXPECT_EQ(CellText(lines, "currencyRate"), QStringLiteral("null")) << "empty, not 0";
    card->table.cancel();
    prompt.answer(idNo);
    card->close();
    EXPECT_TRUE(main.close());
}

TEST_F(SettlementsEndToEnd, OpeningBalancesPostEveryLineWithTheClientsFolderAndTheContractsType)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiDocClientRestCard", QString());
    ASSERT_TRUE(card);
    setField(card->table, "firm_id", TJValue(1));
    setField(card->table, "docDt", TJValue::fromDateTime(demoAt(-90, QTime(9, 0))));
    card->table.post();
    TJTable& lines = debts(card);
    // Client 8 is one of the prospective customers in a folder.
    addDebtLine(lines, 8, 1, 700);
    lines.edit();
    // Contract 6 is set after the line is posted; its type is what the movement must carry further
    // down.
    lines.fieldByName(QStringLiteral("contract_id"))->setAsInteger(6);
    lines.post();
    lines.append();
    lines.fieldByName(QStringLiteral("client_id"))->setAsInteger(6);
    lines.fieldByName(QStringLiteral("currency_id"))->setAsInteger(1);
    // The opposite side: an advance is entered as amount_out, so the document has one line in each
    // direction and both header totals can be checked.
    lines.fieldByName(QStringLiteral("amount_out"))->setAsFloat(40);
    lines.post();
    ASSERT_TRUE(card->apply(true));
    // A new document has its id after saving, so it is read from the card once apply has
    // succeeded.
    const QString id = card->selection().recordId;
    // Joining with || gives null if either part is null, so the expected text proves that both
    // totals were filled, each from its own column.
    EXPECT_EQ(value(QStringLiteral("select amount_in || ' ' || amount_out from tbDocClientRest where id = ") + id),
              QStringLiteral("700.00 40.00"));
    // The common tail of the queries on this document's movements. The table id goes with the
    // document id because documents of different tables can share a number.
    const QString own = QStringLiteral(" from tbRegClient where table_id = (select id from tbTable where name = "
                                       "'tbDocClientRest') and docId = ") + id;
    // Two lines entered, two movements posted: none skipped, merged or doubled.
    EXPECT_EQ(value(QStringLiteral("select count(*)") + own), QStringLiteral("2"));
    // The expected text is built from the client's and the contract's own rows, so the check holds
    // whatever ids the demo gave the folder and the contract type.
    EXPECT_EQ(value(QStringLiteral("select parent_client_id || ' ' || contractType_id || ' ' || amount_in") + own
                    + QStringLiteral(" and client_id = 8")),
              value(QStringLiteral("select c.parent_id || ' ' || k.contractType_id || ' 700.00' from tbClient c, "
                                   "tbContract k where c.id = 8 and k.id = 6")));
    EXPECT_DOUBLE_EQ(value(QStringLiteral("select amount_out") + own + QStringLiteral(" and client_id = 6")).toDouble(),
                     40);
    // Every movement carries what a posting gives it, the demo's too.
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbRegClient r join tbClient c on c.id = r.client_id left join "
                                   "tbContract k on k.id = r.contract_id where r.parent_client_id is distinct from "
                                   "c.parent_id or r.contractType_id is distinct from k.contractType_id")),
              QStringLiteral("0"));
    EXPECT_TRUE(main.close());
}

// ---- The register of debts

TEST_F(SettlementsEndToEnd, PetrovasRegisterShowsHerFirmAndHerOwnClientsOnly)
{
    // The register's rows are its groups, each named by its firm, client or
    // contract.
    const auto groupsOf = [](TfmReg& reg) {
        // Rows are gathered into a set, so a firm or client that heads several groups counts once
        // and their order does not matter.
        QSet<QString> names;
        TDataSet& rows = reg.tbResult();
        for (rows.first(); !rows.eof(); rows.next())
            names << CellText(rows, "category");
        return names;
    };
    const auto open = [](TJClient& as) {
        auto reg = TfmReg::create(fi("fiRegClient"), &as);
        EXPECT_TRUE(reg);
        // The lambda returns a value, so the fatal ASSERT macros cannot be used in it. Failures
        // are recorded with EXPECT and the null pointer goes back for the caller to assert.
        if (!reg)
            return reg;
        auto* period = reg->findChild<TDateInterval*>();
        EXPECT_TRUE(period);
        // From 400 days ago to tomorrow, to take in the demo's movements along with today's. The
        // dates go in before the refresh, which reads the rows for them.
        if (period)
            period->SetDates(demoDay(-400), demoDay(1));
        reg->refresh(false);
        return reg;
    };
    // Expected names are read from the database through the suite's own connection, so petrova's
    // rights do not affect them.
    const auto name = [this](const char* table, int id) {
        return value(QStringLiteral("select name from %1 where id = %2").arg(QLatin1String(table)).arg(id));
    };
    // Firm 1's settlements name clients 2 and 6 (of other managers) and 3
    // (petrova's).
    for (int client : {2, 3, 6})
        ASSERT_NE(value(QStringLiteral("select count(*) from tbRegClient where firm_id = 1 and client_id = %1").arg(client)),
                  QStringLiteral("0"))
            << client;
    {
        // The administrator's view comes first as a control: it shows that these names do appear
        // in the register when rights allow, which gives meaning to their absence for petrova. The
        // block closes this main window before hers is created.
        TfmMain main(context);
        auto reg = open(admin);
        ASSERT_TRUE(reg);
        const QSet<QString> names = groupsOf(*reg);
        for (const QString& n : {name("tbFirm", 1), name("tbFirm", 2), name("tbClient", 2), name("tbClient", 3)})
            EXPECT_TRUE(names.contains(n)) << "the administrator sees " << n.toStdString();
        // The register is released while its main window and client still exist; petrova's half
        // keeps the same order.
        reg.reset();
        EXPECT_TRUE(main.close());
    }
    // The login owns the context and client used below. It is declared before the window and the
    // register, so it outlives both.
    auto petrova = loginAs(QStringLiteral("petrova"), QStringLiteral("123"));
    ASSERT_TRUE(petrova);
    TfmMain main(petrova->context);
    auto reg = open(petrova->client);
    ASSERT_TRUE(reg);
    const QSet<QString> names = groupsOf(*reg);
    for (const QString& n : {name("tbFirm", 1), name("tbClient", 3)})
        EXPECT_TRUE(names.contains(n)) << n.toStdString();
    // Clients 2 and 6 have settlements in firm 1, which she does see, so it is the limit on
    // clients that hides them. Firm 2 is hidden by the limit on firms.
    for (const QString& n : {name("tbFirm", 2), name("tbClient", 2), name("tbClient", 6)})
        EXPECT_FALSE(names.contains(n)) << n.toStdString();
    reg.reset();
    EXPECT_TRUE(main.close());
}

// ---- The journals

TEST_F(SettlementsEndToEnd, TheCashJournalSignsExpensesAndNetsThemInItsFooter)
{
    const QString dt = sqlTime(demoAt(0, QTime(0, 5)));
    // An expense of 100 at rate 1, paid to a client. The income order after it is 50 in currency 2
    // at rate 2, from an employee, so the pair covers both signs, both kinds of payer and a
    // conversion.
    exec(QStringLiteral("insert into tbDocCashExpense (isActual, docNo, docDt, firm_id, cash_id, client_id, amount, "
                        "currency_id, currencyRate) values (0, 'РКО-Ж1', '%1', 1, 1, 2, 100, 1, 1)")
             .arg(dt));
    exec(QStringLiteral("insert into tbDocCashIncome (isActual, docNo, docDt, firm_id, cash_id, employee_id, amount, "
                        "currency_id, currencyRate) values (0, 'ПКО-Ж1', '%1', 1, 4, 2, 50, 2, 2)")
             .arg(dt));
    TfmMain main(context);
    main.show();
    QAction* item = main.mainMenu()->item(QStringLiteral("mnCashDocJourn"));
    ASSERT_TRUE(item && item->isEnabled());
    // Opened through the menu, as a user would, so the item's presence and its being enabled are
    // tested as well.
    item->trigger();
    TfmTable* list = lastForm<TfmTable>(fi("fiCashDocJourn"));
    ASSERT_TRUE(list);
    // The list loads after the form appears. Reading it before the first load is over would find
    // no rows, so the test waits up to 20 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->firstLoad && list->table.active(); }, 20000));
    EXPECT_FALSE(list->gridEditing());
    EXPECT_FALSE(list->canCopyRec);
    EXPECT_FALSE(list->canDeleteMark);
    const TSelectionColumn* signedColumn = list->selection.findColumn(QStringLiteral("income_expense"));
    ASSERT_TRUE(signedColumn);
    EXPECT_EQ(signedColumn->caption, QStringLiteral("Сумма"));
    EXPECT_EQ(signedColumn->band, QStringLiteral("Приход"));

    ASSERT_TRUE(list->table.locate(QStringLiteral("docNo"), TJValue(QStringLiteral("РКО-Ж1"))));
    // 100 at rate 1, negative because money leaves the cash desk.
    EXPECT_DOUBLE_EQ(settlementNum(list->table, "income_expense"), -100);
    EXPECT_EQ(CellText(list->table, "payerType").trimmed(), QStringLiteral("Контрагент"));
    ASSERT_TRUE(list->table.locate(QStringLiteral("docNo"), TJValue(QStringLiteral("ПКО-Ж1"))));
    // 50 at rate 2 gives 100: the column holds the converted sum, not the amount in the document's
    // currency.
    EXPECT_DOUBLE_EQ(settlementNum(list->table, "income_expense"), 100);
    EXPECT_EQ(CellText(list->table, "payerType").trimmed(), QStringLiteral("Сотрудник"));
    // Adds up the signed column over the listed rows as the expected footer. The two inserted
    // orders cancel out (-100 + 100), while a footer that ignored the sign would be 200 too high
    // from the expense alone.
    double net = 0;
    QSet<QString> tables;
    for (list->table.first(); !list->table.eof(); list->table.next()) {
        net += settlementNum(list->table, "income_expense");
        tables << CellText(list->table, "tableCaption");
    }
    EXPECT_EQ(tables.size(), 2) << "income and expense orders only";
    const TGridFooterDrawArgs sum = list->grid->footerArgs(list->grid->columnOf(QStringLiteral("income_expense")));
    EXPECT_TRUE(sum.hasValue);
    EXPECT_NEAR(double(sum.value), net, 0.005);
    EXPECT_TRUE(main.close());
}

TEST_F(SettlementsEndToEnd, DeletingFromAJournalNeedsTheCardsDeleteRightAndThenLeavesEveryOpenJournal)
{
    const QString dt = sqlTime(demoAt(0, QTime(0, 6)));
    exec(QStringLiteral("insert into tbDocCashIncome (isActual, docNo, docDt, firm_id, cash_id, employee_id, amount, "
                        "currency_id, currencyRate) values (0, 'ПКО-У1', '%1', 1, 1, 2, 10, 1, 1)")
             .arg(dt));
    const QString docId = value(QStringLiteral("select id from tbDocCashIncome where docNo = 'ПКО-У1'"));
    // A journal mixes documents of several tables, so its row id is the table's id and the
    // document's id joined by a dash: document 15 of table 7 would be "7-15".
    const QString key = value(QStringLiteral("select id from tbTable where name = 'tbDocCashIncome'")) + u'-' + docId;
    // The wide period makes sure the new order is listed. A null result is passed on for the
    // caller to assert.
    const auto openJournal = [this](const char* name) {
        TfmTable* list = openLoadedList(name);
        if (list)
            widen(list);
        return list;
    };
    {
        // petrova keeps the cash journal but may not delete income orders.
        auto petrova = loginAs(QStringLiteral("petrova"), QStringLiteral("123"));
        ASSERT_TRUE(petrova);
        TfmMain main(petrova->context);
        main.show();
        TfmTable* list = openJournal("fiCashDocJourn");
        ASSERT_TRUE(list);
        ASSERT_TRUE(list->table.locate(QStringLiteral("id"), TJValue(key)));
        // Calls the interface's delete directly, so the refusal is seen to come from the command
        // itself and not from a disabled button.
        EXPECT_EQ(errorOf([&] { fi("fiCashDocJourn")->doMenuDelete(list, &list->table); }),
                  QStringLiteral("Привилегии пользователя не позволяют выполнить операцию."));
        EXPECT_TRUE(prompt.questions().isEmpty()) << "refused before the question";
        // The message alone would not prove that nothing was deleted, so the row is looked up in
        // the database.
        EXPECT_EQ(value(QStringLiteral("select count(*) from tbDocCashIncome where id = ") + docId), "1");
        EXPECT_TRUE(main.close());
    }
    TfmMain main(context);
    main.show();
    // Two different journals list the same order at once. Both are checked for the row before the
    // delete, or its absence afterwards would prove nothing.
    TfmTable* all = openJournal("fiDocJourn");
    TfmTable* cash = openJournal("fiCashDocJourn");
    ASSERT_TRUE(all && cash);
    ASSERT_TRUE(all->table.locate(QStringLiteral("id"), TJValue(key)));
    ASSERT_TRUE(cash->table.locate(QStringLiteral("id"), TJValue(key)));
    prompt.answer(idOk);
    // Deletes the current row, which is the order located in the cash journal just above.
    cash->deleteClick();
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().text, QStringLiteral("Документ будет удалён."));
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbDocCashIncome where id = ") + docId), "0");
    // The row must leave the open list without a reload by the test.
    EXPECT_FALSE(cash->table.locate(QStringLiteral("id"), TJValue(key)));
    EXPECT_FALSE(all->table.locate(QStringLiteral("id"), TJValue(key))) << "the other journal let it go too";
    EXPECT_TRUE(main.close());
}

TEST_F(SettlementsEndToEnd, TheSaleJournalShowsCustomerDocumentsAndItsEmptyCommandsDoNothing)
{
    TfmMain main(context);
    main.show();
    TfmTable* list = openLoadedList("fiSaleDocJourn");
    ASSERT_TRUE(list);
    widen(list);
    QSet<QString> tables;
    for (list->table.first(); !list->table.eof(); list->table.next())
        tables << CellText(list->table, "tableCaption");
    // Captions are taken from tbTable, the expected side of the comparison, so renaming a document
    // kind there does not break the test.
    const auto caption = [this](const char* table) {
        return value(QStringLiteral("select caption from tbTable where name = '%1'").arg(QLatin1String(table)));
    };
    // The demo has sales, requests and ООО "Ромашка"'s return.
    EXPECT_EQ(tables, (QSet<QString>{caption("tbDocSale"), caption("tbDocRequest"), caption("tbDocSaleReturn")}))
        << QStringList(tables.values()).join(u'|').toStdString();
    // The document number alone could match a sale, a request or a return, so the caption picks
    // out the sale.
    ASSERT_TRUE(list->table.locate(QStringLiteral("docId;tableCaption"), {TJValue(10), TJValue(caption("tbDocSale"))}));
    // Contract and client are shown by name, so both are compared with the directory rows that
    // sale 10 refers to.
    EXPECT_EQ(CellText(list->table, "contract"), value(QStringLiteral("select name from tbContract where id = 1")));
    EXPECT_EQ(CellText(list->table, "client"), value(QStringLiteral("select name from tbClient where id = 2")));

    // The row's card opens beside the journal.
    list->editClick();
    TfmCard* sale = loaded(lastForm<TfmCard>(fi("fiDocSaleCard")));
    ASSERT_TRUE(sale);
    // The card must open on the document's own id, not on the journal's joined key.
    EXPECT_EQ(sale->selection().recordId, QStringLiteral("10"));
    sale->close();

    // Has the journal's key columns but no rows, so the commands find no current document to work
    // on.
    TJTable empty;
    empty.addField(QStringLiteral("id"), TFieldType::String, 50);
    empty.addField(QStringLiteral("table_id"), TFieldType::Integer);
    empty.addField(QStringLiteral("docId"), TFieldType::Integer);
    empty.open();
    // Both commands return true on the empty table, and the delete does so without asking for
    // confirmation.
    EXPECT_TRUE(fi("fiSaleDocJourn")->doMenuEdit(list, &empty));
    EXPECT_TRUE(fi("fiSaleDocJourn")->doMenuDelete(list, &empty));
    EXPECT_TRUE(prompt.questions().isEmpty());
    EXPECT_TRUE(main.close());
}
