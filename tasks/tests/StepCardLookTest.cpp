// The task card and its editors over the demo database, for a person at a
// display: not a check, and ctest leaves the suite out. Run it by hand on a
// display:
//
//   DISPLAY=:77 QT_QPA_PLATFORM=xcb build-test/tasks/zxtasks_tests \
//       --gtest_also_run_disabled_tests --gtest_filter='DISABLED_StepCardLook.*'
//
// Each case saves the screen to $ZX_LOOK_DIR (the temporary folder without
// it) as look-<case>.png.

#include "core/text/Prompt.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/tests/MainWindowSuite.h"
#include "reference/ReferenceServices.h"
#include "tasks/TasksServices.h"
#include "tasks/steps/dmSync.h"
#include "tasks/steps/fmStepCard.h"
#include "tasks/steps/fmStepCardParam.h"
#include "tasks/steps/fmStepCardTime.h"
#include "tasks/steps/fmStepMonitor.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScreen>
#include <QTabWidget>
#include <QTest>

#include <cstdio>

#include <gtest/gtest.h>

using namespace zx;
using namespace zx::test;

namespace {

// Brings the card and its editors to the screen and saves pictures of it for a person to judge.
// The fixture shows a main window of fixed size, openReportTask opens one demo task from the
// monitor, and each test puts the card or an editor into a state worth seeing before the picture
// is taken. The editors are shown without their modal loop, from hooks that return Rejected, so a
// run needs no input.
void ShootCard(const QString& name)
{
    QElapsedTimer t;
    t.start();
    // Events are processed for 1.2 seconds, so that loading, layout and painting are finished
    // before the grab. A plain sleep would leave the window unpainted.
    while (t.elapsed() < 1200)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
    const QString dir = qEnvironmentVariable("ZX_LOOK_DIR", QDir::tempPath());
    const QString path = dir + QStringLiteral("/look-") + name + QStringLiteral(".png");
    // Window 0 stands for the whole screen, so an editor above the card is in the picture too.
    // Saving fails when the folder does not exist, and the path is then printed.
    EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(path)) << path.toStdString();
    std::printf("look: %s\n", qPrintable(path));
}

// The prefix makes GoogleTest skip the suite unless disabled tests are asked for.
class DISABLED_StepCardLook : public MainWindowSuite {
protected:
    static void SetUpTestSuite() { startServer(); }
    void SetUp() override
    {
        MainWindowSuite::SetUp();
        InstallReferenceSubsystem();
        InstallTasksSubsystem();
        main = std::make_unique<TfmMain>(context);
        // The fixed geometry keeps pictures from different runs comparable.
        main->setGeometry(0, 0, 1280, 800);
        main->show();
        prompt = std::make_unique<TPromptServiceScope>(&answers);
    }
    void TearDown() override
    {
        // The hooks are static, so the ones that take pictures are replaced before another test
        // can meet them.
        TfmStepCardParam::execDialog() = [](TfmStepCardParam& d) { return d.exec(); };
        TfmStepCardTime::execDialog() = [](TfmStepCardTime& d) { return d.exec(); };
        answers.answer({idNo, idNo});
        // The window closes while the prompt and the subsystem still exist, since closing may ask
        // about changes.
        main->close();
        main.reset();
        prompt.reset();
        UninstallTasksSubsystem();
        MainWindowSuite::TearDown();
    }
    // The report task: a list of groups and a day given by an expression.
    TfmStepCard* openReportTask()
    {
        main->mainMenu()->item(QStringLiteral("mnStepMonitor"))->trigger();
        TfmStepMonitor* m = lastForm<TfmStepMonitor>(TdmSync::instance()->fiStepMonitor);
        if (!m)
            return nullptr;
        EXPECT_TRUE(QTest::qWaitFor([&] { return m->table.active() && !m->table.isEmpty(); }, 20000));
        // Without the task there is nothing to show, and the null result stops the test at its
        // ASSERT.
        if (!m->table.locate(QStringLiteral("id"), TJValue(14100)))
            return nullptr;
        m->btEdit->trigger();
        TfmStepCard* c = lastForm<TfmStepCard>(TdmSync::instance()->fiStepCard);
        if (c)
            EXPECT_TRUE(QTest::qWaitFor([&] { return c->table.active() && !c->rows.empty(); }, 20000));
        return c;
    }
    // Finds a parameter by its exact name and returns -1 when there is none, which callers check
    // before opening an editor.
    int rowOf(TfmStepCard& c, const char* name)
    {
        for (size_t i = 0; i < c.rows.size(); ++i)
            if (c.rows[i].name == QLatin1String(name))
                return int(i);
        return -1;
    }
    std::unique_ptr<TfmMain> main;
    TScriptedPrompt answers;
    std::unique_ptr<TPromptServiceScope> prompt;
};

TEST_F(DISABLED_StepCardLook, TheCardOnEachPage)
{
    TfmStepCard* c = openReportTask();
    ASSERT_NE(c, nullptr);
    c->setCurrentRow(rowOf(*c, "Groups"));
    for (int page = 0; page < c->pageControl->count(); ++page) {
        c->pageControl->setCurrentIndex(page);
        ShootCard(QStringLiteral("step-card-%1").arg(page));
    }
}

TEST_F(DISABLED_StepCardLook, TheParameterEditorOfAListAndOfAScript)
{
    TfmStepCard* c = openReportTask();
    ASSERT_NE(c, nullptr);
    // The editor is shown and not executed, so control returns here and the picture can be taken.
    TfmStepCardParam::execDialog() = [](TfmStepCardParam& d) {
        d.show();
        // The start of the window title names the picture, with underscores for its spaces.
        ShootCard(QStringLiteral("step-card-param-") + d.windowTitle().left(12).replace(QLatin1Char(' '), QLatin1Char('_')));
        return int(QDialog::Rejected);
    };
    for (const char* name : {"Groups", "Condition", "Day"}) {
        const int row = rowOf(*c, name);
        if (row >= 0)
            c->editParam(row);
    }
}

TEST_F(DISABLED_StepCardLook, TheStartTimes)
{
    TfmStepCard* c = openReportTask();
    ASSERT_NE(c, nullptr);
    c->pageControl->setCurrentIndex(1);
    // The times are given unsorted and one more is added after the dialog is shown, so the picture
    // has the list with a fresh entry. Nothing goes back to the card.
    TfmStepCardTime::execDialog() = [](TfmStepCardTime& d) {
        d.setTimesText(QStringLiteral("20:00, 08:30, 12:15"));
        d.show();
        d.addClick();
        ShootCard(QStringLiteral("step-card-times"));
        return int(QDialog::Rejected);
    };
    c->editTimes();
}

} // namespace
