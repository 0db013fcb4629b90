#include "mainwindow/GuiObjectRegistry.h"

#include <gtest/gtest.h>

using namespace zx;

namespace {

QList<TMenuTop> smallMenu()
{
    return {
        {QStringLiteral("mnFile"), QStringLiteral("Файл"),
         {{QStringLiteral("mnAttachment"), QStringLiteral("Прикрепленные файлы")},
          {QStringLiteral("mnChangePassword"), QStringLiteral("Смена пароля")},
          {QStringLiteral("mnExit"), QStringLiteral("Выход")}}},
        {QStringLiteral("mnAdministration"), QStringLiteral("Администрирование"),
         {{QStringLiteral("mnRole"), QStringLiteral("Роли")},
          {QStringLiteral("N1"), QStringLiteral("-")},
          {QStringLiteral("mnUser"), QStringLiteral("Пользователи")}}},
        {QStringLiteral("mnWindow"), QStringLiteral("Окно"), {{QStringLiteral("mnCascade"), QStringLiteral("Каскад")}}},
        {QStringLiteral("mnHelp"), QStringLiteral("Справка"), {{QStringLiteral("mnAbout"), QStringLiteral("О программе")}}},
    };
}

QList<TInterfaceObject> smallInterfaces()
{
    return {
        {QStringLiteral("fiRole"), QStringLiteral("Роли"), QStringLiteral("TfmTable"), QStringLiteral("fiRoleCard"),
         QStringLiteral("fiRoleCard"), true},
        {QStringLiteral("fiRoleCard"), QStringLiteral("Роль ^name"), QStringLiteral("TfmCard"), {}, {}, true},
        {QStringLiteral("fiLonelyCard"), QString(), QStringLiteral("TfmVmStgHistory"), {}, {}, true},
        {QStringLiteral("fiOff"), QStringLiteral("Выключено"), QStringLiteral("TfmTable"), {}, {}, false},
    };
}

// Stands in for the server: hands out ids and remembers what was written.
struct Writer {
    int nextId = 1000;
    QList<TGuiObjectRow> written;
    TGuiObjectRegistry::TWriter fn()
    {
        return [this](const TGuiObjectRow& row) {
            written.append(row);
            return row.id > 0 ? row.id : nextId++;
        };
    }
};

} // namespace

TEST(GuiObjectRegistry, MenuObjectsFollowTheBarWithoutWindowHelpFileRowAndPersonalCommands)
{
    const QList<TGuiObjectRow> rows = TGuiObjectRegistry::MenuObjects(smallMenu());
    QStringList seen;
    for (const TGuiObjectRow& r : rows)
        seen << QStringLiteral("%1:%2:%3").arg(r.objectType).arg(r.name, r.caption);
    EXPECT_EQ(seen, QStringList({
                        QStringLiteral("2:Attachment:Файл -> Прикрепленные файлы"),
                        QStringLiteral("1:Administration:Администрирование"),
                        QStringLiteral("2:Role:Администрирование -> Роли"),
                        QStringLiteral("2:User:Администрирование -> Пользователи"),
                    }));
}

TEST(GuiObjectRegistry, InterfaceCaptionsHidePlaceholdersAndFallBackToTheName)
{
    EXPECT_EQ(TGuiObjectRegistry::InterfaceCaption(QStringLiteral("Оплата ^docNo от ^docDate"), QStringLiteral("X")),
              QStringLiteral("Оплата ... от ..."));
    EXPECT_EQ(TGuiObjectRegistry::InterfaceCaption(QString(), QStringLiteral("LonelyCard")), QStringLiteral("LonelyCard"));
    const QList<TGuiObjectRow> rows = TGuiObjectRegistry::InterfaceObjects(smallInterfaces());
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0].iconID, 1);
    EXPECT_EQ(rows[1].iconID, 2);
    EXPECT_EQ(rows[1].caption, QStringLiteral("Роль ..."));
    EXPECT_EQ(rows[2].iconID, 0);
}

// The registry as a table of cases: what is there before, what the sync
// writes and what it leaves.
TEST(GuiObjectRegistry, SyncAppendsCorrectsAndNeverDeletes)
{
    QList<TGuiObjectRow> registry = {
        // Same caption, other case of name: found, nothing written.
        {1, gotMenuCommand, QStringLiteral("role"), QStringLiteral("Администрирование -> Роли"), 0, {}},
        // Caption changed in this program: corrected in place.
        {2, gotMenuCommand, QStringLiteral("User"), QStringLiteral("Администрирование -> Юзеры"), 0, {}},
        // Unknown to this program (a newer one registered it): kept.
        {3, gotMenuCommand, QStringLiteral("FutureThing"), QStringLiteral("Будущее"), 0, {}},
        {4, gotInterface, QStringLiteral("RoleCard"), QStringLiteral("Роль ..."), 0, {}},
        {5, gotMobileFunction, QStringLiteral("VM_CASH_REST"), QStringLiteral("Старое"), 0, {}},
    };
    Writer w;
    TGuiObjectRegistry::Sync(registry, smallMenu(), smallInterfaces(), w.fn());

    EXPECT_GE(TGuiObjectRegistry::find(registry, gotMenuCommand, QStringLiteral("FutureThing")), 0);
    EXPECT_GE(TGuiObjectRegistry::find(registry, gotMobileFunction, QStringLiteral("VM_CASH_REST")), 0);
    for (const TGuiObjectRow& r : w.written)
        EXPECT_NE(r.id, 1) << "an unchanged row was written";

    const int user = TGuiObjectRegistry::find(registry, gotMenuCommand, QStringLiteral("User"));
    ASSERT_GE(user, 0);
    EXPECT_EQ(registry[user].id, 2);
    EXPECT_EQ(registry[user].caption, QStringLiteral("Администрирование -> Пользователи"));

    // The card had icon 0 and no parent: corrected to icon 2 under its list.
    const int card = TGuiObjectRegistry::find(registry, gotInterface, QStringLiteral("RoleCard"));
    const int list = TGuiObjectRegistry::find(registry, gotInterface, QStringLiteral("Role"));
    ASSERT_GE(card, 0);
    ASSERT_GE(list, 0);
    EXPECT_EQ(registry[card].iconID, 2);
    ASSERT_TRUE(registry[card].parentId.has_value());
    EXPECT_EQ(*registry[card].parentId, registry[list].id);
    EXPECT_FALSE(registry[list].parentId.has_value());
    // A card no list names stands at the top.
    const int lonely = TGuiObjectRegistry::find(registry, gotInterface, QStringLiteral("LonelyCard"));
    ASSERT_GE(lonely, 0);
    EXPECT_FALSE(registry[lonely].parentId.has_value());
    // A disabled interface is not registered.
    EXPECT_LT(TGuiObjectRegistry::find(registry, gotInterface, QStringLiteral("Off")), 0);
    // Five actions and eight mobile functions.
    int actions = 0, mobile = 0;
    for (const TGuiObjectRow& r : registry) {
        actions += r.objectType == gotAction;
        mobile += r.objectType == gotMobileFunction;
        EXPECT_GT(r.id, 0) << r.name.toStdString();
    }
    EXPECT_EQ(actions, 5);
    EXPECT_EQ(mobile, 9);

    // A second run finds everything in place.
    Writer again;
    EXPECT_EQ(TGuiObjectRegistry::Sync(registry, smallMenu(), smallInterfaces(), again.fn()), 0);
}

namespace {

QList<TGuiObjectRow> registryWithMobile()
{
    QList<TGuiObjectRow> r = {
        {10, gotMenuCommand, QStringLiteral("Role"), QStringLiteral("А -> Роли"), 0, {}},
        {11, gotInterface, QStringLiteral("Role"), QStringLiteral("Роли"), 1, {}},
        {12, gotInterface, QStringLiteral("RoleCard"), QStringLiteral("Роль ..."), 2, 11},
        {13, gotAction, QStringLiteral("CSD_CALL"), QStringLiteral("CSD"), 0, {}},
        {20, gotMobileFunction, QStringLiteral("VM_CASH_REST"), QStringLiteral("Старое"), 0, {}},
    };
    int id = 21;
    for (TGuiObjectRow row : TGuiObjectRegistry::MobileFunctionObjects()) {
        row.id = id++;
        r.append(row);
    }
    return r;
}

int canViewOf(const TRoleRightsPlan& plan, const QList<TGuiObjectRow>& registry, const QString& name)
{
    for (const TRoleRightsAppend& a : plan.appends)
        for (const TGuiObjectRow& r : registry)
            if (r.id == a.guiObjectId && r.name == name)
                return a.canView;
    return -1;
}

} // namespace

TEST(RoleRights, MissingRowsAreAppendedWithTheirMenuPartner)
{
    const QList<TGuiObjectRow> registry = registryWithMobile();
    const TRoleRightsPlan plan = PlanRoleRights(registry, {}, {{12, 1}}, {}, {});
    ASSERT_TRUE(plan.changed());
    bool sawMenu = false, sawForm = false, sawAction = false;
    for (const TRoleRightsAppend& a : plan.appends) {
        if (a.page == TRolePage::Menu && a.guiObjectId == 10)
            sawMenu = a.canView == 0;
        if (a.page == TRolePage::Forms) {
            EXPECT_EQ(a.guiObjectId, 11) << "the card's row was on the page already";
            ASSERT_TRUE(a.menuId.has_value());
            EXPECT_EQ(*a.menuId, 10);
            EXPECT_EQ(a.menuCaption, QStringLiteral("А -> Роли"));
            EXPECT_EQ(a.iconID, 1);
            sawForm = true;
        }
        if (a.page == TRolePage::Actions)
            sawAction = a.guiObjectId == 13;
        EXPECT_NE(a.guiObjectId, 20) << "the retired function is never appended";
    }
    EXPECT_TRUE(sawMenu);
    EXPECT_TRUE(sawForm);
    EXPECT_TRUE(sawAction);
}

TEST(RoleRights, TheRetiredCashRestRightPassesToItsFourSuccessors)
{
    const QList<TGuiObjectRow> registry = registryWithMobile();
    struct Case {
        const char* what;
        QList<TRoleRightsRow> mobile;
        int expectedCashRest;
        bool deletesRetired;
    };
    const Case cases[] = {
        {"granted before", {{20, 1}}, 1, true},
        {"refused before", {{20, 0}}, 0, true},
        {"never had the row", {}, 1, false},
    };
    for (const Case& c : cases) {
        const TRoleRightsPlan plan = PlanRoleRights(registry, {}, {}, {}, c.mobile);
        for (const char* name : {"CASH_REST_STACKER", "CASH_REST_CHANGEGIVER", "CASH_REST_SAFE", "CASH_REST_RECYCLER"})
            EXPECT_EQ(canViewOf(plan, registry, QLatin1String(name)), c.expectedCashRest) << c.what << " " << name;
        EXPECT_EQ(canViewOf(plan, registry, QStringLiteral("SNACK_INVENTORY")), 1) << c.what;
        EXPECT_EQ(canViewOf(plan, registry, QStringLiteral("PRICE_EDITING")), 0) << c.what;
        EXPECT_EQ(plan.deleteMobileObject.has_value(), c.deletesRetired) << c.what;
    }
}

TEST(RoleRights, ACompleteRoleNeedsNothing)
{
    const QList<TGuiObjectRow> registry = registryWithMobile();
    QList<TRoleRightsRow> mobile;
    for (const TGuiObjectRow& r : registry)
        if (r.objectType == gotMobileFunction && r.id != 20)
            mobile.append({r.id, 0});
    const TRoleRightsPlan plan = PlanRoleRights(registry, {{10, 1}}, {{11, 1}, {12, 0}}, {{13, 0}}, mobile);
    EXPECT_FALSE(plan.changed());
}

// The rights screens list only the objects this program has: by type and
// name, whatever the case the registry wrote the name in.
TEST(GuiObjectRegistry, KnownIdsAreTheRowsOfThisProgramsObjects)
{
    struct Case {
        int type;
        const char* name;
        bool known;
    };
    const Case cases[] = {
        {gotSubmenu, "administration", true},
        {gotMenuCommand, "Role", true},
        {gotMenuCommand, "Attachment", true},
        {gotInterface, "ROLECARD", true},
        {gotAction, "CSD_CALL", true},
        {gotMobileFunction, "PRICE_EDITING", true},
        // Another type of the same name is another object.
        {gotSubmenu, "Role", false},
        // A newer program's objects, and ones this program keeps out.
        {gotMenuCommand, "FutureCommand", false},
        {gotInterface, "Off", false},
        {gotMenuCommand, "ChangePassword", false},
        {gotMobileFunction, "VM_CASH_REST", false},
    };
    QList<TGuiObjectRow> registry;
    for (const Case& c : cases)
        registry.append({int(registry.size()) + 1, c.type, QString::fromLatin1(c.name), QString(), 0, {}});
    const QSet<int> known = TGuiObjectRegistry::KnownIds(registry, smallMenu(), smallInterfaces());
    for (int i = 0; i < registry.size(); ++i)
        EXPECT_EQ(known.contains(registry[i].id), cases[i].known) << cases[i].type << " " << cases[i].name;
}
