// Roles, rights and users on zx-server, through the main window's menu, the
// list forms and the cards: what an administrator grants is exactly what the
// user then sees.

#include "core/connection/AccessValidator.h"
#include "core/connection/JClient.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/fmTable.h"
#include "framework/forms/frTreeList.h"
#include "framework/grid/GridView.h"
#include "framework/grid/TreeListModel.h"
#include "framework/grid/TreeListView.h"
#include "mainwindow/MainMenu.h"
#include "mainwindow/PasswordHash.h"
#include "mainwindow/RoleInterfaces.h"
#include "mainwindow/UserInterfaces.h"
#include "mainwindow/fmChangePassword.h"
#include "mainwindow/fmMain.h"
#include "mainwindow/fmUserCardVmDialog.h"

#include "testsupport/ConnectionKit.h"
#include "mainwindow/tests/MainWindowSuite.h"
#include "testsupport/ServerSuite.h"
#include "testsupport/SuiteLabels.h"

#include <QHeaderView>
#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

// Takes role and user administration from the main window down to the database and back. Cards are
// opened from a list or by id, edited through their tables and saved with apply(); SQL on the
// admin connection or a login as the user concerned then shows what was stored. Cards and lists
// load while events are processed, so a test waits for them before it touches their pages. Rows
// made by one test stay on the server for the next, which is why several totals are compared with
// a query and not with a number. The scripted prompt and callbacks such as AskUserPassword answer
// in place of dialogs and have to be set beforehand.
ZX_SUITE_LABELS(RolesUsersEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// The union of a user's rights, as the data module loads it at login.
const char* kRightsSql =
    "select g.id, r.canView, r.canInsert, r.canEdit, r.canDelete, r.canMarkAsDeleted, r.canDoActions, "
    "g.name, g.objectType from (select Main.guiObject_id as id, "
    "case when sum(Main.canView) > 0 then 1 else 0 end as canView, "
    "case when sum(Main.canInsert) > 0 then 1 else 0 end as canInsert, "
    "case when sum(Main.canEdit) > 0 then 1 else 0 end as canEdit, "
    "case when sum(Main.canDelete) > 0 then 1 else 0 end as canDelete, "
    "case when sum(Main.canMarkAsDeleted) > 0 then 1 else 0 end as canMarkAsDeleted, "
    "case when sum(Main.canDoActions) > 0 then 1 else 0 end as canDoActions "
    "from tbRoleGUIObject Main inner join tbUserRole ur on ur.role_id = Main.role_id and ur.user_id = ? "
    "and ur.hasAccess = 1 group by Main.guiObject_id) r inner join tbGUIObject g on g.id = r.id";

void flushPendingDeletes()
{
    // Qt does not deliver deferred deletions in a plain processEvents() call, so they are sent
    // explicitly. Without this, forms closed by one step could still exist in the next.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
}

// Roles and users are written, so the suite has a server of its own.
class RolesUsersEndToEnd : public MainWindowSuite {
protected:

    // The columns of the first row come back as one text separated by blanks, "0 0" for two flags,
    // and "<no row>" when there is none. Converted with toInt() that last text gives 0, so an id
    // of 0 means not found.
    QString value(const QString& sql) { return FirstRowText(admin, sql); }
    void exec(const QString& sql) { RunSQL(admin, sql); }

    static TfmCard* loaded(TfmCard* card)
    {
        EXPECT_TRUE(card);
        // The card may be destroyed while the wait processes events. The guard then turns null,
        // which ends the wait at once and makes the function return null, so callers have to check
        // the result. After 20 seconds the failure is recorded but the card is still returned.
        QPointer<TfmCard> guard(card);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !guard || !guard->firstLoad; }, 20000));
        return guard;
    }
    // The list from its menu command, then a new record from the list.
    TfmCard* newCardFromList(TfmMain& main, const char* item, TFmInterface* list, TFmInterface* card)
    {
        main.mainMenu()->item(QLatin1String(item))->trigger();
        auto* table = lastForm<TfmTable>(list);
        EXPECT_TRUE(table);
        if (!table)
            return nullptr;
        // The list opens the card itself, so the card is picked up afterwards as the newest form
        // of its interface.
        table->newElementClick();
        return loaded(lastForm<TfmCard>(card));
    }
    static void setField(TDataSet& t, const char* name, const TJValue& v)
    {
        // A new record is already being edited, a stored one is not. The change stays in the card
        // until apply().
        if (!t.isEditing())
            t.edit();
        t.fieldByName(QLatin1String(name))->setValue(v);
    }
    // Sets a flag on the page row of the object.
    static void setPageFlag(TfmCard& card, const QString& page, const QString& key, int id, const char* flag, int v)
    {
        TJTable* t = card.getTableByPage(page);
        // A failed assertion leaves only this helper and the calling test runs on, hence the page
        // and id in the message.
        ASSERT_TRUE(t->locate(key, TJValue(id))) << page.toStdString() << " " << id;
        t->edit();
        t->fieldByName(QLatin1String(flag))->setAsInteger(v);
        // Posting is what runs the card's rules, such as copying menu access to the other page. It
        // does not store the rights; that happens when the card is applied.
        t->post();
    }
    int guiObjectId(int type, const QString& name)
    {
        // Names are compared without regard to case, and the type is part of the key: "User"
        // exists both as a command and as a form. An unknown object gives 0.
        return value(QStringLiteral("select id from tbGUIObject where objectType = %1 and lower(name) = lower('%2')")
                         .arg(type)
                         .arg(name))
            .toInt();
    }

};

QStringList visibleCommands(QMenu* menu)
{
    QStringList names;
    // Separators and actions whose name does not begin with "mn" are left out, so only the
    // program's own commands are compared.
    for (QAction* a : menu->actions())
        if (a->isVisible() && !a->isSeparator() && a->objectName().startsWith(QLatin1String("mn")))
            names << a->objectName();
    return names;
}

// Works in two halves: the administrator creates the role and the user, then a second main window
// is built with only the rights that user loads over a connection of his own.
TEST_F(RolesUsersEndToEnd, AGrantedSubmenuAndCommandAreExactlyWhatTheUserSees)
{
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    int roleId = 0;
    {
        TfmMain main(context);
        main.show();
        TRoleInterfaces& roles = *main.roleInterfaces();
        TfmCard* card = newCardFromList(main, "mnRole", roles.fiRole, roles.fiRoleCard);
        ASSERT_TRUE(card);
        // The load brought the registry up to date and listed every object.
        const int submenu = guiObjectId(gotSubmenu, QStringLiteral("Administration"));
        const int command = guiObjectId(gotMenuCommand, QStringLiteral("Role"));
        ASSERT_GT(submenu, 0);
        ASSERT_GT(command, 0);
        EXPECT_EQ(value(QStringLiteral("select caption from tbGUIObject where id = %1").arg(command)),
                  "Администрирование -> Роли");
        setField(card->table, "name", TJValue(QStringLiteral("Операторы")));
        setPageFlag(*card, TRoleInterfaces::pageMenu(), QStringLiteral("guiObject_id"), submenu, "canView", 1);
        setPageFlag(*card, TRoleInterfaces::pageMenu(), QStringLiteral("guiObject_id"), command, "canView", 1);
        // The menu access of the role list follows onto the forms page.
        TJTable* forms = card->getTableByPage(TRoleInterfaces::pageForms());
        ASSERT_TRUE(forms->locate(QStringLiteral("menu_id"), TJValue(command)));
        // The flag has crossed to this page by the post alone; nothing has been saved yet.
        EXPECT_EQ(forms->fieldByName(QStringLiteral("menu_canView"))->asInteger(), 1);
        // The list itself may be viewed too: a command whose list the user may
        // not view is not shown.
        const int list = guiObjectId(gotInterface, QStringLiteral("Role"));
        ASSERT_GT(list, 0);
        setPageFlag(*card, TRoleInterfaces::pageForms(), QStringLiteral("guiObject_id"), list, "canView", 1);
        ASSERT_TRUE(card->apply(true));
        roleId = card->table.fieldByName(QStringLiteral("id"))->asInteger();
        ASSERT_GT(roleId, 0);
        // The saved role holds a row for each registered object and not just for those ticked, so
        // refused rights are stored as well.
        EXPECT_EQ(value(QStringLiteral("select count(*) from tbRoleGUIObject where role_id = %1").arg(roleId)),
                  value(QStringLiteral("select count(*) from tbGUIObject")));
        // These are the submenu and the command ticked above; a new role starts with no other menu
        // access.
        EXPECT_EQ(value(QStringLiteral("select count(*) from tbRoleGUIObject r inner join tbGUIObject g on g.id = "
                                       "r.guiObject_id where r.role_id = %1 and r.canView = 1 and g.objectType in (1, 2)")
                            .arg(roleId)),
                  "2");
        // A new role starts with the cash-rest functions and the snack inventory granted.
        EXPECT_EQ(value(QStringLiteral("select count(*) from tbRoleGUIObject r inner join tbGUIObject g on g.id = "
                                       "r.guiObject_id where r.role_id = %1 and r.canView = 1 and g.objectType = 5")
                            .arg(roleId)),
                  "5");

        TUserInterfaces& users = *main.userInterfaces();
        TfmCard* user = newCardFromList(main, "mnUser", users.fiUser, users.fiUserCard);
        ASSERT_TRUE(user);
        // Every role is listed, unchecked.
        TJTable* userRoles = user->getTableByPage(TUserInterfaces::pageRoles());
        EXPECT_EQ(userRoles->recordCount(),
                  value(QStringLiteral("select count(*) from tbRole where isDeleted = 0")).toInt());
        setField(user->table, "name", TJValue(QStringLiteral("Петров")));
        setField(user->table, "login", TJValue(QStringLiteral("petrov")));
        // Grants the new role by its row on the roles page, which is keyed by role and not by
        // user.
        setPageFlag(*user, TUserInterfaces::pageRoles(), QStringLiteral("role_id"), roleId, "hasAccess", 1);
        int asked = 0;
        // Takes the place of the password dialog; returning true means that the user confirmed.
        main.AskUserPassword = [&](QString& password) {
            ++asked;
            password = QStringLiteral("Пароль1");
            return true;
        };
        ASSERT_TRUE(user->apply(true));
        EXPECT_EQ(asked, 1) << "saving a user without a password asks for one";
        // The database gets a hash made from login and password together, never the password
        // itself.
        EXPECT_EQ(value(QStringLiteral("select password from tbUser where login = 'petrov'")),
                  PasswordHash(QStringLiteral("petrov"), QStringLiteral("Пароль1")));
        EXPECT_EQ(admin.password(), QString()) << "another user's password leaves the main connection alone";
        EXPECT_TRUE(main.close());
    }
    // The administrator's window and its forms have to be gone before another window is opened for
    // a different user.
    flushPendingDeletes();

    TJClient petrov;
    ASSERT_TRUE(logIn(petrov, QStringLiteral("petrov"), QStringLiteral("Пароль1")));
    TJTable access;
    access.JClient = &petrov;
    access.SQL = {QString::fromUtf8(kRightsSql)};
    // Fills the single question mark of the rights query. Rights of several roles are merged there
    // by summing: 0 and 1 give 1, so one role that grants is enough.
    access.addParam(TJValue(petrov.getUserID()));
    access.selectFromDB(30);
    // A copy of the suite's context in which the connection, the identity and both rights tables
    // are replaced. Those tables are locals declared before the window, so they outlive it.
    TMainContext as = context;
    as.client = &petrov;
    as.login = QStringLiteral("petrov");
    as.userID = petrov.getUserID();
    as.tbAccess = &access;
    // The rights checker reads the same rows as the menu.
    TMemoryRightsTable rights;
    // The columns are type, name, view, insert, edit and delete, in this order.
    for (access.first(); !access.eof(); access.next())
        rights.addRow({access.fieldByName(QStringLiteral("objectType"))->asInteger(),
                       access.fieldByName(QStringLiteral("name"))->asString(),
                       access.fieldByName(QStringLiteral("canView"))->asInteger(),
                       access.fieldByName(QStringLiteral("canInsert"))->asInteger(),
                       access.fieldByName(QStringLiteral("canEdit"))->asInteger(),
                       access.fieldByName(QStringLiteral("canDelete"))->asInteger()});
    as.rights = &rights;
    TfmMain main(as);
    main.applyMenuRights();
    QStringList visibleTops;
    for (QAction* top : main.menuBar()->actions())
        if (top->isVisible())
            visibleTops << top->objectName();
    // The role grants one submenu only, Administration. File, Window and Help are shown without
    // any grant, while the other top menus disappear.
    EXPECT_EQ(visibleTops, (QStringList{"mnFile", "mnAdministration", "mnWindow", "mnHelp"}));
    // The users command lies in the same submenu but was not granted, so opening a submenu does
    // not open its commands.
    EXPECT_EQ(visibleCommands(main.mainMenu()->menu(QStringLiteral("mnAdministration"))), QStringList{"mnRole"});
    EXPECT_TRUE(main.close());
}

// A password typed before the login was edited is stored with the login saved.
TEST_F(RolesUsersEndToEnd, ThePasswordHashTakesTheLoginBeingSaved)
{
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    TfmMain main(context);
    main.show();
    TUserInterfaces& users = *main.userInterfaces();
    TfmCard* user = newCardFromList(main, "mnUser", users.fiUser, users.fiUserCard);
    ASSERT_TRUE(user);
    setField(user->table, "name", TJValue(QStringLiteral("Сидоров")));
    setField(user->table, "login", TJValue(QStringLiteral("sid")));
    main.AskUserPassword = [](QString& password) {
        password = QStringLiteral("Qw");
        return true;
    };
    // The password is given while the login is still "sid", and the login is changed only
    // afterwards. A hash made at this moment would no longer fit the saved login.
    users.fiUserCard->doActionClick(user, QString(), QStringLiteral("Установить пароль"));
    setField(user->table, "login", TJValue(QStringLiteral("Сидоров")));
    ASSERT_TRUE(user->apply(true));
    // The expected hash uses the login in small letters although it is stored with a capital, so
    // letter case in the login makes no difference to the hash.
    EXPECT_EQ(value(QStringLiteral("select password from tbUser where login = 'Сидоров'")),
              PasswordHash(QStringLiteral("сидоров"), QStringLiteral("Qw")));
    TJClient sid;
    // The login with the capitalised name shows that the server computes the same hash.
    EXPECT_NO_THROW(logIn(sid, QStringLiteral("Сидоров"), QStringLiteral("Qw")));
    EXPECT_TRUE(main.close());
}

TEST_F(RolesUsersEndToEnd, CancellingThePasswordAbandonsTheSaveAndAdminCannotBeLocked)
{
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    TfmMain main(context);
    main.show();
    TUserInterfaces& users = *main.userInterfaces();
    TfmCard* user = newCardFromList(main, "mnUser", users.fiUser, users.fiUserCard);
    ASSERT_TRUE(user);
    setField(user->table, "name", TJValue(QStringLiteral("Без пароля")));
    setField(user->table, "login", TJValue(QStringLiteral("nopass")));
    // Returning false stands for a cancelled password dialog.
    main.AskUserPassword = [](QString&) { return false; };
    // Cancelling is no error to report but has to stop the whole save, or a user without a
    // password would be stored.
    EXPECT_THROW(user->apply(true), Abort);
    EXPECT_TRUE(user->table.isEditing()) << "the card stays in edit";
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbUser where login = 'nopass'")), "0");

    const int adminId = value(QStringLiteral("select id from tbUser where login = 'Admin'")).toInt();
    // Opened directly by id, without going through the list. The first card stays open in edit
    // meanwhile.
    users.fiUserCard->open({}, QString::number(adminId), false);
    TfmCard* adminCard = loaded(lastForm<TfmCard>(users.fiUserCard));
    ASSERT_TRUE(adminCard);
    setField(adminCard->table, "isLocked", TJValue(1));
    try {
        adminCard->apply(true);
        // Without this line a save that went through would pass unnoticed, as the catch block
        // would simply not run.
        ADD_FAILURE() << "the stored admin was locked";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "Учетная запись \"Admin\" не может быть заблокирована.");
    }
    EXPECT_EQ(value(QStringLiteral("select isLocked from tbUser where id = %1").arg(adminId)), "0");
    // Both records still hold refused or unfinished edits. Cancelling them leaves only the page
    // rows as changes when the window closes, one question for each card.
    adminCard->table.cancel();
    user->table.cancel();
    // Both cards list every role and firm, which is a change: closing them
    // without saving.
    prompt.answer({idNo, idNo});
    EXPECT_TRUE(main.close());
}

// Whoever marks, deletes or locks the stored admin account locks everybody
// out of the administration: the server refuses such an account at login.
TEST_F(RolesUsersEndToEnd, TheStoredAdminIsNeitherMarkedNorDeletedNorLockedAndStillLogsIn)
{
    const QString deleted = QStringLiteral("Учетная запись \"Admin\" не может быть удалена.");
    const QString locked = QStringLiteral("Учетная запись \"Admin\" не может быть заблокирована.");
    const int adminId = value(QStringLiteral("select id from tbUser where login = 'Admin'")).toInt();
    ASSERT_GT(adminId, 0);
    // Reads both flags in one go; "0 0" means neither marked as deleted nor locked.
    const auto adminRow = [&] {
        return value(QStringLiteral("select isDeleted, isLocked from tbUser where id = %1").arg(adminId));
    };
    // Turns the outcome into a text that can be compared: the message of the error, or "accepted"
    // when nothing was thrown.
    const auto refused = [](const std::function<void()>& work) {
        try {
            work();
        } catch (const Error& e) {
            return e.message();
        }
        return QStringLiteral("accepted");
    };

    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    {
        TfmMain main(context);
        main.show();
        TUserInterfaces& users = *main.userInterfaces();

        // The card: the deletion mark, then the delete command.
        users.fiUserCard->open({}, QString::number(adminId), false);
        TfmCard* card = loaded(lastForm<TfmCard>(users.fiUserCard));
        ASSERT_TRUE(card);
        // The command only sets the mark in the card's record, so the refusal is expected at
        // apply() and not here.
        card->mnDeleteRestore->trigger();
        ASSERT_NE(card->table.fieldByName(QStringLiteral("isDeleted"))->asInteger(), 0);
        EXPECT_EQ(refused([&] { card->apply(true); }), deleted);
        EXPECT_EQ(adminRow(), "0 0");
        // Takes the mark back, so that the delete command starts from the record as stored.
        card->table.cancel();
        prompt.answer(idOk);
        // Run as a menu command, the deletion reports its refusal through the prompt. The list's
        // methods, called directly below, throw it instead.
        card->mnDelete->trigger();
        ASSERT_FALSE(prompt.questions().isEmpty());
        EXPECT_EQ(prompt.lastQuestion().text, deleted);
        EXPECT_EQ(adminRow(), "0 0");

        // The list: delete, mark and lock on the admin's row.
        main.mainMenu()->item(QStringLiteral("mnUser"))->trigger();
        auto* list = lastForm<TfmTable>(users.fiUser);
        ASSERT_TRUE(list);
        // The list fills while events are processed; before that there is no row to find.
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->table.active(); }, 20000));
        ASSERT_TRUE(list->table.locate(QStringLiteral("id"), TJValue(adminId)));
        prompt.answer(idOk);
        EXPECT_EQ(refused([&] { list->deleteClick(); }), deleted);
        // The search also puts the cursor back on the admin's row, which the next command works
        // on.
        ASSERT_TRUE(list->table.locate(QStringLiteral("id"), TJValue(adminId))) << "the row stays listed";
        prompt.answer(idOk);
        EXPECT_EQ(refused([&] { list->deleteRestoreClick(); }), deleted);
        ASSERT_TRUE(list->table.locate(QStringLiteral("id"), TJValue(adminId)));
        list->table.edit();
        list->table.fieldByName(QStringLiteral("isLocked"))->setAsInteger(1);
        // A flag edited in the grid is refused at the post. The row stays in edit, so it has to be
        // cancelled before the list is used again.
        EXPECT_EQ(refused([&] { list->table.post(); }), locked);
        list->table.cancel();
        EXPECT_EQ(adminRow(), "0 0");

        // Another user is deleted from the list as before.
        exec(QStringLiteral("insert into tbUser (name, login, password) values ('Временный', 'temp', '')"));
        // The row was inserted behind the list's back, so the list has to be read again.
        list->refreshClick();
        // The search inside the wait does two jobs: it tells when the refreshed rows have arrived
        // and leaves the cursor on the row to be deleted.
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->table.locate(QStringLiteral("login"), TJValue(QStringLiteral("temp"))); }, 20000));
        prompt.answer(idOk);
        EXPECT_EQ(refused([&] { list->deleteClick(); }), "accepted");
        // An unused user is removed outright and not just marked as deleted.
        EXPECT_EQ(value(QStringLiteral("select count(*) from tbUser where login = 'temp'")), "0");
        prompt.answer({idNo, idNo});
        EXPECT_TRUE(main.close());
    }
    flushPendingDeletes();
    TJClient again;
    EXPECT_TRUE(logIn(again));
}

// The password is stored salted with the login: a stored user's login edited
// in the list would lock that user out, so the list keeps it as the card does.
TEST_F(RolesUsersEndToEnd, AStoredUsersLoginIsNotChangedFromTheList)
{
    const QString name = value(QStringLiteral("select name from tbUser where login = 'ivanov'"));
    // Puts the name back however the test ends, also when an assertion leaves it early. It finds
    // the row by login, which this test requires to stay as it is.
    const auto restore = qScopeGuard(
        [&] { exec(QStringLiteral("update tbUser set name = '%1' where login = 'ivanov'").arg(name)); });
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    {
        TfmMain main(context);
        main.show();
        TUserInterfaces& users = *main.userInterfaces();
        main.mainMenu()->item(QLatin1String("mnUser"))->trigger();
        auto* list = lastForm<TfmTable>(users.fiUser);
        ASSERT_TRUE(list);
        ASSERT_TRUE(QTest::qWaitFor([&] { return list->table.active(); }, 20000));
        ASSERT_TRUE(list->table.locate(QStringLiteral("login"), TJValue(QStringLiteral("ivanov"))));
        list->table.edit();
        // Setting the field is allowed; the refusal comes when the row is posted.
        list->table.fieldByName(QStringLiteral("login"))->setAsString(QStringLiteral("ivanov2"));
        QString refusal;
        try {
            list->table.post();
        } catch (const Error& e) {
            refusal = e.message();
        }
        EXPECT_EQ(refusal, QStringLiteral("Логин пользователя нельзя изменить после сохранения."));
        // Leaves edit and drops "ivanov2", so that the edit of the name below starts from the
        // stored login and is not refused as well.
        list->table.cancel();
        // Other columns of the same row still save.
        list->table.edit();
        list->table.fieldByName(QStringLiteral("name"))->setAsString(QStringLiteral("Иванов И. П."));
        // A post in the list writes to the server straight away; there is no apply() as with a
        // card.
        list->table.post();
        prompt.answer({idNo, idNo});
        EXPECT_TRUE(main.close());
    }
    flushPendingDeletes();
    EXPECT_EQ(value(QStringLiteral("select login from tbUser where name = 'Иванов И. П.'")), "ivanov");
    TJClient ivanov;
    // The old password still works because neither the login nor the hash made from it has
    // changed.
    EXPECT_TRUE(logIn(ivanov, QStringLiteral("ivanov"), QStringLiteral("123")));
}

TEST_F(RolesUsersEndToEnd, ChangingOnesOwnPasswordKeepsTheSessionWorkingAfterAReconnect)
{
    TJClient ivanov;
    ASSERT_TRUE(logIn(ivanov, QStringLiteral("ivanov"), QStringLiteral("123")));
    TMainContext as = context;
    as.client = &ivanov;
    as.login = QStringLiteral("ivanov");
    as.userID = ivanov.getUserID();
    // One row is enough: view, insert, edit and delete on the user card, so that the user can open
    // and save his own card later in this test.
    TMemoryRightsTable own({{gotInterface, QStringLiteral("UserCard"), 1, 1, 1, 1}});
    as.rights = &own;
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    TfmMain main(as);
    main.show();
    bool answered = false;
    // The command opens a modal dialog and returns only when it closes, so the answer is queued
    // before the command is triggered.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TfmChangePassword*>(QApplication::activeModalWidget());
        if (!dialog) {
            // Used when the dialog is not the active modal window: any visible password dialog
            // among the top-level windows is taken instead.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = qobject_cast<TfmChangePassword*>(w); d && d->isVisible())
                    dialog = d;
        }
        if (!dialog)
            return;
        answered = true;
        dialog->edOldPassword()->setText(QStringLiteral("123"));
        dialog->ed1()->setText(QStringLiteral("Новый1"));
        dialog->ed2()->setText(QStringLiteral("Новый1"));
        // Closes the dialog as confirmed, after which trigger() returns.
        dialog->accept();
    });
    main.mainMenu()->item(QStringLiteral("mnChangePassword"))->trigger();
    ASSERT_TRUE(answered);
    EXPECT_EQ(ivanov.password(), "Новый1");
    // The client reconnects with the password it remembers. Had it kept "123", the server would
    // refuse it from now on, so the query after connect() shows that the session goes on.
    ivanov.disconnect();
    ivanov.connect(30);
    TJTable t;
    t.JClient = &ivanov;
    t.SQL = {QStringLiteral("select login from tbUser where id = %1").arg(ivanov.getUserID())};
    EXPECT_NO_THROW(t.selectFromDB(30));
    EXPECT_EQ(t.fieldByName(QStringLiteral("login"))->asString(), "ivanov");

    // The same through one's own user card: the connection follows at the save.
    TUserInterfaces& users = *main.userInterfaces();
    // The second way to change one's own password; the id tells the card that this is the user of
    // the running session.
    users.fiUserCard->open({}, QString::number(ivanov.getUserID()), false);
    TfmCard* card = loaded(lastForm<TfmCard>(users.fiUserCard));
    ASSERT_TRUE(card);
    main.AskUserPassword = [](QString& password) {
        password = QStringLiteral("Третий3");
        return true;
    };
    users.fiUserCard->doActionClick(card, QString(), QStringLiteral("Установить пароль"));
    ASSERT_TRUE(card->apply(true));
    // Compare the first test, where saving another user's password left the connection's password
    // alone.
    EXPECT_EQ(ivanov.password(), "Третий3");
    ivanov.disconnect();
    EXPECT_NO_THROW(ivanov.connect(30));
    EXPECT_TRUE(main.close());
}

// Prepares a database that a newer program has already used, then lets this program's role card
// load over it.
TEST_F(RolesUsersEndToEnd, TheRoleCardKeepsRegistryRowsThisProgramDoesNotKnow)
{
    exec(QStringLiteral("insert into tbGUIObject (objectType, name, caption) values (2, 'FutureCommand', "
                        "'Будущее -> Команда')"));
    exec(QStringLiteral("insert into tbRole (name) values ('Будущая роль')"));
    const int future = guiObjectId(gotMenuCommand, QStringLiteral("FutureCommand"));
    const int roleId = value(QStringLiteral("select id from tbRole where name = 'Будущая роль'")).toInt();
    // The role gets this single row, so the card has to add the rows for all other objects when it
    // loads.
    exec(QStringLiteral("insert into tbRoleGUIObject (role_id, guiObject_id, canView) values (%1, %2, 1)")
             .arg(roleId)
             .arg(future));
    // A stale caption of a known command is corrected.
    exec(QStringLiteral("update or insert into tbGUIObject (objectType, name, caption) values (2, 'User', 'Старое') "
                        "matching (objectType, name)"));

    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    TfmMain main(context);
    main.show();
    TRoleInterfaces& roles = *main.roleInterfaces();
    roles.fiRoleCard->open({}, QString::number(roleId), false);
    TfmCard* card = loaded(lastForm<TfmCard>(roles.fiRoleCard));
    ASSERT_TRUE(card);
    // Bringing the registry up to date must not remove or rename an object this program does not
    // know.
    EXPECT_EQ(value(QStringLiteral("select name, caption from tbGUIObject where id = %1").arg(future)),
              "FutureCommand Будущее -> Команда");
    // The right given for the unknown command is still there after the load has saved the role.
    EXPECT_EQ(value(QStringLiteral("select canView from tbRoleGUIObject where role_id = %1 and guiObject_id = %2")
                        .arg(roleId)
                        .arg(future)),
              "1");
    // One row for the name shows that the old entry was corrected in place and not registered a
    // second time.
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbGUIObject where objectType = 2 and name = 'User'")), "1");
    EXPECT_EQ(value(QStringLiteral("select caption from tbGUIObject where objectType = 2 and name = 'User'")),
              "Администрирование -> Пользователи");
    // A card stands under the list that opens it; the icon tells list from card.
    EXPECT_EQ(value(QStringLiteral("select p.name, c.iconID as cardIcon, p.iconID as listIcon from tbGUIObject c inner join tbGUIObject p on "
                                   "p.id = c.parent_id where c.objectType = 3 and c.name = 'RoleCard'")),
              "Role 2 1");
    // The stored role was completed and saved on the spot.
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbRoleGUIObject where role_id = %1").arg(roleId)),
              value(QStringLiteral("select count(*) from tbGUIObject")));
    // The rows added by the load are already stored and do not count as the user's changes, so the
    // window closes without a question.
    EXPECT_FALSE(card->hasChanges());
    EXPECT_TRUE(main.close());
}

// Objects a newer program registered keep their rights in every role but are
// not listed by this one; cards hang under their lists; a form without a menu
// command shows no menu check box.
TEST_F(RolesUsersEndToEnd, TheRightsPagesShowOnlyThisProgramsObjectsAsATree)
{
    struct Future {
        int type;
        const char* name;
        QString page;
    };
    // One unknown object for each kind, together with the page on which it would appear if it were
    // listed.
    const Future future[] = {{gotMenuCommand, "NewerCommand", TRoleInterfaces::pageMenu()},
                             {gotInterface, "NewerForm", TRoleInterfaces::pageForms()},
                             {gotAction, "NEWER_ACTION", TRoleInterfaces::pageActions()},
                             {gotMobileFunction, "NEWER_FUNCTION", TRoleInterfaces::pageMobile()}};
    exec(QStringLiteral("insert into tbRole (name) values ('Роль с будущим')"));
    const int roleId = value(QStringLiteral("select id from tbRole where name = 'Роль с будущим'")).toInt();
    for (const Future& f : future) {
        exec(QStringLiteral("insert into tbGUIObject (objectType, name, caption) values (%1, '%2', 'Будущее')")
                 .arg(f.type)
                 .arg(QLatin1String(f.name)));
        // The right is set to 1 so that a loss can be seen: a row dropped and created again would
        // not have it.
        exec(QStringLiteral("insert into tbRoleGUIObject (role_id, guiObject_id, canView) values (%1, %2, 1)")
                 .arg(roleId)
                 .arg(guiObjectId(f.type, QLatin1String(f.name))));
    }

    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    TfmMain main(context);
    main.show();
    TRoleInterfaces& roles = *main.roleInterfaces();
    roles.fiRoleCard->open({}, QString::number(roleId), false);
    TfmCard* card = loaded(lastForm<TfmCard>(roles.fiRoleCard));
    ASSERT_TRUE(card);
    for (const Future& f : future) {
        SCOPED_TRACE(f.name);
        TJTable* page = card->getTableByPage(f.page);
        ASSERT_TRUE(page);
        // Not listed on the page, although the registry and the role both have a row for it.
        EXPECT_FALSE(page->locate(QStringLiteral("guiObject_id"), TJValue(guiObjectId(f.type, QLatin1String(f.name)))));
        EXPECT_GT(page->recordCount(), 0) << "the program's own objects are listed";
    }
    // Clearing every item of the page leaves the hidden rows as they were.
    roles.fiRoleCard->doActionClick(card, TRoleInterfaces::pageMenu(), QStringLiteral("Снять выбор со всех пунктов"));
    // Saving must write the listed rows only. Removing and rewriting all rows of the role would
    // lose the hidden ones.
    ASSERT_TRUE(card->apply(true));
    for (const Future& f : future)
        EXPECT_EQ(value(QStringLiteral("select canView from tbRoleGUIObject where role_id = %1 and guiObject_id = %2")
                            .arg(roleId)
                            .arg(guiObjectId(f.type, QLatin1String(f.name)))),
                  "1")
            << f.name;
    // The one that remains is "NewerCommand" with the right stored above; every listed command
    // went to 0.
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbRoleGUIObject r inner join tbGUIObject g on g.id = "
                                   "r.guiObject_id where r.role_id = %1 and g.objectType = 2 and r.canView = 1")
                        .arg(roleId)),
              "1")
        << "the listed commands were cleared";
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbRoleGUIObject where role_id = %1").arg(roleId)),
              value(QStringLiteral("select count(*) from tbGUIObject")));

    // The forms page: the role card under the role list, which has the menu
    // command "Роли"; the card has none.
    TfrTreeList* frame = nullptr;
    // The card can hold several tree frames, so the right one is recognised by its table being the
    // very object used by the forms page.
    for (TfrTreeList* f : card->findChildren<TfrTreeList*>())
        if (&f->table == card->getTableByPage(TRoleInterfaces::pageForms()))
            frame = f;
    ASSERT_TRUE(frame);
    TTreeListView* tree = frame->treeList;
    TJTable& forms = frame->table;
    const int menuColumn = tree->columnOf(QStringLiteral("menu_canView"));
    ASSERT_GE(menuColumn, 0);
    // Leads from an object's name to its place in the tree: find the record, turn its number,
    // which starts at 1, into a source row starting at 0, then map that to the tree. A name that
    // is not listed gives an invalid index.
    const auto viewIndex = [&](const QString& name) {
        if (!forms.locate(QStringLiteral("guiObject_id"), TJValue(guiObjectId(gotInterface, name))))
            return QModelIndex();
        TTreeListModel* model = tree->treeModel();
        return model->mapFromSource(model->sourceModel()->index(forms.recNo() - 1, menuColumn));
    };
    const QModelIndex list = viewIndex(QStringLiteral("Role"));
    const QModelIndex roleCard = viewIndex(QStringLiteral("RoleCard"));
    ASSERT_TRUE(list.isValid());
    ASSERT_TRUE(roleCard.isValid());
    // A parent index lies in column 0 while the list's index lies in the menu column, so comparing
    // the two directly would fail. Row and internal id together identify the node.
    EXPECT_EQ(roleCard.parent().row(), list.row());
    EXPECT_EQ(roleCard.parent().internalId(), list.internalId());
    // In Qt models the children hang on column 0, hence the step to that sibling.
    EXPECT_TRUE(tree->treeModel()->hasChildren(list.siblingAtColumn(0)));
    // The leftmost pane with columns draws the tree.
    QTreeView* treePane = nullptr;
    // The left pane is tried first, and a pane without columns is passed over. The first match is
    // kept because the condition starts with treePane still being null.
    for (TGridPaneSide side : {TGridPaneSide::Left, TGridPaneSide::Center})
        if (auto* pane = qobject_cast<QTreeView*>(tree->pane(side)); !treePane && pane && !tree->paneColumns(side).isEmpty())
            treePane = pane;
    ASSERT_TRUE(treePane);
    EXPECT_TRUE(treePane->rootIsDecorated()) << "the lists show their expanders";
    EXPECT_GT(treePane->indentation(), 0);
    // The tree is drawn in the first column shown, so a card stands indented
    // under its list there.
    const int nameColumn = tree->columnOf(QStringLiteral("guiObject"));
    ASSERT_GE(nameColumn, 0);
    // A negative tree position means that Qt draws the tree in whichever column is shown first, so
    // that case is resolved through the header before comparing.
    EXPECT_EQ(treePane->header()->visualIndex(treePane->treePosition() < 0 ? treePane->header()->logicalIndex(0)
                                                                           : treePane->treePosition()),
              treePane->header()->visualIndex(nameColumn));
    // Needed before measuring: an item under a collapsed parent has an empty rectangle, and the
    // comparison of left edges would say nothing.
    treePane->expand(list.siblingAtColumn(0));
    EXPECT_GT(treePane->visualRect(roleCard.siblingAtColumn(nameColumn)).left(),
              treePane->visualRect(list.siblingAtColumn(nameColumn)).left());
    EXPECT_TRUE(tree->cellDrawArgs(list).checkBox);
    EXPECT_FALSE(tree->cellDrawArgs(roleCard).checkBox);
    EXPECT_TRUE(main.close());
}

// Each case opens the card of a role stored the old way and reads what the load has made of its
// rights.
TEST_F(RolesUsersEndToEnd, ARoleKeepsItsRetiredCashRestRightInTheFourNewFunctions)
{
    // Registers the old function as an earlier program would have left it. It has to exist before
    // the card loads, as its id is needed for the rights rows below.
    exec(QStringLiteral("update or insert into tbGUIObject (objectType, name, caption) values (5, 'VM_CASH_REST', "
                        "'Отображение остатков') matching (objectType, name)"));
    const int retired = guiObjectId(gotMobileFunction, QStringLiteral("VM_CASH_REST"));
    struct Case {
        const char* role;
        int retiredRight; // -1: no row for it
        const char* expected;
    };
    // A stored right is carried over as it is, 1 to 1 and 0 to 0. A role with no row for the old
    // function gets the new functions granted, like a new role.
    const Case cases[] = {{"Инкассатор", 1, "1"}, {"Техник", 0, "0"}, {"Новичок", -1, "1"}};
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    TfmMain main(context);
    main.show();
    TRoleInterfaces& roles = *main.roleInterfaces();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        exec(QStringLiteral("insert into tbRole (name) values ('%1')").arg(QString::fromUtf8(c.role)));
        const int roleId =
            value(QStringLiteral("select id from tbRole where name = '%1'").arg(QString::fromUtf8(c.role))).toInt();
        // The value -1 writes no row at all, which differs from a stored 0: the first leads to the
        // default, the second to a refusal.
        if (c.retiredRight >= 0)
            exec(QStringLiteral("insert into tbRoleGUIObject (role_id, guiObject_id, canView) values (%1, %2, %3)")
                     .arg(roleId)
                     .arg(retired)
                     .arg(c.retiredRight));
        roles.fiRoleCard->open({}, QString::number(roleId), false);
        TfmCard* card = loaded(lastForm<TfmCard>(roles.fiRoleCard));
        ASSERT_TRUE(card);
        // Only the role number is filled in here; the second place stays open and takes a function
        // name in each check below.
        const QString rights =
            QStringLiteral("select r.canView from tbRoleGUIObject r inner join tbGUIObject g on g.id = r.guiObject_id "
                           "where r.role_id = %1 and g.objectType = 5 and g.name = '%2'")
                .arg(roleId);
        for (const char* f : {"CASH_REST_STACKER", "CASH_REST_CHANGEGIVER", "CASH_REST_SAFE", "CASH_REST_RECYCLER"})
            EXPECT_EQ(value(rights.arg(QLatin1String(f))), c.expected) << f;
        // These two do not depend on the old right: the snack inventory is granted and price
        // editing refused in all three cases.
        EXPECT_EQ(value(rights.arg(QStringLiteral("SNACK_INVENTORY"))), "1");
        EXPECT_EQ(value(rights.arg(QStringLiteral("PRICE_EDITING"))), "0");
        // Once converted, the old function has no rights row left for the role, so it cannot be
        // taken over a second time.
        EXPECT_EQ(value(rights.arg(QStringLiteral("VM_CASH_REST"))), "<no row>");
        // The card is closed and really deleted in each round, so that lastForm() finds the next
        // role's card and not this one.
        card->close();
        flushPendingDeletes();
    }
    EXPECT_TRUE(main.close());
}

TEST_F(RolesUsersEndToEnd, MachinesAreAddedOnceAndTheListClears)
{
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    TfmMain main(context);
    main.show();
    TUserInterfaces& users = *main.userInterfaces();
    const int ivanov = value(QStringLiteral("select id from tbUser where login = 'ivanov'")).toInt();
    users.fiUserCard->open({}, QString::number(ivanov), false);
    TfmCard* card = loaded(lastForm<TfmCard>(users.fiUserCard));
    ASSERT_TRUE(card);
    const QString vm = value(QStringLiteral("select first 1 id from tbVM where isDeleted = 0 order by id"));
    // The test needs a machine in the demo data; without one, the text for no row would be taken
    // as an id below.
    ASSERT_NE(vm, "<no row>");
    const QList<TCheckedVm> chosen = {{vm.toLongLong(), QStringLiteral("ТА"), QStringLiteral("Холл"),
                                       QStringLiteral("Точка")}};
    // Stands in for the machine dialog and hands back the same choice each time it is called.
    users.ChooseMachines = [&](QWidget*) { return chosen; };
    users.fiUserCard->doActionClick(card, TUserInterfaces::pageVms(), QStringLiteral("Добавить ТА..."));
    // The same machine is chosen a second time on purpose; the page must still show it once.
    users.fiUserCard->doActionClick(card, TUserInterfaces::pageVms(), QStringLiteral("Добавить ТА..."));
    TJTable* vms = card->getTableByPage(TUserInterfaces::pageVms());
    EXPECT_EQ(vms->recordCount(), 1);
    ASSERT_TRUE(card->apply(true));
    // The page held one row when it was saved, and the stored link names the chosen machine.
    EXPECT_EQ(value(QStringLiteral("select vm_id from tbUserVm where user_id = %1").arg(ivanov)), vm);

    // Clearing the list asks first, so the consent is queued before the command.
    prompt.answer(idOk);
    users.fiUserCard->doActionClick(card, TUserInterfaces::pageVms(), QStringLiteral("Очистить список ТА"));
    EXPECT_EQ(vms->recordCount(), 0);
    ASSERT_TRUE(card->apply(true));
    // The links disappear from the page at once but from the database only with the save, so both
    // are checked.
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbUserVm where user_id = %1").arg(ivanov)), "0");
    EXPECT_TRUE(main.close());
}

// The role card's own rules over its pages: the two menu-access columns stay
// in step, full access sets and follows the four flags, and the page-wide
// commands reach every row.
TEST_F(RolesUsersEndToEnd, TheRightsPagesKeepMenuAccessAndFullAccessInStep)
{
    exec(QStringLiteral("insert into tbRole (name) values ('Правила')"));
    const int roleId = value(QStringLiteral("select id from tbRole where name = 'Правила'")).toInt();
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    TfmMain main(context);
    main.show();
    TRoleInterfaces& roles = *main.roleInterfaces();
    roles.fiRoleCard->open({}, QString::number(roleId), false);
    TfmCard* card = loaded(lastForm<TfmCard>(roles.fiRoleCard));
    ASSERT_TRUE(card);
    // Both pointers share their cursors with the card. Commands and rules may move them, which is
    // why a row is located again before its fields are read.
    TJTable* menu = card->getTableByPage(TRoleInterfaces::pageMenu());
    TJTable* forms = card->getTableByPage(TRoleInterfaces::pageForms());
    const int userCommand = guiObjectId(gotMenuCommand, QStringLiteral("User"));
    const int userForm = guiObjectId(gotInterface, QStringLiteral("User"));
    const int userCardForm = guiObjectId(gotInterface, QStringLiteral("UserCard"));
    ASSERT_GT(userCommand, 0);

    // Ticking the menu access on the forms page ticks the menu page's row.
    setPageFlag(*card, TRoleInterfaces::pageForms(), QStringLiteral("guiObject_id"), userForm, "menu_canView", 1);
    // The two rows have different ids: the form's row on one page is linked to its command's row
    // on the other.
    ASSERT_TRUE(menu->locate(QStringLiteral("guiObject_id"), TJValue(userCommand)));
    EXPECT_EQ(menu->fieldByName(QStringLiteral("canView"))->asInteger(), 1);
    // A visible command whose form may not be opened is drawn light red.
    {
        auto* tree = qobject_cast<TfrTreeList*>(card->findFrameByPage(TRoleInterfaces::pageForms()));
        ASSERT_TRUE(tree);
        // The drawing rule is called without painting. The node selects the row, and the colour
        // goes in as white and comes back changed or unchanged.
        TFmGridDrawArgs draw;
        draw.fm = card;
        draw.table = forms;
        draw.grid = tree->treeList;
        draw.node = tree->treeList->indexOfKey(TJValue(userForm));
        draw.color = Qt::white;
        roles.fiRoleCard->doGridDrawCell(draw);
        // At this point the command is visible, but canView of the form is still 0; that
        // contradiction is what the colour marks.
        EXPECT_EQ(draw.color, QColor(255, 170, 170));
        draw.node = tree->treeList->indexOfKey(TJValue(userCardForm));
        draw.color = Qt::white;
        roles.fiRoleCard->doGridDrawCell(draw);
        // The user card has no menu command, so nothing contradicts its missing right and the
        // white stays.
        EXPECT_EQ(draw.color, QColor(Qt::white));
    }
    // And back: clearing it on the menu page clears the forms page's column.
    setPageFlag(*card, TRoleInterfaces::pageMenu(), QStringLiteral("guiObject_id"), userCommand, "canView", 0);
    ASSERT_TRUE(forms->locate(QStringLiteral("guiObject_id"), TJValue(userForm)));
    EXPECT_EQ(forms->fieldByName(QStringLiteral("menu_canView"))->asInteger(), 0);

    // The forms tree: a card under the list that opens it.
    auto* tree = qobject_cast<TfrTreeList*>(card->findFrameByPage(TRoleInterfaces::pageForms()));
    ASSERT_TRUE(tree);
    const QModelIndex cardNode = tree->treeList->indexOfKey(TJValue(userCardForm));
    ASSERT_TRUE(cardNode.isValid());
    // The key of a node is its object id, so the parent is checked by id and not by its position
    // in the tree.
    EXPECT_EQ(tree->treeList->keyOf(cardNode.parent()).toInt(), userForm);

    // A card has no menu command: its menu access cannot be ticked.
    ASSERT_TRUE(forms->locate(QStringLiteral("guiObject_id"), TJValue(userCardForm)));
    // The answer depends on the row the cursor stands on, so the same column is refused here and
    // allowed on the list's row below.
    EXPECT_FALSE(roles.fiRoleCard->doTableEditing(card, forms, QStringLiteral("menu_canView"), true));
    ASSERT_TRUE(forms->locate(QStringLiteral("guiObject_id"), TJValue(userForm)));
    EXPECT_TRUE(roles.fiRoleCard->doTableEditing(card, forms, QStringLiteral("menu_canView"), true));
    // The object's name is not a right and cannot be edited, even on a row whose check boxes can.
    EXPECT_FALSE(roles.fiRoleCard->doTableEditing(card, forms, QStringLiteral("guiObject"), true));

    // Full access sets the four flags; clearing one clears it at the post.
    setPageFlag(*card, TRoleInterfaces::pageForms(), QStringLiteral("guiObject_id"), userForm, "fullAccess", 1);
    // The post leaves the cursor on the row, so the fields set by the rule can be read at once.
    for (const char* flag : {"canView", "canInsert", "canEdit", "canDelete", "fullAccess"})
        EXPECT_EQ(forms->fieldByName(QLatin1String(flag))->asInteger(), 1) << flag;
    setPageFlag(*card, TRoleInterfaces::pageForms(), QStringLiteral("guiObject_id"), userForm, "canDelete", 0);
    // The other three flags are still 1, so full access means all four and not just any of them.
    EXPECT_EQ(forms->fieldByName(QStringLiteral("fullAccess"))->asInteger(), 0);

    // The current row's flags go to every row.
    setPageFlag(*card, TRoleInterfaces::pageForms(), QStringLiteral("guiObject_id"), userForm, "canDelete", 1);
    // With canDelete set again, all four flags of the current row are 1 and full access has
    // followed. That row is now the pattern for the others; had it been left without canDelete,
    // the sum below would be 0.
    roles.fiRoleCard->doActionClick(card, TRoleInterfaces::pageForms(),
                                    QStringLiteral("Применить параметры текущей строки ко всем строкам"));
    // The command has to visit all rows and return to the one it started from.
    EXPECT_EQ(forms->fieldByName(QStringLiteral("guiObject_id"))->asInteger(), userForm) << "focus kept";
    // Each flag is 0 or 1, so the sum equals the number of rows only if every row has it.
    int full = 0;
    for (forms->first(); !forms->eof(); forms->next())
        full += forms->fieldByName(QStringLiteral("fullAccess"))->asInteger();
    EXPECT_EQ(full, forms->recordCount());

    // Select all on the menu page, in any case of the caption.
    roles.fiRoleCard->doActionClick(card, TRoleInterfaces::pageMenu(), QStringLiteral("ВЫБРАТЬ ВСЕ ПУНКТЫ"));
    int granted = 0;
    for (menu->first(); !menu->eof(); menu->next())
        granted += menu->fieldByName(QStringLiteral("canView"))->asInteger();
    // The same sum over the menu page: one command left out would make it smaller than the row
    // count.
    EXPECT_EQ(granted, menu->recordCount());
    ASSERT_TRUE(forms->locate(QStringLiteral("guiObject_id"), TJValue(userForm)));
    // The page-wide command goes through the same link as a single tick, so the forms page follows
    // without being touched.
    EXPECT_EQ(forms->fieldByName(QStringLiteral("menu_canView"))->asInteger(), 1);

    // Every listed item is stored granted (commands of a newer program that
    // other tests of the suite registered are not listed, so not granted).
    QStringList listed;
    // The ids are collected before the save and joined with commas for the query, which keeps
    // hidden objects out of the count.
    for (menu->first(); !menu->eof(); menu->next())
        listed << menu->fieldByName(QStringLiteral("guiObject_id"))->asString();
    ASSERT_TRUE(card->apply(true));
    EXPECT_EQ(value(QStringLiteral("select count(*) from tbRoleGUIObject where role_id = %1 and canView = 0 and "
                                   "guiObject_id in (%2)")
                        .arg(roleId)
                        .arg(listed.join(u','))),
              "0");
    // The user card's four flags were never ticked one by one; they came from the command that
    // copied the current row, and the save stored them.
    EXPECT_EQ(value(QStringLiteral("select canView, canInsert, canEdit, canDelete from tbRoleGUIObject where "
                                   "role_id = %1 and guiObject_id = %2")
                        .arg(roleId)
                        .arg(userCardForm)),
              "1 1 1 1");
    EXPECT_TRUE(main.close());
}

} // namespace

TEST_F(RolesUsersEndToEnd, TheRoleListShowsItsCaptionedColumnsFromTheFirstLoad)
{
    TfmMain main(context);
    main.show();
    main.mainMenu()->item(QStringLiteral("mnRole"))->trigger();
    auto* table = lastForm<TfmTable>(main.roleInterfaces()->fiRole);
    ASSERT_TRUE(table);
    const QDeadlineTimer deadline(30000);
    // The load is driven by events, so the loop keeps processing them in short slices until the
    // table is open or 30 seconds have passed.
    while (!table->table.active() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(table->table.active());
    // One more pass lets work that the load has queued, such as updates of the header, run before
    // the header is read.
    QCoreApplication::processEvents();
    // What the user sees: the header sections left visible, with their texts.
    QHeaderView* header = table->grid->header(TGridPaneSide::Center);
    ASSERT_TRUE(header);
    QStringList seen;
    // Walks the sections from left to right as shown. Hidden state and caption belong to the
    // logical index, so each position is converted first.
    for (int v = 0; v < header->count(); ++v) {
        const int c = header->logicalIndex(v);
        if (!header->isSectionHidden(c))
            seen << header->model()->headerData(c, Qt::Horizontal).toString();
    }
    // Printing the captions found makes a wrong count readable. Only the second and third are
    // compared by text; the first just has to be there.
    ASSERT_EQ(seen.size(), 3) << seen.join(",").toStdString();
    EXPECT_EQ(seen.mid(1), (QStringList{"Наименование", "Кол-во пользователей"}));
}
