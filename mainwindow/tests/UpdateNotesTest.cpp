#include "mainwindow/AdvertisingThread.h"
#include "mainwindow/fmUpdateDescr.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBrowser>
#include <QUrl>

#include <gtest/gtest.h>

namespace zx {
namespace {

const char kUpdateNotesText[] = "header text, never shown\n"
                      "***** 2.116 *****\r\n"
                      "<p>new</p>\n"
                      "<p>more</p>\n"
                      "*****  *****\n"
                      "<p>no version</p>\n"
                      "***** 2.115 *****\n"
                      "   \n"
                      "*****2.114*****\n"
                      "<p>old</p>\n";

TEST(UpdateNotes, BlocksCarryTheirVersionAndJoinedText)
{
    const std::vector<TUpdateNotesBlock> blocks = ParseUpdateNotes(QString::fromUtf8(kUpdateNotesText));
    ASSERT_EQ(blocks.size(), 4u);
    EXPECT_EQ(blocks[0].version, "2.116");
    EXPECT_EQ(blocks[0].text, "<p>new</p><p>more</p>");
    EXPECT_EQ(blocks[1].version, "");
    EXPECT_EQ(blocks[2].version, "2.115");
    EXPECT_EQ(blocks[3].version, "2.114");
    EXPECT_EQ(blocks[3].text, "<p>old</p>");
}

TEST(UpdateNotes, NewestVersionIsTheFirstThatConverts)
{
    struct Case {
        const char* text;
        qint64 newest;
    };
    const Case cases[] = {
        {kUpdateNotesText, 2 * 10000 + 116},
        {"***** beta *****\nx\n***** 1.7 *****\ny\n", 10007},
        {"no blocks at all\n", 0},
        {"", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NewestNotesVersion(ParseUpdateNotes(QString::fromUtf8(c.text))), c.newest) << c.text;
    EXPECT_ANY_THROW(TfmUpdateDescr::newestVersion("/nonexistent/updates.txt"));
}

// Blocks newer than the last shown version are headed orange, older ones
// blue; blocks without a version or text are left out.
TEST(UpdateNotes, PageColoursNewAndOldBlocks)
{
    const QString html = BuildUpdateNotesHtml(ParseUpdateNotes(QString::fromUtf8(kUpdateNotesText)), 20115);
    EXPECT_EQ(html.count("#ff8040"), 1);
    EXPECT_EQ(html.count("#884020"), 1);
    EXPECT_EQ(html.count("#5B7BB2"), 1);
    EXPECT_EQ(html.count("#000077"), 1);
    EXPECT_TRUE(html.contains("Версия 2.116"));
    EXPECT_TRUE(html.contains("Версия 2.114"));
    EXPECT_FALSE(html.contains("2.115"));
    EXPECT_FALSE(html.contains("no version"));
    EXPECT_FALSE(html.contains("never shown"));
    EXPECT_LT(html.indexOf("2.116"), html.indexOf("2.114"));
}

TEST(UpdateNotes, LinksAreSortedByTheirPrefix)
{
    struct Case {
        const char* address;
        TNotesLinkKind kind;
        const char* target;
    };
    const Case cases[] = {
        {"http://vendor.example/news", TNotesLinkKind::External, "http://vendor.example/news"},
        {"HTTPS://vendor.example/", TNotesLinkKind::External, "HTTPS://vendor.example/"},
        {"helpJump:fiBank", TNotesLinkKind::HelpJump, "fiBank"},
        {"helpalink:Банки", TNotesLinkKind::HelpALink, "Банки"},
        {"file:///etc/passwd", TNotesLinkKind::None, ""},
        {"mailto:a@b.c", TNotesLinkKind::None, ""},
        {"javascript:alert(1)", TNotesLinkKind::None, ""},
        {"", TNotesLinkKind::None, ""},
    };
    for (const Case& c : cases) {
        const TNotesLink link = ClassifyNotesLink(QString::fromUtf8(c.address));
        EXPECT_EQ(link.kind, c.kind) << c.address;
        EXPECT_EQ(link.target, QString::fromUtf8(c.target)) << c.address;
    }
}

// A click goes to the opener or the help and the page stays where it was.
TEST(UpdateNotes, TheWindowDispatchesClicksAndKeepsItsPage)
{
    QTemporaryDir dir;
    const QString notes = dir.filePath("updates.txt");
    QFile f(notes);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("***** 1.1 *****\n<p><a href=\"https://vendor.example/\">site</a> <a href=\"helpJump:fiBank\">help</a></p>\n");
    f.close();
    TfmUpdateDescr window(nullptr, notes);
    QStringList opened;
    QStringList topics;
    window.OpenURL = [&](const QString& url) { opened << url; };
    window.ShowHelpTopic = [&](const QString& topic) { topics << topic; };
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.html().isEmpty(); }, 5000));
    const QString before = window.browser()->toHtml();
    for (const char* url : {"https://vendor.example/", "helpJump:fiBank", "helpALink:Банки", "file:///etc/passwd"})
        emit window.browser()->anchorClicked(QUrl(QString::fromUtf8(url)));
    EXPECT_EQ(opened, QStringList{"https://vendor.example/"});
    EXPECT_EQ(topics, (QStringList{"fiBank", "Банки"}));
    EXPECT_EQ(window.browser()->toHtml(), before);
    EXPECT_TRUE(window.browser()->source().isEmpty());
}

TEST(PromotionsVersion, OnlyAWholeNumberCounts)
{
    const std::pair<const char*, std::optional<qint64>> cases[] = {
        {" 12 \n", 12},
        {"0", 0},
        {"9223372036854775807", 9223372036854775807LL},
        {"12abc", std::nullopt},
        {"-5", std::nullopt},
        {"+5", std::nullopt},
        {"1.5", std::nullopt},
        {"99999999999999999999", std::nullopt},
        {"", std::nullopt},
        {" \r\n", std::nullopt},
        {"1 2", std::nullopt},
    };
    for (const auto& [body, expected] : cases)
        EXPECT_EQ(ParsePromotionsVersion(QByteArray(body)), expected) << body;
}

} // namespace
} // namespace zx
