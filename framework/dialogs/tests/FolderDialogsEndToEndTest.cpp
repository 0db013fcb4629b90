// The folder dialogs against zx-server: folders created, renamed and given a
// parent through the folder dialog, the chooser's root, and rows moved into
// folders with the folder remembered and the user's rights checked.

#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "framework/controls/FolderSql.h"
#include "framework/controls/FolderTree.h"
#include "framework/controls/fmFolderFieldDialog.h"
#include "framework/controls/tests/WhereFixture.h"
#include "framework/dialogs/fmFolder.h"
#include "framework/dialogs/fmFolderSelection.h"
#include "framework/grid/ButtonEdit.h"

#include "core/connection/AccessValidator.h"
#include "core/connection/JClient.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/ServerSuite.h"
#include "testsupport/SuiteLabels.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

ZX_SUITE_LABELS(FolderDialogsEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// The condition WhenModal waits for: the open dialog is the folder chooser and its rows are
// loaded. Handlers started after it may use static_cast and look for folders at once; before the
// load there would be no row to locate.
bool chooserLoaded(QDialog* d)
{
    auto* chooser = qobject_cast<TfmFolderFieldDialog*>(d);
    return chooser && chooser->tbTree.active();
}

// The list form's part in the move: its interface and its folder loader.
class ClientList : public TFolderListHost {
public:
    // The method is const but has to hand out a pointer that can be written through, hence the
    // cast. The interface belongs to this object, so the list must outlive the dialogs that are
    // given it.
    TFmInterface* folderInterface() const override { return const_cast<TFmInterface*>(&fi); }
    void loadFolderTree(TJTable& tree) override
    {
        // The last argument becomes the name of the root row, which the move test reads back as
        // the current folder's name.
        tree.SQL = {FolderTreeSQL(QStringLiteral("tbClient"), true, QStringLiteral("Контрагенты"))};
        tree.selectFromDB(30);
    }
    // This name is the key under which the manager keeps the folder last used for a move, as the
    // tests of the move read it.
    TFmInterface fi{nullptr, QStringLiteral("fiClient")};
};

// Folders are created and moved, so the suite has a server of its own.
class FolderDialogsEndToEnd : public ServerSuite {
protected:
    void SetUp() override
    {
        // A failed assertion here keeps the test body from running, so no test works with a client
        // that is not connected.
        ASSERT_TRUE(setUpClient(client));
        // The validator is given the address of the rights table, so the two must live equally
        // long; rights is declared before admin for that reason.
        admin.setTbAccess(&rights);
        admin.setLogin(QStringLiteral("Admin"));
    }

    // Gives the first row as one text, the columns parted by blanks and a null written as "null",
    // which is the form the expected values below use.
    QString value(const QString& sql) { return FirstRowText(client, sql); }

    // Changes the table past the dialogs, for rows a test needs to find in place.
    void exec(const QString& sql) { RunSQL(client, sql); }

    // Imitates typing. In Qt setText does not send textEdited, which is meant for the user's own
    // edits, so the signal is sent by hand for the dialog to learn of the change.
    static void type(TfmFolder& dialog, const QString& text)
    {
        dialog.edName->setText(text);
        emit dialog.edName->textEdited(text);
    }

    // A list row of tbClient, as the list form holds it.
    void loadRow(TJTable& rows, int id)
    {
        // The client has to be set before selectFromDB, which sends the query through it.
        rows.JClient = &client;
        rows.TableName = QStringLiteral("tbClient");
        // The title of the move dialog quotes the row's name and tells a folder from an element,
        // so both columns are loaded along with the id.
        rows.SQL = {QStringLiteral("select id, isFolder, name from tbClient where id = %1").arg(id)};
        rows.selectFromDB(30);
    }

    TJClient client;
    TMemoryRightsTable rights;
    TAccessValidator admin;
};

// ---- The folder dialog -------------------------------------------------------------

TEST_F(FolderDialogsEndToEnd, NewFolderUnderAParentThenRenamed)
{
    // Kept outside the block because the checks after it look the row up by this id when the first
    // dialog is already gone.
    qint64 id = 0;
    {
        TfmFolder dialog;
        dialog.prepare(&client, "tbClient", "", "Контрагенты", "1", "Покупатели", nullptr);
        EXPECT_EQ(dialog.lbTop->text(), "Создание папки");
        EXPECT_EQ(dialog.edParent->lineEdit()->text(), "Покупатели");
        type(dialog, "Дилеры");
        dialog.btOkClick();
        EXPECT_TRUE(dialog.saved);
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        // After the save the dialog's own table holds the id given to the new row.
        id = dialog.table.fieldByName("id")->value().toInt64();
        ASSERT_GT(id, 6);
        // Saving also clears the mark of changes; otherwise closing the dialog would ask about
        // them again.
        EXPECT_FALSE(dialog.hasChanges());
    }
    // Read as: name "Дилеры", parent 1, a folder, not marked as deleted.
    EXPECT_EQ(value(QStringLiteral("select name, parent_id, isFolder, isDeleted from tbClient where id = %1").arg(id)),
              "Дилеры 1 1 0");

    TfmFolder rename;
    // Opened by id, the dialog fills in the name and the parent from the stored row, and its
    // heading changes from creating to editing.
    rename.prepare(&client, "tbClient", QString::number(id), "Контрагенты", "", "", nullptr);
    EXPECT_EQ(rename.lbTop->text(), "Редактирование папки");
    EXPECT_EQ(rename.edName->text(), "Дилеры");
    EXPECT_EQ(rename.edParent->lineEdit()->text(), "Покупатели");
    type(rename, "Дилеры и партнёры");
    rename.btOkClick();
    EXPECT_TRUE(rename.saved);
    // Renaming must leave the parent alone: it is still 1.
    EXPECT_EQ(value(QStringLiteral("select name, parent_id from tbClient where id = %1").arg(id)),
              "Дилеры и партнёры 1");
}

TEST_F(FolderDialogsEndToEnd, NameIsRequiredAndAnUnchangedFolderIsNotSaved)
{
    // The count taken before and after shows that a refused folder leaves no row behind, which the
    // dialog's own flags would not prove.
    const QString before = value("select count(*) from tbClient");
    TfmFolder fresh;
    // An id of -1 opens the dialog for a new folder.
    fresh.prepare(&client, "tbClient", "-1", "Контрагенты", "1", "Покупатели", nullptr);
    for (const char* blank : {"", "   "}) {
        type(fresh, QString::fromUtf8(blank));
        try {
            // Must throw. The line after it runs only when the dialog let the blank name through,
            // and then reports the failure.
            fresh.btOkClick();
            ADD_FAILURE() << "saved a folder without a name";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), "Введите наименование папки.");
        }
        EXPECT_FALSE(fresh.saved);
        EXPECT_NE(fresh.result(), QDialog::Accepted);
    }
    EXPECT_EQ(value("select count(*) from tbClient"), before);

    TfmFolder unchanged;
    // Folder 4 exists and is not touched, so OK closes the dialog as accepted while saved stays
    // false. A caller has to look at saved, not at the result, to know whether anything was
    // written.
    unchanged.prepare(&client, "tbClient", "4", "Контрагенты", "", "", nullptr);
    unchanged.btOkClick();
    EXPECT_EQ(unchanged.result(), QDialog::Accepted);
    EXPECT_FALSE(unchanged.saved);
}

TEST_F(FolderDialogsEndToEnd, FolderDeletedMeanwhileIsReportedAndNotShown)
{
    TfmFolder dialog;
    try {
        // The error comes from prepare itself, before anything is shown, because no row with this
        // id is found.
        dialog.prepare(&client, "tbClient", "9999", "Контрагенты", "", "", nullptr);
        ADD_FAILURE() << "a missing folder was opened";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "Запись удалена.");
    }
    // An element is no folder either.
    EXPECT_THROW(TfmFolder::execute(&client, "tbClient", "2", "Контрагенты", "", "", nullptr), Error);
    // Ids go into the statement's text: anything but a number is refused.
    EXPECT_THROW(TfmFolder::execute(&client, "tbClient", "4 or 1=1", "Контрагенты", "", "", nullptr), Error);
}

TEST_F(FolderDialogsEndToEnd, ParentChosenInTheChooserThenCleared)
{
    exec("insert into tbClient (id, parent_id, isFolder, name) values (40, null, 1, 'Архив')");
    TfmFolder dialog;
    dialog.prepare(&client, "tbClient", "40", "Контрагенты", "", "", nullptr);
    // Has to be set up before the button is pressed: the chooser is modal, so edParentButtonClick
    // does not return until the handler has closed it.
    WhenModal(chooserLoaded, [](QDialog* d) {
        auto* chooser = static_cast<TfmFolderFieldDialog*>(d);
        EXPECT_EQ(chooser->windowTitle(), "Выбор папки");
        EXPECT_TRUE(chooser->treeList->currentFolderId().isNull()); // no parent yet: the root row
        ASSERT_TRUE(chooser->treeList->locateFolder(TJValue(4)));
        chooser->btOk->click();
    });
    // Button 0 of the parent field opens the chooser, button 1, used further down, clears the
    // field.
    dialog.edParentButtonClick(0);
    EXPECT_EQ(dialog.edParent->lineEdit()->text(), "Оптовики");
    dialog.btOkClick();
    // Until OK the choice lives only in the dialog; the row gets its new parent with the save.
    EXPECT_EQ(value("select parent_id from tbClient where id = 40"), "4");

    TfmFolder again;
    again.prepare(&client, "tbClient", "40", "Контрагенты", "", "", nullptr);
    again.edParentButtonClick(1);
    EXPECT_TRUE(again.edParent->lineEdit()->text().isEmpty());
    again.btOkClick();
    EXPECT_TRUE(again.saved);
    // A cleared parent is stored as null, not as 0, the same as for a folder that was created at
    // the top.
    EXPECT_EQ(value("select parent_id from tbClient where id = 40"), "null");
}

TEST_F(FolderDialogsEndToEnd, FolderCannotBecomeItsOwnOrItsChildsChild)
{
    // 1 "Покупатели" holds 4 "Оптовики".
    for (int parent : {1, 4}) {
        TfmFolder dialog;
        dialog.prepare(&client, "tbClient", "1", "Контрагенты", "", "", nullptr);
        dialog.table.edit();
        // Written straight into the dialog's table, past the chooser, so that the refusal is
        // tested on save itself.
        dialog.table.fieldByName("parent_id")->setAsInteger(parent);
        EXPECT_THROW(dialog.save(), Error) << parent;
        EXPECT_FALSE(dialog.saved);
    }
    EXPECT_EQ(value("select parent_id from tbClient where id = 1"), "null");
}

TEST_F(FolderDialogsEndToEnd, ClosingWithChangesAsksAndNoDropsThem)
{
    exec("insert into tbClient (id, parent_id, isFolder, name) values (41, null, 1, 'Временная')");
    // Two answers for two clicks of the same button: Cancel leaves the dialog open with its text,
    // No closes it and drops the text.
    TScriptedPrompt prompt{idCancel, idNo};
    TPromptServiceScope scope(&prompt);
    TfmFolder dialog;
    dialog.prepare(&client, "tbClient", "41", "Контрагенты", "", "", nullptr);
    // Shown without a modal loop, so that the test can go on and follow isVisible after each
    // click.
    dialog.show();
    type(dialog, "Постоянная");
    dialog.btCancel->click(); // Cancel: stays
    EXPECT_TRUE(dialog.isVisible());
    dialog.btCancel->click(); // No: closes without saving
    EXPECT_FALSE(dialog.isVisible());
    ASSERT_EQ(prompt.questions().size(), 2);
    EXPECT_EQ(prompt.lastQuestion().text, "Сохранить изменения?");
    EXPECT_FALSE(dialog.saved);
    EXPECT_EQ(value("select name from tbClient where id = 41"), "Временная");

    TScriptedPrompt yes{idYes};
    // Takes over from the first script, whose two answers are used up by now.
    TPromptServiceScope yesScope(&yes);
    TfmFolder saving;
    saving.prepare(&client, "tbClient", "41", "Контрагенты", "", "", nullptr);
    saving.show();
    type(saving, "Постоянная");
    // The Cancel button with the answer Yes saves and closes, so saved can be true although OK was
    // never pressed.
    saving.btCancel->click();
    EXPECT_FALSE(saving.isVisible());
    EXPECT_TRUE(saving.saved);
    EXPECT_EQ(value("select name from tbClient where id = 41"), "Постоянная");
}

// ---- The folder chooser ------------------------------------------------------------

TEST_F(FolderDialogsEndToEnd, ChooserOpensOnTheGivenFolderAndTheRootGivesZero)
{
    // Both variables go in as the folder to open on and come out as the choice: 2 is the current
    // row when the chooser opens.
    qint64 id = 2;
    QString name = "Горячие напитки";
    // One more than the folders in the table, for the root row, which exists only in the tree.
    const int rows = value("select count(*) from tbNomenclature where isFolder = 1").toInt() + 1;
    WhenModal(chooserLoaded, [rows](QDialog* d) {
        auto* chooser = static_cast<TfmFolderFieldDialog*>(d);
        EXPECT_EQ(chooser->treeList->currentFolderId().toInt64(), 2);
        // Every folder and the root row, marked ones too.
        EXPECT_EQ(chooser->tbTree.recordCount(), rows);
        ASSERT_TRUE(chooser->treeList->locateFolder(TJValue()));
        EXPECT_EQ(chooser->treeList->currentFolderName(), "Корень");
        chooser->btOk->click();
    });
    ASSERT_TRUE(TfmFolderFieldDialog::chooseFolder("tbNomenclature", "Корень", true, &client, id, name));
    // The root row has a null id in the tree, but the caller gets 0 and a blank name.
    EXPECT_EQ(id, 0);
    EXPECT_TRUE(name.isEmpty());

    WhenModal(chooserLoaded, [](QDialog* d) {
        auto* chooser = static_cast<TfmFolderFieldDialog*>(d);
        // The 0 left by the first choice leads back to the root row, so a result can be passed in
        // again as it is.
        EXPECT_TRUE(chooser->treeList->currentFolderId().isNull());
        ASSERT_TRUE(chooser->treeList->locateFolder(TJValue(3)));
        chooser->btOk->click();
    });
    ASSERT_TRUE(TfmFolderFieldDialog::chooseFolder("tbNomenclature", "Корень", false, &client, id, name));
    EXPECT_EQ(id, 3);
    EXPECT_EQ(name, "Снеки");

    WhenModal(chooserLoaded, [](QDialog* d) { static_cast<TfmFolderFieldDialog*>(d)->btCancel->click(); });
    EXPECT_FALSE(TfmFolderFieldDialog::chooseFolder("tbNomenclature", "Корень", false, &client, id, name));
    // Cancel returns false and leaves the caller's id as it was, here 3 from the choice before.
    EXPECT_EQ(id, 3);
}

TEST_F(FolderDialogsEndToEnd, ChooserOnATableWithoutFoldersStaysEmpty)
{
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    qint64 id = 0;
    QString name;
    // Waits for the warning instead of using chooserLoaded, since for this table the tree may
    // never become active.
    WhenModal([&prompt](QDialog*) { return !prompt.questions().isEmpty(); },
              [](QDialog* d) {
                  auto* chooser = static_cast<TfmFolderFieldDialog*>(d);
                  // Either state will do, a tree that did not open or one without rows; what
                  // counts is that there is nothing to choose.
                  EXPECT_FALSE(chooser->tbTree.active() && !chooser->tbTree.isEmpty());
                  chooser->btOk->click(); // nothing to choose
                  EXPECT_TRUE(chooser->isVisible());
              });
    EXPECT_FALSE(TfmFolderFieldDialog::chooseFolder("tbOKEI", "Корень", false, &client, id, name));
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().kind, TPromptKind::Warning);
}

// ---- The move ----------------------------------------------------------------------

TEST_F(FolderDialogsEndToEnd, MoveGoesIntoTheChosenFolderWhichIsRememberedForTheList)
{
    QTemporaryDir dir;
    // The settings go to a file in the temporary folder, so a remembered folder cannot pass from
    // one test to another. The manager is declared after dir and is therefore gone before the
    // folder is removed.
    TfmManager manager(nullptr, nullptr, dir.filePath(QStringLiteral("zx.xml")));
    ClientList list;
    exec("insert into tbClient (id, parent_id, isFolder, name) values (50, null, 0, 'Новый клиент')");
    TJTable rows;
    loadRow(rows, 50);
    {
        TfmFolderSelection dialog(&rows, &list);
        // The validator and the settings are set before prepare, which already reads the
        // remembered folder from the settings to place the cursor.
        dialog.validator = &admin;
        dialog.settings = &manager;
        dialog.prepare();
        EXPECT_EQ(dialog.windowTitle(), "Перенос элемента \"Новый клиент\"");
        EXPECT_TRUE(dialog.treeList->currentFolderId().isNull()); // nothing remembered: the root
        EXPECT_EQ(dialog.treeList->currentFolderName(), "Контрагенты");
        ASSERT_TRUE(dialog.treeList->locateFolder(TJValue(4)));
        dialog.btOkClick();
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
    }
    EXPECT_EQ(value("select parent_id from tbClient where id = 50"), "4");
    // Kept under the name of the list's interface, so another list would remember a folder of its
    // own.
    EXPECT_EQ(manager.getValue("fiClient", "", "move_to_folder_id").toString(), "4");

    // The next move of the list opens on that folder; the root sends 0.
    TfmFolderSelection next(&rows, &list);
    next.validator = &admin;
    next.settings = &manager;
    // The stored "4" is picked up here. The test then moves the same row to the root, which ends
    // as null in the table but as "0" in the settings.
    next.prepare();
    EXPECT_EQ(next.treeList->currentFolderId().toInt64(), 4);
    ASSERT_TRUE(next.treeList->locateFolder(TJValue()));
    next.btOkClick();
    EXPECT_EQ(value("select parent_id from tbClient where id = 50"), "null");
    EXPECT_EQ(manager.getValue("fiClient", "", "move_to_folder_id").toString(), "0");

    // A folder is announced as one.
    TJTable folder;
    // Row 4 is a folder, and only the title is checked: this dialog is prepared but makes no move.
    loadRow(folder, 4);
    TfmFolderSelection folderMove(&folder, &list);
    folderMove.settings = &manager;
    folderMove.validator = &admin;
    folderMove.prepare();
    EXPECT_EQ(folderMove.windowTitle(), "Перенос папки \"Оптовики\"");
}

TEST_F(FolderDialogsEndToEnd, MoveWithoutTheRightToEditIsRefusedAndTheRowStays)
{
    QTemporaryDir dir;
    TfmManager manager(nullptr, nullptr, dir.filePath(QStringLiteral("zx.xml")));
    ClientList list;
    exec("insert into tbClient (id, parent_id, isFolder, name) values (51, 1, 0, 'Клиент без прав')");
    // The rights are looked up for "Client", while the interface of the list is called fiClient.
    TMemoryRightsTable viewOnly({TRightsRow{kRightsObjectInterface, "Client", 1, 1, 0, 1}});
    TAccessValidator ivanov;
    ivanov.setTbAccess(&viewOnly);
    ivanov.setLogin("ivanov");
    TJTable rows;
    loadRow(rows, 51);

    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    TfmFolderSelection dialog(&rows, &list);
    dialog.validator = &ivanov;
    dialog.settings = &manager;
    dialog.prepare();
    dialog.show();
    ASSERT_TRUE(dialog.treeList->locateFolder(TJValue(4)));
    // Clicks the button instead of calling btOkClick, so the refusal is seen as the user gets it:
    // one message, with the dialog still open.
    dialog.btOk->click();
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(value("select parent_id from tbClient where id = 51"), "1");
    // A refused move must not be remembered either, or the next one would open on a folder that
    // was never used.
    EXPECT_TRUE(manager.getValue("fiClient", "", "move_to_folder_id").toString().isEmpty());

    // With the right the same move goes through.
    viewOnly.setRows({TRightsRow{kRightsObjectInterface, "Client", 1, 0, 1, 0}});
    // The dialog still stands on folder 4. The rights are asked for again on this click, not kept
    // from prepare, so the new rows take effect at once.
    dialog.btOk->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(value("select parent_id from tbClient where id = 51"), "4");
}

TEST_F(FolderDialogsEndToEnd, ServerRefusalOfAMoveKeepsTheDialogOpen)
{
    QTemporaryDir dir;
    TfmManager manager(nullptr, nullptr, dir.filePath(QStringLiteral("zx.xml")));
    ClientList list;
    TJTable rows;
    // The user has every right here, and the move fails because folder 4 lies inside folder 1, the
    // one being moved.
    loadRow(rows, 1); // "Покупатели" into its own "Оптовики"
    TfmFolderSelection dialog(&rows, &list);
    dialog.validator = &admin;
    dialog.settings = &manager;
    dialog.prepare();
    ASSERT_TRUE(dialog.treeList->locateFolder(TJValue(4)));
    // Called directly, btOkClick lets the error out to the caller, and it does so before accepting
    // the dialog.
    EXPECT_THROW(dialog.btOkClick(), Error);
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(value("select parent_id from tbClient where id = 1"), "null");
    // The folder is remembered only after the move has succeeded, so the settings stay blank.
    EXPECT_TRUE(manager.getValue("fiClient", "", "move_to_folder_id").toString().isEmpty());
}

} // namespace
