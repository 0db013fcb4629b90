// The service priority over the demo database, for a person at a display:
// not a check, and ctest leaves the suite out. Run it by hand on a display:
//
//   DISPLAY=:87 QT_QPA_PLATFORM=xcb build-test/logistics/zxlogistics_tests \
//       --gtest_also_run_disabled_tests --gtest_filter='DISABLED_ServicePriorityLook.*'
//
// Each case saves the screen to $ZX_LOOK_DIR (the temporary folder without
// it) as look-<case>.png.

#include "framework/base/FmInterface.h"
#include "framework/grid/TreeListView.h"
#include "logistics/priority/fmPointServicePriority.h"
#include "logistics/priority/fmPointServicePriorityInfo.h"
#include "logistics/priority/fmPointServicePrioritySettings.h"
#include "logistics/tests/LogisticsSuite.h"
#include "mainwindow/fmMain.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QAction>
#include <QElapsedTimer>
#include <QListWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <cstdio>

#include <gtest/gtest.h>

using namespace zx;
using namespace zx::test;

namespace service_priority_look {

void Shoot(const char* name)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 600)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    const QString dir = qEnvironmentVariable("ZX_LOOK_DIR", QDir::tempPath());
    const QString path = dir + QStringLiteral("/look-") + QLatin1String(name) + QStringLiteral(".png");
    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(path)) << path.toStdString();
    std::printf("look: %s\n", qPrintable(path));
}

class DISABLED_ServicePriorityLook : public LogisticsSuite {
protected:
    TfmPointServicePriority* openWorkspace(TfmMain& main)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 1500)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        main.move(0, 0);
        main.resize(1260, 780);
        // The machines' monitor docks over half the window: the tree needs
        // the width.
        for (QAction* a : main.findChildren<QAction*>())
            if (a->text() == QStringLiteral("Закрыть монитор ТА")) {
                a->trigger();
                break;
            }
        TFmInterface* f = fi("fiPointServicePriority");
        if (!f)
            return nullptr;
        f->open({}, QStringLiteral("0"), false);
        QPointer<TfmPointServicePriority> form = lastForm<TfmPointServicePriority>(f);
        if (!form || !QTest::qWaitFor([&] { return !form || form->refreshCount() > 0; }, 60000) || !form)
            return nullptr;
        for (QMdiSubWindow* sub : main.mdiArea()->subWindowList())
            if (sub->widget() == form || sub->isAncestorOf(form))
                sub->showMaximized();
        form->treeList->expandAll();
        form->treeList->bestFitColumns();
        return form;
    }
};

// The tree expanded: the sold-out waffles red, the chips of tomorrow yellow,
// the waffles of the day after green, the machines' last visits.
TEST_F(DISABLED_ServicePriorityLook, Tree)
{
    TfmMain main(context);
    main.show();
    TfmPointServicePriority* form = openWorkspace(main);
    ASSERT_TRUE(form);
    form->locateRow(QStringLiteral("p73"));
    Shoot("priority-tree");
}

// The settings with a list of ingredients.
TEST_F(DISABLED_ServicePriorityLook, Settings)
{
    TfmMain main(context);
    main.show();
    TfmPointServicePriority* form = openWorkspace(main);
    ASSERT_TRUE(form);
    form->CONTAINER_TYPE_FILTER = 1;
    form->CONTAINER_TYPE_IDS = QStringLiteral("1,2");
    form->SNACK_FILTER = 2;
    form->SNACK_IDS = QStringLiteral("14");
    form->ExecSettings = [](TfmPointServicePrioritySettings& d) {
        QTimer::singleShot(0, [&d] {
            Shoot("priority-settings");
            d.btOkClick();
        });
        d.exec();
        return false;
    };
    form->openSettings();
}

// The detail of the coffee machine's beans.
TEST_F(DISABLED_ServicePriorityLook, ContainerDetail)
{
    TfmMain main(context);
    main.show();
    TfmPointServicePriority* form = openWorkspace(main);
    ASSERT_TRUE(form);
    ASSERT_TRUE(form->locateRow(QStringLiteral("f31_1")));
    form->ExecInfo = [](TfmPointServicePriorityInfo& d) {
        QTimer::singleShot(0, [&d] {
            Shoot("priority-container");
            d.accept();
        });
        d.exec();
    };
    form->editCurrent();
}

} // namespace service_priority_look
