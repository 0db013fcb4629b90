/*
 * Tests the client side of the server operations by running them against a fake server and
 * comparing what crossed the wire and what came back. Most operations are rows of one table: the
 * server is primed with an answer, the call runs, and the captured batch is checked for its kind
 * number and its parameters in order. Separate tests cover failures, in-memory tables filled from
 * results, batched queries with data versions, and the text and type-number helpers below them.
 * MemTable stands in for a dataset and records how it was loaded, so the tests can see tracking
 * switches and untouched rows. A fixture shares one clock, server and client per test, and a
 * server handler has to be set before the call that needs an answer.
 */
#include "core/connection/AccessValidator.h"
#include "core/connection/AppServerInfo.h"
#include "core/connection/JClient.h"
#include "core/connection/QueryDataset.h"
#include "core/connection/SystemRequests.h"
#include "core/text/Format.h"
#include "core/text/FormatSettings.h"
#include "core/text/SqlText.h"
#include "core/wire/Clock.h"
#include "core/wire/TypeNumbers.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/FakeServer.h"

#include <gtest/gtest.h>

#include <functional>
#include <atomic>
#include <cmath>

using namespace zx;
using namespace zx::test;

namespace {

// ---- A dataset for the connection's dataset operations -----------------------

class MemTable : public TQueryDataset {
public:
    // A column as the load described it. The type number and the field kind are stored side by
    // side because both arrive in defineField, and fill() derives the first from the second.
    struct Col {
        QString name;
        int typeNumber = 0;
        TFieldType kind = TFieldType::Unknown;
        int size = 0;
    };

    std::vector<Col> cols;
    std::vector<std::vector<TJValue>> rows;
    // Zero-based index into rows, with -1 for no current row. Unlike the text helpers tested at
    // the end, nothing here counts from 1.
    int current = -1;
    bool open = false;
    // Counts finished loads, failed ones included. A test that expects a dataset to be left alone
    // compares this number, since equal rows alone would not show that a reload took place.
    int loads = 0;
    int closes = 0;

    QString sql;
    std::vector<TQueryParam> params;
    QString tableName;
    QString keyField;
    QStringList posted;
    // Starts switched on, so a query that turns tracking off and does not turn it back on is
    // visible in the test.
    bool tracking = true;
    int resets = 0;
    // Holds the value of tracking at the moment beginLoad ran. It starts as true so that a dataset
    // that was not loaded cannot pass for one that was loaded untracked.
    bool trackingDuringLoad = true;

    // A table with one integer column and the given ids, positioned on row `at`.
    static void fill(MemTable& t, const QString& field, TFieldType kind, const std::vector<TJValue>& values, int at)
    {
        t.cols = {Col{field, fieldTypeToJavaType(kind), kind, 0}};
        t.rows.clear();
        for (const TJValue& v : values)
            t.rows.push_back({v});
        // The position is taken as given and not checked against the row count, so callers pass -1
        // with an empty list of values.
        t.current = at;
        t.open = true;
    }

    void beginLoad() override
    {
        // The switch is sampled here, when the load begins, because by the time the operation
        // returns it has been put back and the difference can no longer be seen.
        trackingDuringLoad = tracking;
        // Old columns and rows go away at the start of a load, not at the request. A dataset for
        // which no result set arrives therefore keeps its rows and its position.
        cols.clear();
        rows.clear();
        current = -1;
        open = false;
    }
    void defineField(const QString& name, int typeNumber, TFieldType kind, int size) override
    {
        cols.push_back(Col{name, typeNumber, kind, size});
    }
    void beginRows() override {}
    // The new row gets as many null cells as there are columns, so the columns have to be defined
    // before the first row. With two columns, cell(1, v) fills the second slot, and a cell that is
    // not delivered stays null.
    void beginRow() override { rows.emplace_back(cols.size()); }
    void cell(int column, const TWireCell& v) override { rows.back()[size_t(column)] = v.toValue(); }
    void endRow() override {}
    void endLoad(bool ok) override
    {
        ++loads;
        open = ok;
        // A load that succeeds with rows stands on the first one. An empty or failed load has no
        // current row, which fieldValue answers with a null value.
        current = ok && !rows.empty() ? 0 : -1;
    }
    void closeDataset() override { close(); }

    bool isOpen() const override { return open; }
    void close() override
    {
        // Column definitions survive a close; rows and position do not. After it, column() still
        // finds a field while fieldValue returns null.
        ++closes;
        open = false;
        rows.clear();
        current = -1;
    }
    int column(const QString& name) const
    {
        for (size_t i = 0; i < cols.size(); ++i)
            if (cols[i].name.compare(name, Qt::CaseInsensitive) == 0)
                return int(i);
        // The value -1 means that the field is unknown, and callers test for it before they use
        // the number as an index.
        return -1;
    }
    TJValue fieldValue(const QString& name) const override
    {
        const int c = column(name);
        // An unknown field and a missing current row both give a null value instead of an error.
        // The test of deletion with an empty key uses this for its table without records.
        if (c < 0 || current < 0)
            return TJValue();
        return rows[size_t(current)][size_t(c)];
    }
    TFieldType fieldKind(const QString& name) const override
    {
        const int c = column(name);
        return c < 0 ? TFieldType::Unknown : cols[size_t(c)].kind;
    }
    bool locate(const QString& name, const TJValue& value) override
    {
        const int c = column(name);
        // The test for c >= 0 sits in the loop condition, so an unknown field skips the search and
        // ends in false.
        for (size_t r = 0; c >= 0 && r < rows.size(); ++r) {
            // Values are compared as text, so an integer 31 matches a 64-bit 31 or the text "31".
            // The first match wins, and when nothing matches the current row stays where it was.
            if (rows[r][size_t(c)].toString() == value.toString()) {
                current = int(r);
                return true;
            }
        }
        return false;
    }

    QString sqlText() const override { return sql; }
    void setSqlText(const QString& text) override { sql = text; }
    std::vector<TQueryParam> queryParams() const override { return params; }
    void clearQueryParams() override { params.clear(); }
    void addQueryParam(const TQueryParam& p) override { params.push_back(p); }
    void setTableName(const QString& name) override { tableName = name; }
    void setKeyField(const QString& name) override { keyField = name; }
    void setPostedFields(const QStringList& fields) override { posted = fields; }
    bool trackChanges() const override { return tracking; }
    void setTrackChanges(bool on) override { tracking = on; }
    void resetChanges() override { ++resets; }
};

// ---- Comparing what crossed the wire -------------------------------------------

enum class WireKind { Null, Text, Integer, Bool, Float, DateTime };

// Reduces a value to the categories that matter on the wire. Integer widths fall together, so an
// 8-bit 7 and a 32-bit 7 count as the same kind, while 7 and 7.0 do not.
WireKind kindOf(const TJValue& v)
{
    if (v.isNull())
        return WireKind::Null;
    if (v.isText())
        return WireKind::Text;
    if (v.type() == TJValueType::Bool)
        return WireKind::Bool;
    if (v.type() == TJValueType::DateTime)
        return WireKind::DateTime;
    if (v.isFloat())
        return WireKind::Float;
    // Whatever none of the tests above recognised counts as an integer, so a new value type would
    // land here unless it gets its own branch.
    return WireKind::Integer;
}

::testing::AssertionResult sameOnWire(const std::vector<TJValue>& got, const std::vector<TJValue>& want)
{
    // Both lists are rendered in full before anything is compared, so that a failure shows the
    // whole parameter list and not just the first difference.
    QStringList g, w;
    for (const TJValue& v : got)
        g << DescribeValue(v);
    for (const TJValue& v : want)
        w << DescribeValue(v);
    // The sizes are compared first, and the loop runs only while they agree. That keeps want[i] in
    // range and stops at the first mismatch.
    bool same = got.size() == want.size();
    for (size_t i = 0; same && i < got.size(); ++i) {
        // The kinds have to agree before the values are compared. Date-times are held as days in a
        // floating-point number, so they may differ by less than one millisecond, which is 1.0 /
        // 86400000 of a day. The 64-bit test runs in one direction: it asks for a 64-bit value
        // where one is expected.
        same = kindOf(got[i]) == kindOf(want[i]);
        // Date-times travel to the millisecond.
        if (same && kindOf(want[i]) == WireKind::DateTime)
            same = std::abs(got[i].toDays() - want[i].toDays()) < 1.0 / 86400000.0;
        else if (same)
            same = got[i] == want[i];
        // A 64-bit value must travel as one, however small it is.
        if (want[i].type() == TJValueType::Int64 && got[i].type() != TJValueType::Int64)
            same = false;
    }
    if (same)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "sent:     " << g.join(QStringLiteral(", ")).toStdString()
                                         << "\nexpected: " << w.join(QStringLiteral(", ")).toStdString();
}

// The bytes are decoded as UTF-8 explicitly, which the Cyrillic texts in the cases need.
TJValue T(const char* utf8) { return TJValue(QString::fromUtf8(utf8)); }
// The qint64 parameter selects the 64-bit constructor even for small numbers. TJValue(1) has type
// number 4 and I64(1) has -5, so the two are not interchangeable in an expected list.
TJValue I64(qint64 v) { return TJValue(v); }

const QDateTime kStart(QDate(2024, 3, 1), QTime(0, 0));
const QDateTime kEnd(QDate(2024, 3, 31), QTime(23, 59, 59));
const QDateTime kDocDate(QDate(2024, 3, 5), QTime(12, 30));

// Builds a result set of one column with the wanted value in the first row. The second row is a
// decoy: an operation that returned the last row would hand back its text. The type number
// defaults to 12, the number of text, and has to be given for other values.
FakeResultSet oneCell(const TJValue& v, int type = 12)
{
    FakeResultSet rs;
    rs.columns = {FakeColumn{QStringLiteral("v"), type, 50}};
    rs.rows = {{v}, {TJValue(QStringLiteral("second row"))}};
    return rs;
}

// ---- Every operation of the table -------------------------------------------------

struct OpCase {
    // Also becomes the name of the generated test. GoogleTest wants these names to be unique and
    // made of letters, digits and underscores.
    const char* name;
    // The request number the server has to see. Several cases may share one, as insertRec and
    // updateRec share 7 and the two ways to start a step share 5.
    uint16_t kind;
    std::vector<TJValue> sent;   // parameters in wire order, as the server must see them
    std::vector<TJValue> answer; // result values of the response
    std::vector<FakeResultSet> sets;
    // Holds the expectations on the returned value, since the result types differ from one
    // operation to the next. The request itself is compared by the test that runs the case.
    std::function<void(TJClient&)> call; // runs the operation and checks what it returns
};

// Builds the table of operations. In each entry the server's view comes first and the client call
// last, so a change in parameter order shows up as a difference between the two.
std::vector<OpCase> operationCases()
{
    std::vector<OpCase> cases;
    // The 0 after the statement is the number of query parameters. It is sent even when there are
    // none.
    cases.push_back({"SelectValue", 1, {T("select name from tbGoods"), TJValue(0)}, {},
                     {oneCell(T("Ящик"))}, [](TJClient& c) {
                         EXPECT_EQ(TSystemRequests(c).selectValue(QStringLiteral("select name from tbGoods")).toString(),
                                   QStringLiteral("Ящик"));
                     }});
    // Nine parameters follow the count 9 as pairs of type number and value, 20 wire values in all
    // with the statement. The null at the end still takes up a pair, with the number 1111.
    cases.push_back(
        {"SelectValueWithParamsSendsTypeNumbersAndWidenedValues", 1,
         {T("select ?"), TJValue(9),
          TJValue(5), TJValue(7),           // 8-bit: 16-bit integer kind
          TJValue(4), TJValue(70000),       // 32-bit
          TJValue(-5), I64(5000000000LL),   // 64-bit stays whole
          TJValue(6), TJValue(2.5),         // single goes as double
          TJValue(6), TJValue(12.34),       // currency: sent as a float, not refused
          TJValue(93), TJValue::fromDateTime(kDocDate),
          TJValue(12), T("текст"),
          TJValue(16), TJValue(true),
          TJValue(1111), TJValue()},
         {}, {oneCell(TJValue(42), 4)}, [](TJClient& c) {
             // The arguments are built in narrow types on purpose. The 8-bit 7 has to arrive under
             // number 5 and the single 2.5 under 6, the same number a double has.
             const TJValue v = TSystemRequests(c).selectValueWithParams(
                 QStringLiteral("select ?"),
                 {TJValue::fromInt8(7), TJValue(70000), I64(5000000000LL), TJValue::fromSingle(2.5f),
                  TJValue::fromCurrency(12.34), TJValue::fromDateTime(kDocDate), T("текст"), TJValue(true), TJValue()});
             EXPECT_EQ(v.toInt(), 42);
         }});
    // The statement travels alone here, without the parameter count that selectValue adds.
    cases.push_back({"ExecSQL", 2, {T("update tbGoods set price = 1")}, {}, {}, [](TJClient& c) {
                         TSystemRequests(c).execSQL(QStringLiteral("update tbGoods set price = 1"));
                     }});
    // The answer is the fake server's standard server information, so the values expected below
    // have to match that fixture.
    cases.push_back({"GetAppServerInfo", 4, {}, FakeServer::serverInfoEntry().results, {}, [](TJClient& c) {
                         TAppServerInfo info;
                         TSystemRequests(c).getAppServerInfo(info);
                         EXPECT_EQ(info.dataFolder, QStringLiteral("/srv/zx"));
                         EXPECT_EQ(info.pathSeparator, QStringLiteral("/"));
                         EXPECT_EQ(info.dbPort, 3050);
                         EXPECT_EQ(info.installationID, QStringLiteral("install-1"));
                     }});
    // A step started by its number puts that number first and leaves the type at 0 and the next
    // two places null. The parameter text and the flag are in the same positions as in the start
    // by type.
    cases.push_back({"StartStep", 5, {TJValue(7), TJValue(0), TJValue(), TJValue(), T("<params/>"), TJValue(true)},
                     {}, {}, [](TJClient& c) { TSystemRequests(c).startStep(7, QStringLiteral("<params/>"), true); }});
    // The same request with the roles swapped: the step number is 0 and the type 3, the name and
    // the parameter description are filled in. The new number, 55, is the first result.
    cases.push_back({"StartStepByType", 5,
                     {TJValue(0), TJValue(3), T("Выгрузка"), T("<parameters/>"), T("<params/>"), TJValue(false)},
                     {TJValue(55)}, {}, [](TJClient& c) {
                         EXPECT_EQ(TSystemRequests(c).startStepByType(3, QStringLiteral("Выгрузка"), QStringLiteral("<parameters/>"),
                                                     QStringLiteral("<params/>"), false),
                                   55);
                     }});
    cases.push_back({"GetFileList", 6, {T("/srv/zx/files"), T("*.pdf")}, {T("<files><file name=\"a.pdf\"/></files>")},
                     {}, [](TJClient& c) {
                         EXPECT_EQ(TSystemRequests(c).getFileList(QStringLiteral("/srv/zx/files"), QStringLiteral("*.pdf")),
                                   QStringLiteral("<files><file name=\"a.pdf\"/></files>"));
                     }});
    // The first field name is the key. It is sent as type 4 with a null value, and the caller
    // passes values only for the names after it: two values for three names. The answer holds the
    // inserted count 1 and then the new key 1001, which is what the call returns.
    cases.push_back({"InsertRecSendsANullKeyAndNamedValues", 7,
                     {T("tbGoods"), T("id"), TJValue(4), TJValue(), T("name"), TJValue(12), T("Ящик"), T("code"),
                      TJValue(4), TJValue(12)},
                     {TJValue(1), TJValue(1001)}, {}, [](TJClient& c) {
                         EXPECT_EQ(TSystemRequests(c).insertRec(QStringLiteral("tbGoods"), QStringLiteral("id;name,code"),
                                               {T("Ящик"), TJValue(12)}),
                                   1001);
                     }});
    // A line break separates names just as a semicolon or a comma does. The key 7000000000 does
    // not fit into 32 bits, so the result has to stay 64-bit all the way.
    cases.push_back({"InsertRecOfOneValue", 7,
                     {T("tbGoods"), T("id"), TJValue(4), TJValue(), T("name"), TJValue(12), T("Ящик")},
                     {TJValue(1), I64(7000000000LL)}, {}, [](TJClient& c) {
                         EXPECT_EQ(TSystemRequests(c).insertRec(QStringLiteral("tbGoods"), QStringLiteral("id\r\nname"), T("Ящик")),
                                   7000000000LL);
                     }});
    // An update uses the request of an insert with the key value filled in, here 5 where an insert
    // sends null. Names and values therefore match one to one. The currency value goes out as a
    // float with type number 6, and the first result is the call's return value.
    cases.push_back({"UpdateRecSendsTheKey", 7,
                     {T("tbGoods"), T("id"), TJValue(4), TJValue(5), T("name"), TJValue(12), T("Коробка"),
                      T("price"), TJValue(6), TJValue(9.5)},
                     {TJValue(1)}, {}, [](TJClient& c) {
                         EXPECT_EQ(TSystemRequests(c).updateRec(QStringLiteral("tbGoods"), QStringLiteral("id,name;price"),
                                               {TJValue(5), T("Коробка"), TJValue::fromCurrency(9.5)}),
                                   1);
                     }});
    cases.push_back({"ChangePassword", 10, {T("ivanov"), T("новый")}, {}, {}, [](TJClient& c) {
                         TSystemRequests(c).changePassword(QStringLiteral("ivanov"), QStringLiteral("новый"));
                     }});
    // The table stands on its second row, so 77 has to be sent. Sending 76 would mean that the
    // first row was read instead of the current one. The null pointer is the place of the rights
    // check, left out here.
    cases.push_back({"DeleteRecordTakesTheKeyOfTheCurrentRecord", 13, {T("tbGoods"), T("id"), TJValue(4), TJValue(77)},
                     {TJValue(1)}, {}, [](TJClient& c) {
                         MemTable t;
                         MemTable::fill(t, QStringLiteral("id"), TFieldType::Integer, {TJValue(76), TJValue(77)}, 1);
                         EXPECT_EQ(TSystemRequests(c).deleteRecord(t, QStringLiteral("tbGoods"), nullptr, 30, QStringLiteral("id"),
                                                  QStringLiteral("id")),
                                   1);
                     }});
    // The type number is derived from the value, so a 64-bit id is announced as -5 and not as 4.
    cases.push_back({"DeleteRecOfA64BitId", 13, {T("tbGoods"), T("id"), TJValue(-5), I64(5000000000LL)},
                     {TJValue(1)}, {}, [](TJClient& c) {
                         EXPECT_EQ(TSystemRequests(c).deleteRec(QStringLiteral("tbGoods"), QStringLiteral("id"), I64(5000000000LL)), 1);
                     }});
    cases.push_back({"StopStep", 16, {TJValue(9)}, {}, {}, [](TJClient& c) { TSystemRequests(c).stopStep(9); }});
    // The argument 90 is not part of the request, and the expected parameter list is empty.
    cases.push_back({"ExecRequest36", 36, {}, {}, {}, [](TJClient& c) { ExecRequest36(c, 90); }});
    // The order of steps matters here. The text is cut after its last tab before the character
    // 0x08 is turned into a tab; the other way round, the cut would fall inside the message and
    // leave just its last word. 0x0b becomes a line break, and surrounding blanks and line ends
    // are trimmed.
    cases.push_back({"GetStepLastMessageKeepsTheTextAfterTheLastTab", 37, {TJValue(12), T(""), TJValue(0)},
                     {TJValue(QStringLiteral("  12.03.2024\tИнфо\tСтрока 1\x0bСтрока 2\x08конец \r\n"))}, {},
                     [](TJClient& c) {
                         EXPECT_EQ(TSystemRequests(c).getStepLastMessage(12), QStringLiteral("Строка 1\nСтрока 2\tконец"));
                     }});
    // Without a tab there is nothing to cut off, and the whole text is returned trimmed.
    cases.push_back({"GetStepLastMessageWithoutTab", 37, {TJValue(12), T(""), TJValue(0)},
                     {T("  Выполнено  ")}, {},
                     [](TJClient& c) { EXPECT_EQ(TSystemRequests(c).getStepLastMessage(12), QStringLiteral("Выполнено")); }});
    cases.push_back({"GetStepParamValues", 41, {TJValue(12)}, {T("<params/>")}, {}, [](TJClient& c) {
                         EXPECT_EQ(TSystemRequests(c).getStepParamValues(12), QStringLiteral("<params/>"));
                     }});
    // The value is handed on with its type, so the test asks for a float as well as for the
    // number.
    cases.push_back({"EvaluateExpressionReturnsTheValueAsItCame", 42, {T("1 + 2.5")}, {TJValue(3.5)}, {},
                     [](TJClient& c) {
                         const TJValue v = TSystemRequests(c).evaluateExpression(QStringLiteral("1 + 2.5"));
                         EXPECT_TRUE(v.isFloat());
                         EXPECT_EQ(v.toDouble(), 3.5);
                     }});
    cases.push_back({"GetExchangePlanXML", 48, {TJValue(4)}, {T("<plan/>")}, {}, [](TJClient& c) {
                         EXPECT_EQ(TSystemRequests(c).getExchangePlanXML(4), QStringLiteral("<plan/>"));
                     }});
    cases.push_back({"SetExchangePlanXML", 49, {TJValue(4), T("<plan/>")}, {}, {}, [](TJClient& c) {
                         TSystemRequests(c).setExchangePlanXML(4, QStringLiteral("<plan/>"));
                     }});
    cases.push_back({"GetDatabaseStructureXML", 52, {}, {T("<tables/>")}, {}, [](TJClient& c) {
                         EXPECT_EQ(TSystemRequests(c).getDatabaseStructureXML(), QStringLiteral("<tables/>"));
                     }});
    cases.push_back({"GetConst", 53, {TJValue(1005)}, {T("Рубль")}, {}, [](TJClient& c) {
                         EXPECT_EQ(TSystemRequests(c).getConst(1005), QStringLiteral("Рубль"));
                     }});
    // Two numbers make one request with two parameters, not two requests. The answers come back in
    // the same order, and the integer 3 is turned into the text "3".
    cases.push_back({"GetConstsSendsOneRequestWithEveryNumber", 53, {TJValue(1005), TJValue(1016)},
                     {T("Рубль"), TJValue(3)}, {}, [](TJClient& c) {
                         EXPECT_EQ(TSystemRequests(c).getConsts({1005, 1016}), (QStringList{QStringLiteral("Рубль"), QStringLiteral("3")}));
                     }});
    cases.push_back({"SetConst", 54, {TJValue(1005), T("Евро")}, {}, {}, [](TJClient& c) {
                         TSystemRequests(c).setConst(1005, QStringLiteral("Евро"));
                     }});
    // Numbers and values alternate on the wire, although the caller passes them as two lists. That
    // is why the lists have to be equally long.
    cases.push_back({"SetConsts", 54, {TJValue(1), T("a"), TJValue(2), T("b")}, {}, {}, [](TJClient& c) {
                         TSystemRequests(c).setConsts({1, 2}, {QStringLiteral("a"), QStringLiteral("b")});
                     }});
    // Neither the rights check nor the argument 30 travels. The request consists of the number,
    // the text and the three flags in the order of the call.
    cases.push_back({"SendSMS", 55, {T("+79001234567"), T("Привет"), TJValue(true), TJValue(true), TJValue(false)},
                     {TJValue(321)}, {}, [](TJClient& c) {
                         EXPECT_EQ(TSystemRequests(c).sendSMS(QStringLiteral("+79001234567"), QStringLiteral("Привет"), nullptr, 30,
                                             true, true, false),
                                   321);
                     }});
    // The version 6000000000 exceeds 32 bits, so a narrower return type would change it.
    cases.push_back({"GetTableVersion", 56, {T("tbGoods")}, {I64(6000000000LL)}, {}, [](TJClient& c) {
                         EXPECT_EQ(TSystemRequests(c).getTableVersion(QStringLiteral("tbGoods")), 6000000000LL);
                     }});
    // The versions are joined by line breaks in the order of the table names, with no break at the
    // end.
    cases.push_back({"GetTableVersionsText", 56, {T("tbGoods"), T("tbClient")}, {TJValue(17), TJValue(18)}, {},
                     [](TJClient& c) {
                         EXPECT_EQ(TSystemRequests(c).getTableVersionsText({QStringLiteral("tbGoods"), QStringLiteral("tbClient")}),
                                   QStringLiteral("17\n18"));
                     }});
    cases.push_back({"CheckUpdate", 58, {}, {T("5.13.0.1")}, {}, [](TJClient& c) {
                         EXPECT_EQ(TSystemRequests(c).checkUpdate(), QStringLiteral("5.13.0.1"));
                     }});
    // The wire order differs from the order of the arguments. The call takes kEnd before kStart,
    // while the request has kStart second and kEnd fourth. The argument 600 is not sent at all.
    cases.push_back({"StartReactualization", 59,
                     {TJValue(1), TJValue::fromDateTime(kStart), TJValue(0), TJValue::fromDateTime(kEnd), TJValue(2),
                      T("j.doc_type = 3")},
                     {TJValue(99)}, {}, [](TJClient& c) {
                         EXPECT_EQ(TSystemRequests(c).startReactualization(1, 0, 600, QStringLiteral("j.doc_type = 3"), 2, kEnd, kStart),
                                   99);
                     }});
    // One answer for both the query and the cancellation, which return the same nine values. The
    // process number is not among them.
    const std::vector<TJValue> reactAnswer = {TJValue(100), TJValue(40), TJValue(12),
                                              TJValue(0), T("А-17"), TJValue::fromDateTime(kDocDate),
                                              TJValue::fromDays(0), TJValue::fromDays(0), T("")};
    // The process number 99 can only have come from the call's argument, as the answer does not
    // contain it. The lambda is captured by value below because the cases are run after this
    // function has returned.
    const auto checkReact = [](const TReactulizationInfo& i) {
        EXPECT_EQ(i.processId, 99);
        EXPECT_EQ(i.docsToPost, 100);
        EXPECT_EQ(i.docsPosted, 40);
        EXPECT_EQ(i.tableId, 12);
        EXPECT_EQ(i.docNo, QStringLiteral("А-17"));
        EXPECT_EQ(DaysToDateTime(i.docDate), kDocDate);
        EXPECT_FALSE(i.isFinished());
        EXPECT_TRUE(i.errorText.isEmpty());
    };
    cases.push_back({"CancelReactualization", 60, {TJValue(99)}, reactAnswer, {}, [checkReact](TJClient& c) {
                         TReactulizationInfo info;
                         TSystemRequests(c).cancelReactualization(99, info);
                         checkReact(info);
                     }});
    cases.push_back({"GetReactualizationInfo", 61, {TJValue(99)}, reactAnswer, {}, [checkReact](TJClient& c) {
                         TReactulizationInfo info;
                         TSystemRequests(c).getReactualizationInfo(99, info);
                         checkReact(info);
                     }});
    cases.push_back({"SendUSSD", 62, {T("*100#")}, {T("Баланс 10 р.")}, {}, [](TJClient& c) {
                         EXPECT_EQ(TSystemRequests(c).sendUSSD(QStringLiteral("*100#")), QStringLiteral("Баланс 10 р."));
                     }});
    cases.push_back({"RestoreDatabase", 63, {T("/backup"), T("zx.fbk")}, {}, {}, [](TJClient& c) {
                         TSystemRequests(c).restoreDatabase(QStringLiteral("/backup"), QStringLiteral("zx.fbk"));
                     }});
    cases.push_back({"StartMerge", 65, {TJValue(12), TJValue(1), TJValue(2)}, {TJValue(5)}, {}, [](TJClient& c) {
                         EXPECT_EQ(TSystemRequests(c).startMerge(12, 1, 2), 5);
                     }});
    // The document dates of the other answer are missing here, so the positions are different: the
    // status text comes first, and the eighth value is the one date that is not zero.
    const std::vector<TJValue> mergeAnswer = {T("Замена ссылок"), TJValue(10), TJValue(10), TJValue(12), T("Ящик"),
                                              TJValue::fromDays(0), TJValue::fromDays(0),
                                              TJValue::fromDateTime(kEnd), T("")};
    // Again the process number, 5, comes from the argument. With 10 of 10 references replaced and
    // the eighth value set to kEnd, the process has to count as finished.
    const auto checkMerge = [](const TMergeInfo& i) {
        EXPECT_EQ(i.processId, 5);
        EXPECT_EQ(i.status, QStringLiteral("Замена ссылок"));
        EXPECT_EQ(i.refsToReplace, 10);
        EXPECT_EQ(i.refsReplaced, 10);
        EXPECT_EQ(i.tableId, 12);
        EXPECT_EQ(i.objectName, QStringLiteral("Ящик"));
        EXPECT_TRUE(i.isFinished());
    };
    // The middle argument, 30, stays on the client; the request carries the process number alone.
    cases.push_back({"GetMergeInfo", 66, {TJValue(5)}, mergeAnswer, {}, [checkMerge](TJClient& c) {
                         TMergeInfo info;
                         TSystemRequests(c).getMergeInfo(5, 30, info);
                         checkMerge(info);
                     }});
    cases.push_back({"CancelMerge", 67, {TJValue(5)}, mergeAnswer, {}, [checkMerge](TJClient& c) {
                         TMergeInfo info;
                         TSystemRequests(c).cancelMerge(5, 30, info);
                         checkMerge(info);
                     }});
    cases.push_back({"InterruptServerThread", 71, {TJValue(14), T("Worker")}, {}, {}, [](TJClient& c) {
                         TSystemRequests(c).interruptServerThread(14, QStringLiteral("Worker"));
                     }});
    cases.push_back({"DeleteServerFile", 72, {T("/srv/zx/files/a.pdf")}, {}, {}, [](TJClient& c) {
                         TSystemRequests(c).deleteServerFile(QStringLiteral("/srv/zx/files/a.pdf"));
                     }});
    // The three results are assigned by position: version, path, number. The argument 30 does not
    // appear in the request.
    cases.push_back({"GetAndroidApkInfo", 73, {T("zxm")}, {T("2.4.1"), T("/srv/zx/files/zxm.apk"), TJValue(8)}, {},
                     [](TJClient& c) {
                         TAndroidApkInfo info;
                         TSystemRequests(c).getAndroidApkInfo(QStringLiteral("zxm"), 30, info);
                         EXPECT_EQ(info.version, QStringLiteral("2.4.1"));
                         EXPECT_EQ(info.filePath, QStringLiteral("/srv/zx/files/zxm.apk"));
                         EXPECT_EQ(info.value3, 8);
                     }});
    cases.push_back({"GetReactualizationBadDate", 74, {}, {TJValue::fromDateTime(kDocDate)}, {}, [](TJClient& c) {
                         EXPECT_EQ(TSystemRequests(c).getReactualizationBadDate(), kDocDate);
                     }});
    // Zero days is how the server says that there is no such date. It has to become an invalid
    // QDateTime, as a conversion would give a real date that callers could mistake for an answer.
    cases.push_back({"GetReactualizationBadDateNone", 74, {}, {TJValue::fromDays(0)}, {}, [](TJClient& c) {
                         EXPECT_FALSE(TSystemRequests(c).getReactualizationBadDate().isValid());
                     }});
    // Twelve values go out for ten arguments. The two extra texts stand between the recipient and
    // the subject, so anything added to the call has to keep those places.
    cases.push_back({"SendTestEmail", 75,
                     {T("smtp.example.org"), TJValue(465), TJValue(true), T("mailer"), T("секрет"), T("from@example.org"),
                      T("Оператор"), T("to@example.org"), T(""), T(""), T("Проверка"), T("Текст письма")},
                     {}, {}, [](TJClient& c) {
                         TSystemRequests(c).sendTestEmail(QStringLiteral("smtp.example.org"), 465, true, QStringLiteral("mailer"),
                                         QStringLiteral("секрет"), QStringLiteral("from@example.org"),
                                         QStringLiteral("Оператор"), QStringLiteral("to@example.org"),
                                         QStringLiteral("Проверка"), QStringLiteral("Текст письма"));
                     }});
    // The results mix widths: the first is a plain integer, and the next transaction and the size
    // are beyond 32 bits. The fields are filled by position, with the attribute text fourth.
    cases.push_back({"GetDbStatistics", 76, {},
                     {TJValue(20000), I64(100), I64(5000000000LL), T("force write"), I64(123456789012LL), I64(77)}, {},
                     [](TJClient& c) {
                         TDbStatistics s;
                         TSystemRequests(c).getDbStatistics(30, s);
                         EXPECT_EQ(s.sweepInterval, 20000);
                         EXPECT_EQ(s.oldestTransaction, 100);
                         EXPECT_EQ(s.nextTransaction, 5000000000LL);
                         EXPECT_EQ(s.attributes, QStringLiteral("force write"));
                         EXPECT_EQ(s.sizeBytes, 123456789012LL);
                         EXPECT_EQ(s.counter, 77);
                     }});
    cases.push_back({"GetDbQueries", 77, {}, {T("select 1 from rdb$database")}, {}, [](TJClient& c) {
                         EXPECT_EQ(TSystemRequests(c).getDbQueries(), QStringLiteral("select 1 from rdb$database"));
                     }});
    cases.push_back({"GetURL", 79, {T("http://127.0.0.1/rates")}, {T("{\"usd\": 90}")}, {}, [](TJClient& c) {
                         EXPECT_EQ(TSystemRequests(c).getURL(QStringLiteral("http://127.0.0.1/rates")), QStringLiteral("{\"usd\": 90}"));
                     }});
    return cases;
}

// Gives each test a fresh server and client. Preparing the client does not connect it, which lets
// the tests that expect nothing to be sent compare the connection count with 0.
class SystemRequestsTest : public ::testing::Test {
protected:
    void SetUp() override { PrepareClient(client, server); }

    // The server answers every batch with one entry per request from answerFor.
    void answerWith(std::function<FakeEntry(const FakeRequest&)> answerFor, uint16_t errorCode = 0,
                    const QString& message = QString())
    {
        // Everything is captured by value because the handler runs after answerWith has returned.
        // What the passed function itself refers to has to live as long as requests can come in.
        server.setHandler([answerFor, errorCode, message](FakeConnection& c, const FakeBatch& b) {
            FakeResponse r;
            r.errorCode = errorCode;
            r.message = message;
            // Entries are added in the order of the requests, which is how a batch of several
            // datasets gets its results matched up. They are added for an error response too.
            for (const FakeRequest& q : b.requests)
                r.entries.push_back(answerFor(q));
            c.respond(b, r);
        });
    }

    FakeBatch lastBatch() const
    {
        const std::vector<FakeBatch> all = server.batches();
        // Before any batch has arrived this is an empty batch, so the request count is worth an
        // assertion before requests[0] is used.
        return all.empty() ? FakeBatch() : all.back();
    }

    // The order of these members matters. The server takes the clock's address, so the clock is
    // built first, and in destruction the client goes first, then the server, then the clock.
    TManualClock clock;
    FakeServer server{&clock};
    TJClient client;
};

class Operation : public SystemRequestsTest, public ::testing::WithParamInterface<OpCase> {};

// Runs once per table entry. The captured case is copied into the handler, so the handler does not
// depend on the lifetime of the parameter.
TEST_P(Operation, SendsItsKindAndParametersInWireOrderAndReadsItsResults)
{
    const OpCase& c = GetParam();
    answerWith([c](const FakeRequest&) { return FakeEntry{c.answer, c.sets}; });
    c.call(client);
    const FakeBatch b = lastBatch();
    // An assertion and not an expectation, as the next lines index the first request.
    ASSERT_EQ(b.requests.size(), 1u);
    EXPECT_EQ(b.requests[0].kind, c.kind);
    EXPECT_TRUE(sameOnWire(b.requests[0].params, c.sent));
    // A call on its own must not leave an open batch behind, or the next operation would be added
    // to it instead of being sent.
    EXPECT_EQ(client.pendingBatch(), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Table, Operation, ::testing::ValuesIn(operationCases()),
                         [](const ::testing::TestParamInfo<OpCase>& info) { return std::string(info.param.name); });

// ---- Failures ------------------------------------------------------------------------

TEST_F(SystemRequestsTest, AServerErrorIsRaisedUnchangedAndTheConnectionStaysUsable)
{
    const QString message = QStringLiteral("Ошибка: нет прав на таблицу tbConst");
    answerWith([](const FakeRequest&) { return FakeEntry{}; }, 5, message);
    try {
        TSystemRequests(client).getConst(1005);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), message);
    }
    // After the error a second call goes through. The handshake count of 1 proves that it used the
    // same connection and did not quietly reconnect.
    EXPECT_EQ(client.pendingBatch(), nullptr);
    answerWith([](const FakeRequest&) { return FakeEntry{{T("ok")}, {}}; });
    EXPECT_EQ(TSystemRequests(client).getConst(1005), QStringLiteral("ok"));
    EXPECT_EQ(server.handshakeCount(), 1);
}

TEST_F(SystemRequestsTest, ArgumentErrorsAreRaisedBeforeAnythingIsSent)
{
    struct Case {
        const char* name;
        std::function<void()> call;
        QString message;
    };
    // The lists are mismatched in different ways. The insert gets two values for "id,name", one
    // too many because the key takes none; the update gets two values for three names, one too
    // few. The messages are compared word for word.
    const std::vector<Case> cases = {
        {"setConsts", [&] { TSystemRequests(client).setConsts({1, 2}, {QStringLiteral("a")}); },
         QStringLiteral("length(constTypes) <> length(values) (TJTransport.setConsts).")},
        {"insertRec", [&] { TSystemRequests(client).insertRec(QStringLiteral("tbGoods"), QStringLiteral("id,name"), {T("a"), T("b")}); },
         QStringLiteral("Incorrect fields number in \"fieldNames\" or \"fieldValues\" param (TJClient.insertRec).")},
        {"updateRec",
         [&] { TSystemRequests(client).updateRec(QStringLiteral("tbGoods"), QStringLiteral("id,name,code"), {TJValue(1), T("b")}); },
         QStringLiteral("Incorrect fields number inside \"fieldNames\" or \"fieldValues\" param (TJClient.updateRec).")},
        {"updateRecWithoutValues", [&] { TSystemRequests(client).updateRec(QStringLiteral("tbGoods"), QString(), {}); },
         QStringLiteral("Incorrect fields number inside \"fieldNames\" or \"fieldValues\" param (TJClient.updateRec).")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.call();
            // Records the failure and goes on, where FAIL would leave the test and skip the
            // remaining cases.
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), c.message);
        }
    }
    // Not even a connection is opened, so the arguments are checked before the client turns to the
    // server.
    EXPECT_EQ(server.connectionCount(), 0);
}

// A rights check that refuses every time and counts how often it was asked. The counter belongs to
// the test and has to outlive the validator and its clones.
class Refuse : public TCustomAccessValidator {
public:
    explicit Refuse(int* checks) : m_checks(checks) {}
    void check() override
    {
        ++*m_checks;
        throw Error(QStringLiteral("Привилегии пользователя не позволяют выполнить операцию."));
    }
    // A clone gets the same counter, so a check made on a copy is counted as well.
    std::unique_ptr<TCustomAccessValidator> clone() const override { return std::make_unique<Refuse>(m_checks); }

private:
    int* m_checks;
};

TEST_F(SystemRequestsTest, OperationsWithARightsCheckStopBeforeSending)
{
    int checks = 0;
    Refuse refuse(&checks);
    MemTable goods;
    goods.sql = QStringLiteral("select id from tbGoods");
    MemTable current;
    // The record has a real key on purpose. With an empty one deleteRecord returns without sending
    // anything, and the test would not show that the rights check stopped it.
    MemTable::fill(current, QStringLiteral("id"), TFieldType::Integer, {TJValue(5)}, 0);
    const std::vector<std::pair<const char*, std::function<void()>>> calls = {
        {"selectTables", [&] { TSystemRequests(client).selectTables({&goods}, 30, &refuse); }},
        {"selectTablesByVersion", [&] { TSystemRequests(client).selectTablesByVersion({&goods}, 30, &refuse); }},
        {"deleteRecord",
         [&] { TSystemRequests(client).deleteRecord(current, QStringLiteral("tbGoods"), &refuse, 30, QStringLiteral("id"), QStringLiteral("id")); }},
        {"sendSMS", [&] { TSystemRequests(client).sendSMS(QStringLiteral("+7"), QStringLiteral("x"), &refuse, 30, false, false, true); }},
    };
    for (const auto& [name, call] : calls) {
        SCOPED_TRACE(name);
        EXPECT_THROW(call(), Error);
        EXPECT_EQ(client.pendingBatch(), nullptr);
    }
    // Four calls and four checks: each operation asks exactly once. The untouched table below
    // shows that the refusal came before any load.
    EXPECT_EQ(checks, 4);
    EXPECT_TRUE(server.batches().empty());
    EXPECT_TRUE(goods.tracking);
    EXPECT_EQ(goods.loads, 0);
}

// The first result is the number of inserted records. A 0 there is an error even though the
// response itself reports success, so the caller never gets 0 as a key.
TEST_F(SystemRequestsTest, InsertRecThatTheServerDidNotInsertFails)
{
    answerWith([](const FakeRequest&) { return FakeEntry{{TJValue(0), TJValue(0)}, {}}; });
    try {
        TSystemRequests(client).insertRec(QStringLiteral("tbGoods"), QStringLiteral("id;name"), T("a"));
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Record was not inserted (TJClient.insertRec)."));
    }
}

// Three ways to have no key: no current row, an empty text and a null value. In each case the call
// returns 1, the same as after a real deletion, so callers cannot tell the two apart by the
// result.
TEST_F(SystemRequestsTest, DeleteRecordWithAnEmptyKeySendsNothing)
{
    MemTable noRecord;
    MemTable::fill(noRecord, QStringLiteral("id"), TFieldType::Integer, {}, -1);
    MemTable emptyText;
    MemTable::fill(emptyText, QStringLiteral("id"), TFieldType::String, {T("")}, 0);
    MemTable nullKey;
    MemTable::fill(nullKey, QStringLiteral("id"), TFieldType::Integer, {TJValue()}, 0);
    for (MemTable* t : {&noRecord, &emptyText, &nullKey})
        EXPECT_EQ(TSystemRequests(client).deleteRecord(*t, QStringLiteral("tbGoods"), nullptr, 30, QStringLiteral("id"),
                                      QStringLiteral("id")),
                  1);
    EXPECT_EQ(server.connectionCount(), 0);
}

TEST_F(SystemRequestsTest, SelectValueOfNoRowsIsNullAndAResultSetErrorIsRaised)
{
    // The result set has a column but no rows. That is a valid answer and gives a null value.
    FakeResultSet empty;
    empty.columns = {FakeColumn{QStringLiteral("v"), 4, 0}};
    answerWith([&](const FakeRequest&) { return FakeEntry{{}, {empty}}; });
    EXPECT_TRUE(TSystemRequests(client).selectValue(QStringLiteral("select id from tbGoods where 1 = 0")).isNull());

    // The error sits in the result set while the response carries error code 0, so the client has
    // to look at both places.
    FakeResultSet failed;
    failed.error = QStringLiteral("Таблица tbNone не найдена");
    answerWith([&](const FakeRequest&) { return FakeEntry{{}, {failed}}; });
    try {
        TSystemRequests(client).selectValue(QStringLiteral("select id from tbNone"));
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Таблица tbNone не найдена"));
    }
}

// ---- In-memory tables filled from results ---------------------------------------------

TEST_F(SystemRequestsTest, ServerThreadsRebuildTheTableAndKeepTheSelectedThread)
{
    MemTable t;
    // The table starts on id 31 in its second row. After the refresh that thread is in the third,
    // so keeping the row index instead of the id would select the wrong one.
    MemTable::fill(t, QStringLiteral("id"), TFieldType::Integer, {TJValue(1), TJValue(31)}, 1);
    answerWith([](const FakeRequest&) {
        // The first value is the number of threads, and each thread takes six values: 1 + 3 * 6 =
        // 19 in all.
        return FakeEntry{{TJValue(3),
                          TJValue(1), T("TMain"), T("main"), TJValue(5), TJValue(true), TJValue(10),
                          TJValue(17), T("TPoller"), T("poll"), TJValue(1), TJValue(false), TJValue(0),
                          TJValue(31), T("TWorker"), T("work"), TJValue(2), TJValue(false), TJValue(95)},
                         {}};
    });
    TSystemRequests(client).getServerThreads(t);

    // The count is asserted first because the loop and the checks below index both the columns and
    // the list of six names.
    ASSERT_EQ(t.cols.size(), 6u);
    const QStringList names = {QStringLiteral("id"), QStringLiteral("class"), QStringLiteral("name"),
                               QStringLiteral("priority"), QStringLiteral("isCurrent"), QStringLiteral("loading")};
    for (size_t i = 0; i < t.cols.size(); ++i)
        EXPECT_EQ(t.cols[i].name, names[qsizetype(i)]);
    EXPECT_EQ(t.cols[1].size, 100);
    EXPECT_EQ(t.cols[1].kind, TFieldType::String);
    EXPECT_EQ(t.cols[0].kind, TFieldType::Integer);
    ASSERT_EQ(t.rows.size(), 3u);
    // The flag arrives as a boolean and is read here as 1 or 0.
    EXPECT_EQ(t.rows[0][4].toInt(), 1);
    EXPECT_EQ(t.rows[1][4].toInt(), 0);
    EXPECT_EQ(t.rows[2][5].toInt(), 95);
    // Position and content are checked together: the current row has to be the thread with id 31
    // and carry its new name.
    EXPECT_EQ(t.fieldValue(QStringLiteral("id")).toInt(), 31);
    EXPECT_EQ(t.fieldValue(QStringLiteral("name")).toString(), QStringLiteral("work"));
}

TEST_F(SystemRequestsTest, DocSubordinationMakesOneRowPerEightResultsAndLocatesTheDocument)
{
    // Makes the eight values of one document in the order of the table's columns. Three groups
    // give 24 values and thus three rows.
    const auto group = [](const char* id, const char* parent, const char* no) {
        return std::vector<TJValue>{T(id), T(parent), T("Продажа"), T(no), TJValue::fromDateTime(kDocDate),
                                    TJValue(1), TJValue(150.5), T("ООО Ромашка")};
    };
    answerWith([&](const FakeRequest&) {
        std::vector<TJValue> all;
        for (const auto& g : {group("12-1", "", "1"), group("12-2", "12-1", "2"), group("14-9", "12-2", "3")})
            all.insert(all.end(), g.begin(), g.end());
        return FakeEntry{all, {}};
    });

    MemTable fresh;
    TSystemRequests(client).getDocSubordination(fresh, QStringLiteral("12-2"), {QStringLiteral("a"), QStringLiteral("b")}, 3);
    // The count argument 3 is last in the call but second on the wire, so that the list of
    // variable length can close the request.
    EXPECT_TRUE(sameOnWire(lastBatch().requests[0].params, {T("12-2"), TJValue(3), T("a"), T("b")}));
    ASSERT_EQ(fresh.rows.size(), 3u);
    ASSERT_EQ(fresh.cols.size(), 8u);
    EXPECT_EQ(fresh.cols[4].kind, TFieldType::DateTime);
    EXPECT_EQ(fresh.cols[6].kind, TFieldType::Float);
    EXPECT_EQ(fresh.cols[7].size, 300);
    // The fresh table had no current document, so it is placed on the requested one, 12-2, which
    // is the second row.
    EXPECT_EQ(fresh.fieldValue(QStringLiteral("id")).toString(), QStringLiteral("12-2"));
    EXPECT_EQ(fresh.fieldValue(QStringLiteral("docDt")).toDateTime(), kDocDate);

    // A table already on a document stays on it.
    TSystemRequests(client).getDocSubordination(fresh, QStringLiteral("14-9"), {}, 3);
    EXPECT_EQ(fresh.fieldValue(QStringLiteral("id")).toString(), QStringLiteral("12-2"));
}

// ---- Batched dataset queries -------------------------------------------------------------

FakeResultSet goodsRows(int n)
{
    FakeResultSet rs;
    rs.columns = {FakeColumn{QStringLiteral("id"), 4, 0}, FakeColumn{QStringLiteral("name"), 12, 50}};
    for (int i = 1; i <= n; ++i)
        rs.rows.push_back({TJValue(i), TJValue(QStringLiteral("Товар %1").arg(i))});
    return rs;
}

TEST_F(SystemRequestsTest, SelectTablesPutsOneRequestPerDatasetIntoOneBatch)
{
    MemTable goods, clients;
    goods.sql = QStringLiteral("select id, name from tbGoods where price > ? and qty = ? and dt > ? and id = ?");
    // Each parameter shows one way to a type number: Currency goes as 6, Word as 4, kind 36 as 93.
    // The last has kind Unknown, and its number 5 comes from the 16-bit value itself, not the 1111
    // that ParamTypeNumber gives for Unknown.
    goods.params = {TQueryParam{QStringLiteral("p"), TJValue::fromCurrency(9.99), TFieldType::Currency},
                    TQueryParam{QStringLiteral("q"), TJValue(7), TFieldType::Word},
                    TQueryParam{QStringLiteral("d"), TJValue::fromDateTime(kDocDate), TFieldType(36)},
                    TQueryParam{QStringLiteral("i"), TJValue::fromInt16(3), TFieldType::Unknown}};
    clients.sql = QStringLiteral("select id, name from tbClient");
    // One dataset starts with tracking on and the other with it off, so switching it on for both
    // afterwards would be noticed.
    clients.tracking = false;
    // Two rows for goods and three for the rest, so results handed to the wrong dataset would show
    // in the row counts.
    answerWith([](const FakeRequest& r) {
        return FakeEntry{{}, {goodsRows(r.params[0].toString().contains(QStringLiteral("tbGoods")) ? 2 : 3)}};
    });

    TSystemRequests(client).selectTables({&goods, &clients});

    const FakeBatch b = lastBatch();
    ASSERT_EQ(b.requests.size(), 2u);
    EXPECT_EQ(b.requests[0].kind, 1);
    EXPECT_TRUE(sameOnWire(b.requests[0].params,
                           {TJValue(goods.sql), TJValue(4), TJValue(6), TJValue(9.99), TJValue(4), TJValue(7),
                            TJValue(93), TJValue::fromDateTime(kDocDate), TJValue(5), TJValue(3)}));
    EXPECT_TRUE(sameOnWire(b.requests[1].params, {TJValue(clients.sql), TJValue(0)}));
    EXPECT_EQ(goods.rows.size(), 2u);
    EXPECT_EQ(clients.rows.size(), 3u);
    // Rows load untracked; afterwards the switches are as they were and the
    // change records are dropped.
    EXPECT_FALSE(goods.trackingDuringLoad);
    EXPECT_TRUE(goods.tracking);
    EXPECT_FALSE(clients.tracking);
    EXPECT_EQ(goods.resets, 1);
    EXPECT_EQ(clients.resets, 1);
}

// The switch has to be put back on the error path too, and the change records are dropped once
// just as after success. Otherwise a failed refresh would leave the dataset silently not recording
// edits.
TEST_F(SystemRequestsTest, SelectTablesRestoresTrackingAlsoWhenTheServerFails)
{
    MemTable goods;
    goods.sql = QStringLiteral("select id from tbGoods");
    answerWith([](const FakeRequest&) { return FakeEntry{}; }, 3, QStringLiteral("Нет доступа"));
    EXPECT_THROW(TSystemRequests(client).selectTables({&goods}), Error);
    EXPECT_TRUE(goods.tracking);
    EXPECT_EQ(goods.resets, 1);
    EXPECT_EQ(client.pendingBatch(), nullptr);
}

// A Graphic parameter has no type number, so the error arises while the request is being put
// together. The half-built batch must be gone afterwards, and no connection has been opened yet.
TEST_F(SystemRequestsTest, SelectTablesOfAParameterOfAnUnsendableKindFailsCleanly)
{
    MemTable goods;
    goods.sql = QStringLiteral("select id from tbGoods where g = ?");
    goods.params = {TQueryParam{QStringLiteral("g"), TJValue(1), TFieldType::Graphic}};
    EXPECT_THROW(TSystemRequests(client).selectTables({&goods}), Error);
    EXPECT_TRUE(goods.tracking);
    EXPECT_EQ(client.pendingBatch(), nullptr);
    EXPECT_EQ(server.connectionCount(), 0);
}

TEST_F(SystemRequestsTest, SelectTablesWritesTheRequestLog)
{
    client.setLogEnabled(true);
    MemTable goods;
    goods.sql = QStringLiteral("select id from tbGoods where id = ?");
    goods.params = {TQueryParam{QStringLiteral("id"), TJValue(5), TFieldType::Integer}};
    answerWith([](const FakeRequest&) { return FakeEntry{{}, {goodsRows(1)}}; });
    TSystemRequests(client).selectTables({&goods});
    const QStringList log = client.requestLog();
    // Guards the fixed indexes below. The statement stands at index 3 and the first parameter at
    // index 5, and parameters are numbered from 0 in the log.
    ASSERT_GE(log.size(), 7);
    EXPECT_TRUE(log[1].startsWith(QStringLiteral("----------------- ")));
    EXPECT_EQ(log[3], goods.sql);
    EXPECT_EQ(log[5], QStringLiteral("Parameter 0: 5"));
    EXPECT_TRUE(log.last().startsWith(QStringLiteral("Execution time: ")));
}

// Adds a server that keeps a version of its data, so repeated queries can be followed from one
// batch to the next.
class DataVersionTest : public SystemRequestsTest {
protected:
    void SetUp() override
    {
        // The base set-up has to come first, as it prepares the client and the server that this
        // one builds on.
        SystemRequestsTest::SetUp();
        goods.sql = QStringLiteral("select id, name from tbGoods where grp = ?");
        goods.params = {TQueryParam{QStringLiteral("grp"), TJValue(1), TFieldType::Integer}};
        // The server's data: version "v<n>"; rows only when the client's version is older.
        server.setHandler([this](FakeConnection& c, const FakeBatch& b) {
            // The version is always returned. The comparison is for equality and knows no older or
            // newer: a client that sends v1 gets no result set while the server is at v1, and gets
            // rows for anything else.
            FakeResponse r;
            for (const FakeRequest& q : b.requests) {
                const QString sent = q.params[0].toString();
                const QString now = QStringLiteral("v%1").arg(serverVersion.load());
                FakeEntry e{{TJValue(now)}, {}};
                if (sent != now)
                    e.resultSets.push_back(goodsRows(serverRows.load()));
                r.entries.push_back(e);
            }
            c.respond(b, r);
        });
    }

    QString sentVersion(size_t batch) const
    {
        // Batches count from 0 in the order they arrived. The at() calls throw when a batch is
        // missing instead of reading past the end.
        const std::vector<FakeBatch> all = server.batches();
        return all.at(batch).requests.at(0).params.at(0).toString();
    }

    MemTable goods;
    // The test changes these two while the server's handler reads them, so they are atomic.
    std::atomic<int> serverVersion{1};
    std::atomic<int> serverRows{2};
};

TEST_F(DataVersionTest, RowsComeOnlyWhenTheDataChanged)
{
    TSystemRequests(client).selectTablesByVersion({&goods});
    EXPECT_EQ(lastBatch().requests[0].kind, 64);
    // The request is that of a plain select with the version put in front: version, statement,
    // count 1, then the pair 4 and 1.
    EXPECT_TRUE(sameOnWire(lastBatch().requests[0].params,
                           {T(""), TJValue(goods.sql), TJValue(1), TJValue(4), TJValue(1)}));
    EXPECT_EQ(goods.dataVersion(), QStringLiteral("v1"));
    EXPECT_EQ(goods.rows.size(), 2u);
    EXPECT_EQ(goods.loads, 1);

    // The row count is changed without the version. If the client loaded anyway, it would end up
    // with five rows instead of two.
    serverRows = 5;
    TSystemRequests(client).selectTablesByVersion({&goods});
    EXPECT_EQ(sentVersion(1), QStringLiteral("v1"));
    EXPECT_EQ(goods.loads, 1); // untouched: no result set
    EXPECT_EQ(goods.rows.size(), 2u);

    // The client still sends v1 and now gets both the new version and the rows. The version it
    // keeps is the one from the answer.
    serverVersion = 2;
    TSystemRequests(client).selectTablesByVersion({&goods});
    EXPECT_EQ(sentVersion(2), QStringLiteral("v1"));
    EXPECT_EQ(goods.dataVersion(), QStringLiteral("v2"));
    EXPECT_EQ(goods.rows.size(), 5u);
}

// A stored version belongs to one statement with one set of values. If it were sent after either
// had changed, the server would report no change and the dataset would keep the rows of the old
// query.
TEST_F(DataVersionTest, AChangedStatementOrChangedValuesSendAnEmptyVersion)
{
    TSystemRequests(client).selectTablesByVersion({&goods});
    ASSERT_EQ(goods.dataVersion(), QStringLiteral("v1"));

    goods.sql += QStringLiteral(" order by name");
    TSystemRequests(client).selectTablesByVersion({&goods});
    EXPECT_EQ(sentVersion(1), QString());
    EXPECT_EQ(goods.loads, 2);

    // An unchanged repeat shows that the version was stored again after the reset. This third
    // batch brings no rows, so the load count goes from 2 straight to 3 with the next change.
    TSystemRequests(client).selectTablesByVersion({&goods});
    EXPECT_EQ(sentVersion(2), QStringLiteral("v1"));

    goods.params[0].value = TJValue(2);
    TSystemRequests(client).selectTablesByVersion({&goods});
    EXPECT_EQ(sentVersion(3), QString());
    EXPECT_EQ(goods.loads, 3);
}

TEST_F(DataVersionTest, TheLogShowsTheDataVersion)
{
    client.setLogEnabled(true);
    // Two calls, so that the second one already has v1 to send.
    TSystemRequests(client).selectTablesByVersion({&goods});
    TSystemRequests(client).selectTablesByVersion({&goods});
    EXPECT_TRUE(client.requestLog().contains(QStringLiteral("Data Version: v1")));
}

// ---- Parameter markers ------------------------------------------------------------------

TEST(ParamMarkers, NamesAreBlankedOutsideLiteralsOnly)
{
    struct Case {
        const char* sql;
        const char* blanked;
        QStringList names;
    };
    const Case cases[] = {
        {"where a = ?p1 and b = '?x'", "where a = ?   and b = '?x'", {QStringLiteral("p1")}},
        {"where a = ?p1)", "where a = ?  )", {QStringLiteral("p1")}},
        {"?a,?b_2", "? ,?   ", {QStringLiteral("a"), QStringLiteral("b_2")}},
        {"x = 'it''s ?no' or y = ?yes", "x = 'it''s ?no' or y = ?   ", {QStringLiteral("yes")}},
        {"a = ?", "a = ?", {QString()}},
        {"a = ?Имя", "a = ?Имя", {QString()}},
        {"no markers", "no markers", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        QStringList names;
        EXPECT_EQ(BlankParamMarkers(QString::fromUtf8(c.sql), [&](const QString& n) { names << n; }),
                  QString::fromUtf8(c.blanked));
        EXPECT_EQ(names, c.names);
    }
}

// ---- Type numbers --------------------------------------------------------------------------

TEST(TypeNumbers, OfBareValues)
{
    struct Case {
        TJValue value;
        int number;
    };
    const Case cases[] = {
        {TJValue::fromInt8(1), 5},        {TJValue::fromInt16(1), 5},
        {TJValue(1), 4},                  {TJValue::fromUInt32(1), 6},
        {TJValue::fromSingle(1.5f), 6},   {TJValue(1.5), 6},
        {I64(1), -5},                     {TJValue::fromDays(45000), 93},
        {T("a"), 12},                     {TJValue(false), 16},
        {TJValue(), 1111},                {TJValue::fromCurrency(1.25), 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(DescribeValue(c.value).toStdString());
        EXPECT_EQ(ValueTypeNumber(c.value), c.number);
    }
}

TEST(TypeNumbers, OfParameterKindsIncludingTheOnesWithoutANumberOfTheirOwn)
{
    struct Case {
        TFieldType kind;
        int number;
    };
    // Kinds without a number of their own borrow one: Currency, BCD and 37 use that of floats,
    // Word and AutoInc that of integers, and 36 that of date-times. Date keeps 91, apart from the
    // 93 of DateTime.
    const Case cases[] = {
        {TFieldType::String, 12},  {TFieldType::Integer, 4},  {TFieldType::Smallint, 5},
        {TFieldType::Largeint, -5}, {TFieldType::Float, 6},   {TFieldType::Boolean, 16},
        {TFieldType::DateTime, 93}, {TFieldType::Date, 91},   {TFieldType::Unknown, 1111},
        {TFieldType::Currency, 6}, {TFieldType::BCD, 6},      {TFieldType(37), 6},
        {TFieldType::Word, 4},     {TFieldType::AutoInc, 4},  {TFieldType(36), 93},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.kind));
        EXPECT_EQ(ParamTypeNumber(c.kind), c.number);
    }
    // A kind that cannot be sent raises an error instead of falling back to 1111, the number of an
    // unknown kind.
    EXPECT_THROW(ParamTypeNumber(TFieldType::Graphic), Error);
}

TEST(TypeNumbers, ValuesAreWidenedForTheWireButNeverNarrowed)
{
    EXPECT_EQ(ValueForWire(TJValue::fromInt8(-3)).type(), TJValueType::Int32);
    // 4000000000 is above 2147483647, the largest signed 32-bit integer, so it goes as a double,
    // which holds whole numbers of this size exactly.
    EXPECT_EQ(ValueForWire(TJValue::fromUInt32(4000000000u)).type(), TJValueType::Double);
    EXPECT_EQ(ValueForWire(TJValue::fromUInt32(4000000000u)).toDouble(), 4000000000.0);
    EXPECT_EQ(ValueForWire(I64(5000000000LL)).toInt64(), 5000000000LL);
    EXPECT_EQ(ValueForWire(TJValue::fromCurrency(1.25)).type(), TJValueType::Double);
    EXPECT_EQ(ValueForWire(T("x")), T("x"));
    EXPECT_TRUE(ValueForWire(TJValue()).isNull());
}

// ---- Text routines ------------------------------------------------------------------------------

TEST(TextRoutines, IsInsideQuotes)
{
    struct Case {
        const char* text;
        int position;
        bool inside;
    };
    // Positions count from 1, and the answer is whether an odd number of quotes stands before the
    // position. In "a 'b' c" the closing quote at 5 has one before it and is inside; position 6
    // has two and is outside. A position past the end counts all quotes of the text.
    const Case cases[] = {
        {"a 'b' c", 1, false}, {"a 'b' c", 4, true},  {"a 'b' c", 5, true}, {"a 'b' c", 6, false},
        {"'''", 3, false},     {"'''", 4, true},     {"x", 0, false},     {"'x", 100, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " @" + std::to_string(c.position));
        EXPECT_EQ(IsInsideQuotes(QString::fromUtf8(c.text), c.position), c.inside);
    }
}

TEST(TextRoutines, CopyIdentifierAndPosFrom)
{
    // Copying starts at a position counted from 1 and stops at the first character that is not a
    // letter, digit or underscore. Starting on the question mark, at 0 or past the end gives an
    // empty text.
    EXPECT_EQ(CopyIdentifier(QStringLiteral("?p_1 x"), 2), QStringLiteral("p_1"));
    EXPECT_EQ(CopyIdentifier(QStringLiteral("?p_1"), 1), QString());
    EXPECT_EQ(CopyIdentifier(QStringLiteral("abc"), 4), QString());
    EXPECT_EQ(CopyIdentifier(QStringLiteral("abc"), 0), QString());
    EXPECT_EQ(CopyIdentifier(QStringLiteral("Zz9("), 1), QStringLiteral("Zz9"));

    // The result counts from 1 in the whole text, not from the start position, and 0 means not
    // found. From 5 just the "b" is left of "abxab", so "ab" no longer fits.
    EXPECT_EQ(PosFrom(QStringLiteral("ab"), QStringLiteral("abxab"), 1), 1);
    EXPECT_EQ(PosFrom(QStringLiteral("ab"), QStringLiteral("abxab"), 2), 4);
    EXPECT_EQ(PosFrom(QStringLiteral("ab"), QStringLiteral("abxab"), 5), 0);
    EXPECT_EQ(PosFrom(QStringLiteral("q"), QStringLiteral("abxab"), 1), 0);
}

TEST(TextRoutines, NextTokenWalksATextAndEndsPastItsEnd)
{
    const QString text = QStringLiteral("a;bb;;c");
    int pos = 1;
    QStringList tokens;
    std::vector<int> positions;
    // Each call moves pos past the token and its separator. The positions run 3, 6, 7, 8; the
    // empty token between the two semicolons moves it by one, and 8, one past the length of 7,
    // ends the loop.
    while (pos <= text.size()) {
        tokens << TSystemRequests::NextToken(text, pos, u';');
        positions.push_back(pos);
    }
    EXPECT_EQ(tokens, (QStringList{QStringLiteral("a"), QStringLiteral("bb"), QString(), QStringLiteral("c")}));
    EXPECT_EQ(positions, (std::vector<int>{3, 6, 7, 8}));
    // A start far beyond the text gives an empty token and pulls the position back to one past the
    // end.
    int past = 20;
    EXPECT_EQ(TSystemRequests::NextToken(text, past, u';'), QString());
    EXPECT_EQ(past, 8);
}

TEST(TextRoutines, ComparePointersOrdersByDescendingAddress)
{
    // Elements of one array have a defined address order, which two separate variables would not.
    // The result 1 for the lower address means that it sorts after the higher one.
    int pair[2] = {0, 0};
    EXPECT_EQ(ComparePointers(&pair[0], &pair[1]), 1);
    EXPECT_EQ(ComparePointers(&pair[1], &pair[0]), -1);
    EXPECT_EQ(ComparePointers(&pair[0], &pair[0]), 0);
}

TEST(TextRoutines, UnescapeLogTextAndPointFormatSettings)
{
    // The literals are split because b, c and d are hexadecimal digits and would otherwise be read
    // as part of the escape before them.
    EXPECT_EQ(UnescapeLogText(QStringLiteral("a\x08" "b\x0b" "c\x0c" "d")), QStringLiteral("a\tb\nc\rd"));
    // German formats use a comma for decimals and a point for thousands. Replacing the decimal
    // separator alone would leave a point in both roles, so the thousand separator has to change
    // as well.
    InitFormatSettings(QLocale(QLocale::German, QLocale::Germany));
    const TFormatSettings s = PointFormatSettings();
    EXPECT_EQ(s.decimalSeparator, u'.');
    EXPECT_NE(s.thousandSeparator, u'.');
    EXPECT_EQ(Format(QStringLiteral("%.2f"), {1234.5}, s), QStringLiteral("1234.50"));
    // The settings are shared by the whole process, so the defaults are put back for the tests
    // that run later.
    InitFormatSettings();
}

} // namespace
