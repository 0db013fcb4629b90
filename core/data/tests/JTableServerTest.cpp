#include "core/connection/JClient.h"
#include "core/connection/SystemRequests.h"
#include "core/data/DatasetListener.h"
#include "core/data/JTable.h"
#include "core/wire/Clock.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/FakeServer.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

using namespace zx;
using namespace zx::test;

namespace {

QString describe(const std::vector<TJValue>& params)
{
    QStringList out;
    for (const TJValue& v : params) {
        if (v.isNull())
            out << QStringLiteral("null");
        else if (v.isText())
            out << QLatin1Char('\'') + v.toString() + QLatin1Char('\'');
        else
            out << v.toString();
    }
    return out.join(u' ');
}

FakeResultSet docsResultSet()
{
    FakeResultSet rs;
    rs.columns = {{"id", 4, 0}, {"docNo", 12, 20}, {"docDt", 93, 0}};
    rs.rows = {{TJValue(15), TJValue(QString("A-1")), TJValue::fromDays(45000)},
               {TJValue(16), TJValue(QString("A-2")), TJValue()}};
    return rs;
}

class JTableServer : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareClient(client, server);
        doc.JClient = &client;
        doc.TableName = "tbDoc";
        lines.JClient = &client;
        lines.TableName = "tbDocLine";
        lines.PostedFields = {"doc_id", "qty"};
    }

    // Answers every batch through answer(kind, params); the answers are set by the test.
    void serve(std::function<FakeResponse(const FakeRequest&)> answer)
    {
        server.setHandler([answer](FakeConnection& c, const FakeBatch& b) {
            c.respond(b, answer(b.requests.at(0)));
        });
    }
    static FakeResponse withResultSet(const FakeResultSet& rs)
    {
        FakeResponse r;
        r.entries.push_back(FakeEntry{{}, {rs}});
        return r;
    }
    static FakeResponse withResults(std::vector<TJValue> results)
    {
        FakeResponse r;
        r.entries.push_back(FakeEntry{std::move(results), {}});
        return r;
    }
    static FakeResponse failure(const QString& message)
    {
        FakeResponse r;
        r.errorCode = 1;
        r.message = message;
        r.entries.push_back(FakeEntry{});
        return r;
    }
    FakeRequest lastRequest() const { return server.batches().back().requests.at(0); }
    int requestBatches() const
    {
        int n = 0;
        for (const FakeBatch& b : server.batches())
            n += b.requests.empty() || b.isLogout() ? 0 : 1;
        return n;
    }
    void loadDocsAndLines()
    {
        serve([](const FakeRequest&) { return withResultSet(docsResultSet()); });
        doc.SQL = {"select id, docNo, docDt from tbDoc"};
        doc.selectFromDB(30);
        FakeResultSet rs;
        rs.columns = {{"id", 4, 0}, {"doc_id", 4, 0}, {"qty", 4, 0}};
        rs.rows = {{TJValue(77), TJValue(15), TJValue(1)}};
        serve([rs](const FakeRequest&) { return withResultSet(rs); });
        lines.SQL = {"select id, doc_id, qty from tbDocLine"};
        lines.selectFromDB(30);
        lines.setMasterSource(&doc, "id", "doc_id");
    }

    TManualClock clock;
    FakeServer server{&clock};
    TJClient client;
    TJTable doc, lines;
};

} // namespace

TEST_F(JTableServer, SelectSendsSqlAndParametersAndLoadsRows)
{
    serve([](const FakeRequest&) { return withResultSet(docsResultSet()); });
    doc.SQL = {"select id, docNo, docDt from tbDoc", "where docDt >= ? and id > ?"};
    doc.addParam(TJValue::fromDays(45000));
    doc.addParam(TJValue(3));
    int afterOpen = 0;
    doc.AfterOpen = [&](TDataSet&) { ++afterOpen; };
    client.setLogEnabled(true);

    doc.selectFromDB(30);

    const FakeRequest sent = lastRequest();
    EXPECT_EQ(sent.kind, 1);
    EXPECT_EQ(describe(sent.params), "'select id, docNo, docDt from tbDoc\r\nwhere docDt >= ? and id > ?\r\n' 2 93 "
                                     + TJValue::fromDays(45000).toString() + " 4 3");
    EXPECT_EQ(doc.recordCount(), 2);
    EXPECT_EQ(doc.fieldByName("docNo")->asString(), "A-1");
    EXPECT_EQ(afterOpen, 1);
    EXPECT_FALSE(doc.isModified());
    EXPECT_TRUE(doc.getListener()->trackChanges());
    EXPECT_TRUE(client.requestLog().contains("Parameter 1: 3"));
    EXPECT_TRUE(client.requestLog().last().startsWith("Execution time: "));
}

TEST_F(JTableServer, FailedSelectResetsTheListenerAndKeepsTrackingAsItWas)
{
    serve([](const FakeRequest&) { return failure("Ошибка SQL"); });
    doc.addField("id", TFieldType::Integer);
    doc.open();
    doc.append();
    doc.post();
    ASSERT_TRUE(doc.isModified());
    doc.setTrackChanges(false);
    try {
        doc.selectFromDB(30);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "Ошибка SQL");
    }
    EXPECT_FALSE(doc.isModified());
    EXPECT_FALSE(doc.getListener()->trackChanges());
    EXPECT_EQ(client.pendingBatch() ? client.pendingBatch()->count() : 0, 0);
}

TEST_F(JTableServer, FailedLoadClosesTheTable)
{
    loadDocsAndLines();
    FakeResultSet broken = docsResultSet();
    broken.error = "Ошибка чтения";
    serve([broken](const FakeRequest&) { return withResultSet(broken); });
    try {
        doc.selectFromDB(30);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "Ошибка чтения");
    }
    EXPECT_FALSE(doc.active());
    EXPECT_FALSE(doc.controlsDisabled());
    EXPECT_TRUE(doc.prevValueCapture());
    EXPECT_EQ(lines.recordCount(), 0); // the details follow their closed master
}

TEST_F(JTableServer, SelectedLoads)
{
    serve([](const FakeRequest&) { return withResultSet(docsResultSet()); });
    doc.SQL = {"select * from tbDoc"};
    doc.setSelected(true);
    EXPECT_TRUE(doc.selected());
    EXPECT_EQ(doc.recordCount(), 2);
}

struct MissingClientCase {
    const char* name;
    std::function<void(TJTable&)> call;
    const char* message;
};

class JTableNoClient : public ::testing::TestWithParam<MissingClientCase> {};

TEST_P(JTableNoClient, RaisesBeforeSending)
{
    TJTable tb;
    tb.addField("id", TFieldType::Integer);
    tb.open();
    tb.append();
    tb.fieldByName("id")->setAsInteger(5);
    tb.post();
    try {
        GetParam().call(tb);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QString::fromLatin1(GetParam().message));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, JTableNoClient,
    ::testing::Values(
        MissingClientCase{"Select", [](TJTable& t) { t.selectFromDB(30); },
                          "Property JClient is not defined (TJTable.selectFromDB)."},
        MissingClientCase{"Prepare", [](TJTable& t) { t.prepare(30); },
                          "Property JClient is not defined (TJTable.prepare)."},
        MissingClientCase{"Apply", [](TJTable& t) { t.applyToDB(); },
                          "Property JClient is not defined (TJTable.applyToDB)."},
        MissingClientCase{"Delete", [](TJTable& t) { t.deleteFromDB(); },
                          "Property JClient is not defined (TJTable.deleteFromDB)."},
        MissingClientCase{"Mark", [](TJTable& t) { t.setDeletedMark(true, 30); },
                          "Property JClient is not defined (TJTable.setDeletedMark)."},
        MissingClientCase{"Move", [](TJTable& t) { t.moveToFolder(3, 30); },
                          "Property JClient is not defined (TJTable.moveToFolder)."}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- prepare ------------------------------------------------------------------------------------

TEST(JTablePrepare, BlankParamNames)
{
    EXPECT_EQ(BlankParamNames("a = ?dt0_1 and b = '?x' and c = ?"), "a = ?      and b = '?x' and c = ?");
    EXPECT_EQ(BlankParamNames("?p1,?p2"), "?  ,?  ");
}

TEST_F(JTableServer, PrepareWithEmptySqlSendsNothing)
{
    doc.addField("id", TFieldType::Integer);
    doc.open();
    doc.SQL = {"  ", ""};
    const int before = requestBatches();
    doc.prepare(30);
    EXPECT_FALSE(doc.active());
    EXPECT_EQ(doc.fieldCount(), 0);
    EXPECT_EQ(requestBatches(), before);
}

struct PrepareCase {
    const char* name;
    int heldParams;
    int reportedMarkers;
    bool keepsValues;
};

class JTablePrepareParams : public JTableServer, public ::testing::WithParamInterface<PrepareCase> {};

TEST_P(JTablePrepareParams, FieldsFromColumnsAndParamsFromMarkers)
{
    const PrepareCase& c = GetParam();
    serve([c](const FakeRequest&) {
        std::vector<TJValue> r{TJValue(2),
                               TJValue(QString("id")), TJValue(4), TJValue(0), TJValue(0),
                               TJValue(QString()), TJValue(12), TJValue(30), TJValue(0),
                               TJValue(c.reportedMarkers)};
        for (int i = 0; i < c.reportedMarkers; ++i)
            r.push_back(TJValue(93));
        return withResults(r);
    });
    for (int i = 0; i < c.heldParams; ++i)
        doc.addParam(TJValue(100 + i));
    doc.SQL = {"select id, name from t where a = ?dt0_1 and b = '?x'"};
    doc.prepare(30);

    EXPECT_EQ(lastRequest().kind, 12);
    EXPECT_EQ(describe(lastRequest().params), "'select id, name from t where a = ?      and b = '?x'\r\n'");
    EXPECT_FALSE(doc.active());
    ASSERT_EQ(doc.fieldCount(), 2);
    EXPECT_EQ(doc.field(1)->fieldName(), "fld_2");
    EXPECT_EQ(doc.field(1)->size(), 30);
    ASSERT_EQ(doc.getParamCount(), c.keepsValues ? c.heldParams : c.reportedMarkers);
    for (int i = 0; i < doc.getParamCount(); ++i) {
        SCOPED_TRACE(i);
        if (c.keepsValues) {
            EXPECT_EQ(doc.getParam(i).value.toInt(), 100 + i);
        } else {
            EXPECT_TRUE(doc.getParam(i).value.isNull());
            EXPECT_EQ(doc.getParam(i).fieldType, TFieldType::DateTime);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, JTablePrepareParams,
                         ::testing::Values(PrepareCase{"SameCountKeepsValues", 1, 1, true},
                                           PrepareCase{"OtherCountReplaces", 2, 1, false},
                                           PrepareCase{"NoneHeld", 0, 2, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- applyToDB ------------------------------------------------------------------------------------

TEST_F(JTableServer, ApplyNewDocumentTakesTheServerKeys)
{
    loadDocsAndLines();
    doc.PostedFields = {"*"};
    doc.append();
    doc.fieldByName("docNo")->setAsString("N-1");
    for (int qty : {5, 7}) {
        lines.append();
        lines.fieldByName("qty")->setAsInteger(qty);
        lines.post();
    }
    serve([](const FakeRequest& r) {
        if (r.kind != 8)
            return failure("kind");
        return withResults({TJValue(100), TJValue(1), TJValue(-1), TJValue(501), TJValue(1), TJValue(-2),
                            TJValue(502)});
    });

    EXPECT_EQ(doc.applyToDB(), 100);

    EXPECT_EQ(describe(lastRequest().params),
              "1 0 'tbDoc' '' '' '' '' '' 1 3 'id' 4 -1 -1 'docNo' 12 'N-1' null 'docDt' 93 null null "
              "1 1 'tbDocLine' 'tbDoc' 'doc_id' '' '' '' 2 "
              "3 'id' 4 -1 -1 'doc_id' 4 -1 null 'qty' 4 5 null "
              "3 'id' 4 -2 -2 'doc_id' 4 -1 null 'qty' 4 7 null");
    EXPECT_EQ(doc.PostedFields, QStringList{"*"});
    EXPECT_EQ(doc.state(), TDataSetState::Insert); // the caller posts
    EXPECT_EQ(doc.fieldByName("id")->asInteger(), 100);
    EXPECT_FALSE(doc.isModified());
    doc.post();
    EXPECT_EQ(lines.recordCount(), 2);
    for (int id : {501, 502}) {
        ASSERT_TRUE(lines.locate("id", TJValue(id)));
        EXPECT_EQ(lines.fieldByName("doc_id")->asInteger(), 100);
    }
}

TEST_F(JTableServer, RefusedPostKeepsEverythingAndASecondPostSucceeds)
{
    loadDocsAndLines();
    doc.PostedFields = {"*"};
    lines.append();
    lines.fieldByName("qty")->setAsInteger(-5);
    lines.post();
    lines.locate("id", TJValue(77));
    lines.edit();
    lines.fieldByName("qty")->setAsInteger(2);
    lines.post();

    serve([](const FakeRequest&) { return failure("violation of CHECK constraint \"QTY_POSITIVE\""); });
    try {
        doc.applyToDB();
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "violation of CHECK constraint \"QTY_POSITIVE\"");
    }
    const QString first = describe(lastRequest().params);
    EXPECT_EQ(doc.PostedFields, QStringList{"*"});
    EXPECT_TRUE(doc.isModified());
    EXPECT_TRUE(lines.locate("id", TJValue(-1)));
    EXPECT_EQ(lines.getListener()->editedRecords().count(), 1);

    // the user mends the value and saves again: the same changes go once more
    lines.edit();
    lines.fieldByName("qty")->setAsInteger(5);
    lines.post();
    serve([](const FakeRequest&) { return withResults({TJValue(15), TJValue(1), TJValue(-1), TJValue(90)}); });
    EXPECT_EQ(doc.applyToDB(), 15);
    QString second = describe(lastRequest().params);
    EXPECT_EQ(second, QString(first).replace("'qty' 4 -5 null", "'qty' 4 5 null"));
    EXPECT_FALSE(doc.isModified());
    EXPECT_TRUE(lines.locate("id", TJValue(90)));
}

// ---- Delete, mark, move ---------------------------------------------------------------------------

TEST_F(JTableServer, DeleteMarkAndMoveSendTheCurrentKey)
{
    loadDocsAndLines();
    doc.locate("id", TJValue(16));
    serve([](const FakeRequest& r) { return withResults({TJValue(r.kind == 13 ? 1 : 0)}); });

    EXPECT_EQ(doc.deleteFromDB(), 1);
    EXPECT_EQ(lastRequest().kind, 13);
    EXPECT_EQ(describe(lastRequest().params), "'tbDoc' 'id' 4 16");
    EXPECT_EQ(doc.recordCount(), 2); // the local record stays

    doc.setDeletedMark(true, 30);
    EXPECT_EQ(lastRequest().kind, 44);
    EXPECT_EQ(describe(lastRequest().params), "1 16 'tbDoc'");
    doc.setDeletedMark(false, 30);
    EXPECT_EQ(describe(lastRequest().params), "0 16 'tbDoc'");

    doc.moveToFolder(7, 30);
    EXPECT_EQ(lastRequest().kind, 45);
    EXPECT_EQ(describe(lastRequest().params), "'tbDoc' 16 7");

    serve([](const FakeRequest&) { return failure("Нет прав"); });
    EXPECT_THROW(doc.moveToFolder(7, 30), Error);
}

TEST_F(JTableServer, DeleteOfAnEmptyKeySendsNothing)
{
    doc.addField("id", TFieldType::Integer);
    doc.open();
    doc.setTrackChanges(false); // no temporary key
    doc.append();
    const int before = requestBatches();
    EXPECT_EQ(doc.deleteFromDB(), 1);
    EXPECT_EQ(requestBatches(), before);
}

TEST_F(JTableServer, MarkAndMoveNameTheirOwnOperationWithoutTableName)
{
    doc.TableName.clear();
    doc.addField("id", TFieldType::Integer);
    doc.open();
    try {
        doc.setDeletedMark(true, 30);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "TableName is not defined (TJTable.setDeletedMark).");
    }
    try {
        doc.moveToFolder(1, 30);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "TableName is not defined (TJTable.moveToFolder).");
    }
}

// ---- The connection's batched queries on client datasets -------------------------------------------

namespace {

FakeResultSet linesResultSet()
{
    FakeResultSet rs;
    rs.columns = {{"id", 4, 0}, {"doc_id", 4, 0}, {"qty", 4, 0}};
    rs.rows = {{TJValue(77), TJValue(15), TJValue(1)}, {TJValue(78), TJValue(16), TJValue(2)}};
    return rs;
}

// Docs for statements on tbDoc, lines for the others.
FakeResponse docsOrLines(const FakeBatch& b)
{
    FakeResponse r;
    for (const FakeRequest& q : b.requests) {
        const bool docs = q.params.at(q.kind == 64 ? 1 : 0).toString().contains("from tbDoc\r\n");
        r.entries.push_back(FakeEntry{{}, {docs ? docsResultSet() : linesResultSet()}});
    }
    return r;
}

} // namespace

TEST_F(JTableServer, SelectTablesLoadsEveryTableOfOneBatch)
{
    server.setHandler([](FakeConnection& c, const FakeBatch& b) { c.respond(b, docsOrLines(b)); });
    doc.SQL = {"select id, docNo, docDt from tbDoc", "where id > ?"};
    doc.addParam(TJValue(3));
    lines.SQL = {"select id, doc_id, qty from tbDocLine"};
    lines.setTrackChanges(false);
    const int before = requestBatches();

    TSystemRequests(client).selectTables({&doc, &lines});

    EXPECT_EQ(requestBatches(), before + 1);
    const FakeBatch b = server.batches().back();
    ASSERT_EQ(b.requests.size(), 2u);
    EXPECT_EQ(b.requests[0].kind, 1);
    EXPECT_EQ(b.requests[1].kind, 1);
    EXPECT_EQ(describe(b.requests[0].params), "'select id, docNo, docDt from tbDoc\r\nwhere id > ?\r\n' 1 4 3");
    EXPECT_EQ(describe(b.requests[1].params), "'select id, doc_id, qty from tbDocLine\r\n' 0");
    EXPECT_EQ(doc.recordCount(), 2);
    EXPECT_EQ(doc.fieldByName("docNo")->asString(), "A-1");
    EXPECT_EQ(lines.recordCount(), 2);
    EXPECT_EQ(lines.fieldByName("qty")->asInteger(), 1);
    EXPECT_TRUE(doc.getListener()->trackChanges());
    EXPECT_FALSE(lines.getListener()->trackChanges());

    // Edits made before a reload are not changes of the reloaded rows.
    doc.edit();
    doc.fieldByName("docNo")->setAsString("changed");
    doc.post();
    ASSERT_TRUE(doc.isModified());
    TSystemRequests(client).selectTables({&doc});
    EXPECT_FALSE(doc.isModified());
    EXPECT_EQ(doc.fieldByName("docNo")->asString(), "A-1");
}

TEST_F(JTableServer, SelectTablesByVersionLeavesAnUnchangedTableAsItIs)
{
    auto version = std::make_shared<std::atomic<int>>(1);
    server.setHandler([version](FakeConnection& c, const FakeBatch& b) {
        FakeResponse r;
        for (const FakeRequest& q : b.requests) {
            const QString now = QStringLiteral("v%1").arg(version->load());
            FakeEntry e{{TJValue(now)}, {}};
            if (q.params.at(0).toString() != now)
                e.resultSets.push_back(docsResultSet());
            r.entries.push_back(e);
        }
        c.respond(b, r);
    });
    doc.SQL = {"select id, docNo, docDt from tbDoc"};

    TSystemRequests(client).selectTablesByVersion({&doc});
    EXPECT_EQ(lastRequest().kind, 64);
    EXPECT_EQ(describe(lastRequest().params), "'' 'select id, docNo, docDt from tbDoc\r\n' 0");
    EXPECT_EQ(doc.dataVersion(), "v1");
    ASSERT_EQ(doc.recordCount(), 2);
    doc.last();

    TSystemRequests(client).selectTablesByVersion({&doc});
    EXPECT_EQ(describe(lastRequest().params), "'v1' 'select id, docNo, docDt from tbDoc\r\n' 0");
    EXPECT_TRUE(doc.active());
    EXPECT_EQ(doc.recordCount(), 2);
    EXPECT_EQ(doc.recNo(), 2);

    version->store(2);
    TSystemRequests(client).selectTablesByVersion({&doc});
    EXPECT_EQ(doc.dataVersion(), "v2");
    EXPECT_EQ(doc.recordCount(), 2);

    // Another statement makes the version held meaningless.
    doc.SQL = {"select id, docNo, docDt from tbDoc", "where id = 16"};
    TSystemRequests(client).selectTablesByVersion({&doc});
    EXPECT_EQ(describe(lastRequest().params).left(3), "'' ");
}

// Word, money, time-stamp and 64-bit parameters of a table travel with the
// connection's type numbers instead of failing with "Unknown Field Type".
TEST_F(JTableServer, ParametersOfEveryKindGoWithTheirTypeNumbers)
{
    serve([](const FakeRequest&) { return withResultSet(docsResultSet()); });
    doc.SQL = {"select id, docNo, docDt from tbDoc where a = ? and b = ? and c = ? and d = ?"};
    doc.addParam(TJValue(7), TFieldType::Word);
    doc.addParam(TJValue::fromCurrency(2.5));
    doc.addParam(TJValue::fromDays(45000), 36);
    doc.addParam(TJValue(qint64(5)));

    doc.selectFromDB(30);

    EXPECT_EQ(describe(lastRequest().params), "'select id, docNo, docDt from tbDoc where a = ? and b = ? and c = ? and "
                                              "d = ?\r\n' 4 4 7 6 2.5 93 "
                                                  + TJValue::fromDays(45000).toString() + " -5 5");
    EXPECT_EQ(doc.recordCount(), 2);
}

TEST_F(JTableServer, DeleteFromDBSendsALargeKeyWhole)
{
    serve([](const FakeRequest&) {
        FakeResultSet rs;
        rs.columns = {{"id", -5, 0}};
        rs.rows = {{TJValue(qint64(5000000000LL))}};
        return withResultSet(rs);
    });
    doc.SQL = {"select id from tbDoc"};
    doc.selectFromDB(30);
    serve([](const FakeRequest&) { return withResults({TJValue(1)}); });
    EXPECT_EQ(doc.deleteFromDB(), 1);
    EXPECT_EQ(describe(lastRequest().params), "'tbDoc' 'id' -5 5000000000");
}

// ---- The connection going away before its tables -----------------------------------------------------

TEST_F(JTableServer, DestroyingTheClientFirstLeavesTablesWithoutAConnection)
{
    auto early = std::make_unique<TJClient>();
    TJTable a, b;
    a.JClient = early.get();
    b.setJClient(early.get());
    early.reset();

    EXPECT_TRUE(a.JClient == nullptr);
    EXPECT_TRUE(b.JClient == nullptr);
    try {
        a.selectFromDB(30);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "Property JClient is not defined (TJTable.selectFromDB).");
    }
}

TEST(JTableConnection, ATableListensOnlyToItsCurrentConnection)
{
    TJClient second;
    auto first = std::make_unique<TJClient>();
    TJTable table;
    table.JClient = first.get();
    table.JClient = &second;
    first.reset();
    EXPECT_TRUE(table.JClient == &second);

    table.setJClient(nullptr);
    EXPECT_TRUE(table.JClient == nullptr);
}

TEST(JTableConnection, ATableDestroyedFirstStopsListening)
{
    int heard = 0;
    auto client = std::make_unique<TJClient>();
    const int id = client->addDestroyHandler([&heard] { ++heard; });
    {
        TJTable table;
        table.JClient = client.get();
    }
    auto other = std::make_unique<TJTable>();
    other->JClient = client.get();
    client->removeDestroyHandler(id + 100); // an unknown id changes nothing
    client.reset();
    EXPECT_EQ(heard, 1);
    EXPECT_TRUE(other->JClient == nullptr);
}
