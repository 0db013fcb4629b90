/*
 * Runs selection loads through a client against an in-process fake server and checks two things:
 * the requests that were sent and the state of the tables afterwards. The fixture builds a
 * document selection with a line detail. Its server handler picks a result set by looking at the
 * SQL text of each request, so a wrong link condition shows up as wrong rows. Tests either bind
 * the tables first and load through the master selection, or hand selection and table pairs to
 * SelectSelections. The closing tests use no server and cover how a table and its selection refer
 * to each other.
 */
#include "core/connection/JClient.h"
#include "core/data/DatasetListener.h"
#include "core/data/JTable.h"
#include "core/data/TableSelection.h"
#include "core/query/Selection.h"
#include "core/query/SelectionLoad.h"
#include "core/text/Error.h"
#include "core/wire/Clock.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/FakeServer.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>

#include <functional>
#include <memory>

using namespace zx;
using namespace zx::test;

namespace {

// Flattens request parameters into one comparable string. Text is put in quotes so that it can't
// be mistaken for a number: the text ab, the number 1 and a null give 'ab' 1 null. Quotes inside a
// text are not doubled.
QString describe(const std::vector<TJValue>& params)
{
    QStringList out;
    for (const TJValue& v : params)
        out << (v.isNull() ? QStringLiteral("null") : v.isText() ? u'\'' + v.toString() + u'\'' : v.toString());
    return out.join(u' ');
}

// Turns a thrown Error into its message so that tests can compare the exact text. A call that
// doesn't throw yields a marker text, which makes a missing error fail the comparison.
QString loadErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Error& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// Day number of 2023-03-15. It serves both as the date of the first document and as the ?dt bound.
const double kFrom = 45000;

// The documents and their lines as the server holds them.
FakeResultSet docRows()
{
    FakeResultSet rs;
    rs.columns = {{"id", 4, 0}, {"docNo", 12, 20}, {"docDt", 93, 0}};
    // Both documents come back whatever key condition the SQL holds. That is why loads with
    // recordId 15 still expect two rows in the document table.
    rs.rows = {{TJValue(15), TJValue(QString("A-1")), TJValue::fromDays(kFrom)},
               {TJValue(16), TJValue(QString("A-2")), TJValue::fromDays(kFrom + 1)}};
    return rs;
}

// Only the lines of the document the statement's link condition names.
FakeResultSet lineRows(const QString& sql)
{
    // Reads the document number out of the generated SQL, so the rows returned depend on the
    // condition the selection really wrote.
    static const QRegularExpression link(QStringLiteral("Main\\.doc_id = (\\d+)"));
    const QRegularExpressionMatch m = link.match(sql);
    // Without a link condition the number is -1, which matches no line: the result then has its
    // columns but no rows.
    const int docId = m.hasMatch() ? m.captured(1).toInt() : -1;
    FakeResultSet rs;
    rs.columns = {{"id", 4, 0}, {"doc_id", 4, 0}, {"qty", 4, 0}};
    // Lines of the two documents are interleaved: document 15 owns 77 and 79, document 16 owns 78.
    const int all[][3] = {{77, 15, 2}, {78, 16, 3}, {79, 15, 4}};
    for (const auto& r : all)
        if (r[1] == docId)
            rs.rows.push_back({TJValue(r[0]), TJValue(r[1]), TJValue(r[2])});
    return rs;
}

// Each test gets two unbound tables with a client, plus a master selection and its detail. Binding
// is left to the test, because some tests check the unbound state or pass the tables explicitly.
class SelectionServerLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareClient(client, server);
        server.setHandler([](FakeConnection& c, const FakeBatch& b) {
            FakeResponse r;
            for (const FakeRequest& q : b.requests) {
                const QString sql = q.params.at(0).toString();
                // One entry per request, in request order. The blank after tbDoc in the search
                // text matters: "from tbDocLine Main" doesn't contain it, so line statements fall
                // through to lineRows.
                r.entries.push_back(
                    FakeEntry{{}, {sql.contains(QStringLiteral("from tbDoc Main")) ? docRows() : lineRows(sql)}});
            }
            c.respond(b, r);
        });
        doc.JClient = &client;
        lines.JClient = &client;

        sel.tableName = "tbDoc";
        sel.from = "tbDoc Main";
        // A column added without a third argument is not posted. The "*" on the next columns posts
        // them under their own field name, which gives the PostedFields docNo and docDt.
        sel.addCol("Main.id", "id");
        sel.addCol("Main.docNo", "docNo", "*");
        sel.addCol("Main.docDt", "docDt", "*");
        sel.where = "Main.docDt >= ?dt";
        sel.addParam("dt", TJValue::fromDays(kFrom));
        sel.recordId = "15";

        // The argument is the alias of the detail's link column. On load it is compared with the
        // master's recordId, here giving Main.doc_id = 15.
        detail = sel.addDetail("doc_id");
        detail->tableName = "tbDocLine";
        detail->from = "tbDocLine Main";
        detail->addCol("Main.id", "id");
        detail->addCol("Main.doc_id", "doc_id", "*");
        detail->addCol("Main.qty", "qty", "*");
        // Marker order is not name order.
        detail->where = "Main.qty < ?zmax and Main.qty > ?amin";
        detail->addParam("zmax", TJValue(10));
        detail->addParam("amin", TJValue(1));
    }

    // Drops empty batches and logouts so that the count reflects loads. Batches are copied out, so
    // a result stays unchanged when a later load adds more.
    std::vector<FakeBatch> requestBatches() const
    {
        std::vector<FakeBatch> out;
        for (const FakeBatch& b : server.batches())
            if (!b.requests.empty() && !b.isLogout())
                out.push_back(b);
        return out;
    }
    void bind()
    {
        sel.setTable(&doc);
        detail->setTable(&lines);
    }
    // Needs a load that sent at least two requests. The master's statement is request 0 and the
    // detail's is request 1; parameter 0 of a request is its SQL text.
    QString lastDetailSql() const { return requestBatches().back().requests.at(1).params.at(0).toString(); }

    // Members are destroyed in reverse order, so the selections go first, then the tables, the
    // client, the server and last the clock whose address the server was given.
    TManualClock clock;
    FakeServer server{&clock};
    TJClient client;
    TJTable doc, lines;
    TSelection sel;
    TSelection* detail = nullptr;
};

} // namespace

TEST_F(SelectionServerLoad, TheWholeTreeGoesInOneBatchWithParametersInMarkerOrder)
{
    bind();
    sel.selectFromDB();

    const std::vector<FakeBatch> batches = requestBatches();
    ASSERT_EQ(batches.size(), 1u);
    const FakeBatch& b = batches[0];
    ASSERT_EQ(b.requests.size(), 2u);
    EXPECT_EQ(b.requests[0].kind, 1);
    EXPECT_EQ(b.requests[1].kind, 1);
    // A marker is replaced by a question mark padded to the marker's old length, so ?dt becomes a
    // question mark and two blanks. After the SQL come the parameter count and then a type number
    // and a value for each parameter.
    EXPECT_EQ(describe(b.requests[0].params),
              "'select\r\nMain.id as id,\r\nMain.docNo as docNo,\r\nMain.docDt as docDt\r\nfrom tbDoc Main\r\n"
              "where (Main.id = 15) AND (Main.docDt >= ?  )\r\n' 1 93 "
                  + TJValue::fromDays(kFrom).toString());
    // Parameters sorted by name would put amin first. The SQL meets ?zmax first, so 10 has to go
    // out before 1.
    EXPECT_EQ(describe(b.requests[1].params),
              "'select\r\nMain.id as id,\r\nMain.doc_id as doc_id,\r\nMain.qty as qty\r\nfrom tbDocLine Main\r\n"
              "where (Main.qty < ?     and Main.qty > ?    ) AND (Main.doc_id = 15)\r\n' 2 4 10 4 1");

    EXPECT_EQ(doc.TableName, "tbDoc");
    EXPECT_EQ(doc.KeyField, "id");
    EXPECT_EQ(doc.PostedFields, (QStringList{"docNo", "docDt"}));
    EXPECT_EQ(doc.recordCount(), 2);
    EXPECT_EQ(lines.TableName, "tbDocLine");
    EXPECT_EQ(lines.PostedFields, (QStringList{"doc_id", "qty"}));
    // The detail holds its master's lines only.
    ASSERT_EQ(lines.recordCount(), 2);
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(lines.field(1)->valueAt(lines.recordAt(row)).toInt(), 15);
    // Filling a table by a load must not count as an edit, and change tracking has to be on again
    // for the user's later changes.
    EXPECT_FALSE(doc.isModified());
    EXPECT_TRUE(lines.getListener()->trackChanges());
}

TEST_F(SelectionServerLoad, RepeatedLoadsRebuildTheLinkInsteadOfPilingConditions)
{
    bind();
    // A condition of the caller's own. The load combines it with the link condition in the SQL but
    // has to leave this property as it was.
    detail->additionalWhere = "Main.qty <> 0";
    sel.selectFromDB();
    const QString first = lastDetailSql();
    sel.selectFromDB();
    // Had the first load stored its link in the detail, the second statement would carry the
    // condition twice and differ.
    EXPECT_EQ(lastDetailSql(), first);
    EXPECT_EQ(first.count("Main.doc_id ="), 1);
    EXPECT_EQ(detail->additionalWhere, "Main.qty <> 0");

    sel.recordId = "16";
    sel.selectFromDB();
    const QString other = lastDetailSql();
    EXPECT_TRUE(other.contains("Main.doc_id = 16"));
    EXPECT_FALSE(other.contains("Main.doc_id = 15"));
    EXPECT_EQ(other.count("Main.qty <> 0"), 1);
    ASSERT_EQ(lines.recordCount(), 1);
    EXPECT_EQ(lines.fieldByName("id")->asInteger(), 78);
}

TEST_F(SelectionServerLoad, DetailTablesStayOnTheirRecords)
{
    bind();
    sel.selectFromDB();
    ASSERT_TRUE(lines.locate("id", TJValue(79)));
    sel.selectFromDB();
    EXPECT_EQ(lines.fieldByName("id")->asInteger(), 79);
}

TEST_F(SelectionServerLoad, ADetailWithoutATableIsNeitherPreparedNorSent)
{
    bind();
    TSelection* unbound = sel.addDetail("doc_id");
    unbound->from = "tbOther Main";
    unbound->addCol("Main.doc_id", "doc_id");
    // This marker has no parameter and would raise an error if the statement were prepared. A load
    // without an error therefore shows that the detail was skipped before preparation.
    unbound->where = "Main.x = ?unknown";

    sel.selectFromDB();
    EXPECT_EQ(requestBatches().back().requests.size(), 2u);
}

TEST_F(SelectionServerLoad, FailuresBeforeSendingLeaveTheTablesAlone)
{
    EXPECT_EQ(loadErrorOf([&] { sel.selectFromDB(); }), "Table is not specified (TSelection.selectFromDB).");

    bind();
    // Serves as a sentinel. The detail fails while its markers are resolved, and the unchanged SQL
    // shows that statements are prepared before any table is written to.
    lines.SQL = {"select 1"};
    detail->where = "Main.qty > ?nope";
    EXPECT_EQ(loadErrorOf([&] { sel.selectFromDB(); }), "Param \"nope\" not found (TSelection.getParam).");
    EXPECT_TRUE(requestBatches().empty());
    EXPECT_FALSE(doc.active());
    EXPECT_EQ(lines.SQL, QStringList{"select 1"});

    // Removing the bad marker lets preparation succeed, so the next load gets as far as the check
    // for the table's client.
    detail->where.clear();
    doc.JClient = nullptr;
    EXPECT_EQ(loadErrorOf([&] { sel.selectFromDB(); }), "Property JClient is not defined (TJTable.selectFromDB).");
    EXPECT_TRUE(requestBatches().empty());
}

TEST_F(SelectionServerLoad, AServerErrorIsRaisedAndTrackingStaysAsItWas)
{
    bind();
    // The two tables start with different tracking states, so a cleanup that simply switched
    // tracking on for both would be noticed.
    lines.setTrackChanges(false);
    server.setHandler([](FakeConnection& c, const FakeBatch& b) {
        FakeResponse r;
        r.errorCode = 1;
        r.message = QStringLiteral("Таблица tbDocLine не найдена");
        for (size_t i = 0; i < b.requests.size(); ++i)
            r.entries.push_back(FakeEntry{});
        c.respond(b, r);
    });
    EXPECT_EQ(loadErrorOf([&] { sel.selectFromDB(); }), "Таблица tbDocLine не найдена");
    EXPECT_TRUE(doc.getListener()->trackChanges());
    EXPECT_FALSE(lines.getListener()->trackChanges());
    // A failed load must leave no batch behind on the client, or later requests could be added to
    // it.
    EXPECT_EQ(client.pendingBatch(), nullptr);
}

TEST_F(SelectionServerLoad, IndependentSelectionsLoadTheirTablesInOneBatch)
{
    TSelection other;
    other.tableName = "tbDocLine";
    other.from = "tbDocLine Main";
    other.addCol("Main.id", "id");
    other.addCol("Main.doc_id", "doc_id");
    other.where = "Main.doc_id = 16 and Main.id > ?minId";
    other.addParam("minId", TJValue(0));

    // Nothing is bound here; each pair names its table. The detail of sel has no table, so two
    // requests go out rather than three.
    SelectSelections(client, {{&sel, &doc}, {&other, &lines}});

    ASSERT_EQ(requestBatches().size(), 1u);
    EXPECT_EQ(requestBatches()[0].requests.size(), 2u);
    EXPECT_EQ(doc.recordCount(), 2);
    ASSERT_EQ(lines.recordCount(), 1);
    EXPECT_EQ(lines.fieldByName("id")->asInteger(), 78);
    EXPECT_EQ(lines.TableName, "tbDocLine");
    EXPECT_EQ(lines.getParamCount(), 1);
}

// ---- Binding a table ---------------------------------------------------------------------------------

TEST_F(SelectionServerLoad, SelectSelectionsSendsBareMarkersAndValuesInMarkerOrder)
{
    TSelection goods;
    goods.from = QStringLiteral("tbDoc Main");
    goods.tableName = QStringLiteral("tbDoc");
    goods.addCol(QStringLiteral("Main.id"));
    goods.addCol(QStringLiteral("Main.docNo"), QStringLiteral("docNo"), QStringLiteral("docNo"));
    // The parameter grp is used twice as a marker and once inside quotes, where it is plain text
    // and must survive. Parameters are added in the opposite order to their first use.
    goods.where = QStringLiteral("Main.grp = ?grp and Main.note <> '?grp' and Main.price > ?minPrice and Main.grp2 = ?grp");
    goods.addParam(QStringLiteral("minPrice"), TJValue::fromCurrency(10.5), TFieldType::Currency);
    goods.addParam(QStringLiteral("grp"), TJValue(3), TFieldType::Integer);

    SelectSelections(client, {TSelectionTarget{&goods, &doc}});

    EXPECT_EQ(doc.TableName, QStringLiteral("tbDoc"));
    EXPECT_EQ(doc.KeyField, QStringLiteral("id"));
    EXPECT_EQ(doc.PostedFields, QStringList{QStringLiteral("docNo")});
    const std::vector<FakeBatch> batches = requestBatches();
    ASSERT_EQ(batches.size(), 1u);
    ASSERT_EQ(batches[0].requests.size(), 1u);
    const std::vector<TJValue>& params = batches[0].requests[0].params;
    ASSERT_FALSE(params.empty());
    const QString sql = params[0].toString();
    // The blank at the end of the search text keeps the quoted '?grp' from matching.
    EXPECT_FALSE(sql.contains(QStringLiteral("?grp ")));
    EXPECT_TRUE(sql.contains(QStringLiteral("'?grp'")));
    EXPECT_FALSE(sql.contains(QStringLiteral("minPrice")));
    // Three values follow: 3 for grp, 10.5 for minPrice and 3 for grp again, each after its type
    // number.
    EXPECT_EQ(describe({params.begin() + 1, params.end()}), QStringLiteral("3 4 3 6 10.5 4 3"));
    EXPECT_EQ(doc.recordCount(), 2);
}

TEST(SelectionBinding, EitherSideMayGoFirst)
{
    // Held by pointers so that the test can destroy either side first and check that the other one
    // drops its reference.
    auto table = std::make_unique<TJTable>();
    auto other = std::make_unique<TJTable>();
    auto sel = std::make_unique<TSelection>();
    sel->setTable(table.get());
    EXPECT_EQ(table->selection, sel.get());
    EXPECT_EQ(sel->table(), table.get());

    // Moving a selection to another table has to clear the old table's pointer too, or both tables
    // would refer to the same selection.
    sel->setTable(other.get());
    EXPECT_EQ(table->selection, nullptr);
    EXPECT_EQ(other->selection, sel.get());

    other.reset();
    EXPECT_EQ(sel->table(), nullptr);

    sel->setTable(table.get());
    sel.reset();
    EXPECT_EQ(table->selection, nullptr);
}

TEST(SelectionBinding, TheTableReadsDefaultsKeyColumnAndCalculatedFields)
{
    TSelection sel;
    sel.from = "tbDoc Main";
    // The alias differs from the field on purpose: the table's KeyField is the alias id, while
    // getKeyColumn must return the underlying doc_id.
    sel.addCol("Main.doc_id", "id");
    sel.addCol("Main.docNo", "docNo", "*", "б/н");
    sel.addCol("Main.qty", "qty", "*", "0");
    sel.addCol("Main.a + Main.b", "total");
    sel.addDocColumns("Main.ref_id", "tbDoc", QString(), "ref", QString());
    TJTable table;
    sel.setTable(&table);

    const QList<TSelectionDefault> defaults = sel.columnDefaults();
    ASSERT_EQ(defaults.size(), 2);
    EXPECT_EQ(defaults[0].alias, "docNo");
    EXPECT_EQ(defaults[1].value, "0");

    EXPECT_EQ(table.getKeyColumn(), "doc_id");
    EXPECT_EQ(loadErrorOf([&] { sel.columnField("none"); }), "Column alias \"none\" not found.");
    EXPECT_EQ(loadErrorOf([&] { sel.columnField("total"); }), "Column is not simple (GetColumnField).");
    // The key column is derived from the column's expression, so an alias that stands for a sum
    // can't serve as a key.
    table.KeyField = "total";
    EXPECT_EQ(loadErrorOf([&] { table.getKeyColumn(); }), "Column is not simple (GetColumnField).");
    table.KeyField = "id";

    // A load creates the selection's calculated field after the columns.
    table.beginLoad();
    // Plays the part of a server result by hand. The calculated field ref is not defined here; it
    // has to come from the bound selection during the load.
    for (const char* name : {"id", "docNo", "qty", "ref_docNo", "ref_docDt"})
        table.defineField(name, 12, TFieldType::String, 20);
    table.beginRows();
    table.endLoad(true);
    TField* ref = table.findField("ref");
    ASSERT_NE(ref, nullptr);
    EXPECT_TRUE(ref->calculated());
    EXPECT_EQ(ref->size(), 50);

    // A new row takes its starting values from the selection's column defaults. Cancelling
    // afterwards discards the row.
    table.append();
    EXPECT_EQ(table.fieldByName("docNo")->asString(), "б/н");
    EXPECT_EQ(table.fieldByName("qty")->asString(), "0");
    table.cancel();
}
