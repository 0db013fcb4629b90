// The register movements and a batch's history to look at over the demo
// database, for a person at a display: not a check, and ctest leaves the
// suite out. Run it by hand on a display:
//
//   DISPLAY=:58 QT_QPA_PLATFORM=xcb ZX_LOOK_DIR=/tmp build-test/stock/zxstock_tests
//       --gtest_also_run_disabled_tests --gtest_filter='DISABLED_RegMovingLook.*'
//
// (one command line). Each case saves the screen as look-<case>.png.

#include "framework/forms/frTable.h"
#include "mainwindow/fmMain.h"
#include "stock/registers/fmRegMoving.h"
#include "stock/registers/fmRegMovingHistory.h"
#include "stock/tests/WarehouseSuite.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QScreen>
#include <QTabWidget>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <cstdio>

using namespace zx;
using namespace zx::test;

namespace {

void RegMovingShoot(const char* name)
{
    QApplication::processEvents();
    const QString path = qEnvironmentVariable("ZX_LOOK_DIR", QDir::tempPath()) + QStringLiteral("/look-")
        + QLatin1String(name) + QStringLiteral(".png");
    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(path)) << path.toStdString();
    std::printf("look: %s\n", qPrintable(path));
}

void RegMovingSettle(int ms = 800)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

class DISABLED_RegMovingLook : public WarehouseSuite {
protected:
    QString journ(const char* table, int id)
    {
        return value(QStringLiteral("select id from tbTable where name = '%1'").arg(QLatin1String(table))) + u'-'
            + QString::number(id);
    }
    TfmRegMoving* movingOf(TfmMain& main, const QString& key)
    {
        main.move(0, 0);
        main.resize(1400, 900);
        fi("fiRegMoving")->open({}, key, false);
        TfmRegMoving* form = lastForm<TfmRegMoving>(fi("fiRegMoving"));
        RegMovingSettle();
        if (form)
            for (QMdiSubWindow* sub : main.mdiArea()->subWindowList())
                if (sub->isAncestorOf(form))
                    sub->showMaximized();
        RegMovingSettle();
        return form;
    }
};

} // namespace

// The transfer ПМ-001 (both of its sides on the warehouses' page), and the
// issue ВО-000004 from warehouse to operator on its two pages.
TEST_F(DISABLED_RegMovingLook, MovementsOfATransfer)
{
    TfmMain main(context);
    main.show();
    TfmRegMoving* shift = movingOf(main, journ("tbDocShift", 1));
    ASSERT_TRUE(shift);
    RegMovingShoot("moving-shift");
    shift->close();
    TfmRegMoving* issue = movingOf(main, journ("tbDocEmplDistr", 4));
    ASSERT_TRUE(issue);
    RegMovingShoot("moving-issue-warehouse");
    issue->pageControl->setCurrentIndex(1);
    RegMovingSettle();
    RegMovingShoot("moving-issue-operator");
}

// The history of the visit's cell row, opened three levels down.
TEST_F(DISABLED_RegMovingLook, HistoryThreeLevelsDeep)
{
    TfmMain main(context);
    main.show();
    TfmRegMoving* visit = movingOf(main, journ("tbDocVmService", 10622));
    ASSERT_TRUE(visit);
    RegMovingShoot("moving-visit");
    const QString caption = value(QStringLiteral("select caption from tbTable where name = 'tbRegVMGoods'"));
    visit->getFrameByPage(caption)->actionClick(QStringLiteral("История перемещений товара"));
    RegMovingSettle();
    TfmRegMovingHistory* h = lastForm<TfmRegMovingHistory>(fi("fiRegMovingHistory"));
    ASSERT_TRUE(h);
    for (QTreeWidgetItem* node = h->tree->topLevelItem(0); node; node = node->childCount() ? node->child(0) : nullptr) {
        node->setExpanded(true);
        RegMovingSettle(300);
    }
    for (QMdiSubWindow* sub : main.mdiArea()->subWindowList())
        if (sub->isAncestorOf(h))
            sub->showMaximized();
    RegMovingSettle();
    RegMovingShoot("history");
}
