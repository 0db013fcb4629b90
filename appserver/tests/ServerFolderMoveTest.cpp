// Moving a row of a folder tree (request kind 45) on zx-server: the row lands
// where the client asked, and a move that would break the tree is refused
// with nothing changed.

#include "appserver/tests/ServerTestKit.h"

#include "core/data/JTable.h"
#include "core/text/Error.h"
#include "testsupport/SuiteLabels.h"

#include <gtest/gtest.h>

ZX_SUITE_LABELS(ServerFolderMoveTest, "e2e");
ZX_SUITE_LABELS(ServerFolderMoveRefused, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// The demo clients: 1 "Покупатели" (folder) holds 2, 3 and the folder 4,
// which holds 5; 6 lies at the top.
class ServerFolderMoveTest : public ::testing::Test {
protected:
    void SetUp() override { client = server.client(); }

    // Moves the row with the id as the list form does: its current record.
    void move(int id, int folder)
    {
        TJTable rows;
        rows.JClient = client.get();
        rows.TableName = QStringLiteral("tbClient");
        rows.SQL = {QStringLiteral("select id, name from tbClient where id = %1").arg(id)};
        rows.selectFromDB(30);
        ASSERT_EQ(rows.recordCount(), 1);
        rows.moveToFolder(folder, 30);
    }

    QString parentOf(int id)
    {
        RecordingSink sink;
        Select(*client, sink, QStringLiteral("select parent_id from tbClient where id = %1").arg(id));
        if (sink.rows.empty())
            return QStringLiteral("<no row>");
        return sink.rows[0][0].isNull() ? QStringLiteral("null") : sink.rows[0][0].toString();
    }

    InProcessServer server;
    std::unique_ptr<TJClient> client;
};

TEST_F(ServerFolderMoveTest, RowGoesIntoTheFolderAndToTheRootForZero)
{
    move(6, 4);
    EXPECT_EQ(parentOf(6), "4");
    move(5, 0);
    EXPECT_EQ(parentOf(5), "null");
    // A folder moves with its branch: 4 to the top keeps 6 below it.
    move(4, 0);
    EXPECT_EQ(parentOf(4), "null");
    EXPECT_EQ(parentOf(6), "4");
}

struct RefusedMove {
    const char* name;
    int id;
    int folder;
    const char* message;
};

class ServerFolderMoveRefused : public ServerFolderMoveTest, public ::testing::WithParamInterface<RefusedMove> {};

TEST_P(ServerFolderMoveRefused, LeavesTheRowWhereItWas)
{
    const RefusedMove& c = GetParam();
    const QString before = parentOf(c.id);
    try {
        move(c.id, c.folder);
        FAIL() << "the move was accepted";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.message))) << e.message().toStdString();
    }
    EXPECT_EQ(parentOf(c.id), before);
}

INSTANTIATE_TEST_SUITE_P(
    Moves, ServerFolderMoveRefused,
    ::testing::Values(RefusedMove{"IntoItself", 1, 1, "в саму себя"},
                      RefusedMove{"IntoItsChild", 1, 4, "во вложенную"},
                      RefusedMove{"IntoAnElement", 6, 2, "не найдена"},
                      RefusedMove{"IntoAMissingFolder", 6, 999, "не найдена"},
                      RefusedMove{"IntoANegativeId", 6, -5, "не найдена"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ServerFolderMoveTest, AnExistingLoopEndsTheWalk)
{
    // Rows written past the client can hold a loop already; the check still
    // answers instead of walking for ever.
    ExecSql(*client, "insert into tbClient (id, parent_id, isFolder, name) values (70, null, 1, 'A')");
    ExecSql(*client, "insert into tbClient (id, parent_id, isFolder, name) values (71, 70, 1, 'B')");
    ExecSql(*client, "update tbClient set parent_id = 71 where id = 70");
    EXPECT_THROW(move(70, 71), Error);
    move(6, 71);
    EXPECT_EQ(parentOf(6), "71");
}

TEST_F(ServerFolderMoveTest, TableNameThatIsNoIdentifierIsRefused)
{
    TJTable rows;
    rows.JClient = client.get();
    rows.TableName = QStringLiteral("tbClient");
    rows.SQL = {QStringLiteral("select id from tbClient where id = 6")};
    rows.selectFromDB(30);
    rows.TableName = QStringLiteral("tbClient set parent_id = 1 --");
    EXPECT_THROW(rows.moveToFolder(4, 30), Error);
    EXPECT_EQ(parentOf(6), "null");
}

} // namespace
