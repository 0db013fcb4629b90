// The exchange plan converter with a pasted table, and the plan card after
// loading what it wrote, for a person at a display: not a check, and ctest
// leaves the suite out. Run it by hand on a display:
//
//   DISPLAY=:81 QT_QPA_PLATFORM=xcb build-test/tasks/zxtasks_tests \
//       --gtest_also_run_disabled_tests --gtest_filter='DISABLED_ExchangeConverterLook.*'
//
// Each case saves the screen to $ZX_LOOK_DIR (the temporary folder without
// it) as look-<case>.png.

#include "core/gui/MessageBox.h"
#include "core/text/Prompt.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "framework/forms/fmCard.h"
#include "framework/grid/InspectorView.h"
#include "mainwindow/tests/MainWindowSuite.h"
#include "reference/ReferenceServices.h"
#include "tasks/exchange/ExchangePlanInterfaces.h"
#include "tasks/TasksServices.h"
#include "tasks/exchange/fmExchangePlanConverter.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <cstdio>

#include <gtest/gtest.h>

using namespace zx;
using namespace zx::test;

namespace {

void ShootConverter(const char* name)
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

class DISABLED_ExchangeConverterLook : public MainWindowSuite {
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
    std::unique_ptr<TfmMain> main;
};

TEST_F(DISABLED_ExchangeConverterLook, APastedTableConvertedAndLoadedByThePlan)
{
    TScriptedPrompt answers;
    TPromptServiceScope scope(&answers);
    TFmInterface* fi = TfmManager::findFmInterface(QStringLiteral("fiExchangePlanConverterCard"));
    ASSERT_TRUE(fi);
    fi->open({}, QStringLiteral("14500"), false);
    QPointer<TfmExchangePlanConverter> conv = lastForm<TfmExchangePlanConverter>(fi);
    ASSERT_TRUE(conv);
    ASSERT_TRUE(QTest::qWaitFor([&] { return conv->table.active(); }, 20000));
    conv->window()->showMaximized();
    QApplication::clipboard()->setText(QStringLiteral(
        "CRM-001\tООО «Вкусный перерыв»\t7703123456\t770301001\tМосква\r\n"
        "CRM-002\tИП Кузнецова Е.В.\t500912345678\tNULL\tХимки\r\n"
        "CRM-003\tАО «Технопарк Север» & партнёры\t7714000333\t771401001\tМосква\r\n"
        "CRM-004\tООО «Кофе-Пойнт»\t7728000444\t772801001\tЗеленоград\r\n"));
    conv->pasteClick();
    conv->edMessageNumber->setText(QStringLiteral("1"));
    ShootConverter("exchange-converter");

    conv->convertClick();
    TFmInterface* plan = TfmManager::findFmInterface(QStringLiteral("fiExchangePlanCard"));
    ASSERT_TRUE(plan);
    plan->open({}, QStringLiteral("1"), false);
    TfmCard* card = lastForm<TfmCard>(plan);
    ASSERT_TRUE(card);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !card->firstLoad; }, 20000));
    TExchangePlanInterfaces::runAction(*card, QStringLiteral("Загрузка данных"));
    card->window()->showMaximized();
    // The message numbers stand last among the parameters.
    card->cardEdit->scrollToBottom();
    ShootConverter("exchange-plan-loaded");
}

// A clipboard with one line of thousands of TABs: the message box says which
// line and how wide, over the table pasted before.
TEST_F(DISABLED_ExchangeConverterLook, AClipboardTooWideIsRefused)
{
    TFmInterface* fi = TfmManager::findFmInterface(QStringLiteral("fiExchangePlanConverterCard"));
    ASSERT_TRUE(fi);
    fi->open({}, QStringLiteral("14500"), false);
    QPointer<TfmExchangePlanConverter> conv = lastForm<TfmExchangePlanConverter>(fi);
    ASSERT_TRUE(conv);
    ASSERT_TRUE(QTest::qWaitFor([&] { return conv->table.active(); }, 20000));
    conv->window()->showMaximized();
    QApplication::clipboard()->setText(QStringLiteral("CRM-001\tООО «Вкусный перерыв»\t7703123456\r\n"
                                                      "CRM-002\tИП Кузнецова Е.В.\t500912345678\r\n"));
    conv->pasteClick();
    QApplication::clipboard()->setText(QStringLiteral("CRM-003\tАО «Технопарк Север»\r\n") + QString(5000, u'\t')
                                       + QStringLiteral("x\r\nCRM-004\r\n"));
    // The box the user gets, modal: shot and closed from inside its loop.
    TMessageBoxPrompt boxes;
    TPromptServiceScope shown(&boxes);
    QTimer::singleShot(300, [] {
        ShootConverter("exchange-converter-too-wide");
        if (QWidget* box = QApplication::activeModalWidget())
            box->close();
    });
    conv->btPaste->click();
    TScriptedPrompt answers;
    TPromptServiceScope scope(&answers);
    conv->close();
}

} // namespace
