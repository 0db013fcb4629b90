#include "app/StartUp.h"
#include "app/dmMain.h"
#include "core/connection/AccessValidator.h"
#include "core/connection/SystemRequests.h"
#include "core/data/Field.h"
#include "core/gui/ExecForm.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "core/text/Translator.h"
#include "logistics/crm/CrmReminders.h"
#include "logistics/crm/fmCrmNotification.h"
#include "mainwindow/MainServices.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/fmMain.h"
#include "testsupport/ServerFixture.h"
#include "testsupport/SuiteLabels.h"

#include <QApplication>
#include <QFileInfo>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QThread>
#include <QPushButton>
#include <QMenuBar>
#include <QToolBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

// These suites talk to a real zx-server.
ZX_SUITE_LABELS(StartUp, "e2e");
ZX_SUITE_LABELS(OutdatedClient, "e2e");
ZX_SUITE_LABELS(SlowServer, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// The program's start against a real zx-server with the demo database.
class StartUp : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!QFileInfo::exists(DefaultServerBinary()))
            FAIL() << "zx-server is not built";
        if (serverArgs().isEmpty()) {
            ServerProcess& shared = SharedServer();
            ASSERT_TRUE(shared.isRunning()) << shared.error().toStdString();
            port = shared.portText();
        } else {
            useOwnServer();
        }
        previousXdg = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", home.path().toUtf8());
        translator.setLanguageFolder(languages.path());
        globalTranslator = &translator;
        SetApplicationTitle(QStringLiteral("Зорвикс"));
    }
    // Switches for a server of the test's own; none: the shared one.
    virtual QStringList serverArgs() const { return {}; }
    // For a test that changes rows others read.
    void useOwnServer()
    {
        ASSERT_TRUE(ownServer.start(serverArgs())) << ownServer.error().toStdString();
        port = ownServer.portText();
    }

    void TearDown() override
    {
        globalTranslator = nullptr;
        SetApplicationTitle(QString());
        qputenv("XDG_DATA_HOME", previousXdg);
    }

    // Runs the start-up; when the main window shows, inspect runs and the
    // window is closed, which ends the event loop. A start that hangs in a
    // dialog is ended after a generous bound and reported.
    int run(const QStringList& args, const std::function<void(TdmMain&, TfmMain&)>& inspect)
    {
        TdmMain* dm = nullptr;
        TStartUpHooks hooks;
        hooks.dataModuleCreated = [&](TdmMain& d) { dm = &d; };
        hooks.mainWindowShown = [&](TfmMain& main) {
            QTimer::singleShot(0, &main, [&] {
                mainShown = main.isVisible() && fmMain() == &main;
                inspect(*dm, main);
                if (!main.close())
                    leftOpen << QStringLiteral("the main window refused to close");
            });
        };
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [this] {
            timedOut = true;
            // What kept the program running, for the report.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->isVisible())
                    leftOpen << QString::fromLatin1(w->metaObject()->className()) + QLatin1Char(' ') + w->objectName()
                                    + QStringLiteral(" \"") + w->windowTitle() + QLatin1Char('"');
            for (QWidget* w : QApplication::topLevelWidgets())
                w->close();
            QApplication::quit();
        });
        guard.start(60000);
        return RunStartUp(ParseCommandLine(QStringList{QStringLiteral("zx")} + args), hooks);
    }

    ServerProcess ownServer;
    QString port;
    QTemporaryDir home;
    QTemporaryDir languages;
    QByteArray previousXdg;
    TTranslator translator;
    TScriptedPrompt prompt;
    TPromptServiceScope scope{&prompt};
    bool mainShown = false;
    bool timedOut = false;
    QStringList leftOpen;
};

TEST_F(StartUp, AutoLoginWithFourArgumentsShowsTheMainWindow)
{
    QString login;
    const int rc = run({"Admin", "", ServerProcess::host(), port},
                       [&](TdmMain& dm, TfmMain&) { login = dm.JClient.login(); });
    EXPECT_FALSE(timedOut) << leftOpen.join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(mainShown);
    EXPECT_EQ(login, "Admin");
    EXPECT_TRUE(prompt.questions().isEmpty());
    QSettings ini(home.filePath(QStringLiteral("zx/zx.ini")), QSettings::IniFormat);
    EXPECT_EQ(ini.value("Net/Port").toString(), port);
}

TEST_F(StartUp, TheSupportDeskOfTheIniIsTheMainWindowsSecondConnection)
{
    {
        QDir().mkpath(home.filePath(QStringLiteral("zx")));
        QSettings ini(home.filePath(QStringLiteral("zx/zx.ini")), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Support/Host"), QStringLiteral("127.0.0.1"));
        ini.setValue(QStringLiteral("Support/Port"), QStringLiteral("7103"));
    }
    QString desk;
    run({"Admin", "", ServerProcess::host(), port}, [&](TdmMain&, TfmMain& main) {
        if (TJClient* support = main.supportClient())
            desk = support->host() + QLatin1Char(':') + support->port() + QLatin1Char(' ') + support->login();
    });
    EXPECT_FALSE(timedOut) << leftOpen.join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(desk, QStringLiteral("127.0.0.1:7103 zx-support"));
}

// A reminder falling due as the main window closes: its popup, opened then,
// would keep the program running with nothing else on screen, and closing
// the popup would not end it. It waits for the next start instead.
TEST_F(StartUp, AReminderDueAsTheMainWindowClosesKeepsTheProgramFromNothing)
{
    bool shown = true;
    const int rc = run({"Admin", "", ServerProcess::host(), port}, [&](TdmMain&, TfmMain& main) {
        main.close();
        TCrmReminderDetail d;
        d.id = 1;
        d.name = QStringLiteral("Позвонить");
        shown = TCrmPopups::instance().showPopup(d);
    });
    EXPECT_FALSE(timedOut) << leftOpen.join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(rc, 0);
    EXPECT_FALSE(shown);
    EXPECT_TRUE(TCrmPopups::instance().popups().isEmpty());
}

TEST_F(StartUp, OperatorGetsTheMenusOfTheRightsOfHisRoles)
{
    bool userShown = false, roleShown = true;
    QStringList top, quick;
    int rights = 0;
    run({"ivanov", "123", ServerProcess::host(), port}, [&](TdmMain& dm, TfmMain& main) {
        rights = dm.tbAccess.recordCount();
        for (QAction* a : main.menuBar()->actions())
            if (a->isVisible())
                top << a->objectName();
        for (QAction* a : main.mainMenu()->quickLaunch()->actions())
            if (!a->isSeparator() && a->isVisible())
                quick << a->objectName();
        userShown = main.mainMenu()->item("mnUser")->isVisible();
        roleShown = main.mainMenu()->item("mnRole")->isVisible();
    });
    EXPECT_FALSE(timedOut) << leftOpen.join(QStringLiteral("; ")).toStdString();
    ASSERT_TRUE(mainShown) << (prompt.questions().isEmpty() ? "" : prompt.lastQuestion().text.toStdString());
    // One row per interface object the role "Оператор" lists (the
    // terminals', SIM cards' and audit files' and the visits' windows, the
    // sales lines, the machine registers, the tunings and the placings among
    // them, the waybills' destinations, whose menu "Логистика" the role
    // does not list, the receipts of the machines, the CRM task card, the
    // task list and the contact persons with their card and menu item, the
    // downtime analysis and the collections, the support requests, the
    // service priority of points); the closed role "Бухгалтер" adds none.
    // The point state board's interface object adds one.
    EXPECT_EQ(rights, 84);
    EXPECT_EQ(top, (QStringList{"mnFile", "mnVMGroup", "mnService", "mnCRM", "mnGoods", "mnEnterprise", "mnAnalysis",
                                "mnWindow", "mnHelp"}));
    // The service requests' item is granted, their list is not: the bar
    // leaves out what would open only to refuse.
    EXPECT_EQ(quick, (QStringList{"mnMonitor", "mnVmPark", "mnPointState", "mnVM", "mnDocVMPlacing", "mnDocVMService",
                                  "mnRegVMGoods", "mnRegVMCash", "mnDocVmServiceSearch", "mnCRMTask", "mnCrmCalendar",
                                  "mnClient", "mnNomenclature", "mnDocVMServiceSale", "mnUserReport"}));
    // Granted under a menu that is not: kept, unreachable from the menu bar.
    EXPECT_TRUE(userShown);
    EXPECT_FALSE(roleShown);
}

TEST_F(StartUp, WrongPasswordKeepsTheDialogAndShowsTheRefusal)
{
    QTimer closer;
    closer.setSingleShot(true);
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* dialog = QApplication::activeModalWidget())
            dialog->close();
    });
    // The dialog stays after the refusal; closing it ends the program.
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (!prompt.questions().isEmpty() && !closer.isActive())
            closer.start(0);
    });
    watch.start(20);
    const int rc = run({"ivanov", "wrong", ServerProcess::host(), port}, [](TdmMain&, TfmMain&) {});
    EXPECT_FALSE(timedOut) << leftOpen.join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(rc, 0);
    EXPECT_FALSE(mainShown);
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_FALSE(prompt.lastQuestion().text.isEmpty());
}

TEST_F(StartUp, ChangedRightsReapplyTheMenusAfterTheNextSilentReconnect)
{
    useOwnServer();
    ASSERT_FALSE(HasFatalFailure());
    bool hiddenFirst = false, shownAfter = false;
    QString failure;
    run({"ivanov", "123", ServerProcess::host(), port}, [&](TdmMain& dm, TfmMain& main) {
        QAction* role = main.mainMenu()->item("mnRole");
        QAction* vm = main.mainMenu()->item("mnVM");
        hiddenFirst = !role->isVisible() && vm->isVisible();
        try {
            TJClient adminClient;
            adminClient.assignSettings(dm.JClient);
            adminClient.setExecFormDelay(0);
            adminClient.setChangeScreenCursor(false);
            adminClient.setLogin("Admin");
            adminClient.setPassword("");
            TSystemRequests(adminClient).execSQL("update tbRoleGUIObject set canView = 1 where guiObject_id in "
                                "(select id from tbGUIObject where objectType = 2 and name = 'Role')");
            // The list behind the item too: an item whose list the user may
            // not view stays hidden.
            TSystemRequests(adminClient).execSQL("insert into tbGUIObject (objectType, name, caption) "
                                                 "values (3, 'Role', 'Роли')");
            TSystemRequests(adminClient).execSQL(
                "insert into tbRoleGUIObject (role_id, guiObject_id, canView, canInsert, canEdit, canDelete, "
                "canMarkAsDeleted, canDoActions) select r.id, g.id, 1, 0, 0, 0, 0, 0 from tbRole r, tbGUIObject g "
                "where r.name = 'Оператор' and g.objectType = 3 and g.name = 'Role'");
            TSystemRequests(adminClient).execSQL("update tbRoleGUIObject set canView = 0 where guiObject_id in "
                                "(select id from tbGUIObject where objectType = 2 and name = 'VM')");
            // The next batch of the main connection finds the socket closed,
            // logs in again and reloads the rights.
            dm.JClient.closeSocket();
            TSystemRequests(dm.JClient).checkUpdate(30);
        } catch (const Error& e) {
            failure = e.message();
        }
        shownAfter = role->isVisible() && !vm->isVisible();
    });
    EXPECT_FALSE(timedOut) << leftOpen.join(QStringLiteral("; ")).toStdString();
    ASSERT_TRUE(mainShown);
    EXPECT_EQ(failure, QString());
    EXPECT_TRUE(hiddenFirst);
    EXPECT_TRUE(shownAfter);
}

// The server demands an update and hands out a test installer that records
// its arguments, so the whole flow runs: question, download, script, exit.
class OutdatedClient : public StartUp {
protected:
    OutdatedClient()
    {
        QFile f(installer());
        if (f.open(QIODevice::WriteOnly))
            f.write(QStringLiteral("#!/bin/sh\necho \"$@\" > '%1'\n").arg(marker()).toUtf8());
    }
    QStringList serverArgs() const override { return {"--faults", "--fault", "update", "--update", installer()}; }
    QString installer() const { return installerDir.filePath(QStringLiteral("setup")); }
    QString marker() const { return installerDir.filePath(QStringLiteral("installed.txt")); }

    QTemporaryDir installerDir;
};

TEST_F(OutdatedClient, AcceptedUpdateStartsTheInstallerAndTheProgramEnds)
{
    prompt.answer(idOk);
    const QString marker = this->marker();
    TStartUpHooks hooks;
    hooks.mainWindowShown = [&](TfmMain& main) {
        mainShown = true;
        main.close();
    };
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [this] {
        timedOut = true;
        for (QWidget* w : QApplication::topLevelWidgets())
            w->close();
    });
    guard.start(60000);
    const int rc = RunStartUp(
        ParseCommandLine({"zx", "Admin", "", ServerProcess::host(), port}), hooks);
    EXPECT_FALSE(timedOut) << leftOpen.join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(rc, 0);
    EXPECT_FALSE(mainShown);
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().kind, TPromptKind::OkCancel);
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(marker) && t.elapsed() < 10000)
        QThread::msleep(20);
    QFile f(marker);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll().trimmed(), "/SILENT");
}

TEST_F(OutdatedClient, DeclinedUpdateKeepsTheDialogForManualInput)
{
    prompt.answer(idCancel);
    bool dialogStayed = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!prompt.questions().isEmpty() && dialog) {
            auto* password = dialog->findChild<QLineEdit*>("edPassword");
            dialogStayed = dialog->isVisible() && password && password->text().isEmpty();
            dialog->close();
        }
    });
    watch.start(20);
    const int rc = run({"ivanov", "123", ServerProcess::host(), port}, [](TdmMain&, TfmMain&) {});
    EXPECT_FALSE(timedOut) << leftOpen.join(QStringLiteral("; ")).toStdString();
    EXPECT_EQ(rc, 0);
    EXPECT_FALSE(mainShown);
    EXPECT_TRUE(dialogStayed);
    EXPECT_EQ(prompt.questions().size(), 1);
}

// The first check-for-update request is answered after 4 s.
class SlowServer : public StartUp {
protected:
    QStringList serverArgs() const override { return {"--faults", "--fault", "delay=4000,kind=58,times=1"}; }
};

TEST_F(SlowServer, WaitWindowCancelAbortsSilentlyAndTheNextRequestReconnects)
{
    bool waitShown = false, aborted = false, disconnected = false, secondWorked = false;
    QString otherFailure;
    run({"Admin", "", ServerProcess::host(), port}, [&](TdmMain& dm, TfmMain&) {
        ASSERT_NE(dm.execForm(), nullptr);
        EXPECT_EQ(dm.JClient.ExecFormDelay(), 2);
        // The wait loop processes events: this presses "Отмена" once the
        // window is up.
        QTimer press;
        QObject::connect(&press, &QTimer::timeout, [&] {
            if (dm.execForm()->isVisible() && !waitShown) {
                waitShown = true;
                dm.execForm()->cancelButton()->click();
            }
        });
        press.start(20);
        try {
            TSystemRequests(dm.JClient).checkUpdate(30);
        } catch (const Abort&) {
            aborted = true;
        } catch (const Error& e) {
            otherFailure = e.message();
        }
        press.stop();
        disconnected = !dm.JClient.isConnected();
        try {
            TSystemRequests(dm.JClient).checkUpdate(30);
            secondWorked = dm.JClient.isConnected();
        } catch (const Error& e) {
            otherFailure = e.message();
        }
    });
    EXPECT_FALSE(timedOut) << leftOpen.join(QStringLiteral("; ")).toStdString();
    EXPECT_TRUE(mainShown);
    EXPECT_TRUE(waitShown);
    EXPECT_TRUE(aborted);
    EXPECT_TRUE(disconnected);
    EXPECT_TRUE(secondWorked);
    EXPECT_EQ(otherFailure, QString());
    EXPECT_TRUE(prompt.questions().isEmpty());
}

// The icon comes from the drawing compiled into the program: every size is
// the rounded blue square on a transparent ground, not an empty pixmap.
TEST(ApplicationIcon, EverySizeShowsTheDrawing)
{
    const QIcon icon = ApplicationIcon();
    ASSERT_FALSE(icon.isNull());
    ASSERT_FALSE(icon.availableSizes().isEmpty());
    for (const QSize& size : icon.availableSizes()) {
        SCOPED_TRACE(size.width());
        const QImage image = icon.pixmap(size).toImage();
        ASSERT_EQ(image.size(), size);
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
        // Left of the letter, inside the square.
        const QColor body = image.pixelColor(size.width() * 15 / 100, size.height() / 2);
        EXPECT_EQ(body.alpha(), 255);
        EXPECT_NEAR(body.red(), 0x1f, 8);
        EXPECT_NEAR(body.green(), 0x6f, 8);
        EXPECT_NEAR(body.blue(), 0xb2, 8);
    }
}

} // namespace
