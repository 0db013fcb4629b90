// Arithmetic on exact numbers as the client receives it through zx-server:
// the column's type number and the value, whichever side an operand stands on.

#include "appserver/tests/ServerTestKit.h"

#include "core/wire/FieldType.h"
#include "testsupport/SuiteLabels.h"

#include <gtest/gtest.h>

// Sends select statements of one arithmetic expression each to an in-process server and checks the
// type number and the value of the single field that comes back. SetUpTestSuite starts the server
// and fills two tables once; a test then hands its list of cases to expectCases, which builds the
// SQL, runs it and compares. The tests only read, so their order is free. The expected quotients
// of exact numbers are cut, not rounded, to the sum of the operands' scales.
ZX_SUITE_LABELS(ServerArithmeticTest, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// Type numbers as java.sql.Types has them. A result of the wrong type fails its case even when the
// value is right.
constexpr int kNumeric = 2;
constexpr int kDouble = 8;
constexpr int kBigint = -5;

// Quantities as the register form's statement has them: summed over the
// movements and rounded to six places in a derived table named Main.
const char* const kRegister =
    "(select firm_id, round(sum(case when quantity_in is null then 0 else quantity_in end), 6) as quantity_in, "
    "round(sum(case when quantity_out is null then 0 else quantity_out end), 6) as quantity_out "
    "from tbArithMove group by firm_id) Main";

// The server is shared by the suite, the client belongs to one test: it goes away with the fixture
// object, before TearDownTestSuite deletes the server.
class ServerArithmeticTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_server = new InProcessServer();
        auto c = s_server->client();
        // One row whose values show a lost power of ten at every scale.
        ExecSql(*c, QStringLiteral("create table tbArith (id integer not null primary key, q numeric(15, 3), "
                                   "p numeric(15, 4), dc decimal(9, 2), n4 numeric(4, 1), i integer, sm smallint, "
                                   "bi bigint, d double precision)"));
        // Has to stay the only row: expectCases demands one result row, and the case with a
        // subquery on tbArith needs that subquery to yield one value.
        ExecSql(*c, QStringLiteral("insert into tbArith values (1, 1234.567, 2.25, 3.5, 12.5, 7, 3, 5, 0.5)"));
        ExecSql(*c, QStringLiteral("create table tbArithMove (id integer not null primary key, firm_id integer, "
                                   "quantity_in numeric(15, 3), quantity_out numeric(15, 3))"));
        // The two rows add up to 1000.125 + 234.442 = 1234.567, the same number as q. The null
        // counts as 0, so quantity_out sums to 0.5.
        ExecSql(*c, QStringLiteral("insert into tbArithMove values (1, 1, 1000.125, null)"));
        ExecSql(*c, QStringLiteral("insert into tbArithMove values (2, 1, 234.442, 0.5)"));
    }
    static void TearDownTestSuite()
    {
        delete s_server;
        s_server = nullptr;
    }
    void SetUp() override { client = s_server->client(); }

    static InProcessServer* s_server;
    std::unique_ptr<TJClient> client;
};

InProcessServer* ServerArithmeticTest::s_server = nullptr;

struct TArithCase {
    const char* expression;
    const char* from; // nullptr: the one row of tbArith
    int typeNumber;
    double value;
};

// A failed ASSERT leaves the whole function, so the cases after it are not run; a failed EXPECT
// lets them go on.
void expectCases(TJClient& client, const std::vector<TArithCase>& cases)
{
    for (const TArithCase& c : cases) {
        // Both texts go into one arg call, which fills the places in a single pass, so a percent
        // sign in an expression would not be taken for a place.
        const QString sql = QStringLiteral("select %1 as x from %2")
                                .arg(QLatin1String(c.expression), QLatin1String(c.from ? c.from : "tbArith"));
        SCOPED_TRACE(sql.toStdString());
        RecordingSink sink;
        ASSERT_NO_THROW(Select(client, sink, sql));
        ASSERT_EQ(sink.columns.size(), 1u);
        EXPECT_EQ(sink.columns[0].typeNumber, c.typeNumber);
        // The client must be able to map the number to a field type of its own; a number it does
        // not know throws.
        EXPECT_NO_THROW(javaTypeToFieldType(sink.columns[0].typeNumber));
        ASSERT_EQ(sink.rows.size(), 1u);
        ASSERT_FALSE(sink.rows[0][0].isNull());
        EXPECT_DOUBLE_EQ(sink.rows[0][0].toDouble(), c.value);
    }
}

TEST_F(ServerArithmeticTest, RoundedRegisterQuantitiesMultiplyAndDivideOnEitherSide)
{
    // Quotients keep three places although the derived table rounds to six: 1234.567 / 2 =
    // 617.2835 arrives as 617.283, and 2 / 1234.567 = 0.00162 as 0.001.
    expectCases(*client, {
        {"Main.quantity_in * 2", kRegister, kNumeric, 2469.134},
        {"2 * Main.quantity_in", kRegister, kNumeric, 2469.134},
        {"Main.quantity_in * Main.quantity_out", kRegister, kNumeric, 617.2835},
        {"Main.quantity_out * Main.quantity_in", kRegister, kNumeric, 617.2835},
        {"Main.quantity_in / 2", kRegister, kNumeric, 617.283},
        {"2 / Main.quantity_in", kRegister, kNumeric, 0.001},
        {"Main.quantity_in / Main.quantity_in", kRegister, kNumeric, 1.0},
        {"-Main.quantity_in * 2", kRegister, kNumeric, -2469.134},
        {"(Main.quantity_in - Main.quantity_out) * 2", kRegister, kNumeric, 2468.134},
        {"Main.quantity_in * 2.5", kRegister, kNumeric, 3086.4175},
    });
}

TEST_F(ServerArithmeticTest, RoundToMoreDecimalsThanTheValueHasKeepsItsValue)
{
    // The rounding happens before the doubling: round(q, 2) is 1234.57 and gives 2469.14, round(q,
    // 0) is 1235 and gives 2470, round(7, -1) is 10 and gives 20.
    expectCases(*client, {
        {"round(q, 6) * 2", nullptr, kNumeric, 2469.134},
        {"2 * round(q, 6)", nullptr, kNumeric, 2469.134},
        {"round(q, 6) * round(q, 6)", nullptr, kNumeric, 1524155.677489},
        {"round(q, 6) * q", nullptr, kNumeric, 1524155.677489},
        {"2 / round(q, 6)", nullptr, kNumeric, 0.001},
        {"abs(round(-q, 6)) * 2", nullptr, kNumeric, 2469.134},
        {"(select round(q, 6) from tbArith) * 2", nullptr, kNumeric, 2469.134},
        {"round(q, i) * 2", nullptr, kNumeric, 2469.134},
        {"round(n4, 3) * 2", nullptr, kNumeric, 25.0},
        {"round(i, 2) * 2", nullptr, kBigint, 14.0},
        // Fewer places than the value has: rounded, and left as written.
        {"round(q, 2) * 2", nullptr, kNumeric, 2469.14},
        {"round(q, 0) * 2", nullptr, kNumeric, 2470.0},
        {"round(i, -1) * 2", nullptr, kBigint, 20.0},
        {"round(q * p, 2) * 2", nullptr, kNumeric, 5555.56},
        {"round(d * q, 6) * 2", nullptr, kDouble, 1234.567},
    });
}

TEST_F(ServerArithmeticTest, ExactOperandsOfMixedScalesInEitherOrder)
{
    // In q / p the scales 3 and 4 leave seven places, 548.6964444; two integers have scale 0, so 7
    // / 2 is 3. A double on either side makes the result double.
    expectCases(*client, {
        {"q * 2", nullptr, kNumeric, 2469.134},
        {"2 * q", nullptr, kNumeric, 2469.134},
        {"q * i", nullptr, kNumeric, 8641.969},
        {"i * q", nullptr, kNumeric, 8641.969},
        {"q * sm", nullptr, kNumeric, 3703.701},
        {"bi * q", nullptr, kNumeric, 6172.835},
        {"q * p", nullptr, kNumeric, 2777.77575},
        {"p * q", nullptr, kNumeric, 2777.77575},
        {"dc * 2", nullptr, kNumeric, 7.0},
        {"n4 * n4", nullptr, kNumeric, 156.25},
        {"q * 2.5", nullptr, kNumeric, 3086.4175},
        {"q / 2", nullptr, kNumeric, 617.283},
        {"2 / q", nullptr, kNumeric, 0.001},
        {"q / p", nullptr, kNumeric, 548.6964444},
        {"p / q", nullptr, kNumeric, 0.0018225},
        {"q + p", nullptr, kNumeric, 1236.817},
        {"q - dc", nullptr, kNumeric, 1231.067},
        {"cast(q as numeric(9, 2)) * 2", nullptr, kNumeric, 2469.14},
        {"sum(q) * 2", nullptr, kNumeric, 2469.134},
        {"q * d", nullptr, kDouble, 617.2835},
        {"d * q", nullptr, kDouble, 617.2835},
        {"i * 2", nullptr, kBigint, 14.0},
        {"sm * bi", nullptr, kBigint, 15.0},
        {"i / 2", nullptr, kBigint, 3.0},
    });
}

} // namespace
