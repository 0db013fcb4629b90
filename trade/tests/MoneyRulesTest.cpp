// The money cards' field-change cascade over a memory header and a stand-in
// server: the payment and settlement amounts at two rates, the banknote and
// coin split, VAT, what a firm, a client or a kind clears, the fill from a
// base document and what it still owes, the guards let down after a failed
// write, and the payer rows each kind shows.

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"
#include "framework/grid/InspectorModel.h"
#include "framework/grid/InspectorView.h"
#include "testsupport/SuiteLabels.h"
#include "trade/money/BankExpenseInterfaces.h"
#include "trade/money/BankIncomeInterfaces.h"
#include "trade/money/CashExpenseInterfaces.h"
#include "trade/money/CashIncomeInterfaces.h"
#include "trade/money/MoneyBaseFill.h"
#include "trade/money/MoneyPayerRows.h"
#include "trade/money/MoneyRules.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <map>
#include <optional>

// Runs the money rules without a database or a form. MoneyCard joins a header table in memory, the
// rules and the base fill; a field write raises the table's change event, which calls the rules,
// and these may ask MoneyServer and write further fields, each raising the event again. Writing
// the base link takes the same path into the fill, whose writes run through the rules in turn.
// MoneyServer answers from maps and keeps the SQL text, so tests check both the resulting fields
// and the question asked. The guards that stop the cascade from looping are static, so tests also
// check that they are down afterwards. Which payer rows show is tested apart, on an inspector
// view.
ZX_SUITE_LABELS(MoneyRules, "unit");
ZX_SUITE_LABELS(MoneyBaseFill, "unit");
ZX_SUITE_LABELS(MoneyPayerRows, "unit");

using namespace zx;

namespace {

// The server as the rules ask it; statements kept for the tests to read.
class MoneyServer : public TSalesQuerySource {
public:
    // Keyed by the bare id, so desk 1 and bank account 1 share one entry. An empty optional is a
    // desk without a currency; it gives the same empty row as an id that is not listed.
    std::map<int, std::optional<int>> deskCurrency;    // desk or account -> currency
    // One rate for each currency, whatever date the statement asks for.
    std::map<int, double> rates;                       // currency -> rate
    // Filled in advance, so tests can choose VAT rate 1 or 2 without preparing anything.
    std::map<int, double> vatPercent{{1, 18}, {2, 20}};
    // The key is a piece of the statement's text, not a table name alone: the alias Main keeps a
    // table that is merely joined or summed in a subquery from matching.
    std::map<QString, TSalesRow> bases;                // "from <table> Main" -> row
    // Like the bases, but for statements that return several rows, from which the fill has to
    // choose the right one.
    std::map<QString, std::vector<TSalesRow>> lines;   // "from <table>" -> rows of a salary or rent
    // Each statement is added before it is matched, so the list also holds those that got no
    // answer. An empty list proves that nothing was asked.
    QStringList statements;

    // Returns the rows of the first key contained in the statement. An unforeseen statement marks
    // the test as failed and gives no rows, so the run goes on and the message names the text.
    std::vector<TSalesRow> selectRows(const QString& sql, const std::vector<TJValue>&) override
    {
        statements << sql;
        for (const auto& [from, rows] : lines)
            if (sql.contains(from))
                return rows;
        ADD_FAILURE() << "unexpected statement " << sql.toStdString();
        return {};
    }

    // Decides by the text of the statement and ignores the parameters. A known question about an
    // unlisted id gets an empty row, as from a table without that record, while an unknown
    // question fails the test. The bases are tried last, after the currency, rate and VAT
    // statements.
    TSalesRow selectRow(const QString& sql, const std::vector<TJValue>&) override
    {
        statements << sql;
        // Reads the first whole number that stands after the marker, with or without spaces
        // between: "currency_id = 2" gives 2. The marker is escaped, so its characters are taken
        // literally. Without a match the result is -1, an id none of the maps here is given.
        const auto idAfter = [&](const QString& marker) {
            const QRegularExpressionMatch m =
                QRegularExpression(QRegularExpression::escape(marker) + QStringLiteral("\\s*(-?\\d+)")).match(sql);
            return m.hasMatch() ? m.captured(1).toInt() : -1;
        };
        TSalesRow row;
        const auto add = [&](const char* name, const TJValue& v) { row.columns.emplace_back(QLatin1String(name), v); };
        if (sql.startsWith(QStringLiteral("select id, name from tbCurrency where id = (select currency_id from "))) {
            // The statement holds "where id = " twice. After the first comes a bracket and not a
            // digit, so the pattern passes over it and finds the id of the desk or account in the
            // inner select.
            const auto it = deskCurrency.find(idAfter(QStringLiteral(" where id = ")));
            if (it != deskCurrency.end() && it->second) {
                add("id", TJValue(*it->second));
                add("name", TJValue(QStringLiteral("валюта %1").arg(*it->second)));
            }
        } else if (sql.contains(QStringLiteral("rate from tbCurrencyRate"))) {
            const auto it = rates.find(idAfter(QStringLiteral("currency_id = ")));
            if (it != rates.end())
                add("rate", TJValue(it->second));
        } else if (sql.startsWith(QStringLiteral("select percent from tbNDSRate where id = "))) {
            const auto it = vatPercent.find(idAfter(QStringLiteral("id = ")));
            if (it != vatPercent.end())
                add("percent", TJValue(it->second));
        } else {
            // Any other statement must be the reading of a base document, recognised by the piece
            // of text the test has registered.
            for (const auto& [from, base] : bases)
                if (sql.contains(from))
                    return base;
            ADD_FAILURE() << "unexpected statement " << sql.toStdString();
        }
        return row;
    }
};

QString MF(const char* name) { return QString::fromLatin1(name); }

// These ids appear in the tests as plain text as well: the base link "41-9" is document 9 of the
// request table, 41. A number changed here has to be changed in those links and in the expected
// SQL.
const int kServiceTable = 40, kRequestTable = 41, kReturnTable = 42, kExpenseTable = 43, kEntranceTable = 44,
          kEmplEntranceTable = 45, kSaleReturnTable = 46, kIncomeTable = 47, kSalaryTable = 48, kRentTable = 49,
          kOrderTable = 50;

// Stands in for the lookup of a table's id by name; the fill compares the result with the first
// part of a base link. A name that is not listed gives 0, which none of the links in the tests
// uses.
int moneyTableId(const QString& t)
{
    static const std::map<QString, int> ids{
        {QStringLiteral("tbDocVmService"), kServiceTable},  {QStringLiteral("tbDocRequest"), kRequestTable},
        {QStringLiteral("tbDocReturn"), kReturnTable},      {QStringLiteral("tbDocCashExpense"), kExpenseTable},
        {QStringLiteral("tbDocEntrance"), kEntranceTable},  {QStringLiteral("tbDocEmplEntrance"), kEmplEntranceTable},
        {QStringLiteral("tbDocSaleReturn"), kSaleReturnTable}, {QStringLiteral("tbDocCashIncome"), kIncomeTable},
        {QStringLiteral("tbDocSalary"), kSalaryTable},      {QStringLiteral("tbDocRent"), kRentTable},
        {QStringLiteral("tbDocOrder"), kOrderTable}};
    const auto it = ids.find(t);
    return it == ids.end() ? 0 : it->second;
}

// A money card's header in memory, wired to the rules as the card's
// field-change event wires them.
class MoneyCard {
public:
    // The two hooks take the place of the card's form: the first counts the requests to show the
    // payer's rows, the second runs the fill that belongs to this kind of card. Both work on this
    // object, so a MoneyCard has to stay where it was built.
    explicit MoneyCard(TMoneyCardKind kind)
        : base(server, &moneyTableId),
          rules(moneyCardSwitches(kind), server,
                TMoneyCardHooks{[this] { ++payerRowCalls; },
                                [this, kind] {
                                    // The kind is fixed when the card is built, and the cash
                                    // income, the one kind without a case of its own, takes the
                                    // default branch.
                                    switch (kind) {
                                    case TMoneyCardKind::BankIncome:
                                        return base.bankIncome(header);
                                    case TMoneyCardKind::CashExpense:
                                        return base.cashExpense(header);
                                    case TMoneyCardKind::BankExpense:
                                        return base.bankExpense(header);
                                    default:
                                        return base.cashIncome(header);
                                    }
                                }})
    {
        // Integer ids and the names shown beside them are separate fields, as on the real header,
        // because the rules react to both. The header carries the fields of all four cards, so a
        // rule that must leave a field alone on one card can be tested there.
        header.addField(MF("id"), TFieldType::Integer);
        header.addField(MF("docDt"), TFieldType::DateTime);
        for (const char* name : {"firm_id", "cash_id", "bankAccount_id", "currency_id", "contract_currency_id",
                                 "cashIncomeKind_id", "bankIncomeKind_id", "cashFlowType_id", "client_id",
                                 "contract_id", "employee_id", "from_bankAccount_id", "ndsRate_id",
                                 "cashExpenseKind_id", "bankExpenseKind_id", "to_cash_id", "to_bankAccount_id"})
            header.addField(MF(name), TFieldType::Integer);
        for (const char* name : {"firm", "cash", "bankAccount", "currency", "contract_currency", "cashIncomeKind",
                                 "bankIncomeKind", "cashFlowType", "client", "contract", "employee",
                                 "from_bankAccount", "ndsRate", "receivedFrom", "base_docJourn_id",
                                 "cashExpenseKind", "bankExpenseKind", "to_cash", "to_bankAccount"})
            header.addField(MF(name), TFieldType::String, 100);
        for (const char* name : {"amount", "amount_banknote", "amount_coin", "currencyRate", "contract_amount",
                                 "contract_currencyRate", "ndsRatePercent", "ndsAmount"})
            header.addField(MF(name), TFieldType::Float);
        // The fields must be in place before the table is opened, and the handler is attached
        // before the record is appended.
        header.open();
        // The path of every write made with the rules on: note the name, refuse it if the test
        // asked for that, then hand it to the rules. Fields the rules write come back through this
        // handler, which makes the cascade nested.
        header.OnFieldChange = [this](TField& f) {
            changes << f.fieldName();
            // Throws before the rules see the field, as a write refused halfway through a cascade
            // would. With failOn empty no field matches.
            if (failOn == f.fieldName())
                throw Error(QStringLiteral("запись отклонена"));
            // The previous value lets a rule tell a real change from a write of the same value:
            // the same firm written again clears nothing.
            rules.fieldChange(header, f, header.getPrevValue(&f));
        };
        header.append();
        // A negative id stands for a card not saved yet. The fill puts it into its SQL to leave
        // the card out of its own sums, and the tests look for this very -3. The log is then
        // emptied, as these writes are not the test's.
        header.fieldByName(MF("id"))->setAsInteger(-3);
        changes.clear();
    }

    // A null value goes through clear and not setValue. Clearing runs the rules too: the VAT test
    // counts on this when it empties the rate.
    void set(const char* name, const TJValue& v)
    {
        TField* f = header.fieldByName(QLatin1String(name));
        if (v.isNull())
            f->clear();
        else
            f->setValue(v);
    }
    // Fills a field without the rules: what the card held before.
    void hold(const char* name, const TJValue& v)
    {
        // The handler is taken off for one write and put back, so the value neither runs the rules
        // nor enters the log. Tests use this to set up states the rules themselves would have
        // changed.
        const auto saved = header.OnFieldChange;
        header.OnFieldChange = nullptr;
        set(name, v);
        header.OnFieldChange = saved;
    }
    // Asked separately from num, because several rules turn on the difference between an empty
    // field and a 0.
    bool isNull(const char* name) const { return header.fieldByName(QLatin1String(name))->isNull(); }
    double num(const char* name) const { return header.fieldByName(QLatin1String(name))->asFloat(); }
    QString text(const char* name) const { return header.fieldByName(QLatin1String(name))->asString(); }
    // Desk or account 1 in currency 1 at payment rate paymentRate, the
    // settlement currency 2 at settlementRate.
    void atRates(double paymentRate, double settlementRate)
    {
        // The server gets the same rates as the fields, so a rule that looks the rate up again
        // ends with the same numbers.
        server.rates[1] = paymentRate;
        server.rates[2] = settlementRate;
        hold("currency_id", TJValue(1));
        hold("currencyRate", TJValue(paymentRate));
        hold("contract_currency_id", TJValue(2));
        hold("contract_currencyRate", TJValue(settlementRate));
    }

    // The members are built in this order and not in that of the initialiser list: the server must
    // exist before the fill and the rules that are given it.
    MoneyServer server;
    TMoneyBaseFill base;
    TMoneyRules rules;
    TJTable header;
    QStringList changes;
    // The field whose next writes are refused; it stays in force until the test changes it.
    QString failOn;
    // Counts calls only. What the rows then look like is tested with the inspector further down.
    int payerRowCalls = 0;
};

} // namespace

// The payment amount leads: a settlement amount typed in sets it rounded,
// and is then itself worked out again from the rounded amount.
TEST(MoneyRules, ASettlementAmountTypedInSetsTheAmountAndComesBackFromIt)
{
    // With the payment rate 3 and the settlement rate 1, 10 gives 10 × 1 / 3 = 3.333, rounded to
    // 3.33, and back 3.33 × 3 = 9.99. The typed 10 is therefore not kept.
    for (const TMoneyCardKind kind : {TMoneyCardKind::CashIncome, TMoneyCardKind::BankIncome}) {
        MoneyCard card(kind);
        card.atRates(3, 1);
        card.set("contract_amount", TJValue(10.0));
        EXPECT_DOUBLE_EQ(card.num("amount"), 3.33);
        EXPECT_DOUBLE_EQ(card.num("contract_amount"), 9.99);
        // The flag keeps the two amounts from calling each other without end while one is being
        // derived. It must be down again, or the next typed amount would be passed over.
        EXPECT_FALSE(TMoneyGuards::inContractAmountUpdate);
        // And the other way: the amount gives the settlement amount.
        card.set("amount", TJValue(100.0));
        // 100 × 3 / 1 = 300, and here nothing is lost to rounding.
        EXPECT_DOUBLE_EQ(card.num("contract_amount"), 300.0);
    }
}

// A conversion needs both the payment rate and the settlement rate; with one missing, each amount
// stays as it was typed.
TEST(MoneyRules, NoConversionWithoutBothRates)
{
    // A desk without a currency leaves the currency and rate empty.
    MoneyCard card(TMoneyCardKind::CashIncome);
    // Desk 7 is known but has no currency, and so no payment rate either. The settlement side is
    // complete, which leaves the payment rate as the one thing missing.
    card.server.deskCurrency[7] = std::nullopt;
    card.hold("contract_currency_id", TJValue(2));
    card.hold("contract_currencyRate", TJValue(1.0));
    card.set("cash_id", TJValue(7));
    EXPECT_TRUE(card.isNull("currency_id"));
    EXPECT_TRUE(card.isNull("currencyRate"));
    // The typed 50 does not reach the amount, and the 20 typed next does not overwrite the 50. The
    // two stand side by side unconverted.
    card.set("contract_amount", TJValue(50.0));
    EXPECT_TRUE(card.isNull("amount"));
    card.set("amount", TJValue(20.0));
    EXPECT_DOUBLE_EQ(card.num("contract_amount"), 50.0);

    // A desk with its currency brings the currency's rate at the date.
    MoneyCard usd(TMoneyCardKind::CashIncome);
    // The path is desk 4, its currency 2, then that currency's rate 90: two questions to the
    // server caused by a single write.
    usd.server.deskCurrency[4] = 2;
    usd.server.rates[2] = 90;
    usd.set("cash_id", TJValue(4));
    EXPECT_EQ(usd.text("currency_id"), QStringLiteral("2"));
    EXPECT_DOUBLE_EQ(usd.num("currencyRate"), 90);
}

// Only the cash income needs an amount before it derives the settlement
// amount; the bank payment writes 0 for an empty one.
TEST(MoneyRules, AnEmptyAmountGivesASettlementAmountOfZeroOnlyOnTheBankPayment)
{
    MoneyCard cash(TMoneyCardKind::CashIncome);
    cash.atRates(1, 1);
    // Writing the VAT rate sets off the calculation of the settlement amount although no amount
    // has been given, which is where the two cards part ways.
    cash.set("ndsRate_id", TJValue(1));
    EXPECT_TRUE(cash.isNull("contract_amount"));

    MoneyCard bank(TMoneyCardKind::BankIncome);
    bank.atRates(1, 1);
    bank.set("ndsRate_id", TJValue(1));
    // Empty and 0 differ for the base fill, which writes into empty fields, so the null check
    // stands beside the value.
    EXPECT_FALSE(bank.isNull("contract_amount"));
    EXPECT_DOUBLE_EQ(bank.num("contract_amount"), 0);
}

// Whichever of the three fields is typed, the others are brought into line with it. Coins are the
// remainder when the amount changes, banknotes are when the coins change, and typed banknotes may
// move the amount itself.
TEST(MoneyRules, BanknotesAndCoinsAlwaysAddUpToTheAmount)
{
    struct Case {
        const char* name;
        // The first three values are held without the rules, then one field is written with them.
        // An absent optional is an empty field, both before and in the result.
        std::optional<double> amount, banknote, coin; // held before
        const char* field;
        std::optional<double> value;
        std::optional<double> wantAmount, wantBanknote, wantCoin;
    };
    const std::optional<double> none;
    // Traced: coins 30 of 100 leave banknotes 70; banknotes 50 beside coins 30 make the amount 80;
    // a new amount of 90 keeps banknotes 60 and leaves coins 30. Banknotes of 120 do not fit into
    // a new amount of 100, so they drop to 0 and the coins take all 100. Banknotes of 150 exceed
    // an amount of 100 and raise it to 150.
    const Case cases[] = {
        {"more banknotes than the new amount", none, 120.0, none, "amount", 100.0, 100.0, 0.0, 100.0},
        {"coins given, banknotes are the rest", 100.0, none, none, "amount_coin", 30.0, 100.0, 70.0, 30.0},
        {"banknotes past the amount raise it", 100.0, none, none, "amount_banknote", 150.0, 150.0, 150.0, none},
        {"banknotes beside coins add up", 100.0, none, 30.0, "amount_banknote", 50.0, 80.0, 50.0, 30.0},
        {"a new amount keeps the banknotes", 100.0, 60.0, 40.0, "amount", 90.0, 90.0, 60.0, 30.0},
        {"no amount, no parts", 100.0, 60.0, 40.0, "amount", none, none, none, none},
        {"no parts, nothing split", none, none, none, "amount", 75.0, 75.0, none, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new card for each case, so no part left by one case can enter the next.
        MoneyCard card(TMoneyCardKind::CashIncome);
        const auto v = [](const std::optional<double>& o) { return o ? TJValue(*o) : TJValue(); };
        card.hold("amount", v(c.amount));
        card.hold("amount_banknote", v(c.banknote));
        card.hold("amount_coin", v(c.coin));
        card.set(c.field, v(c.value));
        // Tells an empty field from a 0: the cases without a split must leave both parts empty,
        // while the first case wants a real 0 in the banknotes.
        const auto expect = [&](const char* name, const std::optional<double>& want) {
            if (want)
                EXPECT_DOUBLE_EQ(card.num(name), *want) << name;
            else
                EXPECT_TRUE(card.isNull(name)) << name;
        };
        expect("amount", c.wantAmount);
        expect("amount_banknote", c.wantBanknote);
        expect("amount_coin", c.wantCoin);
        // Like the guard of the two amounts, this one is up just while the parts are being
        // written.
        EXPECT_FALSE(TMoneyGuards::inCashSplitUpdate);
    }
    // The bank payment has no split.
    MoneyCard bank(TMoneyCardKind::BankIncome);
    // The header in memory has the split fields on each kind of card, so the untouched 120 beside
    // an amount of 100 shows that the rule is off for this card.
    bank.hold("amount_banknote", TJValue(120.0));
    bank.set("amount", TJValue(100.0));
    EXPECT_DOUBLE_EQ(bank.num("amount_banknote"), 120.0);
}

// The tax is taken out of the amount and not added to it: amount × percent / (100 + percent).
TEST(MoneyRules, VatContainedInTheAmount)
{
    MoneyCard card(TMoneyCardKind::CashIncome);
    card.set("amount", TJValue(118.0));
    EXPECT_DOUBLE_EQ(card.num("ndsAmount"), 0.0) << "an empty rate gives VAT 0";
    // 118 × 18 / 118 = 18.00. The percent is fetched by the rate's id and kept in the header.
    card.set("ndsRate_id", TJValue(1));
    EXPECT_DOUBLE_EQ(card.num("ndsRatePercent"), 18);
    EXPECT_DOUBLE_EQ(card.num("ndsAmount"), 18.00);
    // 100 × 18 / 118 = 15.254, rounded to 15.25. A new amount is enough to work the VAT out again
    // with the percent already held.
    card.set("amount", TJValue(100.0));
    EXPECT_DOUBLE_EQ(card.num("ndsAmount"), 15.25);
    // Clearing the rate empties the percent but leaves a 0 in the VAT amount, the same result as a
    // card on which no rate was chosen.
    card.set("ndsRate_id", TJValue());
    EXPECT_TRUE(card.isNull("ndsRatePercent"));
    EXPECT_DOUBLE_EQ(card.num("ndsAmount"), 0.0);
}

// What is cleared depends on whom it belongs to: the desk goes with the firm, the contract with
// both the firm and the client, and the payer's account with the client and the kind.
TEST(MoneyRules, WhatAFirmAClientOrAKindClears)
{
    MoneyCard cash(TMoneyCardKind::CashIncome);
    cash.hold("firm_id", TJValue(1));
    for (const char* f : {"cash_id", "contract_id", "client_id"})
        cash.hold(f, TJValue(5));
    // The value written equals the one held, so the previous value handed to the rule stops it
    // from clearing.
    cash.set("firm_id", TJValue(1));
    EXPECT_FALSE(cash.isNull("cash_id")) << "the same firm clears nothing";
    cash.set("client_id", TJValue(6));
    EXPECT_TRUE(cash.isNull("contract_id"));
    // The client change has just emptied the contract. It is filled again so that the firm's own
    // effect on it can be seen.
    cash.hold("contract_id", TJValue(5));
    cash.set("firm_id", TJValue(2));
    EXPECT_TRUE(cash.isNull("cash_id"));
    EXPECT_TRUE(cash.isNull("contract_id"));
    EXPECT_FALSE(cash.isNull("client_id"));

    // The bank payment: a client change clears the payer's account too, and
    // so does every write of the kind.
    MoneyCard bank(TMoneyCardKind::BankIncome);
    // The old client is held first, so the write below is a true change from 5 to 6.
    bank.hold("client_id", TJValue(5));
    bank.hold("from_bankAccount_id", TJValue(4));
    bank.hold("contract_id", TJValue(1));
    bank.set("client_id", TJValue(6));
    EXPECT_TRUE(bank.isNull("from_bankAccount_id"));
    EXPECT_TRUE(bank.isNull("contract_id"));
    // Put back for the next step: the write of the kind must clear the account by itself, with the
    // client left unchanged.
    bank.hold("from_bankAccount_id", TJValue(4));
    bank.set("bankIncomeKind_id", TJValue(1));
    EXPECT_TRUE(bank.isNull("from_bankAccount_id"));
    EXPECT_EQ(bank.payerRowCalls, 1);
    // The cash income's kind keeps the payer's fields, and kinds 3 and 6 take
    // the payment currency as the settlement currency.
    MoneyCard kind(TMoneyCardKind::CashIncome);
    kind.hold("employee_id", TJValue(2));
    kind.hold("currency_id", TJValue(1));
    kind.hold("currency", TJValue(QStringLiteral("руб.")));
    // Kind 1 comes first to show that the settlement currency stays empty, so its value after kind
    // 6 can come from that kind alone. The currency's id and its name are both copied.
    kind.set("cashIncomeKind_id", TJValue(1));
    EXPECT_TRUE(kind.isNull("contract_currency_id"));
    kind.set("cashIncomeKind_id", TJValue(6));
    EXPECT_EQ(kind.text("contract_currency_id"), QStringLiteral("1"));
    EXPECT_EQ(kind.text("contract_currency"), QStringLiteral("руб."));
    EXPECT_EQ(kind.text("employee_id"), QStringLiteral("2"));
    // Two writes of the kind, two calls: the rows are brought up to date on each one.
    EXPECT_EQ(kind.payerRowCalls, 2);
}

// The rule listens to the name fields and not to the ids, as the text to print is the name. The
// last name written wins, whether client or employee.
TEST(MoneyRules, ThePrintedPayerFollowsTheClientOrTheEmployee)
{
    MoneyCard cash(TMoneyCardKind::CashIncome);
    cash.set("client", TJValue(QStringLiteral("ООО \"Ромашка\"")));
    EXPECT_EQ(cash.text("receivedFrom"), QStringLiteral("ООО \"Ромашка\""));
    cash.set("employee", TJValue(QStringLiteral("Иванов")));
    EXPECT_EQ(cash.text("receivedFrom"), QStringLiteral("Иванов"));
    cash.set("employee", TJValue());
    EXPECT_EQ(cash.text("receivedFrom"), QStringLiteral("Иванов")) << "an emptied payer leaves the text";
}

// A write refused in its nested event ends the rule, and the guard it
// raised is down again.
TEST(MoneyRules, TheGuardsAreDownAfterAFailedWrite)
{
    // The amount raises the guard and writes the settlement amount, and the handler throws inside
    // that nested write. The error must reach the caller and still lower the guard on its way; the
    // flag is static, so one left up would also silence every other card.
    MoneyCard card(TMoneyCardKind::CashIncome);
    card.atRates(1, 1);
    card.failOn = QStringLiteral("contract_amount");
    EXPECT_THROW(card.set("amount", TJValue(10.0)), Error);
    EXPECT_FALSE(TMoneyGuards::inContractAmountUpdate);

    // The same for the split: the coins lead to a write of the banknotes, which is refused.
    MoneyCard split(TMoneyCardKind::CashIncome);
    split.hold("amount", TJValue(100.0));
    split.failOn = QStringLiteral("amount_banknote");
    EXPECT_THROW(split.set("amount_coin", TJValue(30.0)), Error);
    EXPECT_FALSE(TMoneyGuards::inCashSplitUpdate);
}

// The sum is rounded to kopecks before it is divided, so 12.999999 carries over into 13 roubles
// and does not print 12 roubles with 100 kopecks. Kopecks take two digits, thousands are set
// apart, and a minus stands before the roubles alone.
TEST(MoneyRules, RoublesAndKopecksOfTheOrder)
{
    const std::pair<double, const char*> cases[] = {
        {12.999999, "13 руб. 00 коп."},
        {1234567.5, "1 234 567 руб. 50 коп."},
        {0.07, "0 руб. 07 коп."},
        {100, "100 руб. 00 коп."},
        {-5.5, "-5 руб. 50 коп."},
    };
    for (const auto& [amount, want] : cases)
        EXPECT_EQ(TMoneyRules::rublesAndKopecks(amount), QString::fromUtf8(want)) << amount;
}

namespace {

// Builds a server's answer from name and value pairs. A column that is left out is absent from the
// row and not null in it.
TSalesRow baseRow(std::initializer_list<std::pair<const char*, TJValue>> columns)
{
    TSalesRow row;
    for (const auto& [name, value] : columns)
        row.columns.emplace_back(QLatin1String(name), value);
    return row;
}

// A customer's document with its paid sums; a null paid sum stands for no payments at all. The
// kind's name arrives under a column that differs between the cash and the bank card, so the
// caller names it. The row serves for returns as well.
TSalesRow request(double amount, const TJValue& paidCash, const TJValue& paidBank, const char* kindColumn)
{
    return baseRow({{"firm_id", TJValue(1)}, {"firm", TJValue(QStringLiteral("ООО Вендинг"))},
                    {"currency_id", TJValue(1)}, {"currency", TJValue(QStringLiteral("руб."))},
                    {"client_id", TJValue(2)}, {"client", TJValue(QStringLiteral("ООО \"Ромашка\""))},
                    {"contract_id", TJValue(1)}, {"contract", TJValue(QStringLiteral("Договор 1"))},
                    {kindColumn, TJValue(QStringLiteral("Оплата от покупателя"))},
                    {"cashFlowType_id", TJValue(6)}, {"cashFlowType", TJValue(QStringLiteral("Оплата"))},
                    {"amount", TJValue(amount)}, {"paid_cash_amount", paidCash}, {"paid_bank_amount", paidBank}});
}

} // namespace

// What a request still owes: its amount less the posted incomes naming it,
// the card itself left out of its own side.
TEST(MoneyBaseFill, ARequestProposesWhatIsStillUnpaid)
{
    struct Case {
        double paidCash, paidBank;
        std::optional<double> want;
    };
    // 1 000 - 300 - 200 = 500. Paid exactly, 1 000 - 1 000 = 0, and overpaid, 1 000 - 1 100 =
    // -100, both leave the field empty instead of proposing 0 or a negative sum.
    const Case cases[] = {{300, 200, 500.0}, {1000, 0, std::nullopt}, {700, 400, std::nullopt}, {0, 0, 1000.0}};
    for (const TMoneyCardKind kind : {TMoneyCardKind::CashIncome, TMoneyCardKind::BankIncome}) {
        const bool bank = kind == TMoneyCardKind::BankIncome;
        for (const Case& c : cases) {
            SCOPED_TRACE(QStringLiteral("%1 %2+%3").arg(bank).arg(c.paidCash).arg(c.paidBank).toStdString());
            MoneyCard card(kind);
            card.server.bases[QStringLiteral("from tbDocRequest Main")] =
                request(1000, TJValue(c.paidCash), TJValue(c.paidBank), bank ? "bankIncomeKind" : "cashIncomeKind");
            // This one write starts the whole fill: table 41 chooses the branch for requests, and
            // 9 is the document to read.
            card.set("base_docJourn_id", TJValue(QStringLiteral("41-9")));
            if (c.want)
                EXPECT_DOUBLE_EQ(card.num("contract_amount"), *c.want);
            else
                EXPECT_TRUE(card.isNull("contract_amount"));
            const char* kindField = bank ? "bankIncomeKind_id" : "cashIncomeKind_id";
            EXPECT_EQ(card.text(kindField), QStringLiteral("1"));
            EXPECT_EQ(card.text("client_id"), QStringLiteral("2"));
            EXPECT_EQ(card.text("contract_id"), QStringLiteral("1"));
            EXPECT_EQ(card.text("firm_id"), QStringLiteral("1"));
            EXPECT_EQ(card.text("contract_currency_id"), QStringLiteral("1"));
            EXPECT_EQ(card.text("cashFlowType_id"), QStringLiteral("6"));
            // The card's own side leaves the card out by its temporary id.
            const QString sql = card.server.statements.filter(QStringLiteral("from tbDocRequest Main")).value(0);
            // The spaces belong to the expected text, so a change in the layout of the SQL shows
            // up here as well.
            const QString own = bank ? QStringLiteral("from tbDocBankIncome          where id <> -3 and")
                                     : QStringLiteral("from tbDocCashIncome          where id <> -3 and");
            EXPECT_TRUE(sql.contains(own)) << sql.toStdString();
            // Exactly one exclusion: the id is that of this card, and in the other payments' table
            // the same number would belong to an unrelated document.
            EXPECT_EQ(sql.count(QStringLiteral("id <> ")), 1);
            EXPECT_TRUE(sql.contains(QStringLiteral("base_docJourn_id = '41-' || cast(Main.id as varchar(10))")));
        }
    }
}

TEST(MoneyBaseFill, OnlyEmptyFieldsAreFilledAndAReturnGivesItsKind)
{
    MoneyCard card(TMoneyCardKind::CashIncome);
    card.server.bases[QStringLiteral("from tbDocReturn Main")] =
        request(600, TJValue(), TJValue(), "cashIncomeKind");
    // Firm 2 and the settlement amount 10 differ from the base's 1 and 600, so it is plain whose
    // values remain. The kind 4 comes from the branch for returns; the row carries just its name.
    card.hold("firm_id", TJValue(2));
    card.hold("contract_amount", TJValue(10.0));
    card.set("base_docJourn_id", TJValue(QStringLiteral("42-1")));
    EXPECT_EQ(card.text("firm_id"), QStringLiteral("2"));
    EXPECT_DOUBLE_EQ(card.num("contract_amount"), 10.0);
    EXPECT_EQ(card.text("cashIncomeKind_id"), QStringLiteral("4"));
    EXPECT_EQ(card.text("client_id"), QStringLiteral("2"));

    // Another kind chosen first: the client is not copied.
    MoneyCard other(TMoneyCardKind::CashIncome);
    other.server.bases[QStringLiteral("from tbDocReturn Main")] = request(600, TJValue(), TJValue(), "cashIncomeKind");
    // With kind 2 already chosen the return's kind is not written, and the client, which goes
    // together with that kind, is left out too.
    other.hold("cashIncomeKind_id", TJValue(2));
    other.set("base_docJourn_id", TJValue(QStringLiteral("42-1")));
    EXPECT_EQ(other.text("cashIncomeKind_id"), QStringLiteral("2"));
    EXPECT_TRUE(other.isNull("client_id"));

    // A base of a table the card does not know fills nothing, and asks
    // nothing.
    MoneyCard unknown(TMoneyCardKind::BankIncome);
    // Table 40 is the service document, a base for the cash income but not for the bank one. The
    // empty log shows that the branch is decided before the server is asked.
    unknown.set("base_docJourn_id", TJValue(QStringLiteral("40-5")));
    EXPECT_TRUE(unknown.server.statements.isEmpty());
    EXPECT_TRUE(unknown.isNull("bankIncomeKind_id"));
}

TEST(MoneyBaseFill, AMachineCollectionFillsTheOperatorsIncome)
{
    MoneyCard card(TMoneyCardKind::CashIncome);
    // The payment side keeps its currency and rate, and the settlement side is emptied again: kind
    // 3, which the fill sets, takes the payment currency for it.
    card.atRates(1, 1);
    card.hold("contract_currency_id", TJValue());
    card.hold("contract_currencyRate", TJValue());
    card.server.bases[QStringLiteral("from tbDocVmService Main")] =
        baseRow({{"firm_id", TJValue(1)}, {"firm", TJValue(QStringLiteral("ООО Вендинг"))},
                 {"old_currency_id", TJValue(2)}, {"old_currency", TJValue(QStringLiteral("руб."))},
                 {"collected_stacker", TJValue(1800.0)}, {"collected_safe", TJValue(50.0)},
                 {"collected_changegiver", TJValue(150.0)}, {"collected_amount", TJValue(2000.0)},
                 {"cashIncomeKind", TJValue(QStringLiteral("Инкассация"))}, {"employee_id", TJValue(2)},
                 {"employee", TJValue(QStringLiteral("Иванов"))}, {"cashFlowType_id", TJValue(1)},
                 {"cashFlowType", TJValue(QStringLiteral("Инкассация"))}});
    // Banknotes are the stacker's 1 800. Coins are 200, which is the safe's 50 and the changer's
    // 150 and also the rest of 2 000. The settlement amount then follows the amount at equal
    // rates. The operator's name reaches receivedFrom through the rule on the employee field.
    card.set("base_docJourn_id", TJValue(QStringLiteral("40-2")));
    EXPECT_EQ(card.text("cashIncomeKind_id"), QStringLiteral("3"));
    EXPECT_EQ(card.text("employee_id"), QStringLiteral("2"));
    EXPECT_EQ(card.text("receivedFrom"), QStringLiteral("Иванов"));
    EXPECT_EQ(card.text("cashFlowType_id"), QStringLiteral("1"));
    EXPECT_DOUBLE_EQ(card.num("amount"), 2000.0);
    EXPECT_DOUBLE_EQ(card.num("amount_banknote"), 1800.0);
    EXPECT_DOUBLE_EQ(card.num("amount_coin"), 200.0);
    EXPECT_DOUBLE_EQ(card.num("contract_amount"), 2000.0);
}

// An expense's kinds 1, 3-6 map to the same income kinds; 7 and 8 have
// none, and the income's kind stays as it was.
TEST(MoneyBaseFill, AnExpenseOfAKindWithoutAnIncomeLeavesTheKind)
{
    MoneyCard card(TMoneyCardKind::CashIncome);
    // Held so that its loss can be seen: the base row has no client, and that emptiness is taken
    // over. Other fields filled from a base keep what the card had.
    card.hold("client_id", TJValue(9));
    card.server.bases[QStringLiteral("from tbDocCashExpense Main")] =
        baseRow({{"firm_id", TJValue(1)}, {"firm", TJValue(QStringLiteral("ООО Вендинг"))}, {"cash_id", TJValue(2)},
                 {"cash", TJValue(QStringLiteral("Касса инкассации"))}, {"cashIncomeKind_id", TJValue()},
                 {"cashIncomeKind", TJValue()}, {"employee_id", TJValue(3)},
                 {"employee", TJValue(QStringLiteral("Кузнецова"))}, {"contract_amount", TJValue(500.0)}});
    card.set("base_docJourn_id", TJValue(QStringLiteral("43-8")));
    EXPECT_TRUE(card.isNull("cashIncomeKind_id"));
    EXPECT_EQ(card.text("cash_id"), QStringLiteral("2"));
    EXPECT_TRUE(card.isNull("client_id")) << "the expense's payer replaces the card's, empty ones too";
    EXPECT_EQ(card.text("employee_id"), QStringLiteral("3"));
    EXPECT_DOUBLE_EQ(card.num("contract_amount"), 500.0);
    const QString sql = card.server.statements.filter(QStringLiteral("from tbDocCashExpense Main")).value(0);
    EXPECT_TRUE(sql.contains(QStringLiteral("case Main.cashExpenseKind_id  when 1 then 1  when 3 then 3  when 4 then 4 "
                                            " when 5 then 5  when 6 then 6 end ")))
        << sql.toStdString();
}

namespace {

// A money card's inspector: the firm's rows, the operation's, the payer's
// and the payment's.
class PayerInspector {
public:
    // Gives each payer field a value made from its own name, so a value that is lost or mixed up
    // while rows are hidden can be recognised later. The record is posted before the view is
    // attached.
    explicit PayerInspector(const QStringList& payerFields)
    {
        for (const QString& f : payerFields + QStringList{QStringLiteral("firm"), QStringLiteral("amount")})
            ds.addField(f, TFieldType::String, 50);
        ds.open();
        ds.append();
        for (const QString& f : payerFields)
            ds.fieldByName(f)->setAsString(f + QStringLiteral(" value"));
        ds.post();
        view.setDataSet(&ds);
        const int receiver = view.addCategoryRow(QStringLiteral("Получатель"));
        view.addRow(receiver, QStringLiteral("Организация"), QStringLiteral("firm"));
        // The categories are added as receiver, payer, payment. The id of each is kept, as rows
        // are addressed by id and not by position.
        payer = view.addCategoryRow(QStringLiteral("Плательщик"));
        for (const QString& f : payerFields)
            rows[f] = view.addRow(payer, f, f);
        payment = view.addCategoryRow(QStringLiteral("Платёж"));
        view.addRow(payment, QStringLiteral("Сумма"), QStringLiteral("amount"));
    }
    // The view lets go of the dataset before either of them is destroyed.
    ~PayerInspector() { view.setDataSet(nullptr); }

    // Goes through the payer category in the model's order, so comparing the result also checks
    // the order of the rows. A row's own visibility is asked, not the field's value.
    QStringList visiblePayerRows() const
    {
        QStringList out;
        for (const int id : view.inspectorModel()->rowsOf(payer))
            if (view.isRowVisible(id))
                out << view.inspectorModel()->row(id).fieldName;
        return out;
    }

    // Declared before the view, and therefore destroyed after it.
    TDataSet ds;
    TInspectorView view;
    int payer = -1, payment = -1;
    std::map<QString, int> rows;
};

} // namespace

TEST(MoneyPayerRows, EachKindShowsItsPayerRowsAndHidesTheRest)
{
    // An empty want means that the whole payer category must be gone, not merely its rows.
    struct Case {
        bool bank;
        int kind;
        QStringList want;
    };
    const QStringList clientContract{QStringLiteral("client"), QStringLiteral("contract")};
    const QStringList bankPayer{QStringLiteral("client"), QStringLiteral("from_bankAccount"), QStringLiteral("contract")};
    // Kind 0 stands for no kind chosen. Cash kinds 2 and 6 and bank kind 3 have no payer on the
    // card at all.
    const Case cases[] = {
        {false, 1, clientContract}, {false, 4, clientContract}, {false, 3, {QStringLiteral("employee")}},
        {false, 5, {QStringLiteral("bankAccount")}}, {false, 2, {}}, {false, 6, {}}, {false, 0, {}},
        {true, 1, bankPayer}, {true, 2, bankPayer}, {true, 4, bankPayer}, {true, 3, {}}, {true, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.bank ? "bank kind " : "cash kind ") + std::to_string(c.kind));
        const QStringList fields =
            c.bank ? TBankIncomeInterfaces::payerFields() : TCashIncomeInterfaces::payerFields();
        const QStringList shown =
            c.bank ? TBankIncomeInterfaces::payerRowsOfKind(c.kind) : TCashIncomeInterfaces::payerRowsOfKind(c.kind);
        PayerInspector inspector(fields);
        // Another kind shown before leaves nothing behind.
        ShowMoneyPayerRows(inspector.view, QStringLiteral("Плательщик"), QStringLiteral("Платёж"), fields, fields);
        // The call before this one showed every payer field, so here the rows that do not belong
        // to the kind really have to be hidden; on a fresh inspector a function that hides nothing
        // could not be told from a working one in all cases.
        ShowMoneyPayerRows(inspector.view, QStringLiteral("Плательщик"), QStringLiteral("Платёж"), fields, shown);
        EXPECT_EQ(inspector.visiblePayerRows(), c.want);
        // An empty category would leave a bare heading, so the category's visibility follows from
        // whether any row is wanted.
        EXPECT_EQ(inspector.view.isRowVisible(inspector.payer), !c.want.isEmpty());
        // The payer category stands right before the payment.
        const auto& top = inspector.view.inspectorModel()->rowsOf(-1);
        const auto at = std::find(top.begin(), top.end(), inspector.payer);
        ASSERT_NE(at, top.end());
        ASSERT_NE(at + 1, top.end());
        EXPECT_EQ(*(at + 1), inspector.payment);
        // Hidden rows keep their values.
        for (const QString& f : fields)
            EXPECT_EQ(inspector.ds.fieldByName(f)->asString(), f + QStringLiteral(" value"));
    }
}

// ---- Money paid out.

namespace {

// The supplier's counterpart of the request row: another client, contract and cash flow type, so
// that values taken from the wrong kind of document would show.
TSalesRow owedRow(double amount, const TJValue& paidCash, const TJValue& paidBank, const char* kindColumn)
{
    return baseRow({{"firm_id", TJValue(1)}, {"firm", TJValue(QStringLiteral("ООО Вендинг"))},
                    {"currency_id", TJValue(1)}, {"currency", TJValue(QStringLiteral("руб."))},
                    {"client_id", TJValue(5)}, {"client", TJValue(QStringLiteral("ООО \"Оптторг\""))},
                    {"contract_id", TJValue(22)}, {"contract", TJValue(QStringLiteral("Договор поставки"))},
                    {kindColumn, TJValue(QStringLiteral("Оплата поставщику"))}, {"cashFlowType_id", TJValue(5)},
                    {"cashFlowType", TJValue(QStringLiteral("Оплата поставщику"))}, {"amount", TJValue(amount)},
                    {"paid_cash_amount", paidCash}, {"paid_bank_amount", paidBank}});
}

} // namespace

// The desk or account chosen before the base document: the settlement rate
// that comes with the base does not leave a 0 where the base proposes what
// is still unpaid.
TEST(MoneyRules, TheExpenseCardsKeepAnEmptySettlementAmountForTheirBase)
{
    for (const TMoneyCardKind kind : {TMoneyCardKind::CashExpense, TMoneyCardKind::BankExpense}) {
        const bool bank = kind == TMoneyCardKind::BankExpense;
        MoneyCard card(kind);
        // The same entry answers for desk 1 and for account 1, so both cards can share the steps.
        card.server.deskCurrency[1] = 1;
        card.server.rates[1] = 1;
        // The firm is held beforehand. If the base had to fill it, the change of firm would clear
        // the desk or account that was chosen first.
        card.hold("firm_id", TJValue(1));
        card.set(bank ? "bankAccount_id" : "cash_id", TJValue(1));
        // On the bank income this write puts a 0 into the settlement amount. Here it must stay
        // empty, because a base fills empty fields and a 0 would block its proposal.
        card.set("ndsRate_id", TJValue(1));
        EXPECT_TRUE(card.isNull("contract_amount"));
        card.server.bases[QStringLiteral("from tbDocEntrance Main")] =
            owedRow(1000, TJValue(300.0), TJValue(200.0), bank ? "bankExpenseKind" : "cashExpenseKind");
        card.set("base_docJourn_id", TJValue(QStringLiteral("44-6")));
        // 1 000 - 300 - 200 = 500 is proposed as the settlement amount and, at the rate 1 on both
        // sides, becomes the amount as well.
        EXPECT_DOUBLE_EQ(card.num("contract_amount"), 500);
        EXPECT_DOUBLE_EQ(card.num("amount"), 500);
        // A settlement amount typed in sets the amount, and so back.
        card.set("contract_amount", TJValue(10.0));
        EXPECT_DOUBLE_EQ(card.num("amount"), 10.0);
        card.set("amount", TJValue(20.0));
        EXPECT_DOUBLE_EQ(card.num("contract_amount"), 20.0);
    }
}

TEST(MoneyRules, WhatTheExpenseCardsKindsAndClientsClear)
{
    // The cash expense: kinds 3 and 6 take the payment currency; the kind
    // keeps the recipient's fields.
    MoneyCard cash(TMoneyCardKind::CashExpense);
    cash.hold("currency_id", TJValue(1));
    cash.hold("currency", TJValue(QStringLiteral("руб.")));
    cash.hold("to_cash_id", TJValue(2));
    // Kind 8 keeps the receiving desk that was already chosen and leaves the settlement currency
    // empty, so the currency seen after kind 3 comes from that write.
    cash.set("cashExpenseKind_id", TJValue(8));
    EXPECT_TRUE(cash.isNull("contract_currency_id"));
    EXPECT_EQ(cash.text("to_cash_id"), QStringLiteral("2"));
    cash.set("cashExpenseKind_id", TJValue(3));
    EXPECT_EQ(cash.text("contract_currency_id"), QStringLiteral("1"));
    EXPECT_EQ(cash.payerRowCalls, 2);

    // The outgoing payment: a write of the kind clears the recipient's
    // account; another client clears his contract and account, the same
    // client nothing.
    MoneyCard bank(TMoneyCardKind::BankExpense);
    // The old kind and the account are held, then the kind is changed. The account's id and its
    // shown name must go together, or the card would display an account it no longer has.
    bank.hold("bankExpenseKind_id", TJValue(2));
    bank.hold("to_bankAccount_id", TJValue(4));
    bank.hold("to_bankAccount", TJValue(QStringLiteral("Счёт")));
    bank.set("bankExpenseKind_id", TJValue(3));
    EXPECT_TRUE(bank.isNull("to_bankAccount_id"));
    EXPECT_TRUE(bank.isNull("to_bankAccount"));
    EXPECT_EQ(bank.payerRowCalls, 1);
    // The account was cleared by the step before, so it is filled anew. Writing the same client 5
    // must leave it alone; the following write of client 2 must not.
    bank.hold("client_id", TJValue(5));
    bank.hold("to_bankAccount_id", TJValue(4));
    bank.hold("contract_id", TJValue(22));
    bank.set("client_id", TJValue(5));
    EXPECT_EQ(bank.text("to_bankAccount_id"), QStringLiteral("4"));
    bank.set("client_id", TJValue(2));
    EXPECT_TRUE(bank.isNull("to_bankAccount_id"));
    EXPECT_TRUE(bank.isNull("contract_id"));
    // Another firm clears the paying account and the contract.
    bank.hold("firm_id", TJValue(1));
    bank.hold("bankAccount_id", TJValue(1));
    bank.hold("contract_id", TJValue(4));
    // The client is not touched here, so the loss of the contract comes from the firm alone.
    bank.set("firm_id", TJValue(2));
    EXPECT_TRUE(bank.isNull("bankAccount_id"));
    EXPECT_TRUE(bank.isNull("contract_id"));
}


// What a receipt, an order or a customer's return still asks to be paid:
// its amount less the posted expenses naming it (for an order, also those
// naming its receipts), the card itself left out of its own side.
TEST(MoneyBaseFill, AnExpenseProposesWhatIsStillUnpaid)
{
    // The kinds differ between the cards for one and the same base: paying a supplier is 4 in cash
    // and 2 by bank, while a refund is 1 on both.
    struct Case {
        const char* what;
        const char* from;
        int table;
        double paidCash, paidBank;
        std::optional<double> want;
        int cashKind, bankKind;
    };
    // The sums are 1 000 - 300 - 200 = 500, 1 000 - 400 - 100 = 500 for the order, and 1 000 - 300
    // = 700 for the return. Paid off gives 0 and overpaid 1 000 - 1 200 = -200; both leave the
    // field empty.
    const Case cases[] = {
        {"receipt paid 300 + 200", "from tbDocEntrance Main", kEntranceTable, 300, 200, 500.0, 4, 2},
        {"receipt paid off", "from tbDocEntrance Main", kEntranceTable, 1000, 0, std::nullopt, 4, 2},
        {"receipt overpaid", "from tbDocEntrance Main", kEntranceTable, 800, 400, std::nullopt, 4, 2},
        {"operator's receipt unpaid", "from tbDocEmplEntrance Main", kEmplEntranceTable, 0, 0, 1000.0, 4, 2},
        {"order: 400 on its receipt, 100 on itself", "from tbDocOrder Main", kOrderTable, 400, 100, 500.0, 4, 2},
        {"return refunded 300", "from tbDocSaleReturn Main", kSaleReturnTable, 300, 0, 700.0, 1, 1},
        {"return refunded whole", "from tbDocSaleReturn Main", kSaleReturnTable, 600, 400, std::nullopt, 1, 1},
    };
    for (const bool bank : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE((bank ? "bank: " : "cash: ") + std::string(c.what));
            MoneyCard card(bank ? TMoneyCardKind::BankExpense : TMoneyCardKind::CashExpense);
            // The paid sums are given ready-made, so these cases test the subtraction. Which
            // payments go into them is decided by the SQL, whose text is checked at the end.
            card.server.bases[QString::fromLatin1(c.from)] = owedRow(
                1000, TJValue(c.paidCash), TJValue(c.paidBank), bank ? "bankExpenseKind" : "cashExpenseKind");
            card.set("base_docJourn_id", TJValue(QStringLiteral("%1-9").arg(c.table)));
            if (c.want)
                EXPECT_DOUBLE_EQ(card.num("contract_amount"), *c.want);
            else
                EXPECT_TRUE(card.isNull("contract_amount"));
            const char* kindField = bank ? "bankExpenseKind_id" : "cashExpenseKind_id";
            EXPECT_EQ(card.text(kindField), QString::number(bank ? c.bankKind : c.cashKind));
            EXPECT_EQ(card.text("client_id"), QStringLiteral("5"));
            EXPECT_EQ(card.text("contract_id"), QStringLiteral("22"));
            EXPECT_EQ(card.text("contract_currency_id"), QStringLiteral("1"));
            EXPECT_EQ(card.text("cashFlowType_id"), QStringLiteral("5"));
            // The card is left out of its own table's side only.
            const QString sql = card.server.statements.filter(QString::fromLatin1(c.from)).value(0);
            // The exclusion must occur once, and the search below shows that it stands in the
            // card's own table: it has to follow that table's name within 300 characters. The
            // position is asserted first, since a missing name gives -1.
            EXPECT_EQ(sql.count(QStringLiteral("id <> -3 and")), 1) << sql.toStdString();
            const QString own = bank ? QStringLiteral("from tbDocBankExpense") : QStringLiteral("from tbDocCashExpense");
            const qsizetype at = sql.indexOf(own);
            ASSERT_GE(at, 0);
            EXPECT_TRUE(sql.mid(at, 300).contains(QStringLiteral("id <> -3 and"))) << sql.toStdString();
            // An order is paid through two links: payments that name the order itself, table 50,
            // and payments that name one of its receipts, table 44. The join on docOrder_id brings
            // in the second sort, without which a receipt already paid would be proposed again.
            if (c.table == kOrderTable) {
                EXPECT_TRUE(sql.contains(QStringLiteral("left join tbDocEntrance E on E.docOrder_id = Main.id and "
                                                        "M.base_docJourn_id = '44-' || cast(E.id as varChar(15))")))
                    << sql.toStdString();
                EXPECT_TRUE(sql.contains(QStringLiteral("M.base_docJourn_id = '50-' || cast(Main.id as varchar(10))")));
            } else {
                EXPECT_TRUE(sql.contains(QStringLiteral("base_docJourn_id = '%1-' || cast(Main.id as varchar(10))")
                                             .arg(c.table)));
            }
        }
    }
}

// The receipt by an operator: the cash card reads only what it shares with a
// supplier's receipt; the bank card reads it whole.
TEST(MoneyBaseFill, AnOperatorsReceiptIsReadByItsSharedColumnsOnTheCashCard)
{
    // The start of the statement is compared, so the column list must come first and in this
    // order.
    MoneyCard cash(TMoneyCardKind::CashExpense);
    cash.server.bases[QStringLiteral("from tbDocEmplEntrance Main")] =
        owedRow(100, TJValue(), TJValue(), "cashExpenseKind");
    cash.set("base_docJourn_id", TJValue(QStringLiteral("45-1")));
    EXPECT_TRUE(cash.server.statements.value(0).startsWith(
        QStringLiteral("select Main.firm_id, Main.currency_id, Main.client_id, Main.contract_id, Main.amount, ")));
    // The same base and the same row on the other card; the two statements differ in whether they
    // name the columns or take them all.
    MoneyCard bank(TMoneyCardKind::BankExpense);
    bank.server.bases[QStringLiteral("from tbDocEmplEntrance Main")] =
        owedRow(100, TJValue(), TJValue(), "bankExpenseKind");
    bank.set("base_docJourn_id", TJValue(QStringLiteral("45-1")));
    EXPECT_TRUE(bank.server.statements.value(0).startsWith(QStringLiteral("select Main.*, ")));
}

// The opposite income order: its desk, amount and mapped kind when empty,
// its payer always.
TEST(MoneyBaseFill, AnIncomeOrderGivesTheExpenseItsSideAndTheMappedKind)
{
    MoneyCard card(TMoneyCardKind::CashExpense);
    // Client 9 and desk 1 are both held, and the base differs from each. The client must go, as
    // the payer is replaced as a whole, while the desk stays, as it is filled only when empty.
    card.hold("client_id", TJValue(9));
    card.hold("firm_id", TJValue(1));
    card.hold("cash_id", TJValue(1));
    card.server.bases[QStringLiteral("from tbDocCashIncome Main")] =
        baseRow({{"firm_id", TJValue(1)}, {"cash_id", TJValue(2)}, {"cash", TJValue(QStringLiteral("Касса инкассации"))},
                 {"cashExpenseKind_id", TJValue(3)}, {"cashExpenseKind", TJValue(QStringLiteral("Подотчёт"))},
                 {"employee_id", TJValue(3)}, {"employee", TJValue(QStringLiteral("Кузнецова"))},
                 {"contract_amount", TJValue(250.0)}, {"cashFlowType_id", TJValue(1)}});
    // Table 47 is the cash income. Its row has no client and names employee 3, so the expense ends
    // with the employee as its one recipient.
    card.set("base_docJourn_id", TJValue(QStringLiteral("47-8")));
    EXPECT_EQ(card.text("cash_id"), QStringLiteral("1")) << "the card's desk stays";
    EXPECT_EQ(card.text("cashExpenseKind_id"), QStringLiteral("3"));
    EXPECT_TRUE(card.isNull("client_id"));
    EXPECT_EQ(card.text("employee_id"), QStringLiteral("3"));
    EXPECT_DOUBLE_EQ(card.num("contract_amount"), 250.0);
    // The opposite mapping to the one tested for incomes, again read from the text: kinds 1 and 3
    // to 6 go over unchanged, and any other income kind gives no expense kind.
    const QString sql = card.server.statements.filter(QStringLiteral("from tbDocCashIncome Main")).value(0);
    EXPECT_TRUE(sql.contains(QStringLiteral("CashExpenseKind.id = case Main.cashIncomeKind_id  when 1 then 1  when 3 "
                                            "then 3  when 4 then 4  when 5 then 5  when 6 then 6 end ")))
        << sql.toStdString();
    // The bank card has no such branch.
    MoneyCard bank(TMoneyCardKind::BankExpense);
    // No base row is registered for this card, so a statement would fail the test at once; the
    // empty log states the same directly.
    bank.set("base_docJourn_id", TJValue(QStringLiteral("47-8")));
    EXPECT_TRUE(bank.server.statements.isEmpty());
}

namespace {

// One employee's line of an accrual. delta_amount is what he is still owed in the payment
// currency's terms of the statement, and the kind's name is given for both cards at once.
TSalesRow salaryLine(int employee, double delta)
{
    return baseRow({{"firm_id", TJValue(1)}, {"firm", TJValue(QStringLiteral("ООО Вендинг"))},
                    {"currency_id", TJValue(1)}, {"currency", TJValue(QStringLiteral("руб."))},
                    {"employee_id", TJValue(employee)}, {"employee", TJValue(QStringLiteral("Сотрудник %1").arg(employee))},
                    {"cashExpenseKind", TJValue(QStringLiteral("Зарплата"))},
                    {"bankExpenseKind", TJValue(QStringLiteral("Зарплата"))}, {"cashFlowType_id", TJValue(10)},
                    {"cashFlowType", TJValue(QStringLiteral("Выплаты сотрудникам"))}, {"delta_amount", TJValue(delta)}});
}

} // namespace

// A salary accrual pays the card's employee what he is owed; the lone line of
// another employee is not his.
TEST(MoneyBaseFill, ASalaryPaysTheCardsEmployeeOnly)
{
    // filled is kept apart from want, because a line can be found and still propose nothing when
    // its balance is 0.
    struct Case {
        const char* what;
        std::vector<std::pair<int, double>> lines;
        int cardEmployee; // 0: none
        std::optional<double> want;   // contract_amount
        bool filled;                  // kind and the rest filled
        int wantEmployee;
    };
    // The rate is 3, so a balance of 900 becomes 900 / 3 = 300 and 600 becomes 200. A lone line is
    // taken when the card names nobody. With two lines and nobody named there is no telling whom
    // to pay, and a card that names employee 8 does not take the line of employee 7.
    const Case cases[] = {
        {"one line, nobody on the card", {{7, 900}}, 0, 300.0, true, 7},
        {"one line, its employee on the card", {{7, 900}}, 7, 300.0, true, 7},
        {"one line of another employee", {{7, 900}}, 8, std::nullopt, false, 8},
        {"two lines with the card's", {{7, 900}, {8, 600}}, 8, 200.0, true, 8},
        {"two lines, nobody on the card", {{7, 900}, {8, 600}}, 0, std::nullopt, false, 0},
        {"a balance of 0 is not paid", {{7, 0}}, 0, std::nullopt, true, 7},
    };
    for (const bool bank : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE((bank ? "bank: " : "cash: ") + std::string(c.what));
            MoneyCard card(bank ? TMoneyCardKind::BankExpense : TMoneyCardKind::CashExpense);
            // A rate other than 1, so that a balance written without its conversion would be
            // noticed.
            card.server.rates[1] = 3;
            std::vector<TSalesRow> rows;
            for (const auto& [employee, delta] : c.lines)
                rows.push_back(salaryLine(employee, delta));
            card.server.lines[QStringLiteral("from tbDocSalaryDetail Main")] = rows;
            if (c.cardEmployee)
                card.hold("employee_id", TJValue(c.cardEmployee));
            card.set("base_docJourn_id", TJValue(QStringLiteral("48-3")));
            // Checked in every case, also where no line fits: the firm is written before the
            // employee is looked for, and the rest after.
            EXPECT_EQ(card.text("firm_id"), QStringLiteral("1")) << "the firm comes first";
            // The amount comes out of a division, so it is compared with a small tolerance and not
            // bit by bit.
            if (c.want)
                EXPECT_NEAR(card.num("contract_amount"), *c.want, 1e-9);
            else
                EXPECT_TRUE(card.isNull("contract_amount"));
            const char* kindField = bank ? "bankExpenseKind_id" : "cashExpenseKind_id";
            if (c.filled) {
                EXPECT_EQ(card.text(kindField), QString::number(bank ? 5 : 7));
                EXPECT_EQ(card.text("contract_currency_id"), QStringLiteral("1"));
                EXPECT_EQ(card.text("cashFlowType_id"), QStringLiteral("10"));
            } else {
                EXPECT_TRUE(card.isNull(kindField));
                EXPECT_TRUE(card.isNull("contract_currency_id"));
            }
            // An employee already on the card stays there even when no line is his; the fill does
            // not swap him for the one in the accrual.
            if (c.wantEmployee)
                EXPECT_EQ(card.text("employee_id"), QString::number(c.wantEmployee));
            else
                EXPECT_TRUE(card.isNull("employee_id"));
        }
    }
    // The statement reads the employees' balances in the salary register.
    MoneyCard card(TMoneyCardKind::CashExpense);
    // The line's numbers do not matter here, as the statement alone is read. The 3 at its end is
    // the document id taken from the link "48-3".
    card.server.lines[QStringLiteral("from tbDocSalaryDetail Main")] = {salaryLine(7, 1)};
    card.set("base_docJourn_id", TJValue(QStringLiteral("48-3")));
    const QString sql = card.server.statements.value(0);
    EXPECT_TRUE(sql.contains(QStringLiteral("from tbRegSalary          where employee_id = Main.employee_id")));
    EXPECT_TRUE(sql.contains(QStringLiteral("CashExpenseKind.id = 7 ")));
    EXPECT_TRUE(sql.endsWith(QStringLiteral("where DocSalary.id = 3")));
}

namespace {

// A landlord's line. The contract is passed as a value so that it can be null, which is a case of
// its own in the search.
TSalesRow rentLine(int client, const TJValue& contract, double delta)
{
    return baseRow({{"firm_id", TJValue(1)}, {"firm", TJValue(QStringLiteral("ООО Вендинг"))},
                    {"currency_id", TJValue(1)}, {"currency", TJValue(QStringLiteral("руб."))},
                    {"client_id", TJValue(client)}, {"client", TJValue(QStringLiteral("Арендодатель %1").arg(client))},
                    {"contract_id", contract}, {"contract", TJValue()},
                    {"cashExpenseKind", TJValue(QStringLiteral("Оплата поставщику"))},
                    {"bankExpenseKind", TJValue(QStringLiteral("Оплата поставщику"))}, {"cashFlowType_id", TJValue(5)},
                    {"cashFlowType", TJValue(QStringLiteral("Аренда"))}, {"delta_amount", TJValue(delta)}});
}

} // namespace

// A rent accrual pays one landlord and contract: the lone one, or the one of
// the card's client and contract, an empty contract matching an empty one.
TEST(MoneyBaseFill, ARentPaysTheLandlordAndContractOfTheCard)
{
    struct Case {
        const char* what;
        int cardClient;
        std::optional<int> cardContract;
        std::optional<double> want;
    };
    // Landlord 5 has two lines, one with contract 22 and one without a contract, so the client
    // alone is not enough to choose between them.
    const auto lines = [] {
        return std::vector<TSalesRow>{rentLine(5, TJValue(22), 1000), rentLine(5, TJValue(), 400),
                                      rentLine(6, TJValue(30), 250)};
    };
    // At the rate 1 the amounts are the lines' own. Client 5 without a contract takes the 400 line
    // and not the first one found for him. Contract 31 fits no line, and three lines with nobody
    // on the card leave nothing to choose by; in both cases nothing is proposed.
    const Case cases[] = {
        {"client and contract", 5, 22, 1000.0},
        {"no contract located by no contract", 5, std::nullopt, 400.0},
        {"another landlord", 6, 30, 250.0},
        {"a contract of nobody's line", 5, 31, std::nullopt},
        {"nobody on the card", 0, std::nullopt, std::nullopt},
    };
    for (const bool bank : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE((bank ? "bank: " : "cash: ") + std::string(c.what));
            MoneyCard card(bank ? TMoneyCardKind::BankExpense : TMoneyCardKind::CashExpense);
            card.server.rates[1] = 1;
            // The rent is read from a grouped subselect, so the key is the beginning of that
            // subselect and not a table name.
            card.server.lines[QStringLiteral("from (select docRent_id")] = lines();
            // The firm chosen first: a firm filled by the base clears the
            // contract before the landlord is looked for.
            card.hold("firm_id", TJValue(1));
            if (c.cardClient)
                card.hold("client_id", TJValue(c.cardClient));
            if (c.cardContract)
                card.hold("contract_id", TJValue(*c.cardContract));
            card.set("base_docJourn_id", TJValue(QStringLiteral("49-2")));
            EXPECT_EQ(card.text("firm_id"), QStringLiteral("1"));
            const char* kindField = bank ? "bankExpenseKind_id" : "cashExpenseKind_id";
            if (c.want) {
                EXPECT_DOUBLE_EQ(card.num("contract_amount"), *c.want);
                EXPECT_EQ(card.text(kindField), QString::number(bank ? 2 : 4));
            } else {
                // No line was found, so kind and amount both stay empty and the user can still
                // choose the landlord.
                EXPECT_TRUE(card.isNull("contract_amount"));
                EXPECT_TRUE(card.isNull(kindField)) << "the event ended after the firm";
            }
        }
    }
    // A lone landlord is paid whoever the card names; the statement owes
    // the fixed rent and its percent, and drops landlords owed nothing.
    MoneyCard lone(TMoneyCardKind::CashExpense);
    lone.server.rates[1] = 1;
    // A single line without a contract on an empty card: the landlord is filled in from it and the
    // contract stays empty.
    lone.server.lines[QStringLiteral("from (select docRent_id")] = {rentLine(6, TJValue(), 250)};
    lone.set("base_docJourn_id", TJValue(QStringLiteral("49-2")));
    EXPECT_EQ(lone.text("client_id"), QStringLiteral("6"));
    EXPECT_TRUE(lone.isNull("contract_id"));
    EXPECT_DOUBLE_EQ(lone.num("contract_amount"), 250);
    const QString sql = lone.server.statements.value(0);
    EXPECT_TRUE(sql.contains(QStringLiteral("sum(coalesce(amount, 0) + coalesce(amount_percent, 0)) as amount")))
        << sql.toStdString();
    EXPECT_TRUE(sql.contains(QStringLiteral("having sum(coalesce(amount, 0) + coalesce(amount_percent, 0)) > 0")));
    EXPECT_TRUE(sql.contains(QStringLiteral("where docRent_id = 2 and client_id is not null")));
    // Payments are matched to a line by the accrual's link, the landlord and the contract.
    // coalesce turns an absent contract into 0 on both sides, as null does not equal null in SQL
    // and payments without a contract would otherwise not be counted.
    EXPECT_TRUE(sql.contains(QStringLiteral("base_docJourn_id = '49-' || Main.docRent_id and client_id = "
                                            "Main.client_id and coalesce(contract_id,0) = coalesce(Main.contract_id,0)")));
}

TEST(MoneyPayerRows, EachExpenseKindShowsItsRecipientRows)
{
    struct Case {
        bool bank;
        int kind;
        QStringList want;
    };
    const QStringList clientContract{QStringLiteral("client"), QStringLiteral("contract")};
    const QStringList employee{QStringLiteral("employee")};
    const QStringList bankClient{QStringLiteral("client"), QStringLiteral("to_bankAccount"), QStringLiteral("contract")};
    // The numbers without a kind of their own, cash 2 and 9 and bank 6, are listed along with 0 to
    // show that they hide the whole category. Bank kind 3 shows an account without a client.
    const Case cases[] = {
        {false, 1, clientContract}, {false, 4, clientContract}, {false, 3, employee}, {false, 6, employee},
        {false, 7, employee}, {false, 5, {QStringLiteral("bankAccount")}}, {false, 8, {QStringLiteral("to_cash")}},
        {false, 2, {}}, {false, 0, {}}, {false, 9, {}},
        {true, 1, bankClient}, {true, 2, bankClient}, {true, 4, bankClient}, {true, 3, {QStringLiteral("to_bankAccount")}},
        {true, 5, employee}, {true, 0, {}}, {true, 6, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((c.bank ? "bank kind " : "cash kind ") + std::to_string(c.kind));
        const QStringList fields =
            c.bank ? TBankExpenseInterfaces::payerFields() : TCashExpenseInterfaces::payerFields();
        const QStringList shown =
            c.bank ? TBankExpenseInterfaces::payerRowsOfKind(c.kind) : TCashExpenseInterfaces::payerRowsOfKind(c.kind);
        PayerInspector inspector(fields);
        ShowMoneyPayerRows(inspector.view, QStringLiteral("Плательщик"), QStringLiteral("Платёж"), fields, fields);
        // As with the incomes, all rows are shown first, so the second call has something to hide.
        ShowMoneyPayerRows(inspector.view, QStringLiteral("Плательщик"), QStringLiteral("Платёж"), fields, shown);
        EXPECT_EQ(inspector.visiblePayerRows(), c.want);
        EXPECT_EQ(inspector.view.isRowVisible(inspector.payer), !c.want.isEmpty());
    }
    // The recipient's account is one of the firm's own for kind 3 only.
    for (int kind = 0; kind <= 6; ++kind)
        EXPECT_EQ(TBankExpenseInterfaces::recipientAccountChooser(kind),
                  kind == 3 ? QStringLiteral("fiOrgBankAccount") : QStringLiteral("fiBankAccount"))
            << kind;
    // The condition has two halves. The account must be in the card's currency, unless none is
    // chosen yet. It must also belong to the right side: the card's firm for kind 3, the client
    // for kinds 1, 2 and 4. For any other kind neither branch holds, and no account is offered.
    EXPECT_EQ(TBankExpenseInterfaces::recipientAccountSpec(),
              QStringLiteral("Main.to_bankAccount_id tbBankAccount{(Main.currency_id = @currency_id or @currency_id is "
                             "null) AND ((@bankExpenseKind_id = 3 and Main.firm_id = @firm_id) or  (@bankExpenseKind_id "
                             "in (1, 2, 4) and Main.client_id = @client_id))} id name"));
}
