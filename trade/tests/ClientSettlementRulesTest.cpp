// The settlement documents' line rules over memory tables and a stand-in
// server: the inventory's difference, its two fills from the register, the
// rate recalculation and the client, contract and currency rules.

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "testsupport/SuiteLabels.h"
#include "trade/money/ClientSettlementRules.h"
#include "trade/sales/SaleLineRules.h"

#include <QDateTime>
#include <QStringList>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

// Calls the line rules directly on in-memory tables, with no form and no database. A test builds a
// table with makeSettlementLines, adds lines, runs the rule and reads the fields back, mostly
// through settlementAmount. Null and 0 mean different things throughout, so the helpers carry an
// absent value as an empty optional on the way in and on the way out. The rules that react to a
// changed field also need a header with a date and a source of query answers, which the
// ClientLineRules fixture supplies.
ZX_SUITE_LABELS(ClientInvDifference, "unit");
ZX_SUITE_LABELS(ClientInvFill, "unit");
ZX_SUITE_LABELS(ClientLineRates, "unit");
ZX_SUITE_LABELS(ClientLineRules, "unit");

using namespace zx;

namespace {

QString sf(const char* name) { return QLatin1String(name); }

// Ids and names come in pairs, such as contract_id and contract, because the rules fill or empty
// both together. The fields are defined before the table is opened.
void makeSettlementLines(TJTable& lines)
{
    lines.addField(sf("id"), TFieldType::Integer);
    for (const char* name : {"client_id", "contract_id", "currency_id"})
        lines.addField(sf(name), TFieldType::Integer);
    for (const char* name : {"client", "contract", "currency"})
        lines.addField(sf(name), TFieldType::String, 100);
    for (const char* name : {"currencyRate", "reg_amount", "real_amount", "amount_in", "amount_out"})
        lines.addField(sf(name), TFieldType::Float);
    lines.open();
}

// Gives an empty optional for a null field, so that a check can tell "empty" from 0. It also reads
// the id columns, where contract 4 comes back as 4.0 and still compares equal to 4.
std::optional<double> settlementAmount(const TDataSet& t, const char* name)
{
    const TField* f = t.fieldByName(sf(name));
    return f->isNull() ? std::nullopt : std::optional<double>(f->asFloat());
}

// An absent value becomes an empty TJValue, which setSettlement then writes as a cleared field and
// not as 0.
TJValue optAmount(std::optional<double> v) { return v ? TJValue(*v) : TJValue(); }
TJValue optSettlementId(std::optional<int> v) { return v ? TJValue(*v) : TJValue(); }

// Neither opens the edit nor posts it. The caller brackets a group of these calls with append or
// edit and, where the line is to be stored, post.
void setSettlement(TDataSet& t, const char* name, const TJValue& v)
{
    if (v.isNull())
        t.fieldByName(sf(name))->clear();
    else
        t.fieldByName(sf(name))->setValue(v);
}

// A line as a user would type it. Whatever is absent here is stored as null; only the client is
// required.
struct TSettlementLine {
    int client;
    std::optional<int> contract;
    std::optional<int> currency;
    std::optional<double> reg, real;
};

// Leaves the names, the rate and both difference columns unset, so a value found there later was
// written by the rule or by the test itself.
void addSettlementLine(TJTable& lines, const TSettlementLine& l)
{
    lines.append();
    setSettlement(lines, "client_id", TJValue(l.client));
    setSettlement(lines, "contract_id", optSettlementId(l.contract));
    setSettlement(lines, "currency_id", optSettlementId(l.currency));
    setSettlement(lines, "reg_amount", optAmount(l.reg));
    setSettlement(lines, "real_amount", optAmount(l.real));
    lines.post();
}

// The register's balances as the inventory's statement returns them.
struct TSettlementBalance {
    int client;
    // Only the contract can be absent in a balance, and its name then stays null too.
    std::optional<int> contract;
    int currency;
    double rate;
    double amount;
};

void makeSettlementBalances(TJTable& b, const std::vector<TSettlementBalance>& rows)
{
    b.addField(sf("id"), TFieldType::Integer);
    for (const char* name : {"client_id", "contract_id", "currency_id"})
        b.addField(sf(name), TFieldType::Integer);
    for (const char* name : {"client", "contract", "currency"})
        b.addField(sf(name), TFieldType::String, 100);
    b.addField(sf("currencyRate"), TFieldType::Float);
    b.addField(sf("amount"), TFieldType::Float);
    b.open();
    for (const TSettlementBalance& r : rows) {
        b.append();
        setSettlement(b, "client_id", TJValue(r.client));
        // Names are made from the ids, client 2 becoming "К2" and contract 4 "Д4", so a test can
        // tell which balance a line took its name from.
        setSettlement(b, "client", TJValue(QStringLiteral("К%1").arg(r.client)));
        setSettlement(b, "contract_id", optSettlementId(r.contract));
        setSettlement(b, "contract", r.contract ? TJValue(QStringLiteral("Д%1").arg(*r.contract)) : TJValue());
        setSettlement(b, "currency_id", TJValue(r.currency));
        setSettlement(b, "currency", TJValue(QStringLiteral("В%1").arg(r.currency)));
        setSettlement(b, "currencyRate", TJValue(r.rate));
        setSettlement(b, "amount", TJValue(r.amount));
        b.post();
    }
}

// Searches by all three parts of the key, with an absent contract passed as null so that it finds
// the line whose contract is empty. When the line is found it becomes the current one, and the
// checks that follow read from it.
bool locateSettlementLine(TJTable& lines, int client, std::optional<int> contract, int currency)
{
    return lines.locate(sf("client_id;contract_id;currency_id"), {TJValue(client), optSettlementId(contract), TJValue(currency)});
}

} // namespace

// ---- The difference saved with a line

TEST(ClientInvDifference, TheRealDebtAboveOrBelowTheRegistersFillsOneSideAndEqualOnesNeither)
{
    struct Case {
        std::optional<double> reg, real;
        std::optional<double> in, out;
    };
    // The difference is the real amount minus the registered one. A positive result goes to
    // amount_in and a negative one, without its sign, to amount_out: 800 - 1000 = -200 gives 200
    // out, and -40 - (-100) = 60 gives 60 in. A zero result leaves both sides null.
    const Case cases[] = {
        {1000, 800, std::nullopt, 200},
        {1000, 1200, 200, std::nullopt},
        {1000, 1000, std::nullopt, std::nullopt},
        // empty counts as 0
        {std::nullopt, 300, 300, std::nullopt},
        {250, std::nullopt, std::nullopt, 250},
        {std::nullopt, 0, std::nullopt, std::nullopt},
        // a debt of the firm to the client counted smaller
        {-100, -40, 60, std::nullopt},
    };
    for (const Case& c : cases) {
        // An empty amount is printed as -1 in a failure message; no case uses -1 as a real amount.
        SCOPED_TRACE(testing::Message() << (c.reg ? *c.reg : -1) << " / " << (c.real ? *c.real : -1));
        TJTable lines;
        makeSettlementLines(lines);
        lines.append();
        setSettlement(lines, "client_id", TJValue(1));
        // What a previous save wrote must not survive the new difference.
        setSettlement(lines, "amount_in", TJValue(7.0));
        setSettlement(lines, "amount_out", TJValue(9.0));
        setSettlement(lines, "reg_amount", optAmount(c.reg));
        setSettlement(lines, "real_amount", optAmount(c.real));
        // The line is still being entered at this point, so the rule has to write into the open
        // edit and cannot count on a posted record.
        setClientInvDifference(lines);
        // Comparing optionals makes the unused side strict: a 0 written there would fail, since
        // null is expected.
        EXPECT_EQ(settlementAmount(lines, "amount_in"), c.in);
        EXPECT_EQ(settlementAmount(lines, "amount_out"), c.out);
    }
}

// ---- Filling from the register

TEST(ClientInvFill, RegisterKeepsTypedRealAmountsZeroesUnmatchedLinesAndAppendsTheRest)
{
    TJTable lines;
    makeSettlementLines(lines);
    // Typed by hand: one line the register knows (an empty contract matches
    // an empty one), one it no longer lists.
    addSettlementLine(lines, {2, std::nullopt, 1, 500, 450});
    addSettlementLine(lines, {3, 7, 1, 900, 900});
    lines.first();
    lines.next(); // the user stands on the second line
    TJTable balances;
    // The first balance has the key of a typed line, the second a key no line has. The typed line
    // for client 3 has no balance at all, so one call covers matching, appending and zeroing.
    makeSettlementBalances(balances, {{2, std::nullopt, 1, 1, 480}, {5, 4, 2, 88.3, 100}});

    fillClientInvLines(lines, balances, TClientInvFill::Register);

    ASSERT_EQ(lines.recordCount(), 3);
    ASSERT_TRUE(locateSettlementLine(lines, 2, std::nullopt, 1));
    EXPECT_EQ(settlementAmount(lines, "reg_amount"), 480);
    EXPECT_EQ(settlementAmount(lines, "real_amount"), 450) << "typed real amounts stay";
    // The registered 500 has become 480 while the typed 450 stayed, so 450 - 480 = -30 gives 30 on
    // the out side. The difference is worked out after the registered amount is replaced; with the
    // old one it would be 50.
    EXPECT_EQ(settlementAmount(lines, "amount_out"), 30);
    EXPECT_EQ(settlementAmount(lines, "amount_in"), std::nullopt);
    // addSettlementLine stored no client name, so this text was copied from the matching balance.
    EXPECT_EQ(lines.fieldByName(sf("client"))->asString(), QStringLiteral("К2"));

    ASSERT_TRUE(locateSettlementLine(lines, 3, 7, 1));
    EXPECT_EQ(settlementAmount(lines, "reg_amount"), 0) << "the register has nothing for it any more";
    EXPECT_EQ(settlementAmount(lines, "real_amount"), 900);
    EXPECT_EQ(settlementAmount(lines, "amount_in"), 900) << "all of the real debt is a difference";

    ASSERT_TRUE(locateSettlementLine(lines, 5, 4, 2));
    EXPECT_EQ(settlementAmount(lines, "reg_amount"), 100);
    EXPECT_EQ(settlementAmount(lines, "real_amount"), 0) << "a new line starts from nothing counted";
    // A real amount of 0 against 100 in the register gives -100, so the whole balance stands as a
    // difference until somebody enters the real figure.
    EXPECT_EQ(settlementAmount(lines, "amount_out"), 100);
    EXPECT_EQ(settlementAmount(lines, "currencyRate"), 88.3);
    EXPECT_EQ(lines.fieldByName(sf("contract"))->asString(), QStringLiteral("Д4"));
    EXPECT_FALSE(lines.controlsDisabled()) << "the controls come back";
}

TEST(ClientInvFill, RegisterAndRealReplacesEveryLineWithoutDifferences)
{
    TJTable lines;
    makeSettlementLines(lines);
    addSettlementLine(lines, {2, std::nullopt, 1, 500, 450});
    addSettlementLine(lines, {3, 7, 1, 900, 900});
    TJTable balances;
    makeSettlementBalances(balances, {{2, std::nullopt, 1, 1, 480}, {5, 4, 2, 88.3, -100}});

    fillClientInvLines(lines, balances, TClientInvFill::RegisterAndReal);

    // Two lines went in and two come out, but not the same two: the line of client 3 is gone and
    // the balance of client 5 has come.
    ASSERT_EQ(lines.recordCount(), 2);
    EXPECT_FALSE(locateSettlementLine(lines, 3, 7, 1)) << "lines the register does not list are gone";
    for (lines.first(); !lines.eof(); lines.next()) {
        // With the real amount copied from the registered one there is nothing to differ, and both
        // sides must be null rather than 0. This holds for the negative balance as well.
        EXPECT_EQ(settlementAmount(lines, "real_amount"), settlementAmount(lines, "reg_amount"));
        EXPECT_EQ(settlementAmount(lines, "amount_in"), std::nullopt);
        EXPECT_EQ(settlementAmount(lines, "amount_out"), std::nullopt);
    }
    ASSERT_TRUE(locateSettlementLine(lines, 5, 4, 2));
    EXPECT_EQ(settlementAmount(lines, "reg_amount"), -100);
    lines.first();
    EXPECT_EQ(lines.fieldByName(sf("client_id"))->asInteger(), 2) << "the first line is current";
}

// ---- Rates of all lines

TEST(ClientLineRates, EachLineTakesItsCurrencysRateAndNeverAZero)
{
    TJTable lines;
    makeSettlementLines(lines);
    addSettlementLine(lines, {1, std::nullopt, 2, 0, 0});           // a rate
    addSettlementLine(lines, {2, std::nullopt, 3, 0, 0});           // a currency without any rate yet
    addSettlementLine(lines, {3, std::nullopt, std::nullopt, 0, 0}); // no currency
    addSettlementLine(lines, {4, std::nullopt, 9, 0, 0});           // a currency the server does not know
    // Every line starts with a rate of 55.5, so a null found afterwards proves that the rule
    // cleared the old rate and did not just skip the line.
    for (lines.first(); !lines.eof(); lines.next()) {
        lines.edit();
        setSettlement(lines, "currencyRate", TJValue(55.5));
        lines.post();
    }
    lines.first();
    lines.next();
    // Currency 3 is listed with an empty rate and currency 9 is not listed. Both cases, like a
    // line with no currency, must end with an empty rate.
    const TCurrencyRates rates = {{1, TJValue(1.0)}, {2, TJValue(90.25)}, {3, TJValue()}};

    setClientLineRates(lines, rates);

    const std::pair<int, std::optional<double>> expected[] = {
        {1, 90.25}, {2, std::nullopt}, {3, std::nullopt}, {4, std::nullopt}};
    for (const auto& [client, rate] : expected) {
        ASSERT_TRUE(lines.locate(sf("client_id"), TJValue(client)));
        EXPECT_EQ(settlementAmount(lines, "currencyRate"), rate) << client;
    }
}

TEST(ClientLineRates, PositionAndControlsComeBackAfterAFailedLine)
{
    TJTable lines;
    makeSettlementLines(lines);
    addSettlementLine(lines, {1, std::nullopt, 2, 0, 0});
    addSettlementLine(lines, {2, std::nullopt, 2, 0, 0});
    lines.first();
    lines.next();
    int posts = 0;
    // The hook is set after the lines were added, so their posts are not counted. The rule's first
    // post succeeds and its second throws, which leaves the failure in the middle of the pass.
    lines.BeforePost = [&posts](TDataSet&) {
        if (++posts == 2)
            throw std::runtime_error("refused");
    };
    EXPECT_THROW(setClientLineRates(lines, {{2, TJValue(3.0)}}), std::runtime_error);
    // The hook is removed before the table is used further, so that nothing later is counted or
    // refused by it.
    lines.BeforePost = nullptr;
    // The refused line may still be in edit. It is cancelled so that the checks below read a
    // settled table.
    if (lines.isEditing())
        lines.cancel();
    EXPECT_FALSE(lines.controlsDisabled());
    EXPECT_EQ(lines.fieldByName(sf("client_id"))->asInteger(), 2) << "the user's line is current again";
}

// ---- Client, contract and currency of a line

namespace {

// Stands in for the server behind the rules. Each question adds its text and its parameters at the
// same index, so the number of statements is also the number of questions asked.
class TSettlementServer : public TSalesQuerySource {
public:
    QStringList statements;
    std::vector<std::vector<TJValue>> params;
    TSalesRow answer;

    // Returns the preset answer whatever is asked, so a test sets it before the change it wants
    // answered. An answer left at its default is a row without columns, which stands for "nothing
    // found".
    TSalesRow selectRow(const QString& sql, const std::vector<TJValue>& p) override
    {
        statements << sql;
        params.push_back(p);
        return answer;
    }
};

// Builds a preset answer, keeping the columns in the order given and under the names the rule
// looks up.
TSalesRow settlementRow(std::initializer_list<std::pair<const char*, TJValue>> columns)
{
    TSalesRow r;
    for (const auto& [name, value] : columns)
        r.columns.emplace_back(QLatin1String(name), value);
    return r;
}

// Every test starts from one line with client 2, contract 4, currency 2 and a rate of 80, and a
// header dated 4 March 2030, 10:00. The fixed date lets a test compare the parameter of the rate
// query exactly.
class ClientLineRules : public testing::Test {
protected:
    void SetUp() override
    {
        makeSettlementLines(lines);
        header.addField(sf("id"), TFieldType::Integer);
        header.addField(sf("docDt"), TFieldType::DateTime);
        header.open();
        header.append();
        header.fieldByName(sf("docDt"))->setValue(TJValue::fromDateTime(QDateTime(QDate(2030, 3, 4), QTime(10, 0))));
        header.post();
        addSettlementLine(lines, {2, 4, 2, 0, 0});
        lines.edit();
        setSettlement(lines, "contract", TJValue(QStringLiteral("Д4")));
        setSettlement(lines, "currencyRate", TJValue(80.0));
        lines.post();
        // The line is left in edit, the state it has while a user is changing a field. A test that
        // must see whether the rule opens the edit posts the line first.
        lines.edit();
    }
    // Reports a change that has already been made: the new value must be in the field before the
    // call, and previous is what it held earlier. By default the earlier value is empty.
    void change(const char* field, const TJValue& previous = TJValue())
    {
        clientLineFieldChange(lines, sf(field), previous, header, server);
    }

    TJTable lines;
    TJTable header;
    TSettlementServer server;
};

} // namespace

TEST_F(ClientLineRules, AnotherClientEmptiesTheContractAndTheSameOneKeepsIt)
{
    // The previous client, 2, equals the one in the line, so nothing has changed and the contract
    // must survive.
    change("client_id", TJValue(2));
    EXPECT_EQ(settlementAmount(lines, "contract_id"), 4) << "the client did not change";
    setSettlement(lines, "client_id", TJValue(3));
    // The upper-case name must reach the same rule, so field names are compared without regard to
    // case.
    change("CLIENT_ID", TJValue(2));
    EXPECT_TRUE(lines.fieldByName(sf("contract_id"))->isNull());
    EXPECT_TRUE(lines.fieldByName(sf("contract"))->isNull());
    EXPECT_TRUE(server.statements.isEmpty());
}

TEST_F(ClientLineRules, AContractBringsItsCurrencyAndNoContractNone)
{
    server.answer = settlementRow({{"currency_id", TJValue(3)}, {"currency", TJValue(QStringLiteral("EUR"))}});
    change("contract_id");
    ASSERT_EQ(server.statements.size(), 1);
    // The contract's id is written into the text and not passed as a parameter. The left join
    // still returns a row for a contract without a currency.
    EXPECT_EQ(server.statements[0], QStringLiteral("select M.currency_id, C.name as currency from tbContract M left "
                                                   "join tbCurrency C On C.id = M.currency_id where M.id = 4"));
    EXPECT_EQ(settlementAmount(lines, "currency_id"), 3);
    EXPECT_EQ(lines.fieldByName(sf("currency"))->asString(), QStringLiteral("EUR"));

    setSettlement(lines, "contract_id", TJValue());
    change("contract_id");
    EXPECT_EQ(server.statements.size(), 1) << "no contract, no question";
    EXPECT_TRUE(lines.fieldByName(sf("currency_id"))->isNull());
    EXPECT_TRUE(lines.fieldByName(sf("currency"))->isNull());
}

TEST_F(ClientLineRules, ACurrencyTakesItsRateAtTheHeadersDateAndNoneWithoutARate)
{
    server.answer = settlementRow({{"rate", TJValue(91.5)}});
    change("currency_id");
    ASSERT_EQ(server.params.size(), 1u);
    ASSERT_EQ(server.params[0].size(), 1u);
    // The date travels as the query's single parameter, as a number of days, and must keep its
    // time of 10:00. The currency's id is part of the text.
    EXPECT_EQ(DaysToDateTime(server.params[0][0].toDays()), QDateTime(QDate(2030, 3, 4), QTime(10, 0)));
    EXPECT_TRUE(server.statements[0].contains(QStringLiteral("currency_id = 2")));
    EXPECT_EQ(settlementAmount(lines, "currencyRate"), 91.5);

    server.answer = TSalesRow();
    change("currency_id");
    EXPECT_EQ(settlementAmount(lines, "currencyRate"), std::nullopt) << "empty, not 0";

    // The rate of 5 is a leftover that has to go once the currency is emptied. The count below
    // stays at 2, so it is cleared without a query.
    setSettlement(lines, "currency_id", TJValue());
    setSettlement(lines, "currencyRate", TJValue(5.0));
    change("currency_id");
    EXPECT_EQ(settlementAmount(lines, "currencyRate"), std::nullopt);
    EXPECT_EQ(server.statements.size(), 2) << "no currency, no question";
}

TEST_F(ClientLineRules, AnUnchangedRateIsNotWrittenAgain)
{
    // Posting first makes isEditing a usable sign: the line is in edit afterwards only if the rule
    // had something to write.
    lines.post();
    server.answer = settlementRow({{"rate", TJValue(80.0)}});
    change("currency_id");
    EXPECT_FALSE(lines.isEditing()) << "the same rate leaves the line as it was";
    server.answer = settlementRow({{"rate", TJValue(81.0)}});
    // 81 differs from the stored 80, so the rule opens the edit by itself and leaves the posting
    // to the caller.
    change("currency_id");
    EXPECT_TRUE(lines.isEditing());
    EXPECT_EQ(settlementAmount(lines, "currencyRate"), 81);
}
