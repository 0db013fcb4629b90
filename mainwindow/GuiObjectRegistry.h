#pragma once

#include "mainwindow/MainMenu.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace zx {

// Object types of tbGUIObject.
enum TGuiObjectType {
    gotSubmenu = 1,
    gotMenuCommand = 2,
    gotInterface = 3,
    gotAction = 4,
    gotMobileFunction = 5,
};

// One row of tbGUIObject.
struct TGuiObjectRow {
    int id = 0;
    int objectType = 0;
    QString name;
    QString caption;
    int iconID = 0;
    std::optional<int> parentId;
};

// What the registry needs to know of one entity interface of the program.
struct TInterfaceObject {
    QString name;      // with its "fi"
    QString caption;
    QString formClass;
    QString card;      // interface names, empty when none
    QString cardNew;
    bool enabled = true;
};

// The program's interface objects and the rows the registry must hold for
// them. Several programs of different versions may share one server, so the
// registry is only ever added to and corrected: a row this program does not
// know may carry the rights of a newer one and is left alone.
class TGuiObjectRegistry {
public:
    // Sends one appended or changed row to the server and returns its id.
    using TWriter = std::function<int(const TGuiObjectRow& row)>;

    // The menus of the bar (File's own row excepted, Window and Help left out)
    // with their commands, as the rights screens show them.
    static QList<TGuiObjectRow> MenuObjects(const QList<TMenuTop>& tree);
    static QList<TGuiObjectRow> InterfaceObjects(const QList<TInterfaceObject>& interfaces);
    static QList<TGuiObjectRow> ActionObjects();
    static QList<TGuiObjectRow> MobileFunctionObjects();
    // Every entity interface of the running program, in registration order.
    static QList<TInterfaceObject> ProgramInterfaces();

    // "Оплата ^docNo от ^docDate" → "Оплата ... от ...".
    static QString InterfaceCaption(const QString& caption, const QString& name);

    // Brings registry up to date with the program: rows located by type and
    // name (ignoring case) are written when their caption, icon or parent
    // differ, missing ones appended; nothing is deleted. Returns how many rows
    // were written.
    static int Sync(QList<TGuiObjectRow>& registry, const QList<TMenuTop>& menu,
                    const QList<TInterfaceObject>& interfaces, const TWriter& write);

    static int find(const QList<TGuiObjectRow>& registry, int objectType, const QString& name);

    // Ids of the registry rows this program has an object for: the rights
    // screens show those and keep the others' rows out of sight.
    static QSet<int> KnownIds(const QList<TGuiObjectRow>& registry, const QList<TMenuTop>& menu,
                              const QList<TInterfaceObject>& interfaces);
};

// The rights pages of a role card, as far as completing them needs.
struct TRoleRightsRow {
    int guiObjectId = 0;
    int canView = 0;
};

enum class TRolePage { Menu, Forms, Actions, Mobile };

// A row to append to a page of the role card.
struct TRoleRightsAppend {
    TRolePage page = TRolePage::Menu;
    int guiObjectId = 0;
    QString caption;
    QString name;
    int iconID = 0;
    std::optional<int> parentId;
    int canView = 0;
    // Forms page: the menu command of the same name, when there is one.
    std::optional<int> menuId;
    QString menuCaption;
};

struct TRoleRightsPlan {
    QList<TRoleRightsAppend> appends;
    // The retired VM_CASH_REST row to delete from the mobile page.
    std::optional<int> deleteMobileObject;
    bool changed() const { return !appends.isEmpty() || deleteMobileObject.has_value(); }
};

// Which rows a role lacks so that it has a rights row for every object. The
// four cash-rest functions inherit the retired VM_CASH_REST right (granted
// when the role had no row for it); snack inventory starts granted.
TRoleRightsPlan PlanRoleRights(const QList<TGuiObjectRow>& registry, const QList<TRoleRightsRow>& menu,
                               const QList<TRoleRightsRow>& forms, const QList<TRoleRightsRow>& actions,
                               const QList<TRoleRightsRow>& mobile);

} // namespace zx
