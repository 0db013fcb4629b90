// The list form without a server: which commands it offers for an entity's
// configuration and the user's rights, the keys of its grid, how its
// condition is put together and how the cover's operations reach it.

#include "framework/report/Report.h"
#include "framework/forms/fmTable.h"

#include "framework/base/FmInterface.h"
#include "framework/base/fmEnvelop.h"
#include "framework/base/fmManager.h"
#include "framework/controls/FilterPanel.h"
#include "framework/controls/dxGridManager.h"
#include "framework/grid/BandedHeaderView.h"
#include "framework/grid/EditorDelegate.h"
#include "framework/grid/GridCommands.h"
#include "framework/grid/GridLayoutModel.h"
#include "framework/grid/GridView.h"

#include "core/connection/AccessValidator.h"
#include "core/data/Field.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"

#include <QFontMetrics>
#include <QAction>
#include <QCheckBox>
#include <QHeaderView>
#include <QMdiArea>
#include <QMenu>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <utility>

using namespace zx;

namespace {

// The global rights checker as a test needs it, put back afterwards.
class RightsScope {
public:
    // Takes the rows by value and keeps them as a member, because the checker is handed only a
    // pointer to them. The previous table and login are read before either is replaced, so the
    // destructor has something to put back.
    RightsScope(const QString& login, std::vector<TRightsRow> rows) : m_rows(std::move(rows))
    {
        m_previousTable = accessValidator().tbAccess();
        m_previousLogin = accessValidator().login();
        accessValidator().setTbAccess(&m_rows);
        accessValidator().setLogin(login);
    }
    // Runs when the test body ends, before TearDown destroys the form. The checker must let go of
    // m_rows here, since that member dies right after and the form is still alive.
    ~RightsScope()
    {
        accessValidator().setTbAccess(m_previousTable);
        accessValidator().setLogin(m_previousLogin);
    }
    // Lets a test change the rights of a list that is already open. After setRows the test calls
    // accessValidator().updateForms(), which brings the change to the open form.
    TMemoryRightsTable& rows() { return m_rows; }

private:
    TMemoryRightsTable m_rows;
    // Belongs to whoever installed it; it is only remembered here and never freed.
    TRightsTable* m_previousTable = nullptr;
    QString m_previousLogin;
};

// Each test gets its own manager, settings path and pair of interfaces. A test describes its list
// in a callback given to open(), which builds the form through the manager's pending request, and
// then looks at the form's actions, layout and table directly. Tests that need rows call
// openLocally() afterwards.
class FmTable : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // The settings path lies in the fixture's temporary directory, so a layout saved by one
        // test cannot be found by another.
        manager = std::make_unique<TfmManager>(nullptr, nullptr, dir.filePath(QStringLiteral("zx.xml")));
        fi = new TFmInterface(&owner, QStringLiteral("fiGoods"));
        // The form class must be TfmTable's own, because open() casts the created form to that
        // type without checking it.
        fi->FormClass = QLatin1String(TfmTable::kFormClass);
        fi->Caption = QStringLiteral("Номенклатура");
        card = new TFmInterface(&owner, QStringLiteral("fiGoodsCard"));
    }
    void TearDown() override
    {
        // The form goes before the manager through which it was requested, so nothing it does
        // while being destroyed meets a manager that is already gone.
        form.reset();
        manager.reset();
    }

    // The list for fi, created as the form manager creates it; it never
    // loads (no connection, and its timer is stopped).
    TfmTable* open(std::function<void(TSelection&, TfmTable&)> configure)
    {
        // The handler is kept in fi after open() returns, so configure is captured by value. A
        // later call replaces the handler, which lets one test open several differently configured
        // lists.
        fi->OnFormCreate = [configure](TFmCreateArgs& a) {
            configure(*a.sel, *static_cast<TfmTable*>(a.fm));
        };
        // create() takes the interface from the manager's request and not from an argument, so the
        // request has to be filled first. With a null interface it throws.
        manager->request().requestInterface = fi;
        manager->request().requestModal = false;
        // The new form is built before reset() deletes the old one, so for a moment both exist.
        // Any pointer or reference taken from an earlier open() is dead once this line has run.
        form.reset(TfmTable::create(nullptr));
        form->Timer->stop();
        return form.get();
    }

    // The fullest configuration: an updatable table, tree mode, and the mark, folder and parent
    // columns. Columns added without an alias are found later by the part after "Main.", so
    // "Main.name" answers to "name".
    static void treeDirectory(TSelection& sel)
    {
        sel.tableName = QStringLiteral("tbNomenclature");
        sel.from = QStringLiteral("tbNomenclature Main");
        sel.treeMode = true;
        sel.addCol(QStringLiteral("Main.id"));
        sel.addCol(QStringLiteral("Main.isDeleted"), QString(), QStringLiteral("*"));
        sel.addCol(QStringLiteral("Main.isFolder"), QString(), QStringLiteral("*"));
        sel.addCol(QStringLiteral("Main.parent_id"), QString(), QStringLiteral("*"));
        sel.addCol(QStringLiteral("Main.name"), QString(), QStringLiteral("*"));
    }

    // An open table with the list's fields and no server behind it.
    static void openLocally(TfmTable& f)
    {
        // busy stays raised while the fields and the row are put in, and is lowered before a test
        // presses a key or edits, so the setup is kept apart from the actions under test.
        f.busy = true;
        f.table.addField(QStringLiteral("id"), TFieldType::Integer);
        f.table.addField(QStringLiteral("isDeleted"), TFieldType::Integer);
        f.table.addField(QStringLiteral("name"), TFieldType::String, 50);
        f.table.open();
        f.table.append();
        f.table.fieldByName(QStringLiteral("id"))->setAsInteger(1);
        f.table.fieldByName(QStringLiteral("isDeleted"))->setAsInteger(0);
        f.table.fieldByName(QStringLiteral("name"))->setAsString(QStringLiteral("Чай"));
        // Posting leaves the table in Browse with exactly one saved row. The key and closing tests
        // count on that state and on the name "Чай" to see whether anything was added, dropped or
        // restored.
        f.table.post();
        f.busy = false;
    }

    QTemporaryDir dir;
    QObject owner;
    std::unique_ptr<TfmManager> manager;
    TFmInterface* fi = nullptr;
    TFmInterface* card = nullptr;
    // Holds the form only until the next open() or TearDown. The test of close actions releases
    // it, because there the document window takes over its lifetime.
    std::unique_ptr<TfmTable> form;
};

// ---- Which commands a list offers ---------------------------------------------------

struct VisibilityCase {
    const char* name;
    // Each switch becomes one piece of configuration: updateTable sets tableName, tree adds the
    // folder and parent columns, isDeleted adds the mark column, and the last three fill Card,
    // CardNew and OnMenuEdit.
    bool updateTable, tree, isDeleted, withCard, withCardNew, menuEdit;
    // Runs at the end of the creation handler, after the columns are set, so the flags are already
    // changed when create() returns.
    std::function<void(TfmTable&)> clearFlags;
    // newElement, newFolder, copyRec, edit, apply, delete, mark, move, paste, tree, folders, deleted
    TListCommandVisibility expected;
};

// The arguments are positional and all of one type, so a swapped pair would compile unnoticed.
// Their order is the one describe() prints, which makes the n-th argument the n-th digit in a
// failure message.
TListCommandVisibility shown(bool newElement, bool newFolder, bool copyRec, bool edit, bool apply, bool del,
                             bool mark, bool move, bool paste, bool tree, bool folders, bool deleted)
{
    TListCommandVisibility v;
    v.newElement = newElement;
    v.newFolder = newFolder;
    v.copyRec = copyRec;
    v.edit = edit;
    v.apply = apply;
    v.del = del;
    v.deleteMark = mark;
    v.moveToFolder = move;
    v.pasteTable = paste;
    v.showTree = tree;
    v.showFolder = folders;
    v.showDeleted = deleted;
    return v;
}

TListCommandVisibility onScreen(const TfmTable& f)
{
    // A command is one tool button and, for six of them, one menu item:
    // both are shown or hidden together.
    const auto both = [](QAction* button, QAction* item) {
        // A mismatch is reported under the button's object name, and the button's state is then
        // used, so the remaining commands are still compared.
        EXPECT_EQ(button->isVisible(), item->isVisible()) << button->objectName().toStdString();
        return button->isVisible();
    };
    TListCommandVisibility v;
    v.newElement = both(f.btNewElement, f.mnNewElement);
    v.newFolder = both(f.btNewFolder, f.mnNewFolder);
    v.copyRec = f.mnCopyRec->isVisible();
    v.edit = both(f.btEdit, f.mnEdit);
    v.apply = f.mnApply->isVisible();
    v.del = both(f.btDelete, f.mnDelete);
    v.deleteMark = both(f.btDeleteRestore, f.mnDeleteRestore);
    v.moveToFolder = both(f.btMoveToFolder, f.mnMoveToFolder);
    v.pasteTable = f.mnPasteTable->isVisible();
    v.showTree = f.mnShowTree->isVisible();
    v.showFolder = f.mnShowFolder->isVisible();
    v.showDeleted = f.mnShowDeleted->isVisible();
    return v;
}

// Turns the twelve flags into a string of digits, so that a failed comparison shows which command
// differs. The read-only list with cards gives "100100000000": new element and edit, nothing else.
std::string describe(const TListCommandVisibility& v)
{
    std::string s;
    for (bool b : {v.newElement, v.newFolder, v.copyRec, v.edit, v.apply, v.del, v.deleteMark, v.moveToFolder,
                   v.pasteTable, v.showTree, v.showFolder, v.showDeleted})
        s += b ? '1' : '0';
    return s;
}

TEST_F(FmTable, CommandsFollowTheConfigurationCardsAndFlags)
{
    const auto none = [](TfmTable&) {};
    // The rows are best read in pairs. Without an update table a card still brings back new
    // element and edit, while an edit handler brings back edit alone. With a card, an updatable
    // journal loses copy and apply, and a separate card for new documents also takes away paste.
    // Clearing every flag leaves apply and the three view switches, so those do not depend on the
    // flags.
    const VisibilityCase cases[] = {
        {"tree directory edited in the grid", true, true, true, false, false, false, none,
         shown(true, true, true, true, true, true, true, true, true, true, true, true)},
        {"read-only list", false, false, false, false, false, false, none,
         shown(false, false, false, false, false, false, false, false, false, false, false, false)},
        {"read-only list with cards", false, false, false, true, true, false, none,
         shown(true, false, false, true, false, false, false, false, false, false, false, false)},
        {"read-only list with an edit handler", false, false, false, false, false, true, none,
         shown(false, false, false, true, false, false, false, false, false, false, false, false)},
        {"document journal with a card", true, false, true, true, false, false, none,
         shown(true, false, false, true, false, true, true, false, true, false, false, true)},
        {"journal with a card for new documents", true, false, true, true, true, false, none,
         shown(true, false, false, true, false, true, true, false, false, false, false, true)},
        {"table without deletion marks", true, true, false, false, false, false, none,
         shown(true, true, true, true, true, true, false, true, true, true, true, false)},
        {"every flag cleared", true, true, true, false, false, false,
         [](TfmTable& f) {
             f.setCanInsert(false);
             f.setCanCopyRec(false);
             f.setCanEdit(false);
             f.setCanDelete(false);
             f.setCanDeleteMark(false);
             f.canNewFolder = false;
             f.canMoveToFolder = false;
         },
         shown(false, false, false, false, true, false, false, false, false, true, true, true)},
        {"paste alone cleared", true, false, true, false, false, false,
         [](TfmTable& f) { f.canPasteTable = false; },
         shown(true, false, true, true, true, true, true, false, false, false, false, true)},
    };
    // No rights rows are given, and the grid is still expected to be editable where there is no
    // card. Rights therefore stay out of the result and only the configuration varies.
    RightsScope admin(QStringLiteral("Admin"), {});
    for (const VisibilityCase& c : cases) {
        SCOPED_TRACE(c.name);
        // All three members are assigned on every turn, with null where the case has none, because
        // fi is shared and would otherwise carry the previous case's card or handler along.
        fi->Card = c.withCard ? card : nullptr;
        fi->CardNew = c.withCardNew ? card : nullptr;
        fi->OnMenuEdit = c.menuEdit ? TFmInterface::TEvent<TFmMenuArgs>([](TFmMenuArgs&) {}) : nullptr;
        // Capturing by reference is enough here: create() runs the handler before open() returns,
        // while c still exists, and the next turn installs a new one.
        TfmTable* f = open([&](TSelection& sel, TfmTable& fm) {
            sel.from = QStringLiteral("tbNomenclature Main");
            if (c.updateTable)
                sel.tableName = QStringLiteral("tbNomenclature");
            sel.treeMode = c.tree;
            sel.addCol(QStringLiteral("Main.id"));
            if (c.isDeleted)
                sel.addCol(QStringLiteral("Main.isDeleted"), QString(), QStringLiteral("*"));
            if (c.tree) {
                sel.addCol(QStringLiteral("Main.isFolder"), QString(), QStringLiteral("*"));
                sel.addCol(QStringLiteral("Main.parent_id"), QString(), QStringLiteral("*"));
            }
            c.clearFlags(fm);
        });
        // What the actions show and what ListCommandVisibility computes from the form's inputs are
        // both compared with the same expectation. A rule changed without reaching the actions, or
        // the reverse, fails one of the two.
        const TListCommandVisibility actual = onScreen(*f);
        EXPECT_EQ(describe(actual), describe(c.expected));
        // The rules the form applied are the ones it reports.
        EXPECT_EQ(describe(ListCommandVisibility(f->commandInputs())), describe(c.expected));
        // Without the right to edit rows, or with a card, the grid edits nothing.
        EXPECT_EQ(f->gridEditing(), !c.withCard && f->canEdit);
        // Summary and the pivot go with the flag; history with the schema.
        EXPECT_TRUE(f->mnSummary->isVisible());
        EXPECT_FALSE(f->mnHistory->isVisible());
        // Without a deletion mark column the list shows marked rows as they are.
        if (!c.isDeleted) {
            // With no mark column there is nothing to filter by, so the switch stands checked
            // while its menu item is hidden.
            EXPECT_TRUE(f->mnShowDeleted->isChecked());
        }
    }
}

TEST_F(FmTable, ToolButtonsAndMenuItemsFollowTheRights)
{
    // ivanov may view and edit goods, neither insert nor delete them.
    RightsScope ivanov(QStringLiteral("ivanov"), {{3, "Goods", 1, 0, 1, 0}});
    TfmTable* f = open([](TSelection& sel, TfmTable&) { treeDirectory(sel); });
    // Shows that the list found its rights row; otherwise the disabled commands below could have
    // another cause.
    EXPECT_TRUE(f->rights().isRegistered());
    // Copying and pasting make new rows, so they fall with the right to insert, just as new
    // element and new folder do.
    for (QAction* a : {f->btNewElement, f->mnNewElement, f->btNewFolder, f->mnNewFolder, f->mnCopyRec,
                       f->mnPasteTable, f->btDelete, f->mnDelete})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
    // Marking for deletion and moving to a folder change an existing row. They follow the right to
    // edit, and stay usable for a user who may not delete.
    for (QAction* a : {f->mnApply, f->btDeleteRestore, f->mnDeleteRestore, f->btMoveToFolder, f->mnMoveToFolder})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();

    // New rights reach the open list through the checker.
    ivanov.rows().setRows({{3, "Goods", 1, 1, 0, 1}});
    // The numbers stand for view, insert, edit and delete. The new row 1, 1, 0, 1 turns the last
    // three round from 1, 0, 1, 0, so the commands checked below must change in both directions.
    accessValidator().updateForms();
    for (QAction* a : {f->btNewElement, f->mnNewElement, f->btDelete, f->mnDelete})
        EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
    for (QAction* a : {f->mnApply, f->btDeleteRestore, f->btMoveToFolder})
        EXPECT_FALSE(a->isEnabled()) << a->objectName().toStdString();
}

// The same keys are pressed before and after the rights are widened. gridKey returns true when the
// list has taken the key, even if the command behind it is not usable, so the return value alone
// does not tell whether anything was done.
TEST_F(FmTable, GridKeysActOnlyThroughUsableCommands)
{
    RightsScope ivanov(QStringLiteral("ivanov"), {{3, "Goods", 1, 0, 1, 0}});
    // Starts with no scripted answers and records the questions put to it, so an empty list of
    // questions proves that none was asked.
    TScriptedPrompt prompt;
    TPromptServiceScope scope(&prompt);
    TfmTable* f = open([](TSelection& sel, TfmTable&) {
        sel.tableName = QStringLiteral("tbNomenclature");
        sel.from = QStringLiteral("tbNomenclature Main");
        sel.addCol(QStringLiteral("Main.id"));
        sel.addCol(QStringLiteral("Main.isDeleted"), QString(), QStringLiteral("*"));
        sel.addCol(QStringLiteral("Main.name"), QString(), QStringLiteral("*"));
    });
    // The table is opened before any key is sent, because the keys act on its current row and its
    // state is what the checks read.
    openLocally(*f);

    // Ins without the right to insert: taken, and nothing appended.
    EXPECT_TRUE(f->gridKey(Qt::Key_Insert, Qt::NoModifier));
    EXPECT_EQ(f->table.state(), TDataSetState::Browse);
    EXPECT_EQ(f->table.recordCount(), 1);
    // Ctrl+Del without the right to delete: no question, the row stays.
    EXPECT_TRUE(f->gridKey(Qt::Key_Delete, Qt::ControlModifier));
    EXPECT_TRUE(prompt.questions().isEmpty());
    EXPECT_EQ(f->table.recordCount(), 1);
    // Keys the list does not know go on to the grid.
    EXPECT_FALSE(f->gridKey(Qt::Key_A, Qt::NoModifier));

    ivanov.rows().setRows({{3, "Goods", 1, 1, 1, 1}});
    // Changing the rows is not enough for an open form; this call makes it read them again. From
    // here on all four rights are granted.
    accessValidator().updateForms();
    EXPECT_TRUE(f->gridKey(Qt::Key_Insert, Qt::NoModifier));
    EXPECT_EQ(f->table.state(), TDataSetState::Insert);
    // The new row starts live, as the list's defaults say.
    EXPECT_EQ(f->table.fieldByName(QStringLiteral("isDeleted"))->asInteger(), 0);
    // Ctrl+Del on a row being inserted only drops it, without a question.
    EXPECT_TRUE(f->gridKey(Qt::Key_Delete, Qt::ControlModifier));
    // The table is back in Browse with one record, so only the row being inserted went and the
    // saved one stayed.
    EXPECT_EQ(f->table.state(), TDataSetState::Browse);
    EXPECT_EQ(f->table.recordCount(), 1);
    EXPECT_TRUE(prompt.questions().isEmpty());
    // Deleting a saved row asks first; Cancel keeps it.
    prompt.answer(idCancel);
    // The answer was queued beforehand because the question is asked inside gridKey. It is the
    // first question of the test: the refused deletion and the dropped new row asked nothing,
    // hence a count of one.
    EXPECT_TRUE(f->gridKey(Qt::Key_Delete, Qt::ControlModifier));
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().text, "Запись будет удалена.");
    EXPECT_EQ(f->table.recordCount(), 1);
}

TEST_F(FmTable, ClosingWithAnUnpostedRowAsksAndCancelKeepsTheWindow)
{
    RightsScope admin(QStringLiteral("Admin"), {});
    // The answers are used in order: Cancel goes to the first closeQuery() and No to the second.
    TScriptedPrompt prompt{idCancel, idNo};
    TPromptServiceScope scope(&prompt);
    TfmTable* f = open([](TSelection& sel, TfmTable&) { treeDirectory(sel); });
    openLocally(*f);
    // The change is left unposted on purpose; a pending edit is what makes closeQuery() ask.
    f->table.edit();
    f->table.fieldByName(QStringLiteral("name"))->setAsString(QStringLiteral("Кофе"));
    EXPECT_FALSE(f->closeQuery());
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().text, "Сохранить изменения в таблице \"Номенклатура\"?");
    // Still in Edit, so after Cancel the user can go on with the value already typed.
    EXPECT_EQ(f->table.state(), TDataSetState::Edit);
    // No drops the change.
    EXPECT_TRUE(f->closeQuery());
    EXPECT_EQ(f->table.state(), TDataSetState::Browse);
    // Back to the value posted by openLocally(), which shows that No cancelled the edit and did
    // not merely leave it unsaved.
    EXPECT_EQ(f->table.fieldByName(QStringLiteral("name"))->asString(), "Чай");
}

// ---- The condition -----------------------------------------------------------------

TEST(FmTableCondition, PartsAreJoinedInOrderAndLeftOutWhenTheyDoNotApply)
{
    struct Case {
        const char* name;
        std::function<void(TListConditionParts&)> set;
        const char* expected;
    };
    // A part standing alone is left bare, while each join puts both sides in brackets. Parent and
    // mark first give (Main.parent_id = 4) AND (Main.isDeleted = 0), and joining the folder part
    // wraps that whole text once more, hence the double brackets in the folder case.
    const Case cases[] = {
        {"nothing applies", [](TListConditionParts& p) { p.showDeleted = true; }, ""},
        {"marked rows hidden", [](TListConditionParts&) {}, "Main.isDeleted = 0"},
        {"root of the tree",
         [](TListConditionParts& p) {
             // With folderShown set and no folderId the parent is compared with null, which
             // selects the top level.
             p.folderShown = true;
             p.treeMode = true;
         },
         "(Main.parent_id is null) AND (Main.isDeleted = 0)"},
        {"one folder, folders hidden",
         [](TListConditionParts& p) {
             p.folderShown = true;
             p.treeMode = true;
             p.folderId = TJValue(4);
             p.showFolders = false;
         },
         "((Main.parent_id = 4) AND (Main.isDeleted = 0)) AND (Main.isFolder = 0)"},
        {"folders hidden only in tree mode",
         [](TListConditionParts& p) {
             // treeMode stays off here, so hiding folders adds nothing; showDeleted removes the
             // mark part, and the result is empty.
             p.showFolders = false;
             p.showDeleted = true;
         },
         ""},
        {"a table without marks never asks for them",
         [](TListConditionParts& p) { p.isDeletedExpression.clear(); }, ""},
        {"filter bar and grid filter last",
         [](TListConditionParts& p) {
             // Marked rows are shown so that only the two filters remain. Both texts are taken
             // over unchanged, with their parameter names and even the doubled space.
             p.showDeleted = true;
             p.filterPanelWhere = QStringLiteral("Main.docDt between ?dt0_1  and ?dt0_2");
             p.gridFilterWhere = QStringLiteral("Main.name like 'Ч%'");
         },
         "(Main.docDt between ?dt0_1  and ?dt0_2) AND (Main.name like 'Ч%')"},
    };
    for (const Case& c : cases) {
        // A fresh set of parts for each case. The column expressions are filled in before c.set
        // runs, so that a case can clear one of them again.
        TListConditionParts p;
        p.parentExpression = QStringLiteral("Main.parent_id");
        p.isDeletedExpression = QStringLiteral("Main.isDeleted");
        p.isFolderExpression = QStringLiteral("Main.isFolder");
        c.set(p);
        EXPECT_EQ(ListCondition(p), QString::fromUtf8(c.expected)) << c.name;
    }
}

TEST_F(FmTable, ConditionOfAFormTakesItsSwitchesAndItsFilterBar)
{
    RightsScope admin(QStringLiteral("Admin"), {});
    TfmTable* f = open([](TSelection& sel, TfmTable& fm) {
        sel.tableName = QStringLiteral("tbDocSale");
        sel.from = QStringLiteral("tbDocSale Main");
        sel.addCol(QStringLiteral("Main.id"));
        sel.addCol(QStringLiteral("Main.isDeleted"), QString(), QStringLiteral("*"));
        // The filter below is tied to this column by the alias "actual", but the condition is
        // written with the column's expression, Main.isActual, and not with the alias.
        sel.addCol(QStringLiteral("Main.isActual"), QStringLiteral("actual"));
        fm.addCheckFilter(QStringLiteral("actual"), QStringLiteral("Проведен"));
    });
    EXPECT_FALSE(f->mnShowDeleted->isChecked());
    static_cast<QCheckBox*>(f->filterPanel->getFilterComponent(0))->setChecked(true);
    // buildCondition() adds the filter's parameters to the selection besides returning text.
    // Clearing first makes the count below cover this one build.
    f->selection.clearParams();
    EXPECT_EQ(f->buildCondition(), "(Main.isDeleted = 0) AND (Main.isActual = ?ch0)");
    ASSERT_EQ(f->selection.getParamCount(), 1);
    // The checked box travels as the parameter value 1; the text itself holds only the placeholder
    // ?ch0.
    EXPECT_EQ(f->selection.getParam(QStringLiteral("ch0")).value.toInt(), 1);

    // Showing marked rows removes their part, and the one that is left loses its brackets.
    f->mnShowDeleted->setChecked(true);
    f->selection.clearParams();
    EXPECT_EQ(f->buildCondition(), "Main.isActual = ?ch0");
}

// ---- The cover's operations --------------------------------------------------------

TEST_F(FmTable, CoverColumnsActionsAndFiltersLandOnTheList)
{
    RightsScope admin(QStringLiteral("Admin"), {});
    QStringList clicked;
    // Collects the action names by reference. That works because the trigger comes later in this
    // same body, while the list is still alive.
    fi->OnActionClick = [&](TFmActionArgs& a) { clicked << a.action; };
    const auto priceList = std::make_shared<TReport>();
    TfmTable* f = open([priceList](TSelection& sel, TfmTable& fm) {
        treeDirectory(sel);
        sel.addCol(QStringLiteral("Main.marking"), QString(), QStringLiteral("*"));
        // The operations are called through the interface the cover uses, so the overrides are
        // tested and not just the form's own methods.
        TCoverTarget& target = fm;
        TCoverColumnSpec name;
        name.alias = QStringLiteral("name");
        // The text before the bar becomes the caption and the text after it the band, with the
        // spaces around the bar removed.
        name.caption = QStringLiteral("Наименование | Товар");
        name.format = QStringLiteral("###,###,##0.##");
        name.required = true; // the list has no required cells
        target.addCoverColumn(name);
        // Copies the first specification and replaces alias and caption. Its caption has no bar,
        // so the band must come out empty and not as the "Товар" of the first column.
        TCoverColumnSpec marking = name;
        marking.alias = QStringLiteral("marking");
        marking.caption = QStringLiteral("Артикул");
        target.addCoverColumn(marking);
        target.addAction(QStringLiteral("Пересчитать"), false, nullptr, -1);
        target.addAction(QStringLiteral("Выгрузить"), true, nullptr, -1);
        target.addDateIntervalFilter(QStringLiteral("docDt"), QStringLiteral("Период"));
        target.addPrintReport(priceList);
        target.setGridEditing(false);
    });
    // Caption and band go to the selection column and the header manager.
    EXPECT_EQ(f->selection.getColumnByAlias(QStringLiteral("name"))->caption, "Наименование");
    EXPECT_EQ(f->selection.getColumnByAlias(QStringLiteral("name"))->band, "Товар");
    EXPECT_EQ(f->selection.getColumnByAlias(QStringLiteral("marking"))->band, "");
    EXPECT_EQ(f->gridManager->getCaptionBand(QStringLiteral("name")).band, "Товар");
    // The state picture leads, then the builders' columns.
    GridLayoutModel& l = f->gridLayout();
    // Six columns are selected but three are laid out: the two added through the cover and the
    // state picture.
    ASSERT_EQ(l.columnCount(), 3);
    // Index and display position differ. The picture is column 2 because it was added last, yet it
    // stands first in its row.
    EXPECT_EQ(l.rowColumns(0, 0).front(), 2);
    EXPECT_EQ(l.column(2).fieldName, "isFolder");

    EXPECT_TRUE(f->mnAction->isVisible());
    const QList<QAction*> items = f->pmAction->actions();
    ASSERT_EQ(items.size(), 3); // the second begins a group
    EXPECT_TRUE(items[1]->isSeparator());
    // Item 1 is the separator, so the second action is item 2. Triggering it must pass the
    // action's own text on to OnActionClick.
    items[2]->trigger();
    EXPECT_EQ(clicked, QStringList{"Выгрузить"});
    EXPECT_EQ(f->filterPanel->getFilterCount(), 1);
    ASSERT_EQ(f->printReports.size(), 1u);
    EXPECT_EQ(f->printReports[0], priceList);
    EXPECT_FALSE(f->gridEditing());
    // Operations of other forms stay refused by name.
    TCoverTarget& target = *f;
    try {
        target.setCanMerge(true);
        // Reached only if the call does not throw, so a silent acceptance fails the test as well.
        ADD_FAILURE() << "a list merged";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "Unknown form type (TCover.setCanMerge).");
    }
}

TEST_F(FmTable, WithoutAPendingInterfaceNoFormIsMade)
{
    manager->request().requestInterface = nullptr;
    try {
        // create() is expected to throw, so the delete normally does not run; it frees the form if
        // one is returned after all.
        delete TfmTable::create(nullptr);
        ADD_FAILURE() << "a list without an interface";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "Unknown TfmInterface.");
    }
}

TEST_F(FmTable, AHandlerThatFailsLeavesNoFormBehind)
{
    RightsScope admin(QStringLiteral("Admin"), {});
    // The checker keeps a list of open forms. Comparing its size before and after shows whether
    // the half-built form was taken off it.
    const qsizetype before = accessValidator().forms().size();
    fi->OnFormCreate = [](TFmCreateArgs&) { throw Error(QStringLiteral("Нет таблицы")); };
    // The request is filled by hand because open() would replace the throwing handler with its
    // own.
    manager->request().requestInterface = fi;
    EXPECT_THROW(TfmTable::create(nullptr), Error);
    EXPECT_EQ(accessValidator().forms().size(), before);
}

} // namespace

TEST_F(FmTable, ColumnsStartAsWideAsTheirCaptions)
{
    RightsScope admin(QStringLiteral("Admin"), {});
    const QString longCaption = QStringLiteral("Количество пользователей с доступом");
    TfmTable* f = open([&](TSelection& sel, TfmTable& fm) {
        treeDirectory(sel);
        TCoverColumnSpec name;
        name.alias = QStringLiteral("name");
        name.caption = longCaption;
        name.format = QStringLiteral("###,###,##0.##");
        static_cast<TCoverTarget&>(fm).addCoverColumn(name);
    });
    const GridLayoutModel& l = f->gridLayout();
    // Starting from zero makes a missing "name" column fail the comparison below.
    int width = 0;
    for (int c = 0; c < l.columnCount(); ++c)
        if (l.column(c).fieldName == QLatin1String("name"))
            width = l.column(c).width;
    // Measured with the grid's own font, since another font would give another width. The column
    // may be wider than the text, but not narrower.
    EXPECT_GE(width, QFontMetrics(f->grid->font()).horizontalAdvance(longCaption));
}

namespace {

// A list of stock lines: the deletion mark but no folders, and a name.
void stockLines(TSelection& sel)
{
    // Without a folder column the state picture sits on isDeleted, whereas in the tree directory
    // it sits on isFolder.
    sel.tableName = QStringLiteral("tbStockLine");
    sel.from = QStringLiteral("tbStockLine Main");
    sel.addCol(QStringLiteral("Main.id"));
    sel.addCol(QStringLiteral("Main.isDeleted"), QString(), QStringLiteral("*"));
    sel.addCol(QStringLiteral("Main.name"), QString(), QStringLiteral("*"));
}

// Returns an index into the layout model, or -1 if the field has no column. It is not a header
// section: those come from the grid's columnOf(), and the two must not be mixed.
int layoutColumnOfField(const GridLayoutModel& l, const QString& field)
{
    for (int c = 0; c < l.columnCount(); ++c)
        if (l.column(c).fieldName.compare(field, Qt::CaseInsensitive) == 0)
            return c;
    return -1;
}

} // namespace

TEST_F(FmTable, ThePictureColumnShowsNoCaptionAndKeepsItsNarrowWidth)
{
    RightsScope admin(QStringLiteral("Admin"), {});
    TfmTable* f = open([](TSelection& sel, TfmTable& fm) {
        stockLines(sel);
        TCoverColumnSpec name;
        name.alias = QStringLiteral("name");
        name.caption = QStringLiteral("Наименование");
        name.format = QStringLiteral("###,###,##0.##");
        static_cast<TCoverTarget&>(fm).addCoverColumn(name);
    });
    openLocally(*f);
    f->grid->applyLayout();
    // Lets events queued by applying the layout run before the header is read.
    QCoreApplication::processEvents();

    GridLayoutModel& l = f->gridLayout();
    const int picture = layoutColumnOfField(l, QStringLiteral("isDeleted"));
    ASSERT_GE(picture, 0);
    EXPECT_EQ(l.column(picture).width, 30);
    EXPECT_FALSE(l.column(picture).sizable);
    BandedHeaderView* header = f->grid->header(TGridPaneSide::Center);
    ASSERT_NE(header, nullptr);
    // The header is asked by section, the layout by column index, so the same field is looked up
    // twice.
    const int section = f->grid->columnOf(QStringLiteral("isDeleted"));
    ASSERT_GE(section, 0);
    ASSERT_FALSE(header->isSectionHidden(section));
    EXPECT_EQ(header->sectionCaption(section), QString());
    // The other columns keep theirs.
    EXPECT_EQ(header->sectionCaption(f->grid->columnOf(QStringLiteral("name"))), QStringLiteral("name"));
    EXPECT_EQ(header->sectionResizeMode(section), QHeaderView::Fixed);
    // The width is checked in the header as well as in the layout, because the two hold it
    // separately.
    EXPECT_EQ(header->sectionSize(section), 30);

    // Fitting the columns and the grid's stretch leave it as it is.
    BestFitColumns(*f->grid);
    EXPECT_EQ(l.column(picture).width, 30);
    // The true result shows that the stretch did take place, so the unchanged width that follows
    // is not just the effect of a call that did nothing.
    EXPECT_TRUE(StretchColumnsToWidth(*f->grid));
    EXPECT_EQ(l.column(picture).width, 30);
}

TEST_F(FmTable, AStoredLayoutDoesNotResizeThePictureColumn)
{
    RightsScope admin(QStringLiteral("Admin"), {});
    const auto configure = [](TSelection& sel, TfmTable&) { stockLines(sel); };
    TfmTable* f = open(configure);
    GridLayoutModel& l = f->gridLayout();
    // Puts a width of 140 in the stored layout, well away from the fixed 30, so the final check
    // can tell which of the two was applied.
    l.column(layoutColumnOfField(l, QStringLiteral("isDeleted"))).width = 140;
    manager->settings().saveGridLayout(fi->objectName(), QString(), QStringLiteral("grid"), &l);
    // Opens the list a second time for the same interface, the one the layout was saved under.
    // This deletes the first form and with it the model that l refers to, so the new form's layout
    // is fetched afresh.
    f = open(configure);
    EXPECT_EQ(f->gridLayout().column(layoutColumnOfField(f->gridLayout(), QStringLiteral("isDeleted"))).width, 30);
}

namespace {

// The chooser of a lookup never opens a window here: the attempt is counted.
struct ChooserProbe {
    // Static because the registered factory captures nothing. The constructor sets it back to
    // zero, so a count left by an earlier probe does not carry over.
    static inline int opened = 0;
    ChooserProbe()
    {
        opened = 0;
        TfmManager::registerFormClass(QStringLiteral("TfmChooserProbe"), []() -> QWidget* {
            ++opened;
            // Leaves the factory after counting, so no widget is ever made; the caller has to
            // catch Abort.
            throw Abort();
        });
    }
    ~ChooserProbe() { TfmManager::unregisterFormClass(QStringLiteral("TfmChooserProbe")); }
};

} // namespace

TEST_F(FmTable, AReadOnlyLookupLosesItsChooserButNotItsCardButton)
{
    RightsScope admin(QStringLiteral("Admin"), {});
    ChooserProbe probe;
    TFmInterface goods(&owner, QStringLiteral("fiGoodsList"));
    goods.FormClass = QStringLiteral("TfmChooserProbe");
    // The card gives each lookup its second button beside the chooser.
    goods.Card = card;
    TfmTable* f = open([&](TSelection& sel, TfmTable& fm) {
        stockLines(sel);
        sel.AddModalColumn(QStringLiteral("Main.good_id tbGood id name"), QStringLiteral("good"), QStringLiteral("*"));
        sel.AddModalColumn(QStringLiteral("Main.spare_id tbGood id name"), QStringLiteral("spare"), QStringLiteral("*"));
        for (const char* alias : {"good", "spare"}) {
            TCoverColumnSpec spec;
            spec.alias = QLatin1String(alias);
            spec.caption = QLatin1String(alias);
            spec.kind = QStringLiteral("Modal");
            spec.format = QStringLiteral("###,###,##0.##");
            spec.fmInterface = &goods;
            static_cast<TCoverTarget&>(fm).addCoverColumn(spec);
        }
        // Called after both columns have been added, and by alias, so only "good" changes while
        // "spare" serves as the comparison.
        fm.setColumnReadOnly(QStringLiteral("good"));
    });
    const GridLayoutModel& l = f->gridLayout();
    const int good = layoutColumnOfField(l, QStringLiteral("good"));
    const int spare = layoutColumnOfField(l, QStringLiteral("spare"));
    ASSERT_GE(good, 0);
    ASSERT_GE(spare, 0);
    // The read-only lookup keeps only the card's button; the other keeps both.
    ASSERT_EQ(l.column(good).editor.buttons.size(), 1u);
    // Size alone would not tell which button was kept; the picture index identifies it as the
    // card's.
    EXPECT_EQ(l.column(good).editor.buttons[0].imageIndex, 0);
    EXPECT_EQ(l.column(spare).editor.buttons.size(), 2u);

    // Its cells open no editor, and its chooser does not open by a typed key.
    f->table.addField(QStringLiteral("id"), TFieldType::Integer);
    f->table.addField(QStringLiteral("isDeleted"), TFieldType::Integer);
    f->table.addField(QStringLiteral("name"), TFieldType::String, 50);
    // A lookup needs two fields in the table: the key, such as good_id, and the text shown under
    // the alias, such as good.
    for (const char* name : {"good_id", "spare_id"})
        f->table.addField(QLatin1String(name), TFieldType::Integer);
    for (const char* name : {"good", "spare"})
        f->table.addField(QLatin1String(name), TFieldType::String, 50);
    f->busy = true;
    f->table.open();
    f->table.append();
    f->table.fieldByName(QStringLiteral("id"))->setAsInteger(1);
    f->table.post();
    f->busy = false;
    // Called once the table has its fields and is open; the delegates examined below are the ones
    // in place after it.
    f->installEditors();
    const auto delegateOf = [&](const char* field) {
        return dynamic_cast<TEditorDelegate*>(f->grid->columnDelegate(f->grid->columnOf(QLatin1String(field))));
    };
    ASSERT_NE(delegateOf("good"), nullptr);
    ASSERT_NE(delegateOf("spare"), nullptr);
    EXPECT_TRUE(delegateOf("good")->isReadOnly());
    EXPECT_FALSE(delegateOf("spare")->isReadOnly());

    // Presses the first button of a column and returns how often the chooser was opened, setting
    // the counter back for the next call. For "spare" that button is the chooser, giving 1; for
    // "good" the chooser is gone and the card's button has moved to index 0, giving 0.
    const auto choose = [&](int column) {
        try {
            f->gridButtonClick(column, 0);
        } catch (const Abort&) {
        }
        return std::exchange(ChooserProbe::opened, 0);
    };
    EXPECT_EQ(choose(good), 0);
    EXPECT_EQ(choose(spare), 1);
}

// ---- Closing ------------------------------------------------------------------

TEST_F(FmTable, ACloseActionPutsTheWholeDocumentWindowAside)
{
    QMdiArea mdi;
    mdi.resize(640, 400);
    // A child widget counts as visible only if its ancestors are shown, so without this the
    // envelope could not pass the visibility check below.
    mdi.show();
    // The fixture's manager was made without an MDI area. It is destroyed first, so that two
    // managers never exist side by side on one settings path.
    manager.reset();
    manager = std::make_unique<TfmManager>(nullptr, &mdi, dir.filePath(QStringLiteral("zx.xml")));
    for (const TCloseAction action : {TCloseAction::Hide, TCloseAction::Minimize}) {
        SCOPED_TRACE(int(action));
        fi->OnFormClose = [action](TFmCloseArgs& a) { a.action = action; };
        open([](TSelection& sel, TfmTable&) { treeDirectory(sel); });
        // The fixture gives up the form, which from here on lives in the envelope. The QPointer
        // turns null if the form is deleted, and that is how the check after close() can tell
        // hiding from destroying.
        QPointer<TfmTable> list = form.release();
        manager->envelope(list);
        TfmEnvelop* envelope = TfmManager::envelopeOf(list);
        ASSERT_TRUE(envelope);
        ASSERT_TRUE(envelope->isVisible());
        list->close();
        ASSERT_TRUE(list);
        EXPECT_FALSE(envelope->isVisible());
        // Both actions make the envelope invisible; only this flag tells a minimized window from a
        // hidden one.
        EXPECT_EQ(envelope->isOwnMinimized(), action == TCloseAction::Minimize);
        // Cleared before the envelope is deleted, so the handler under test plays no part in the
        // clean-up.
        fi->OnFormClose = nullptr;
        delete envelope;
        // No event loop runs in the test, so deletions put off with deleteLater() are carried out
        // here, before the next turn starts.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The manager holds a pointer to mdi, a local that dies at the end of this body. Leaving it to
    // TearDown would let the manager outlive its area.
    manager.reset();
}
