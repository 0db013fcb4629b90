// The table field picker over the goods list's schema: the top nodes, the
// fields shown and hidden, foreign keys opened on demand, the search that
// keeps keys and open nodes, and the references it returns, which the filter
// texts must understand.

#include "framework/controls/fmUserFieldsMap.h"
#include "framework/controls/tests/WhereFixture.h"

#include <QLineEdit>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace zx;
using namespace zx::test;

namespace {

QString qs(const char* text)
{
    return QString::fromUtf8(text);
}

QStringList childCaptions(const QTreeWidgetItem* node)
{
    QStringList out;
    for (int i = 0; i < node->childCount(); ++i)
        out << node->child(i)->text(0);
    return out;
}

QTreeWidgetItem* childNamed(QTreeWidgetItem* node, const char* caption)
{
    for (int i = 0; i < node->childCount(); ++i)
        if (node->child(i)->text(0) == qs(caption))
            return node->child(i);
    return nullptr;
}

QStringList topCaptions(const QTreeWidget* tree)
{
    QStringList out;
    for (int i = 0; i < tree->topLevelItemCount(); ++i)
        out << tree->topLevelItem(i)->text(0);
    return out;
}

TEST(UserFieldsMap, TopNodesAreTheMainTableAndTheOtherAliasesButNotTheJoins)
{
    WhereGrid grid;
    TfmUserFieldsMap dialog(grid.sel);
    QTreeWidget* tree = dialog.TreeView;
    // The goods group is reached through the lookup's join and is opened from
    // its key; the supplier table stands in the from clause under its own alias.
    EXPECT_EQ(topCaptions(tree), (QStringList{qs("Товары"), qs("Клиенты")}));
    QTreeWidgetItem* main = tree->topLevelItem(0);
    EXPECT_TRUE(main->isExpanded());
    EXPECT_EQ(main->text(TfmUserFieldsMap::colTableAlias), QStringLiteral("Main"));
    EXPECT_EQ(tree->topLevelItem(1)->text(TfmUserFieldsMap::colTableAlias), QStringLiteral("Cl"));
    // id and sync_unload are the system's own.
    EXPECT_EQ(childCaptions(main),
              (QStringList{"isDeleted", qs("Папка"), "isFolder", qs("Наименование"), qs("Цена"), qs("Группа"), qs("Поставщик")}));
    // The second column names the grid column already showing the field.
    EXPECT_EQ(childNamed(main, "Наименование")->text(1), qs("Наименование"));
    EXPECT_EQ(childNamed(main, "Папка")->text(1), QString());
    EXPECT_EQ(childNamed(tree->topLevelItem(1), "Наименование")->text(1), qs("Поставщик"));
}

TEST(UserFieldsMap, ForeignKeysOpenOnDemandUnderTheJoinsAlias)
{
    WhereGrid grid;
    TfmUserFieldsMap dialog(grid.sel);
    QTreeWidgetItem* group = childNamed(dialog.TreeView->topLevelItem(0), "Группа");
    ASSERT_TRUE(group);
    EXPECT_EQ(childCaptions(group), QStringList{"..."});
    EXPECT_EQ(group->text(TfmUserFieldsMap::colTableAlias), grid.groupJoinAlias());
    group->setExpanded(true);
    EXPECT_EQ(childCaptions(group), (QStringList{qs("Наименование"), qs("Вид")}));
    // The group's name is what the lookup column shows.
    EXPECT_EQ(childNamed(group, "Наименование")->text(1), qs("Группа"));
    QTreeWidgetItem* kind = childNamed(group, "Вид");
    EXPECT_EQ(childCaptions(kind), QStringList{"..."});
    // No join of the grid leads to the kinds.
    EXPECT_TRUE(kind->text(TfmUserFieldsMap::colTableAlias).isEmpty());
    kind->setExpanded(true);
    EXPECT_EQ(childCaptions(kind), QStringList{qs("Название вида")});
}

TEST(UserFieldsMap, ReferencesNameThePathAndTheTableOfOtherAliases)
{
    WhereGrid grid;
    TfmUserFieldsMap dialog(grid.sel);
    QTreeWidget* tree = dialog.TreeView;
    QTreeWidgetItem* main = tree->topLevelItem(0);

    tree->setCurrentItem(main);
    EXPECT_EQ(dialog.buildReference(), QString());
    tree->setCurrentItem(childNamed(main, "Цена"));
    EXPECT_EQ(dialog.buildReference(), qs("[Цена]"));

    QTreeWidgetItem* group = childNamed(main, "Группа");
    group->setExpanded(true);
    QTreeWidgetItem* kind = childNamed(group, "Вид");
    kind->setExpanded(true);
    tree->setCurrentItem(childNamed(kind, "Название вида"));
    const QString path = dialog.buildReference();
    EXPECT_EQ(path, qs("[Группа -> Вид -> Название вида]"));

    tree->setCurrentItem(childNamed(tree->topLevelItem(1), "ИНН"));
    const QString other = dialog.buildReference();
    EXPECT_EQ(other, qs("[TABLE_ALIAS({Поставщик}) | ИНН]"));

    // What the picker returns, the filter texts turn into SQL.
    EXPECT_EQ(grid.sel.humanTextToSQL(other, true, true), QStringLiteral("Cl.inn"));
    const QString joined = grid.sel.humanTextToSQL(path, true, true);
    EXPECT_TRUE(joined.endsWith(QStringLiteral(".name"))) << joined.toStdString();
    EXPECT_NE(grid.sel.findLeftJoin(joined.section(u'.', 0, 0)), nullptr);
}

TEST(UserFieldsMap, AnotherTableWithoutAGridColumnHasNoAlias)
{
    WhereGrid grid;
    grid.sel.findColumn(QStringLiteral("client_name"))->caption.clear();
    TfmUserFieldsMap dialog(grid.sel);
    QTreeWidgetItem* clients = dialog.TreeView->topLevelItem(1);
    ASSERT_EQ(clients->text(0), qs("Клиенты"));
    dialog.TreeView->setCurrentItem(childNamed(clients, "ИНН"));
    EXPECT_EQ(ErrorOf([&] { dialog.buildReference(); }), QStringLiteral("Can not define table alias."));
}

TEST(UserFieldsMap, SearchKeepsForeignKeysAndOpenNodes)
{
    WhereGrid grid;
    TfmUserFieldsMap dialog(grid.sel);
    QTreeWidget* tree = dialog.TreeView;
    childNamed(tree->topLevelItem(0), "Группа")->setExpanded(true);

    dialog.setSearchText(qs("вида"));
    QTreeWidgetItem* main = tree->topLevelItem(0);
    // Keys stay so that they can be opened; other fields must match.
    EXPECT_EQ(childCaptions(main), (QStringList{qs("Папка"), qs("Группа"), qs("Поставщик")}));
    QTreeWidgetItem* group = childNamed(main, "Группа");
    EXPECT_TRUE(group->isExpanded());
    EXPECT_EQ(childCaptions(group), QStringList{qs("Вид")});
    QTreeWidgetItem* kind = childNamed(group, "Вид");
    kind->setExpanded(true);
    QTreeWidgetItem* match = childNamed(kind, "Название вида");
    ASSERT_TRUE(match);
    EXPECT_EQ(match->background(0).color(), QColor(0, 255, 0));
    EXPECT_TRUE(childCaptions(tree->topLevelItem(1)).isEmpty());

    // Cleared, everything is back, and what was open stays open.
    dialog.setSearchText(QString());
    group = childNamed(tree->topLevelItem(0), "Группа");
    EXPECT_TRUE(group->isExpanded());
    EXPECT_TRUE(childNamed(group, "Вид")->isExpanded());
    EXPECT_EQ(childCaptions(tree->topLevelItem(1)), (QStringList{qs("Наименование"), qs("ИНН")}));
}

TEST(UserFieldsMap, SystemFieldsShowInExternalTablesAndDocNumHidesInDocuments)
{
    {
        WhereGrid grid;
        grid.sel.from = QStringLiteral("tbExt Main");
        TfmUserFieldsMap dialog(grid.sel);
        EXPECT_EQ(childCaptions(dialog.TreeView->topLevelItem(0)),
                  (QStringList{"id", "sync_unload", "parent_id", "isFolder", qs("Имя")}));
    }
    {
        WhereGrid grid;
        grid.sel.from = QStringLiteral("tbDocX Main");
        TfmUserFieldsMap dialog(grid.sel);
        EXPECT_EQ(childCaptions(dialog.TreeView->topLevelItem(0)), QStringList{qs("Номер")});
    }
}

TEST(UserFieldsMap, WithoutTheMainTableJoinsAreNotExcluded)
{
    WhereGrid grid;
    grid.sel.from = QStringLiteral("tbUnknown Main left join tbClient Cl on Cl.id = Main.client_id");
    TfmUserFieldsMap dialog(grid.sel);
    // The lookup's join shows as a table of its own.
    EXPECT_EQ(topCaptions(dialog.TreeView), (QStringList{qs("Группы товаров"), qs("Клиенты")}));
    dialog.TreeView->setCurrentItem(childNamed(dialog.TreeView->topLevelItem(0), "Наименование"));
    EXPECT_EQ(dialog.buildReference(), qs("[TABLE_ALIAS({Группа}) | Наименование]"));
}

} // namespace
