#include "app/StartUp.h"
#include "app/dmMain.h"
#include "core/AccessValidator.h"
#include "core/Common.h"
#include "core/Error.h"
#include "core/gui/ExecForm.h"
#include "core/Field.h"
#include "core/Prompt.h"
#include "core/Translator.h"
#include "mainwindow/MainServices.h"
#include "mainwindow/fmMain.h"
#include "testsupport/ServerFixture.h"

#include <QApplication>
#include <QFileInfo>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QThread>
#include <QPushButton>
#include <QMenuBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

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
        ASSERT_TRUE(server.start(serverArgs())) << server.error().toStdString();
        previousXdg = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", home.path().toUtf8());
        translator.setLanguageFolder(languages.path());
        globalTranslator = &translator;
        SetApplicationTitle(QStringLiteral("Зорвикс"));
    }
    virtual QStringList serverArgs() const { return {}; }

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
                main.close();
            });
        };
        QTimer guard;
        guard.setSingleShot(true);
        QObject::connect(&guard, &QTimer::timeout, [this] {
            timedOut = true;
            for (QWidget* w : QApplication::topLevelWidgets())
                w->close();
            QApplication::quit();
        });
        guard.start(60000);
        return RunStartUp(ParseCommandLine(QStringList{QStringLiteral("zx")} + args), hooks);
    }

    ServerProcess server;
    QTemporaryDir home;
    QTemporaryDir languages;
    QByteArray previousXdg;
    TTranslator translator;
    TScriptedPrompt prompt;
    TPromptServiceScope scope{&prompt};
    bool mainShown = false;
    bool timedOut = false;
};

TEST_F(StartUp, AutoLoginWithFourArgumentsShowsTheMainWindow)
{
    QString login;
    const int rc = run({"Admin", "", ServerProcess::host(), server.portText()},
                       [&](TdmMain& dm, TfmMain&) { login = dm.JClient.login(); });
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(rc, 0);
    EXPECT_TRUE(mainShown);
    EXPECT_EQ(login, "Admin");
    EXPECT_TRUE(prompt.questions().isEmpty());
    QSettings ini(home.filePath(QStringLiteral("zx/zx.ini")), QSettings::IniFormat);
    EXPECT_EQ(ini.value("Net/Port").toString(), server.portText());
}

TEST_F(StartUp, OperatorGetsTheMenusOfTheRightsOfHisRoles)
{
    bool userShown = false, roleShown = true, adminShown = true;
    int rights = 0;
    run({"ivanov", "123", ServerProcess::host(), server.portText()}, [&](TdmMain& dm, TfmMain& main) {
        rights = dm.tbAccess.recordCount();
        QMenu* admin = main.menuBar()->addMenu("Администрирование");
        admin->menuAction()->setObjectName("mnAdministration");
        QAction* user = admin->addAction("Пользователи");
        user->setObjectName("mnUser");
        QAction* role = admin->addAction("Роли");
        role->setObjectName("mnRole");
        main.applyMenuRights();
        userShown = user->isVisible();
        roleShown = role->isVisible();
        adminShown = admin->menuAction()->isVisible();
    });
    EXPECT_FALSE(timedOut);
    ASSERT_TRUE(mainShown) << (prompt.questions().isEmpty() ? "" : prompt.lastQuestion().text.toStdString());
    // One row per interface object the role "Оператор" lists.
    EXPECT_EQ(rights, 7);
    EXPECT_TRUE(userShown);
    EXPECT_FALSE(roleShown);
    EXPECT_FALSE(adminShown);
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
    const int rc = run({"ivanov", "wrong", ServerProcess::host(), server.portText()}, [](TdmMain&, TfmMain&) {});
    EXPECT_FALSE(timedOut);
    EXPECT_EQ(rc, 0);
    EXPECT_FALSE(mainShown);
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_FALSE(prompt.lastQuestion().text.isEmpty());
}

TEST_F(StartUp, ChangedRightsReapplyTheMenusAfterTheNextSilentReconnect)
{
    bool hiddenFirst = false, shownAfter = false;
    QString failure;
    run({"ivanov", "123", ServerProcess::host(), server.portText()}, [&](TdmMain& dm, TfmMain& main) {
        QMenu* admin = main.menuBar()->addMenu("Администрирование");
        admin->menuAction()->setObjectName("mnAdministration");
        QAction* role = admin->addAction("Роли");
        role->setObjectName("mnRole");
        main.applyMenuRights();
        hiddenFirst = !role->isVisible();
        try {
            TJClient adminClient;
            adminClient.assignSettings(dm.JClient);
            adminClient.setExecFormDelay(0);
            adminClient.setChangeScreenCursor(false);
            adminClient.setLogin("Admin");
            adminClient.setPassword("");
            adminClient.execSQL("update tbRoleGUIObject set canView = 1 where guiObject_id in "
                                "(select id from tbGUIObject where objectType = 2 and name = 'Role')");
            // The next batch of the main connection finds the socket closed,
            // logs in again and reloads the rights.
            dm.JClient.closeSocket();
            dm.JClient.checkUpdate(30);
        } catch (const Error& e) {
            failure = e.message();
        }
        shownAfter = role->isVisible();
    });
    EXPECT_FALSE(timedOut);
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
        ParseCommandLine({"zx", "Admin", "", ServerProcess::host(), server.portText()}), hooks);
    EXPECT_FALSE(timedOut);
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
    const int rc = run({"ivanov", "123", ServerProcess::host(), server.portText()}, [](TdmMain&, TfmMain&) {});
    EXPECT_FALSE(timedOut);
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
    run({"Admin", "", ServerProcess::host(), server.portText()}, [&](TdmMain& dm, TfmMain&) {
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
            dm.JClient.checkUpdate(30);
        } catch (const Abort&) {
            aborted = true;
        } catch (const Error& e) {
            otherFailure = e.message();
        }
        press.stop();
        disconnected = !dm.JClient.isConnected();
        try {
            dm.JClient.checkUpdate(30);
            secondWorked = dm.JClient.isConnected();
        } catch (const Error& e) {
            otherFailure = e.message();
        }
    });
    EXPECT_FALSE(timedOut);
    EXPECT_TRUE(mainShown);
    EXPECT_TRUE(waitShown);
    EXPECT_TRUE(aborted);
    EXPECT_TRUE(disconnected);
    EXPECT_TRUE(secondWorked);
    EXPECT_EQ(otherFailure, QString());
    EXPECT_TRUE(prompt.questions().isEmpty());
}

} // namespace
