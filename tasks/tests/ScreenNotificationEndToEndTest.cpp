// The screen notifications with the main window on zx-server: a terminal
// that registers raises one popup whose icon opens its card, the settings
// dialog switching checks off and on, an empty queue asking nothing, and
// the window closing while a check waits on the server.

#include "core/connection/SystemRequests.h"
#include "core/text/Prompt.h"
#include "framework/base/fmManager.h"
#include "fleet/FleetServices.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/Notification.h"
#include "mainwindow/tests/MainWindowSuite.h"
#include "reference/ReferenceServices.h"
#include "tasks/TasksServices.h"
#include "tasks/notifications/fmNotification.h"
#include "tasks/notifications/fmScreenNotificationSettings.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <QAction>
#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

ZX_SUITE_LABELS(ScreenNotificationEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

constexpr int kNoticeWaitMs = 30000;

const char* const kStandingSettings[] = {"screen_notification_software_update", "screen_notification_new_terminal",
                                         "screen_notification_new_vm", "screen_notification_fn_state"};

TfmNotification* OpenNoticePopup()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<TfmNotification*>(w); p && p->isVisible())
            return p;
    return nullptr;
}

TFmInterface* NoticeInterface(const QString& name)
{
    for (TFmInterface* fi : TFmInterface::registry())
        if (fi && fi->objectName() == name)
            return fi;
    return nullptr;
}

class ScreenNotificationEndToEnd : public MainWindowSuite {
protected:
    static void SetUpTestSuite() { startServerWith({QStringLiteral("--faults"), QStringLiteral("--record")}); }
    void SetUp() override
    {
        MainWindowSuite::SetUp();
        TNotification::setPauses(50, 50);
        InstallReferenceSubsystem();
        InstallFleetSubsystem();
        InstallTasksSubsystem();
        prompt = std::make_unique<TPromptServiceScope>(&answers);
        main = std::make_unique<TfmMain>(context);
    }
    void TearDown() override
    {
        TfmScreenNotificationSettings::execDialog() = [](TfmScreenNotificationSettings& d) { return d.exec(); };
        if (TfmNotification* p = OpenNoticePopup())
            p->close();
        if (main)
            main->close();
        main.reset();
        prompt.reset();
        UninstallTasksSubsystem();
        TNotification::setPauses(TNotification::kIdlePauseMs, TNotification::kShownPauseMs);
        ControlServer(admin, {QStringLiteral("clear")});
        MainWindowSuite::TearDown();
    }

    // Only the named standing checks stay registered.
    void keepOnly(std::initializer_list<const char*> on)
    {
        for (const char* key : kStandingSettings) {
            bool keep = false;
            for (const char* k : on)
                keep = keep || QLatin1String(k) == QLatin1String(key);
            main->manager()->putValue(QString(), QString(), QLatin1String(key), keep);
        }
        main->applyScreenNotificationSettings();
    }
    // The new-terminal check took its first turn: the highest id is known.
    bool terminalCheckArmed()
    {
        for (const TNotificationItem& item : main->notification()->items())
            if (item.kind == TNotificationKind::NewTerminal && item.lastId >= 0)
                return true;
        return false;
    }
    // Runs the settings dialog through the menu with what the test does in it.
    void runSettings(const std::function<void(TfmScreenNotificationSettings&)>& act)
    {
        TfmScreenNotificationSettings::execDialog() = [&](TfmScreenNotificationSettings& d) {
            act(d);
            return d.result();
        };
        QAction* item = main->mainMenu()->item(QStringLiteral("mnScreenNotificationSettings"));
        ASSERT_TRUE(item && item->isEnabled());
        item->trigger();
    }

    TScriptedPrompt answers;
    std::unique_ptr<TPromptServiceScope> prompt;
    std::unique_ptr<TfmMain> main;
};

} // namespace

TEST_F(ScreenNotificationEndToEnd, ANewTerminalRaisesOnePopupWhoseIconOpensItsCard)
{
    keepOnly({"screen_notification_new_terminal"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return terminalCheckArmed(); }, kNoticeWaitMs));
    EXPECT_EQ(OpenNoticePopup(), nullptr) << "the first turn only records the highest id";

    // Above every terminal the demo holds: the check looks past the highest id.
    const int id = FirstRowText(admin, QStringLiteral("select max(id) + 1 from tbTerminal")).toInt();
    ASSERT_GT(id, 1);
    TSystemRequests(admin).execSQL(
        QStringLiteral("insert into tbTerminal (id, name) values (%1, 'Терминал ТМ-14301')").arg(id));
    ASSERT_TRUE(QTest::qWaitFor([&] { return OpenNoticePopup() != nullptr; }, kNoticeWaitMs));
    TfmNotification* popup = OpenNoticePopup();
    EXPECT_EQ(popup->lbText->text(), "К системе подключен новый терминал");

    // A modal dialog opened meanwhile does not cover it; the main window
    // coming back to the front does not move it.
    {
        QDialog dialog(main.get());
        dialog.setModal(true);
        dialog.show();
        QApplication::setActiveWindow(&dialog);
        ASSERT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == &dialog; }, kNoticeWaitMs));
        popup->place();
        EXPECT_EQ(popup->raisedCount(), 1);
        dialog.hide();
    }
    QApplication::setActiveWindow(main.get());
    (void)QTest::qWaitFor([&] { return QApplication::activeWindow() == main.get(); }, 2000);
    popup->place();
    EXPECT_EQ(popup->raisedCount(), 1);

    popup->btIcon->click();
    TFmInterface* card = NoticeInterface(QStringLiteral("fiTerminalCard"));
    ASSERT_NE(card, nullptr);
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const TFmInterface::TOpenForm& f : card->openForms())
                if (f.key == QString::number(id) && f.form)
                    return true;
            return false;
        },
        kNoticeWaitMs));
    // One popup for one terminal: the check stands, nothing more to say.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !main->notification()->clickPending(); }, kNoticeWaitMs));
    ASSERT_TRUE(QTest::qWaitFor([&] { return main->notification()->isQueued(TNotificationKind::NewTerminal); },
                                kNoticeWaitMs));
    const std::vector<TNotificationItem> items = main->notification()->items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].lastId, id);
    EXPECT_EQ(OpenNoticePopup(), nullptr);
}

TEST_F(ScreenNotificationEndToEnd, TheSettingsDialogSavesAndSwitchesTheStandingChecks)
{
    ASSERT_TRUE(main->notification()->isQueued(TNotificationKind::NewTerminal));
    runSettings([](TfmScreenNotificationSettings& d) {
        EXPECT_TRUE(d.box("edNewTerminal")->isChecked());
        EXPECT_FALSE(d.box("edCardEditingConfirmation")->isChecked());
        d.box("edNewTerminal")->setChecked(false);
        d.box("edCardEditingConfirmation")->setChecked(true);
        d.btOK->click();
    });
    EXPECT_FALSE(main->notification()->isQueued(TNotificationKind::NewTerminal));
    EXPECT_TRUE(main->notification()->isQueued(TNotificationKind::NewVm));
    EXPECT_EQ(main->manager()->getValue(QString(), QString(), "card_editing_confirmation", false).toBool(), true);
    EXPECT_TRUE(answers.questions().isEmpty());

    // Closing with changes asks; Cancel keeps the dialog, No discards, Yes
    // saves.
    struct Case {
        int answer;
        bool closes;
        bool terminalOn;
    };
    for (const Case& c : {Case{idCancel, false, false}, Case{idNo, true, false}, Case{idYes, true, true}}) {
        SCOPED_TRACE(c.answer);
        answers.clear();
        bool stillOpen = false;
        runSettings([&](TfmScreenNotificationSettings& d) {
            d.box("edNewTerminal")->setChecked(true);
            answers.answer(c.answer);
            bool finished = false;
            QObject::connect(&d, &QDialog::finished, [&] { finished = true; });
            d.btCancel->click();
            stillOpen = !finished && d.dirty() && d.box("edNewTerminal")->isChecked();
            // A second dialog from a popup's settings button meanwhile: none.
            int shownAgain = 0;
            const auto previous = TfmScreenNotificationSettings::execDialog();
            TfmScreenNotificationSettings::execDialog() = [&](TfmScreenNotificationSettings&) { return ++shownAgain; };
            TfmScreenNotificationSettings::showDialog();
            EXPECT_EQ(shownAgain, 0);
            TfmScreenNotificationSettings::execDialog() = previous;
        });
        ASSERT_EQ(answers.questions().size(), 1);
        EXPECT_EQ(answers.lastQuestion().text, "Сохранить изменения?");
        EXPECT_EQ(stillOpen, !c.closes);
        EXPECT_EQ(main->notification()->isQueued(TNotificationKind::NewTerminal), c.terminalOn);
    }
    EXPECT_FALSE(TfmScreenNotificationSettings::isOpen());
}

TEST_F(ScreenNotificationEndToEnd, AnEmptyQueueAsksTheServerNothing)
{
    keepOnly({});
    ASSERT_TRUE(main->notification()->items().empty());
    AllServerCalls(admin, true);
    // Let the loop idle several of its pauses, then nothing from it.
    keepOnly({"screen_notification_new_terminal"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return terminalCheckArmed(); }, kNoticeWaitMs));
    keepOnly({});
    AllServerCalls(admin, true);
    QTest::qWait(500);
    for (const QString& line : AllServerCalls(admin, true)) {
        EXPECT_FALSE(line.contains("tbTerminal")) << line.toStdString();
        EXPECT_FALSE(line.startsWith("58:")) << line.toStdString();
    }
}

TEST_F(ScreenNotificationEndToEnd, ClosingTheWindowWhileACheckWaitsOnTheServerEndsTheThread)
{
    keepOnly({"screen_notification_software_update"});
    AllServerCalls(admin, true);
    // The server holds the update check far longer than any test runs.
    ControlServer(admin, {QStringLiteral("delay=600000,kind=58")});
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            for (const QString& line : AllServerCalls(admin))
                if (line.startsWith("58:"))
                    return true;
            return false;
        },
        kNoticeWaitMs));
    TNotification* n = main->notification();
    EXPECT_TRUE(n->running());
    EXPECT_TRUE(main->close());
    main.reset();
}

TEST_F(ScreenNotificationEndToEnd, TheDemoStorageWithWarningBitsIsReportedOnce)
{
    keepOnly({"screen_notification_fn_state"});
    ASSERT_TRUE(QTest::qWaitFor([&] { return OpenNoticePopup() != nullptr; }, kNoticeWaitMs));
    TfmNotification* popup = OpenNoticePopup();
    EXPECT_EQ(popup->lbText->text(), "Требуется замена фискального накопителя.");
    popup->close();
    // Back in the queue, the storage remembered; the next query waits two
    // hours.
    ASSERT_TRUE(QTest::qWaitFor([&] { return main->notification()->isQueued(TNotificationKind::FnState); },
                                kNoticeWaitMs));
    const std::vector<TNotificationItem> items = main->notification()->items();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].reportedSerials, QStringList{"9999078902004711"});
}
