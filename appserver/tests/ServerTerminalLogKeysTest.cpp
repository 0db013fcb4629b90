// The terminal log's keys under the statements that read one terminal's or
// one machine's events: the machine card's events page with the plan it
// names, the terminal card's events page and the log filtered by a terminal.
// Each must read through a key of the terminal or the machine, never through
// the time of the whole fleet's events; the engine's plan says which.

#include "appserver/Schema.h"
#include "appserver/base/FbDatabase.h"
#include "appserver/tests/ServerTestKit.h"

#include "testsupport/SuiteLabels.h"

#include <gtest/gtest.h>

#include <memory>

// This suite starts a real zx-server.
ZX_SUITE_LABELS(ServerTerminalLogKeysTest, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// Machine 32 stands on terminal 302 in the demo.
const char* const kLogKeysPage =
    "select * from (select * from tbTerminalLog M where M.event_dt between ? and ?   and ((terminal_id = 302 and "
    "vm_id+0 is null)       Or vm_id+0 = 32) PLAN JOIN (M INDEX (untbTerminalLog__3_7_1_2)) ) Main";
const char* const kLogKeysCard =
    "select * from tbTerminalLog Main where Main.terminal_id = 302 and Main.event_dt between ? and ?";
const char* const kLogKeysLog = "select * from tbTerminalLog Main where Main.event_id <> 1 and Main.terminal_id = 302 "
                                "and Main.event_dt between ? and ?";

class ServerTerminalLogKeysTest : public ::testing::Test {
protected:
    QString plan(const char* sql)
    {
        TFbTransaction tr = db->startTransaction();
        return db->prepare(tr, sql)->plan();
    }
    double selectivity(const char* index)
    {
        TFbTransaction tr = db->startTransaction();
        return db->selectValue(tr, "select rdb$statistics from rdb$indices where rdb$index_name = ?",
                               {TJValue(QString::fromLatin1(index))})
            .toDouble();
    }

    // Counted at start as over any database the server found: the kit's
    // copies skip it.
    InProcessServer server{[](TServerConfig& c) { c.refreshStatistics = true; }};
    std::unique_ptr<TFbDatabase> db = TFbDatabase::attach(server.server().databaseTarget());
};

} // namespace

// The page names its plan by the name the clients derive from the log's
// unique key; that name is the index of vm_id + 0, which serves both halves
// of the page's OR: the terminal's events before it had a machine (null) and
// the machine's events.
TEST_F(ServerTerminalLogKeysTest, TheMachinePagesNamedPlanReadsTheMachinesAndTheTerminalsEventsOnly)
{
    EXPECT_EQ(plan(kLogKeysPage), QStringLiteral("PLAN (MAIN M INDEX (UNTBTERMINALLOG__3_7_1_2, UNTBTERMINALLOG__3_7_1_2))"));
}

// A server starting over a database it did not make counts the indexes again:
// a log that grew
// while it was down is read by the terminal's key, not by the fleet's time.
TEST_F(ServerTerminalLogKeysTest, AServerStartingOverAGrownLogReadsATerminalsEventsByItsKey)
{
    EXPECT_GT(selectivity("UX_TBTERMINALLOG_TERMINAL_DT"), 0);
    // A month of events a minute apart, spread over the demo's terminals.
    {
        TFbTransaction tr = db->startTransaction();
        db->execute(tr, "execute block as declare k integer = 0; declare t integer; begin "
                        "while (k < 20000) do begin t = 301 + mod(k, 7); "
                        "insert into tbTerminalLog (event_id, event_no, event_dt, terminal_id, vm_id) values "
                        "(44, 1000000 + :k, dateadd(-:k minute to current_timestamp), :t, "
                        "(select first 1 id from tbVM where terminal_id = :t)); "
                        "k = k + 1; end end");
        tr.commit();
    }
    RefreshIndexStatistics(*db);
    for (const char* sql : {kLogKeysCard, kLogKeysLog}) {
        SCOPED_TRACE(sql);
        EXPECT_EQ(plan(sql), QStringLiteral("PLAN (MAIN INDEX (UX_TBTERMINALLOG_TERMINAL_DT))"));
    }
    EXPECT_EQ(plan(kLogKeysPage), QStringLiteral("PLAN (MAIN M INDEX (UNTBTERMINALLOG__3_7_1_2, UNTBTERMINALLOG__3_7_1_2))"));
}
