/*
 * Drives the login dialog from command line to finished session against an in-process fake server,
 * with a scripted prompt standing in for message boxes. The fixture redirects the data folder to a
 * temporary directory, so the ini file and the downloaded update land there. Tests build a dialog,
 * press OK or let its timer do so, then inspect the fields, the recorded questions, the ini and
 * what the server received. Access rights are served under a version number, which lets the
 * reconnect tests tell a changed set from an unchanged one. Server greetings, prompt answers,
 * language files and ini values have to be in place before the step that reads them.
 */
#include "app/dmMain.h"
#include "app/fmPassword.h"
#include "app/fmSoftwareUpdate.h"
#include "core/connection/AccessValidator.h"
#include "core/data/Field.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "core/text/Translate.h"
#include "core/text/Translator.h"
#include "framework/base/FmInterface.h"
#include "framework/base/FormRights.h"
#include "mainwindow/fmMain.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/FakeServer.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QKeyEvent>
#include <QProgressBar>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QSettings>
#include <QShortcut>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <ostream>

#include <mutex>

using namespace zx;
using namespace zx::test;

namespace {

// Processes events until pred holds; false when it did not within the bound.
bool spinUntil(const std::function<bool()>& pred, int realMs = 10000)
{
    QElapsedTimer t;
    t.start();
    // The condition is tested before the clock, so one that already holds returns true without
    // processing any events.
    while (!pred()) {
        if (t.elapsed() > realMs)
            return false;
        // Qt timers fire only while this thread processes events, so a plain sleep would never let
        // the dialog's timer run. The short sleep after it keeps the loop from taking a whole
        // core.
        QApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

// Builds the rights table from tuples of object type, name and canView. The other rights are 0 in
// each row and ids count up from 1, so {1, "Administration", 1} becomes id 1, canView 1, five
// zeros, the name, type 1.
FakeResultSet rightsResultSet(const std::vector<std::tuple<int, QString, int>>& rows)
{
    FakeResultSet rs;
    // The values pushed for a row below are positional and must keep this column order; adding a
    // column here means adding a value there.
    rs.columns = {{"id", 4, 0},         {"canView", 4, 0},      {"canInsert", 4, 0},
                  {"canEdit", 4, 0},    {"canDelete", 4, 0},    {"canMarkAsDeleted", 4, 0},
                  {"canDoActions", 4, 0}, {"name", 12, 100},    {"objectType", 4, 0}};
    int id = 1;
    for (const auto& [type, name, canView] : rows)
        rs.rows.push_back({TJValue(id++), TJValue(canView), TJValue(0), TJValue(0), TJValue(0), TJValue(0),
                           TJValue(0), TJValue(name), TJValue(type)});
    return rs;
}

// Shared environment of the login tests. Members are destroyed in reverse order of declaration, so
// the server goes before the rights state and the mutex its handler uses, and the prompt scope
// goes before the prompt it points to.
class Login : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        previousXdg = qgetenv("XDG_DATA_HOME");
        // Set before the data module and any dialog exist, so that the settings path they work
        // out, zx/zx.ini, lies under the temporary home and not in the real user's data folder.
        qputenv("XDG_DATA_HOME", home.path().toUtf8());
        translator.setLanguageFolder(languages.path());
        // The global is a bare pointer to a fixture member. TearDown clears it before the member
        // is destroyed, so later code cannot reach a dead translator.
        globalTranslator = &translator;
        SetApplicationTitle(QStringLiteral("Зорвикс"));
        translator.setApplicationTitle(QStringLiteral("Зорвикс"));
        dm = std::make_unique<TdmMain>();
        PrepareClient(dm->JClient, server);
        dm->JClient.setExecUi(nullptr);
        // Default rights for a test that sets none of its own: one visible object, served as
        // version 1.
        serveRights({{1, "Administration", 1}});
    }

    void TearDown() override
    {
        // The data module goes first, while the translator, the prompt and the server it may still
        // use are alive.
        dm.reset();
        globalTranslator = nullptr;
        SetApplicationTitle(QString());
        qputenv("XDG_DATA_HOME", previousXdg);
    }

    // Every batch: the data-versioned query (kind 64) gets the version of the
    // rows served and, unless the client holds that version, the rows;
    // anything else nothing. Every call is a new version of the rights.
    void serveRights(std::vector<std::tuple<int, QString, int>> rows)
    {
        // Rows and version change under one lock, so a batch answered at the same time sees either
        // the old pair or the new one. The lock is still held during setHandler, and the handler
        // takes the same non-recursive mutex, so it must not be run from inside that call.
        std::lock_guard lock(rightsMutex);
        rights = std::move(rows);
        ++rightsVersion;
        server.setHandler([this](FakeConnection& c, const FakeBatch& b) {
            FakeResponse r;
            for (const FakeRequest& q : b.requests) {
                FakeEntry e;
                if (q.kind == 64) {
                    std::lock_guard lock(rightsMutex);
                    const QString version = QString::number(rightsVersion);
                    e.results.push_back(TJValue(version));
                    // A first login sends an empty version, which differs from "1", so the rows
                    // follow and the counter goes up. A reconnect that sends "1" gets the version
                    // alone, which tells the client to keep its rows.
                    if (q.params.at(0).toString() != version) {
                        e.resultSets.push_back(rightsResultSet(rights));
                        ++rightsRowsSent;
                    }
                }
                r.entries.push_back(e);
            }
            c.respond(b, r);
        });
    }

    int rowsSent()
    {
        // The handler changes the counter under this mutex, so reading it needs the same lock.
        std::lock_guard lock(rightsMutex);
        return rightsRowsSent;
    }

    void writeEnglish()
    {
        // The file has to exist before a dialog is created, since the tests expect the language
        // list to be complete right after construction.
        QFile f(QDir(languages.path()).filePath(QStringLiteral("en.lng")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The literal is split because a hex escape takes as many hex digits as follow it: written
        // as one string, the E of "English" would be read as part of the last byte's escape.
        f.write("\xEF\xBB\xBF" "English\r\n");
        f.write(QStringLiteral("Логин\tLogin\r\nПараметры\tOptions\r\nПроверка пароля\tPassword check\r\n"
                                "Зорвикс\tZorvix\r\n").toUtf8());
    }

    TCommandLine line(const QStringList& args) const
    {
        // Puts a program name in front, as in a real argument list, so the tests write only the
        // arguments that follow it.
        return ParseCommandLine(QStringList{QStringLiteral("zx")} + args);
    }

    std::unique_ptr<TfmPassword> dialog(const QStringList& args)
    {
        auto d = std::make_unique<TfmPassword>(dm->JClient, line(args));
        // During the login the dialog acts as the main form, which the update timer closes to end
        // the program. This is a bare pointer and the caller owns the dialog, so it must stay
        // alive while the data module may still use it.
        dm->mainForm = d.get();
        return d;
    }

    QStringList shownTexts() const
    {
        // Collects the recorded question texts for failure messages, so a login that fails
        // unexpectedly reports what the user would have seen.
        QStringList texts;
        for (const auto& q : prompt.questions())
            texts.append(q.text);
        return texts;
    }

    QTemporaryDir home;
    QTemporaryDir languages;
    QByteArray previousXdg;
    TTranslator translator;
    TScriptedPrompt prompt;
    // Declared after prompt because it takes its address, and it puts the scripted prompt in place
    // for the whole life of the fixture.
    TPromptServiceScope promptScope{&prompt};
    std::mutex rightsMutex;
    std::vector<std::tuple<int, QString, int>> rights;
    // Raised before use, so the call in SetUp makes it 1 and a test's own serveRights makes it 2.
    int rightsVersion = 0;
    // Counts the replies that carried rows, not the rows in them.
    int rightsRowsSent = 0;
    FakeServer server;
    std::unique_ptr<TdmMain> dm;
};

// ---- Filling the fields ------------------------------------------------------

TEST_F(Login, ThreeArgumentsFillLoginHostAndPortWithoutConfirming)
{
    // Three arguments are read as login, host and port, with no password. That is why the password
    // stays empty and the confirming timer is not started.
    auto d = dialog({"ivanov", "srv", "7001"});
    EXPECT_EQ(d->edLogin->text(), "ivanov");
    EXPECT_EQ(d->edPassword->text(), "");
    EXPECT_EQ(d->edHost->text(), "srv");
    EXPECT_EQ(d->edPort->text(), "7001");
    EXPECT_FALSE(d->timer.isActive());
    EXPECT_TRUE(d->pnOptions->isHidden());
    EXPECT_EQ(d->btOptions->text(), "Параметры >>");
}

TEST_F(Login, FiveArgumentsWithTitleFillEverythingPrefixTheTitleAndConfirm)
{
    // The title switch does not count, which leaves four values: login, password, host and port.
    // An empty password still counts as given, so the timer is started and the title gets its
    // "[HQ]" prefix.
    auto d = dialog({"Admin", "", FakeServer::host(), server.portText(), "/TITLEHQ"});
    EXPECT_EQ(ApplicationTitle(), "[HQ] Зорвикс");
    EXPECT_EQ(d->lbAppCaption->text(), "[HQ] Зорвикс");
    EXPECT_TRUE(d->timer.isActive());
    // No test code presses OK here. The dialog's own timer does it, and only while events are
    // being processed.
    ASSERT_TRUE(spinUntil([&] { return d->result() == QDialog::Accepted; }));
    EXPECT_TRUE(prompt.questions().isEmpty()) << shownTexts().join('\n').toStdString();
    EXPECT_EQ(dm->JClient.login(), "Admin");
    EXPECT_EQ(server.logins().at(0).login, "Admin");
}

TEST_F(Login, FewerThanThreeArgumentsReadTheIniAndKeepTheOptionsOpenWithoutAPort)
{
    {
        // The inner block matters: QSettings writes its values out at the latest when destroyed,
        // so the file is complete before the dialog reads it.
        QSettings ini(home.filePath(QStringLiteral("zx/zx.ini")), QSettings::IniFormat);
        ini.setValue("Net/Login", "petrov");
        ini.setValue("Net/Host", "hq.example");
    }
    // One argument is below the three needed, so it is ignored and the login comes from the ini.
    // The ini has no port, so the options panel stays open for the user to fill it in.
    auto d = dialog({"only-one"});
    EXPECT_EQ(d->edLogin->text(), "petrov");
    EXPECT_EQ(d->edHost->text(), "hq.example");
    EXPECT_EQ(d->edPort->text(), "");
    EXPECT_FALSE(d->pnOptions->isHidden());
    EXPECT_EQ(d->btOptions->text(), "Параметры <<");
    d->btOptionsClick();
    EXPECT_EQ(d->btOptions->text(), "Параметры >>");
}

// ---- Field checks ------------------------------------------------------------

struct FieldCase {
    const char* name;
    QString login, host, port;
    QString message;
    friend void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }
};

// Login is a plain fixture, so the parameter interface is added beside it to combine the full
// setup with a table of cases.
class FieldCheck : public Login, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(FieldCheck, FailsBeforeAnythingIsSent)
{
    const FieldCase& c = GetParam();
    auto d = dialog({});
    d->edLogin->setText(c.login);
    d->edPassword->setText("  pw ");
    d->edHost->setText(c.host);
    d->edPort->setText(c.port);
    d->pressOk();
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().text, c.message);
    EXPECT_NE(d->result(), QDialog::Accepted);
    // Shows that the checks run before any connection is opened, not merely that the login failed.
    EXPECT_EQ(server.connectionCount(), 0);
    // The fields are trimmed in place.
    EXPECT_EQ(d->edPassword->text(), "pw");
    EXPECT_EQ(d->edLogin->text(), c.login.trimmed());
}

// Each case breaks one field and expects one message. "  " and " " are trimmed to nothing and
// count as missing. For the port, 0 and 65536 lie just outside the range 1 to 65535, while "abc"
// and "70.5" are not whole numbers.
INSTANTIATE_TEST_SUITE_P(
    Cases, FieldCheck,
    ::testing::Values(FieldCase{"noLogin", "  ", "srv", "7001", "Login not specified."},
                      FieldCase{"noHost", "Admin", "", "7001", "Host not specified."},
                      FieldCase{"noPort", "Admin", "srv", " ", "Port not specified."},
                      FieldCase{"portZero", "Admin", "srv", "0", "Incorrect port value."},
                      FieldCase{"portNegative", "Admin", "srv", "-5", "Incorrect port value."},
                      FieldCase{"portText", "Admin", "srv", "abc", "Incorrect port value."},
                      FieldCase{"portTooLarge", "Admin", "srv", "65536", "Incorrect port value."},
                      FieldCase{"portFraction", "Admin", "srv", "70.5", "Incorrect port value."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(Login, FourArgumentsWithTitleTakeTheTitleOutOfTheCount)
{
    // Counting the title would put "srv" into the password and the title into
    // the port; it is left out, so the line reads as three arguments.
    auto d = dialog({"Admin", FakeServer::host(), server.portText(), "/TITLEHQ"});
    EXPECT_EQ(d->edLogin->text(), "Admin");
    EXPECT_EQ(d->edHost->text(), FakeServer::host());
    EXPECT_EQ(d->edPort->text(), server.portText());
    EXPECT_FALSE(d->timer.isActive());
}

// ---- Keys --------------------------------------------------------------------

TEST_F(Login, ServiceShortcutFillsTheLocalAdministrator)
{
    auto d = dialog({"ivanov", "pw", "far.example", "1234"});
    // Four arguments start the confirming timer. It is stopped so that the only login attempt is
    // the one made by the shortcut.
    d->timer.stop();
    QShortcut* shortcut = nullptr;
    // The shortcut has no name to look up, so it is found among the dialog's children by its key
    // sequence.
    for (QShortcut* s : d->findChildren<QShortcut*>()) {
        if (s->key() == QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_H))
            shortcut = s;
    }
    ASSERT_NE(shortcut, nullptr);
    // Emitting the signal directly avoids the need for an active window, which real key delivery
    // to a shortcut depends on.
    emit shortcut->activated();
    // 127.0.0.1:7001 need not be listening: only the fields and the attempt
    // matter here; whatever failed is shown.
    EXPECT_EQ(d->edLogin->text(), "Admin");
    EXPECT_EQ(d->edHost->text(), "127.0.0.1");
    EXPECT_EQ(d->edPort->text(), "7001");
    // The client holding the same values shows that the shortcut went on to attempt a login and
    // did not just fill the fields. The password "pw" from the command line must be gone as well.
    EXPECT_EQ(dm->JClient.login(), "Admin");
    EXPECT_EQ(dm->JClient.host(), "127.0.0.1");
    EXPECT_EQ(dm->JClient.port(), "7001");
    EXPECT_EQ(dm->JClient.password(), "");
}

TEST_F(Login, EnterInAFieldPressesOkAndEscapeCancels)
{
    auto d = dialog({"Admin", FakeServer::host(), server.portText()});
    d->show();
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // sendEvent delivers the key before it returns, and the login runs inside that call, so the
    // result can be checked on the next line without spinning.
    QApplication::sendEvent(d->edPassword, &enter);
    EXPECT_EQ(d->result(), QDialog::Accepted);

    // A fresh dialog is needed because the first one has already been accepted; creating it also
    // makes it the new main form.
    auto other = dialog({"Admin", FakeServer::host(), server.portText()});
    other->show();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(other->edLogin, &escape);
    EXPECT_EQ(other->result(), QDialog::Rejected);
    EXPECT_FALSE(other->isVisible());
}

TEST_F(Login, PasswordGetsTheFocusWhenTheLoginIsFilled)
{
    auto d = dialog({"Admin", "srv", "7001"});
    d->show();
    QApplication::setActiveWindow(d.get());
    ASSERT_TRUE(spinUntil([&] { return d->isVisible(); }));
    // focusWidget gives the child that holds the focus within this window, so the check does not
    // depend on the desktop really activating the window.
    EXPECT_EQ(d->focusWidget(), d->edPassword);
}

// ---- Login against the server --------------------------------------------------

TEST_F(Login, SuccessWritesTheIniWithoutThePassword)
{
    auto d = dialog({"Admin", FakeServer::host(), server.portText()});
    d->edPassword->setText("Секрет-42");
    d->pressOk();
    ASSERT_EQ(d->result(), QDialog::Accepted) << shownTexts().join('\n').toStdString();
    const QString iniPath = home.filePath(QStringLiteral("zx/zx.ini"));
    EXPECT_EQ(d->iniPath(), iniPath);
    QSettings ini(iniPath, QSettings::IniFormat);
    EXPECT_EQ(ini.value("Net/Login").toString(), "Admin");
    EXPECT_EQ(ini.value("Net/Host").toString(), FakeServer::host());
    EXPECT_EQ(ini.value("Net/Port").toString(), server.portText());
    EXPECT_EQ(ini.value("Common/language_code").toString(), "ru");
    QFile raw(iniPath);
    ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
    // The file is read as raw bytes, because looking up known keys through QSettings would miss a
    // password stored under an unexpected name.
    const QByteArray bytes = raw.readAll();
    EXPECT_FALSE(bytes.contains(QStringLiteral("Секрет-42").toUtf8()));
    EXPECT_FALSE(bytes.toLower().contains("password"));
    // The server did receive the password, so its absence from the ini is not due to it never
    // having been read from the field.
    EXPECT_EQ(server.logins().at(0).password, "Секрет-42");
}

TEST_F(Login, WrongPasswordShowsTheServersRefusalAndClearsThePassword)
{
    FakeGreeting g;
    g.status = 1;
    g.refusal = QStringLiteral("Неверное имя пользователя или пароль");
    // The greeting is set before the dialog connects, since it decides the outcome of the
    // handshake. Here status 1 makes the server refuse with the given text.
    server.setGreeting(g);
    auto d = dialog({"Admin", FakeServer::host(), server.portText()});
    d->edPassword->setText("wrong");
    d->pressOk();
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().text, "Неверное имя пользователя или пароль");
    EXPECT_EQ(d->edPassword->text(), "");
    EXPECT_NE(d->result(), QDialog::Accepted);
    // The ini is written only after a successful login, so a refused first login must not leave a
    // file behind.
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("zx/zx.ini"))));
}

TEST_F(Login, RightsAreLoadedForTheUserAfterTheHandshake)
{
    auto d = dialog({"Admin", FakeServer::host(), server.portText()});
    d->pressOk();
    ASSERT_EQ(d->result(), QDialog::Accepted);
    ASSERT_TRUE(dm->tbAccess.active());
    EXPECT_EQ(dm->tbAccess.recordCount(), 1);
    EXPECT_EQ(dm->tbAccess.fieldByName("name")->asString(), "Administration");
    bool found = false;
    // Goes through what the server recorded, because the table contents alone would not show which
    // parameters the rights query was sent with.
    for (const FakeBatch& b : server.batches()) {
        for (const FakeRequest& q : b.requests) {
            if (q.kind != 64)
                continue;
            found = true;
            EXPECT_EQ(q.params.at(0).toString(), ""); // no version held yet
            EXPECT_TRUE(q.params.at(1).toString().contains("tbRoleGUIObject"));
            EXPECT_EQ(q.params.at(2).toInt(), 1);
            EXPECT_EQ(q.params.at(4).toInt(), 7); // the greeting's user id
        }
    }
    EXPECT_TRUE(found);
    // The lookup ignores the case of the name but not the object type: type 1 with a lower-case
    // name is found, type 2 with the exact name is not. rightValue takes no key and reads the row
    // located just before, so it has to come before the failing lookup.
    EXPECT_TRUE(dm->tbAccessRights.locateRight(1, "administration"));
    EXPECT_EQ(dm->tbAccessRights.rightValue("canView"), 1);
    EXPECT_FALSE(dm->tbAccessRights.locateRight(2, "Administration"));
}

TEST_F(Login, ChangedRightsReapplyTheMenusAndTheOpenFormsAfterTheNextReconnect)
{
    // Replaces the rows from SetUp, so this login gets version 2 with canView 0 and the menu
    // starts out hidden.
    serveRights({{1, "Administration", 0}});
    auto d = dialog({"ivanov", FakeServer::host(), server.portText()});
    d->pressOk();
    ASSERT_EQ(d->result(), QDialog::Accepted);

    TMainContext context;
    // The context points into the data module, so the main form sees reloaded rights without being
    // given a new context.
    context.client = &dm->JClient;
    context.tbAccess = &dm->tbAccess;
    context.rights = &dm->tbAccessRights;
    context.login = "ivanov";
    context.programFolder = home.path();
    TfmMain main(context);
    QMenu* admin = main.menuBar()->addMenu("Администрирование");
    // The object name ties the menu to its right: "mnAdministration" is governed by the row named
    // "Administration", as "fiAdministration" is for the form below.
    admin->menuAction()->setObjectName("mnAdministration");
    main.applyMenuRights();
    EXPECT_FALSE(admin->menuAction()->isVisible());
    // An open form registered with the rights checker.
    TFmInterface fi(&main, "fiAdministration");
    int updates = 0;
    TFormRights form(&fi, TRightsFormKind::Table, "TfmTable", [&] { ++updates; });
    form.registerForm();
    // Registering already applies the rights once, so the count starts at 1 and a reapply shows as
    // 2.
    ASSERT_EQ(updates, 1);

    // Changing the rights on the server has no effect on the client yet. The closed socket makes
    // the next request log in again, and that login sends version 2, is answered with version 3
    // and gets new rows.
    serveRights({{1, "Administration", 1}});
    dm->JClient.closeSocket();
    RunRequest(dm->JClient, 3);
    EXPECT_TRUE(admin->menuAction()->isVisible());
    EXPECT_EQ(updates, 2);
}

TEST_F(Login, UnchangedRightsVersionKeepsTheRowsAndLeavesTheMenusAlone)
{
    auto d = dialog({"ivanov", FakeServer::host(), server.portText()});
    d->pressOk();
    ASSERT_EQ(d->result(), QDialog::Accepted);
    // One reply with rows so far, from the first login. This is the baseline for the reconnects
    // below.
    ASSERT_EQ(rowsSent(), 1);

    TMainContext context;
    context.client = &dm->JClient;
    context.tbAccess = &dm->tbAccess;
    context.rights = &dm->tbAccessRights;
    context.login = "ivanov";
    context.programFolder = home.path();
    TfmMain main(context);
    QMenu* admin = main.menuBar()->addMenu("Администрирование");
    admin->menuAction()->setObjectName("mnAdministration");
    main.applyMenuRights();
    ASSERT_TRUE(admin->menuAction()->isVisible());
    // Marks whether the reconnect re-applies the menus.
    admin->menuAction()->setVisible(false);
    TFmInterface fi(&main, "fiAdministration");
    int updates = 0;
    TFormRights form(&fi, TRightsFormKind::Table, "TfmTable", [&] { ++updates; });
    form.registerForm();

    // The reconnect sends version "1", which is still current, so no rows come back. The client
    // must then keep its table and must not reapply the rights, or the menu hidden by hand would
    // reappear.
    dm->JClient.closeSocket();
    RunRequest(dm->JClient, 3);
    EXPECT_EQ(rowsSent(), 1);
    EXPECT_EQ(updates, 1);
    ASSERT_TRUE(dm->tbAccess.active());
    EXPECT_EQ(dm->tbAccess.recordCount(), 1);
    EXPECT_TRUE(dm->tbAccessRights.locateRight(1, "Administration"));
    EXPECT_EQ(dm->tbAccessRights.rightValue("canView"), 1);
    EXPECT_FALSE(admin->menuAction()->isVisible());
    bool askedWithVersion = false;
    for (const FakeBatch& b : server.batches())
        for (const FakeRequest& q : b.requests)
            askedWithVersion = askedWithVersion || (q.kind == 64 && q.params.at(0).toString() == "1");
    EXPECT_TRUE(askedWithVersion);

    // The same rows under a new version count as a change.
    serveRights({{1, "Administration", 1}});
    dm->JClient.closeSocket();
    RunRequest(dm->JClient, 3);
    // The server is now at version 2 while the client still holds "1", so rows are sent a second
    // time. The comparison is by version, not by content, so the menu and the form are refreshed
    // although the rows are equal.
    EXPECT_EQ(rowsSent(), 2);
    EXPECT_TRUE(admin->menuAction()->isVisible());
    EXPECT_EQ(updates, 2);
}

// ---- Program update ------------------------------------------------------------

TEST_F(Login, DeclinedUpdateLeavesTheDialogOpenWithThePasswordCleared)
{
    FakeGreeting g;
    g.status = 2;
    server.setGreeting(g);
    // The answer is queued before the dialog exists, because the question comes up inside the
    // login and is answered there.
    prompt.answer(idCancel);
    auto d = dialog({"Admin", "pw", FakeServer::host(), server.portText()});
    d->show();
    ASSERT_TRUE(spinUntil([&] { return !prompt.questions().isEmpty(); }));
    // The question is recorded before the password is cleared, so a second wait is needed. Its
    // result is not checked here because the assertion on the field below reports a timeout.
    spinUntil([&] { return d->edPassword->text().isEmpty(); });
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().kind, TPromptKind::OkCancel);
    EXPECT_EQ(prompt.lastQuestion().text, "Версия программы не соответствует версии сервера приложений.\r"
                                          "Будет установлена новая версия программы.");
    EXPECT_EQ(d->edPassword->text(), "");
    EXPECT_TRUE(d->isVisible());
    EXPECT_NE(d->result(), QDialog::Accepted);
    EXPECT_FALSE(dm->tmSoftwareUpdate.isActive());
    // The declined connection logs out.
    EXPECT_TRUE(server.waitFor([&] {
        for (const FakeBatch& b : server.batches())
            if (b.isLogout())
                return true;
        return false;
    }));
}

TEST_F(Login, AcceptedUpdateDownloadsStartsTheInstallerAndEndsTheLogin)
{
    FakeGreeting g;
    g.status = 2;
    server.setGreeting(g);
    prompt.answer(idOk);
    QString fetchedTo;
    QList<int> progress;
    // Replaces the real download with one that writes a small script and reports three steps. It
    // creates the folder itself, since opening a QFile for writing does not create missing
    // folders.
    dm->fetchUpdate = [&](const QString& target, const std::function<bool(int)>& onProgress) {
        fetchedTo = target;
        QDir().mkpath(QFileInfo(target).absolutePath());
        QFile f(target);
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\n");
        for (int p : {10, 60, 100}) {
            progress.append(p);
            onProgress(p);
        }
    };
    QStringList started;
    // Records the script instead of running it, and returns true to report that the installer was
    // started.
    dm->startInstaller = [&](const QString& script) {
        started.append(script);
        return true;
    };
    auto d = dialog({"Admin", FakeServer::host(), server.portText()});
    d->show();
    d->pressOk();
    const QString target = home.filePath(QStringLiteral("zx/Update/setup"));
    EXPECT_EQ(fetchedTo, target);
    EXPECT_EQ(progress, (QList<int>{10, 60, 100}));
    ASSERT_EQ(started, QStringList{home.filePath(QStringLiteral("zx/Update/setup.sh"))});
    // The fake download sets no permissions, so the execute bit must come from the code under
    // test.
    EXPECT_TRUE(QFileInfo(target).isExecutable());
    QFile script(started[0]);
    ASSERT_TRUE(script.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(script.readAll());
    EXPECT_TRUE(text.startsWith("#!/bin/sh\n"));
    // The path is in single quotes so that the shell takes it as one word even when the folder
    // name contains spaces.
    EXPECT_TRUE(text.contains("'" + target + "' /SILENT")) << text.toStdString();
    EXPECT_FALSE(text.contains("chcp"));
    // The only question is the update's; the silent abort shows nothing.
    EXPECT_EQ(prompt.questions().size(), 1);
    // The update timer closes the main form, which during the login is the
    // dialog: the program ends.
    ASSERT_TRUE(spinUntil([&] { return !d->isVisible(); }));
    EXPECT_EQ(d->result(), QDialog::Rejected);
}

TEST_F(Login, FailedDownloadRaisesItsTextAndWritesNoScript)
{
    FakeGreeting g;
    g.status = 2;
    server.setGreeting(g);
    prompt.answer(idOk);
    // Fails before writing anything, so the test covers the path where no file exists and no
    // installer script may be created.
    dm->fetchUpdate = [](const QString&, const std::function<bool(int)>&) {
        throw Error(QStringLiteral("Обновление отсутствует на сервере приложений."));
    };
    bool started = false;
    // The assignment yields true, so the flag is set and success reported in one expression.
    dm->startInstaller = [&](const QString&) { return started = true; };
    auto d = dialog({"Admin", FakeServer::host(), server.portText()});
    d->pressOk();
    // Two questions are expected: the offer to update, answered with OK, and then the error text
    // from the download.
    ASSERT_EQ(prompt.questions().size(), 2);
    EXPECT_EQ(prompt.lastQuestion().text, "Обновление отсутствует на сервере приложений.");
    EXPECT_FALSE(started);
    EXPECT_FALSE(QFile::exists(home.filePath(QStringLiteral("zx/Update/setup.sh"))));
    EXPECT_FALSE(dm->tmSoftwareUpdate.isActive());
    EXPECT_NE(d->result(), QDialog::Accepted);
}

TEST_F(Login, UpdateDialogCancelStopsTheDownload)
{
    // The lambda refers to the dialog inside its own initialiser. This works because it is only
    // called from exec, when the dialog is fully constructed.
    TfmSoftwareUpdate dialog(home.filePath("setup"), [&](const QString&, const std::function<bool(int)>& onProgress) {
        onProgress(5);
        dialog.btCancel()->click();
        // After the click the next progress call returns false, and the download is expected to
        // stop itself by throwing. That call still moves the bar, which is why it ends at 6 and
        // not at 5, and the step to 100 is never reached.
        if (!onProgress(6))
            throw Error(QStringLiteral("Операция отменена пользователем."));
        onProgress(100);
    });
    EXPECT_EQ(dialog.windowTitle(), "Загрузка обновления");
    EXPECT_EQ(dialog.btCancel()->text(), "Отмена");
    dialog.exec();
    EXPECT_EQ(dialog.errorText, "Операция отменена пользователем.");
    EXPECT_EQ(dialog.progressBar()->value(), 6);
}

// ---- Language --------------------------------------------------------------------

TEST_F(Login, IniLanguageWithoutFileFallsBackToEnglishAndTranslatesTheDialog)
{
    // With en.lng present the unknown code "de" has an English file to fall back to; the next test
    // shows the same ini without it.
    writeEnglish();
    {
        QSettings ini(home.filePath(QStringLiteral("zx/zx.ini")), QSettings::IniFormat);
        ini.setValue("Common/language_code", "de");
    }
    auto d = dialog({"Admin", "srv", "7001"});
    EXPECT_EQ(d->edLanguage->currentText(), "English");
    EXPECT_EQ(translator.languageCode(), "en");
    EXPECT_EQ(d->windowTitle(), "Password check");
    EXPECT_EQ(d->findChild<QLabel*>("lbLogin")->text(), "Login:");
    EXPECT_EQ(d->btOptions->text(), "Options >>");
    EXPECT_EQ(d->lbAppCaption->text(), "Zorvix");
    EXPECT_EQ(d->languages().names, (QStringList{"Russian", "English"}));

    // Changing the selection retranslates the open dialog at once. Russian needs no file, as its
    // texts are the keys of the language files.
    d->edLanguage->setCurrentIndex(d->edLanguage->findText("Russian"));
    EXPECT_EQ(translator.languageCode(), "ru");
    EXPECT_EQ(d->findChild<QLabel*>("lbLogin")->text(), "Логин:");
    EXPECT_EQ(d->btOptions->text(), "Параметры >>");
    EXPECT_EQ(d->lbAppCaption->text(), "Зорвикс");
    // The chosen language is saved even though the dialog is cancelled, so "ru" replaces the "de"
    // written at the start.
    d->reject();
    QSettings ini(home.filePath(QStringLiteral("zx/zx.ini")), QSettings::IniFormat);
    EXPECT_EQ(ini.value("Common/language_code").toString(), "ru");
}

TEST_F(Login, IniLanguageWithoutAnyFileFallsBackToRussian)
{
    {
        QSettings ini(home.filePath(QStringLiteral("zx/zx.ini")), QSettings::IniFormat);
        ini.setValue("Common/language_code", "de");
    }
    // The language folder is empty here, so Russian is the only entry and the fallback ends there,
    // whatever the ini says.
    auto d = dialog({});
    EXPECT_EQ(d->edLanguage->currentText(), "Russian");
    EXPECT_EQ(d->languages().codes, QStringList{"ru"});
}

} // namespace
