// The downtime workspace and its dialogs over the demo month, for a person at
// a display: not a check, and ctest leaves the suite out. Run it by hand:
//
//   DISPLAY=:74 QT_QPA_PLATFORM=xcb build-test/analysis/zxanalysis_tests \
//       --gtest_also_run_disabled_tests --gtest_filter='DISABLED_DowntimeLook.*'
//
// Each step saves the screen (import -window root) to $ZX_LOOK_DIR (the
// temporary folder without it) as look-downtime-<step>.png.

#include "analysis/AnalysisServices.h"
#include "analysis/downtime/fmVmError.h"
#include "analysis/downtime/fmVmErrorIgnoredErrors.h"
#include "analysis/downtime/fmVmErrorInterval.h"
#include "analysis/downtime/fmVmErrorMinDuration.h"
#include "framework/controls/DateInterval.h"
#include "framework/grid/TreeListView.h"
#include "mainwindow/fmMain.h"
#include "reference/tests/ReferenceSuite.h"
#include "testsupport/ScreenLook.h"

#include <QApplication>
#include <QCheckBox>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>

#include <gtest/gtest.h>


using namespace zx;
using namespace zx::test;

namespace downtime_look {

class DISABLED_DowntimeLook : public ReferenceSuite {
public:
    static void SetUpTestSuite() { ServerSuite::shareServer(); }
    static void TearDownTestSuite() { ServerSuite::stopServer(); }

protected:
    void SetUp() override
    {
        ReferenceSuite::SetUp();
        InstallAnalysisSubsystem();
    }
    void TearDown() override
    {
        UninstallAnalysisSubsystem();
        ReferenceSuite::TearDown();
    }
};

TEST_F(DISABLED_DowntimeLook, WorkspaceAndDialogs)
{
    TfmMain main(context);
    main.resize(1280, 800);
    main.show();
    fi("fiVmError")->open({}, QStringLiteral("0"), false);
    QPointer<TfmVmError> form = lastForm<TfmVmError>(fi("fiVmError"));
    ASSERT_TRUE(form);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !form || form->buildCount() > 0; }, 20000));
    if (auto* sub = qobject_cast<QMdiSubWindow*>(form->parentWidget()))
        sub->showMaximized();
    form->edDate->SetAutoSetting(TDateAutoSetting::dasNone);
    form->edDate->SetDates(demoDay(-27), demoDay(-1));
    form->edDate->DateIntervalChanged(form->edDate);
    form->chbInterval->setChecked(false);
    form->grid->expandAll();
    // Detail rows under machine 31 at the business centre.
    const QModelIndex leaf = form->grid->indexOfKey(TJValue(QStringLiteral("72\t31\tНет воды")));
    if (leaf.isValid()) {
        form->tbResult.locate(QStringLiteral("id"), TJValue(QStringLiteral("72\t31\tНет воды")));
        form->gridDblClick();
    }
    ShootScreen("downtime-workspace");

    QTimer::singleShot(800, [] {
        ShootScreen("downtime-interval");
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            d->reject();
    });
    form->editInterval();
    QTimer::singleShot(800, [] {
        ShootScreen("downtime-min-duration");
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            d->reject();
    });
    form->editMinDuration();
    QTimer::singleShot(1000, [] {
        ShootScreen("downtime-ignored");
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            d->reject();
    });
    form->editIgnoredErrors();
    form->close();
    main.close();
}

} // namespace downtime_look
