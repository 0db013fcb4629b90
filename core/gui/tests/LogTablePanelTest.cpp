/*
 * Checks the pager panel of a log table: its buttons and hints, the toggle that mirrors the
 * table's auto refresh, and what happens when either the panel or the table is destroyed first.
 * PagerServerTest goes further and runs a click through panel, table and client to a fake server,
 * whose handler makes up log lines from their shift numbers. The results are read from two ends:
 * the table's top and bottom shifts, and the list of request kinds the handler noted. That list
 * and the failure switch are shared with the handler and guarded by a mutex.
 */
#include "core/gui/LogTablePanel.h"

#include "core/connection/JClient.h"
#include "core/data/Field.h"
#include "core/text/Prompt.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/FakeServer.h"

#include <QToolButton>

#include <gtest/gtest.h>

#include <mutex>

using namespace zx;
using namespace zx::test;

namespace {

struct ColorCase {
    QColor color;
    int delta;
    QColor expected;
};

TEST(AdjustColor, AddsToEachChannelWithinRange)
{
    // Channels are limited to 0..255 one by one: 250 + 15 stops at 255 while 100 becomes 115, and
    // 10 - 15 stops at 0 while 100 becomes 85.
    const ColorCase cases[] = {
        {Qt::white, 15, Qt::white},
        {Qt::black, -15, Qt::black},
        {QColor(100, 200, 250), 15, QColor(115, 215, 255)},
        {QColor(100, 10, 0), -15, QColor(85, 0, 0)},
        {QColor(1, 2, 3), 0, QColor(1, 2, 3)},
    };
    for (const ColorCase& c : cases) {
        SCOPED_TRACE(c.color.name().toStdString() + " " + std::to_string(c.delta));
        EXPECT_EQ(AdjustColor(c.color, c.delta), c.expected);
    }
}

TEST(LogTablePanel, HasFiveButtonsWithTheirHints)
{
    TLogTablePanel panel;
    // Indexed by TButton value, so the order must follow the enum and there must be a hint for
    // each value below ButtonCount.
    const char* hints[] = {"Первая страница", "Предыдущая страница", "Автоматическое обновление",
                           "Следующая страница", "Последняя страница"};
    // Hints are off in a new panel; the tool tips stay empty until setShowButtonHints(true).
    for (int i = 0; i < TLogTablePanel::ButtonCount; ++i)
        EXPECT_TRUE(panel.button(TLogTablePanel::TButton(i))->toolTip().isEmpty());
    panel.setShowButtonHints(true);
    for (int i = 0; i < TLogTablePanel::ButtonCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(panel.button(TLogTablePanel::TButton(i))->toolTip(), QString::fromUtf8(hints[i]));
    }
    EXPECT_TRUE(panel.button(TLogTablePanel::AutoRefreshToggle)->font().bold());
    // The background is the palette's button colour with 15 added to each channel.
    EXPECT_EQ(panel.palette().color(QPalette::Window), AdjustColor(panel.palette().color(QPalette::Button), 15));
    // A period of 0 is raised to 1, the smallest value shown to be kept.
    panel.setRefreshPeriod(0);
    EXPECT_EQ(panel.RefreshPeriod(), 1);
}

TEST(LogTablePanel, ClicksWithoutATableDoNothing)
{
    TLogTablePanel panel;
    for (int i = 0; i < TLogTablePanel::ButtonCount; ++i)
        panel.button(TLogTablePanel::TButton(i))->click();
    EXPECT_EQ(panel.Table(), nullptr);
}

TEST(LogTablePanel, TheToggleFollowsTheTable)
{
    TLogTable table;
    TLogTable other;
    // Declared after both tables, so it is destroyed first, while the table it is attached to
    // still exists.
    TLogTablePanel panel;
    panel.setTable(&table);
    // A new table has auto refresh on, and setTable makes the panel take over that state at once.
    EXPECT_TRUE(panel.shownAutoRefresh());

    panel.button(TLogTablePanel::AutoRefreshToggle)->click();
    EXPECT_FALSE(table.AutoRefresh());
    EXPECT_FALSE(panel.shownAutoRefresh());
    // The change is made on the table and not through the button, so the panel has to be told by
    // the table.
    table.setAutoRefresh(true);
    EXPECT_TRUE(panel.shownAutoRefresh());

    other.setAutoRefresh(false);
    panel.setTable(&other);
    EXPECT_FALSE(panel.shownAutoRefresh());
    table.setAutoRefresh(true); // the old table no longer reaches the panel
    EXPECT_FALSE(panel.shownAutoRefresh());
}

TEST(LogTablePanel, ForgetsATableDestroyedFirst)
{
    TLogTablePanel panel;
    {
        TLogTable table;
        panel.setTable(&table);
    }
    // The panel has to drop its pointer when the table is destroyed. The click below then behaves
    // as it does with no table set.
    EXPECT_EQ(panel.Table(), nullptr);
    panel.button(TLogTablePanel::FirstPage)->click();
}

TEST(LogTablePanel, ATableOutlivingThePanelForgetsIt)
{
    TLogTable table;
    {
        TLogTablePanel panel;
        panel.setTable(&table);
    }
    table.setAutoRefresh(false); // would reach a destroyed panel
    SUCCEED();
}

// The pager over a task log served by kinds 37-40: 37 the newest lines, 38
// older, 39 newer, 40 the oldest, each a page of at most 100.
class PagerServerTest : public ::testing::Test {
protected:
    static constexpr int kLines = 250; // shifts 1..250, the newest 250

    void SetUp() override
    {
        server.setHandler([this](FakeConnection& c, const FakeBatch& b) {
            // An empty batch counts as kind 0. Like other kinds outside 37 to 40, it gets the
            // default answer and is not noted.
            const uint16_t kind = b.requests.empty() ? 0 : b.requests[0].kind;
            if (kind < 37 || kind > 40) {
                c.respond(b, FakeServer::defaultAnswer(b));
                return;
            }
            {
                std::lock_guard lock(mutex);
                // Noted before the failure check, so refused requests are in the list as well.
                kinds.push_back(kind);
                if (failing) {
                    FakeResponse r;
                    r.errorCode = 1;
                    r.message = QStringLiteral("Журнал недоступен");
                    c.respond(b, r);
                    return;
                }
            }
            const qint64 position = b.requests[0].params[2].toInt64();
            const bool known = !b.requests[0].params[1].toString().isEmpty();
            // Starts as an empty range. The loop below then adds no line, as also happens when
            // kind 37 is asked for lines after shift 250.
            int first = 0;
            int last = -1;
            // Ranges are inclusive. Kind 37 without a known line gives 250 - 99 = 151 to 250,
            // exactly 100 lines. Kind 38 from 151 gives 51 to 150, and from 51 it gives max(1,
            // -49) = 1 to 50, a short page. Kind 39 from 50 gives 51 to 150.
            switch (kind) {
            case 37: first = known ? int(position) + 1 : kLines - 99; last = kLines; break;
            case 38: first = std::max(1, int(position) - 100); last = int(position) - 1; break;
            case 39: first = int(position) + 1; last = std::min(kLines, int(position) + 100); break;
            case 40: first = 1; last = 100; break;
            default: break;
            }
            QStringList lines;
            for (int i = first; i <= last; ++i)
                lines << QStringLiteral("task.log\t%1\t01.02.2025 10:00:00.000\t\t0\t\t\t\tline %1").arg(i);
            FakeResponse r;
            r.entries.push_back(FakeEntry{{TJValue(lines.join(QStringLiteral("\r\n")))}, {}});
            c.respond(b, r);
        });
        PrepareClient(client, server);
        // Switched off before the client is attached, because a new table has it on and the paging
        // test compares the exact list of requests.
        table.setAutoRefresh(false);
        table.setJClient(&client);
        table.setStepID(21);
        panel.setTable(&table);
    }

    void click(TLogTablePanel::TButton which) { panel.button(which)->click(); }
    qint64 top() { return table.topShift(); }
    qint64 bottom() { return table.bottomShift(); }

    // Members are destroyed in reverse order: panel, table, client, server, and only then the
    // fields the server's handler uses. Keep the shared fields above the server.
    std::mutex mutex;
    std::vector<uint16_t> kinds;
    bool failing = false;
    FakeServer server;
    TJClient client;
    TLogTable table;
    TLogTablePanel panel;
};

TEST_F(PagerServerTest, PagesThroughTheTaskLog)
{
    // Shifts fall from top to bottom, so the first page is the newest. From 250..151 the next page
    // asks for lines older than 151 and shows 150..51, then 50..1. The previous page asks for
    // lines newer than 50 and returns to 150..51.
    struct Step {
        TLogTablePanel::TButton button;
        qint64 top;
        qint64 bottom;
        bool autoRefresh;
    } steps[] = {
        {TLogTablePanel::FirstPage, 250, 151, false},
        {TLogTablePanel::NextPage, 150, 51, false},
        {TLogTablePanel::NextPage, 50, 1, false},
        {TLogTablePanel::PreviousPage, 150, 51, false},
        {TLogTablePanel::LastPage, 100, 1, false},
        {TLogTablePanel::AutoRefreshToggle, 100, 1, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(int(s.button));
        click(s.button);
        EXPECT_EQ(top(), s.top);
        EXPECT_EQ(bottom(), s.bottom);
        EXPECT_EQ(table.AutoRefresh(), s.autoRefresh);
        EXPECT_EQ(panel.shownAutoRefresh(), s.autoRefresh);
    }
    std::lock_guard lock(mutex);
    // Six clicks but five requests: turning auto refresh on sends nothing during the click itself.
    EXPECT_EQ(kinds, (std::vector<uint16_t>{37, 38, 38, 39, 40}));
}

TEST_F(PagerServerTest, AFailedPageIsShownAndLeavesTheRows)
{
    // Takes the error message in place of a real window, which would wait for a user. Declared
    // before the scope that points to it, so it outlives that scope.
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    click(TLogTablePanel::FirstPage);
    ASSERT_EQ(table.recordCount(), 100);
    {
        // The lock must be released before the click. The handler takes the same mutex to answer,
        // and the click would otherwise wait for it forever.
        std::lock_guard lock(mutex);
        failing = true;
    }
    click(TLogTablePanel::NextPage);
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_TRUE(prompt.lastQuestion().text.contains(QStringLiteral("Журнал недоступен")))
        << prompt.lastQuestion().text.toStdString();
    // The failed request must not clear or move the page already loaded: still 100 rows, with 250
    // on top.
    EXPECT_EQ(table.recordCount(), 100);
    EXPECT_EQ(top(), 250);
}

} // namespace
