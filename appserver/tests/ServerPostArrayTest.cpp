// Post arrays end to end: a card's tables edited on the client, posted by
// zx-server in one transaction and read back from Firebird.

#include "appserver/tests/ServerTestKit.h"

#include "core/connection/SystemRequests.h"
#include "core/data/DatasetListener.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"
#include "testsupport/SuiteLabels.h"

#include <gtest/gtest.h>

#include <map>

// These suites talk to a real zx-server.
ZX_SUITE_LABELS(ServerPostArrayTest, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// A document with two details (lines and payments) and a tree of nodes under
// each line. The tables belong to the test, not to the product.
const char* const kTables[] = {
    "create table tdDoc (id integer not null primary key, docNo varchar(20) not null, amount integer)",
    "create table tdDocLine (id integer not null primary key, "
    "doc_id integer not null references tdDoc (id) on delete cascade, "
    "qty integer not null, note varchar(50), constraint ck_tdDocLine_qty check (qty > 0))",
    "create table tdDocPay (id integer not null primary key, "
    "doc_id integer not null references tdDoc (id) on delete cascade, total integer)",
    "create table tdLineNode (id integer not null primary key, "
    "line_id integer not null references tdDocLine (id) on delete cascade, "
    "parent_id integer references tdLineNode (id) on delete cascade, name varchar(30))",
};

const char* const kPostRows[] = {
    "insert into tdDoc (id, docNo, amount) values (1, 'D-1', 100)",
    "insert into tdDocLine (id, doc_id, qty, note) values (11, 1, 1, 'first')",
    "insert into tdDocLine (id, doc_id, qty, note) values (12, 1, 2, 'second')",
    "insert into tdDocPay (id, doc_id, total) values (21, 1, 50)",
    "insert into tdLineNode (id, line_id, parent_id, name) values (31, 11, null, 'root')",
    "insert into tdLineNode (id, line_id, parent_id, name) values (32, 11, 31, 'leaf')",
};

class ServerPostArrayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        client = server.client();
        for (const char* sql : kTables)
            ExecSql(*client, QString::fromLatin1(sql));
        for (const char* sql : kPostRows)
            ExecSql(*client, QString::fromLatin1(sql));

        doc.JClient = client.get();
        doc.TableName = "tdDoc";
        doc.PostedFields = {"docNo", "amount"};
        lines.JClient = client.get();
        lines.TableName = "tdDocLine";
        lines.PostedFields = {"doc_id", "qty", "note"};
        pays.JClient = client.get();
        pays.TableName = "tdDocPay";
        pays.PostedFields = {"doc_id", "total"};
        nodes.JClient = client.get();
        nodes.TableName = "tdLineNode";
        nodes.SelfReferencedField = "parent_id";
        nodes.PostedFields = {"line_id", "parent_id", "name"};
        load();
    }

    void load()
    {
        doc.SQL = {"select id, docNo, amount from tdDoc where id = 1"};
        doc.selectFromDB(30);
        lines.SQL = {"select id, doc_id, qty, note from tdDocLine where doc_id = 1"};
        lines.selectFromDB(30);
        pays.SQL = {"select id, doc_id, total from tdDocPay where doc_id = 1"};
        pays.selectFromDB(30);
        nodes.SQL = {"select n.id, n.line_id, n.parent_id, n.name from tdLineNode n "
                     "join tdDocLine l on l.id = n.line_id where l.doc_id = 1"};
        nodes.selectFromDB(30);
        lines.setMasterSource(&doc, "id", "doc_id");
        pays.setMasterSource(&doc, "id", "doc_id");
        nodes.setMasterSource(&lines, "id", "line_id");
    }

    // Rows of the database as "field=value" texts keyed by id.
    std::map<qint64, QString> rows(const QString& sql)
    {
        RecordingSink sink;
        Select(*client, sink, sql);
        std::map<qint64, QString> out;
        for (const auto& row : sink.rows) {
            QStringList cells;
            for (size_t i = 1; i < row.size(); ++i)
                cells << (row[i].isNull() ? QStringLiteral("null") : row[i].toString());
            out[row[0].toInt64()] = cells.join(QLatin1Char(' '));
        }
        return out;
    }

    qint64 key(TJTable& t) { return t.fieldByName("id")->asInteger(); }

    InProcessServer server;
    std::unique_ptr<TJClient> client;
    TJTable doc, lines, pays, nodes;
};

TEST_F(ServerPostArrayTest, MasterWithTwoDetailsAndATreePostsAsOneAndReloadsTheSame)
{
    // cancel a new master: its new lines go with it and nothing of it is sent
    doc.append();
    doc.fieldByName("docNo")->setAsString("D-cancelled");
    lines.append();
    lines.fieldByName("qty")->setAsInteger(4);
    lines.post();
    doc.cancel();
    ASSERT_TRUE(doc.locate("id", TJValue(1)));

    doc.edit();
    doc.fieldByName("amount")->setAsInteger(175);
    doc.post();

    // the first line edited twice
    ASSERT_TRUE(lines.locate("id", TJValue(11)));
    lines.edit();
    lines.fieldByName("qty")->setAsInteger(5);
    lines.post();
    lines.edit();
    lines.fieldByName("note")->setAsString("first, edited");
    lines.post();
    // a node hung under an existing node of the first line
    ASSERT_TRUE(nodes.locate("id", TJValue(31)));
    nodes.append();
    nodes.fieldByName("parent_id")->setAsInteger(31);
    nodes.fieldByName("name")->setAsString("new leaf");
    nodes.post();

    // the second line edited, then deleted
    ASSERT_TRUE(lines.locate("id", TJValue(12)));
    lines.edit();
    lines.fieldByName("qty")->setAsInteger(9);
    lines.post();
    lines.deleteRecord();

    // a new line with a tree whose child points at a parent inserted after it
    lines.append();
    lines.fieldByName("qty")->setAsInteger(3);
    lines.fieldByName("note")->setAsString("new");
    lines.post();
    const qint64 newLine = key(lines);
    nodes.append();
    nodes.fieldByName("name")->setAsString("top");
    nodes.post();
    const qint64 top = key(nodes);
    nodes.append();
    nodes.fieldByName("parent_id")->setAsInteger(top);
    nodes.fieldByName("name")->setAsString("child");
    nodes.post();
    const qint64 child = key(nodes);
    nodes.append();
    nodes.fieldByName("parent_id")->setAsInteger(top);
    nodes.fieldByName("name")->setAsString("late parent");
    nodes.post();
    const qint64 lateParent = key(nodes);
    ASSERT_TRUE(nodes.locate("id", TJValue(child)));
    nodes.edit();
    nodes.fieldByName("parent_id")->setAsInteger(lateParent);
    nodes.post();
    EXPECT_LT(newLine, 0);
    // keys are handed out downwards: the child goes to the server before its new parent
    EXPECT_GT(child, lateParent);

    pays.append();
    pays.fieldByName("total")->setAsInteger(125);
    pays.post();

    ASSERT_TRUE(doc.locate("id", TJValue(1)));
    EXPECT_EQ(doc.applyToDB(), 1);
    EXPECT_FALSE(doc.isModified());

    // the client holds the server's keys now
    for (TJTable* t : {&lines, &pays, &nodes}) {
        t->setMasterSource(nullptr, QString(), QString());
        for (t->first(); !t->eof(); t->next())
            EXPECT_GT(key(*t), 0) << t->TableName.toStdString();
    }

    EXPECT_EQ(rows("select id, docNo, amount from tdDoc order by id"), (std::map<qint64, QString>{{1, "D-1 175"}}));
    const auto dbLines = rows("select id, doc_id, qty, note from tdDocLine order by id");
    ASSERT_EQ(dbLines.size(), 2u);
    EXPECT_EQ(dbLines.at(11), "1 5 first, edited");
    const qint64 newLineId = std::prev(dbLines.end())->first;
    EXPECT_EQ(dbLines.at(newLineId), "1 3 new");
    EXPECT_EQ(rows("select id, doc_id, total from tdDocPay order by id").size(), 2u);

    const auto names = rows("select n.id, n.name, n.line_id, p.name from tdLineNode n "
                            "left join tdLineNode p on p.id = n.parent_id order by n.id");
    QStringList tree;
    for (const auto& [id, text] : names)
        if (id != 31 && id != 32)
            tree << text;
    tree.sort();
    const QString nl = QString::number(newLineId);
    EXPECT_EQ(tree, (QStringList{"child " + nl + " late parent", "late parent " + nl + " top", "new leaf 11 root",
                                 "top " + nl + " null"}));
    EXPECT_EQ(names.at(32), "leaf 11 root");

    // what the client shows is what the database holds
    lines.setMasterSource(nullptr, QString(), QString());
    std::map<qint64, QString> shown;
    for (lines.first(); !lines.eof(); lines.next())
        shown[key(lines)] = QStringLiteral("%1 %2 %3")
                                .arg(lines.fieldByName("doc_id")->asInteger())
                                .arg(lines.fieldByName("qty")->asInteger())
                                .arg(lines.fieldByName("note")->asString());
    EXPECT_EQ(shown, dbLines);
}

// Edits go to the server before inserts, so an existing node moved under a
// node that is new in the same save names a parent that has no key yet. It
// used to be saved with no parent at all while the client showed the new one.
TEST_F(ServerPostArrayTest, ExistingNodeMovedUnderANewNodeKeepsItsNewParent)
{
    ASSERT_TRUE(lines.locate("id", TJValue(11)));
    nodes.append();
    nodes.fieldByName("parent_id")->setAsInteger(31);
    nodes.fieldByName("name")->setAsString("hub");
    nodes.post();
    const qint64 hub = key(nodes);
    ASSERT_LT(hub, 0);
    ASSERT_TRUE(nodes.locate("id", TJValue(32)));
    nodes.edit();
    nodes.fieldByName("parent_id")->setAsInteger(hub);
    nodes.fieldByName("name")->setAsString("moved leaf");
    nodes.post();
    // the root itself goes under a new node: a second edit in the same block
    // must not take the first one's parent
    nodes.append();
    nodes.fieldByName("name")->setAsString("new root");
    nodes.post();
    const qint64 newRoot = key(nodes);
    ASSERT_TRUE(nodes.locate("id", TJValue(31)));
    nodes.edit();
    nodes.fieldByName("parent_id")->setAsInteger(newRoot);
    nodes.post();

    ASSERT_TRUE(doc.locate("id", TJValue(1)));
    EXPECT_EQ(doc.applyToDB(), 1);
    EXPECT_FALSE(doc.isModified());

    const auto tree = rows("select n.id, n.name, p.name from tdLineNode n "
                           "left join tdLineNode p on p.id = n.parent_id order by n.id");
    ASSERT_EQ(tree.size(), 4u);
    EXPECT_EQ(tree.at(31), "root new root");
    EXPECT_EQ(tree.at(32), "moved leaf hub");
    std::map<QString, qint64> ids;
    for (const auto& [id, text] : rows("select id, name from tdLineNode order by id"))
        ids[text] = id;
    ASSERT_EQ(ids.size(), 4u);
    EXPECT_EQ(tree.at(ids.at("hub")), "hub root");
    EXPECT_EQ(tree.at(ids.at("new root")), "new root null");

    // the client shows what the server holds
    nodes.setMasterSource(nullptr, QString(), QString());
    std::map<qint64, qint64> shown;
    for (nodes.first(); !nodes.eof(); nodes.next())
        shown[key(nodes)] = nodes.fieldByName("parent_id")->asInteger();
    EXPECT_EQ(shown, (std::map<qint64, qint64>{{31, ids.at("new root")},
                                               {32, ids.at("hub")},
                                               {ids.at("hub"), 31},
                                               {ids.at("new root"), 0}}));
    EXPECT_EQ(nodes.getListener()->editedRecords().count(), 0);
}

TEST_F(ServerPostArrayTest, FailingPostKeepsEveryChangeAndASecondPostSucceeds)
{
    doc.edit();
    doc.fieldByName("amount")->setAsInteger(300);
    doc.post();
    ASSERT_TRUE(lines.locate("id", TJValue(11)));
    lines.edit();
    lines.fieldByName("note")->setAsString("kept");
    lines.post();
    lines.append();
    lines.fieldByName("qty")->setAsInteger(-5);
    lines.post();
    const qint64 temp = key(lines);
    ASSERT_TRUE(doc.locate("id", TJValue(1)));

    try {
        doc.applyToDB();
        FAIL() << "a line with a negative quantity was posted";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().contains("CK_TDDOCLINE_QTY", Qt::CaseInsensitive)) << e.message().toStdString();
    }
    // nothing reached the database
    EXPECT_EQ(rows("select id, amount from tdDoc"), (std::map<qint64, QString>{{1, "100"}}));
    EXPECT_EQ(rows("select id, note from tdDocLine order by id"),
              (std::map<qint64, QString>{{11, "first"}, {12, "second"}}));
    // nothing left the client
    EXPECT_TRUE(doc.isModified());
    EXPECT_EQ(doc.fieldByName("amount")->asInteger(), 300);
    EXPECT_EQ(lines.getListener()->editedRecords().count(), 1);
    ASSERT_TRUE(lines.locate("id", TJValue(temp)));

    lines.edit();
    lines.fieldByName("qty")->setAsInteger(5);
    lines.post();
    ASSERT_TRUE(doc.locate("id", TJValue(1)));
    EXPECT_EQ(doc.applyToDB(), 1);
    EXPECT_EQ(rows("select id, amount from tdDoc"), (std::map<qint64, QString>{{1, "300"}}));
    const auto dbLines = rows("select id, qty, note from tdDocLine order by id");
    ASSERT_EQ(dbLines.size(), 3u);
    EXPECT_EQ(dbLines.at(11), "1 kept");
    EXPECT_EQ(std::prev(dbLines.end())->second, "5 null");
}

// An edit must never land on nothing: were the rest committed, the user would
// believe a line saved that no longer exists.
TEST_F(ServerPostArrayTest, EditOfALineAnotherUserDeletedFailsThePostAndCommitsNothing)
{
    doc.edit();
    doc.fieldByName("amount")->setAsInteger(250);
    doc.post();
    ASSERT_TRUE(lines.locate("id", TJValue(12)));
    lines.edit();
    lines.fieldByName("qty")->setAsInteger(7);
    lines.fieldByName("note")->setAsString("edited meanwhile");
    lines.post();

    auto other = server.client();
    ExecSql(*other, QStringLiteral("delete from tdDocLine where id = 12"));

    ASSERT_TRUE(doc.locate("id", TJValue(1)));
    try {
        doc.applyToDB();
        FAIL() << "an edit of a deleted line was posted";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(),
                  QStringLiteral("Запись 12 таблицы tdDocLine не найдена: её удалил другой пользователь."));
    }
    // the document's edit went to the server before the line's: it was rolled back
    EXPECT_EQ(rows("select id, amount from tdDoc"), (std::map<qint64, QString>{{1, "100"}}));
    EXPECT_EQ(rows("select id, qty, note from tdDocLine order by id"), (std::map<qint64, QString>{{11, "1 first"}}));
    // the client keeps every edit, to be saved again or given up
    EXPECT_TRUE(doc.isModified());
    EXPECT_EQ(doc.fieldByName("amount")->asInteger(), 250);
    EXPECT_EQ(lines.getListener()->editedRecords().count(), 1);
    ASSERT_TRUE(lines.locate("id", TJValue(12)));
    EXPECT_EQ(lines.fieldByName("qty")->asInteger(), 7);
    EXPECT_EQ(lines.fieldByName("note")->asString(), "edited meanwhile");
}

// "Café ✓" used to be stored as "Caf? ?". A text the server's code page
// cannot hold is refused where it is typed and on every way out; the edits
// around it post as they are.
TEST_F(ServerPostArrayTest, TextsOutsideTheCodePageNeverReachTheDatabase)
{
    const QString tail = " нельзя передать на сервер: его нет в кодировке Windows-1251.";
    ASSERT_TRUE(lines.locate("id", TJValue(11)));
    lines.edit();
    lines.fieldByName("qty")->setAsInteger(4);
    try {
        lines.fieldByName("note")->setAsString("Café ✓ Ω ж");
        FAIL() << "the text was taken";
    } catch (const TEncodingError& e) {
        EXPECT_EQ(e.message(), "Поле «note»: символ «é» (U+00E9)" + tail);
    }
    EXPECT_EQ(lines.fieldByName("note")->asString(), "first");
    lines.fieldByName("note")->setAsString("Кафе ж");
    lines.post();

    server.faults().clearCalls();
    TJTable probe;
    probe.JClient = client.get();
    probe.SQL = {"select id from tdDocLine where note = 'Café'"};
    EXPECT_THROW(probe.selectFromDB(30), TEncodingError);
    EXPECT_THROW(TSystemRequests(*client).execSQL("update tdDocLine set note = '✓'", 30), TEncodingError);
    EXPECT_THROW(TSystemRequests(*client).deleteRec("tdDocLineΩ", "id", TJValue(12)), TEncodingError);
    EXPECT_TRUE(server.faults().calls().empty());

    ASSERT_TRUE(doc.locate("id", TJValue(1)));
    EXPECT_EQ(doc.applyToDB(), 1);
    EXPECT_EQ(rows("select id, qty, note from tdDocLine order by id"),
              (std::map<qint64, QString>{{11, "4 Кафе ж"}, {12, "2 second"}}));
}

TEST_F(ServerPostArrayTest, NewMainRecordTakesItsKeyFromTheGenerator)
{
    doc.append();
    doc.fieldByName("docNo")->setAsString("D-2");
    lines.append();
    lines.fieldByName("qty")->setAsInteger(7);
    lines.post();
    const qint64 id = doc.applyToDB();
    doc.post();
    EXPECT_GT(id, 1);
    EXPECT_EQ(rows("select id, docNo from tdDoc order by id").at(id), "D-2");
    const auto dbLines = rows(QStringLiteral("select id, doc_id, qty from tdDocLine where doc_id = %1").arg(id));
    ASSERT_EQ(dbLines.size(), 1u);
    EXPECT_EQ(dbLines.begin()->second, QStringLiteral("%1 7").arg(id));
}

} // namespace
