/*
 * Tests how a table's listener turns local edits into the parameter list posted to the server, and
 * how the reply's keys replace temporary negative ones. Tables are filled by writing a result set
 * in wire form and reading it back, then changed through ordinary dataset calls while their
 * listeners record the changes. getPostArray() on the main table's listener gathers the changes of
 * its details too, and the tests compare the request as readable text or as exact bytes.
 * updateNegativeID() is the way back: it walks the reply and renames the new records along with
 * the fields that point at them.
 */
#include "core/data/DatasetListener.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"
#include "core/wire/Request.h"
#include "core/wire/Wire.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <functional>
#include <memory>

using namespace zx;

namespace {

struct ListenerCol {
    QByteArray name;
    // Type number as it travels on the wire: the tests use 4 for whole numbers, 12 for text and 93
    // for dates. The same number comes back in the posted list, as in 'docDt' 93.
    int type;
};

// Fills the table the way a server reply would, so its fields get the types a real result set
// gives them. The stream is a column count, four values per column, the rows, and an end mark.
void load(TJTable& tb, const std::vector<ListenerCol>& cols, const std::vector<std::vector<TJValue>>& rows)
{
    QByteArray out;
    TWireWriter w(out);
    w.value(TJValue(int(cols.size())));
    for (const ListenerCol& c : cols) {
        w.value(TJValue::fromBytes(c.name));
        w.value(TJValue(c.type));
        w.value(TJValue(c.type == 12 ? 20 : 0));
        w.value(TJValue(0));
    }
    for (const auto& row : rows) {
        // A 0 announces a row and a 1 after the last row ends the set, so an empty row list still
        // gives a valid, empty table.
        w.value(TJValue(0));
        for (const TJValue& v : row)
            w.value(v);
    }
    w.value(TJValue(1));
    TMemorySource src(out);
    TWireReader reader(src);
    ReadResultSet(reader, &tb, 30);
    // Drops whatever was tracked so far, so a test starts with unmodified tables and temporary
    // keys count from -1.
    tb.getListener()->reset();
}

// A parameter list in short text: texts quoted, null as "null".
QString describe(const TRequest& req)
{
    QStringList out;
    for (int i = 0; i < req.paramCount(); ++i) {
        const TJValue& v = req.param(i);
        // Tested first to keep null apart from an empty text, which prints as two quotes. The
        // expected lists contain both.
        if (v.isNull())
            out << QStringLiteral("null");
        else if (v.isText())
            out << QLatin1Char('\'') + v.toString() + QLatin1Char('\'');
        else
            out << v.toString();
    }
    return out.join(u' ');
}

// Writes the parameters back to back with no count in front. The bytes show what describe() hides,
// such as 4 taking one byte and 201 taking two.
QByteArray encode(const TRequest& req)
{
    QByteArray out;
    TWireWriter w(out);
    for (int i = 0; i < req.paramCount(); ++i)
        w.value(req.param(i));
    return out;
}

// An existing document 15 with its lines 77 and 78.
struct Doc {
    // Members are destroyed in reverse order, so the lines go before the document they are linked
    // to.
    TJTable doc, lines;
    explicit Doc(bool withDocDt = false, bool emptyDoc = false)
    {
        doc.TableName = "tbDoc";
        // Decides which fields go out after the key. The docDt column is loaded either way, but is
        // sent just when it is listed here.
        doc.PostedFields = withDocDt ? QStringList{"docNo", "docDt"} : QStringList{"docNo"};
        load(doc, {{"id", 4}, {"docNo", 12}, {"docDt", 93}},
             emptyDoc ? std::vector<std::vector<TJValue>>{}
                      : std::vector<std::vector<TJValue>>{
                          {TJValue(15), TJValue(QString("A-1")), TJValue::fromDays(25569)}});
        lines.TableName = "tbDocLine";
        lines.PostedFields = {"doc_id", "qty"};
        load(lines, {{"id", 4}, {"doc_id", 4}, {"qty", 4}, {"parent_id", 4}},
             {{TJValue(77), TJValue(15), TJValue(1), TJValue()},
              {TJValue(78), TJValue(15), TJValue(2), TJValue(77)},
              {TJValue(79), TJValue(15), TJValue(3), TJValue(78)},
              {TJValue(80), TJValue(15), TJValue(4), TJValue()}});
        // From here on a new line takes its doc_id from the current document: added under document
        // 15, it is posted as 'doc_id' 4 15 null.
        lines.setMasterSource(&doc, "id", "doc_id");
    }
    void addLine(int qty)
    {
        lines.append();
        lines.fieldByName("qty")->setAsInteger(qty);
        lines.post();
    }
    // A failed ASSERT_TRUE returns from this helper alone, so the calling test still runs on to
    // its own checks.
    void editLine(int id, int qty)
    {
        ASSERT_TRUE(lines.locate("id", TJValue(id)));
        lines.edit();
        lines.fieldByName("qty")->setAsInteger(qty);
        lines.post();
    }
    void deleteLine(int id)
    {
        ASSERT_TRUE(lines.locate("id", TJValue(id)));
        lines.deleteRecord();
    }
    // Asks the main table's listener, which collects the lines as well. The call can change state:
    // a browsing main table with records is put into edit.
    QString postArray()
    {
        TRequest req(nullptr, 8);
        doc.getListener()->getPostArray(&req);
        return describe(req);
    }
};

// Reads as block kind 1 (new or edited records), detail number 0, six texts starting with the
// table name, 1 record, 2 fields. A field is its name, type, new value and old value, so an
// untouched document shows 'A-1' twice.
const QString kMainBlock = "1 0 'tbDoc' '' '' '' '' '' 1 2 'id' 4 15 15 'docNo' 12 'A-1' 'A-1'";
// Detail number 1, then the table, its master and the linking field. The record count is left for
// the test to add, and the last text is where a self-reference field would stand.
const QString kLinesHeader = "1 1 'tbDocLine' 'tbDoc' 'doc_id' '' '' ''";

} // namespace

// ---- The worked example ----------------------------------------------------------------------

TEST(PostArray, WorkedExampleGoldenBytes)
{
    Doc d(true);
    d.doc.edit();
    d.doc.fieldByName("docNo")->setAsString("A-2");
    d.doc.fieldByName("docDt")->setAsDays(25570);
    // New records get keys counting down per table, so these two lines become -1 and -2.
    d.addLine(5);
    d.addLine(7);
    d.deleteLine(77);
    // its children by parent_id stay: the table has no self-reference here
    TRequest req(nullptr, 8);
    d.doc.getListener()->getPostArray(&req);

    // Deletions come first, then the main record, then the lines. A new record repeats its
    // temporary key as the key's old value, while its other fields have null there.
    EXPECT_EQ(describe(req),
              "2 'tbDocLine' 'id' 4 1 77 "
              "1 0 'tbDoc' '' '' '' '' '' 1 3 'id' 4 15 15 'docNo' 12 'A-2' 'A-1' "
              "'docDt' 93 02.01.1970 01.01.1970 "
              "1 1 'tbDocLine' 'tbDoc' 'doc_id' '' '' '' 2 "
              "3 'id' 4 -1 -1 'doc_id' 4 15 null 'qty' 4 5 null "
              "3 'id' 4 -2 -2 'doc_id' 4 15 null 'qty' 4 7 null");

    // A text is 01, a length byte and its characters; a small number is 04 and one signed byte, so
    // FF is -1 and 4D is 77; 00 alone is null. A date is 03 and eight bytes of milliseconds since
    // 1970: 05265C00 is 86,400,000, one day. The literals are split because a hex escape swallows
    // hex digits after it: "\x05" joined to "docNo" would take in the d.
    static const char golden[] =
        // deleted block
        "\x04\x02" "\x01\x09" "tbDocLine" "\x01\x02" "id" "\x04\x04" "\x04\x01" "\x04\x4D"
        // main record block and its entry
        "\x04\x01" "\x04\x00" "\x01\x05" "tbDoc" "\x01\x00" "\x01\x00" "\x01\x00" "\x01\x00" "\x01\x00"
        "\x04\x01"
        "\x04\x03" "\x01\x02" "id" "\x04\x04" "\x04\x0F" "\x04\x0F"
        "\x01\x05" "docNo" "\x04\x0C" "\x01\x03" "A-2" "\x01\x03" "A-1"
        "\x01\x05" "docDt" "\x04\x5D" "\x03\x00\x00\x00\x00\x05\x26\x5C\x00" "\x03\x00\x00\x00\x00\x00\x00\x00\x00"
        // inserted lines
        "\x04\x01" "\x04\x01" "\x01\x09" "tbDocLine" "\x01\x05" "tbDoc" "\x01\x06" "doc_id" "\x01\x00" "\x01\x00"
        "\x01\x00" "\x04\x02"
        "\x04\x03" "\x01\x02" "id" "\x04\x04" "\x04\xFF" "\x04\xFF"
        "\x01\x06" "doc_id" "\x04\x04" "\x04\x0F" "\x00" "\x01\x03" "qty" "\x04\x04" "\x04\x05" "\x00"
        "\x04\x03" "\x01\x02" "id" "\x04\x04" "\x04\xFE" "\x04\xFE"
        "\x01\x06" "doc_id" "\x04\x04" "\x04\x0F" "\x00" "\x01\x03" "qty" "\x04\x04" "\x04\x07" "\x00";
    // The length is passed explicitly because the data contains zero bytes; the minus one drops
    // the literal's own terminating zero.
    EXPECT_EQ(encode(req), QByteArray(golden, sizeof(golden) - 1));
}

// Renaming the keys must go unnoticed by the application: no events fire, and handlers, locks,
// tracking and the master link are afterwards as they were.
TEST(PostArray, WorkedExampleReplyReplacesTemporaryKeys)
{
    Doc d(true);
    d.doc.edit();
    d.addLine(5);
    d.addLine(7);
    TRequest req(nullptr, 8);
    d.doc.getListener()->getPostArray(&req);

    int afterPost = 0;
    QStringList changes;
    // Handlers are set after the lines were added, so the counters see just what
    // updateNegativeID() causes.
    d.lines.AfterPost = [&](TDataSet&) { ++afterPost; };
    d.lines.OnFieldChange = [&](TField& f) { changes << f.fieldName(); };
    ASSERT_TRUE(d.lines.locate("id", TJValue(-1)));
    // The main record's key comes first, then groups of three: detail number, temporary key, new
    // key. Here line -1 becomes 101 and line -2 becomes 102.
    req.results() = {TJValue(15), TJValue(1), TJValue(-1), TJValue(101), TJValue(1), TJValue(-2), TJValue(102)};
    d.doc.getListener()->updateNegativeID(&req, 0);

    EXPECT_EQ(d.lines.fieldByName("id")->asInteger(), 101); // the current record followed its new key
    EXPECT_TRUE(d.lines.locate("id", TJValue(102)));
    EXPECT_EQ(d.lines.fieldByName("doc_id")->asInteger(), 15);
    EXPECT_FALSE(d.lines.locate("id", TJValue(-1)));
    EXPECT_EQ(afterPost, 0);
    EXPECT_TRUE(changes.isEmpty());
    EXPECT_TRUE(d.lines.AfterPost);
    EXPECT_FALSE(d.lines.lockSummaries);
    EXPECT_FALSE(d.lines.controlsDisabled());
    EXPECT_TRUE(d.lines.prevValueCapture());
    EXPECT_TRUE(d.lines.getListener()->trackChanges());
    EXPECT_TRUE(d.lines.masterLinkActive());
    // Four loaded lines plus the two added ones: renaming neither drops nor doubles a record.
    EXPECT_EQ(d.lines.recordCount(), 6);
}

// ---- Edge list ----------------------------------------------------------------------------------

struct EdgeCase {
    // Becomes part of the test's name, so GoogleTest wants it unique and made of letters, digits
    // and underscores.
    const char* name;
    std::function<void(Doc&)> action;
    // The whole list as describe() prints it, so a surplus block fails the case just as a missing
    // one does.
    QString expected;
};

class PostArrayEdges : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(PostArrayEdges, SendsWhatChanged)
{
    Doc d;
    GetParam().action(d);
    EXPECT_EQ(d.postArray(), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, PostArrayEdges,
    ::testing::Values(
        // a browsing main table with records is put into edit, so its record always goes
        EdgeCase{"NothingChanged", [](Doc&) {}, kMainBlock},
        EdgeCase{"EditTwiceKeepsFirstOldValues",
                 [](Doc& d) {
                     // The quantity goes 2, 20, 21. One entry is sent, with 21 as the new value
                     // and 2, the value last known to the server, as the old one.
                     d.editLine(78, 20);
                     d.editLine(78, 21);
                 },
                 kMainBlock + " " + kLinesHeader + " 1 3 'id' 4 78 78 'doc_id' 4 15 15 'qty' 4 21 2"},
        EdgeCase{"EditedRecordsInFirstPostingOrder",
                 [](Doc& d) {
                     d.editLine(80, 40);
                     d.editLine(77, 10);
                     d.editLine(80, 41);
                 },
                 kMainBlock + " " + kLinesHeader
                     + " 2 3 'id' 4 80 80 'doc_id' 4 15 15 'qty' 4 41 4 3 'id' 4 77 77 'doc_id' 4 15 15 'qty' 4 10 1"},
        EdgeCase{"DeleteEditedSendsOnlyTheKey",
                 [](Doc& d) {
                     d.editLine(78, 20);
                     d.deleteLine(78);
                 },
                 "2 'tbDocLine' 'id' 4 1 78 " + kMainBlock},
        EdgeCase{"DeleteNewSendsNothing",
                 [](Doc& d) {
                     // The first new line has key -1. The server never knew it, so deleting it
                     // must leave no delete block behind.
                     d.addLine(5);
                     d.deleteLine(-1);
                 },
                 kMainBlock},
        EdgeCase{"CancelledNewLineSendsNothing",
                 [](Doc& d) {
                     d.lines.append();
                     d.lines.cancel();
                 },
                 kMainBlock},
        EdgeCase{"DetailLeftInInsertIsPosted",
                 [](Doc& d) {
                     // There is no post() here: getPostArray() itself has to take in the record
                     // still being entered.
                     d.lines.append();
                     d.lines.fieldByName("qty")->setAsInteger(9);
                 },
                 kMainBlock + " " + kLinesHeader + " 1 3 'id' 4 -1 -1 'doc_id' 4 15 null 'qty' 4 9 null"},
        EdgeCase{"SelfReferenceCascadesDeletes",
                 [](Doc& d) {
                     d.lines.SelfReferencedField = "parent_id";
                     d.deleteLine(77);
                 },
                 "2 'tbDocLine' 'id' 4 3 77 78 79 " + kMainBlock},
        EdgeCase{"CancelOfNewMasterDropsItsLines",
                 [](Doc& d) {
                     d.doc.append();
                     d.addLine(1);
                     d.addLine(2);
                     d.doc.cancel();
                     // The count stays at 2 although neither line is sent, so it must not be read
                     // as the number of new records still waiting.
                     EXPECT_EQ(d.lines.getListener()->insertCount(), 2);
                 },
                 kMainBlock}),
    [](const auto& info) { return std::string(info.param.name); });

// A line needs a master key to point at, so appending one to an empty document table first starts
// a new document. Both records get -1, since each table counts its own temporary keys.
TEST(PostArray, DetailLineIntoEmptyMasterAppendsTheMasterFirst)
{
    Doc d(false, true);
    d.lines.append();
    EXPECT_EQ(d.doc.state(), TDataSetState::Insert);
    EXPECT_EQ(d.doc.fieldByName("id")->asInteger(), -1);
    EXPECT_EQ(d.lines.fieldByName("doc_id")->asInteger(), -1);
    d.lines.fieldByName("qty")->setAsInteger(5);
    d.lines.post();
    EXPECT_EQ(d.postArray(), "1 0 'tbDoc' '' '' '' '' '' 1 2 'id' 4 -1 -1 'docNo' 12 null null " + kLinesHeader
                                 + " 1 3 'id' 4 -1 -1 'doc_id' 4 -1 null 'qty' 4 5 null");
}

// Fields made by code may be of kinds no result set produces: they post with
// the connection's type numbers instead of failing with "Unknown Field Type".
TEST(PostArray, FieldsOfEveryKindGoWithTheirTypeNumbers)
{
    TJTable tb;
    tb.TableName = "tbPrice";
    // AutoInc goes out as type 4, like a plain integer; Currency goes as 6 and Word as 4. The key
    // is sent first although PostedFields does not list it.
    tb.addField("id", TFieldType::AutoInc);
    tb.addField("price", TFieldType::Currency);
    tb.addField("pack", TFieldType::Word);
    tb.PostedFields = {"price", "pack"};
    tb.open();
    tb.append();
    tb.fieldByName("price")->setAsFloat(2.5);
    tb.fieldByName("pack")->setAsInteger(12);
    tb.post();
    TRequest req(nullptr, 8);
    tb.getListener()->getPostArray(&req);
    EXPECT_EQ(describe(req), "1 0 'tbPrice' '' '' '' '' '' 1 3 'id' 4 -1 -1 'price' 6 2.5 null 'pack' 4 12 null");
}

TEST(PostArray, KeyWrittenWithoutEditingRaises)
{
    Doc d;
    ASSERT_TRUE(d.lines.locate("id", TJValue(78)));
    d.lines.setTrackChanges(false); // a control edits behind the listener's back
    d.lines.edit();
    d.lines.setTrackChanges(true);
    d.lines.fieldByName("qty")->setAsInteger(99);
    try {
        d.lines.post();
        FAIL() << "posted";
    } catch (const Error& e) {
        EXPECT_TRUE(e.message().startsWith("fTempEditedRecord not initialized. It is possible that some of "
                                           "data-aware controls automatically calculates KEY FIELD value."));
        EXPECT_TRUE(e.message().endsWith("= 78"));
    }
    EXPECT_EQ(d.lines.state(), TDataSetState::Edit);
}

// The old values belong to 77, but the record now claims to be 78. Posting must fail, or 78 would
// be sent with the old values of another line.
TEST(PostArray, OldValuesOfAnotherRecordAreNotFiledUnderThisKey)
{
    Doc d;
    ASSERT_TRUE(d.lines.locate("id", TJValue(77)));
    d.lines.edit(); // takes 77's values
    d.lines.fieldByName("id")->setAsInteger(78);
    EXPECT_THROW(d.lines.post(), Error);
}

TEST(PostArray, ErrorsBeforeAnythingIsWritten)
{
    Doc d;
    TRequest req(nullptr, 8);
    try {
        // A table linked to a master is posted through that master, so asking its own listener is
        // refused.
        d.lines.getListener()->getPostArray(&req);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "Can not post attached datasetListener (TDatasetListener.getPostArray).");
    }
    d.doc.KeyField.clear();
    try {
        d.doc.getListener()->getPostArray(&req);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "Table key field not specified (TDatasetListener.getPostArray).");
    }
    d.doc.KeyField = "id";
    // An empty table name is no error: the call returns without writing and without putting the
    // table into edit.
    d.doc.TableName.clear();
    d.doc.getListener()->getPostArray(&req);
    // The same request went through both refusals above, so zero parameters shows that they wrote
    // nothing either.
    EXPECT_EQ(req.paramCount(), 0);
    EXPECT_EQ(d.doc.state(), TDataSetState::Browse);

    d.doc.TableName = "tbDoc";
    d.doc.PostedFields = {"missing"};
    EXPECT_THROW(d.doc.getListener()->getPostArray(&req), Error);
}

struct DetailCountCase {
    const char* name;
    // Counts the document's own lines table too, so 100 means 99 extra tables.
    int details;
    bool refused;
};

class PostArrayDetailCount : public ::testing::TestWithParam<DetailCountCase> {};

// A detail's place takes two decimal digits of its number, as in 201 for detail 1 of detail 2, so
// 99 is the highest place that fits.
TEST_P(PostArrayDetailCount, HundredDetailsAreRefusedBeforeSending)
{
    Doc d;
    // Holding pointers keeps the tables at fixed addresses while the vector grows, which matters
    // because they are linked to the document.
    std::vector<std::unique_ptr<TJTable>> extra;
    for (int i = 1; i < GetParam().details; ++i) { // the lines are the first
        extra.push_back(std::make_unique<TJTable>());
        extra.back()->addField("id", TFieldType::Integer);
        extra.back()->addField("doc_id", TFieldType::Integer);
        extra.back()->open();
        extra.back()->setMasterSource(&d.doc, "id", "doc_id");
    }
    d.addLine(5);
    TRequest req(nullptr, 8);
    if (GetParam().refused) {
        try {
            d.doc.getListener()->getPostArray(&req);
            FAIL();
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), "Maximal detail datasets quantity is 99 (TDatasetListener.postInsertedRecords).");
        }
        EXPECT_EQ(req.paramCount(), 0);
        // The refusal must not lose the pending line: the document's changes are still there to be
        // posted.
        EXPECT_TRUE(d.lines.isModified());
    } else {
        d.doc.getListener()->getPostArray(&req);
        EXPECT_GT(req.paramCount(), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, PostArrayDetailCount,
                         ::testing::Values(DetailCountCase{"NinetyNine", 99, false},
                                           DetailCountCase{"Hundred", 100, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Detail numbers and a deeper tree -----------------------------------------------------------------

namespace {

// Document 15 with lines (detail 1) and notes (detail 2); the notes have items (detail 201).
struct Tree : Doc {
    // Items are declared after notes, and both after the base's document, so a detail is destroyed
    // before its master.
    TJTable notes, items;
    Tree()
    {
        notes.TableName = "tbNote";
        notes.PostedFields = {"doc_id"};
        load(notes, {{"id", 4}, {"doc_id", 4}}, {{TJValue(30), TJValue(15)}});
        notes.setMasterSource(&doc, "id", "doc_id");
        items.TableName = "tbNoteItem";
        items.PostedFields = {"note_id", "parent_id"};
        items.SelfReferencedField = "parent_id";
        load(items, {{"id", 4}, {"note_id", 4}, {"parent_id", 4}, {"name", 12}},
             {{TJValue(40), TJValue(30), TJValue(), TJValue(QString("leaf"))}});
        items.setMasterSource(&notes, "id", "note_id");
    }
};

} // namespace

// Covers numbering, temporary keys and their replacement over two levels, with items added under
// both a new note and an existing one.
TEST(PostArrayTree, DetailNumbersAndSubDetailKeys)
{
    Tree t;
    t.notes.append(); // note -1
    t.notes.post();
    t.items.append(); // item -1 of note -1
    t.items.post();
    t.items.append(); // item -2, child of item -1
    t.items.fieldByName("parent_id")->setAsInteger(-1);
    t.items.post();
    t.notes.first(); // the existing note 30 gets a new item -3
    t.items.append();
    t.items.post();

    // Items of both notes share one block, and the third is -3 because keys count through the
    // whole table, not per note. Note 30 is unchanged and is not sent; its key appears just as
    // note_id.
    EXPECT_EQ(t.postArray(), kMainBlock + " 1 2 'tbNote' 'tbDoc' 'doc_id' '' '' '' 1 2 'id' 4 -1 -1 'doc_id' 4 15 null"
                                 " 1 201 'tbNoteItem' 'tbNote' 'note_id' '' '' 'parent_id' 3"
                                 " 3 'id' 4 -1 -1 'note_id' 4 -1 null 'parent_id' 4 null null"
                                 " 3 'id' 4 -2 -2 'note_id' 4 -1 null 'parent_id' 4 -1 null"
                                 " 3 'id' 4 -3 -3 'note_id' 4 30 null 'parent_id' 4 null null");

    TRequest req(nullptr, 8);
    // The key -1 occurs twice, once for a note and once for an item. The detail number in front, 2
    // or 201, tells them apart: note -1 becomes 500 and item -1 becomes 900.
    req.results() = {TJValue(15),  TJValue(2),   TJValue(-1),  TJValue(500), TJValue(201), TJValue(-1),
                     TJValue(900), TJValue(201), TJValue(-2), TJValue(901), TJValue(201), TJValue(-3), TJValue(902)};
    t.doc.getListener()->updateNegativeID(&req, 0);

    // the new item of the new note points at the note's new key, the new child
    // at its parent's new key; the item of the existing note keeps its note
    t.items.setMasterLinkActive(false);
    // A parent of 0 stands for a null parent_id, which reads as 0 when taken as an integer.
    struct {
        int id, note, parent;
    } expected[] = {{900, 500, 0}, {901, 500, 900}, {902, 30, 0}};
    for (const auto& e : expected) {
        SCOPED_TRACE(e.id);
        ASSERT_TRUE(t.items.locate("id", TJValue(e.id)));
        EXPECT_EQ(t.items.fieldByName("note_id")->asInteger(), e.note);
        EXPECT_EQ(t.items.fieldByName("parent_id")->asInteger(), e.parent);
    }
    t.items.setMasterLinkActive(true);
    ASSERT_TRUE(t.notes.locate("id", TJValue(500)));
    EXPECT_EQ(t.notes.fieldByName("doc_id")->asInteger(), 15);
    // With the link back on, note 500 shows 900 and 901; item 902 belongs to note 30.
    EXPECT_EQ(t.items.recordCount(), 2);
}

// The server takes an edited record's place in the tree from its keys, so
// only the bytes show a wrong detail number for an edit two levels down.
TEST(PostArrayTree, EditedGrandchildGoldenBytes)
{
    Tree t;
    // Added at the end of the list, so it is also the last field of the entry.
    t.items.PostedFields << "name";
    ASSERT_TRUE(t.notes.locate("id", TJValue(30)));
    ASSERT_TRUE(t.items.locate("id", TJValue(40)));
    t.items.edit();
    t.items.fieldByName("name")->setAsString("renamed");
    t.items.post();
    TRequest req(nullptr, 8);
    t.doc.getListener()->getPostArray(&req);

    EXPECT_EQ(describe(req), kMainBlock + " 1 201 'tbNoteItem' 'tbNote' 'note_id' '' '' 'parent_id' 1"
                                          " 4 'id' 4 40 40 'note_id' 4 30 30 'parent_id' 4 null null"
                                          " 'name' 12 'renamed' 'leaf'");

    // The detail number 201 does not fit a signed byte, where C9 would mean -55, so it goes as 09
    // with two bytes, 00 C9.
    static const char golden[] =
        // main record block and its entry
        "\x04\x01" "\x04\x00" "\x01\x05" "tbDoc" "\x01\x00" "\x01\x00" "\x01\x00" "\x01\x00" "\x01\x00"
        "\x04\x01"
        "\x04\x02" "\x01\x02" "id" "\x04\x04" "\x04\x0F" "\x04\x0F"
        "\x01\x05" "docNo" "\x04\x0C" "\x01\x03" "A-1" "\x01\x03" "A-1"
        // the edited item of note 30: detail 2 of the main record, its detail 1
        "\x04\x01" "\x09\x00\xC9" "\x01\x0A" "tbNoteItem" "\x01\x06" "tbNote" "\x01\x07" "note_id" "\x01\x00"
        "\x01\x00" "\x01\x09" "parent_id" "\x04\x01"
        "\x04\x04" "\x01\x02" "id" "\x04\x04" "\x04\x28" "\x04\x28"
        "\x01\x07" "note_id" "\x04\x04" "\x04\x1E" "\x04\x1E" "\x01\x09" "parent_id" "\x04\x04" "\x00" "\x00"
        "\x01\x04" "name" "\x04\x0C" "\x01\x07" "renamed" "\x01\x04" "leaf";
    EXPECT_EQ(encode(req), QByteArray(golden, sizeof(golden) - 1));
}

// With the self-reference cleared, item 40 can go only through its link to note 30. The deepest
// table's block comes first, so items are deleted before the note they point at.
TEST(PostArrayTree, DeletingAMasterLineEmptiesItsDetails)
{
    Tree t;
    t.items.SelfReferencedField.clear();
    ASSERT_TRUE(t.notes.locate("id", TJValue(30)));
    t.notes.deleteRecord();
    EXPECT_EQ(t.postArray(), "2 'tbNoteItem' 'id' 4 1 40 2 'tbNote' 'id' 4 1 30 " + kMainBlock);
}

TEST(PostArrayTree, MissingReplacementRestoresEverything)
{
    Tree t;
    t.addLine(5);
    TRequest req(nullptr, 8);
    // The one new line has key -1, so the reply's -9 matches no record and the update has to give
    // up midway.
    req.results() = {TJValue(15), TJValue(1), TJValue(-9), TJValue(5)};
    try {
        t.doc.getListener()->updateNegativeID(&req, 0);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "Record not found (TDatasetListener.updateNegativeID).");
    }
    EXPECT_FALSE(t.lines.lockSummaries);
    EXPECT_FALSE(t.lines.controlsDisabled());
    EXPECT_TRUE(t.lines.masterLinkActive());
    EXPECT_TRUE(t.lines.getListener()->trackChanges());
    // The failed update leaves the new line under its temporary key.
    EXPECT_EQ(t.lines.fieldByName("id")->asInteger(), -1);
}

// ---- Tracking state ---------------------------------------------------------------------------------

TEST(DatasetListener, ModifiedResetAndCancel)
{
    Tree t;
    EXPECT_FALSE(t.doc.isModified());
    t.items.append();
    t.items.post();
    EXPECT_TRUE(t.doc.isModified()); // a change two levels down
    // Called on the document, yet it clears the items two levels down as well.
    t.doc.getListener()->reset();
    EXPECT_FALSE(t.doc.isModified());
    EXPECT_EQ(t.items.getListener()->insertCount(), 0);

    t.doc.edit();
    EXPECT_TRUE(t.doc.isModified());
    t.doc.cancel();
    EXPECT_FALSE(t.doc.isModified());

    // Without tracking, edit() stores nothing, and cancel() must cope with finding nothing to
    // drop.
    t.doc.setTrackChanges(false);
    t.doc.edit();
    t.doc.cancel();
    EXPECT_FALSE(t.doc.isModified());
}

TEST(DatasetListener, ForeignTableIsRefused)
{
    Doc d;
    TJTable other;
    try {
        d.doc.getListener()->beforeInsert(&other);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), "TDatasetListener method has another dataset than dataset passed on "
                               "TDatasetListener creation.");
    }
    // The owner check is not made for afterCancel(), which lets a foreign table pass.
    EXPECT_NO_THROW(d.doc.getListener()->afterCancel(&other));
}

TEST(DatasetListener, SortIntegersDesc)
{
    // The order is numeric and descending, so temporary keys come out in the order they were
    // given: -1 first and -10 after -3.
    std::vector<qint64> v{-3, -1, -10, -2};
    SortIntegersDesc(v);
    EXPECT_EQ(v, (std::vector<qint64>{-1, -2, -3, -10}));
}
