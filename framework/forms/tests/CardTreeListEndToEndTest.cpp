// A card with a lines page and a tree-list page against zx-server: header and
// both pages load in one batch and save in one post array, rows made under
// rows that are new themselves get their parents' new keys, a change of a
// page alone saves the header too, and a duplicate carries both pages over
// under new keys.

#include "framework/base/FmInterface.h"
#include "framework/base/fmManager.h"
#include "framework/forms/fmCard.h"
#include "framework/forms/frTable.h"
#include "framework/forms/frTreeList.h"
#include "framework/forms/tests/CardSuite.h"

#include "core/connection/AccessValidator.h"
#include "core/connection/JClient.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/SuiteLabels.h"

#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <map>

// Opens cards against a server of its own, edits them through their page frames, saves with apply
// and compares what the client holds with what the database holds. The schema is made once for the
// suite, while a creation handler set in SetUp builds the header, the lines page and the tree page
// of a card as it opens. A new row has a negative key until apply puts the server's key in its
// place, so the keys that addNode returns link nodes only up to the save. Trees are compared as
// maps from a node's name to its parent's name, which stay the same when keys change.
ZX_SUITE_LABELS(CardTreeListEndToEnd, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// Nothing in this class removes documents between tests, so each test takes its own docNo and
// reads rows by the document's id.
class CardTreeListEndToEnd : public CardSuite {
protected:
    // Documents are written, so the suite has a server of its own.
    static void SetUpTestSuite()
    {
        // The order matters: a table comes before the foreign keys and triggers that name it. The
        // id triggers fill in a key where the insert gives none and leave a given key alone.
        // parent_id has no foreign key, so the database would accept a node whose parent does not
        // exist, and the tests have to check the links themselves.
        startServer({
            "create sequence gen_tdTreeDoc",
            "create sequence gen_tdTreeDocLine",
            "create sequence gen_tdTreeDocNode",
            // saves counts the header's writes, so a save that left the
            // header out shows.
            "create table tdTreeDoc (id integer not null primary key, isDeleted integer default 0 not null, "
            "docNo varchar(20), docDt timestamp, saves integer default 0 not null)",
            "create table tdTreeDocLine (id integer not null primary key, doc_id integer not null, qty integer, "
            "constraint fk_tdTreeDocLine_doc foreign key (doc_id) references tdTreeDoc (id) on delete cascade)",
            "create table tdTreeDocNode (id integer not null primary key, doc_id integer not null, "
            "parent_id integer, name varchar(50), qty integer, "
            "constraint fk_tdTreeDocNode_doc foreign key (doc_id) references tdTreeDoc (id) on delete cascade)",
            "create trigger tdTreeDoc_id for tdTreeDoc active before insert position 0 as begin "
            "if (new.id is null) then new.id = gen_id(gen_tdTreeDoc, 1); end",
            "create trigger tdTreeDoc_saves for tdTreeDoc active before update position 0 as begin "
            "new.saves = old.saves + 1; end",
            "create trigger tdTreeDocLine_id for tdTreeDocLine active before insert position 0 as begin "
            "if (new.id is null) then new.id = gen_id(gen_tdTreeDocLine, 1); end",
            "create trigger tdTreeDocNode_id for tdTreeDocNode active before insert position 0 as begin "
            "if (new.id is null) then new.id = gen_id(gen_tdTreeDocNode, 1); end",
            "insert into tbTable (name, caption, tableType_id) values ('tdTreeDoc', 'Документ с деревом', 3)",
            "insert into tbTable (name, caption, tableType_id) values ('tdTreeDocLine', '', 4)",
            "insert into tbTable (name, caption, tableType_id) values ('tdTreeDocNode', '', 4)",
        });
    }

    void SetUp() override
    {
        // A failed assertion inside setUpCards leaves that function alone; the wrapper makes SetUp
        // return as well, before fi is used.
        ASSERT_NO_FATAL_FAILURE(setUpCards(QStringLiteral("fiTreeDocCard")));
        // Runs when a card form is created, not here, so a source card and its duplicate get the
        // same header and pages. The aliases given to addCol are the names the tests later pass to
        // fieldByName.
        fi->OnFormCreate = [](TFmCreateArgs& a) {
            auto* card = qobject_cast<TfmCard*>(a.fm);
            TSelection* sel = a.sel;
            sel->from = QStringLiteral("tdTreeDoc Main");
            sel->tableName = QStringLiteral("tdTreeDoc");
            sel->addCol(QStringLiteral("Main.id"));
            sel->addCol(QStringLiteral("Main.isDeleted"), QString(), QStringLiteral("isDeleted"));
            sel->addCol(QStringLiteral("Main.docNo"), QString(), QStringLiteral("docNo"));
            sel->addCol(QStringLiteral("Main.docDt"), QString(), QStringLiteral("docDt"), QStringLiteral("DATE"));
            card->addCoverField({QStringLiteral("docNo"), QStringLiteral("Номер"), QString(), 0, QString(), nullptr,
                                 true, QString()});

            // doc_id ties the rows of this detail to the header. No test sets it on a new row, yet
            // the queries by doc_id after a save must find the rows, so saving has to put the
            // header's new key there.
            TSelection* lines = sel->addDetail(QStringLiteral("doc_id"));
            lines->from = QStringLiteral("tdTreeDocLine Main");
            lines->tableName = QStringLiteral("tdTreeDocLine");
            lines->addCol(QStringLiteral("Main.id"));
            lines->addCol(QStringLiteral("Main.doc_id"), QString(), QStringLiteral("doc_id"));
            lines->addCol(QStringLiteral("Main.qty"), QString(), QStringLiteral("qty"));
            lines->orderBy = QStringLiteral("Main.id");
            // One column description serves both pages; it is passed to the tree page again below.
            TCoverColumnSpec qty;
            qty.alias = QStringLiteral("qty");
            qty.caption = QStringLiteral("Кол-во");
            card->addCoverTablePage(lines, QStringLiteral("Строки"))->addCoverColumn(qty);

            TSelection* nodes = sel->addDetail(QStringLiteral("doc_id"));
            nodes->from = QStringLiteral("tdTreeDocNode Main");
            nodes->tableName = QStringLiteral("tdTreeDocNode");
            nodes->addCol(QStringLiteral("Main.id"));
            nodes->addCol(QStringLiteral("Main.doc_id"), QString(), QStringLiteral("doc_id"));
            // The tree shows no column for parent_id, but the field has to be selected: the page
            // is built on it and addNode writes it.
            nodes->addCol(QStringLiteral("Main.parent_id"), QString(), QStringLiteral("parent_id"));
            nodes->addCol(QStringLiteral("Main.name"), QString(), QStringLiteral("name"));
            nodes->addCol(QStringLiteral("Main.qty"), QString(), QStringLiteral("qty"));
            nodes->orderBy = QStringLiteral("Main.id");
            TCoverTarget* tree = card->addCoverTreeListPage(nodes, QStringLiteral("Узлы"), QStringLiteral("parent_id"));
            TCoverColumnSpec name;
            name.alias = QStringLiteral("name");
            name.caption = QStringLiteral("Узел");
            tree->addCoverColumn(name);
            tree->addCoverColumn(qty);
        };
    }

    // Several columns come back as one text with a space between them: a count of 1 and a sum of 2
    // read "1 2".
    QString value(const QString& sql) { return FirstRowText(client, sql); }

    // Gives null when the page's frame is not a tree list. addNode uses the result unchecked, so
    // the first test asserts it before adding nodes.
    static TfrTreeList* treePage(TfmCard* card)
    {
        return qobject_cast<TfrTreeList*>(card->getFrameByPage(QStringLiteral("Узлы")));
    }
    // The caption is the key of the lookup and must match the one given to addCoverTablePage; the
    // result is dereferenced without a check.
    static TJTable& lines(TfmCard* card) { return *card->getTableByPage(QStringLiteral("Строки")); }
    static TJTable& nodes(TfmCard* card) { return *card->getTableByPage(QStringLiteral("Узлы")); }

    // A node appended on the tree page as the user does it; parentKey 0 for the top.
    static int addNode(TfmCard* card, qint64 parentKey, const QString& name, int qty)
    {
        TfrTreeList* page = treePage(card);
        page->insertClick();
        TJTable& t = page->table;
        // With 0 the parent that insertClick left in the row stays as it is. Callers pass 0 just
        // for the first node of an empty tree, where there is no row it could hang under.
        if (parentKey != 0)
            t.fieldByName(QStringLiteral("parent_id"))->setValue(TJValue(parentKey));
        t.fieldByName(QStringLiteral("name"))->setAsString(name);
        t.fieldByName(QStringLiteral("qty"))->setAsInteger(qty);
        t.post();
        // Read after post, while the new row is still the current one. For an unsaved node this is
        // its negative key, which can be handed back as parentKey for a child.
        return t.fieldByName(QStringLiteral("id"))->asInteger();
    }
    static void addLine(TfmCard* card, int qty)
    {
        auto* page = qobject_cast<TfrTable*>(card->getFrameByPage(QStringLiteral("Строки")));
        page->insertClick();
        page->table.fieldByName(QStringLiteral("qty"))->setAsInteger(qty);
        page->table.post();
    }

    // name -> parent's name ("" at the top), as the client holds the tree.
    static std::map<QString, QString> clientTree(TJTable& t)
    {
        // Two passes, because a child may stand before its parent: the first collects the names by
        // key, the second looks the parents up. Both move the table's cursor and leave it at the
        // end, so a caller that needs a certain row has to locate it again.
        std::map<qint64, QString> names;
        for (t.first(); !t.eof(); t.next())
            names[t.fieldByName(QStringLiteral("id"))->value().toInt64()] = t.fieldByName(QStringLiteral("name"))->asString();
        std::map<QString, QString> out;
        for (t.first(); !t.eof(); t.next()) {
            const TField* parent = t.fieldByName(QStringLiteral("parent_id"));
            // count is asked before the lookup because operator[] would add an empty name for an
            // unknown key, and a node with a lost parent would then look like one at the top. With
            // rows -1 "Автомат" and -2 "Бункер" whose parent is -1, the entry is "Бункер" ->
            // "Автомат"; with parent -9 it is "<missing>".
            out[t.fieldByName(QStringLiteral("name"))->asString()] =
                parent->isNull() ? QString() : names.count(parent->value().toInt64()) ? names[parent->value().toInt64()]
                                                                                     : QStringLiteral("<missing>");
        }
        return out;
    }
    // The same as the database holds it for a document.
    std::map<QString, QString> serverTree(const QString& docId)
    {
        // A table of its own, so the answer comes from the database and the card's tables and
        // cursors are not touched. The left join keeps the top nodes, whose parent columns are
        // null.
        TJTable t;
        t.JClient = &client;
        t.SQL = {QStringLiteral("select n.name, p.name as parentName, p.doc_id as parentDoc from tdTreeDocNode n "
                                "left join tdTreeDocNode p on p.id = n.parent_id where n.doc_id = ")
                 + docId};
        t.selectFromDB(30);
        std::map<QString, QString> out;
        for (t.first(); !t.eof(); t.next()) {
            // a parent of another document is as wrong as none
            const TField* parentDoc = t.fieldByName(QStringLiteral("parentDoc"));
            const bool foreign = !parentDoc->isNull() && parentDoc->asString() != docId;
            out[t.fieldByName(QStringLiteral("name"))->asString()] =
                foreign ? QStringLiteral("<other document>") : t.fieldByName(QStringLiteral("parentName"))->asString();
        }
        return out;
    }

    // True for an empty table as well, so the tests also compare the tree or the number of rows. A
    // null parent is accepted, as the top node has one.
    static bool allKeysPositive(TJTable& t)
    {
        for (t.first(); !t.eof(); t.next()) {
            if (t.fieldByName(QStringLiteral("id"))->asInteger() <= 0)
                return false;
            // findField gives null where the field is absent, as on the lines page, so the one
            // check serves both tables.
            const TField* parent = t.findField(QStringLiteral("parent_id"));
            if (parent && !parent->isNull() && parent->asInteger() <= 0)
                return false;
        }
        return true;
    }

    // Three levels deep, so "Бункер" is both a child and a parent among the new rows. The names
    // are the map's keys and have to differ from one another.
    const std::map<QString, QString> kTree{
        {"Автомат", ""}, {"Бункер", "Автомат"}, {"Шнек", "Бункер"}, {"Купюроприемник", "Автомат"}};

    // A document saved through its card with two lines and the tree above,
    // every row of which was new when the card saved; the card stays open.
    TfmCard* savedWithTree(const QString& docNo)
    {
        TfmCard* card = open(QStringLiteral("-1"));
        // ASSERT macros return without a value and cannot be used in a function that returns one,
        // hence the exception.
        if (!card)
            throw Error(QStringLiteral("the card did not open"));
        card->table.edit();
        card->table.fieldByName(QStringLiteral("docNo"))->setAsString(docNo);
        // Quantities 2 and 3 give the two lines and the sum of 5 that the duplicate is checked
        // for.
        addLine(card, 2);
        addLine(card, 3);
        const int machine = addNode(card, 0, QStringLiteral("Автомат"), 1);
        const int hopper = addNode(card, machine, QStringLiteral("Бункер"), 2);
        addNode(card, hopper, QStringLiteral("Шнек"), 1);
        addNode(card, machine, QStringLiteral("Купюроприемник"), 1);
        EXPECT_TRUE(card->apply(true));
        return card;
    }

};

} // namespace

// Covers the whole path of a new tree: negative keys before the save, one request for the save,
// positive keys in both places after it, and one request for the reload.
TEST_F(CardTreeListEndToEnd, NewRowsUnderNewRowsGoInOnePostArrayAndTheirParentsTakeTheNewKeys)
{
    TfmCard* card = open(QStringLiteral("-1"));
    ASSERT_TRUE(card);
    ASSERT_NE(treePage(card), nullptr);
    card->table.edit();
    card->table.fieldByName(QStringLiteral("docNo"))->setAsString(QStringLiteral("Т-1"));
    addLine(card, 2);
    const int machine = addNode(card, 0, QStringLiteral("Автомат"), 1);
    const int hopper = addNode(card, machine, QStringLiteral("Бункер"), 2);
    addNode(card, hopper, QStringLiteral("Шнек"), 1);
    addNode(card, machine, QStringLiteral("Купюроприемник"), 1);
    EXPECT_LT(machine, 0);
    EXPECT_LT(hopper, 0);

    // The recorder notes true when the client becomes busy, so counting the true entries counts
    // the requests. It is taken off again before the queries below, which would otherwise be
    // counted too.
    RecordingExecUi ui;
    client.setExecUi(&ui);
    ASSERT_TRUE(card->apply(false));
    client.setExecUi(nullptr);
    EXPECT_EQ(std::count(ui.busyCalls.begin(), ui.busyCalls.end(), true), 1);

    const QString id = card->selection().recordId;
    // Has to hold before the id is put into the SQL texts that follow.
    ASSERT_GT(id.toInt(), 0);
    EXPECT_EQ(serverTree(id), kTree);
    EXPECT_EQ(value("select count(*), sum(qty) from tdTreeDocLine where doc_id = " + id), "1 2");
    // the client's rows carry the new keys, parents included
    EXPECT_TRUE(allKeysPositive(nodes(card)));
    EXPECT_TRUE(allKeysPositive(lines(card)));
    EXPECT_EQ(clientTree(nodes(card)), kTree);

    // loading again: one batch, the same rows
    client.setExecUi(&ui);
    // The save has left its own entry in the list; without clearing it the count after the reload
    // would be 2.
    ui.busyCalls.clear();
    card->refreshCard();
    client.setExecUi(nullptr);
    EXPECT_EQ(std::count(ui.busyCalls.begin(), ui.busyCalls.end(), true), 1);
    EXPECT_EQ(clientTree(nodes(card)), kTree);
    EXPECT_EQ(lines(card).recordCount(), 1);
    // Filling the table from the server must not count as an edit of it.
    EXPECT_FALSE(nodes(card).isModified());
}

// The test touches nothing in the header, so the saves counter can rise only if the card writes
// the header on account of the tree.
TEST_F(CardTreeListEndToEnd, AChangeOfTheTreeAloneSavesTheHeaderTooAndADeletedNodeGoes)
{
    TfmCard* card = savedWithTree(QStringLiteral("Т-2"));
    ASSERT_TRUE(card);
    const QString id = card->selection().recordId;
    // Read now and compared as a difference, so it does not matter how many header updates the
    // first save took.
    const QString savesBefore = value("select saves from tdTreeDoc where id = " + id);

    // a node under a saved node, a changed quantity, a deleted leaf
    TJTable& t = nodes(card);
    ASSERT_TRUE(t.locate("name", TJValue(QStringLiteral("Бункер"))));
    // Taken before addNode, which makes the new row the current one. This parent key is already a
    // positive one from the server, unlike those used while the tree was built.
    const qint64 hopper = t.fieldByName(QStringLiteral("id"))->value().toInt64();
    t.edit();
    t.fieldByName(QStringLiteral("qty"))->setAsInteger(7);
    t.post();
    addNode(card, hopper, QStringLiteral("Датчик уровня"), 1);
    // deleteClick works on the current row, and addNode has left that on the new node.
    ASSERT_TRUE(t.locate("name", TJValue(QStringLiteral("Купюроприемник"))));
    // The answer is in place before the click that asks, and the scope keeps the prompt installed
    // to the end of the test.
    TScriptedPrompt prompt{idOk};
    TPromptServiceScope scope(&prompt);
    treePage(card)->deleteClick();
    ASSERT_EQ(prompt.questions().size(), 1);
    EXPECT_EQ(prompt.lastQuestion().text, "Запись будет удалена.");

    ASSERT_TRUE(card->apply(true));
    // Exactly one more: a save without the header would add 0, a second header write would add 2.
    EXPECT_EQ(value("select saves from tdTreeDoc where id = " + id), QString::number(savesBefore.toInt() + 1));
    EXPECT_EQ(serverTree(id), (std::map<QString, QString>{{"Автомат", ""},
                                                            {"Бункер", "Автомат"},
                                                            {"Шнек", "Бункер"},
                                                            {"Датчик уровня", "Бункер"}}));
    EXPECT_EQ(value("select qty from tdTreeDocNode where doc_id = " + id + " and name = 'Бункер'"), "7");
}

// The source is saved first, so its rows have positive keys and the negative ones found in the
// copy must be newly given.
TEST_F(CardTreeListEndToEnd, ADuplicateCarriesBothPagesOverUnderNewKeys)
{
    TfmCard* source = savedWithTree(QStringLiteral("Т-3"));
    ASSERT_TRUE(source);
    const QString sourceId = source->selection().recordId;
    // The third argument is the card to copy from; the key "-1" still asks for a new record.
    TfmCard* copy = open(QStringLiteral("-1"), {}, source);
    ASSERT_TRUE(copy);
    ASSERT_NE(copy, source);

    // every copied row is new, and each node hangs under the copy of its parent
    EXPECT_EQ(lines(copy).recordCount(), 2);
    EXPECT_EQ(nodes(copy).recordCount(), 4);
    for (TJTable* t : {&lines(copy), &nodes(copy)})
        for (t->first(); !t->eof(); t->next())
            EXPECT_LT(t->fieldByName(QStringLiteral("id"))->asInteger(), 0);
    // A copied node that kept the source's parent key would show as "<missing>" here, since no row
    // of the copy has that key.
    EXPECT_EQ(clientTree(nodes(copy)), kTree);

    copy->table.edit();
    copy->table.fieldByName(QStringLiteral("docNo"))->setAsString(QStringLiteral("Т-3 копия"));
    ASSERT_TRUE(copy->apply(true));
    const QString copyId = copy->selection().recordId;
    ASSERT_GT(copyId.toInt(), 0);
    ASSERT_NE(copyId, sourceId);
    // A link left pointing into the source document would show as "<other document>". The source
    // is read next to prove that its nodes were copied and not moved.
    EXPECT_EQ(serverTree(copyId), kTree);
    EXPECT_EQ(serverTree(sourceId), kTree);
    EXPECT_EQ(value("select count(*), sum(qty) from tdTreeDocLine where doc_id = " + copyId), "2 5");
    EXPECT_EQ(clientTree(nodes(copy)), kTree);
    EXPECT_TRUE(allKeysPositive(nodes(copy)));
}
