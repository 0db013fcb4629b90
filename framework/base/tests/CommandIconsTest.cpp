// Commands take their pictures from the icon theme by standard names, on any
// display, the offscreen one of the tests included.

#include "framework/base/CommandIcons.h"

#include <QAction>
#include <QIcon>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace zx;

namespace {

// Follows each command from its name to a list of theme names, then to an icon and a drawn
// picture. A command added to the program's table belongs in this list too.
TEST(CommandIcons, EveryKnownCommandFindsAPictureInTheTheme)
{
    const char* const commands[] = {
        "mnRefresh", "btNewFolder", "btNewElement", "mnInsert", "mnCopyRec", "mnDuplicate", "btEdit", "mnEdit",
        "mnApply", "btDelete", "btDeleteRestore", "btMoveToFolder", "btSearch", "mnFind", "mnCopy", "mnCopyTable",
        "mnCopyCard", "mnPasteTable", "mnPaste", "mnExportTable", "mnSaveTable", "mnSaveToFile", "mnPrint",
        "mnPrintReport", "mnGroupPanel", "mnExpand", "mnCollapse", "mnColWidth", "mnColsWidth", "mnCustomize",
        "mnCustomizing", "mnShowAllColumns", "mnShowTree", "btTree", "mnShowFolder", "mnShowDeleted", "mnHistory",
        "mnUserField", "mnFiltering", "mnSummary", "mnAction", "mnVerticalList", "mnPicture", "mnAutoInfill",
        "mnRegMoving", "mnDocSubordination", "mnIsActual", "mnAttachment", "mnFont", "mnXmlFormatting"};
    for (const char* command : commands) {
        // Adds the command to the failure messages, which would otherwise not tell which of the
        // names broke.
        SCOPED_TRACE(command);
        const QStringList names = CommandIconNames(QLatin1String(command));
        ASSERT_FALSE(names.isEmpty());
        // Theme lookup takes bare icon names, so a path or a file name with its extension would
        // find nothing.
        for (const QString& name : names)
            EXPECT_FALSE(name.contains(QLatin1Char('/')) || name.endsWith(QStringLiteral(".png")));
        const QIcon icon = CommandIcon(QLatin1String(command));
        EXPECT_FALSE(icon.isNull());
        // An icon object can exist and still have nothing to draw at a given size, so a 16 by 16
        // picture is requested as well.
        EXPECT_FALSE(icon.pixmap(16, 16).isNull());
    }
    // The platform of the tests names no theme: the one the program depends
    // on stands in.
    EXPECT_FALSE(QIcon::themeName().isEmpty());
    // An unknown command gives an empty list and a null icon, not an error.
    EXPECT_TRUE(CommandIconNames(QStringLiteral("mnUnknown")).isEmpty());
    EXPECT_TRUE(CommandIcon(QStringLiteral("mnUnknown")).isNull());
}

TEST(CommandIcons, ABarShowsPicturesCaptionsAsTipsAndTextOnlyWhereItIsRead)
{
    QToolBar bar;
    // The object name identifies the command; the caption is only what the user reads.
    const auto add = [&bar](const char* name, const QString& caption) {
        QAction* a = bar.addAction(caption);
        a->setObjectName(QLatin1String(name));
        return a;
    };
    QAction* refresh = add("mnRefresh", QStringLiteral("Обновить"));
    QAction* actions = add("mnAction", QStringLiteral("Действия"));
    // A command the table does not know keeps its caption, or its button
    // would be blank.
    QAction* unknown = add("mnSomethingNew", QStringLiteral("Новое"));
    // A picture the form chose itself stays.
    QAction* own = add("mnPrint", QStringLiteral("Печать"));
    // mnPrint is a command with a theme picture of its own, so this red square would be lost if
    // decorating did not check for an existing icon.
    QPixmap red(16, 16);
    red.fill(Qt::red);
    own->setIcon(QIcon(red));
    // Copies of an icon share its cache key, so an equal key afterwards proves the icon was not
    // replaced.
    const qint64 ownKey = own->icon().cacheKey();
    // A separator is an action without a tool button, and decorating the bar has to get past it.
    bar.addSeparator();

    DecorateCommandBar(&bar);

    // Works only for actions shown as a tool button; for the separator the cast would give null.
    const auto style = [&bar](QAction* a) {
        return qobject_cast<QToolButton*>(bar.widgetForAction(a))->toolButtonStyle();
    };
    EXPECT_FALSE(refresh->icon().isNull());
    EXPECT_EQ(refresh->toolTip(), QStringLiteral("Обновить"));
    EXPECT_EQ(style(refresh), Qt::ToolButtonIconOnly);
    EXPECT_FALSE(actions->icon().isNull());
    // mnAction has a picture but keeps its text beside it, unlike mnRefresh, whose caption is left
    // to the tip.
    EXPECT_EQ(style(actions), Qt::ToolButtonTextBesideIcon);
    EXPECT_TRUE(unknown->icon().isNull());
    EXPECT_EQ(style(unknown), Qt::ToolButtonTextBesideIcon);
    EXPECT_EQ(own->icon().cacheKey(), ownKey);
    EXPECT_EQ(style(own), Qt::ToolButtonIconOnly);
}

} // namespace
