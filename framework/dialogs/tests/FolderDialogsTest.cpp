// The folder dialogs without a server: the name box and the tree of the table
// page, the tree every folder dialog shows and the move dialog's caption.

#include "framework/controls/FolderTree.h"
#include "framework/dialogs/fmFolderSelection.h"
#include "framework/dialogs/fmFrameFolder.h"
#include "framework/dialogs/fmFrameFolderSelection.h"
#include "framework/grid/DataSetModel.h"
#include "framework/grid/SelfRefTreeProxyModel.h"

#include "core/data/Field.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace zx;

namespace {

// A zero in id or parentId makes fill leave that field alone, so it keeps the null of a new
// record. Rows may come in any order: the tests put the root row first, third or on its own.
struct FolderRow {
    int id; // 0: the root row, no id
    int parentId; // 0: none
    const char* name;
    int isDeleted;
};

// Fills a folder table as the table page or the folder loader would.
void fill(TJTable& tree, std::initializer_list<FolderRow> rows)
{
    // The fields are defined while the table is closed, and whatever fields a dialog's own tbTree
    // already has are dropped first, so that no name is added twice.
    tree.close();
    tree.clearFields();
    tree.addField("id", TFieldType::Integer);
    tree.addField("parent_id", TFieldType::Integer);
    tree.addField("isDeleted", TFieldType::Integer);
    tree.addField("name", TFieldType::String, 200);
    tree.open();
    // As a load fills it: the tree hears of the rows once they are all in.
    tree.disableControls();
    for (const FolderRow& r : rows) {
        tree.append();
        if (r.id)
            tree.fieldByName("id")->setAsInteger(r.id);
        if (r.parentId)
            tree.fieldByName("parent_id")->setAsInteger(r.parentId);
        tree.fieldByName("isDeleted")->setAsInteger(r.isDeleted);
        tree.fieldByName("name")->setAsString(QString::fromUtf8(r.name));
        tree.post();
    }
    tree.enableControls();
}

QString nameAt(const QAbstractItemModel* m, const QModelIndex& index, int nameColumn)
{
    return m->data(index.siblingAtColumn(nameColumn)).toString();
}

// Folders 1 and 7 have no parent and still hang under the row without an id, so the model shows 1
// top row with 2 children, and folder 4 is the single child of folder 1. The root row is the third
// one filled, so its place in the table does not matter.
TEST(FolderTree, RootRowHoldsTheTopFoldersAndCurrentNodeIsTheTablesRow)
{
    TJTable tree;
    tree.setTrackChanges(false);
    // The view is attached while the table is closed and has no fields, so its columns and rows
    // have to arrive through the fill that follows.
    TFolderTreeView view(&tree);
    fill(tree, {{1, 0, "Покупатели", 0}, {4, 1, "Оптовики", 1}, {0, 0, "Контрагенты", 0}, {7, 0, "Поставщики", 0}});
    const QAbstractItemModel* m = view.model();
    const int nameColumn = view.dataModel()->columnOf("name");
    ASSERT_GE(nameColumn, 0);
    ASSERT_EQ(m->rowCount(), 1);
    const QModelIndex root = m->index(0, 0);
    EXPECT_EQ(nameAt(m, root, nameColumn), "Контрагенты");
    ASSERT_EQ(m->rowCount(root), 2);
    EXPECT_EQ(nameAt(m, m->index(0, 0, root), nameColumn), "Покупатели");
    EXPECT_EQ(nameAt(m, m->index(1, 0, root), nameColumn), "Поставщики");
    EXPECT_EQ(m->rowCount(m->index(0, 0, root)), 1);
    // Only the name is shown.
    for (int c = 0; c < m->columnCount(); ++c)
        EXPECT_EQ(view.isColumnHidden(c), c != nameColumn) << c;
    // The levels are drawn in the name column, the only one shown.
    EXPECT_EQ(view.treePosition(), nameColumn);

    // Locating a folder moves the table's record too, which is why the name is read from the table
    // itself. Folder 4 lies below folder 1, so folder 1 has to be expanded for it to be seen.
    ASSERT_TRUE(view.locateFolder(TJValue(4)));
    EXPECT_EQ(tree.fieldByName("name")->asString(), "Оптовики");
    EXPECT_EQ(view.currentFolderId().toInt64(), 4);
    // Folder 4 is the row filled with isDeleted 1 and shows image 1; the root row, with isDeleted
    // 0, shows image 0 further down.
    EXPECT_EQ(view.imageIndexAt(view.currentIndex()), 1);
    EXPECT_TRUE(view.isExpanded(m->index(0, 0, root)));

    // Null, and an id no folder has, go to the root row.
    ASSERT_TRUE(view.locateFolder(TJValue()));
    EXPECT_TRUE(view.currentFolderId().isNull());
    EXPECT_EQ(view.currentFolderName(), "Контрагенты");
    EXPECT_EQ(view.imageIndexAt(view.currentIndex()), 0);
    // Leaves the root row first; otherwise the check with 999 would pass even if the current row
    // had not moved at all.
    view.locateFolder(TJValue(4));
    ASSERT_TRUE(view.locateFolder(TJValue(999)));
    EXPECT_TRUE(view.currentFolderId().isNull());
}

// Without a root row there is nothing to fall back to: locateFolder returns false even for null,
// and the current id and name come back null and empty.
TEST(FolderTree, EmptyTableHasNoCurrentFolder)
{
    TJTable tree;
    tree.setTrackChanges(false);
    TFolderTreeView view(&tree);
    fill(tree, {});
    EXPECT_FALSE(view.locateFolder(TJValue()));
    EXPECT_TRUE(view.currentFolderId().isNull());
    EXPECT_TRUE(view.currentFolderName().isEmpty());
}

TEST(FrameFolder, EmptyNameKeepsTheDialogOpen)
{
    TfmFrameFolder dialog;
    EXPECT_EQ(dialog.lbTop->text(), "Создание папки");
    for (const char* blank : {"", "   ", "\t"}) {
        dialog.edName->setText(QString::fromUtf8(blank));
        dialog.setResult(0);
        try {
            dialog.btOkClick();
            ADD_FAILURE() << "accepted a blank name";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), "Введите наименование папки.");
        }
        EXPECT_EQ(dialog.result(), 0);
    }
    // Spaces around a name pass the check and stay in the box, so whoever reads edName gets the
    // text as typed, untrimmed.
    dialog.edName->setText(" Новая ");
    dialog.btOkClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.edName->text(), " Новая ");
}

// Called directly, btOkClick lets its Error out; through the button the same Error becomes a
// question to the prompt service and the dialog stays open. The prompt is declared before the
// scope that points to it, so it is destroyed after it.
TEST(FrameFolder, OkButtonShowsTheErrorInsteadOfClosing)
{
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    TfmFrameFolder dialog;
    dialog.show();
    dialog.btOk->click();
    EXPECT_TRUE(dialog.isVisible());
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().text, "Введите наименование папки.");
    dialog.edName->setText("Папка");
    dialog.btOk->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

TEST(FrameFolderSelection, CallerReadsTheTreesCurrentRow)
{
    TfmFrameFolderSelection dialog;
    dialog.setWindowTitle("Перенос");
    fill(dialog.tbTree, {{0, 0, "Номенклатура", 0}, {1, 0, "Напитки", 0}, {2, 1, "Горячие напитки", 0}});
    dialog.show();
    ASSERT_TRUE(dialog.treeList->locateFolder(TJValue(2)));
    dialog.btOk->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.tbTree.fieldByName("id")->asInteger(), 2);

    TfmFrameFolderSelection cancelled;
    fill(cancelled.tbTree, {{0, 0, "Номенклатура", 0}});
    cancelled.show();
    cancelled.btCancel->click();
    EXPECT_EQ(cancelled.result(), QDialog::Rejected);
}

struct CaptionCase {
    const char* name;
    bool withIsFolder;
    int isFolder;
    const char* caption;
};

class MoveCaption : public ::testing::TestWithParam<CaptionCase> {};

// The caption is made from the current record: isFolder 1 says folder, 0 says element, and a table
// without the field counts as holding folders.
TEST_P(MoveCaption, NamesWhatMoves)
{
    const CaptionCase& c = GetParam();
    TJTable rows;
    rows.setTrackChanges(false);
    rows.addField("id", TFieldType::Integer);
    if (c.withIsFolder)
        rows.addField("isFolder", TFieldType::Integer);
    rows.addField("name", TFieldType::String, 100);
    rows.open();
    rows.append();
    rows.fieldByName("id")->setAsInteger(5);
    if (c.withIsFolder)
        rows.fieldByName("isFolder")->setAsInteger(c.isFolder);
    rows.fieldByName("name")->setAsString("ТД Север");
    rows.post();
    EXPECT_EQ(TfmFolderSelection::moveCaption(rows), QString::fromUtf8(c.caption));
}

// The last argument turns each case's name into part of the test name, so the names must be unique
// and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, MoveCaption,
                         ::testing::Values(CaptionCase{"Folder", true, 1, "Перенос папки \"ТД Север\""},
                                           CaptionCase{"Element", true, 0, "Перенос элемента \"ТД Север\""},
                                           CaptionCase{"NoFolderField", false, 0, "Перенос папки \"ТД Север\""}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
