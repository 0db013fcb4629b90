// The deletion mark (request kind 44) on zx-server: a folder's mark covers
// everything inside it, at any depth, in one request; an element or a row of
// a table without folders is marked alone; a posted document marked deleted
// leaves the registers until the mark is taken off.

#include "appserver/tests/ServerTestKit.h"

#include "core/data/JTable.h"
#include "core/text/Error.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <gtest/gtest.h>

ZX_SUITE_LABELS(ServerDeletedMarkTest, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// The demo clients: 1 "Покупатели" (folder) holds 2, 3 and the folder 4,
// which holds 5; 6 lies at the top.
class ServerDeletedMarkTest : public ::testing::Test {
protected:
    void SetUp() override { client = server.client(); }

    // Marks the row with the id as the list form does: its current record.
    void mark(const QString& table, int id, bool on)
    {
        TJTable rows;
        rows.JClient = client.get();
        rows.TableName = table;
        rows.SQL = {QStringLiteral("select id from %1 where id = %2").arg(table).arg(id)};
        rows.selectFromDB(30);
        ASSERT_EQ(rows.recordCount(), 1);
        rows.setDeletedMark(on, 30);
    }

    // The ids of the marked rows among the given ones.
    QString marked(const QString& table, const QString& ids)
    {
        RecordingSink sink;
        Select(*client, sink,
               QStringLiteral("select id from %1 where isDeleted <> 0 and id in (%2) order by id").arg(table, ids));
        QStringList out;
        for (const auto& row : sink.rows)
            out << row[0].toString();
        return out.join(u' ');
    }

    InProcessServer server;
    std::unique_ptr<TJClient> client;
};

TEST_F(ServerDeletedMarkTest, AFolderTakesItsWholeBranchAndGivesItBack)
{
    const QString all = QStringLiteral("1, 2, 3, 4, 5, 6");
    mark(QStringLiteral("tbClient"), 1, true);
    EXPECT_EQ(marked(QStringLiteral("tbClient"), all), "1 2 3 4 5");
    mark(QStringLiteral("tbClient"), 1, false);
    EXPECT_EQ(marked(QStringLiteral("tbClient"), all), "");
    // An inner folder takes only its own branch.
    mark(QStringLiteral("tbClient"), 4, true);
    EXPECT_EQ(marked(QStringLiteral("tbClient"), all), "4 5");
}

TEST_F(ServerDeletedMarkTest, AnElementAndARowWithoutFoldersAreMarkedAlone)
{
    mark(QStringLiteral("tbClient"), 2, true);
    EXPECT_EQ(marked(QStringLiteral("tbClient"), QStringLiteral("1, 2, 3, 4, 5, 6")), "2");
    mark(QStringLiteral("tbDocSale"), 1, true);
    EXPECT_EQ(marked(QStringLiteral("tbDocSale"), QStringLiteral("1, 2, 3, 4")), "1");
}

// A posted document marked deleted is posted no more: its movements leave
// the registers with the mark and come back when it is taken off. The demo's
// discounted sale moves the warehouse and the client's debt, and its rule
// reads the mark itself; a cash income order's rule leaves the mark to the
// posting that calls it.
TEST_F(ServerDeletedMarkTest, APostedDocumentsMovementsGoWithTheMarkAndComeBackWithout)
{
    ExecSql(*client, "insert into tbDocCashIncome (id, isActual, docNo, docDt, firm_id, cash_id, cashIncomeKind_id, "
                     "amount, currency_id, currencyRate) values (7300, 1, 'ПКО-М', current_timestamp, 1, 1, 2, 120, 1, 1)");
    ExecSql(*client, "execute procedure ZX_POST_DOCUMENT((select id from tbTable where name = 'tbDocCashIncome'), 7300)");
    struct Case {
        const char* table;
        int id;
        // Its movements as one text.
        const char* moves;
        const char* posted;
        const char* unposted;
    };
    const Case cases[] = {
        {"tbDocSale", 31,
         "select (select count(*) || ' ' || coalesce(sum(quantity_out), 0) from tbRegWarehouse r where r.table_id = "
         "t.id and r.docId = 31) || ' | ' || (select count(*) || ' ' || coalesce(sum(amount_in), 0) from tbRegClient r "
         "where r.table_id = t.id and r.docId = 31) from tbTable t where t.name = 'tbDocSale'",
         "2 29.000000 | 1 1089.00", "0 0.000000 | 0 0.00"},
        {"tbDocCashIncome", 7300,
         "select count(*) || ' ' || coalesce(sum(amount_in), 0) from tbRegCash r join tbTable t on t.id = r.table_id "
         "and t.name = 'tbDocCashIncome' where r.docId = 7300",
         "1 120.00", "0 0.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.table);
        const QString moves = QString::fromUtf8(c.moves);
        ASSERT_EQ(FirstRowText(*client, moves), QLatin1String(c.posted));
        mark(QLatin1String(c.table), c.id, true);
        EXPECT_EQ(FirstRowText(*client, moves), QLatin1String(c.unposted));
        mark(QLatin1String(c.table), c.id, false);
        EXPECT_EQ(FirstRowText(*client, moves), QLatin1String(c.posted));
    }
}

TEST_F(ServerDeletedMarkTest, AnExistingLoopEndsTheWalk)
{
    // Rows written past the client can hold a loop already; the mark still
    // answers instead of walking for ever.
    ExecSql(*client, "insert into tbClient (id, parent_id, isFolder, name) values (70, null, 1, 'A')");
    ExecSql(*client, "insert into tbClient (id, parent_id, isFolder, name) values (71, 70, 1, 'B')");
    ExecSql(*client, "update tbClient set parent_id = 71 where id = 70");
    mark(QStringLiteral("tbClient"), 70, true);
    EXPECT_EQ(marked(QStringLiteral("tbClient"), QStringLiteral("70, 71")), "70 71");
}

TEST_F(ServerDeletedMarkTest, AMissingRowIsRefused)
{
    ExecSql(*client, "insert into tbClient (id, parent_id, isFolder, name) values (80, null, 0, 'C')");
    TJTable rows;
    rows.JClient = client.get();
    rows.TableName = QStringLiteral("tbClient");
    rows.SQL = {QStringLiteral("select id from tbClient where id = 80")};
    rows.selectFromDB(30);
    ExecSql(*client, "delete from tbClient where id = 80");
    EXPECT_THROW(rows.setDeletedMark(true, 30), Error);
}

} // namespace
