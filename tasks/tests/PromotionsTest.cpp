// The promotions window without a server of ours: what the version text may
// name, and what a click on the page does with each kind of address.

#include "core/text/Prompt.h"
#include "tasks/provider/PromotionsRules.h"
#include "tasks/provider/fmAdvertising.h"
#include "testsupport/LoopbackHttpServer.h"

#include <QTest>
#include <QTextBrowser>

#include <memory>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

using namespace zx;
using namespace zx::test;

namespace {

struct VersionCase {
    const char* body;
    std::optional<qint64> version;
};

class PromotionsVersionText : public ::testing::TestWithParam<VersionCase> {};

TEST_P(PromotionsVersionText, OnlyAWholeNumberNamesAPage)
{
    EXPECT_EQ(ReadPromotionsVersion(QByteArray(GetParam().body)), GetParam().version) << GetParam().body;
}

INSTANTIATE_TEST_SUITE_P(
    Table, PromotionsVersionText,
    ::testing::Values(VersionCase{" 12 \n", 12}, VersionCase{"12", 12}, VersionCase{"\t0012\r\n", 12},
                      VersionCase{"0", 0}, VersionCase{"12abc", std::nullopt}, VersionCase{"../1", std::nullopt},
                      VersionCase{"-1", std::nullopt}, VersionCase{"+1", std::nullopt}, VersionCase{"1.5", std::nullopt},
                      VersionCase{"1 2", std::nullopt}, VersionCase{"", std::nullopt}, VersionCase{" \n", std::nullopt},
                      VersionCase{"http://example.com/1", std::nullopt},
                      VersionCase{"99999999999999999999", std::nullopt},
                      VersionCase{"999999999999999999", 999999999999999999LL},
                      VersionCase{"<html>12</html>", std::nullopt}));

// The window over a web server that answers every address with "7": the
// version is 7 and the page is the text "7", enough for its links to go live.
class PromotionsLinks : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = std::make_unique<TfmAdvertising>(nullptr);
        form->versionUrl = http.url();
        form->OpenURL = [this](const QString& address) { opened << address; };
        form->Clock = [this] { return now; };
        ASSERT_TRUE(QTest::qWaitFor([&] { return form->pageLoaded() || !form->errorText().isEmpty(); }, 20000));
        ASSERT_TRUE(form->pageLoaded()) << form->errorText().toStdString();
        ASSERT_EQ(form->shownVersion(), 7);
    }

    LoopbackHttpServer http{LoopbackHttpServer::Mode::Answer, "7"};
    std::unique_ptr<TfmAdvertising> form;
    QStringList opened;
    qint64 now = 100000;
    TScriptedPrompt answers;
    TPromptServiceScope scope{&answers};
};

struct LinkCase {
    const char* address;
    std::vector<int> answers; // to the dial question
    bool opens;
    const char* question;     // nullptr: nothing asked
};

TEST_F(PromotionsLinks, EachKindOfAddressGoesOutOrNowhere)
{
    const LinkCase cases[] = {
        {"http://example.com/promo", {}, true, nullptr},
        {"HTTPS://example.com/spring", {}, true, nullptr},
        {"MailTo:sales@example.com?subject=x", {}, true, nullptr},
        {"tel:+74951234567", {idOk}, true, "Будет набран номер +74951234567."},
        {"TEL:8 800 555-35-35", {idCancel}, false, "Будет набран номер 8 800 555-35-35."},
        {"ftp://example.com/file", {}, false, nullptr},
        {"file:///etc/passwd", {}, false, nullptr},
        {"javascript:alert(1)", {}, false, nullptr},
        {"telnet://example.com", {}, false, nullptr},
        {"httpx://example.com", {}, false, nullptr},
        {"11.html", {}, false, nullptr},
        {"", {}, false, nullptr},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.address);
        opened.clear();
        answers.clear();
        for (int a : c.answers)
            answers.answer(a);
        now += 1000;
        form->linkClicked(QString::fromUtf8(c.address));
        EXPECT_EQ(opened, c.opens ? QStringList{QString::fromUtf8(c.address)} : QStringList());
        if (c.question) {
            ASSERT_EQ(answers.questions().size(), 1);
            EXPECT_EQ(answers.lastQuestion().kind, TPromptKind::OkCancel);
            EXPECT_EQ(answers.lastQuestion().text, QString::fromUtf8(c.question));
        } else {
            EXPECT_TRUE(answers.questions().isEmpty());
        }
    }
}

struct RepeatCase {
    const char* name;
    std::vector<std::pair<qint64, const char*>> clicks; // (ms after the first, address)
    int opens;
};

TEST_F(PromotionsLinks, TheSameAddressWithinHalfASecondGoesOutOnce)
{
    const RepeatCase cases[] = {
        {"twice at once", {{0, "http://a.example"}, {0, "http://a.example"}}, 1},
        {"just inside", {{0, "http://a.example"}, {499, "http://a.example"}}, 1},
        {"just outside", {{0, "http://a.example"}, {500, "http://a.example"}}, 2},
        {"another between", {{0, "http://a.example"}, {100, "http://b.example"}, {200, "http://a.example"}}, 3},
        {"two others at once", {{0, "http://a.example"}, {0, "mailto:x@example.com"}}, 2},
        {"an ignored one between", {{0, "http://a.example"}, {100, "ftp://x"}, {200, "http://a.example"}}, 1},
    };
    for (const RepeatCase& c : cases) {
        SCOPED_TRACE(c.name);
        opened.clear();
        now += 10000;
        const qint64 start = now;
        for (const auto& [at, address] : c.clicks) {
            now = start + at;
            form->linkClicked(QString::fromUtf8(address));
        }
        EXPECT_EQ(opened.size(), c.opens);
    }
}

TEST_F(PromotionsLinks, ANumberNotDialledIsAskedAgain)
{
    answers.answer({idCancel, idOk, idOk});
    form->linkClicked(QStringLiteral("tel:+74951234567"));
    now += 10;
    form->linkClicked(QStringLiteral("tel:+74951234567"));
    EXPECT_EQ(opened, QStringList{QStringLiteral("tel:+74951234567")});
    // Dialled once, the same number within the half second is not asked.
    now += 10;
    form->linkClicked(QStringLiteral("tel:+74951234567"));
    EXPECT_EQ(answers.questions().size(), 2);
    EXPECT_EQ(opened.size(), 1);
}

TEST(PromotionsWindow, BeforeThePageNothingGoesOutAndABrokenAddressIsTold)
{
    TScriptedPrompt answers;
    TPromptServiceScope scope(&answers);
    for (const char* address : {"", "ftp://127.0.0.1/version.txt", "file:///etc/hostname", "not an address"}) {
        SCOPED_TRACE(address);
        TfmAdvertising form(nullptr);
        form.versionUrl = QString::fromUtf8(address);
        QStringList opened;
        form.OpenURL = [&](const QString& a) { opened << a; };
        form.linkClicked(QStringLiteral("http://example.com"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form.errorText().isEmpty(); }, 20000));
        EXPECT_FALSE(form.pageLoaded());
        form.linkClicked(QStringLiteral("http://example.com"));
        EXPECT_TRUE(opened.isEmpty());
        EXPECT_TRUE(form.browser()->toPlainText().contains(form.errorText()));
        EXPECT_TRUE(answers.questions().isEmpty());
    }
}

TEST(PromotionsWindow, AServerThatStallsOrFloodsEndsInAnError)
{
    for (auto mode : {LoopbackHttpServer::Mode::Stall, LoopbackHttpServer::Mode::TooMuch,
                      LoopbackHttpServer::Mode::Garbage, LoopbackHttpServer::Mode::Refuse}) {
        SCOPED_TRACE(int(mode));
        LoopbackHttpServer http(mode);
        TfmAdvertising form(nullptr);
        form.versionUrl = http.url();
        form.fetchTimeoutMs = 300;
        ASSERT_TRUE(QTest::qWaitFor([&] { return !form.errorText().isEmpty(); }, 20000));
        EXPECT_TRUE(form.errorText().contains(QStringLiteral("номер версии"))) << form.errorText().toStdString();
        EXPECT_FALSE(form.pageLoaded());
    }
}

} // namespace
