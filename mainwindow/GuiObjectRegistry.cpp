#include "mainwindow/GuiObjectRegistry.h"

#include "core/text/Translate.h"
#include "framework/base/FmInterface.h"

#include <QRegularExpression>
#include <QSet>

namespace zx {

namespace {

// Commands every user has whatever his roles, or that only the support staff
// see: rights over them would mean nothing.
bool neverRegistered(const QString& component)
{
    static const QSet<QString> names = {
        QStringLiteral("mnchangepassword"), QStringLiteral("mnscreennotificationsettings"),
        QStringLiteral("mnsqlhistory"),     QStringLiteral("mnexit"),
        QStringLiteral("mnwritefirmware"),  QStringLiteral("mnwritebcfirmware"),
        QStringLiteral("mndocvmservicesearch"), QStringLiteral("mndownloadandroidapp"),
    };
    return names.contains(component.toLower());
}

QString withoutPrefix(const QString& component, QLatin1String prefix)
{
    return component.startsWith(prefix, Qt::CaseInsensitive) ? component.mid(prefix.size()) : component;
}

TGuiObjectRow object(int type, const QString& name, const QString& caption)
{
    TGuiObjectRow row;
    row.objectType = type;
    row.name = name;
    row.caption = caption;
    return row;
}

} // namespace

QList<TGuiObjectRow> TGuiObjectRegistry::MenuObjects(const QList<TMenuTop>& tree)
{
    QList<TGuiObjectRow> rows;
    for (const TMenuTop& top : tree) {
        if (top.name.compare(QLatin1String("mnWindow"), Qt::CaseInsensitive) == 0
            || top.name.compare(QLatin1String("mnHelp"), Qt::CaseInsensitive) == 0 || top.name.size() <= 2)
            continue;
        const QString topName = withoutPrefix(top.name, QLatin1String("mn"));
        if (topName.isEmpty())
            continue;
        // File is open to everybody; its commands are governed one by one.
        if (top.name.compare(QLatin1String("mnFile"), Qt::CaseInsensitive) != 0)
            rows.append(object(gotSubmenu, topName, top.caption));
        const QString prefix = top.caption + QStringLiteral(" -> ");
        for (const TMenuEntry& entry : top.items) {
            if (entry.name.size() <= 2 || neverRegistered(entry.name))
                continue;
            const QString name = withoutPrefix(entry.name, QLatin1String("mn"));
            if (!name.isEmpty())
                rows.append(object(gotMenuCommand, name, prefix + entry.caption));
        }
    }
    return rows;
}

QString TGuiObjectRegistry::InterfaceCaption(const QString& caption, const QString& name)
{
    static const QRegularExpression placeholder(QStringLiteral("\\^[A-Za-z_][A-Za-z0-9_]*"));
    QString shown = caption;
    shown.replace(placeholder, QStringLiteral("..."));
    return shown.isEmpty() ? name : shown;
}

QList<TGuiObjectRow> TGuiObjectRegistry::InterfaceObjects(const QList<TInterfaceObject>& interfaces)
{
    QList<TGuiObjectRow> rows;
    for (const TInterfaceObject& fi : interfaces) {
        if (!fi.enabled)
            continue;
        const QString name = withoutPrefix(fi.name, QLatin1String("fi"));
        if (name.isEmpty())
            continue;
        TGuiObjectRow row = object(gotInterface, name, InterfaceCaption(fi.caption, name));
        row.iconID = fi.formClass == QLatin1String("TfmTable") ? 1 : fi.formClass == QLatin1String("TfmCard") ? 2 : 0;
        rows.append(row);
    }
    return rows;
}

QList<TGuiObjectRow> TGuiObjectRegistry::ActionObjects()
{
    return {
        object(gotAction, QStringLiteral("CONFIG_SMS"), Translate(QStringLiteral("Отправка кофигурационных SMS-сообщений на терминалы"))),
        object(gotAction, QStringLiteral("CSD_CALL"), Translate(QStringLiteral("Установка CSD-соединения с терминалами"))),
        object(gotAction, QStringLiteral("VM_CREDIT"), Translate(QStringLiteral("Внесение кредита на торговый автомат"))),
        object(gotAction, QStringLiteral("RUN_SNACK_MOTOR"), Translate(QStringLiteral("Запуск мотора снека"))),
        object(gotAction, QStringLiteral("COMPLETE_TERMINAL_LOG"), Translate(QStringLiteral("Полный лог событий терминалов"))),
    };
}

QList<TGuiObjectRow> TGuiObjectRegistry::MobileFunctionObjects()
{
    return {
        object(gotMobileFunction, QStringLiteral("CASH_REST_STACKER"), Translate(QStringLiteral("Отображение суммы в стекере"))),
        object(gotMobileFunction, QStringLiteral("CASH_REST_CHANGEGIVER"), Translate(QStringLiteral("Отображение суммы в монетоприёмнике"))),
        object(gotMobileFunction, QStringLiteral("CASH_REST_SAFE"), Translate(QStringLiteral("Отображение суммы в сейфе"))),
        object(gotMobileFunction, QStringLiteral("CASH_REST_RECYCLER"), Translate(QStringLiteral("Отображение суммы в ресайклере"))),
        object(gotMobileFunction, QStringLiteral("QUANTITY_AFTER_LAST_LOADING"), Translate(QStringLiteral("Отображение количества продаж после загрузки"))),
        object(gotMobileFunction, QStringLiteral("PRICE_EDITING"), Translate(QStringLiteral("Редактирование цен"))),
        object(gotMobileFunction, QStringLiteral("SNACK_INVENTORY"), Translate(QStringLiteral("Возможность инвентаризации снеков"))),
        object(gotMobileFunction, QStringLiteral("VMS_FROM_WAYBILL"), Translate(QStringLiteral("Отображать ТА только из путевых листов"))),
    };
}

QList<TInterfaceObject> TGuiObjectRegistry::ProgramInterfaces()
{
    QList<TInterfaceObject> list;
    for (TFmInterface* fi : TFmInterface::registry()) {
        TInterfaceObject o;
        o.name = fi->objectName();
        o.caption = fi->Caption;
        o.formClass = fi->FormClass;
        o.card = fi->Card ? fi->Card->objectName() : QString();
        o.cardNew = fi->CardNew ? fi->CardNew->objectName() : QString();
        o.enabled = fi->Enabled;
        list.append(o);
    }
    return list;
}

int TGuiObjectRegistry::find(const QList<TGuiObjectRow>& registry, int objectType, const QString& name)
{
    for (int i = 0; i < registry.size(); ++i)
        if (registry[i].objectType == objectType && registry[i].name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QSet<int> TGuiObjectRegistry::KnownIds(const QList<TGuiObjectRow>& registry, const QList<TMenuTop>& menu,
                                       const QList<TInterfaceObject>& interfaces)
{
    QSet<int> ids;
    for (const QList<TGuiObjectRow>& objects :
         {MenuObjects(menu), InterfaceObjects(interfaces), ActionObjects(), MobileFunctionObjects()})
        for (const TGuiObjectRow& object : objects)
            if (const int at = find(registry, object.objectType, object.name); at >= 0)
                ids.insert(registry[at].id);
    return ids;
}

int TGuiObjectRegistry::Sync(QList<TGuiObjectRow>& registry, const QList<TMenuTop>& menu,
                             const QList<TInterfaceObject>& interfaces, const TWriter& write)
{
    int written = 0;
    auto put = [&](const TGuiObjectRow& wanted, bool compareIcon) {
        const int at = find(registry, wanted.objectType, wanted.name);
        if (at >= 0) {
            TGuiObjectRow& row = registry[at];
            if (row.caption == wanted.caption && (!compareIcon || row.iconID == wanted.iconID))
                return;
            row.caption = wanted.caption;
            if (compareIcon)
                row.iconID = wanted.iconID;
            row.id = write(row);
        } else {
            TGuiObjectRow row = wanted;
            row.id = 0;
            row.id = write(row);
            registry.append(row);
        }
        ++written;
    };

    for (const TGuiObjectRow& row : MenuObjects(menu))
        put(row, false);
    const QList<TGuiObjectRow> fis = InterfaceObjects(interfaces);
    for (const TGuiObjectRow& row : fis)
        put(row, true);

    // A card stands under the list that opens it, so the rights screen shows
    // the two together.
    for (const TInterfaceObject& fi : interfaces) {
        if (!fi.enabled)
            continue;
        const QString name = withoutPrefix(fi.name, QLatin1String("fi"));
        const int at = find(registry, gotInterface, name);
        if (name.isEmpty() || at < 0)
            continue;
        std::optional<int> parentId;
        for (const TInterfaceObject& other : interfaces) {
            if (!other.enabled || &other == &fi)
                continue;
            if (other.card.compare(fi.name, Qt::CaseInsensitive) == 0
                || other.cardNew.compare(fi.name, Qt::CaseInsensitive) == 0) {
                const int parentAt = find(registry, gotInterface, withoutPrefix(other.name, QLatin1String("fi")));
                if (parentAt >= 0)
                    parentId = registry[parentAt].id;
                break;
            }
        }
        TGuiObjectRow& row = registry[at];
        if (row.parentId != parentId) {
            row.parentId = parentId;
            row.id = write(row);
            ++written;
        }
    }

    for (const TGuiObjectRow& row : ActionObjects())
        put(row, false);
    for (const TGuiObjectRow& row : MobileFunctionObjects())
        put(row, false);
    return written;
}

TRoleRightsPlan PlanRoleRights(const QList<TGuiObjectRow>& registry, const QList<TRoleRightsRow>& menu,
                               const QList<TRoleRightsRow>& forms, const QList<TRoleRightsRow>& actions,
                               const QList<TRoleRightsRow>& mobile)
{
    auto ids = [](const QList<TRoleRightsRow>& rows) {
        QSet<int> set;
        for (const TRoleRightsRow& r : rows)
            set.insert(r.guiObjectId);
        return set;
    };
    const QSet<int> onMenu = ids(menu), onForms = ids(forms), onActions = ids(actions);
    QSet<int> onMobile = ids(mobile);

    TRoleRightsPlan plan;
    auto append = [&](TRolePage page, const TGuiObjectRow& object) -> TRoleRightsAppend& {
        TRoleRightsAppend a;
        a.page = page;
        a.guiObjectId = object.id;
        a.caption = object.caption;
        plan.appends.append(a);
        return plan.appends.last();
    };

    for (const TGuiObjectRow& object : registry)
        if ((object.objectType == gotSubmenu || object.objectType == gotMenuCommand) && !onMenu.contains(object.id))
            append(TRolePage::Menu, object);

    for (const TGuiObjectRow& object : registry) {
        if (object.objectType != gotInterface || onForms.contains(object.id))
            continue;
        TRoleRightsAppend& a = append(TRolePage::Forms, object);
        a.name = object.name;
        a.iconID = object.iconID;
        a.parentId = object.parentId;
        const int menuAt = TGuiObjectRegistry::find(registry, gotMenuCommand, object.name);
        if (menuAt >= 0) {
            a.menuId = registry[menuAt].id;
            a.menuCaption = registry[menuAt].caption;
        }
    }

    for (const TGuiObjectRow& object : registry)
        if (object.objectType == gotAction && !onActions.contains(object.id))
            append(TRolePage::Actions, object);

    // The single cash-rest function was split in four; a role keeps what it had.
    bool cashRestGranted = true;
    const int retiredAt = TGuiObjectRegistry::find(registry, gotMobileFunction, QStringLiteral("VM_CASH_REST"));
    if (retiredAt >= 0) {
        const int retiredId = registry[retiredAt].id;
        for (const TRoleRightsRow& r : mobile) {
            if (r.guiObjectId == retiredId) {
                cashRestGranted = r.canView == 1;
                plan.deleteMobileObject = retiredId;
                onMobile.remove(retiredId);
                break;
            }
        }
    }
    static const QSet<QString> cashRest = {QStringLiteral("CASH_REST_STACKER"), QStringLiteral("CASH_REST_CHANGEGIVER"),
                                           QStringLiteral("CASH_REST_SAFE"), QStringLiteral("CASH_REST_RECYCLER")};
    for (const TGuiObjectRow& object : registry) {
        if (object.objectType != gotMobileFunction || onMobile.contains(object.id) || object.id == (retiredAt >= 0 ? registry[retiredAt].id : -1))
            continue;
        TRoleRightsAppend& a = append(TRolePage::Mobile, object);
        const QString name = object.name.toUpper();
        if (cashRest.contains(name))
            a.canView = cashRestGranted ? 1 : 0;
        else if (name == QLatin1String("SNACK_INVENTORY"))
            a.canView = 1;
    }
    return plan;
}

} // namespace zx
