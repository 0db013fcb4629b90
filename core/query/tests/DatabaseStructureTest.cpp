/*
 * Checks how a schema read from XML answers lookups by name, id and caption, and how it is fetched
 * over a connection when it is first needed. One XML text serves both parts: a fixture without a
 * client parses it directly, and a fake server returns it to a real client object in the other.
 * Separate tests cover version numbers turned into ordered integers and the table names picked out
 * of SQL text. Many failures are compared by their exact message, so rewording an error in the
 * schema code breaks tests here.
 */
#include "core/connection/JClient.h"
#include "core/query/DatabaseStructure.h"
#include "core/text/XmlElement.h"
#include "core/wire/Clock.h"
#include "testsupport/ConnectionKit.h"
#include "testsupport/FakeServer.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace zx;
using namespace zx::test;

namespace {

// Five tables: a document with and without docNo, a reference table with a
// foreign key, its detail, and a table read with its edge rules.
const char* const kSchemaXml = R"(<?xml version="1.0"?>
<tables>
  <table>
    <name>tbClient</name>
    <caption>Клиенты</caption>
    <tableType>1</tableType>
    <table_id>10</table_id>
    <isSynchronized>TRUE</isSynchronized>
    <isUserTable>1</isUserTable>
    <isExternal>0</isExternal>
    <dbGenerator>gen_client</dbGenerator>
    <hasHistoryTable>yes</hasHistoryTable>
    <fields>
      <field><name>id</name><type>4</type><isKeyField>true</isKeyField><notNull>true</notNull></field>
      <field><name>sys_ins</name><type>93</type></field>
      <field><name>isDeleted</name><type>4</type></field>
      <field><name>group_id</name><caption>  Группа </caption><type>4</type></field>
      <field><name>name</name><caption>Наименование</caption><type>12</type><precision>100</precision>
             <unique>false</unique><defaultValue>''</defaultValue><guiType>text</guiType></field>
      <field><name>code</name><caption>Код</caption><type>12</type></field>
    </fields>
    <fkConstraints>
      <fk><name>fk_client_group</name><fields>GROUP_ID</fields><refTable>tbClientGroup</refTable><refFields>id</refFields></fk>
    </fkConstraints>
    <registers><r>regDebts</r><r>regSales</r></registers>
    <parentTables/>
  </table>
  <table>
    <name>tbDocSale</name>
    <caption>Продажа</caption>
    <tableType>3</tableType>
    <table_id>20</table_id>
    <fields>
      <field><name>id</name><isKeyField>true</isKeyField></field>
      <field><name>docNo</name></field>
      <field><name>name</name></field>
    </fields>
  </table>
  <table>
    <name>tbDocSaleItem</name>
    <tableType>2</tableType>
    <table_id>21</table_id>
    <fields>
      <field><name>id</name><isKeyField>true</isKeyField></field>
      <field><name>doc_id</name></field>
      <field><name>qty</name></field>
    </fields>
    <fkConstraints>
      <fk><name>fk_item_doc</name><fields>doc_id</fields><refTable>tbDocSale</refTable><refFields>id</refFields></fk>
    </fkConstraints>
    <parentTables>
      <p><name>TBDOCSALE</name><fieldName>doc_id</fieldName></p>
      <p><name>tbDocSale</name><fieldName>doc2_id</fieldName></p>
    </parentTables>
  </table>
  <table>
    <name>tbDocMove</name>
    <tableType>3</tableType>
    <table_id>22</table_id>
    <fields>
      <field><name>ID</name></field>
      <field><name>sync_unload</name></field>
      <field><name>store_id</name></field>
      <field><name>note</name></field>
    </fields>
    <fkConstraints>
      <fk><name>fk_move_store</name><fields>store_id</fields><refTable>tbStore</refTable><refFields>id</refFields></fk>
    </fkConstraints>
  </table>
  <anything>
    <name>tbOdd</name>
    <tableType>x12</tableType>
    <table_id>99999999999</table_id>
    <Caption>ignored: names are exact</Caption>
    <isUserTable>maybe</isUserTable>
    <isExternal>-7</isExternal>
    <fields><f><name>id</name><precision>  </precision><notNull>False</notNull></f></fields>
  </anything>
</tables>)";

// Parses the shared XML anew for each test, so a test that changes the schema cannot affect
// another.
class SchemaTest : public ::testing::Test {
protected:
    void SetUp() override { schema.loadFromXML(QString::fromUtf8(kSchemaXml)); }
    // With a null client there is nothing to fetch from, so the content has to come from
    // loadFromXML.
    TDatabaseStructure schema{nullptr};
};

// The fifth entry is an element called anything, not table; finding tbOdd at index 4 shows that
// the element's name does not matter and that document order is kept.
TEST_F(SchemaTest, EveryChildOfTheRootIsATableInOrder)
{
    const auto& tables = schema.getTables();
    ASSERT_EQ(tables.size(), 5u);
    EXPECT_EQ(tables[0]->name, QStringLiteral("tbClient"));
    EXPECT_EQ(tables[4]->name, QStringLiteral("tbOdd"));
    EXPECT_TRUE(schema.isLoaded());
}

// tbClient holds the ordinary forms and tbOdd the odd ones. In tbOdd a type of x12, an id too
// large for 32 bits, a blank precision and missing lists are read as -1 or as empty, and none of
// them raises.
TEST_F(SchemaTest, ValuesAreReadWithTheirEdgeRules)
{
    const TTableStructure* c = schema.getTable(QStringLiteral("tbClient"));
    EXPECT_EQ(c->caption, QStringLiteral("Клиенты"));
    EXPECT_EQ(c->tableType, 1);
    EXPECT_EQ(c->table_id, 10);
    EXPECT_TRUE(c->isSynchronized);
    EXPECT_TRUE(c->isUserTable);
    EXPECT_FALSE(c->isExternal);
    EXPECT_FALSE(c->hasHistoryTable); // "yes" is neither a boolean word nor a number
    EXPECT_EQ(c->dbGenerator, QStringLiteral("gen_client"));
    EXPECT_EQ(c->registers, (QStringList{QStringLiteral("regDebts"), QStringLiteral("regSales")}));
    ASSERT_EQ(c->fields.size(), 6u);
    // Fields keep their order in the XML, and the tests below rely on these positions: 3 is
    // group_id, 4 is name, 5 is code.
    const TFieldStructure* name = c->fields[4].get();
    EXPECT_EQ(name->type, 12);
    EXPECT_EQ(name->precision, 100);
    // The XML gives this field no scale; a missing number reads as -1, the same as an unreadable
    // one.
    EXPECT_EQ(name->scale, -1);
    // The two apostrophes come through as written: the reader does not unquote an SQL literal.
    EXPECT_EQ(name->defaultValue, QStringLiteral("''"));
    EXPECT_EQ(name->guiType, QStringLiteral("text"));
    EXPECT_EQ(name->owner(), c);
    EXPECT_TRUE(c->fields[0]->notNull);
    ASSERT_EQ(c->fkConstraints.size(), 1u);
    EXPECT_EQ(c->fkConstraints[0]->refTable, QStringLiteral("tbClientGroup"));

    const TTableStructure* odd = schema.getTable(QStringLiteral("tbOdd"));
    EXPECT_EQ(odd->tableType, -1);   // unreadable
    EXPECT_EQ(odd->table_id, -1);    // beyond 32 bits
    EXPECT_EQ(odd->caption, QString());
    // getCaption falls back to the name, while the caption member itself stays empty.
    EXPECT_EQ(odd->getCaption(), QStringLiteral("tbOdd"));
    // The XML says maybe, which is neither a boolean word nor a number and so counts as false.
    EXPECT_FALSE(odd->isUserTable);
    EXPECT_TRUE(odd->isExternal);    // any number but 0
    EXPECT_FALSE(odd->isSynchronized); // missing
    EXPECT_TRUE(odd->fkConstraints.empty());
    EXPECT_TRUE(odd->parentTables.empty());
    ASSERT_EQ(odd->fields.size(), 1u);
    EXPECT_EQ(odd->fields[0]->precision, -1);
    EXPECT_EQ(odd->fields[0]->type, -1);
    EXPECT_FALSE(odd->fields[0]->notNull);
}

// A value is true when it is the word true in any case or a whole number other than zero: -3 is
// true, 00 is false, and 1.5 is false because it is not a whole number. Spaces around the value
// are ignored. ReadFilterBool, which reads the flags of grid filters, differs: it takes 0.5 as
// true.
TEST(SchemaBooleans, AcceptWordsInAnyCaseAndNumbers)
{
    struct Case {
        const char* text;
        bool value;
    };
    const Case cases[] = {{"true", true},  {"TRUE", true},   {"tRuE", true}, {"false", false}, {"FALSE", false},
                          {"1", true},     {"-3", true},     {"0", false},   {"00", false},    {"", false},
                          {"yes", false},  {"1.5", false},   {" 1 ", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A new structure for each text, so that no value is left over from the case before.
        TDatabaseStructure s(nullptr);
        s.loadFromXML(QStringLiteral("<t><table><name>a</name><isExternal>%1</isExternal></table></t>")
                          .arg(QString::fromUtf8(c.text)));
        EXPECT_EQ(s.getTable(QStringLiteral("a"))->isExternal, c.value);
    }
}

// The find method answers an unknown name with null, while the get methods raise and name the
// missing table or id. Names are matched without regard to case, but the result carries the
// spelling of the XML.
TEST_F(SchemaTest, TableLookups)
{
    EXPECT_EQ(schema.getTable(QStringLiteral("TBCLIENT"))->name, QStringLiteral("tbClient"));
    EXPECT_EQ(schema.findTable(QStringLiteral("tbNone")), nullptr);
    EXPECT_EQ(schema.getTableById(20)->name, QStringLiteral("tbDocSale"));
    try {
        schema.getTable(QStringLiteral("tbNone"));
        // FAIL leaves the test by returning, not by throwing, so the catch below cannot swallow
        // it.
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Table \"tbNone\" not found (TDatabaseStructure.getTable)."));
    }
    try {
        schema.getTableById(7);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Table 7 not found (TDatabaseStructure.getTableById)."));
    }
}

// The results are compared as pointers: lookups hand out the schema's own field objects and not
// copies. A caption matches after trimming on both sides and without regard to case, so the stored
// "  Группа " is found by " группа  ".
TEST_F(SchemaTest, FieldLookups)
{
    const TTableStructure* c = schema.getTable(QStringLiteral("tbClient"));
    EXPECT_EQ(c->findField(QStringLiteral("NAME")), c->fields[4].get());
    EXPECT_EQ(c->findField(QStringLiteral("none")), nullptr);
    EXPECT_EQ(c->findFieldByCaption(QStringLiteral(" группа  ")), c->fields[3].get());
    EXPECT_EQ(c->findFieldByCaption(QString()), nullptr); // empty captions never match
    EXPECT_EQ(c->getFieldIndex(QStringLiteral("Code")), 5);
    EXPECT_EQ(c->getKeyField()->name, QStringLiteral("id"));
    EXPECT_EQ(c->fields[4]->getCaption(), QStringLiteral("Наименование"));
    EXPECT_EQ(c->fields[0]->getCaption(), QStringLiteral("id"));
    // The constraint spells its field GROUP_ID and the field is called group_id, so the two are
    // matched without regard to case.
    EXPECT_EQ(c->fields[3]->getFKConstraint(), c->fkConstraints[0].get());
    EXPECT_EQ(c->fields[4]->getFKConstraint(), nullptr);
    EXPECT_EQ(c->getFKConstraintName(QStringLiteral("group_id")), QStringLiteral("fk_client_group"));

    // The call is held back in a lambda, so that the loop below can run it inside its own try
    // block.
    struct Failure {
        std::function<void()> call;
        QString message;
    };
    // tbDocMove has a field called ID but none marked isKeyField; the key is found by the mark and
    // not by the name.
    const TTableStructure* move = schema.getTable(QStringLiteral("tbDocMove"));
    const std::vector<Failure> failures = {
        {[&] { c->getFieldIndex(QStringLiteral("none")); }, QStringLiteral("Field \"none\" not found.")},
        {[&] { move->getKeyField(); }, QStringLiteral("Key field not found for table \"tbDocMove\".")},
        {[&] { c->getFKConstraintName(QStringLiteral("code")); },
         QStringLiteral("Foreign key constraint not found for fields \"code\".")},
    };
    for (const Failure& f : failures) {
        try {
            f.call();
            // Unlike FAIL this does not leave the test, so the remaining cases still run.
            ADD_FAILURE() << "no error for " << f.message.toStdString();
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), f.message);
        }
    }
}

// docNo wins over name, as tbDocSale has both. For tbDocMove the search goes through its fields in
// order: ID and sync_unload are passed over as service fields, store_id as a foreign key, and note
// is taken.
TEST_F(SchemaTest, NameFieldFollowsItsOrderOfPreference)
{
    EXPECT_EQ(schema.getTable(QStringLiteral("tbDocSale"))->getNameField(), QStringLiteral("docNo"));
    EXPECT_EQ(schema.getTable(QStringLiteral("tbClient"))->getNameField(), QStringLiteral("name"));
    // A document without docNo or name: the first field that is neither a
    // service field nor a foreign key.
    EXPECT_EQ(schema.getTable(QStringLiteral("tbDocMove"))->getNameField(), QStringLiteral("note"));
    // id is passed over and doc_id is a foreign key, which leaves qty.
    EXPECT_EQ(schema.getTable(QStringLiteral("tbDocSaleItem"))->getNameField(), QStringLiteral("qty"));
    // id is the one field of this table, so it is returned although it would be passed over
    // elsewhere.
    EXPECT_EQ(schema.getTable(QStringLiteral("tbOdd"))->getNameField(), QStringLiteral("id"));
}

// tbDocSaleItem names tbDocSale in two parent entries, through doc_id and doc2_id, and is listed
// twice. A caller that wants distinct tables has to drop the repeats itself. One entry is spelled
// TBDOCSALE, so case does not matter here either.
TEST_F(SchemaTest, ChildTablesAreListedOncePerParentEntry)
{
    const auto children = schema.getTable(QStringLiteral("tbDocSale"))->getChildTables();
    ASSERT_EQ(children.size(), 2u);
    EXPECT_EQ(children[0]->name, QStringLiteral("tbDocSaleItem"));
    EXPECT_EQ(children[1], children[0]);
    EXPECT_TRUE(schema.getTable(QStringLiteral("tbClient"))->getChildTables().empty());
}

// The name is made of a prefix, the table name, two underscores and the positions of the fields:
// group_id is at 3 and code at 5, which gives indtbClient__3_5. Moving a field in the XML
// therefore changes the names. An empty field list gives an empty name.
TEST_F(SchemaTest, IndexAndUniqueNames)
{
    const TTableStructure* c = schema.getTable(QStringLiteral("tbClient"));
    EXPECT_EQ(c->getIndexName(QStringLiteral("group_id,code")), QStringLiteral("indtbClient__3_5"));
    EXPECT_EQ(c->getUniqueName(QStringLiteral("name")), QStringLiteral("untbClient__4"));
    EXPECT_EQ(c->getIndexName(QString()), QString());
    try {
        // The list is split at the commas without trimming, so the space becomes part of the name
        // that is looked up.
        c->getIndexName(QStringLiteral("name, code"));
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Field \" code\" not found."));
    }
}

// Reads the schema through the interface TSelection walks its paths with. A missing field is an
// empty optional here and not an error, and the referenced table comes from the foreign key
// constraint, since the field itself does not hold it in the XML.
TEST_F(SchemaTest, TheSelectBuildersViewOfTheSchema)
{
    const TSelectionSchema& view = schema;
    EXPECT_EQ(view.tableCaption(QStringLiteral("tbdocsaleitem")), QStringLiteral("tbDocSaleItem"));
    const auto group = view.findFieldByCaption(QStringLiteral("tbClient"), QStringLiteral("Группа"));
    ASSERT_TRUE(group.has_value());
    EXPECT_EQ(group->name, QStringLiteral("group_id"));
    EXPECT_EQ(group->refTable, QStringLiteral("tbClientGroup"));
    EXPECT_FALSE(view.findField(QStringLiteral("tbClient"), QStringLiteral("none")).has_value());
    EXPECT_EQ(view.keyField(QStringLiteral("tbClient")), QStringLiteral("id"));
}

// A parse that raises must leave the structure unloaded; otherwise later lookups would treat a
// broken schema as complete. After such a failure the same object can still be filled, here from
// an element tree built by hand.
TEST(SchemaXml, ClearForgetsAndMalformedTextRaises)
{
    TDatabaseStructure s(nullptr);
    s.loadFromXML(QStringLiteral("<a><b><name>t</name></b></a>"));
    ASSERT_EQ(s.getTables().size(), 1u);
    s.clear();
    EXPECT_FALSE(s.isLoaded());
    EXPECT_THROW(s.getTables(), Error); // nothing to load from
    EXPECT_THROW(s.loadFromXML(QStringLiteral("<a><b>")), Error);
    EXPECT_FALSE(s.isLoaded());
    TXmlElement root(QStringLiteral("root"));
    root.addChild(QStringLiteral("x")).addChild(QStringLiteral("name"), QStringLiteral("tbX"));
    s.loadFromXMLElem(root);
    EXPECT_EQ(s.getTable(QStringLiteral("tbx"))->name, QStringLiteral("tbX"));
}

// ---- Loading through the connection --------------------------------------------------

class SchemaOverConnection : public ::testing::Test {
protected:
    // The handler answers a batch with one entry per request, in the same order: the schema text
    // for kind 52 and an empty entry for other kinds, so that the answers stay in line with the
    // requests.
    void SetUp() override
    {
        PrepareClient(client, server);
        server.setHandler([this](FakeConnection& c, const FakeBatch& b) {
            FakeResponse r;
            // The flag is read and cleared in one step, so one batch fails and the next one
            // succeeds without the test doing anything.
            if (failNext.exchange(false)) {
                r.errorCode = 1;
                r.message = QStringLiteral("Схема недоступна");
            }
            for (const FakeRequest& q : b.requests) {
                if (q.kind == 52)
                    r.entries.push_back(FakeEntry{{TJValue(QString::fromUtf8(kSchemaXml))}, {}});
                else
                    r.entries.push_back(FakeEntry{});
            }
            c.respond(b, r);
        });
    }

    // Counts the schema requests over the batches received so far. Other kinds are left out, so
    // whatever else the client sends does not disturb the count.
    int schemaRequests() const
    {
        int n = 0;
        for (const FakeBatch& b : server.batches())
            for (const FakeRequest& r : b.requests)
                n += r.kind == 52 ? 1 : 0;
        return n;
    }

    // Members are destroyed in reverse order: the client goes first, then the server, then the
    // clock the server points to. The flag is declared ahead of them because the server's handler
    // reads it through the captured fixture.
    std::atomic<bool> failNext{false};
    TManualClock clock;
    FakeServer server{&clock};
    TJClient client;
};

// Obtaining the structure opens no connection; the first lookup does. The lookups by name and by
// id share a single fetch, and clear makes the next lookup fetch again, which brings the count to
// 2.
TEST_F(SchemaOverConnection, IsFetchedOnTheFirstLookupAndKept)
{
    TDatabaseStructure& s = DatabaseStructureOf(client);
    EXPECT_EQ(&s, &DatabaseStructureOf(client));
    EXPECT_FALSE(s.isLoaded());
    EXPECT_EQ(server.connectionCount(), 0);
    EXPECT_EQ(s.getTable(QStringLiteral("tbclient"))->table_id, 10);
    EXPECT_EQ(s.getTableById(22)->name, QStringLiteral("tbDocMove"));
    EXPECT_EQ(schemaRequests(), 1);
    s.clear();
    EXPECT_NE(s.findTable(QStringLiteral("tbDocSale")), nullptr);
    EXPECT_EQ(schemaRequests(), 2);
}

// The server's message reaches the caller unchanged, and the failure is not remembered: the
// structure stays unloaded, so the next call sends a new request.
TEST_F(SchemaOverConnection, AFailedFetchIsRaisedAndTriedAgainNextTime)
{
    failNext = true;
    try {
        DatabaseStructureOf(client).getTables();
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Схема недоступна"));
    }
    EXPECT_FALSE(DatabaseStructureOf(client).isLoaded());
    EXPECT_EQ(DatabaseStructureOf(client).getTables().size(), 5u);
}

// ---- Global routines ------------------------------------------------------------------

TEST(VersionNumbers, AsIntegers)
{
    struct Case {
        const char* text;
        // 64 bits are needed: 22.0.0 gives 2200000000, and a signed 32-bit integer ends at
        // 2147483647.
        qint64 value;
    };
    // The minor and the last part take four decimal digits each: 1.2.3 is 1 * 100000000 + 2 *
    // 10000 + 3 = 100020003. The order of versions holds as long as those two parts stay at or
    // below 9999.
    const Case full[] = {
        {"1.2.3", 100020003LL},
        {"0.0.0", 0},
        {"21.9999.9999", 2199999999LL},
        {"22.0.0", 2200000000LL}, // past 32 bits and still ordered
        {"5.12.1003", 500121003LL},
    };
    for (const Case& c : full) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(VersionToInt(QString::fromUtf8(c.text)), c.value);
    }
    EXPECT_LT(VersionToInt(QStringLiteral("21.9999.9999")), VersionToInt(QStringLiteral("22.0.0")));
    // With two parts the weight of the first is 10000: 2 * 10000 + 15 = 20015. Short and full
    // results are on different scales and cannot be compared with each other.
    EXPECT_EQ(ShortVersionToInt(QStringLiteral("2.15")), 20015);
    EXPECT_EQ(ShortVersionToInt(QStringLiteral("5.12")), 50012);

    // Exactly three numeric parts are required; an empty part fails as well, and so does a number
    // of eleven digits.
    for (const char* bad : {"1.2", "1.2.3.4", "a.b.c", "1..3", "", "99999999999.0.0"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(VersionToInt(QString::fromUtf8(bad)), ConvertError);
    }
    for (const char* bad : {"2", "2.x", "1.2.3", ""}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ShortVersionToInt(QString::fromUtf8(bad)), ConvertError);
    }
}

// Names are collected in lower case, without quotes, in order of appearance and once each. A
// keyword counts when white space precedes it, so a text that begins with from gives nothing.
// After from just the first name is taken; tables after a comma are not listed. Quoted literals
// are skipped, and a subselect contributes its inner table.
TEST(SqlTables, NamesAfterFromAndJoin)
{
    struct Case {
        const char* sql;
        QStringList tables;
    };
    const Case cases[] = {
        {"select * from tbA a join tbB b on a.id = b.a_id", {QStringLiteral("tba"), QStringLiteral("tbb")}},
        {"select 1 from  \"tbQuoted\" q", {QStringLiteral("tbquoted")}},
        {"select ' from tbLiteral ' as x from tbReal", {QStringLiteral("tbreal")}},
        {"select * from (select id from tbInner) x", {QStringLiteral("tbinner")}},
        {"select *\r\nfrom\r\ntbLines\r\nleft join tbB on 1=1", {QStringLiteral("tblines"), QStringLiteral("tbb")}},
        {"select * from tbA, tbB", {QStringLiteral("tba")}},
        {"select * from tbA,tbB", {QStringLiteral("tba")}},
        {"select * from tbA join tbA x on 1=1", {QStringLiteral("tba")}},
        {"from tbStart", {}},
        {"select * from ", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.sql);
        QStringList list;
        GetSQLTables(QString::fromUtf8(c.sql), list);
        EXPECT_EQ(list, c.tables);
    }
    // The caller's list may already hold names, and one that is present is not added a second
    // time.
    QStringList kept{QStringLiteral("tbx")};
    GetSQLTables(QStringLiteral("select 1 from tbX"), kept);
    EXPECT_EQ(kept, QStringList{QStringLiteral("tbx")});
}

// Positions count from 1, so 4 in "ab cd" is the letter c. A word ends at a space, a carriage
// return or the end of the text, and a start just past the end gives an empty text.
TEST(SqlTables, CopyWord)
{
    EXPECT_EQ(CopyWord(QStringLiteral("ab cd"), 1), QStringLiteral("ab"));
    EXPECT_EQ(CopyWord(QStringLiteral("ab cd"), 4), QStringLiteral("cd"));
    EXPECT_EQ(CopyWord(QStringLiteral("ab\rcd"), 1), QStringLiteral("ab"));
    EXPECT_EQ(CopyWord(QStringLiteral("ab"), 3), QString());
}

} // namespace
