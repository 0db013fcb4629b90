// The exchange plan card and the element card over the demo database, for a
// person at a display: not a check, and ctest leaves the suite out. Run it
// by hand on a display:
//
//   DISPLAY=:84 QT_QPA_PLATFORM=xcb build-test/tasks/zxtasks_tests \
//       --gtest_also_run_disabled_tests --gtest_filter='DISABLED_ExchangePlanLook.*'
//
// Each case saves the screen to $ZX_LOOK_DIR (the temporary folder without
// it) as look-<case>.png.

#include "core/text/Prompt.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "framework/forms/fmCard.h"
#include "mainwindow/tests/MainWindowSuite.h"
#include "reference/ReferenceServices.h"
#include "tasks/TasksServices.h"
#include "tasks/exchange/frDBStructure.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScreen>
#include <QTabWidget>
#include <QTest>
#include <QTreeView>

#include <cstdio>

#include <gtest/gtest.h>

using namespace zx;
using namespace zx::test;

namespace {

// Opens the two cards over the demo data and saves pictures of the screen for a person to judge;
// no picture is compared with anything. The fixture installs the reference and tasks subsystems
// before it builds and shows the main window, and open() brings up a card, waits for its first
// load and maximises it. A case then turns to a page and calls ShootExchange, which keeps handling
// events for a second and a half so that painting can settle, and then grabs the whole primary
// screen.
void ShootExchange(const char* name)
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

class DISABLED_ExchangePlanLook : public MainWindowSuite {
protected:
    void SetUp() override
    {
        MainWindowSuite::SetUp();
        InstallReferenceSubsystem();
        InstallTasksSubsystem();
        main = std::make_unique<TfmMain>(context);
        main->setGeometry(0, 0, 1280, 800);
        main->show();
    }
    void TearDown() override
    {
        main->close();
        main.reset();
        UninstallTasksSubsystem();
        MainWindowSuite::TearDown();
    }
    // Returns null when the interface is not registered or no card came up. A card that is still
    // loading after 20 seconds marks the case as failed but is returned all the same, so a picture
    // is still taken.
    TfmCard* open(const char* fiName, const QString& key)
    {
        TFmInterface* fi = TfmManager::findFmInterface(QLatin1String(fiName));
        EXPECT_TRUE(fi);
        if (!fi)
            return nullptr;
        fi->open({}, key, false);
        TfmCard* card = lastForm<TfmCard>(fi);
        if (card)
            EXPECT_TRUE(QTest::qWaitFor([&] { return !card->firstLoad; }, 20000));
        if (QWidget* w = card ? card->window() : nullptr)
            w->showMaximized();
        return card;
    }
    std::unique_ptr<TfmMain> main;
};

TEST_F(DISABLED_ExchangePlanLook, ThePlanCardWithItsParametersAndElements)
{
    TfmCard* card = open("fiExchangePlanCard", QStringLiteral("1"));
    ASSERT_TRUE(card);
    ShootExchange("exchange-plan-parameters");
    card->PageControl->setCurrentIndex(card->getPageIndex(QStringLiteral("Элементы")));
    ShootExchange("exchange-plan-elements");
}

TEST_F(DISABLED_ExchangePlanLook, TheElementCardWithTheTreeExpanded)
{
    // A question raised by this card goes to the script and does not wait for the person at the
    // display. The prompt is declared before the scope that points to it.
    TScriptedPrompt answers;
    TPromptServiceScope scope(&answers);
    TfmCard* card = open("fiExchangePlanTableCard", QStringLiteral("14402"));
    ASSERT_TRUE(card);
    card->PageControl->setCurrentIndex(card->getPageIndex(QStringLiteral("Шаблон")));
    auto* tree = card->findChild<TfrDBStructure*>(QStringLiteral("frDBStructure"));
    ASSERT_TRUE(tree);
    // The current node is the element's own table, so this brings its fields into the picture.
    tree->treeList->expand(tree->treeList->currentIndex());
    ShootExchange("exchange-element");
}

} // namespace
