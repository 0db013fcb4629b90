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

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdio>

using namespace zx;
using namespace zx::test;

namespace downtime_look {

void settle(int ms = 600)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

void shoot(const char* name)
{
    settle();
    const QString dir = qEnvironmentVariable("ZX_LOOK_DIR", QDir::tempPath());
    const QString path = dir + QStringLiteral("/look-downtime-") + QLatin1String(name) + QStringLiteral(".png");
    EXPECT_EQ(QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path}), 0);
    std::printf("look: %s\n", qPrintable(path));
}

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
    shoot("workspace");

    QTimer::singleShot(800, [] {
        shoot("interval");
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            d->reject();
    });
    form->editInterval();
    QTimer::singleShot(800, [] {
        shoot("min-duration");
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            d->reject();
    });
    form->editMinDuration();
    QTimer::singleShot(1000, [] {
        shoot("ignored");
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
            d->reject();
    });
    form->editIgnoredErrors();
    form->close();
    main.close();
}

} // namespace downtime_look
