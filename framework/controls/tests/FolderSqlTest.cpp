// The statements of the folder trees and of the folder dialog, as the server
// receives them, and the picture of a folder node.

#include "framework/controls/FolderSql.h"

#include "core/query/Selection.h"

#include <gtest/gtest.h>

using namespace zx;

namespace {

// One row of the case table. The name becomes the suffix of the generated test, so it must be
// unique and made of letters and digits only; the texts are UTF-8 bytes that the test decodes.
struct TreeCase {
    const char* name;
    bool hasIsDeleted;
    const char* caption;
    const char* condition;
    const char* sql;
};

class FolderTreeSql : public ::testing::TestWithParam<TreeCase> {};

TEST_P(FolderTreeSql, IsTheTextTheServerGets)
{
    const TreeCase& c = GetParam();
    // The statement is compared as a whole, blanks included, so a harmless-looking change of
    // spacing in the builder fails here.
    EXPECT_EQ(FolderTreeSQL("tbClient", c.hasIsDeleted, QString::fromUtf8(c.caption), QString::fromUtf8(c.condition)),
              QString::fromUtf8(c.sql));
}

// The doubled blanks before "0" and before "and" belong to the expected text. Both halves of the
// union must have the same number of columns: four with isDeleted, three without it, so the mark
// disappears from both together. A condition of blanks only, as in WithoutDeletionMark, adds no
// "and".
INSTANTIATE_TEST_SUITE_P(
    Cases, FolderTreeSql,
    ::testing::Values(
        TreeCase{"WithDeletionMark", true, "Контрагенты", "",
                 "select id, parent_id, isDeleted, name from tbClient Main where isFolder = 1 union all "
                 "select null, null,  0, 'Контрагенты' {F from RDB$DATABASE} {O from SYS.DUAL}"},
        TreeCase{"WithoutDeletionMark", false, "Контрагенты", "  ",
                 "select id, parent_id, name from tbClient Main where isFolder = 1 union all "
                 "select null, null, 'Контрагенты' {F from RDB$DATABASE} {O from SYS.DUAL}"},
        TreeCase{"WithTreeCondition", true, "Контрагенты", "Main.employee_id = 3",
                 "select id, parent_id, isDeleted, name from tbClient Main where isFolder = 1  and "
                 "Main.employee_id = 3 union all "
                 "select null, null,  0, 'Контрагенты' {F from RDB$DATABASE} {O from SYS.DUAL}"},
        // A caption is data, never SQL: its apostrophes are doubled.
        TreeCase{"CaptionWithApostrophe", false, "Кафе O'Brien') --", "",
                 "select id, parent_id, name from tbClient Main where isFolder = 1 union all "
                 "select null, null, 'Кафе O''Brien'') --' {F from RDB$DATABASE} {O from SYS.DUAL}"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FolderChooserSql, ListsTheFoldersAndOneRootRow)
{
    // The dialog's statement is close to the tree's but not equal to it: the table has no Main
    // alias and a single blank stands before the 0, so the expected texts can't be shared.
    EXPECT_EQ(FolderChooserSQL("tbNomenclature", "Корень", true),
              "select id, parent_id, isDeleted, name from tbNomenclature where isFolder = 1 union all "
              "select null, null, 0, 'Корень' {F from RDB$DATABASE} {O from SYS.DUAL}");
    // The caption ends with an apostrophe, which is doubled and then followed by the closing
    // quote; hence three in a row.
    EXPECT_EQ(FolderChooserSQL("tbNomenclature", "Товар 'А'", false),
              "select id, parent_id, name from tbNomenclature where isFolder = 1 union all "
              "select null, null, 'Товар ''А''' {F from RDB$DATABASE} {O from SYS.DUAL}");
}

TEST(FolderImage, MarkedFolderHasPictureOne)
{
    // Null, the number 0, the text "0" and a null string all count as not marked.
    EXPECT_EQ(FolderImageIndex(TJValue()), 0);
    EXPECT_EQ(FolderImageIndex(TJValue(0)), 0);
    EXPECT_EQ(FolderImageIndex(TJValue(QStringLiteral("0"))), 0);
    EXPECT_EQ(FolderImageIndex(TJValue(QString())), 0);
    EXPECT_EQ(FolderImageIndex(TJValue(1)), 1);
    // The value is tested for being non-zero and not used as the index itself, so 2 still gives
    // picture 1.
    EXPECT_EQ(FolderImageIndex(TJValue(2)), 1);
}

TEST(FolderSelection, ReadsOneFolderWithItsParentPair)
{
    // The same selection is set up three times below, so each call has to replace the id condition
    // of the one before.
    TSelection sel;
    SetupFolderSelection(sel, "tbClient", 4);
    const QString sql = sel.getSQL();
    EXPECT_TRUE(sql.contains("from tbClient Main")) << sql.toStdString();
    EXPECT_TRUE(sql.contains("Main.id = 4 and Main.isFolder = 1")) << sql.toStdString();
    EXPECT_EQ(sel.tableName, "tbClient");
    // These stop the test on a missing column, because the lines below dereference what findColumn
    // returns.
    ASSERT_NE(sel.findColumn("parent"), nullptr);
    ASSERT_NE(sel.findColumn("parent_id"), nullptr);
    EXPECT_EQ(sel.findColumn("parent_id")->postedField, "parent_id");
    EXPECT_EQ(sel.findColumn("name")->postedField, "name");
    EXPECT_EQ(sel.findColumn("isFolder")->postedField, "isFolder");
    EXPECT_EQ(sel.findColumn("isDeleted")->postedField, "isDeleted");
    // The key and the parent's name carry no posted field, unlike the four columns above, which
    // post under their own names.
    EXPECT_TRUE(sel.findColumn("id")->postedField.isEmpty());
    EXPECT_TRUE(sel.findColumn("parent")->postedField.isEmpty());

    // A new folder reads no row.
    SetupFolderSelection(sel, "tbClient", 0);
    EXPECT_TRUE(sel.getSQL().contains("Main.id = null and Main.isFolder = 1"));
    // A negative id is treated like 0. Comparing with null is never true in SQL, so the statement
    // stays valid and finds nothing.
    SetupFolderSelection(sel, "tbClient", -3);
    EXPECT_TRUE(sel.getSQL().contains("Main.id = null and Main.isFolder = 1"));
}

} // namespace
