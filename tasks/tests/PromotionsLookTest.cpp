// The demo's promotions page in its window, served by zx-server from the
// demo's folder, for a person at a display: not a check, and ctest leaves the
// suite out. Run it by hand on a display:
//
//   DISPLAY=:77 QT_QPA_PLATFORM=xcb build-test/tasks/zxtasks_tests \
//       --gtest_also_run_disabled_tests --gtest_filter='DISABLED_PromotionsLook.*'
//
// The screen goes to $ZX_LOOK_DIR (the temporary folder without it) as
// look-<case>.png.
#include "framework/base/fmManager.h"
#include "mainwindow/tests/MainWindowSuite.h"
#include "tasks/TasksServices.h"
#include "tasks/provider/fmAdvertising.h"
#include "testsupport/ScreenLook.h"
#include "testsupport/TestPaths.h"

#include <QDir>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

using namespace zx;
using namespace zx::test;

namespace {

class DISABLED_PromotionsLook : public MainWindowSuite {
protected:
    static void SetUpTestSuite()
    {
        const QString pages = QDir(zx::test::SourceDir()).filePath(QStringLiteral("appserver/demo/promotions"));
        startServerWith({QStringLiteral("--promotions"), pages});
    }
    void SetUp() override
    {
        MainWindowSuite::SetUp();
        const auto m = QRegularExpression(QStringLiteral("promotions on (http://\\S+/)"))
                           .match(QString::fromLocal8Bit(server().output()));
        ASSERT_TRUE(m.hasMatch());
        context.advertisingVersionUrl = m.captured(1) + QStringLiteral("version.txt");
        SetPromotionsVersionUrl(context.advertisingVersionUrl);
        InstallTasksSubsystem();
        main = std::make_unique<TfmMain>(context);
        main->resize(1280, 800);
        main->show();
    }
    void TearDown() override
    {
        main->close();
        main.reset();
        UninstallTasksSubsystem();
        SetPromotionsVersionUrl(QString());
        MainWindowSuite::TearDown();
    }

    std::unique_ptr<TfmMain> main;
};

TEST_F(DISABLED_PromotionsLook, TheDemoPageWithItsBannerAndLinks)
{
    main->mnAdvertisingClick();
    TFmInterface* fi = TfmManager::findFmInterface(QStringLiteral("fiAdvertising"));
    ASSERT_NE(fi, nullptr);
    TfmAdvertising* w = lastForm<TfmAdvertising>(fi);
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([&] { return w->pageLoaded() || !w->errorText().isEmpty(); }, 20000));
    EXPECT_TRUE(w->errorText().isEmpty()) << w->errorText().toStdString();
    ShootScreen(QStringLiteral("promotions"), 1500);
}

} // namespace
