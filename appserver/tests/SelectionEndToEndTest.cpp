// Selections and grid filters run on zx-server against the demo directories
// and sales: what the builder writes must be SQL that Firebird takes and that
// picks the rows the user meant.

#include "appserver/tests/ServerTestKit.h"

#include "core/data/JTable.h"
#include "core/query/Selection.h"
#include "core/text/Error.h"
#include "core/text/FormatSettings.h"
#include "core/text/XmlElement.h"
#include "core/wire/JValue.h"
#include "testsupport/SuiteLabels.h"

#include <gtest/gtest.h>

#include <QDate>
#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>

// These suites talk to a real zx-server.
ZX_SUITE_LABELS(GoodsList, "e2e");
ZX_SUITE_LABELS(SaleCard, "e2e");
ZX_SUITE_LABELS(SalesList, "e2e");

using namespace zx;
using namespace zx::test;

namespace {

// These go as decimal text into the dataType element of a filter, so they have to be the codes
// that TSelection reads there. The tests use kDate for docDate, which is compared by whole days,
// and kDateTime for docDt, which is compared with its time of day.
constexpr int kText = 1;
constexpr int kNumber = 6;
constexpr int kDate = 9;
constexpr int kDateTime = 11;

// One item of a column condition. The code picks the operator: 1 and 2 are equal and not equal, 3
// to 8 begin, end and contain, each followed by its negation, 9 to 12 are <, <=, > and >=, and 13
// to 16 are the folder operators. The value is text as the user typed it, even for numbers and
// moments.
struct Cond {
    int code;
    QString value;
    // Only the folder operators 13 to 16 are given an id here. Null and empty differ: a null id
    // writes no id element, while "" writes an empty one, which is how {14, "", ""} asks for rows
    // at the top level.
    QString id = QString();
};

// The filter element as the grid header manager and the filter editor write it.
class FilterXml {
public:
    // The fields element must exist before the first column is added, because column()
    // dereferences what child("fields") returns without a check.
    FilterXml() : root(QStringLiteral("filter")) { root.addChild(QStringLiteral("fields")); }

    // Adds one column's condition. andOp joins the items of this column: {12, "0,1"} and {10,
    // "0,25"} with true mean a range, with false either would do. Separate calls for different
    // columns narrow each other, whatever andOp says. The filter itself is returned so that calls
    // can be chained.
    FilterXml& condition(const QString& alias, int dataType, bool andOp, const std::vector<Cond>& items)
    {
        TXmlElement& body = column(alias, QStringLiteral("condition"));
        body.addChild(QStringLiteral("operation_and"), andOp ? QStringLiteral("true") : QStringLiteral("false"));
        body.addChild(QStringLiteral("dataType"), QString::number(dataType));
        for (const Cond& c : items) {
            TXmlElement& item = body.addChild(QStringLiteral("item"));
            item.addChild(QStringLiteral("condition"), QString::number(c.code));
            item.addChild(QStringLiteral("value"), c.value);
            // isNull and not isEmpty, so that an id given as "" is still written.
            if (!c.id.isNull())
                item.addChild(QStringLiteral("id"), c.id);
        }
        return *this;
    }

    // Adds a list of values to keep, or with include false to leave out. An empty string in the
    // list stands for a missing value: for marking it covers both the '' of goods 13 and the null
    // of goods 14.
    FilterXml& list(const QString& alias, int dataType, bool include, const QStringList& values)
    {
        TXmlElement& body = column(alias, QStringLiteral("list"));
        body.addChild(QStringLiteral("dataType"), QString::number(dataType));
        body.addChild(QStringLiteral("include"), include ? QStringLiteral("true") : QStringLiteral("false"));
        for (const QString& v : values)
            body.addChild(QStringLiteral("item"), v);
        return *this;
    }

    // Adds a choice of directory records. Rows are compared by keyField, an SQL expression,
    // against the ids; the values are the names shown to the user. keyField need not belong to the
    // column named by alias: some goods cases put Main.parent_id under okei.
    FilterXml& dict(const QString& alias, int dataType, bool include, const QString& keyField,
                    const QList<std::pair<QString, QString>>& items)
    {
        TXmlElement& body = column(alias, QStringLiteral("dict"));
        body.addChild(QStringLiteral("dataType"), QString::number(dataType));
        body.addChild(QStringLiteral("include"), include ? QStringLiteral("true") : QStringLiteral("false"));
        body.addChild(QStringLiteral("keyField"), keyField);
        for (const auto& [id, value] : items) {
            TXmlElement& item = body.addChild(QStringLiteral("item"));
            item.addChild(QStringLiteral("id"), id);
            item.addChild(QStringLiteral("value"), value);
        }
        return *this;
    }

    // The free condition hangs on the root beside fields, not under a column, and narrows the rows
    // further when column conditions are present too. Captions in braces, such as {Вес}, stand for
    // columns.
    FilterXml& additional(const QString& text)
    {
        root.addChild(QStringLiteral("additional"), text);
        return *this;
    }

    // Public because the tests pass it straight to getFilterSQL, getFilterText and cleanFilter.
    TXmlElement root;

private:
    // Builds the part shared by the three filter kinds: an element named by the alias, holding the
    // type's name as text and a body element of that same name. The body is returned by reference
    // into the tree, so what the caller adds lands in the filter. A second call with the same
    // alias adds a second element instead of extending the first.
    TXmlElement& column(const QString& alias, const QString& type)
    {
        TXmlElement& col = root.child(QStringLiteral("fields"))->addChild(alias);
        col.addChild(QStringLiteral("type"), type);
        return col.addChild(type);
    }
};

// A day of the demo that many days from its today as the filter editor
// stores it: days since 1899-12-30, "." decimals.
QString dayText(int days, QTime t = QTime(0, 0))
{
    // The time of day is the fraction, so noon adds 0.5 and 17:30 adds 0.72916..., which has no
    // finite decimal form. Seventeen significant digits bring a double back unchanged; with fewer,
    // the cases that look for an exact moment could miss their row.
    return QString::number(DateTimeToDays(DemoAt(days, t)), 'g', 17);
}

// Walks the table from first() to the end, so the cursor no longer stands on a row afterwards;
// position it again before reading fields. Being a set, the result compares which rows came, not
// their order.
std::set<int> keysOf(TJTable& t, const QString& field = QStringLiteral("id"))
{
    std::set<int> out;
    for (t.first(); !t.eof(); t.next())
        out.insert(t.fieldByName(field)->asInteger());
    return out;
}

// Gives a failed comparison a readable form such as {10, 17}. A set is sorted, so equal sets give
// equal text and the strings can be compared in place of the sets.
QString describe(const std::set<int>& keys)
{
    QStringList out;
    for (int k : keys)
        out << QString::number(k);
    return u'{' + out.join(QStringLiteral(", ")) + u'}';
}

// Base of the suites below. The server is shared, while each test takes its own client from it and
// builds its own selection and tables.
class SelectionEndToEnd : public SharedServerTest {
protected:
    void SetUp() override
    {
        // Numbers in filters are stored in the user's locale; the editor of a
        // Russian user writes "," decimals, and "." is read as well.
        InitFormatSettings(QLocale(QLocale::Russian, QLocale::Russia));
        client = s_server->client();
    }
    // The format settings outlive a test, so the Russian ones set in SetUp are put back to the
    // default for whatever runs next in the process.
    void TearDown() override { InitFormatSettings(); }

    // Must run before the first load. Both links are plain pointers, so client and table have to
    // live as long as they are used. The fixtures' own tables are members of derived classes and
    // are destroyed before the client, which belongs to this base.
    void bind(TSelection& sel, TJTable& table)
    {
        table.JClient = client.get();
        sel.setTable(&table);
    }

    // Applies the filter as a list form does and loads the list.
    std::set<int> filtered(TSelection& sel, TJTable& table, const FilterXml& filter, QString* sql = nullptr)
    {
        // Comes before getFilterSQL, because building a filter may add parameters of its own, as
        // date lists do. Clearing afterwards would drop them, and not clearing would leave those
        // of the previous filter behind. It also removes parameters a test has added itself.
        sel.clearParams();
        sel.additionalWhere = sel.getFilterSQL(filter.root, true);
        // Taken before the load, so that when the server refuses the statement the caller still
        // has its text for the failure message.
        if (sql)
            *sql = sel.getSQL();
        sel.selectFromDB();
        return keysOf(table);
    }

    std::unique_ptr<TJClient> client;
};

// Keys are 64-bit on the server: a parameter beyond 32 bits reaches it whole,
// whether a table or a selection carries it.
TEST_F(SelectionEndToEnd, SixtyFourBitParametersReachTheServerWhole)
{
    // The first two lie just outside the 32-bit range on either side, the last is the largest
    // signed 64-bit value. Cut to 32 bits, 5000000000 would arrive as 705032704, so a lost upper
    // half shows as a wrong number.
    for (const qint64 big : {Q_INT64_C(5000000000), Q_INT64_C(-5000000000), Q_INT64_C(9223372036854775807)}) {
        SCOPED_TRACE(big);
        TJTable table;
        table.JClient = client.get();
        // The casts give the parameters a type, which Firebird cannot work out for a bare ? in a
        // select list. rdb$database is there because it holds exactly one row.
        table.SQL = {"select cast(? as bigint) as v, cast(? as bigint) as w from rdb$database"};
        // The same value goes twice: here the type is left to the value, in the next call it is
        // named as Largeint. Both ways have to keep the full width.
        table.addParam(TJValue(big));
        table.addParam(TJValue(big), TFieldType::Largeint);
        table.selectFromDB(30);
        ASSERT_EQ(table.recordCount(), 1);
        EXPECT_EQ(table.fieldByName("v")->asLargeInt(), big);
        EXPECT_EQ(table.fieldByName("w")->asLargeInt(), big);

        TSelection sel;
        TJTable rows;
        sel.from = QStringLiteral("tbContract Main");
        sel.addCol(QStringLiteral("Main.id"));
        // The number is also written into the text as a literal, so the server itself does the
        // comparison. Contract 1 comes back only if the parameter equals the literal; a damaged
        // parameter gives an empty list.
        sel.where = QStringLiteral("Main.id = 1 and cast(?big as bigint) = %1").arg(big);
        sel.addParam(QStringLiteral("big"), TJValue(big), TFieldType::Largeint);
        bind(sel, rows);
        sel.selectFromDB();
        EXPECT_EQ(keysOf(rows), (std::set<int>{1}));
    }
}

// ---------------------------------------------------------------------------
// A sale card: header with display chains and lookup pairs, lines as a detail

class SaleCard : public SelectionEndToEnd {
protected:
    // Describes the card first and binds the tables last; nothing is loaded until a test calls
    // selectFromDB on head, which fills doc and docLines together.
    void SetUp() override
    {
        SelectionEndToEnd::SetUp();
        head.tableName = QStringLiteral("tbDocSale");
        head.from = QStringLiteral("tbDocSale Main");
        head.addCol(QStringLiteral("Main.id"));
        // The "*" marks a column that is posted back. The first test checks the result in
        // PostedFields: id, added without it, is absent, and a lookup pair is represented by its
        // key, such as client_id, not by the shown name.
        head.addCol(QStringLiteral("Main.docNo"), QString(), QStringLiteral("*"));
        head.addCol(QStringLiteral("Main.docDate"), QString(), QStringLiteral("*"));
        head.addCol(QStringLiteral("Main.amount"), QString(), QStringLiteral("*"));
        // Reads as key field, directory, its key, its shown field. With no alias given, the pair
        // comes out as client for the name and client_id for the key.
        head.AddModalColumn(QStringLiteral("Main.client_id tbClient id name"), QString(), QStringLiteral("*"));
        // The braces hold the condition for the chooser of this lookup. @client_id is a
        // placeholder that decodeModalWhere replaces with the value from the card's current row.
        contractPair = head.AddModalColumn(QStringLiteral("Main.contract_id tbContract{Main.client_id = @client_id} id name"),
                                           QString(), QStringLiteral("*"));
        // Chains two lookups: contract_id leads to tbContract, and that row's client_id leads to
        // tbClient, whose name is shown. It is display only, without "*".
        head.AddLJColumn(QStringLiteral("Main.contract_id tbContract id client_id tbClient id name"),
                         QStringLiteral("contract_client"));
        // In the wrapper, | is the place of the column's own expression, so a sale without a firm
        // shows (нет) instead of null.
        head.AddLJColumn(QStringLiteral("Main.firm_id tbFirm id name"), QStringLiteral("firm"), QString(),
                         QStringLiteral("coalesce(|, '(нет)')"));
        head.where = QStringLiteral("Main.isDeleted = 0");

        // The detail is linked to the card by its docSale_id, which is matched with head's
        // recordId. Its columns are then described like those of any selection.
        lines = head.addDetail(QStringLiteral("docSale_id"));
        lines->tableName = QStringLiteral("tbDocSaleDetail");
        lines->from = QStringLiteral("tbDocSaleDetail Main");
        lines->addCol(QStringLiteral("Main.id"));
        lines->addCol(QStringLiteral("Main.docSale_id"), QString(), QStringLiteral("*"));
        lines->AddModalColumn(QStringLiteral("Main.nomenclature_id tbNomenclature{Main.isFolder=0} id name"), QString(),
                              QStringLiteral("*"));
        lines->AddLJColumn(QStringLiteral("Main.nomenclature_id tbNomenclature id base_okei_id tbOKEI id name"),
                           QStringLiteral("okei"));
        lines->addCol(QStringLiteral("Main.quantity"), QString(), QStringLiteral("*"));
        lines->addCol(QStringLiteral("Main.price"), QString(), QStringLiteral("*"));
        lines->addCol(QStringLiteral("Main.amount"), QString(), QStringLiteral("*"));
        // The tests read the lines by position with first() and next(), and without an order SQL
        // promises none.
        lines->orderBy = QStringLiteral("Main.id");

        bind(head, doc);
        bind(*lines, docLines);
    }

    // Reads the current row, so first(), next() or locate() has to place the cursor before it is
    // called.
    QString text(TJTable& t, const char* field) { return t.fieldByName(QString::fromLatin1(field))->asString(); }

    TSelection head;
    TSelection* lines = nullptr;
    TModalPair contractPair;
    TJTable doc, docLines;
};

TEST_F(SaleCard, RecordWithItsLinesComesInOneLoadWithEveryChainResolved)
{
    // Setting the record id turns the selection into a load of one card; the bound lines follow in
    // the same call.
    head.recordId = QStringLiteral("1");
    head.selectFromDB();

    ASSERT_EQ(doc.recordCount(), 1);
    doc.first();
    EXPECT_EQ(text(doc, "docNo"), "Р-001");
    EXPECT_EQ(doc.fieldByName("docDate")->asDateTime().date(), DemoDay(-90));
    EXPECT_DOUBLE_EQ(doc.fieldByName("amount")->asFloat(), 171.0);
    EXPECT_EQ(text(doc, "client"), "ООО \"Ромашка\"");
    EXPECT_EQ(doc.fieldByName("client_id")->asInteger(), 2);
    EXPECT_EQ(text(doc, "contract"), "Договор 1/2025");
    EXPECT_EQ(doc.fieldByName("contract_id")->asInteger(), 1);
    // two triples: the contract's own client, reached through the contract
    EXPECT_EQ(text(doc, "contract_client"), "ООО \"Ромашка\"");
    EXPECT_EQ(text(doc, "firm"), "ООО «Вендинг»");
    // Checks names and order: the posted fields follow the order in which SetUp added the columns,
    // with no display chain among them.
    EXPECT_EQ(doc.PostedFields, (QStringList{"docNo", "docDate", "amount", "client_id", "contract_id"}));

    ASSERT_EQ(docLines.recordCount(), 2);
    docLines.first();
    EXPECT_EQ(docLines.fieldByName("id")->asInteger(), 101);
    EXPECT_EQ(text(docLines, "nomenclature"), "Кофе 100% арабика");
    EXPECT_EQ(text(docLines, "okei"), "шт");
    EXPECT_DOUBLE_EQ(docLines.fieldByName("quantity")->asFloat(), 2.0);
    EXPECT_DOUBLE_EQ(docLines.fieldByName("price")->asFloat(), 45.5);
    EXPECT_DOUBLE_EQ(docLines.fieldByName("amount")->asFloat(), 91.0);
    docLines.next();
    EXPECT_EQ(text(docLines, "nomenclature"), "Сок_яблочный");
    EXPECT_EQ(text(docLines, "okei"), "л");
    EXPECT_EQ(docLines.TableName, "tbDocSaleDetail");
}

TEST_F(SaleCard, AnotherRecordReplacesTheLinesAndAnEmptyLinkShowsTheWrapper)
{
    // Sale 1 is loaded first on purpose, so that the second load has old lines to replace and an
    // already built link condition to meet.
    head.recordId = QStringLiteral("1");
    head.selectFromDB();
    head.recordId = QStringLiteral("4");
    head.selectFromDB();

    ASSERT_EQ(doc.recordCount(), 1);
    doc.first();
    EXPECT_EQ(text(doc, "docNo"), "Р-004");
    // no firm and no contract: the wrapper fills the one, the other stays empty
    EXPECT_EQ(text(doc, "firm"), "(нет)");
    EXPECT_TRUE(doc.fieldByName("contract")->isNull());
    EXPECT_TRUE(doc.fieldByName("contract_id")->isNull());
    EXPECT_EQ(keysOf(docLines), (std::set<int>{401}));
    // Counts the link field in the condition after two loads. Were the link appended on each load
    // instead of replaced, it would appear twice and ask for lines of two sales at once.
    EXPECT_EQ(lines->linkWhere().count(QStringLiteral("Main.docSale_id")), 1);

    head.recordId = QStringLiteral("3");
    head.selectFromDB();
    EXPECT_EQ(keysOf(docLines), (std::set<int>{301, 302, 303}));
}

TEST_F(SaleCard, ADeletedDocumentIsNotFoundButItsConditionStillHolds)
{
    // Sale 5 is marked deleted, so head.where rejects it even though the record id matches.
    head.recordId = QStringLiteral("5");
    head.selectFromDB();
    EXPECT_EQ(doc.recordCount(), 0);
    // the lines are linked by the record id alone
    EXPECT_EQ(keysOf(docLines), (std::set<int>{501}));
}

TEST_F(SaleCard, TheLookupPairOffersTheContractsOfTheCardsClient)
{
    head.recordId = QStringLiteral("1");
    head.selectFromDB();
    doc.first();
    // The pair found by alias carries the chooser's condition with its placeholder still in it.
    // doc must stand on its row by now, since the values are taken from there.
    const TModalPair pair = head.getModalPairByAlias(QStringLiteral("contract"));
    EXPECT_EQ(pair.idAlias, "contract_id");

    TSelection chooser;
    TJTable contracts;
    chooser.from = QStringLiteral("tbContract Main");
    chooser.addCol(QStringLiteral("Main.id"));
    chooser.addCol(QStringLiteral("Main.name"));
    chooser.where = TSelection::decodeModalWhere(pair.where, doc);
    EXPECT_EQ(chooser.where, "Main.client_id = 2");
    bind(chooser, contracts);
    chooser.selectFromDB();
    EXPECT_EQ(keysOf(contracts), (std::set<int>{1, 4}));

    // a card whose client is not chosen yet is offered nothing
    doc.edit();
    // A cleared client decodes to "= null". In SQL that comparison is never true, so the chooser
    // gets a valid statement that returns no rows.
    doc.fieldByName("client_id")->clear();
    // The decoded condition is plain text fixed at the time of decoding, so it has to be made
    // again after the card changes.
    chooser.where = TSelection::decodeModalWhere(pair.where, doc);
    EXPECT_EQ(chooser.where, "Main.client_id = null");
    chooser.selectFromDB();
    EXPECT_EQ(contracts.recordCount(), 0);
    // Drops the edit; nothing of the cleared client is posted.
    doc.cancel();
}

TEST_F(SaleCard, TheLinesChooserConditionKeepsFoldersOut)
{
    const TModalPair pair = lines->getModalPairByAlias(QStringLiteral("nomenclature"));
    TSelection chooser;
    TJTable goods;
    chooser.from = QStringLiteral("tbNomenclature Main");
    chooser.addCol(QStringLiteral("Main.id"));
    // The lookup's own condition, Main.isFolder=0, carries no placeholder, so it is joined as it
    // stands without decodeModalWhere.
    chooser.where = TSelection::AndConditions(pair.where, QStringLiteral("Main.isDeleted = 0"));
    bind(chooser, goods);
    chooser.selectFromDB();
    // Unlike the GoodsList suite, this chooser sets no upper bound on the id, so the goods from 30
    // on belong to the result. Adding goods to the demo changes this set.
    EXPECT_EQ(keysOf(goods), (std::set<int>{10, 11, 12, 13, 14, 15, 17, 33, 34, 35, 36, 37, 51, 52, 53, 6037}));
}

TEST_F(SaleCard, WithoutARecordIdTheListLoadsWithItsParameters)
{
    // Replaces the card's condition with one that uses named parameters. From noon of day -89 on,
    // sales 1 and 2 fall out; sale 4 falls out because its client is 6; the bound at day -59 keeps
    // later sales away. That leaves sale 3.
    head.where = QStringLiteral("Main.isDeleted = 0 and Main.docDt >= ?from and Main.client_id <> ?client "
                                "and Main.docDt < zxDemoDay(-59)");
    head.addParam(QStringLiteral("from"), TJValue::fromDateTime(QDateTime(DemoDay(-89), QTime(12, 0))),
                  TFieldType::DateTime);
    head.addParam(QStringLiteral("client"), TJValue(6), TFieldType::Integer);
    head.orderBy = QStringLiteral("Main.docDt desc");
    // Without a record id the bound lines load empty instead of failing.
    head.selectFromDB();
    EXPECT_EQ(keysOf(doc), (std::set<int>{3}));
    EXPECT_EQ(docLines.recordCount(), 0);
}

// ---------------------------------------------------------------------------
// Grid filters on the goods list: one case per operator and filter type

class GoodsList : public SelectionEndToEnd {
protected:
    void SetUp() override
    {
        SelectionEndToEnd::SetUp();
        sel.tableName = QStringLiteral("tbNomenclature");
        sel.from = QStringLiteral("tbNomenclature Main");
        sel.treeMode = true;
        sel.addCol(QStringLiteral("Main.id"));
        col(QStringLiteral("Main.name"), QStringLiteral("name"), QStringLiteral("Наименование"));
        col(QStringLiteral("Main.marking"), QStringLiteral("marking"), QStringLiteral("Артикул"));
        col(QStringLiteral("Main.base_weight"), QStringLiteral("base_weight"), QStringLiteral("Вес"));
        sel.addCol(QStringLiteral("Main.parent_id"));
        sel.AddModalColumn(QStringLiteral("Main.base_okei_id tbOKEI id name"), QStringLiteral("okei"));
        // AddModalColumn gives back the pair and not the column, so the caption is set through the
        // alias. Without it {Ед.} in a free condition would have nothing to refer to.
        sel.getColumnByAlias(QStringLiteral("okei"))->caption = QStringLiteral("Ед.");
        // The goods below, not the confectionery the goods documents' demo
        // adds from id 30 on.
        sel.where = QStringLiteral("Main.isDeleted = 0 and Main.isFolder = 0 and Main.id < 30");
        bind(sel, table);
    }

    // Adds a column together with its caption. The caption matters beyond display: filter texts
    // show it in braces, and free conditions and user fields refer to a column by it.
    void col(const QString& expr, const QString& alias, const QString& caption)
    {
        sel.addCol(expr, alias)->caption = caption;
    }

    TSelection sel;
    TJTable table;
};

// One row of the table of cases: a name for the failure trace, a function that fills an empty
// filter, and the ids that must come back.
struct FilterCase {
    const char* name;
    std::function<void(FilterXml&)> build;
    std::set<int> expected;
};

// Goods that are not folders and not deleted: 10 "Кофе 100% арабика" (KF_01,
// 0.25, in Горячие напитки), 11 "Чай" (TE-01, 0.1, ditto), 17 "Кофе 1000 г"
// (KFX01, 1 kg, ditto), 12 "Вода 0,5 л" (WA-05, 0.5, in Напитки), 13
// "Сок_яблочный" ('' marking, no weight, in Напитки), 14 "Чипсы" (no
// marking, 0.07, in Снеки), 15 "Вафли 'Артек'" (WF-01, 0.2, at the top).
const std::set<int> kAllGoods{10, 11, 12, 13, 14, 15, 17};

// Missing values follow the user's view, not SQL's. The negated operators and "less than" keep
// rows without a value: weight < 0,2 gives 11 (0.1), 14 (0.07) and also 13, which has none. An
// empty value asks for absence with "equal" and presence with "not equal". Folder operators 13 and
// 15 take in subfolders, 14 and 16 look at the direct parent, so folder 1 gives five goods with 13
// but just 12 and 13 with 14.
std::vector<FilterCase> goodsCases()
{
    // The returned function runs long after this call has ended, so it captures by value and keeps
    // its own copy of the items. The alias stays a pointer, which holds because the cases pass
    // string literals.
    auto cond = [](const char* alias, int type, std::vector<Cond> items, bool andOp = true) {
        return [=](FilterXml& f) { f.condition(QString::fromLatin1(alias), type, andOp, items); };
    };
    // The goods are chosen so that a slip picks a wrong row. Typed % and _ must be taken
    // literally: as a wildcard, "100%" would also find "Кофе 1000 г", and "F_" would also find
    // KFX01 and WF-01. An item that filters nothing has to vanish from an OR instead of making it
    // true: with {7, ""} beside "Чай" the answer is 11, not the full list. "Begins with 0,2" on a
    // number compares its digits, so 0.2 and 0.25 match.
    return {
        {"equal text", cond("name", kText, {{1, "Чай"}}), {11}},
        {"equal text with an apostrophe", cond("name", kText, {{1, "Вафли 'Артек'"}}), {15}},
        {"equal empty text: null or empty", cond("marking", kText, {{1, ""}}), {13, 14}},
        {"not equal empty text", cond("marking", kText, {{2, ""}}), {10, 11, 12, 15, 17}},
        {"not equal keeps nulls", cond("marking", kText, {{2, "KF_01"}}), {11, 12, 13, 14, 15, 17}},
        {"begins with", cond("name", kText, {{3, "Кофе"}}), {10, 17}},
        {"does not begin with keeps nulls", cond("marking", kText, {{4, "K"}}), {11, 12, 13, 14, 15}},
        {"ends with", cond("name", kText, {{5, " л"}}), {12}},
        {"does not end with", cond("name", kText, {{6, "ы"}}), {10, 11, 12, 13, 15, 17}},
        {"contains a typed %", cond("name", kText, {{7, "100%"}}), {10}},
        {"contains a typed _", cond("marking", kText, {{7, "F_"}}), {10}},
        {"contains a lone _", cond("name", kText, {{7, "_"}}), {13}},
        {"begins with an apostrophe text", cond("name", kText, {{3, "Вафли 'А"}}), {15}},
        {"does not contain keeps nulls", cond("marking", kText, {{8, "0"}}), {13, 14}},
        {"contains with no value filters nothing", cond("name", kText, {{7, ""}}), kAllGoods},
        {"less than keeps nulls", cond("base_weight", kNumber, {{9, "0,2"}}), {11, 13, 14}},
        {"less or equal, point decimals", cond("base_weight", kNumber, {{10, "0.2"}}), {11, 13, 14, 15}},
        {"greater than", cond("base_weight", kNumber, {{11, "0,25"}}), {12, 17}},
        {"greater or equal", cond("base_weight", kNumber, {{12, "0,25"}}), {10, 12, 17}},
        {"equal number", cond("base_weight", kNumber, {{1, "1"}}), {17}},
        {"not equal number keeps nulls", cond("base_weight", kNumber, {{2, "1"}}), {10, 11, 12, 13, 14, 15}},
        {"equal empty number: null", cond("base_weight", kNumber, {{1, ""}}), {13}},
        {"greater than nothing: not null", cond("base_weight", kNumber, {{11, ""}}), {10, 11, 12, 14, 15, 17}},
        {"less than nothing: no rows", cond("base_weight", kNumber, {{9, ""}}), {}},
        {"number begins with", cond("base_weight", kNumber, {{3, "0,2"}}), {10, 15}},
        {"two items with AND", cond("base_weight", kNumber, {{12, "0,1"}, {10, "0,25"}}), {10, 11, 15}},
        {"two items with OR", cond("name", kText, {{1, "Чай"}, {1, "Чипсы"}}, false), {11, 14}},
        {"OR with an item that gives nothing", cond("name", kText, {{7, ""}, {1, "Чай"}}, false), {11}},
        {"two columns",
         [](FilterXml& f) {
             // The name keeps 10 and 17 and the weight keeps 17, so the two columns together show
             // that they are joined with AND.
             f.condition("name", kText, true, {{3, "Кофе"}});
             f.condition("base_weight", kNumber, true, {{12, "1"}});
         },
         {17}},
        {"in folder, through subfolders", cond("name", kText, {{13, "Напитки", "1"}}), {10, 11, 12, 13, 17}},
        {"in a subfolder", cond("name", kText, {{13, "Горячие напитки", "2"}}), {10, 11, 17}},
        {"in an empty folder", cond("name", kText, {{13, "Пустая папка", "4"}}), {}},
        {"folder equals", cond("name", kText, {{14, "Напитки", "1"}}), {12, 13}},
        {"folder equals nothing: top level", cond("name", kText, {{14, "", ""}}), {15}},
        {"not in folder keeps the top level", cond("name", kText, {{15, "Напитки", "1"}}), {14, 15}},
        {"folder not equal", cond("name", kText, {{16, "Горячие напитки", "2"}}), {12, 13, 14, 15}},
        {"folder not equal nothing", cond("name", kText, {{16, "", ""}}), {10, 11, 12, 13, 14, 17}},
        {"in folder with no folder filters nothing", cond("name", kText, {{13, "", ""}}), kAllGoods},
        {"in folder or folder equals", cond("name", kText, {{13, "Снеки", "3"}, {14, "", ""}}, false), {14, 15}},
        {"list of texts with an empty one",
         [](FilterXml& f) { f.list("marking", kText, true, {"WA-05", ""}); }, {12, 13, 14}},
        {"list of texts excluded with an empty one",
         [](FilterXml& f) { f.list("marking", kText, false, {"WA-05", ""}); }, {10, 11, 15, 17}},
        {"list of texts with apostrophes",
         [](FilterXml& f) { f.list("name", kText, true, {"Вафли 'Артек'", "Чай"}); }, {11, 15}},
        {"list of numbers", [](FilterXml& f) { f.list("base_weight", kNumber, true, {"0,5", "1"}); }, {12, 17}},
        {"list of numbers excluded with an empty one",
         [](FilterXml& f) { f.list("base_weight", kNumber, false, {"0,5", ""}); }, {10, 11, 14, 15, 17}},
        {"dict of records",
         [](FilterXml& f) { f.dict("okei", kNumber, true, "Main.base_okei_id", {{"2", "кг"}, {"3", "л"}}); },
         {13, 17}},
        {"dict excluded with an empty record",
         [](FilterXml& f) { f.dict("okei", kNumber, false, "Main.parent_id", {{"1", "Напитки"}, {"", ""}}); },
         {10, 11, 14, 17}},
        {"dict of the empty record only",
         [](FilterXml& f) { f.dict("okei", kNumber, true, "Main.parent_id", {{"", ""}}); }, {15}},
        {"free condition with a caption",
         [](FilterXml& f) { f.additional("{Наименование} like 'Ч%'"); }, {11, 14}},
        {"free condition with a caption of a lookup",
         [](FilterXml& f) { f.additional("{Ед.} = 'кг' or {Вес} is null"); }, {13, 17}},
        {"free condition with TABLE_ALIAS",
         [](FilterXml& f) { f.additional("TABLE_ALIAS(Main.marking).base_weight > 0.3"); }, {12, 17}},
        {"free condition and a column",
         [](FilterXml& f) {
             // The column alone would give 10 and 17; the free condition on the marking narrows
             // that to 17.
             f.condition("name", kText, true, {{3, "Кофе"}});
             f.additional("{Артикул} = 'KFX01'");
         },
         {17}},
    };
}

TEST_F(GoodsList, EveryOperatorAndFilterTypePicksTheRowsItSays)
{
    // The cases share one selection and table. That works because filtered() clears the parameters
    // and overwrites additionalWhere for each filter.
    for (const FilterCase& c : goodsCases()) {
        SCOPED_TRACE(c.name);
        FilterXml f;
        c.build(f);
        // Declared outside the try block so that the handler can print it. It stays empty if
        // building the filter itself fails.
        QString sql;
        // A statement the server refuses fails its own case and the loop goes on, so one run
        // reports on the whole table.
        try {
            const std::set<int> got = filtered(sel, table, f, &sql);
            EXPECT_EQ(describe(got), describe(c.expected)) << sql.toStdString();
        } catch (const Error& e) {
            ADD_FAILURE() << e.message().toStdString() << "\n" << sql.toStdString();
        }
    }
}

TEST_F(GoodsList, TheFilterTextNamesWhatTheRowsWerePickedBy)
{
    FilterXml f;
    f.condition("name", kText, true, {{13, "Напитки", "1"}});
    // Within folder 1, under 0.2 gives 11 and, having no weight, 13; over 0.5 gives 17. Goods 12
    // weighs exactly 0.5 and stays out, and 14 is light enough but lies in another folder.
    f.condition("base_weight", kNumber, false, {{9, "0,2"}, {11, "0,5"}});
    EXPECT_EQ(filtered(sel, table, f), (std::set<int>{11, 13, 17}));
    // The numbers are shown as read, not as typed: "0,2" becomes 0.2. Items of a column are joined
    // by its own and/or word, and columns are separated by a semicolon and a line break. The
    // comparison is exact, down to the two spaces before the folder operator.
    EXPECT_EQ(sel.getFilterText(f.root), "{Наименование}  в папке 'Напитки';\r\n{Вес} < 0.2 или {Вес} > 0.5");
}

TEST_F(GoodsList, AFilterOfAColumnThatIsGoneIsCleanedAndTheRestStillApplies)
{
    FilterXml f;
    f.condition("name", kText, true, {{3, "Кофе"}});
    // The goods selection has no column price. Its condition is skipped when the SQL is built, so
    // the name still filters.
    f.condition("price", kNumber, true, {{11, "10"}});
    EXPECT_EQ(filtered(sel, table, f), (std::set<int>{10, 17}));
    // Building the SQL leaves the filter as it was, since filtered() takes it as const. The dead
    // column leaves the stored filter only here.
    sel.cleanFilter(f.root);
    EXPECT_EQ(f.root.child(QStringLiteral("fields"))->children.size(), 1u);
}

TEST_F(GoodsList, AnUnreadableNumberIsReportedNotSentAsZero)
{
    FilterXml f;
    f.condition("base_weight", kNumber, true, {{1, "abc"}});
    // The error comes while the SQL is built, before anything is sent. An empty value is a
    // different matter: it is accepted and means a missing number.
    EXPECT_THROW(sel.getFilterSQL(f.root, true), Error);
}

TEST_F(GoodsList, UserFieldsAreColumnsTheServerComputes)
{
    TXmlElement fields(QStringLiteral("userFields"));
    TXmlElement& uf = fields.addChild(QStringLiteral("field"));
    uf.addChild(QStringLiteral("name"), QStringLiteral("grams"));
    uf.addChild(QStringLiteral("isFunction"), QStringLiteral("0"));
    // The expression names a column by its caption, and coalesce turns the missing weight of goods
    // 13 into 0 grams.
    uf.addChild(QStringLiteral("expression"), QStringLiteral("coalesce({Вес}, 0) * 1000"));
    uf.addChild(QStringLiteral("group"), QStringLiteral("Расчёт"));
    uf.addChild(QStringLiteral("caption"), QStringLiteral("Граммы"));
    sel.loadUserFields(fields);

    FilterXml f;
    // A user field is filtered by its name like an ordinary column. In grams the goods weigh 250
    // (10), 500 (12) and 1000 (17); the next one down, 15, has 200.
    f.condition("grams", kNumber, true, {{12, "250"}});
    EXPECT_EQ(filtered(sel, table, f), (std::set<int>{10, 12, 17}));
    // Filtering has left the cursor at the end of the table, so the row is looked up before its
    // field is read.
    ASSERT_TRUE(table.locate(QStringLiteral("id"), TJValue(12)));
    EXPECT_DOUBLE_EQ(table.fieldByName(QStringLiteral("grams"))->asFloat(), 500.0);

    sel.removeUserFields();
    // The condition still set here is the one on grams. It is emptied so that the reload gives the
    // full list again.
    sel.additionalWhere.clear();
    sel.selectFromDB();
    EXPECT_EQ(table.findField(QStringLiteral("grams")), nullptr);
    EXPECT_EQ(keysOf(table), kAllGoods);
}

// ---------------------------------------------------------------------------
// Sales list: dates, dictionaries and folders of a joined directory

class SalesList : public SelectionEndToEnd {
protected:
    void SetUp() override
    {
        SelectionEndToEnd::SetUp();
        sel.tableName = QStringLiteral("tbDocSale");
        sel.from = QStringLiteral("tbDocSale Main");
        sel.addCol(QStringLiteral("Main.id"));
        sel.addCol(QStringLiteral("Main.docNo"));
        sel.addCol(QStringLiteral("Main.docDate"));
        sel.addCol(QStringLiteral("Main.docDt"));
        sel.addCol(QStringLiteral("Main.actError"));
        sel.AddModalColumn(QStringLiteral("Main.client_id tbClient id name"));
        // No wrapper here, unlike on the sale card: a sale without a firm keeps a null, which the
        // "no firm" case looks for.
        sel.AddLJColumn(QStringLiteral("Main.firm_id tbFirm id name"), QStringLiteral("firm"));
        // The demo's first sales, which the cases below are written for;
        // the later ones are the journal's.
        sel.where = QStringLiteral("Main.isDeleted = 0 and Main.id <= 5");
        bind(sel, table);
    }

    TSelection sel;
    TJTable table;
};

TEST_F(SalesList, DateListsTravelAsParameters)
{
    FilterXml f;
    f.list("docDate", kDate, true, {dayText(-89), dayText(-86)});
    QString sql;
    EXPECT_EQ(filtered(sel, table, f, &sql), (std::set<int>{2, 3, 4}));
    // Matches the generated parameter names literally, numbering included, so a change in how they
    // are made up has to be repeated here.
    EXPECT_TRUE(sql.contains("?grid_filter_docDate_2, ?grid_filter_docDate_3")) << sql.toStdString();
    EXPECT_EQ(sel.getParamCount(), 2);

    // loaded again with fresh parameters, as the list does on every change
    FilterXml g;
    // The null string becomes an empty item, so both day -90 and rows without a date are excluded.
    g.list("docDate", kDate, false, {dayText(-90), QString()});
    EXPECT_EQ(filtered(sel, table, g), (std::set<int>{2, 3, 4}));
    FilterXml h;
    h.list("docDt", kDateTime, true, {dayText(-89, QTime(17, 30))});
    EXPECT_EQ(filtered(sel, table, h), (std::set<int>{3}));
}

// Condition items write the moment as a literal with its time of day, which
// Firebird compares with a timestamp column (a date column refuses it).
TEST_F(SalesList, DateConditionsCompareWithTheTimeOfDay)
{
    // Sale 1 lies before day -89, sales 2 and 3 fall on it, at 9:00 or earlier and at 17:30, and
    // sale 4 is at noon of day -86. A bare day means its midnight, so "before" gives 1 and "from"
    // gives 2, 3 and 4. The text operators have no text to match here: begins with and contains
    // act as equal, does not begin with as not equal.
    struct {
        const char* name;
        Cond c;
        std::set<int> expected;
    } const cases[] = {
        {"before a day", {9, dayText(-89)}, {1}},
        {"from a day", {12, dayText(-89)}, {2, 3, 4}},
        {"after noon", {11, dayText(-89, QTime(12, 0))}, {3, 4}},
        {"up to a moment", {10, dayText(-89, QTime(9, 0))}, {1, 2}},
        {"exactly a moment", {1, dayText(-89, QTime(17, 30))}, {3}},
        {"no moment: rows without one", {1, QString()}, {}},
        {"begins with a moment", {3, dayText(-89, QTime(17, 30))}, {3}},
        {"contains a moment", {7, dayText(-86, QTime(12, 0))}, {4}},
        {"does not begin with a moment", {4, dayText(-89, QTime(17, 30))}, {1, 2, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FilterXml f;
        f.condition("docDt", kDateTime, true, {c.c});
        try {
            EXPECT_EQ(filtered(sel, table, f), c.expected);
        } catch (const Error& e) {
            ADD_FAILURE() << e.message().toStdString();
        }
    }
}

TEST_F(SalesList, DateOnlyConditionsCompareDays)
{
    // Sales 2 and 3 share day -89 at different times, so "on a day" has to find both. "After a
    // day" starts with the next day, and "up to" includes the day itself. As with moments, the
    // text operators compare whole values.
    struct {
        const char* name;
        Cond c;
        std::set<int> expected;
    } const cases[] = {
        {"on a day", {1, dayText(-89)}, {2, 3}},
        {"after a day", {11, dayText(-89)}, {4}},
        {"up to a day", {10, dayText(-89)}, {1, 2, 3}},
        {"begins with a day", {3, dayText(-89)}, {2, 3}},
        {"contains a day", {7, dayText(-86)}, {4}},
        {"does not end with a day", {6, dayText(-89)}, {1, 4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FilterXml f;
        f.condition("docDate", kDate, true, {c.c});
        try {
            EXPECT_EQ(filtered(sel, table, f), c.expected);
        } catch (const Error& e) {
            ADD_FAILURE() << e.message().toStdString();
        }
    }
}

TEST_F(SalesList, FoldersOfAJoinedDirectoryGoThroughTheFolderTree)
{
    // The folders are those of the clients, not of the sales: the column named by the alias
    // decides whose tree is walked. Оптовики lies inside Покупатели, so sale 3 is found by the "in
    // folder" operator for the outer folder but not by "folder equals".
    struct {
        const char* name;
        Cond c;
        std::set<int> expected;
    } const cases[] = {
        {"clients in Покупатели", {13, "Покупатели", "1"}, {1, 2, 3}},
        {"clients in Оптовики", {13, "Оптовики", "4"}, {3}},
        {"clients right in Покупатели", {14, "Покупатели", "1"}, {1, 2}},
        {"clients not in Оптовики", {15, "Оптовики", "4"}, {1, 2, 4}},
        {"clients at the top", {14, "", ""}, {4}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FilterXml f;
        f.condition("client", kText, true, {c.c});
        EXPECT_EQ(filtered(sel, table, f), c.expected);
    }
}

TEST_F(SalesList, TextsOfJoinedColumnsAndEmptyErrors)
{
    // Here the alias differs from case to case. The values hold apostrophes and double quotes,
    // which must reach the server as part of the text.
    struct {
        const char* name;
        const char* alias;
        Cond c;
        std::set<int> expected;
    } const cases[] = {
        {"no firm", "firm", {1, ""}, {4}},
        {"client with an apostrophe", "client", {1, "Кафе O'Brien"}, {2}},
        {"client contains a quote", "client", {7, "\"Ром"}, {1}},
        {"posting error present", "actError", {2, ""}, {2}},
        {"no posting error, null or empty", "actError", {1, ""}, {1, 3, 4}},
        {"posting error names the goods", "actError", {7, "\"Чай\""}, {2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FilterXml f;
        f.condition(QString::fromLatin1(c.alias), kText, true, {c.c});
        EXPECT_EQ(filtered(sel, table, f), c.expected);
    }

    FilterXml d;
    // Typed as a number though the column shows names, because the ids are compared with
    // Main.client_id. The names serve for display.
    d.dict("client", kNumber, true, "Main.client_id", {{"3", "Кафе O'Brien"}, {"5", "ТД Север"}});
    EXPECT_EQ(filtered(sel, table, d), (std::set<int>{2, 3}));
}

TEST_F(SalesList, LinesFilteredByTheFolderOfTheirGoods)
{
    TSelection lineSel;
    TJTable lineTable;
    // The rows are lines, and the sale is joined in to supply its date and its deleted mark. The
    // fixture's own sel and table are not used in this test.
    lineSel.from = QStringLiteral("tbDocSaleDetail Main inner join tbDocSale Doc On Doc.id = Main.docSale_id");
    lineSel.addCol(QStringLiteral("Main.id"));
    // The alias is given explicitly because the date filter below finds the column by it.
    lineSel.addCol(QStringLiteral("Doc.docDate"), QStringLiteral("docDate"));
    lineSel.AddModalColumn(QStringLiteral("Main.nomenclature_id tbNomenclature{Main.isFolder=0} id name"));
    lineSel.where = QStringLiteral("Doc.isDeleted = 0 and Doc.id <= 5");
    bind(lineSel, lineTable);

    FilterXml f;
    // Walks the folders of the goods that the lines point to, so lines from several sales come
    // together.
    f.condition("nomenclature", kText, true, {{13, "Напитки", "1"}});
    EXPECT_EQ(filtered(lineSel, lineTable, f), (std::set<int>{101, 102, 201, 301, 401}));

    FilterXml g;
    g.condition("nomenclature", kText, true, {{15, "Горячие напитки", "2"}});
    g.list("docDate", kDate, true, {dayText(-89)});
    EXPECT_EQ(filtered(lineSel, lineTable, g), (std::set<int>{301, 302, 303}));
}

} // namespace
