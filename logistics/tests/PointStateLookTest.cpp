// The point state board over the demo database, for a person at a display:
// not a check, and ctest leaves the suite out. Run it by hand on a display:
//
//   DISPLAY=:88 QT_QPA_PLATFORM=xcb build-test/logistics/zxlogistics_tests \
//       --gtest_also_run_disabled_tests --gtest_filter='DISABLED_PointStateLook.*'
//
// Each case saves the screen to $ZX_LOOK_DIR (the temporary folder without
// it) as look-<case>.png.

#include "logistics/board/fmPointState.h"
#include "logistics/board/fmPointStateSettings.h"
#include "logistics/tests/LogisticsSuite.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/fmMain.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QScreen>
#include <QTimer>

#include <cstdio>

#include <gtest/gtest.h>

using namespace zx;
using namespace zx::test;

namespace {

void settle(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

void shootBoard(const char* name)
{
    settle(600);
    const QString dir = qEnvironmentVariable("ZX_LOOK_DIR", QDir::tempPath());
    const QString path = dir + QStringLiteral("/look-") + QLatin1String(name) + QStringLiteral(".png");
    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(path)) << path.toStdString();
    std::printf("look: %s\n", qPrintable(path));
}

} // namespace

// A red box (the business centre, a long name), an olive one (the station:
// faults without the error flag) and a blue one (the university: a machine
// off line).
class DISABLED_PointStateLook : public LogisticsSuite {
public:
    static void SetUpTestSuite()
    {
        startServer({QStringLiteral("update tbPoint set name = 'Точка 72, бизнес-центр «Тверская плаза», главный вход' "
                                    "where id = 72"),
                     QStringLiteral("update tbVM set has_vm_error = 0 where point_id = 73"),
                     QStringLiteral("update tbVM set err_descr = null, has_vm_error = 0 where point_id = 74"),
                     QStringLiteral("update tbVM set point_id = 74, err_descr = null where id = 39")});
    }

protected:
    TfmPointState* showBoard(TfmMain& main)
    {
        settle(1500);
        main.move(0, 0);
        main.resize(1270, 790);
        // The board alone in the window: the monitor closed.
        if (QAction* monitor = main.mainMenu()->item(QStringLiteral("mnMonitor")); monitor && monitor->isChecked())
            monitor->trigger();
        settle(500);
        TFmInterface* fi = TfmManager::findFmInterface(QStringLiteral("fiPointState"));
        fi->putValue(QStringLiteral("show_operator"), true);
        fi->putValue(QStringLiteral("show_operator_phone"), true);
        fi->putValue(QStringLiteral("point_map"), QStringLiteral("72;10;10;330;330\r\n73;350;10;560;400\r\n"
                                                                 "74;10;350;330;200\r\n"));
        fi->putValue(QStringLiteral("subdivision_map"),
                     QStringLiteral("1;10;10;420;300\r\n2;440;10;520;460\r\n3;10;320;420;200\r\n"));
        fi->open({}, QString(), false);
        TfmPointState* b = lastForm<TfmPointState>(fi);
        EXPECT_TRUE(QTest::qWaitFor([&] { return b && !b->containers.isEmpty(); }, 20000));
        for (QMdiSubWindow* sub : main.mdiArea()->subWindowList())
            if (sub->widget() == b)
                sub->showMaximized();
        settle(500);
        return b;
    }
};

TEST_F(DISABLED_PointStateLook, ByPointAtHundredAndFitted)
{
    TfmMain main(context);
    main.show();
    TfmPointState* b = showBoard(main);
    ASSERT_TRUE(b);
    shootBoard("pointstate-100");
    b->blinkTick();
    shootBoard("pointstate-state-phase");
    b->setZoom(QStringLiteral("Вписать"));
    shootBoard("pointstate-fit");
    b->ToolButton5->trigger();
    shootBoard("pointstate-fullscreen");
    b->leaveFullScreen();
    b->options.groupByPoint = false;
    b->fullRefresh();
    b->setZoom(QStringLiteral("100"));
    shootBoard("pointstate-subdivisions");
    QTimer::singleShot(300, [] {
        if (auto* d = qobject_cast<TfmPointStateSettings*>(QApplication::activeModalWidget())) {
            d->move(200, 100);
            shootBoard("pointstate-settings");
            d->reject();
        }
    });
    b->settingsClick();
    b->close();
    main.close();
}
