// The server's settings dialogs over the demo database, for a person at a
// display: not a check, and ctest leaves the suite out. Run it by hand:
//
//   DISPLAY=:85 QT_QPA_PLATFORM=xcb build-test/tasks/zxtasks_tests \
//       --gtest_also_run_disabled_tests --gtest_filter='DISABLED_ServerSettingsLook.*'
//
// Each case saves the screen to $ZX_LOOK_DIR (the temporary folder without
// it) as look-<case>.png.

#include "core/connection/AppServerInfo.h"
#include "core/connection/SystemRequests.h"
#include "core/text/Prompt.h"
#include "mainwindow/tests/MainWindowSuite.h"
#include "tasks/admin/fmEditingProhibitionDate.h"
#include "tasks/admin/fmMailServer.h"
#include "tasks/admin/fmNotificationSettings.h"
#include "tasks/admin/fmRestoreDialog.h"
#include "tasks/admin/fmServerModem.h"
#include "tasks/admin/fmTerminalSettings.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/ScreenLook.h"

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

using namespace zx;
using namespace zx::test;

namespace {

// Opens real admin dialogs against a running test server and saves a picture of each, asserting
// almost nothing on the way. The server starts once for the whole suite, so a setting or backup
// made by one case is still there for the cases after it. A case first puts the server into the
// state it wants, then opens the dialog, picks a tab where needed and takes the shot. The dialog
// must stay alive until the shot is done.
class DISABLED_ServerSettingsLook : public MainWindowSuite {
protected:
    static void SetUpTestSuite()
    {
        startServerWith({QStringLiteral("--faults"), QStringLiteral("--step-tasks")});
    }
    // Calls the timer handler directly after show(), so the shot need not wait for a timer to
    // fire. The caller owns the dialog and must keep the pointer in a named variable, as dropping
    // it destroys the window.
    template <class Dialog>
    std::unique_ptr<Dialog> open()
    {
        auto d = std::make_unique<Dialog>(admin);
        d->move(40, 40);
        d->show();
        d->TimerTimer();
        return d;
    }
    TScriptedPrompt prompt;
    // Declared after the prompt it points to: members are destroyed in reverse order, so the scope
    // ends while the prompt still exists.
    TPromptServiceScope promptScope{&prompt};
};

} // namespace

TEST_F(DISABLED_ServerSettingsLook, TerminalSettings)
{
    auto d = open<TfmTerminalSettings>();
    ShootScreen(QStringLiteral("terminal-settings"));
}

TEST_F(DISABLED_ServerSettingsLook, MailServer)
{
    auto d = open<TfmMailServer>();
    ShootScreen(QStringLiteral("mail-server"));
}

TEST_F(DISABLED_ServerSettingsLook, EditingProhibitionDate)
{
    // Written before the dialog opens, so that the dialog finds these values when it loads. Ids
    // and values are parallel lists: 1008 gets the date and 5 gets an empty string.
    TSystemRequests(admin).setConsts({1008, 5}, {QStringLiteral("31.10.2026 23:59:59"), QString()});
    auto d = open<TfmEditingProhibitionDate>();
    ShootScreen(QStringLiteral("prohibition-date"));
}

// The demo's own setting, before the case below replaces it.
TEST_F(DISABLED_ServerSettingsLook, NotificationsOfTheDemo)
{
    auto d = open<TfmNotificationSettings>();
    d->pageControl->setCurrentIndex(1);
    ShootScreen(QStringLiteral("notifications-demo-sms"));
    d->pageControl->setCurrentIndex(5);
    ShootScreen(QStringLiteral("notifications-demo-audit"));
}

TEST_F(DISABLED_ServerSettingsLook, NotificationSettings)
{
    // The new text stays on the shared server after this case, so a case that needs the demo's own
    // value has to be defined above this one.
    TSystemRequests(admin).setConsts(
        {1004}, {QStringLiteral("<root><mail_report><send_to_operator>True</send_to_operator><subject>Состояние ТА"
                                "</subject><vm_descr>#MODEL# #SERIAL_NUMBER#: #VM_STATE#</vm_descr>"
                                "<workday_timetable>09:00\r\n13:00\r\n18:00\r\n</workday_timetable>"
                                "<holiday_timetable>12:00\r\n</holiday_timetable></mail_report></root>")});
    auto d = open<TfmNotificationSettings>();
    ShootScreen(QStringLiteral("notifications-mail"));
    d->pageControl->setCurrentIndex(2);
    ShootScreen(QStringLiteral("notifications-reports"));
}

TEST_F(DISABLED_ServerSettingsLook, ServerModemWithABalance)
{
    // The period is a static of the dialog class and outlives this case, which is why 5000 is
    // written back at the end.
    TfmServerModem::refreshPeriodMs() = 200;
    auto d = open<TfmServerModem>();
    // The balance arrives later, so the case waits for the text to fill. The result of the wait is
    // dropped on purpose: after 10 seconds the screen is saved even if the box is still empty.
    d->lbRefreshClick();
    (void)QTest::qWaitFor([&] { return !d->edBalanceText->toPlainText().isEmpty(); }, 10000);
    ShootScreen(QStringLiteral("server-modem"));
    TfmServerModem::refreshPeriodMs() = 5000;
}

TEST_F(DISABLED_ServerSettingsLook, RestoreWithTwoBackups)
{
    TSystemRequests(admin).startStep(1, QString(), true);
    ControlServer(admin, {QStringLiteral("tasks")}, 600);
    const QString backups = QDir(server().dataDir()).absoluteFilePath(QStringLiteral("files/Backup"));
    const QStringList made = QDir(backups).entryList({QStringLiteral("*.fbk")}, QDir::Files);
    // Guards made.first() below, which must not be called on an empty list.
    ASSERT_FALSE(made.isEmpty());
    // A copy under another name gives the dialog a second backup to list without running the
    // backup step again.
    QFile::copy(backups + u'/' + made.first(), backups + QStringLiteral("/zx-before-the-update.fbk"));
    TAppServerInfo info;
    TSystemRequests(admin).getAppServerInfo(info);
    // Built by hand instead of through open(), because both fields have to be filled before
    // TimerTimer() runs.
    TfmRestoreDialog d(admin);
    d.edPath->setText(QStringLiteral("Backup"));
    d.edFile->setText(info.dataFolder + QStringLiteral("/restored.fdb"));
    d.move(40, 40);
    d.show();
    d.TimerTimer();
    ShootScreen(QStringLiteral("restore"));
}
