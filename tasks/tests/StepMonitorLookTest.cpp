// The task monitor, its start dialog and the log viewer over the demo
// database, for a person at a display: not a check, and ctest leaves the
// suite out. Run it by hand on a display:
//
//   DISPLAY=:77 QT_QPA_PLATFORM=xcb build-test/tasks/zxtasks_tests \
//       --gtest_also_run_disabled_tests --gtest_filter='DISABLED_StepMonitorLook.*'
//
// Each case saves the screen to $ZX_LOOK_DIR (the temporary folder without
// it) as look-<case>.png.

#include "core/data/Field.h"
#include "core/text/Prompt.h"
#include "framework/base/CardContext.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/tests/MainWindowSuite.h"
#include "reference/ReferenceServices.h"
#include "tasks/TasksServices.h"
#include "tasks/steps/dmSync.h"
#include "tasks/steps/fmStepLog.h"
#include "tasks/steps/fmStepMonitor.h"
#include "tasks/steps/fmStepParamDialog.h"
#include "testsupport/ConnectionKit.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScreen>
#include <QTest>
#include <QTreeWidget>

#include <cstdio>

#include <gtest/gtest.h>

using namespace zx;
using namespace zx::test;

namespace {

void ShootSteps(const char* name)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 1500)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    const QString dir = qEnvironmentVariable("ZX_LOOK_DIR", QDir::tempPath());
    const QString path = dir + QStringLiteral("/look-") + QLatin1String(name) + QStringLiteral(".png");
    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(path)) << path.toStdString();
    std::printf("look: %s\n", qPrintable(path));
}

class DISABLED_StepMonitorLook : public MainWindowSuite {
protected:
    static void SetUpTestSuite()
    {
        startServerWith({QStringLiteral("--faults"), QStringLiteral("--step-tasks")});
    }
    void SetUp() override
    {
        MainWindowSuite::SetUp();
        InstallReferenceSubsystem();
        InstallTasksSubsystem();
        main = std::make_unique<TfmMain>(context);
        main->resize(1280, 800);
        main->show();
    }
    void TearDown() override
    {
        TfmStepParamDialog::execDialog() = [](TfmStepParamDialog& d) { return d.exec(); };
        TfmStepLog::execDialog() = [](TfmStepLog& d) { return d.exec(); };
        main->close();
        main.reset();
        UninstallTasksSubsystem();
        MainWindowSuite::TearDown();
    }
    TfmStepMonitor* openMonitor()
    {
        main->mainMenu()->item(QStringLiteral("mnStepMonitor"))->trigger();
        TfmStepMonitor* m = lastForm<TfmStepMonitor>(TdmSync::instance()->fiStepMonitor);
        if (m)
            EXPECT_TRUE(QTest::qWaitFor([&] { return m->table.active() && !m->table.isEmpty(); }, 20000));
        return m;
    }
    std::unique_ptr<TfmMain> main;
};

// A running, a failed and a marked task, the cursor on one with a log.
TEST_F(DISABLED_StepMonitorLook, RunningFailedAndMarkedTasksWithTheLog)
{
    TScriptedPrompt answers{idOk};
    TPromptServiceScope scope(&answers);
    TfmStepMonitor* m = openMonitor();
    ASSERT_NE(m, nullptr);
    m->mnShowDeleted->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return m->table.locate(QStringLiteral("id"), TJValue(6)); }, 20000));
    // A run of the report, stepped, leaves a log; another start stays running.
    ASSERT_TRUE(m->table.locate(QStringLiteral("id"), TJValue(14101)));
    m->mnRun->trigger();
    ControlServer(*TCardContext::connection(), {QStringLiteral("tasks")});
    answers.answer(idOk);
    m->mnRun->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return m->tbLog.recordCount() > 3; }, 20000));
    ShootSteps("step-monitor");
}

TEST_F(DISABLED_StepMonitorLook, TheStartDialogWithGroupsAndADescription)
{
    TfmStepMonitor* m = openMonitor();
    ASSERT_NE(m, nullptr);
    ASSERT_TRUE(m->table.locate(QStringLiteral("id"), TJValue(14100)));
    TfmStepParamDialog::execDialog() = [](TfmStepParamDialog& d) {
        d.show();
        d.tree->setCurrentItem(d.findRow(QStringLiteral("Firm"))->item);
        ShootSteps("step-start-dialog");
        return int(QDialog::Rejected);
    };
    m->mnRun->trigger();
}

TEST_F(DISABLED_StepMonitorLook, TheLogViewerOnAnError)
{
    TfmStepLog viewer(main.get());
    const QString text = QStringLiteral("Папка \"/mnt/share/zx\" лежит вне папки данных сервера.") + QChar(11)
                         + QStringLiteral("Путь:") + QChar(8) + QStringLiteral("/mnt/share/zx") + QChar(11)
                         + QStringLiteral("Попытка 2 из 3");
    viewer.setRecord(QStringLiteral("Копия базы данных на сетевой диск"), 1, QDateTime::currentDateTime(), text);
    viewer.show();
    ShootSteps("step-log");
}

} // namespace
