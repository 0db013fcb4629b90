// Windows to look at over the demo database, for a person at a display: not
// a check, and ctest leaves the suite out. Run it by hand on a display:
//
//   DISPLAY=:51 QT_QPA_PLATFORM=xcb build-test/logistics/crm/zxcrm_tests \
//       --gtest_also_run_disabled_tests --gtest_filter='DISABLED_CrmLook.*'
//
// Each case saves the screen to $ZX_LOOK_DIR (the temporary folder without
// it) as look-<case>.png.

#include "core/connection/JClient.h"
#include "logistics/crm/CrmClientSearch.h"
#include "testsupport/ServerSuite.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPixmap>
#include <QScreen>
#include <QTest>

#include <cstdio>

#include <gtest/gtest.h>

using namespace zx;
using namespace zx::test;

namespace {

class DISABLED_CrmLook : public ServerSuite {
protected:
    static void SetUpTestSuite() { shareServer(); }
    void SetUp() override { ASSERT_TRUE(logIn(client)); }

    static void shoot(const char* name)
    {
        QApplication::processEvents();
        const QString dir = qEnvironmentVariable("ZX_LOOK_DIR", QDir::tempPath());
        const QString path = dir + QStringLiteral("/look-") + QLatin1String(name) + QStringLiteral(".png");
        EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(path)) << path.toStdString();
        std::printf("look: %s\n", qPrintable(path));
    }

    TJClient client;
};

} // namespace

TEST_F(DISABLED_CrmLook, SearchTree)
{
    TfmCrmClientSearch dialog(client);
    dialog.setCurrent(2, 1);
    dialog.setSearchText(QStringLiteral("5"));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.loads() == 1; }, 10000));
    QTest::qWait(300);
    shoot("crm-search");
}
