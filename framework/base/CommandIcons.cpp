/*
 * Gives commands their icons, tooltips and button style, using the action's object name as the
 * key. A table maps the name to a list of theme icon names, and CommandIcon() returns the first
 * one the current theme can supply. SetUpIconTheme() runs before such a lookup and makes sure that
 * a usable theme and its search folders are set. DecorateCommandBar() applies this to a finished
 * toolbar and decides per button whether the caption is shown.
 */
#include "framework/base/CommandIcons.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QStandardPaths>
#include <QToolBar>
#include <QToolButton>

namespace zx {

namespace {

// Plain names come before the symbolic ones: those are SVG only and need the
// icon-engine plug-in at run time.
const QHash<QString, QStringList>& iconTable()
{
    // Filled once, on first use. The order inside a list is the order of trial: "btEdit" tries
    // "document-edit", then "accessories-text-editor", then the symbolic name.
    static const QHash<QString, QStringList> table = [] {
        QHash<QString, QStringList> t;
        // Commands in one row share one list. insert() replaces an existing key, so a command
        // named in two rows would keep the later row's icons.
        const auto add = [&t](std::initializer_list<const char*> commands, QStringList names) {
            for (const char* c : commands)
                t.insert(QString::fromLatin1(c), names);
        };
        add({"mnRefresh"}, {"view-refresh"});
        add({"btNewFolder", "mnNewFolder"}, {"folder-new"});
        add({"btNewElement", "mnNewElement"}, {"document-new"});
        add({"mnInsert"}, {"list-add"});
        add({"mnCopyRec", "mnDuplicate"}, {"edit-duplicate", "tab-new"});
        add({"btEdit", "mnEdit"}, {"document-edit", "accessories-text-editor", "document-edit-symbolic"});
        add({"mnApply"}, {"document-save"});
        add({"btDelete", "mnDelete"}, {"edit-delete"});
        add({"btDeleteRestore", "mnDeleteRestore"}, {"edit-clear"});
        add({"btMoveToFolder", "mnMoveToFolder"}, {"folder-move", "go-jump"});
        add({"btSearch", "mnFind"}, {"edit-find"});
        add({"mnCopy", "mnCopyTable", "mnCopyCard"}, {"edit-copy"});
        add({"mnPasteTable", "mnPaste"}, {"edit-paste"});
        add({"mnExportTable", "mnSaveTable", "mnSaveToFile"}, {"document-save-as"});
        add({"mnPrint", "mnPrintReport"}, {"document-print"});
        add({"mnGroupPanel"}, {"view-group", "view-sort-ascending"});
        add({"mnExpand"}, {"go-down"});
        add({"mnCollapse"}, {"go-up"});
        add({"mnColWidth"}, {"zoom-fit-best"});
        add({"mnColsWidth"}, {"format-justify-fill"});
        add({"mnCustomize", "mnCustomizing", "mnCusomizing"}, {"configure", "preferences-system"});
        add({"mnShowAllColumns"}, {"view-fullscreen"});
        add({"mnShowTree", "btTree"}, {"view-list-tree", "format-indent-more"});
        add({"mnShowFolder"}, {"folder"});
        add({"mnShowDeleted"}, {"user-trash"});
        add({"mnHistory"}, {"document-open-recent"});
        add({"mnUserField"}, {"list-add"});
        add({"mnFiltering"}, {"view-filter", "system-search"});
        add({"mnSummary", "mnRegMoving"}, {"x-office-spreadsheet"});
        add({"mnAction"}, {"system-run"});
        add({"mnVerticalList"}, {"view-list-details", "format-justify-left"});
        add({"mnPicture"}, {"image-x-generic"});
        add({"mnAutoInfill"}, {"insert-text"});
        add({"mnDocSubordination"}, {"format-indent-more"});
        add({"mnIsActual"}, {"emblem-default", "object-select-symbolic"});
        add({"mnAttachment"}, {"mail-attachment"});
        add({"mnFont"}, {"preferences-desktop-font"});
        add({"mnXmlFormatting"}, {"format-justify-left"});
        // The service plan's documents: the cog is the one its cells draw
        // for a departure request.
        add({"btNewVmPlacing", "mnNewVmPlacing"}, {"list-add"});
        add({"btNewVmRemoval", "mnNewVmRemoval"}, {"list-remove"});
        add({"btNewWaybillVmService", "mnNewWaybillVmService"}, {"appointment-new"});
        add({"btNewServiceRequest", "mnNewServiceRequest"}, {"emblem-system"});
        add({"btNewDeliveryOrder"}, {"mail-send"});
        add({"btNewWaybill", "mnNewWaybill"}, {"document-new"});
        return t;
    }();
    return table;
}

// The icon theme the program depends on comes first; the other is what a
// KDE desktop brings.
const char* const kFallbackThemes[] = {"Adwaita", "breeze"};

// A theme counts as installed when one of the folders holds its index.theme, for example
// /usr/share/icons/Adwaita/index.theme; a bare folder of that name is not enough.
bool themeExists(const QStringList& paths, const QString& theme)
{
    for (const QString& path : paths)
        if (QFileInfo::exists(path + QLatin1Char('/') + theme + QStringLiteral("/index.theme")))
            return true;
    return false;
}

} // namespace

void SetUpIconTheme()
{
    static bool done = false;
    if (done)
        return;
    // Set before the work, so the setup runs once per process; a theme installed later is noticed
    // after a restart.
    done = true;
    QStringList paths = QIcon::themeSearchPaths();
    QStringList dataIcons =
        QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                  QStandardPaths::LocateDirectory);
    // Without XDG_DATA_DIRS the lookup above may miss the system folder.
    dataIcons << QStringLiteral("/usr/local/share/icons") << QStringLiteral("/usr/share/icons");
    // New folders go after those Qt already knows, which keep their priority. Cleaning the path
    // first lets "/usr/share/icons/" match "/usr/share/icons", so a folder is not listed twice,
    // and folders that don't exist are left out.
    for (const QString& dir : dataIcons) {
        const QString clean = QDir::cleanPath(dir);
        if (!paths.contains(clean) && QFileInfo(clean).isDir())
            paths << clean;
    }
    QIcon::setThemeSearchPaths(paths);

    QString fallback;
    for (const char* theme : kFallbackThemes) {
        if (themeExists(paths, QLatin1String(theme))) {
            fallback = QLatin1String(theme);
            break;
        }
    }
    // With none of the known themes installed, Qt's own theme choice stays as it is and commands
    // may end up without icons.
    if (fallback.isEmpty())
        return;
    QIcon::setFallbackThemeName(fallback);
    // The base theme holds application icons only, and Qt consults the
    // fallback theme for neither it nor an empty name.
    const QString current = QIcon::themeName();
    // A desktop theme that is really installed is kept, with the fallback behind it. With
    // "hicolor" as the current theme and Adwaita found, the theme becomes Adwaita.
    if (current.isEmpty() || current == u"hicolor" || !themeExists(paths, current))
        QIcon::setThemeName(fallback);
}

QStringList CommandIconNames(const QString& command)
{
    return iconTable().value(command);
}

QIcon CommandIcon(const QString& command)
{
    // Must come before the lookups below, which depend on the search paths and theme name set
    // there.
    SetUpIconTheme();
    for (const QString& name : CommandIconNames(command)) {
        // Tested by name first, because fromTheme() returns a null icon for a missing name and
        // would end the search too early.
        if (QIcon::hasThemeIcon(name))
            return QIcon::fromTheme(name);
    }
    return {};
}

bool ShowsCommandText(const QString& command)
{
    return command == u"mnAction" || command == u"mnIsActual" || command == u"mnAttachment";
}

void DecorateCommand(QAction* action)
{
    if (!action || action->isSeparator())
        return;
    // The object name must be set before this call, since it is the key to the icon table. An icon
    // set by the form is kept.
    if (action->icon().isNull())
        action->setIcon(CommandIcon(action->objectName()));
    // QAction answers with its caption when no tooltip was set, so a tooltip equal to iconText()
    // counts as missing.
    if (action->toolTip().isEmpty() || action->toolTip() == action->iconText())
        action->setToolTip(action->text());
}

void DecorateCommandBar(QToolBar* bar)
{
    if (!bar)
        return;
    // Set before the buttons are styled one by one: the bar hands its own
    // style to every button when it changes.
    bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    for (QAction* action : bar->actions()) {
        if (action->isSeparator())
            continue;
        DecorateCommand(action);
        // Null when the toolbar has no widget for the action, or when that widget is not a tool
        // button, such as an edit field; those keep their look.
        auto* button = qobject_cast<QToolButton*>(bar->widgetForAction(action));
        if (!button)
            continue;
        // A button of its own (a widget action) carries its own picture.
        if (button->defaultAction() != action) {
            // Such a button does not follow the action's properties, so the icon and tooltip are
            // copied to it where it has none.
            if (button->icon().isNull())
                button->setIcon(action->icon());
            if (button->toolTip().isEmpty())
                button->setToolTip(action->text());
        }
        // An action left without an icon shows its caption, otherwise its button would be blank.
        // So "mnApply" with an icon is a picture alone, "mnAction" has text beside it, and an
        // unknown command is readable by its text.
        const bool text = ShowsCommandText(action->objectName()) || action->icon().isNull();
        button->setToolButtonStyle(text ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
    }
}

} // namespace zx
