// The register form's headless parts: which dimensions a column refers to,
// the aggregating statement, when a rearrangement must ask the server again,
// the balance tree with its subtotals and footer, the horizontal field limit,
// the grouping moves and the documents behind a row.

#include "framework/forms/RegBalanceTree.h"
#include "framework/forms/RegColumns.h"
#include "framework/forms/RegDrillDown.h"
#include "framework/forms/RegGrouping.h"
#include "framework/forms/RegQuery.h"

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/query/Selection.h"
#include "core/text/Error.h"
#include "framework/controls/DateInterval.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace zx;

namespace {

// The dimension names the column tests resolve against. Detection ignores case but answers in this
// list's spelling, so "Main.Firm_ID" yields "firm_id". The fixtures below copy the list into a
// member of their own and hand its address to their column sets.
const QStringList kDims = {QStringLiteral("firm_id"), QStringLiteral("warehouse_id"),
                           QStringLiteral("nomenclature_id"), QStringLiteral("okei_id"),
                           QStringLiteral("posting_docJourn_id")};

// ---------------------------------------------------------------------------
// Dimensions of columns

struct DimCase {
    // Kept as a plain int holding one of the rct constants. It picks the add method in the test
    // body and is then compared with the columnType that method stored.
    int type;
    const char* expression;
    QStringList expected;
};

class RegDimensions : public ::testing::TestWithParam<DimCase> {};

TEST_P(RegDimensions, DetectedFromTheExpression)
{
    const DimCase& c = GetParam();
    TRegColumns cols(&kDims);
    const QString e = QString::fromUtf8(c.expression);
    // The column type is not passed in: it follows from the add method called. A type that is
    // neither expression nor lookup falls through to the join branch, so a case with a new
    // constant would need a branch of its own here.
    TRegColumn* col = c.type == rctExpression ? cols.addColumn(e, QString(), QStringLiteral("c"))
                      : c.type == rctLookup   ? cols.addModalColumn(e, QString(), QStringLiteral("c"))
                                              : cols.addLJColumn(e, QString(), QStringLiteral("c"));
    EXPECT_EQ(col->dimensions, c.expected) << c.expression;
    EXPECT_EQ(col->columnType, c.type);
}

// A plain expression may name several dimensions; they come back in order of first appearance
// without repeats, so firm, warehouse, firm gives two names. In a lookup or join the dimension is
// the leading field: the condition in braces after tbWarehouse adds no firm_id, and the further
// steps of a join chain add nothing. A leading field missing from kDims, such as keepingTime,
// leaves the list empty.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegDimensions,
    ::testing::Values(
        DimCase{rctExpression, "Main.firm_id", {QStringLiteral("firm_id")}},
        // The dimension's case does not matter, the alias's does.
        DimCase{rctExpression, "Main.Firm_ID", {QStringLiteral("firm_id")}},
        DimCase{rctExpression, "main.firm_id", {}},
        DimCase{rctExpression, "Main.unknown_id", {}},
        DimCase{rctExpression, "(Main.firm_id)", {QStringLiteral("firm_id")}},
        DimCase{rctExpression, "((Main.warehouse_id))", {QStringLiteral("warehouse_id")}},
        DimCase{rctExpression, "Main.firm_id || Main.warehouse_id || Main.firm_id",
                {QStringLiteral("firm_id"), QStringLiteral("warehouse_id")}},
        DimCase{rctLookup, "Main.firm_id tbFirm id name", {QStringLiteral("firm_id")}},
        DimCase{rctLookup, "Main.warehouse_id tbWarehouse{Main.firm_id = @firm_id} id name",
                {QStringLiteral("warehouse_id")}},
        DimCase{rctJoin, "Main.okei_id tbOKEI id name", {QStringLiteral("okei_id")}},
        DimCase{rctJoin, "Main.posting_docJourn_id tbDocJourn id table_id tbTable id caption",
                {QStringLiteral("posting_docJourn_id")}},
        DimCase{rctJoin, "Main.keepingTime tbX id name", {}}));

TEST(RegColumnsTest, DeepNestingEndsWithoutExhaustingTheStack)
{
    // 5000 brackets on each side of a 12-character field make a text of 10012 characters. A parser
    // that used one stack frame per bracket could overflow here, which would kill the process
    // rather than throw. What the call returns for such input is not part of the check.
    const QString deep = QString(5000, u'(') + QStringLiteral("Main.firm_id") + QString(5000, u')');
    EXPECT_NO_THROW(TRegColumns::expressionDimensions(deep, kDims));
}

TEST(RegColumnsTest, UnknownTypeIsRefusedWhenSelected)
{
    // The column is filled by hand because the add methods store a type of their own, leaving no
    // way to reach an unknown one through them.
    TRegColumn c;
    c.columnType = 7;
    c.expression = QStringLiteral("Main.firm_id");
    TSelection sel;
    try {
        TRegColumns::putColumnToSelection(c, sel);
        // FAIL records the failure and returns from the test, so reaching it means that no
        // exception came. It stands inside the try because the catch block holds the check of the
        // message.
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Unknown column type 7 (TRegColumns.putColumnToSelection)."));
    }
}

TEST(RegColumnsTest, SelectedColumnBringsItsDimensions)
{
    TRegColumns cols(&kDims);
    // The alias is left empty here, and the column ends up with "firm". The second column passes
    // "pair" explicitly.
    cols.addModalColumn(QStringLiteral("Main.firm_id tbFirm id name"), QString(), QStringLiteral("Фирма"));
    cols.addColumn(QStringLiteral("Main.firm_id || '-' || Main.warehouse_id"), QStringLiteral("pair"),
                   QStringLiteral("Пара"));
    TSelection sel;
    // The columns refer to the alias Main, so the selection gets a source of that name. The
    // derived table is a mere placeholder, as the statement is never run.
    sel.from = QStringLiteral("(select 1) Main");
    cols.putToSelection(sel);
    EXPECT_EQ(cols.item(0)->alias, QStringLiteral("firm"));
    // firm_id is needed by both columns, warehouse_id only by the concatenation. Neither was asked
    // for as a column: they join the selection under their bare names so that the rows can later
    // be grouped and looked up by them.
    EXPECT_TRUE(sel.columnExists(QStringLiteral("firm_id")));
    EXPECT_EQ(sel.getColumnExpression(QStringLiteral("warehouse_id")), QStringLiteral("Main.warehouse_id"));
}

// ---------------------------------------------------------------------------
// The statement

struct QueryFixture {
    // Declared ahead of the column sets that receive its address: members are built in order of
    // declaration and destroyed in reverse, so the list exists for as long as the sets do.
    QStringList dims = kDims;
    TRegColumns horz{&dims}, vert{&dims}, addl{&dims}, res{&dims};
    // Holds pointers to the column sets of this same fixture, set in the constructor. A copied
    // fixture would still point at the sets of the one it was copied from, so the tests create a
    // fresh fixture where they need a second statement.
    TRegQueryInput in;
    TSelection sel;

    QueryFixture()
    {
        // Warehouse is added before firm, against alphabetical order. This lets the tests tell
        // results that are sorted by name (groupDims, groupingKey) from those that keep the column
        // order (orderBy).
        vert.addModalColumn(QStringLiteral("Main.warehouse_id tbWarehouse id name"), QString(),
                            QStringLiteral("Склад"));
        vert.addModalColumn(QStringLiteral("Main.firm_id tbFirm id name"), QString(), QStringLiteral("Фирма"));
        res.addColumn(QStringLiteral("Main.quantity_0"), QString(), QStringLiteral("Нач"));
        in.sourceTable = QStringLiteral("tbRegTest");
        // A resource is an incoming expression, an outgoing expression and a base name. The name
        // gets the suffixes _0, _in and _out in the statement, for the opening balance and the two
        // turnovers.
        in.resources = {{QStringLiteral("quantity_in"), QStringLiteral("quantity_out"), QStringLiteral("quantity")}};
        in.horzColumns = &horz;
        in.vertColumns = &vert;
        in.additionalColumns = &addl;
        in.resourceColumns = &res;
        // This login gets no access restrictions, so the tests of the plain statement see none of
        // the extra joins. RegRestrictions replaces it case by case.
        in.login = QStringLiteral("Admin");
        in.userId = 7;
    }
    // The outcome is in two places: the returned TRegQuery, and sel, whose source, columns and
    // order are filled by the same call. Checks on sel therefore make sense only after build().
    TRegQuery build() { return BuildRegQuery(in, sel); }
};

TEST(RegQueryTest, AdminStatementGroupsBySortedDimensions)
{
    QueryFixture f;
    const TRegQuery q = f.build();
    EXPECT_EQ(q.groupDims, (QStringList{QStringLiteral("firm_id"), QStringLiteral("warehouse_id")}));
    // The start of the period splits the movements inside the sums, while its end is a bound in
    // the where line. With 5 in and 2 out before ?dt0_1 and 4 in after it, quantity_0 is 3,
    // quantity_in is 4 and quantity_out is 0. A null amount counts as 0, since otherwise it would
    // turn the whole difference null. The closing balance is not computed at this level. The text
    // is compared exactly, blanks included.
    const QStringList expected = {
        QStringLiteral("(select Main.firm_id,Main.warehouse_id"),
        QStringLiteral(",round(sum( case when docDt < ?dt0_1 then  case when quantity_in is null then 0 else "
                       "quantity_in end- case when quantity_out is null then 0 else quantity_out end else 0 end ), "
                       "6) as quantity_0 ,round(sum( case when docDt >= ?dt0_1 then  case when quantity_in is null "
                       "then 0 else quantity_in end  else 0 end ), 6) as quantity_in ,round(sum( case when docDt >= "
                       "?dt0_1 then  case when quantity_out is null then 0 else quantity_out end  else 0 end ), 6) "
                       "as quantity_out "),
        QStringLiteral("from tbRegTest Main"),
        QStringLiteral("where Main.docDt <= ?dt0_2"),
        QStringLiteral("group by Main.firm_id,Main.warehouse_id"),
        QStringLiteral(") Main "),
    };
    EXPECT_EQ(q.innerLines, expected);
    EXPECT_EQ(f.sel.from, expected.join(u'\n'));
    // True as soon as one of the three figures differs from zero. A row with opening 0, in 5 and
    // out 5 satisfies it although its closing balance is 0, because there was movement to show.
    EXPECT_EQ(q.keepCondition, QStringLiteral("quantity_0 <> 0 or quantity_in <> 0 or quantity_out <> 0 "));
    // The aliases are sorted before they are joined, so swapping firm and warehouse in the
    // grouping gives the same key and by itself is no reason to query again.
    EXPECT_EQ(q.groupingKey, QStringLiteral("firm\nwarehouse"));
    // With no horizontal field the statement asks for no particular order.
    EXPECT_TRUE(q.orderBy.isEmpty());
}

struct RestrictionCase {
    // The first three fields are input, the five flags below say which fragments must appear. The
    // cases are filled by position, so the order of the members matters.
    const char* login;
    bool byVm;
    bool byClient;
    bool userJoin, firmCond, vmCond, clientJoin, clientCond;
};

class RegRestrictions : public ::testing::TestWithParam<RestrictionCase> {};

TEST_P(RegRestrictions, AddedForEveryoneButAdmin)
{
    const RestrictionCase& c = GetParam();
    QueryFixture f;
    f.in.login = QString::fromUtf8(c.login);
    f.in.filterByVm = c.byVm;
    f.in.filterByClient = c.byClient;
    const QString from = f.build().innerLines.join(u'\n');
    // The 7 in these fragments is in.userId from the fixture. The client condition compares with
    // FirmFilterUser, an alias that exists only through the user join, so it can never be valid
    // without userJoin.
    EXPECT_EQ(from.contains(QStringLiteral("inner join tbUser FirmFilterUser on FirmFilterUser.id = 7")), c.userJoin);
    EXPECT_EQ(from.contains(QStringLiteral("exists(select id from tbUserFirm where user_id = 7 and firm_id = "
                                           "Main.firm_id and hasAccess = 1)")),
              c.firmCond);
    EXPECT_EQ(from.contains(QStringLiteral("exists(select id from tbUserVm where user_id = 7 and vm_id = Main.vm_id)")),
              c.vmCond);
    EXPECT_EQ(from.contains(QStringLiteral("inner join tbClient ClientFilterUser on ClientFilterUser.id = "
                                           "Main.client_id")),
              c.clientJoin);
    EXPECT_EQ(from.contains(QStringLiteral("ClientFilterUser.employee_id = FirmFilterUser.employee_id")), c.clientCond);
}

// The administrator's login is recognised in any case, and its two rows switch both filters on to
// show that they are then ignored. Another login gets the user join and the firm condition
// whatever the flags are; filterByVm adds one condition, filterByClient a join together with its
// condition.
INSTANTIATE_TEST_SUITE_P(
    Cases, RegRestrictions,
    ::testing::Values(RestrictionCase{"admin", true, true, false, false, false, false, false},
                      RestrictionCase{"ADMIN", true, true, false, false, false, false, false},
                      RestrictionCase{"ivanov", false, false, true, true, false, false, false},
                      RestrictionCase{"ivanov", true, false, true, true, true, false, false},
                      RestrictionCase{"ivanov", false, true, true, true, false, true, true},
                      RestrictionCase{"ivanov", true, true, true, true, true, true, true}));

// A register opened on one object keeps its condition inside the
// aggregation: after the period bound and the user's restrictions, before the
// grouping, so it may name a field that no column groups by.
TEST(RegQueryTest, ConditionHoldsForTheMovementsBeforeTheyAreGrouped)
{
    // The brackets around the condition are essential: "and" binds tighter than "or", so without
    // them "Main.vm_id = 1 or Main.vm_id = 2" would let movements of vm 2 past the period bound.
    // An empty or blank condition must add no line, as "And ()" is not valid SQL.
    const struct {
        const char* login;
        const char* condition;
        const char* expected; // null: no line of its own
    } cases[] = {
        {"admin", "Main.vm_id = 32", " And (Main.vm_id = 32)"},
        {"ivanov", "Main.vm_id = 32", " And (Main.vm_id = 32)"},
        {"admin", "Main.vm_id = 1 or Main.vm_id = 2", " And (Main.vm_id = 1 or Main.vm_id = 2)"},
        {"admin", "", nullptr},
        {"ivanov", "   ", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.login) + " / " + c.condition);
        QueryFixture f;
        f.in.login = QString::fromUtf8(c.login);
        // Switched on for both logins. It has an effect for the ordinary one only, which is what
        // the last check of the loop relies on.
        f.in.filterByVm = true;
        f.in.condition = QString::fromUtf8(c.condition);
        const QStringList lines = f.build().innerLines;
        // indexOf on a string list matches a whole element, so this also shows that the where line
        // carries the period bound and nothing else.
        const qsizetype where = lines.indexOf(QStringLiteral("where Main.docDt <= ?dt0_2"));
        const qsizetype group = lines.indexOf(QStringLiteral("group by Main.firm_id,Main.warehouse_id"));
        ASSERT_GE(where, 0);
        ASSERT_GT(group, where);
        // For a blank condition the statement must equal, line by line, one built from a fixture
        // whose condition was never set. The login and the filter are repeated because they change
        // the text too.
        if (!c.expected) {
            QueryFixture plain;
            plain.in.login = f.in.login;
            plain.in.filterByVm = true;
            EXPECT_EQ(lines, plain.build().innerLines);
            continue;
        }
        // A missing line gives -1, which the assertion below rejects as well, since where is at
        // least 0.
        const qsizetype at = lines.indexOf(QString::fromUtf8(c.expected));
        ASSERT_GT(at, where);
        EXPECT_LT(at, group);
        // The user's restrictions still apply beside it.
        EXPECT_EQ(lines.join(u'\n').contains(QStringLiteral("tbUserVm")), QLatin1String(c.login) == "ivanov");
    }
}

TEST(RegQueryTest, ValuationWithoutGoodsRevaluesTheInnerCost)
{
    QueryFixture f;
    // The two sides are spelled in different case on purpose: the cost field has to be found in
    // both, and the outgoing result reads quantity_out in lower case.
    f.in.resources.push_back(
        {QStringLiteral("quantity_in*primeCost"), QStringLiteral("QUANTITY_OUT*primecost"), QStringLiteral("amount")});
    f.in.priceValuation = true;
    f.in.priceTypeId = 3;
    const TRegQuery q = f.build();
    const QString from = q.innerLines.join(u'\n');
    // No column refers to nomenclature_id, so one grouped row may mix goods with different prices
    // and can only be valued movement by movement. 2 pieces at 10 and 3 at 20 make 80, which
    // cannot be worked out from a total of 5 pieces. The cost is therefore replaced inside the
    // sums.
    EXPECT_FALSE(from.contains(QStringLiteral("primeCost"), Qt::CaseInsensitive));
    // The coalesce makes a missing currency rate count as 1, so the amount stays at the plain
    // price instead of becoming null.
    EXPECT_TRUE(from.contains(QStringLiteral("quantity_in*NP.price*coalesce(CurrencyRate.rate, 1)")));
    EXPECT_TRUE(from.contains(QStringLiteral("quantity_out*NP.price*coalesce(CurrencyRate.rate, 1)")));
    const qsizetype fromLine = q.innerLines.indexOf(QStringLiteral("from tbRegTest Main"));
    ASSERT_GE(fromLine, 0);
    // The price joins follow the source table directly, ahead of the where line. The subquery
    // finds for each item the latest price date not after the end of the period, so prices set
    // later do not affect the report.
    EXPECT_TRUE(q.innerLines[fromLine + 1].startsWith(
        QStringLiteral("left join (select nomenclature_id, max(dt) as max_dt from tbNomenclaturePrice where "
                       "priceType_id = 3 and dt <= ?dt0_2")));
    // Grouped by the field, never by position.
    EXPECT_TRUE(from.contains(QStringLiteral("group by nomenclature_id) NP_MAX")));
    EXPECT_TRUE(from.contains(QStringLiteral("group by currency_id) CURRENCY_MAX")));
    EXPECT_FALSE(from.contains(QStringLiteral("group by 1")));
    // The revalued amount takes no part in the condition: rows are kept by quantity alone. In the
    // next test, where the cost stays, amount_0 is part of it.
    EXPECT_EQ(q.keepCondition, QStringLiteral("quantity_0 <> 0 or quantity_in <> 0 or quantity_out <> 0"));
    // Nothing follows the closing bracket here, because prices and rates were joined inside.
    // Valuation by goods adds its lines after this one.
    EXPECT_EQ(q.innerLines.last(), QStringLiteral(") Main "));
}

TEST(RegQueryTest, ValuationWithoutPriceTypeLeavesTheCost)
{
    QueryFixture f;
    f.in.resources.push_back(
        {QStringLiteral("quantity_in*primeCost"), QStringLiteral("quantity_out*primeCost"), QStringLiteral("amount")});
    f.in.priceValuation = true;
    // Both priceValuation and a price type are needed. With 0 the flag has no effect and the
    // amounts stay at cost.
    f.in.priceTypeId = 0;
    const TRegQuery q = f.build();
    EXPECT_TRUE(q.innerLines.join(u'\n').contains(QStringLiteral("quantity_in*primeCost")));
    EXPECT_TRUE(q.keepCondition.contains(QStringLiteral("amount_0 <> 0")));
}

TEST(RegQueryTest, ValuationByGoodsRevaluesTheOuterAmounts)
{
    QueryFixture f;
    // This column makes nomenclature_id a grouping dimension. A row then belongs to one item and
    // has one price, so the valuation can be applied after the grouping.
    f.addl.addColumn(QStringLiteral("Main.nomenclature_id"), QString(), QStringLiteral("Товар"));
    f.res.clear();
    for (const char* a : {"amount_0", "amount_in", "amount_out"})
        f.res.addColumn(QStringLiteral("Main.") + QLatin1String(a), QString(), QStringLiteral("c"));
    // The closing amount is not a field of the inner statement but a sum over three of them. It is
    // the case where replacing a single field name would not be enough.
    f.res.addColumn(QStringLiteral("Round(Main.amount_0 + Main.amount_in - Main.amount_out, 6)"),
                    QStringLiteral("amount_1"), QStringLiteral("c"));
    f.in.resources.push_back(
        {QStringLiteral("quantity_in*primeCost"), QStringLiteral("quantity_out*primeCost"), QStringLiteral("amount")});
    f.in.priceValuation = true;
    f.in.priceTypeId = 3;
    const TRegQuery q = f.build();
    const int close = int(q.innerLines.indexOf(QStringLiteral(") Main ")));
    ASSERT_GE(close, 0);
    // Four lines follow the closing bracket: with the bracket at index 10 there would be 15 lines,
    // the added ones at 11 to 14.
    EXPECT_EQ(q.innerLines.size(), close + 5);
    EXPECT_TRUE(q.innerLines.join(u'\n').contains(QStringLiteral("quantity_in*primeCost")));
    // The outer amounts are rebuilt from quantities, leaving the inner cost sums unused for these
    // columns. With opening 10, in 5, out 3, price 2 and rate 1 the closing amount is (10 + 5 - 3)
    // * 2 = 24.
    EXPECT_EQ(f.sel.getColumnExpression(QStringLiteral("amount_1")),
              QStringLiteral("round((Main.quantity_0 + Main.quantity_in - Main.quantity_out)*NP.price*coalesce("
                             "CurrencyRate.rate, 1), 6)"));
    EXPECT_EQ(f.sel.getColumnExpression(QStringLiteral("amount_in")),
              QStringLiteral("round(Main.quantity_in*NP.price*coalesce(CurrencyRate.rate, 1), 6)"));
}

TEST(RegQueryTest, HorizontalGroupingOrdersByDimensionsThenItsAlias)
{
    QueryFixture f;
    f.horz.addModalColumn(QStringLiteral("Main.nomenclature_id tbNomenclature id name"), QString(),
                          QStringLiteral("Товар"));
    const TRegQuery q = f.build();
    // The vertical dimensions come first, in column order, so the rows of one group arrive
    // together. Within a group the rows are ordered by the horizontal alias, the value shown in
    // the headings, and not by its id.
    EXPECT_EQ(q.orderBy, QStringLiteral("Main.warehouse_id,Main.firm_id,nomenclature"));
    EXPECT_EQ(f.sel.orderBy, q.orderBy);
    // The horizontal field is sorted in among the vertical ones with no mark of its group. Moving
    // a field between X and Y therefore leaves the key unchanged.
    EXPECT_EQ(q.groupingKey, QStringLiteral("firm\nnomenclature\nwarehouse"));
}

TEST(RegQueryTest, RequeryOnlyWhenWhatTheQueryIsBuiltFromChanged)
{
    TRegRequery r;
    // Nothing has been remembered yet, so a query is needed whatever the arguments are.
    EXPECT_TRUE(r.needed(true, QStringLiteral("a\nb"), QString(), QStringLiteral("w")));
    r.remember(QStringLiteral("a\nb"), QString(), QStringLiteral("w"));
    EXPECT_FALSE(r.needed(true, QStringLiteral("a\nb"), QString(), QStringLiteral("w")));
    // This call and the three after it each differ from the remembered state in one argument, so
    // one change is enough to ask again. A false first argument forces the query even though the
    // three texts still match.
    EXPECT_TRUE(r.needed(false, QStringLiteral("a\nb"), QString(), QStringLiteral("w")));
    EXPECT_TRUE(r.needed(true, QStringLiteral("a\nb\nc"), QString(), QStringLiteral("w")));
    EXPECT_TRUE(r.needed(true, QStringLiteral("a\nb"), QStringLiteral("<uf/>"), QStringLiteral("w")));
    EXPECT_TRUE(r.needed(true, QStringLiteral("a\nb"), QString(), QStringLiteral("w2")));
    // After forget() the very arguments that needed no query before need one again.
    r.forget();
    EXPECT_TRUE(r.needed(true, QStringLiteral("a\nb"), QString(), QStringLiteral("w")));
}

// ---------------------------------------------------------------------------
// The balance tree

// The aggregated rows as the server returns them for firm -> warehouse.
struct TreeFixture {
    // Comes first for the same reason as in QueryFixture: the column sets below are given its
    // address.
    QStringList dims = kDims;
    TRegColumns horz{&dims}, vert{&dims}, addl{&dims}, res{&dims};
    TDataSet table;
    TDataSet result;

    TreeFixture()
    {
        auto* v1 = vert.addColumn(QStringLiteral("Main.firm_id"), QStringLiteral("firm"), QStringLiteral("Фирма"));
        v1->dimensions = {QStringLiteral("firm_id")};
        auto* v2 = vert.addColumn(QStringLiteral("Main.warehouse_id"), QStringLiteral("warehouse"),
                                  QStringLiteral("Склад"));
        v2->dimensions = {QStringLiteral("warehouse_id")};
        // Alias and caption are the same text, which is why the headings in the horizontal tests
        // begin with a field name such as "quantity_0".
        for (const char* a : {"quantity_0", "quantity_in", "quantity_out", "quantity_1"})
            res.addColumn(QStringLiteral("Main.") + QLatin1String(a), QLatin1String(a), QLatin1String(a));
        table.addField(QStringLiteral("firm_id"), TFieldType::String, 20);
        table.addField(QStringLiteral("firm"), TFieldType::String, 20);
        table.addField(QStringLiteral("warehouse_id"), TFieldType::String, 20);
        table.addField(QStringLiteral("warehouse"), TFieldType::String, 20);
        for (const char* a : {"quantity_0", "quantity_in", "quantity_out", "quantity_1"})
            table.addField(QLatin1String(a), TFieldType::Float);
        // The fields have to be in place before the table is opened; a test that adds one later
        // closes the table first.
        table.open();
    }
    // The shown names are made from the ids, "F 1" for firm 1 and "W 10" for warehouse 10. The
    // closing balance is rounded to six decimals as a server would deliver it: 0.1000004 + 5 - 1
    // is stored as 4.1.
    void row(const QString& firm, const QString& wh, double q0, double qin, double qout)
    {
        table.append();
        table.fieldByName(QStringLiteral("firm_id"))->setAsString(firm);
        table.fieldByName(QStringLiteral("firm"))->setAsString(QStringLiteral("F ") + firm);
        table.fieldByName(QStringLiteral("warehouse_id"))->setAsString(wh);
        table.fieldByName(QStringLiteral("warehouse"))->setAsString(QStringLiteral("W ") + wh);
        table.fieldByName(QStringLiteral("quantity_0"))->setAsFloat(q0);
        table.fieldByName(QStringLiteral("quantity_in"))->setAsFloat(qin);
        table.fieldByName(QStringLiteral("quantity_out"))->setAsFloat(qout);
        table.fieldByName(QStringLiteral("quantity_1"))->setAsFloat(RegRound6(q0 + qin - qout));
        table.post();
    }
    TRegTree build()
    {
        TRegTreeInput in;
        in.table = &table;
        in.horzColumns = &horz;
        in.vertColumns = &vert;
        in.additionalColumns = &addl;
        in.resourceColumns = &res;
        return BuildRegTree(in, result);
    }
    double value(const QString& id, const char* field)
    {
        // A fatal assertion cannot be used in a function that returns a value. If the row is
        // missing the failure is recorded and the field is read from whatever row is current. A
        // successful locate leaves the cursor on the found row, which callers may use.
        EXPECT_TRUE(result.locate(QStringLiteral("id"), TJValue(id))) << id.toStdString();
        return result.fieldByName(QLatin1String(field))->asFloat();
    }
    QString parentOf(const QString& id)
    {
        EXPECT_TRUE(result.locate(QStringLiteral("id"), TJValue(id)));
        return result.fieldByName(QStringLiteral("parent_id"))->asString();
    }
};

// Builds a row's id through RegRowKey, so the tests do not depend on its format. Level 0 is the
// outermost field, and a deeper row lists the values of its ancestors too: warehouse 11 of firm 1
// is level 1 with "1" and "11".
QString key(int level, std::initializer_list<const char*> parts)
{
    std::vector<TJValue> v;
    for (const char* p : parts)
        v.emplace_back(QString::fromUtf8(p));
    return RegRowKey(level, v);
}

TEST(RegBalanceTreeTest, ParentsSumTheirChildrenRoundedAndTheFooterCountsBottomRowsOnly)
{
    TreeFixture f;
    f.row(QStringLiteral("1"), QStringLiteral("10"), 0.1000004, 5, 1);
    f.row(QStringLiteral("1"), QStringLiteral("11"), 0.2000004, 2.5, 0);
    f.row(QStringLiteral("2"), QStringLiteral("10"), 1, 0, 0.75);
    const TRegTree t = f.build();
    EXPECT_EQ(t.levelCount, 2);
    // Three bottom rows and two firm rows. Warehouse 10 occurs under both firms and is a separate
    // row in each.
    EXPECT_EQ(f.result.recordCount(), 5);
    const QString firm1 = key(0, {"1"});
    // Every addition is rounded: 0.1 + 0.2000004 gives 0.3, as the server would show it.
    EXPECT_NEAR(f.value(firm1, "quantity_0"), 0.3, 1e-12);
    EXPECT_DOUBLE_EQ(f.value(firm1, "quantity_in"), 7.5);
    EXPECT_DOUBLE_EQ(f.value(firm1, "quantity_out"), 1);
    EXPECT_EQ(f.parentOf(key(1, {"1", "11"})), firm1);
    EXPECT_TRUE(f.parentOf(firm1).isEmpty());
    // Reads the row on which the parentOf call just above left the cursor, so the two lines must
    // stay in this order.
    EXPECT_EQ(f.result.fieldByName(QStringLiteral("category"))->asString(), QStringLiteral("F 1"));
    // Bottom rows only: the firm rows would count every warehouse twice.
    EXPECT_NEAR(t.footerTotals.value(QStringLiteral("quantity_in")), 7.5, 1e-12);
    // The footer adds the bottom values as they come, without rounding in between: 0.1000004 +
    // 0.2000004 + 1. That is why it keeps decimals which the firm row has lost.
    EXPECT_NEAR(t.footerTotals.value(QStringLiteral("quantity_0")), 1.3000008, 1e-12);
    EXPECT_EQ(t.categoryCaption, QStringLiteral("Фирма/Склад"));
    EXPECT_EQ(t.lastLevelDims, (QStringList{QStringLiteral("firm_id"), QStringLiteral("warehouse_id")}));
}

TEST(RegBalanceTreeTest, ValuesHoldingTheSeparatorStayDistinctRows)
{
    TreeFixture f;
    // Joined with "_" these two would both read "1_a_b_c".
    f.row(QStringLiteral("a_b"), QStringLiteral("c"), 1, 0, 0);
    f.row(QStringLiteral("a"), QStringLiteral("b_c"), 2, 0, 0);
    const TRegTree t = f.build();
    EXPECT_EQ(f.result.recordCount(), 4);
    // Fatal, because the checks below index into the stored values and would read past the end of
    // an empty list.
    ASSERT_EQ(t.bottomValues.size(), 2);
    const QString k1 = key(1, {"a_b", "c"});
    const QString k2 = key(1, {"a", "b_c"});
    EXPECT_NE(k1, k2);
    EXPECT_DOUBLE_EQ(f.value(k1, "quantity_0"), 1);
    EXPECT_DOUBLE_EQ(f.value(k2, "quantity_0"), 2);
    // The drill-down gets the values back whole.
    EXPECT_EQ(t.bottomValues.value(k1)[0].toString(), QStringLiteral("a_b"));
    EXPECT_EQ(t.bottomValues.value(k2)[1].toString(), QStringLiteral("b_c"));
}

TEST(RegBalanceTreeTest, NullAndEmptyValuesAreDifferentRows)
{
    TreeFixture f;
    f.row(QStringLiteral("1"), QString(), 1, 0, 0);
    // row() writes warehouse_id explicitly, whereas this record leaves the field unset. Both
    // belong to firm 1 and must not be merged into one bottom row.
    f.table.append();
    f.table.fieldByName(QStringLiteral("firm_id"))->setAsString(QStringLiteral("1"));
    f.table.fieldByName(QStringLiteral("quantity_0"))->setAsFloat(2);
    f.table.post();
    const TRegTree t = f.build();
    EXPECT_EQ(t.bottomValues.size(), 2);
}

TEST(RegBalanceTreeTest, LongKeysNeedNoFixedSize)
{
    TreeFixture f;
    const QString longValue(400, u'x');
    // The fixture declares firm_id with 20 characters, so it is widened before the 400-character
    // value goes in. The row's id has to hold that value and the warehouse, which a fixed width
    // for ids could cut off.
    f.table.fieldByName(QStringLiteral("firm_id"))->setSize(500);
    f.row(longValue, QStringLiteral("1"), 1, 0, 0);
    EXPECT_NO_THROW(f.build());
    EXPECT_DOUBLE_EQ(f.value(RegRowKey(1, {TJValue(longValue), TJValue(QStringLiteral("1"))}), "quantity_0"), 1);
}

// Money balances computed by the statement (quantity times cost) come
// without the two decimals of a money column: the money resources, named
// "amount...", show kopecks; other numbers keep every decimal they have, and
// a format the source column brings wins.
TEST(RegBalanceTreeTest, MoneyResourcesShowKopecksUnlessTheirColumnSaysOtherwise)
{
    const QString number = QStringLiteral("###,###,###,##0.######");
    const QString money = QStringLiteral("###,###,###,##0.00");
    struct Case {
        const char* alias;
        QString sourceFormat;
        QString shown;
    };
    // The underscore is part of the rule: "amounts_1" is no money resource, while
    // "amount_currency_0" is. The general number format is treated like an absent one and gives
    // way to the money format; "0.000" differs from it and is kept.
    const Case cases[] = {
        {"amount_1", number, money},
        {"amount_in", QString(), money},
        {"amount_currency_0", number, money},
        {"quantity_1", number, number},
        {"amounts_1", number, number},
        {"amount_out", QStringLiteral("0.000"), QStringLiteral("0.000")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.alias);
        TreeFixture f;
        f.res.clear();
        f.res.addColumn(QStringLiteral("Main.") + QLatin1String(c.alias), QLatin1String(c.alias),
                        QLatin1String(c.alias));
        // quantity_1 is already in the fixture's table, the amount aliases are not. Adding a field
        // needs the table closed and opened again.
        if (!f.table.findField(QLatin1String(c.alias))) {
            f.table.close();
            f.table.addField(QLatin1String(c.alias), TFieldType::Float);
            f.table.open();
        }
        // Has to be set before build(), which takes the format over from the source field into the
        // result.
        f.table.fieldByName(QLatin1String(c.alias))->setDisplayFormat(c.sourceFormat);
        f.row(QStringLiteral("1"), QStringLiteral("10"), 0, 0, 0);
        f.build();
        EXPECT_EQ(f.result.fieldByName(QLatin1String(c.alias))->displayFormat(), c.shown);
    }
}

// One horizontal field with n values, one additional column, one resource.
struct HorizontalFixture : TreeFixture {
    // Replaces the two vertical levels with firm alone and moves warehouse to the horizontal side.
    // The ids are padded to three digits ("000", "001"), so their text order is also their numeric
    // order. Each row has an opening quantity of 1, so a total equals the number of values summed.
    explicit HorizontalFixture(int values)
    {
        vert.clear();
        auto* v = vert.addColumn(QStringLiteral("Main.firm_id"), QStringLiteral("firm"), QStringLiteral("Фирма"));
        v->dimensions = {QStringLiteral("firm_id")};
        auto* x = horz.addColumn(QStringLiteral("Main.warehouse_id"), QStringLiteral("warehouse"),
                                 QStringLiteral("Склад"));
        x->dimensions = {QStringLiteral("warehouse_id")};
        auto* a = addl.addColumn(QStringLiteral("Main.firm_id"), QStringLiteral("firm_id"), QStringLiteral("Код"));
        a->dimensions = {QStringLiteral("firm_id")};
        for (int i = 0; i < values; ++i)
            row(QStringLiteral("1"), QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0')), 1, 0, 0);
    }
};

TEST(RegBalanceTreeTest, HorizontalValuesAreCappedAtTheFieldLimit)
{
    // The 4 in the sum below is the number of resource columns, each taking a field per value and
    // one for its total. The 4 added at the end are id, parent_id, category and the additional
    // firm_id. One more value would need 4 more fields, 1028, so 46 of the 300 values are left out
    // and reported in hiddenCount.
    HorizontalFixture f(300);
    const TRegTree t = f.build();
    // 4 x (254 + 1) + 4 = 1024.
    EXPECT_EQ(t.xValues.size(), 254u);
    EXPECT_EQ(t.hiddenCount, 46);
    EXPECT_EQ(f.result.fieldCount(), 1024);
    EXPECT_EQ(t.xValues.back().caption, QStringLiteral("W 253"));
    // The total holds every value, the dropped ones too.
    EXPECT_DOUBLE_EQ(f.value(key(0, {"1"}), "quantity_0_0"), 300);
    EXPECT_DOUBLE_EQ(f.value(key(0, {"1"}), "quantity_0_1"), 1);
    EXPECT_EQ(f.result.findField(QStringLiteral("table_name")), nullptr);
}

TEST(RegBalanceTreeTest, HorizontalColumnsAreCaptionedByValueAndTotal)
{
    HorizontalFixture f(2);
    const TRegTree t = f.build();
    EXPECT_EQ(t.hiddenCount, 0);
    ASSERT_GE(t.columns.size(), 2u);
    // Additional columns come first, then the values, and the totals close the row. The last one,
    // quantity_1_0, is the total of resource quantity_1, not the opening balance of something
    // else.
    EXPECT_EQ(t.columns[0].fieldName, QStringLiteral("firm_id"));
    EXPECT_EQ(t.columns[1].fieldName, QStringLiteral("quantity_0_1"));
    EXPECT_EQ(t.columns[1].caption, QStringLiteral("quantity_0 - W 000"));
    EXPECT_TRUE(t.columns[1].sumFooter);
    EXPECT_EQ(t.columns.back().fieldName, QStringLiteral("quantity_1_0"));
}

// ---------------------------------------------------------------------------
// Grouping moves

struct GroupingFixture {
    QStringList dims = kDims;
    TRegColumns horz{&dims}, vert{&dims}, addl{&dims}, other{&dims};
    TRegGrouping g;
    // These point at columns owned by the sets above and are valid only while those sets keep
    // them.
    TRegColumn *firm, *wh, *goods, *unit, *doc;
    GroupingFixture()
    {
        firm = vert.addColumn(QStringLiteral("Main.firm_id"), QStringLiteral("firm"), QStringLiteral("Фирма"));
        wh = vert.addColumn(QStringLiteral("Main.warehouse_id"), QStringLiteral("wh"), QStringLiteral("Склад"));
        goods = addl.addColumn(QStringLiteral("Main.nomenclature_id"), QStringLiteral("goods"), QStringLiteral("Т"));
        unit = other.addColumn(QStringLiteral("Main.okei_id"), QStringLiteral("unit"), QStringLiteral("Ед"));
        doc = other.addColumn(QStringLiteral("Main.posting_docJourn_id"), QStringLiteral("doc"), QStringLiteral("Д"));
        // With an empty stored arrangement the fields go to the groups of the sets they came from:
        // X, Y, additional and hidden, in the order of the arguments.
        g.place({}, horz, vert, addl, other);
    }
    // Gives one string per group with its aliases in order, so a single comparison covers the
    // whole arrangement. Straight after construction it is "", "firm,wh", "goods" and "unit,doc".
    QStringList all() const
    {
        QStringList s;
        for (int i = 0; i < kRegGroupCount; ++i)
            s << g.aliases(i).join(u',');
        return s;
    }
};

TEST(RegGroupingTest, StoredArrangementComesFirstAndXKeepsOneField)
{
    GroupingFixture f;
    // Aliases match in any case and unknown ones are skipped. X is given two fields but keeps the
    // first; goods goes to Y, behind firm. Fields the arrangement does not mention, firm and doc,
    // stay in the group of their own set.
    f.g.place({QStringList{QStringLiteral("WH"), QStringLiteral("goods")}, QStringList{QStringLiteral("nope")},
               QStringList{QStringLiteral("unit")}, QStringList{}},
              f.horz, f.vert, f.addl, f.other);
    EXPECT_EQ(f.all(), (QStringList{QStringLiteral("wh"), QStringLiteral("firm,goods"), QStringLiteral("unit"),
                                    QStringLiteral("doc")}));
}

TEST(RegGroupingTest, ButtonsMoveFieldsBetweenGroups)
{
    GroupingFixture f;
    // The first vertical field moves up into X.
    EXPECT_TRUE(f.g.moveUp(f.firm));
    EXPECT_EQ(f.all(), (QStringList{QStringLiteral("firm"), QStringLiteral("wh"), QStringLiteral("goods"),
                                    QStringLiteral("unit,doc")}));
    EXPECT_FALSE(f.g.moveUp(f.firm));
    // X's last field moves down to the top of Y.
    EXPECT_TRUE(f.g.moveDown(f.firm));
    EXPECT_EQ(f.g.aliases(rgY), (QStringList{QStringLiteral("firm"), QStringLiteral("wh")}));
    // Inside a group the same call just swaps the field with its neighbour, so firm and wh change
    // places.
    EXPECT_TRUE(f.g.moveDown(f.firm));
    EXPECT_EQ(f.g.aliases(rgY), (QStringList{QStringLiteral("wh"), QStringLiteral("firm")}));
    // The last hidden field stays.
    EXPECT_FALSE(f.g.moveDown(f.doc));
    // A hidden field is appended behind those already hidden. Hiding it once more changes nothing
    // and returns false.
    EXPECT_TRUE(f.g.hide(f.goods));
    EXPECT_EQ(f.g.aliases(rgHidden), (QStringList{QStringLiteral("unit"), QStringLiteral("doc"), QStringLiteral("goods")}));
    EXPECT_FALSE(f.g.hide(f.goods));
}

TEST(RegGroupingTest, ASecondXFieldSendsTheOtherToTheEndOfY)
{
    GroupingFixture f;
    // includeInX may leave two fields in X for a moment; applyGrouping then restores the limit of
    // one. Its argument is the field that stays, so it must be the one just moved. The field
    // pushed out goes to the end of Y, not back to its former place: firm was first and ends up
    // behind wh.
    f.g.includeInX(f.firm);
    f.g.applyGrouping(f.firm);
    f.g.includeInX(f.unit);
    EXPECT_TRUE(f.g.applyGrouping(f.unit));
    EXPECT_EQ(f.g.aliases(rgX), QStringList{QStringLiteral("unit")});
    EXPECT_EQ(f.g.aliases(rgY), (QStringList{QStringLiteral("wh"), QStringLiteral("firm")}));
}

TEST(RegGroupingTest, EmptyingYIsReported)
{
    GroupingFixture f;
    f.g.hide(f.firm);
    // The result tells whether Y still has a field. It is true here because wh remains, and false
    // once wh is hidden as well.
    EXPECT_TRUE(f.g.applyGrouping(f.firm));
    f.g.hide(f.wh);
    EXPECT_FALSE(f.g.applyGrouping(f.wh));
}

TEST(RegGroupingTest, DropsLandBeforeAFieldOnAGroupOrAmongTheHidden)
{
    GroupingFixture f;
    // With a target field the dropped one is placed before it; with a null target it goes to the
    // end of the group. A group of -1 stands for a drop outside the groups and hides the field.
    EXPECT_TRUE(f.g.drop(f.unit, rgY, f.firm));
    EXPECT_EQ(f.g.aliases(rgY), (QStringList{QStringLiteral("unit"), QStringLiteral("firm"), QStringLiteral("wh")}));
    EXPECT_TRUE(f.g.drop(f.firm, rgAdditional, nullptr));
    EXPECT_EQ(f.g.aliases(rgAdditional), (QStringList{QStringLiteral("goods"), QStringLiteral("firm")}));
    EXPECT_TRUE(f.g.drop(f.firm, -1, nullptr));
    EXPECT_EQ(f.g.aliases(rgHidden).last(), QStringLiteral("firm"));
}

// ---------------------------------------------------------------------------
// Drill-down

TEST(RegDrillDownTest, ValuesTravelAsParametersAndIntegersAreWrittenIn)
{
    TRegDrillInput in;
    in.sourceTable = QStringLiteral("tbRegTest");
    in.resources = {{QStringLiteral("quantity_in"), QStringLiteral("quantity_out"), QStringLiteral("quantity")}};
    in.periodStart = QDate(2024, 3, 1);
    in.periodEnd = QDate(2024, 3, 31);
    // dims, values and kinds are parallel lists, matched by index. An integer is written into the
    // text, a string or a float becomes a marker, and a null becomes "is null" whatever its kind,
    // since a comparison with null by "=" is never true in SQL.
    in.dims = {QStringLiteral("firm_id"), QStringLiteral("name"), QStringLiteral("price"), QStringLiteral("shelf")};
    in.values = {TJValue(5), TJValue(QStringLiteral("O'Brien")), TJValue(1.5), TJValue()};
    in.kinds = {TFieldType::Integer, TFieldType::String, TFieldType::Float, TFieldType::DateTime};
    const TRegDrillQuery q = BuildRegDrillQuery(in);
    const QString sql = q.lines.join(u'\n');
    EXPECT_TRUE(q.lines.contains(QStringLiteral("and Main.firm_id = 5")));
    EXPECT_TRUE(q.lines.contains(QStringLiteral("and Main.name = ?")));
    EXPECT_TRUE(q.lines.contains(QStringLiteral("and Main.price = ?")));
    EXPECT_TRUE(q.lines.contains(QStringLiteral("and Main.shelf is null")));
    EXPECT_FALSE(sql.contains(QStringLiteral("O'Brien")));
    EXPECT_FALSE(sql.contains(QStringLiteral("group by 1")));
    // Four parameters belong to the period. The string and the float add one each; the integer and
    // the null add none. The markers are bare question marks matched by position, so the values
    // must stand in the order in which their conditions are written.
    ASSERT_EQ(q.params.size(), 6u);
    // The period ends at the last tick of its last day.
    EXPECT_DOUBLE_EQ(q.params[3].first.toDays(), DayEndDays(QDate(2024, 3, 31)));
    // Times are counted in days, so 86399/86400 is 23:59:59. The bound must lie beyond it, or a
    // document from the last second of the period could be missed.
    EXPECT_GT(q.params[3].first.toDays(), DateToDays(QDate(2024, 3, 31)) + 86399.0 / 86400);
    EXPECT_EQ(q.params[4].first.toString(), QStringLiteral("O'Brien"));
    EXPECT_DOUBLE_EQ(q.params[5].first.toDouble(), 1.5);
}

TEST(RegDrillDownTest, TheRegistersConditionNarrowsTheDocuments)
{
    TRegDrillInput in;
    in.sourceTable = QStringLiteral("tbRegVMGoods");
    in.resources = {{QStringLiteral("quantity_in"), QStringLiteral("quantity_out"), QStringLiteral("quantity")}};
    in.periodStart = QDate(2024, 3, 1);
    in.periodEnd = QDate(2024, 3, 31);
    in.dims = {QStringLiteral("nomenclature_id")};
    in.values = {TJValue(7)};
    in.kinds = {TFieldType::Integer};
    // Built once without the condition, to show that vm_id comes from the condition alone and not
    // from the table or the dimensions.
    EXPECT_FALSE(BuildRegDrillQuery(in).lines.join(u'\n').contains(QStringLiteral("vm_id")));
    in.condition = QStringLiteral("Main.vm_id = 32");
    const TRegDrillQuery q = BuildRegDrillQuery(in);
    // The condition is bracketed for the same reason as in the main statement, and stands ahead of
    // the conditions on the row's own values.
    const qsizetype at = q.lines.indexOf(QStringLiteral("and (Main.vm_id = 32)"));
    ASSERT_GT(at, 0);
    EXPECT_LT(at, q.lines.indexOf(QStringLiteral("and Main.nomenclature_id = 7")));
    // It adds no parameter: the markers still match the values.
    EXPECT_EQ(q.params.size(), 4u);
}

TEST(RegDrillDownTest, ValueCountMismatchIsRefused)
{
    TRegDrillInput in;
    in.dims = {QStringLiteral("a"), QStringLiteral("b")};
    // Two dimensions against one value. The rest of the input is left unset, yet the mismatch has
    // to be what is reported; pairing the lists regardless would read past the end of the shorter
    // one.
    in.values = {TJValue(1)};
    try {
        BuildRegDrillQuery(in);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("Unexpected error: last_level_val.count <> last_level_dims.Count (TfmReg.gridExpanding)."));
    }
}

TEST(RegDrillDownTest, DocumentsRunFromTheOpeningBalance)
{
    TDataSet docs;
    docs.addField(QStringLiteral("docId"), TFieldType::Integer);
    docs.addField(QStringLiteral("table_name"), TFieldType::String, 50);
    docs.addField(QStringLiteral("table_caption"), TFieldType::String, 50);
    docs.addField(QStringLiteral("docNo"), TFieldType::String, 20);
    docs.addField(QStringLiteral("docDt_"), TFieldType::DateTime);
    docs.addField(QStringLiteral("quantity_in"), TFieldType::Float);
    docs.addField(QStringLiteral("quantity_out"), TFieldType::Float);
    docs.open();
    // Twelve documents give the running number two digits, so the padding can be seen: "01" to
    // "12" sort correctly as text, where "10" would come before "2".
    for (int i = 1; i <= 12; ++i) {
        docs.append();
        docs.fieldByName(QStringLiteral("docId"))->setAsInteger(100 + i);
        docs.fieldByName(QStringLiteral("table_name"))->setAsString(QStringLiteral("tbDocSale"));
        docs.fieldByName(QStringLiteral("table_caption"))->setAsString(QStringLiteral("Реализация"));
        docs.fieldByName(QStringLiteral("docNo"))->setAsString(QString::number(i));
        docs.fieldByName(QStringLiteral("docDt_"))->setAsDateTime(QDateTime(QDate(2024, 3, i), QTime(0, 0)));
        // The first document changes the balance by 0.1 - 0.2 = -0.1, each later one by 1 - 0.2 =
        // 0.8. From 10 this gives 9.9 after the first and 9.9 + 11 * 0.8 = 18.7 after the last.
        docs.fieldByName(QStringLiteral("quantity_in"))->setAsFloat(i == 1 ? 0.1 : 1);
        docs.fieldByName(QStringLiteral("quantity_out"))->setAsFloat(0.2);
        docs.post();
    }
    // The in and out expressions are left blank: the rows are calculated from the fields
    // quantity_in and quantity_out of the documents, found through the base name.
    const std::vector<TResourcePair> res = {{QString(), QString(), QStringLiteral("quantity")}};
    // The first argument is the id of the expanded row, and the last holds the opening balances,
    // one per resource.
    const auto rows = BuildRegDocRows(QStringLiteral("1_5"), docs, res, {10});
    ASSERT_EQ(rows.size(), 12u);
    EXPECT_DOUBLE_EQ(rows[0].opening[0], 10);
    EXPECT_DOUBLE_EQ(rows[0].closing[0], 9.9);
    // The balance is carried from row to row, so the documents must be supplied in the order in
    // which they are to be shown.
    for (size_t k = 1; k < rows.size(); ++k)
        EXPECT_DOUBLE_EQ(rows[k].opening[0], rows[k - 1].closing[0]);
    EXPECT_DOUBLE_EQ(rows.back().closing[0], 18.7);
    // The id is the parent's id with docId appended, so the same document opened under two
    // different rows gets two different ids.
    EXPECT_EQ(rows[0].id, QStringLiteral("1_5_101"));
    EXPECT_EQ(rows[0].parentId, QStringLiteral("1_5"));
    EXPECT_TRUE(rows[0].category.startsWith(QStringLiteral("01: Реализация №1 от 01.03.2024")))
        << rows[0].category.toStdString();
    EXPECT_TRUE(rows[11].category.startsWith(QStringLiteral("12: ")));
    // The leading "tb" is replaced by "fi" and "Card" is appended. A name with nothing after the
    // prefix gives an empty result rather than "fiCard".
    EXPECT_EQ(RegCardInterfaceName(rows[0].tableName), QStringLiteral("fiDocSaleCard"));
    EXPECT_TRUE(RegCardInterfaceName(QStringLiteral("tb")).isEmpty());
}

} // namespace
