/*
 * Runs TFbDatabase against a real engine to pin down column descriptions, conversions in both
 * directions, error reporting, cursors, transactions and locking. The fixture's tests share one
 * database file and its table tbAll, which SetUp empties in a committed transaction before each of
 * them. The value tests mostly go through roundTrip, which writes one cell and reads it back with
 * its description, while others ask the engine to cast the stored value to text, so that a mistake
 * made alike in writing and reading still shows. Rows a test leaves uncommitted vanish when its
 * transaction object is destroyed.
 */
#include "appserver/base/FbDatabase.h"

#include "core/text/CodePage.h"
#include "core/text/Error.h"

#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTime>

#include <gtest/gtest.h>

#include <cmath>

namespace zx {
namespace {

// One database for the suite: creating one takes a good part of a second.
class FbDatabaseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        s_dir = new QTemporaryDir();
        // A failed ASSERT returns from this function with s_db still null, which SetUp then
        // notices.
        ASSERT_TRUE(s_dir->isValid());
        // release hands the database to a raw static pointer, so TearDownTestSuite has to delete
        // it.
        s_db = TFbDatabase::create(s_dir->filePath(QStringLiteral("test.fdb"))).release();
        // Committed at once, because the tests' own transactions could not see the table
        // otherwise. The columns cover the types whose mapping is tested; id is the one column
        // declared not null.
        s_db->executeCommitted("create table tbAll ("
                               " id integer not null primary key,"
                               " t varchar(100),"
                               " c char(5),"
                               " o varchar(10) character set octets,"
                               " sm smallint,"
                               " i integer,"
                               " bi bigint,"
                               " f float,"
                               " d double precision,"
                               " n numeric(15, 2),"
                               " dc decimal(9, 3),"
                               " n4 numeric(4, 1),"
                               " ts timestamp,"
                               " dt date,"
                               " tm time,"
                               " b boolean,"
                               " memo blob sub_type text,"
                               " bin blob sub_type binary)");
    }

    static void TearDownTestSuite()
    {
        // The database goes first: the QTemporaryDir destructor removes the folder with the file
        // in it, which must no longer be held open by then.
        delete s_db;
        s_db = nullptr;
        delete s_dir;
        s_dir = nullptr;
    }

    void SetUp() override
    {
        // A fatal failure in SetUp makes the framework skip the test body, so db() does not
        // dereference a null pointer.
        if (!s_db)
            FAIL() << "the test database could not be created";
        s_db->executeCommitted("delete from tbAll");
    }

    TFbDatabase& db() { return *s_db; }

    // Inserts one row with the given column set to the value and reads the
    // column back with its description.
    std::pair<TFbColumn, TJValue> roundTrip(const char* column, const TJValue& value)
    {
        // The delete runs in the same transaction as the insert, so a test can call this
        // repeatedly although the row has id 1 each time. After the commit the last row stays in
        // the table, which is why tests that go on inserting afterwards use other ids.
        TFbTransaction tr = db().startTransaction();
        db().execute(tr, "delete from tbAll");
        // A parameter marker can stand for a value but not for a column name, so the name is
        // joined into the text.
        const QByteArray insert = QByteArray("insert into tbAll (id, ") + column + ") values (1, ?)";
        db().execute(tr, insert, {value});
        std::vector<TFbColumn> columns;
        const auto rows = db().select(tr, QByteArray("select ") + column + " from tbAll where id = 1", {}, &columns);
        tr.commit();
        EXPECT_EQ(rows.size(), 1u);
        EXPECT_EQ(columns.size(), 1u);
        // EXPECT reports a failure and carries on, so this check is what keeps the indexing below
        // from reading an empty vector.
        if (rows.size() != 1 || columns.size() != 1)
            return {};
        return {columns[0], rows[0][0]};
    }

    static QTemporaryDir* s_dir;
    static TFbDatabase* s_db;
};

QTemporaryDir* FbDatabaseTest::s_dir = nullptr;
TFbDatabase* FbDatabaseTest::s_db = nullptr;

double daysOf(int y, int m, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
{
    return DateTimeToDays(QDateTime(QDate(y, m, d), QTime(h, mi, s, ms)));
}

TEST_F(FbDatabaseTest, ColumnsCarryTheirTypeNumbersAndSizes)
{
    TFbTransaction tr = db().startTransaction();
    const auto cols = db().describe(tr, "select id, t, c, o, sm, i, bi, f, d, n, dc, n4, ts, dt, tm, b, memo, bin, "
                                        "t as alias_t, 1 + 1, null from tbAll");
    struct Expect {
        const char* name;
        int type;
        int size;
    };
    // Sizes of exact numerics follow the integer that stores them rather than the declaration:
    // numeric(15, 2) lies in 64 bits and reports 18, while decimal(9, 3) reports 9 and numeric(4,
    // 1) reports 4. The sum of two integers is a 64-bit value that the engine itself names ADD,
    // and a bare null comes as a one-character text named CONSTANT.
    const Expect expected[] = {
        {"ID", 4, 0},      {"T", 12, 100},    {"C", 1, 5},       {"O", -3, 10},    {"SM", 5, 0},
        {"I", 4, 0},       {"BI", -5, 0},     {"F", 6, 7},       {"D", 8, 15},     {"N", 2, 18},
        {"DC", 3, 9},      {"N4", 2, 4},      {"TS", 93, 0},     {"DT", 91, 0},    {"TM", 92, 0},
        {"B", 16, 0},      {"MEMO", 2005, 0}, {"BIN", 2004, 0},  {"ALIAS_T", 12, 100}, {"ADD", -5, 0},
        {"CONSTANT", 1, 1},
    };
    // Has to be an ASSERT, since the loop indexes both lists by the same counter.
    ASSERT_EQ(cols.size(), std::size(expected));
    for (size_t i = 0; i < cols.size(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(cols[i].name, QString::fromLatin1(expected[i].name));
        EXPECT_EQ(cols[i].typeNumber, expected[i].type);
        EXPECT_EQ(cols[i].size, expected[i].size);
    }
    EXPECT_EQ(cols[1].relation, QStringLiteral("TBALL"));
    // Column 18 is the aliased one: its name is the alias, while field still tells the table
    // column behind it.
    EXPECT_EQ(cols[18].field, QStringLiteral("T"));
    EXPECT_FALSE(cols[0].nullable);
    EXPECT_TRUE(cols[1].nullable);
    // Here the scale is a positive count of decimals, the opposite sign to the scale in the
    // engine's message that the row writer negates.
    EXPECT_EQ(cols[9].scale, 2);
    EXPECT_EQ(cols[10].scale, 3);
}

TEST_F(FbDatabaseTest, TextColumnsAboveTheClientsLimitAreMemos)
{
    TFbTransaction tr = db().startTransaction();
    std::vector<TFbColumn> cols;
    const QByteArray big(9000, 'z');
    // The 9000 bytes are longer than the 8191 that still counts as text, yet fit both declared
    // lengths, so a cut at the limit would show. The switch to a memo is pinned between 8191 and
    // 10000, not to an exact length. The octet column turns into the binary memo type instead of
    // the text one.
    const auto rows = db().select(tr, "select cast('a' as varchar(8191)), cast(? as varchar(10000)), "
                                      "cast(? as varchar(20000) character set octets) from rdb$database",
                                  {TJValue::fromBytes(big), TJValue::fromBytes(big)}, &cols);
    ASSERT_EQ(cols.size(), 3u);
    EXPECT_EQ(cols[0].typeNumber, 12);
    EXPECT_EQ(cols[0].size, 8191);
    EXPECT_EQ(cols[1].typeNumber, 2005);
    EXPECT_EQ(cols[1].size, 0);
    EXPECT_EQ(cols[2].typeNumber, 2004);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][1].bytes(), big); // whole, not cut at the limit
    EXPECT_EQ(rows[0][2].bytes(), big);
}

TEST_F(FbDatabaseTest, PrepareOnlyDescribesWithoutRunning)
{
    TFbTransaction tr = db().startTransaction();
    auto stmt = db().prepare(tr, "select id, t from tbAll where id = ? and t = ?");
    // The marker count is known from preparing alone; no values have been given.
    EXPECT_EQ(stmt->paramCount(), 2);
    EXPECT_TRUE(stmt->isSelect());
    ASSERT_EQ(stmt->columns().size(), 2u);
    EXPECT_EQ(stmt->columns()[1].typeNumber, 12);

    auto update = db().prepare(tr, "update tbAll set t = ? where id = ?");
    EXPECT_FALSE(update->isSelect());
    EXPECT_TRUE(update->columns().empty());
    EXPECT_EQ(update->paramCount(), 2);
}

// The plan names the index the engine chose, or says it reads every row.
TEST_F(FbDatabaseTest, ThePlanTellsAnIndexFromAFullRead)
{
    TFbTransaction tr = db().startTransaction();
    // The primary key gives id an index, while t has none, so the two conditions force different
    // plans.
    const QString byKey = db().prepare(tr, "select t from tbAll where id = ?")->plan();
    EXPECT_TRUE(byKey.contains(QLatin1String("INDEX"))) << byKey.toStdString();
    const QString full = db().prepare(tr, "select t from tbAll where t = ?")->plan();
    EXPECT_TRUE(full.contains(QLatin1String("NATURAL"))) << full.toStdString();
    // The detailed form of the plan spells the word as Index, not INDEX, so the case of the
    // searched text matters.
    EXPECT_TRUE(db().prepare(tr, "select t from tbAll where id = ?")->plan(true).contains(QLatin1String("Index")));
}

TEST_F(FbDatabaseTest, RussianTextRoundTripsByteForByte)
{
    // Every byte a Windows-1251 text can hold, apart from the NUL.
    QByteArray all;
    for (int b = 1; b < 256; ++b)
        all.append(char(b));
    const QByteArray russian = toCp1251(u"Привет, мир! Ёжик «ёлка» №5 — ‰");
    // The 255 bytes do not fit varchar(100), so they go in three slices: 1 to 100, 101 to 200 and
    // 201 to 255. Among them is byte 152, to which Windows-1251 assigns no character; it has to
    // survive as well.
    for (const QByteArray& text : {russian, all.left(100), all.mid(100, 100), all.mid(200)}) {
        SCOPED_TRACE(text.toHex().toStdString());
        const auto [col, v] = roundTrip("t", TJValue::fromBytes(text));
        EXPECT_EQ(v.type(), TJValueType::Text);
        EXPECT_EQ(v.bytes(), text);
    }
    // The memo carries all of them at once, and back.
    const auto [memoCol, memo] = roundTrip("memo", TJValue::fromBytes(all));
    EXPECT_EQ(memo.bytes(), all);

    // Russian in the statement text itself.
    TFbTransaction tr = db().startTransaction();
    db().execute(tr, toCp1251(u"insert into tbAll (id, t) values (2, 'Ящик')"));
    const TJValue back = db().selectValue(tr, toCp1251(u"select t from tbAll where t = 'Ящик'"));
    EXPECT_EQ(back.toString(), QStringLiteral("Ящик"));
    // Upper-casing works only if the engine knows the column's character set; on plain octets the
    // Cyrillic letters would stay as they are.
    EXPECT_EQ(db().selectValue(tr, "select upper(t) from tbAll where id = 2").toString(), QStringLiteral("ЯЩИК"));
}

TEST_F(FbDatabaseTest, FixedAndOctetTexts)
{
    const auto [c, v] = roundTrip("c", TJValue::fromBytes("ab"));
    EXPECT_EQ(c.typeNumber, 1);
    EXPECT_EQ(v.bytes(), QByteArray("ab   ")); // CHAR pads as the column is declared

    // The length is given explicitly because the text starts with a NUL, at which a plain C string
    // would end.
    const QByteArray raw("\x00\xff\x80\x01", 4);
    const auto [o, ov] = roundTrip("o", TJValue::fromBytes(raw));
    EXPECT_EQ(o.typeNumber, -3);
    EXPECT_EQ(ov.bytes(), raw);
}

TEST_F(FbDatabaseTest, IntegersKeepTheirWidth)
{
    // The value goes in as an int and must come back as Int16: the type read follows the column,
    // not the parameter that was sent.
    const auto [smCol, sm] = roundTrip("sm", TJValue(-32768));
    EXPECT_EQ(sm.type(), TJValueType::Int16);
    EXPECT_EQ(sm.toInt(), -32768);

    const auto [iCol, i] = roundTrip("i", TJValue(2147483647));
    EXPECT_EQ(i.type(), TJValueType::Int32);
    EXPECT_EQ(i.toInt(), 2147483647);

    // The smallest 64-bit number is written as a subtraction because its magnitude alone does not
    // fit a signed literal.
    const qint64 big = Q_INT64_C(-9223372036854775807) - 1;
    const auto [biCol, bi] = roundTrip("bi", TJValue(big));
    EXPECT_EQ(bi.type(), TJValueType::Int64);
    EXPECT_EQ(bi.toInt64(), big);

    // This is 2^53 + 1. A detour through double anywhere on the way would return 9007199254740992.
    const auto [bi2Col, bi2] = roundTrip("bi", TJValue(Q_INT64_C(9007199254740993))); // not a double
    EXPECT_EQ(bi2.toInt64(), Q_INT64_C(9007199254740993));
}

TEST_F(FbDatabaseTest, FloatsAndNumericsReadAsDoubles)
{
    const auto [dCol, d] = roundTrip("d", TJValue(1.0 / 3.0));
    EXPECT_EQ(d.type(), TJValueType::Double);
    EXPECT_DOUBLE_EQ(d.toDouble(), 1.0 / 3.0);

    // 1.5 has an exact form in single precision, so the comparison needs no tolerance.
    const auto [fCol, f] = roundTrip("f", TJValue(1.5));
    EXPECT_EQ(f.type(), TJValueType::Double);
    EXPECT_EQ(f.toDouble(), 1.5);

    struct Case {
        const char* column;
        TJValue in;
        double out;
    };
    // The double nearest to 2.005 lies slightly below it, and times 100 it is about
    // 200.49999999999997. A conversion that simply scaled and rounded would therefore store 2.00,
    // while 2.01 is expected.
    const Case cases[] = {
        {"n", TJValue(1234567.89), 1234567.89},
        {"n", TJValue(-0.01), -0.01},
        {"n", TJValue(42), 42.0},
        {"n", TJValue::fromBytes("17.25"), 17.25},
        {"n", TJValue::fromCurrency(99.99), 99.99},
        {"dc", TJValue(-1.234), -1.234},
        {"n4", TJValue(12.3), 12.3},
        {"n", TJValue(2.005), 2.01}, // the engine rounds to the column's scale
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " " + DescribeValue(c.in).toStdString());
        const auto [col, v] = roundTrip(c.column, c.in);
        EXPECT_EQ(v.type(), TJValueType::Double);
        EXPECT_DOUBLE_EQ(v.toDouble(), c.out);
    }
}

TEST_F(FbDatabaseTest, DatesTimesAndTimestamps)
{
    struct Case {
        const char* column;
        double in;
        double out;
    };
    const double moment = daysOf(2024, 2, 29, 13, 45, 7, 123);
    // A date column drops the time of the moment and a time column drops its day, which leaves the
    // fraction. In a negative count the whole part goes back from day zero but the fraction still
    // runs forward from midnight, so -1.25 is six in the morning of the day before.
    const Case cases[] = {
        {"ts", moment, moment},
        {"ts", daysOf(1899, 12, 30), 0.0},
        {"ts", daysOf(1970, 1, 1, 0, 0, 1, 500), daysOf(1970, 1, 1, 0, 0, 1, 500)},
        {"ts", -1.25, -1.25}, // 29.12.1899 06:00
        {"ts", daysOf(1812, 9, 7, 12), daysOf(1812, 9, 7, 12)},
        {"dt", moment, std::floor(moment)},
        {"tm", moment, moment - std::floor(moment)},
        {"tm", daysOf(1899, 12, 30, 23, 59, 59, 999), daysOf(1899, 12, 30, 23, 59, 59, 999)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " " + std::to_string(c.in));
        const auto [col, v] = roundTrip(c.column, TJValue::fromDays(c.in));
        EXPECT_EQ(v.type(), TJValueType::DateTime);
        EXPECT_NEAR(v.toDays(), c.out, 0.5 / 86400000.0); // within half a millisecond
    }
    // The engine's own view of what was stored.
    TFbTransaction tr = db().startTransaction();
    db().execute(tr, "insert into tbAll (id, ts, dt) values (5, ?, ?)", {TJValue::fromDays(moment), TJValue::fromDays(moment)});
    // The engine keeps ten-thousandths of a second, hence four decimals: 123 ms reads as .1230.
    EXPECT_EQ(db().selectValue(tr, "select cast(ts as varchar(30)) from tbAll where id = 5").toString(),
              QStringLiteral("2024-02-29 13:45:07.1230"));
    EXPECT_EQ(db().selectValue(tr, "select cast(dt as varchar(30)) from tbAll where id = 5").toString(),
              QStringLiteral("2024-02-29"));
}

TEST_F(FbDatabaseTest, EngineDatesReadAsDayCounts)
{
    TFbTransaction tr = db().startTransaction();
    // The values are literals in the SQL, so this checks reading alone, without the parameter
    // conversion.
    const auto rows = db().select(tr, "select timestamp '2000-01-02 03:04:05.678', date '1899-12-29', "
                                      "time '18:00:00' from rdb$database");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_NEAR(rows[0][0].toDays(), daysOf(2000, 1, 2, 3, 4, 5, 678), 1e-9);
    // Whole days and quarters of a day are exact in binary, so these two compare exactly, unlike
    // the timestamp above.
    EXPECT_EQ(rows[0][1].toDays(), -1.0);
    EXPECT_EQ(rows[0][2].toDays(), 0.75);
}

TEST_F(FbDatabaseTest, BooleansBothWays)
{
    const auto [c, t] = roundTrip("b", TJValue(true));
    EXPECT_EQ(c.typeNumber, 16);
    EXPECT_EQ(t.type(), TJValueType::Bool);
    EXPECT_TRUE(t.toBool());
    EXPECT_FALSE(roundTrip("b", TJValue(false)).second.toBool());
    // Numbers into a boolean column, booleans into number columns.
    EXPECT_TRUE(roundTrip("b", TJValue(1)).second.toBool());
    EXPECT_FALSE(roundTrip("b", TJValue(0)).second.toBool());
    EXPECT_EQ(roundTrip("sm", TJValue(true)).second.toInt(), 1);
    EXPECT_EQ(roundTrip("i", TJValue(false)).second.toInt(), 0);
    EXPECT_DOUBLE_EQ(roundTrip("n", TJValue(true)).second.toDouble(), 1.0);
}

TEST_F(FbDatabaseTest, BlobsTextAndBinaryWhole)
{
    QByteArray binary;
    // 200000 bytes exceed the 65535 that one segment can hold. As 7919 is odd, the low byte runs
    // through all 256 values before repeating, and the largest product, 1583792081, still fits an
    // int.
    for (int i = 0; i < 200000; ++i) // several segments
        binary.append(char((i * 7919) & 0xff));
    const auto [binCol, bin] = roundTrip("bin", TJValue::fromBytes(binary));
    EXPECT_EQ(binCol.typeNumber, 2004);
    EXPECT_EQ(bin.bytes(), binary);

    // Fifteen bytes repeated 5000 times make 75000, again more than one segment, and the line ends
    // must come back unchanged.
    const QByteArray text = toCp1251(QStringLiteral("Строка текста\r\n").repeated(5000));
    const auto [memoCol, memo] = roundTrip("memo", TJValue::fromBytes(text));
    EXPECT_EQ(memoCol.typeNumber, 2005);
    EXPECT_EQ(memo.bytes(), text);

    // An empty text reads back with no bytes and a null reads back as null.
    EXPECT_EQ(roundTrip("memo", TJValue::fromBytes("")).second.bytes(), QByteArray());
    EXPECT_TRUE(roundTrip("memo", TJValue()).second.isNull());
}

TEST_F(FbDatabaseTest, ParametersOfEveryKindConvertToTheMarker)
{
    struct Case {
        const char* column;
        TJValue in;
        const char* asText; // the stored value as the engine writes it
    };
    // 4000000000 would turn negative if it passed through a signed 32-bit integer. 7.6 is rounded,
    // not cut, on its way into an integer column. 43831 is 25569, the day count of 1970-01-01,
    // plus the 18262 days to 2020-01-01.
    const Case cases[] = {
        {"t", TJValue(42), "42"},
        {"t", TJValue(Q_INT64_C(-5000000000)), "-5000000000"},
        {"t", TJValue(true), "TRUE"},
        {"t", TJValue(2.5), "2.500000000000000"},
        {"i", TJValue::fromBytes("123"), "123"},
        {"i", TJValue(7.6), "8"},
        {"i", TJValue::fromInt8(-5), "-5"},
        {"i", TJValue::fromInt16(300), "300"},
        {"bi", TJValue::fromUInt32(4000000000u), "4000000000"},
        {"d", TJValue::fromSingle(0.25f), "0.2500000000000000"},
        {"ts", TJValue::fromBytes("2020-05-06 07:08:09"), "2020-05-06 07:08:09.0000"},
        {"dt", TJValue(43831), "2020-01-01"}, // a bare day count into a date
        {"b", TJValue::fromBytes("true"), "TRUE"},
        {"memo", TJValue(12), "12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " " + DescribeValue(c.in).toStdString());
        TFbTransaction tr = db().startTransaction();
        db().execute(tr, "delete from tbAll");
        db().execute(tr, QByteArray("insert into tbAll (id, ") + c.column + ") values (1, ?)", {c.in});
        // The engine does the conversion to text, so the result shows what was stored and does not
        // depend on how the column's own type is read.
        const TJValue v =
            db().selectValue(tr, QByteArray("select cast(") + c.column + " as varchar(100)) from tbAll where id = 1");
        EXPECT_EQ(v.bytes(), QByteArray(c.asText));
    }
}

TEST_F(FbDatabaseTest, NullParametersAndNullCells)
{
    TFbTransaction tr = db().startTransaction();
    // Each marker belongs to a column of another type, so a null has to bind to all six. The
    // columns c, bi, n, dt and tm are left out of the insert and are null for that reason.
    db().execute(tr, "insert into tbAll (id, t, i, ts, b, memo, bin) values (1, ?, ?, ?, ?, ?, ?)",
                 {TJValue(), TJValue(), TJValue(), TJValue(), TJValue(), TJValue()});
    const auto rows = db().select(tr, "select t, c, i, bi, n, ts, dt, tm, b, memo, bin from tbAll");
    ASSERT_EQ(rows.size(), 1u);
    for (const TJValue& v : rows[0])
        EXPECT_TRUE(v.isNull()) << DescribeValue(v).toStdString();
    // An ordinary equals sign yields unknown for a null and would count no row; this operator
    // treats two nulls as equal, so the count is 1.
    EXPECT_EQ(db().selectValue(tr, "select count(*) from tbAll where t is not distinct from ?", {TJValue()}).toInt(), 1);
}

TEST_F(FbDatabaseTest, ParameterCountMustMatchTheMarkers)
{
    TFbTransaction tr = db().startTransaction();
    // FAIL returns from the test and throws no Error, so a missing exception cannot be taken for
    // the expected one.
    try {
        db().execute(tr, "insert into tbAll (id, t) values (?, ?)", {TJValue(1)});
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("The statement has 2 parameters, 1 given."));
    }
    // Surplus values are refused too, here one value for a statement with no markers.
    EXPECT_THROW(db().select(tr, "select id from tbAll", {TJValue(1)}), Error);
}

TEST_F(FbDatabaseTest, FailingStatementRaisesTheEnginesMessageAndCode)
{
    TFbTransaction tr = db().startTransaction();
    try {
        db().select(tr, "select * from tbNoSuchTable");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("Dynamic SQL Error"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("Table unknown"))) << e.message().toStdString();
        EXPECT_TRUE(e.message().contains(QStringLiteral("TBNOSUCHTABLE"))) << e.message().toStdString();
        // The code is the general one that opens the engine's report, while the message also
        // carries the details, such as the table's name.
        EXPECT_EQ(e.code(), 335544569); // isc_dsql_error
    }
    db().execute(tr, "insert into tbAll (id) values (1)");
    try {
        db().execute(tr, "insert into tbAll (id) values (1)");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("PRIMARY or UNIQUE KEY"))) << e.message().toStdString();
        EXPECT_EQ(e.code(), 335544665); // isc_unique_key_violation
    }
    try {
        // The text is one byte longer than varchar(100) allows; the engine refuses it rather than
        // shortening it.
        db().execute(tr, "insert into tbAll (id, t) values (2, ?)", {TJValue::fromBytes(QByteArray(101, 'x'))});
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("truncation"))) << e.message().toStdString();
    }
    // The transaction goes on after a failed statement.
    EXPECT_EQ(db().selectValue(tr, "select count(*) from tbAll").toInt(), 1);
}

TEST_F(FbDatabaseTest, RussianErrorTextsArriveDecoded)
{
    TFbTransaction tr = db().startTransaction();
    try {
        // In quotes the name keeps its letters and their case, so it can be looked for in the
        // message exactly as written.
        db().execute(tr, toCp1251(u"select * from \"ТаблицаНет\""));
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("ТаблицаНет"))) << e.message().toStdString();
    }
}

TEST_F(FbDatabaseTest, CursorStreamsRowsInOrder)
{
    TFbTransaction tr = db().startTransaction();
    // One prepared insert is executed 500 times with different values, without being prepared
    // again.
    auto insert = db().prepare(tr, "insert into tbAll (id, t) values (?, ?)");
    for (int i = 1; i <= 500; ++i)
        insert->execute(tr, {TJValue(i), TJValue::fromBytes("row " + QByteArray::number(i))});
    auto stmt = db().prepare(tr, "select id, t from tbAll where id > ? order by id");
    auto cursor = stmt->open(tr, {TJValue(100)});
    TFbRow row;
    // The condition leaves out ids 1 to 100, so 400 rows follow, and after the last one expected
    // stands at 501.
    int expected = 101;
    while (cursor->fetch(row)) {
        // The same row object is passed to each fetch, so a size of two every time shows that its
        // old cells are replaced and not added to.
        ASSERT_EQ(row.size(), 2u);
        EXPECT_EQ(row[0].toInt(), expected);
        EXPECT_EQ(row[1].bytes(), "row " + QByteArray::number(expected));
        ++expected;
    }
    EXPECT_EQ(expected, 501);
    // Fetching past the end is allowed and says again that there is no row.
    EXPECT_FALSE(cursor->fetch(row));
    // A prepared statement runs again with other values.
    cursor = stmt->open(tr, {TJValue(498)});
    // Above 498 just the ids 499 and 500 are left.
    int count = 0;
    while (cursor->fetch(row))
        ++count;
    EXPECT_EQ(count, 2);
}

TEST_F(FbDatabaseTest, ExecuteCountsRowsAndReturnsValues)
{
    TFbTransaction tr = db().startTransaction();
    for (int i = 1; i <= 3; ++i)
        db().execute(tr, "insert into tbAll (id, i) values (?, 0)", {TJValue(i)});
    // The result is the number of rows changed: ids 2 and 3 match, id 1 does not.
    EXPECT_EQ(db().execute(tr, "update tbAll set i = i + 1 where id >= ?", {TJValue(2)}), 2);
    auto stmt = db().prepare(tr, "update tbAll set t = 'x' where id = ? returning id, i");
    TFbRow out;
    stmt->execute(tr, {TJValue(3)}, &out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].toInt(), 3);
    // Row 3 was inserted with 0 and raised by the update above, so returning gives the current
    // value of i.
    EXPECT_EQ(out[1].toInt(), 1);
}

TEST_F(FbDatabaseTest, RollbackAndEndedTransactions)
{
    {
        TFbTransaction tr = db().startTransaction();
        db().execute(tr, "insert into tbAll (id) values (1)");
        // destroyed without commit: rolled back
    }
    TFbTransaction tr = db().startTransaction();
    EXPECT_EQ(db().selectValue(tr, "select count(*) from tbAll").toInt(), 0);
    db().execute(tr, "insert into tbAll (id) values (1)");
    tr.rollback();
    EXPECT_FALSE(tr.isActive());
    // Once ended, a transaction accepts neither a statement nor a commit; both raise an error
    // instead of silently starting another one.
    EXPECT_THROW(db().select(tr, "select 1 from rdb$database"), Error);
    EXPECT_THROW(tr.commit(), Error);

    TFbTransaction moved = db().startTransaction();
    db().execute(moved, "insert into tbAll (id) values (2)");
    // Moving hands the open transaction over and leaves the source inactive, so just one of the
    // two objects is left to end it.
    TFbTransaction owner = std::move(moved);
    EXPECT_FALSE(moved.isActive());
    owner.commit();
    TFbTransaction check = db().startTransaction({TFbIsolation::Snapshot, true});
    // The one row is id 2, committed by owner; both inserts of id 1 were rolled back.
    EXPECT_EQ(db().selectValue(check, "select count(*) from tbAll").toInt(), 1);
    EXPECT_THROW(db().execute(check, "delete from tbAll"), Error); // read-only
}

TEST_F(FbDatabaseTest, SnapshotSeesOneMomentLockTimeoutEndsAWait)
{
    db().executeCommitted("insert into tbAll (id, i) values (1, 0)");
    // The snapshot keeps the view it started with, so the row that the other attachment commits
    // below stays invisible to it, while a transaction started afterwards counts two.
    TFbTransaction snapshot = db().startTransaction({TFbIsolation::Snapshot, true});
    EXPECT_EQ(db().selectValue(snapshot, "select count(*) from tbAll").toInt(), 1);

    // Declared before holder, so the attachment outlives the transaction that runs on it.
    auto other = TFbDatabase::attach(db().target());
    other->executeCommitted("insert into tbAll (id) values (2)");
    EXPECT_EQ(db().selectValue(snapshot, "select count(*) from tbAll").toInt(), 1);
    TFbTransaction fresh = db().startTransaction();
    EXPECT_EQ(db().selectValue(fresh, "select count(*) from tbAll").toInt(), 2);

    // A row locked by an open transaction of another attachment.
    TFbTransaction holder = other->startTransaction();
    other->execute(holder, "update tbAll set i = 1 where id = 1");
    // The last option limits the wait for a lock. The holder gives the row up further down in this
    // same thread, so an unlimited wait here would never end.
    TFbTransaction waiter = db().startTransaction({TFbIsolation::ReadCommitted, false, 1});
    EXPECT_THROW(db().execute(waiter, "update tbAll set i = 2 where id = 1"), Error);
    holder.rollback();
}

TEST(FbDatabase, AttachToAMissingFileFails)
{
    QTemporaryDir dir;
    try {
        TFbDatabase::attach(dir.filePath(QStringLiteral("missing.fdb")));
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(e.code(), 0);
        EXPECT_FALSE(e.message().isEmpty());
    }
}

TEST(FbDatabase, TimestampWordsAndDayCounts)
{
    struct Case {
        double days;
        int date;
        unsigned time;
    };
    // The time word counts ten-thousandths of a second, so half a day is 432000000. Day -0.5 is
    // noon of day zero, the same moment as 0.5. The last case comes to 863999999.99 units, which
    // rounds to a full 864000000; that has to carry into the date, as a time word must stay below
    // one day.
    const Case cases[] = {
        {0.0, 15018, 0},
        {1.5, 15019, 432000000},
        {-1.25, 15017, 216000000},
        {-0.5, 15018, 432000000},
        {25569.0, 40587, 0},       // 1970-01-01
        {0.99999999999, 15019, 0}, // rounds up to the next midnight
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.days);
        int date = 0;
        unsigned time = 0;
        DaysToFbTimestamp(c.days, date, time);
        EXPECT_EQ(date, c.date);
        EXPECT_EQ(time, c.time);
    }
    EXPECT_EQ(FbTimestampToDays(15017, 216000000), -1.25);
    EXPECT_EQ(FbTimestampToDays(15019, 432000000), 1.5);
}

// A test program's engine keeps its locks in the folder its main gave it,
// one of its own, not in the machine's; and once the engine has run, no
// other folder can be given any more.
TEST_F(FbDatabaseTest, TheEngineKeepsItsLocksInTheProgramsOwnFolder)
{
    const QString folder = qEnvironmentVariable("FIREBIRD_LOCK");
    ASSERT_FALSE(folder.isEmpty());
    // The process number ends the path, so test programs running at the same time do not share a
    // lock folder.
    EXPECT_TRUE(folder.endsWith(QLatin1Char('/') + QString::number(QCoreApplication::applicationPid())))
        << folder.toStdString();
    // These files exist only after the engine has started, which the fixture's shared database
    // makes certain.
    EXPECT_FALSE(QDir(folder).entryList({QStringLiteral("fb_lock_*")}, QDir::Files).isEmpty())
        << QDir(folder).entryList(QDir::Files).join(u' ').toStdString();

    QTemporaryDir other;
    // The late call must be refused without side effects: the environment variable keeps its value
    // and the folder is not created.
    EXPECT_FALSE(TFbDatabase::setLockFolder(other.filePath(QStringLiteral("lock"))));
    EXPECT_EQ(qEnvironmentVariable("FIREBIRD_LOCK"), folder);
    EXPECT_FALSE(QFileInfo::exists(other.filePath(QStringLiteral("lock"))));
}

} // namespace
} // namespace zx
