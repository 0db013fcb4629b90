// The point card's schedule page and its dialogs over the demo database, for
// a person at a display: not a check, and ctest leaves the suite out. Run it
// by hand on a display:
//
//   DISPLAY=:74 QT_QPA_PLATFORM=xcb build-test/logistics/zxlogistics_tests \
//       --gtest_also_run_disabled_tests --gtest_filter='DISABLED_PointSheduleLook.*'
//
// Each case saves the screen to $ZX_LOOK_DIR (the temporary folder without
// it) as look-<case>.png.

#include "framework/forms/fmCard.h"
#include "framework/grid/InspectorModel.h"
#include "framework/grid/InspectorView.h"
#include "framework/dialogs/fmMonthDays.h"
#include "logistics/field/fmOperators.h"
#include "logistics/field/frPointShedule.h"
#include "logistics/tests/LogisticsSuite.h"
#include "mainwindow/fmMain.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPixmap>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>

#include <cstdio>

#include <gtest/gtest.h>

using namespace zx;
using namespace zx::test;

namespace {

void ShootShedule(const char* name)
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

// The point card of the demo's point, on its schedule page, in a large main
// window.
TfmCard* ShowShedulePage(TfmMain& main, TfmCard* card)
{
    // The monitor docks first; the card is laid out after it.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 1500)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    main.move(0, 0);
    main.resize(1200, 800);

    for (QMdiSubWindow* sub : main.mdiArea()->subWindowList())
        if (sub->widget() == card || sub->isAncestorOf(card))
            sub->showMaximized();
    card->PageControl->setCurrentWidget(card->getTabSheetByPage(QStringLiteral("Расписание обслуживания")));
    return card;
}

} // namespace

// A first start of the main window docks the monitor over most of it, so
// the week schedule comes last, in the window the earlier cases left.
class DISABLED_PointSheduleLook : public LogisticsSuite {};

// The polyclinic's days of the month in their dialog.
TEST_F(DISABLED_PointSheduleLook, MonthDays)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiPointCard", QStringLiteral("13001"));
    ASSERT_TRUE(card);
    ShowShedulePage(main, card);
    auto* frame = qobject_cast<TfrPointShedule*>(card->findFrameByPage(QStringLiteral("Расписание обслуживания")));
    ASSERT_TRUE(frame);
    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<TfmMonthDays*>(QApplication::activeModalWidget());
        ShootShedule("point-month-days");
        if (d)
            d->reject();
    });
    frame->btMonth->click();
}

// The fitness club's operators: another one stands in on Saturdays.
TEST_F(DISABLED_PointSheduleLook, Operators)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiPointCard", QStringLiteral("13002"));
    ASSERT_TRUE(card);
    ShowShedulePage(main, card);
    QTimer::singleShot(0, [] {
        auto* d = qobject_cast<TfmOperators*>(QApplication::activeModalWidget());
        ShootShedule("point-operators");
        if (d)
            d->reject();
    });
    const int row = card->cardEdit->inspectorModel()->findRowByFieldName(QStringLiteral("operators1"));
    ASSERT_GE(row, 0);
    card->rowButtonClick(row, 0);
}

// The fitness club: four week days and a Saturday arrival of its own.
TEST_F(DISABLED_PointSheduleLook, WeekSchedule)
{
    TfmMain main(context);
    main.show();
    TfmCard* card = openCard("fiPointCard", QStringLiteral("13002"));
    ASSERT_TRUE(card);
    ShowShedulePage(main, card);
    ShootShedule("point-schedule-week");
}
