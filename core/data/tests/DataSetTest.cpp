#include "core/data/DataSet.h"
#include "core/text/Error.h"
#include "core/text/FormatSettings.h"
#include "core/wire/Wire.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QStringList>

#include <functional>
#include <random>

using namespace zx;

namespace {

// A dataset with id, name, amount and dt, filled with the given rows.
struct Row {
    int id;
    const char* name; // null for a null name
    double amount;
};

void addRow(TDataSet& ds, const Row& r)
{
    ds.append();
    ds.fieldByName("id")->setAsInteger(r.id);
    if (r.name)
        ds.fieldByName("name")->setAsString(QString::fromUtf8(r.name));
    ds.fieldByName("amount")->setAsFloat(r.amount);
    ds.post();
}

void defineFields(TDataSet& ds)
{
    ds.addField("id", TFieldType::Integer);
    ds.addField("name", TFieldType::String, 50);
    ds.addField("amount", TFieldType::Float);
    ds.addField("dt", TFieldType::DateTime);
}

void fill(TDataSet& ds, std::initializer_list<Row> rows)
{
    for (const Row& r : rows)
        addRow(ds, r);
    ds.first();
}

QList<int> ids(TDataSet& ds)
{
    QList<int> out;
    const TField* id = ds.fieldByName("id");
    for (int row = 0; row < ds.recordCount(); ++row)
        out << int(id->intAt(ds.recordAt(row)));
    return out;
}

// Every event of a dataset as a line of text.
class EventLog {
public:
    explicit EventLog(TDataSet& ds)
    {
        auto hook = [this](TDataSet::TEvent& e, const char* name) {
            e = [this, name](TDataSet&) { lines << QString::fromLatin1(name); };
        };
        hook(ds.BeforeOpen, "BeforeOpen");
        hook(ds.AfterOpen, "AfterOpen");
        hook(ds.BeforeClose, "BeforeClose");
        hook(ds.AfterClose, "AfterClose");
        hook(ds.BeforeInsert, "BeforeInsert");
        hook(ds.AfterInsert, "AfterInsert");
        hook(ds.OnNewRecord, "OnNewRecord");
        hook(ds.BeforeEdit, "BeforeEdit");
        hook(ds.AfterEdit, "AfterEdit");
        hook(ds.BeforePost, "BeforePost");
        hook(ds.AfterPost, "AfterPost");
        hook(ds.BeforeCancel, "BeforeCancel");
        hook(ds.AfterCancel, "AfterCancel");
        hook(ds.BeforeDelete, "BeforeDelete");
        hook(ds.AfterDelete, "AfterDelete");
        hook(ds.BeforeScroll, "BeforeScroll");
        hook(ds.AfterScroll, "AfterScroll");
        for (int i = 0; i < ds.fieldCount(); ++i)
            ds.field(i)->OnChange = [this](TField& f) { lines << QStringLiteral("OnChange ") + f.fieldName(); };
    }
    QStringList lines;
};

} // namespace

// ---- Event order ---------------------------------------------------------------------------

struct EventCase {
    const char* name;
    std::function<void(TDataSet&)> setup;  // before logging starts (on rows 1, 2, 3, cursor on 1)
    std::function<void(TDataSet&)> action;
    QStringList expected;
};

class DataSetEvents : public ::testing::TestWithParam<EventCase> {};

TEST_P(DataSetEvents, FireInTheClassicOrder)
{
    const EventCase& c = GetParam();
    TDataSet ds;
    defineFields(ds);
    ds.open();
    fill(ds, {{1, "a", 1}, {2, "b", 2}, {3, "c", 3}});
    if (c.setup)
        c.setup(ds);
    EventLog log(ds);
    c.action(ds);
    EXPECT_EQ(log.lines.join(", "), c.expected.join(", "));
}

INSTANTIATE_TEST_SUITE_P(
    Table, DataSetEvents,
    ::testing::Values(
        EventCase{"Append", nullptr, [](TDataSet& ds) { ds.append(); },
                  {"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll"}},
        EventCase{"Edit", nullptr, [](TDataSet& ds) { ds.edit(); }, {"BeforeEdit", "AfterEdit"}},
        EventCase{"SetFieldThenPost", [](TDataSet& ds) { ds.edit(); },
                  [](TDataSet& ds) {
                      ds.fieldByName("name")->setAsString("x");
                      ds.post();
                  },
                  {"OnChange name", "BeforePost", "AfterPost"}},
        EventCase{"SameValueFiresNoChange", [](TDataSet& ds) { ds.edit(); },
                  [](TDataSet& ds) { ds.fieldByName("name")->setAsString("a"); }, {}},
        EventCase{"ReassignFiresTheChangeOfTheSameValue", [](TDataSet& ds) { ds.edit(); },
                  [](TDataSet& ds) {
                      ds.fieldByName("name")->reassign();
                      EXPECT_EQ(ds.fieldByName("name")->asString(), "a");
                  },
                  {"OnChange name"}},
        // A field whose every write is a choice: the same value chosen again
        // fires its change, the value as it was.
        EventCase{"SameValueFiresTheChangeOfAFieldChangingOnEveryWrite",
                  [](TDataSet& ds) {
                      ds.fieldByName("name")->setChangesOnEveryWrite(true);
                      ds.edit();
                  },
                  [](TDataSet& ds) {
                      ds.fieldByName("name")->setAsString("a");
                      ds.fieldByName("amount")->setAsFloat(1);
                      EXPECT_EQ(ds.fieldByName("name")->asString(), "a");
                  },
                  {"OnChange name"}},
        EventCase{"AFieldChangingOnEveryWriteIsWrittenOnlyInAnEdit",
                  [](TDataSet& ds) { ds.fieldByName("name")->setChangesOnEveryWrite(true); },
                  [](TDataSet& ds) { EXPECT_THROW(ds.fieldByName("name")->setAsString("a"), Error); }, {}},
        EventCase{"ReassignOutsideAnEditRaises", nullptr,
                  [](TDataSet& ds) { EXPECT_THROW(ds.fieldByName("name")->reassign(), Error); }, {}},
        EventCase{"Cancel", [](TDataSet& ds) { ds.edit(); }, [](TDataSet& ds) { ds.cancel(); },
                  {"BeforeCancel", "AfterCancel"}},
        EventCase{"Delete", nullptr, [](TDataSet& ds) { ds.deleteRecord(); },
                  {"BeforeDelete", "BeforeScroll", "AfterDelete", "AfterScroll"}},
        EventCase{"DeleteWhileInsertingCancels", [](TDataSet& ds) { ds.append(); },
                  [](TDataSet& ds) { ds.deleteRecord(); }, {"BeforeCancel", "AfterCancel"}},
        EventCase{"NextMoves", nullptr, [](TDataSet& ds) { ds.next(); }, {"BeforeScroll", "AfterScroll"}},
        EventCase{"NextAtEndDoesNotScroll", [](TDataSet& ds) { ds.last(); }, [](TDataSet& ds) { ds.next(); },
                  {"BeforeScroll"}},
        EventCase{"FirstAlwaysScrolls", nullptr, [](TDataSet& ds) { ds.first(); },
                  {"BeforeScroll", "AfterScroll"}},
        EventCase{"ScrollPostsTheEditFirst", [](TDataSet& ds) { ds.edit(); }, [](TDataSet& ds) { ds.next(); },
                  {"BeforePost", "AfterPost", "BeforeScroll", "AfterScroll"}},
        EventCase{"AppendPostsTheEditFirst", [](TDataSet& ds) { ds.edit(); }, [](TDataSet& ds) { ds.append(); },
                  {"BeforePost", "AfterPost", "BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert",
                   "AfterScroll"}},
        EventCase{"LocateFoundScrolls", nullptr, [](TDataSet& ds) { ds.locate("id", TJValue(3)); },
                  {"BeforeScroll", "AfterScroll"}},
        EventCase{"LocateMissingIsQuiet", nullptr, [](TDataSet& ds) { ds.locate("id", TJValue(9)); }, {}},
        EventCase{"EditOfEmptyInserts", [](TDataSet& ds) { ds.emptyTable(); }, [](TDataSet& ds) { ds.edit(); },
                  {"BeforeInsert", "BeforeScroll", "OnNewRecord", "AfterInsert", "AfterScroll"}},
        EventCase{"Close", nullptr, [](TDataSet& ds) { ds.close(); }, {"BeforeClose", "AfterClose"}},
        EventCase{"PostInBrowseDoesNothing", nullptr, [](TDataSet& ds) { ds.post(); }, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// A field's name is unique whatever its case, in a table of a few fields as
// in one of a thousand (a pivot's); the refused name leaves the fields as
// they were, and clearing or handing the fields over frees or carries their names.
TEST(DataSetFields, NamesAreUniqueIgnoringCaseAtAnyFieldCount)
{
    for (const int count : {3, 9, 1200}) {
        SCOPED_TRACE(count);
        TDataSet ds;
        for (int i = 0; i < count; ++i)
            ds.addField(QStringLiteral("Sum_%1").arg(i), TFieldType::Float);
        for (const QString& name : {QStringLiteral("sum_0"), QStringLiteral("SUM_%1").arg(count - 1),
                                    QStringLiteral("Sum_%1").arg(count / 2)}) {
            try {
                ds.addField(name, TFieldType::Integer);
                ADD_FAILURE() << "a second " << name.toStdString() << " was taken";
            } catch (const Error& e) {
                EXPECT_EQ(e.message(), QStringLiteral("Duplicate field name '%1'").arg(name));
            }
        }
        ASSERT_EQ(ds.fieldCount(), count);
        for (const int i : {0, count / 2, count - 1}) {
            TField* f = ds.findField(QStringLiteral("sUM_%1").arg(i));
            ASSERT_NE(f, nullptr) << i;
            EXPECT_EQ(f->index(), i);
            EXPECT_EQ(f->fieldName(), QStringLiteral("Sum_%1").arg(i));
        }
        EXPECT_EQ(ds.findField(QStringLiteral("Sum_%1").arg(count)), nullptr);
        EXPECT_EQ(ds.findField(QStringLiteral("Sum_")), nullptr);
        // Cyrillic names differ by case as Latin ones do.
        ds.addField(QStringLiteral("Итог"), TFieldType::Float);
        EXPECT_THROW(ds.addField(QStringLiteral("ИТОГ"), TFieldType::Float), Error);
        EXPECT_EQ(ds.findField(QStringLiteral("итог")), ds.field(count));

        TDataSet taker;
        taker.addField(QStringLiteral("own"), TFieldType::Integer);
        taker.takeFrom(ds);
        EXPECT_EQ(taker.findField(QStringLiteral("own")), nullptr);
        EXPECT_EQ(taker.findField(QStringLiteral("SUM_0")), taker.field(0));
        EXPECT_THROW(taker.addField(QStringLiteral("sum_0"), TFieldType::Float), Error);
        // The emptied table takes the names again, as does a cleared one.
        EXPECT_NO_THROW(ds.addField(QStringLiteral("Sum_0"), TFieldType::Float));
        taker.clearFields();
        EXPECT_EQ(taker.findField(QStringLiteral("Sum_0")), nullptr);
        EXPECT_NO_THROW(taker.addField(QStringLiteral("sum_0"), TFieldType::Integer));
        EXPECT_EQ(taker.fieldByName(QStringLiteral("SUM_0"))->dataType(), TFieldType::Integer);
    }
}

TEST(DataSetEvents, OpenFiresAfterScrollOnlyWithRecords)
{
    TDataSet ds;
    defineFields(ds);
    EventLog log(ds);
    ds.open();
    EXPECT_EQ(log.lines.join(", "), "BeforeOpen, AfterOpen");
}

TEST(DataSetEvents, RaisingBeforePostKeepsTheEdit)
{
    TDataSet ds;
    defineFields(ds);
    ds.open();
    fill(ds, {{1, "a", 1}});
    ds.BeforePost = [](TDataSet&) { throw Error("no"); };
    ds.edit();
    ds.fieldByName("name")->setAsString("changed");
    EXPECT_THROW(ds.post(), Error);
    EXPECT_EQ(ds.state(), TDataSetState::Edit);
    EXPECT_EQ(ds.fieldByName("name")->asString(), "changed");
    ds.BeforePost = nullptr;
    ds.cancel();
    EXPECT_EQ(ds.fieldByName("name")->asString(), "a");
}

TEST(DataSetEvents, FailingOnNewRecordGivesTheInsertUp)
{
    TDataSet ds;
    defineFields(ds);
    ds.open();
    fill(ds, {{1, "a", 1}});
    ds.OnNewRecord = [](TDataSet&) { throw Error("no"); };
    EXPECT_THROW(ds.append(), Error);
    EXPECT_EQ(ds.state(), TDataSetState::Browse);
    EXPECT_EQ(ds.recordCount(), 1);
}

// ---- Values and states -------------------------------------------------------------------------

TEST(DataSetValues, TypedColumnsKeepValuesAndNulls)
{
    TDataSet ds;
    ds.addField("i", TFieldType::Integer);
    ds.addField("s", TFieldType::Smallint);
    ds.addField("l", TFieldType::Largeint);
    ds.addField("b", TFieldType::Boolean);
    ds.addField("f", TFieldType::Float);
    ds.addField("d", TFieldType::DateTime);
    ds.addField("t", TFieldType::String, 20);
    ds.addField("m", TFieldType::Memo);
    ds.open();
    ds.append();
    ds.fieldByName("i")->setAsInteger(-7);
    ds.fieldByName("s")->setAsInteger(300);
    ds.fieldByName("l")->setAsInteger(Q_INT64_C(9000000000));
    ds.fieldByName("b")->setAsBoolean(true);
    ds.fieldByName("f")->setAsFloat(2.5);
    ds.fieldByName("d")->setAsDateTime(QDateTime(QDate(2024, 3, 1), QTime(12, 30)));
    ds.fieldByName("t")->setAsString("Привет");
    ds.post();
    ds.append();
    ds.post();
    ds.first();

    EXPECT_EQ(ds.fieldByName("i")->asInteger(), -7);
    EXPECT_EQ(ds.fieldByName("s")->asInteger(), 300);
    EXPECT_EQ(ds.fieldByName("l")->asLargeInt(), Q_INT64_C(9000000000));
    EXPECT_TRUE(ds.fieldByName("b")->asBoolean());
    EXPECT_DOUBLE_EQ(ds.fieldByName("f")->asFloat(), 2.5);
    EXPECT_EQ(ds.fieldByName("d")->asDateTime(), QDateTime(QDate(2024, 3, 1), QTime(12, 30)));
    EXPECT_EQ(ds.fieldByName("t")->asString(), "Привет");
    EXPECT_EQ(ds.fieldByName("t")->textView(), QByteArrayView("\xCF\xF0\xE8\xE2\xE5\xF2"));
    EXPECT_TRUE(ds.fieldByName("m")->isNull());
    EXPECT_EQ(ds.fieldByName("l")->value().type(), TJValueType::Int64);
    EXPECT_EQ(ds.fieldByName("d")->value().type(), TJValueType::DateTime);

    ds.next();
    for (int i = 0; i < ds.fieldCount(); ++i) {
        SCOPED_TRACE(ds.field(i)->fieldName().toStdString());
        EXPECT_TRUE(ds.field(i)->isNull());
        EXPECT_TRUE(ds.field(i)->value().isNull());
    }
}

TEST(DataSetValues, ATextClearedAndPostedReadsEmptyEverywhere)
{
    TDataSet ds;
    defineFields(ds);
    ds.open();
    fill(ds, {{1, "abcdef", 0}, {2, "xyz", 0}});
    ds.first();
    ds.edit();
    ds.fieldByName("name")->clear();
    ds.post();
    const TField* name = ds.fieldByName("name");
    EXPECT_TRUE(name->isNull());
    EXPECT_EQ(name->asString(), "");
    EXPECT_TRUE(name->textView().isEmpty());
    EXPECT_TRUE(name->textAt(ds.currentRecord()).isEmpty());
    ds.next();
    EXPECT_EQ(ds.fieldByName("name")->asString(), "xyz");
    // A text written again after the clear is whole.
    ds.first();
    ds.edit();
    ds.fieldByName("name")->setAsString("abc");
    ds.post();
    EXPECT_EQ(ds.fieldByName("name")->asString(), "abc");
}

TEST(DataSetValues, TextEditsShorterAndLongerKeepNeighbours)
{
    TDataSet ds;
    defineFields(ds);
    ds.open();
    fill(ds, {{1, "abcdef", 0}, {2, "xyz", 0}});
    ds.edit();
    ds.fieldByName("name")->setAsString("ab");
    ds.post();
    EXPECT_EQ(ds.fieldByName("name")->asString(), "ab");
    ds.edit();
    ds.fieldByName("name")->setAsString("a much longer text");
    ds.post();
    EXPECT_EQ(ds.fieldByName("name")->asString(), "a much longer text");
    ds.next();
    EXPECT_EQ(ds.fieldByName("name")->asString(), "xyz");
}

TEST(DataSetValues, WritingOutsideEditRaises)
{
    TDataSet ds;
    defineFields(ds);
    ds.open();
    fill(ds, {{1, "a", 0}});
    EXPECT_THROW(ds.fieldByName("name")->setAsString("b"), Error);
    ds.fieldByName("name")->setReadOnly(true);
    ds.edit();
    EXPECT_THROW(ds.fieldByName("name")->setAsString("b"), Error);
    EXPECT_THROW(ds.fieldByName("nope"), Error);
}

TEST(DataSetValues, BadConversionLeavesTheValue)
{
    TDataSet ds;
    defineFields(ds);
    ds.open();
    fill(ds, {{1, "a", 0}});
    ds.edit();
    EXPECT_THROW(ds.fieldByName("id")->setAsString("abc"), ConvertError);
    EXPECT_EQ(ds.fieldByName("id")->asInteger(), 1);
}

TEST(DataSetValues, RequiredFieldRefusesPost)
{
    TDataSet ds;
    defineFields(ds);
    ds.fieldByName("name")->setRequired(true);
    ds.open();
    ds.append();
    EXPECT_THROW(ds.post(), Error);
    EXPECT_EQ(ds.state(), TDataSetState::Insert);
}

TEST(DataSetValues, OldValueIsTheStoredRecord)
{
    TDataSet ds;
    defineFields(ds);
    ds.open();
    fill(ds, {{1, "a", 0}});
    ds.edit();
    ds.fieldByName("name")->setAsString("b");
    EXPECT_EQ(ds.fieldByName("name")->oldValue().toString(), "a");
    ds.cancel();
    ds.append();
    ds.fieldByName("name")->setAsString("c");
    EXPECT_TRUE(ds.fieldByName("name")->oldValue().isNull());
}

TEST(DataSetValues, InsertGoesBeforeTheCurrentRecord)
{
    TDataSet ds;
    defineFields(ds);
    ds.open();
    fill(ds, {{1, "a", 0}, {2, "b", 0}});
    ds.next();
    ds.insert();
    ds.fieldByName("id")->setAsInteger(9);
    ds.post();
    EXPECT_EQ(ids(ds), QList<int>({1, 9, 2}));
    EXPECT_EQ(ds.recNo(), 2);
    ds.append();
    ds.cancel();
    EXPECT_EQ(ids(ds), QList<int>({1, 9, 2}));
}

TEST(DataSetValues, EofAndBofFollowTheClassicRules)
{
    TDataSet ds;
    defineFields(ds);
    ds.open();
    EXPECT_TRUE(ds.eof());
    EXPECT_TRUE(ds.bof());
    fill(ds, {{1, "a", 0}, {2, "b", 0}});
    EXPECT_TRUE(ds.bof());
    EXPECT_FALSE(ds.eof());
    int seen = 0;
    for (ds.first(); !ds.eof(); ds.next())
        ++seen;
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(ds.moveBy(-5), -1);
    EXPECT_TRUE(ds.bof());
}

// ---- Bookmarks, locate, sorting, filtering -----------------------------------------------------

TEST(DataSetBookmarks, SurviveSortingAndOtherDeletes)
{
    TDataSet ds;
    defineFields(ds);
    ds.open();
    fill(ds, {{1, "c", 0}, {2, "a", 0}, {3, "b", 0}});
    ds.locate("id", TJValue(3));
    const TBookmark bm = ds.getBookmark();
    ds.setSortFields("name");
    EXPECT_EQ(ds.fieldByName("id")->asInteger(), 3); // sorting keeps the current record
    ds.first();
    ds.deleteRecord(); // id 2
    ds.last();
    ASSERT_TRUE(ds.bookmarkValid(bm));
    ds.gotoBookmark(bm);
    EXPECT_EQ(ds.fieldByName("id")->asInteger(), 3);
    ds.deleteRecord();
    EXPECT_FALSE(ds.bookmarkValid(bm));
    EXPECT_THROW(ds.gotoBookmark(bm), Error);
}

struct LocateCase {
    const char* name;
    QString fields;
    std::vector<TJValue> values;
    TLocateOptions options;
    int expectedId; // 0: not found
};

class DataSetLocate : public ::testing::TestWithParam<LocateCase> {};

TEST_P(DataSetLocate, FindsTheFirstMatch)
{
    const LocateCase& c = GetParam();
    TDataSet ds;
    defineFields(ds);
    ds.open();
    fill(ds, {{1, "Иванов", 10}, {2, "иванова", 20}, {3, nullptr, 20}, {4, "Petrov", 30}});
    ds.last();
    const bool found = ds.locate(c.fields, c.values, c.options);
    EXPECT_EQ(found, c.expectedId != 0);
    EXPECT_EQ(ds.fieldByName("id")->asInteger(), found ? c.expectedId : 4);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DataSetLocate,
    ::testing::Values(
        LocateCase{"ExactText", "name", {TJValue(QString("иванова"))}, {}, 2},
        LocateCase{"CaseMatters", "name", {TJValue(QString("ИВАНОВ"))}, {}, 0},
        LocateCase{"CaseInsensitiveCyrillic", "name", {TJValue(QString("ИВАНОВ"))}, {true, false}, 1},
        LocateCase{"PartialKey", "name", {TJValue(QString("иван"))}, {false, true}, 2},
        LocateCase{"PartialCaseInsensitive", "name", {TJValue(QString("ИВАН"))}, {true, true}, 1},
        LocateCase{"NumberAsText", "id", {TJValue(QString("3"))}, {}, 3},
        LocateCase{"NotANumber", "id", {TJValue(QString("x"))}, {}, 0},
        LocateCase{"NullFindsNull", "name", {TJValue()}, {}, 3},
        LocateCase{"TwoFields", "amount;name", {TJValue(20.0), TJValue()}, {}, 3},
        LocateCase{"FloatAgainstInteger", "amount", {TJValue(30)}, {}, 4}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DataSetLocate, WrongValueCountRaises)
{
    TDataSet ds;
    defineFields(ds);
    ds.open();
    EXPECT_THROW(ds.locate("id;name", {TJValue(1)}), Error);
}

struct SortCase {
    const char* name;
    QString sortFields;
    QList<int> expected;
};

class DataSetSort : public ::testing::TestWithParam<SortCase> {};

TEST_P(DataSetSort, OrdersTheView)
{
    TDataSet ds;
    defineFields(ds);
    ds.open();
    fill(ds, {{1, "Ёлка", 2}, {2, "ель", 1}, {3, "Жук", 2}, {4, nullptr, 3}, {5, "apple", 1}, {6, "Ель", 2}});
    ds.setSortFields(GetParam().sortFields);
    EXPECT_EQ(ids(ds), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DataSetSort,
    ::testing::Values(SortCase{"Natural", "", {1, 2, 3, 4, 5, 6}},
                      // nulls first, Latin before Cyrillic, Ё after Е, case only breaks ties
                      SortCase{"Text", "name", {4, 5, 6, 2, 1, 3}},
                      SortCase{"TextDescending", "name DESC", {3, 1, 2, 6, 5, 4}},
                      SortCase{"TwoKeysStable", "amount;id DESC", {5, 2, 6, 3, 1, 4}},
                      SortCase{"StableOnEqualKeys", "amount", {2, 5, 1, 3, 6, 4}},
                      // equal but for case: the natural order stays
                      SortCase{"TextCaseInsensitive", "name NOCASE", {4, 5, 2, 6, 1, 3}},
                      SortCase{"TextCaseInsensitiveDescending", "name desc nocase", {3, 1, 2, 6, 5, 4}},
                      SortCase{"CaseInsensitiveThenNumber", "name NOCASE;amount DESC", {4, 5, 6, 2, 1, 3}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DataSetSort, PostedRecordMovesToItsPlaceUnlessIndexesAreOff)
{
    TDataSet ds;
    defineFields(ds);
    ds.open();
    fill(ds, {{1, "b", 0}, {2, "d", 0}});
    ds.setSortFields("name");
    addRow(ds, {3, "a", 0});
    EXPECT_EQ(ids(ds), QList<int>({3, 1, 2}));
    EXPECT_EQ(ds.fieldByName("id")->asInteger(), 3);
    ds.setIndexesEnabled(false);
    addRow(ds, {4, "c", 0});
    EXPECT_EQ(ids(ds), QList<int>({3, 1, 2, 4}));
    ds.setIndexesEnabled(true);
    EXPECT_EQ(ids(ds), QList<int>({3, 1, 4, 2}));
    EXPECT_THROW(ds.setSortFields("missing"), Error);
    EXPECT_EQ(ds.sortFields(), "name");
}

// A post moves only its own record, to where a stable sort of the whole
// order would put it: among records of equal keys by where it stood. Random
// appends, inserts before a record and edits of the keys, each checked
// against the whole order sorted anew as it stood before the post.
TEST(DataSetSort, APostLeavesTheOrderAWholeSortWouldGive)
{
    for (const char* fields : {"amount", "amount DESC;name NOCASE", "name"}) {
        TDataSet ds;
        defineFields(ds);
        ds.open();
        ds.setSortFields(QString::fromLatin1(fields));
        std::mt19937 random(7);
        const char* const names[] = {"a", "B", "b", "c", nullptr};
        QMap<int, Row> rows;
        // The records in that order, sorted whole by a dataset of their own.
        const auto sortedWhole = [&](const QList<int>& order) {
            TDataSet reference;
            defineFields(reference);
            reference.open();
            for (int id : order)
                addRow(reference, rows.value(id));
            reference.setSortFields(QString::fromLatin1(fields));
            return ids(reference);
        };
        for (int step = 0; step < 300; ++step) {
            const unsigned what = ds.recordCount() < 3 ? 0 : random() % 3;
            const Row row{step + 1, names[random() % 5], double(random() % 4)};
            QList<int> order = ids(ds);
            int id = row.id;
            if (what == 2) { // the keys of a record edited
                ds.first();
                ds.moveBy(int(random() % unsigned(ds.recordCount())));
                id = int(ds.fieldByName("id")->asInteger());
                ds.edit();
            } else {
                if (what == 1) { // inserted before a record
                    const int at = int(random() % unsigned(ds.recordCount()));
                    ds.first();
                    ds.moveBy(at);
                    order.insert(at, id);
                    ds.insert();
                } else {
                    order.append(id);
                    ds.append();
                }
                ds.fieldByName("id")->setAsInteger(id);
            }
            ds.fieldByName("amount")->setAsFloat(row.amount);
            if (row.name)
                ds.fieldByName("name")->setAsString(QString::fromLatin1(row.name));
            else
                ds.fieldByName("name")->clear();
            ds.post();
            rows[id] = Row{id, row.name, row.amount};
            ASSERT_EQ(ids(ds), sortedWhole(order)) << fields << ", step " << step;
            ASSERT_EQ(ds.fieldByName("id")->asInteger(), id) << "the cursor follows the posted record";
        }
    }
}

TEST(DataSetFilter, OnFilterRecordHidesRecordsAndReadsThem)
{
    TDataSet ds;
    defineFields(ds);
    ds.open();
    fill(ds, {{1, "a", 5}, {2, "b", 15}, {3, "c", 25}});
    ds.OnFilterRecord = [](TDataSet& d, TDataSet::TFilterArgs& args) {
        args.accept = d.fieldByName("amount")->asFloat() > 10;
    };
    ds.locate("id", TJValue(3));
    ds.setFiltered(true);
    EXPECT_EQ(ids(ds), QList<int>({2, 3}));
    EXPECT_EQ(ds.fieldByName("id")->asInteger(), 3);
    ds.setFiltered(false);
    EXPECT_EQ(ids(ds), QList<int>({1, 2, 3}));
}

// ---- Master/detail ----------------------------------------------------------------------------------

namespace {

struct MasterDetail {
    TDataSet master, lines, notes;
    MasterDetail()
    {
        master.addField("id", TFieldType::Integer);
        master.addField("name", TFieldType::String);
        lines.addField("id", TFieldType::Integer);
        lines.addField("doc_id", TFieldType::Integer);
        notes.addField("id", TFieldType::Integer);
        notes.addField("doc_id", TFieldType::Integer);
        master.open();
        lines.open();
        notes.open();
        for (int id : {10, 20}) {
            master.append();
            master.fieldByName("id")->setAsInteger(id);
            master.post();
        }
        for (auto [id, doc] : {std::pair{1, 10}, {2, 20}, {3, 10}}) {
            lines.append();
            lines.fieldByName("id")->setAsInteger(id);
            lines.fieldByName("doc_id")->setAsInteger(doc);
            lines.post();
        }
        lines.setMasterSource(&master, "id", "doc_id");
        notes.setMasterSource(&master, "id", "doc_id");
        master.first();
    }
};

} // namespace

struct LinkCase {
    const char* name;
    std::function<void(TDataSet& master)> action;
    QList<int> expectedLines;
};

class DataSetMasterDetail : public ::testing::TestWithParam<LinkCase> {};

TEST_P(DataSetMasterDetail, DetailFollowsTheMaster)
{
    MasterDetail md;
    GetParam().action(md.master);
    EXPECT_EQ(ids(md.lines), GetParam().expectedLines);
}

INSTANTIATE_TEST_SUITE_P(
    Table, DataSetMasterDetail,
    ::testing::Values(LinkCase{"First", [](TDataSet&) {}, {1, 3}},
                      LinkCase{"Next", [](TDataSet& m) { m.next(); }, {2}},
                      LinkCase{"Locate", [](TDataSet& m) { m.locate("id", TJValue(20)); }, {2}},
                      LinkCase{"NewMasterHasNoLines", [](TDataSet& m) { m.append(); }, {}},
                      LinkCase{"KeyChangeWhileEditing",
                               [](TDataSet& m) {
                                   m.edit();
                                   m.fieldByName("id")->setAsInteger(20);
                               },
                               {2}},
                      LinkCase{"ClosedMaster", [](TDataSet& m) { m.close(); }, {}},
                      LinkCase{"DisabledControlsHoldTheDetail",
                               [](TDataSet& m) {
                                   m.disableControls();
                                   m.next();
                               },
                               {1, 3}},
                      LinkCase{"EnablingCatchesUp",
                               [](TDataSet& m) {
                                   m.disableControls();
                                   m.next();
                                   m.enableControls();
                               },
                               {2}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DataSetMasterDetail, NewDetailRecordTakesTheLinkAndStaysVisible)
{
    MasterDetail md;
    md.master.next();
    md.lines.append();
    EXPECT_EQ(md.lines.fieldByName("doc_id")->asInteger(), 20);
    md.lines.fieldByName("id")->setAsInteger(4);
    md.lines.post();
    EXPECT_EQ(ids(md.lines), QList<int>({2, 4}));
    md.master.first();
    EXPECT_EQ(ids(md.lines), QList<int>({1, 3}));
}

TEST(DataSetMasterDetail, MasterScrollPostsThePendingDetailEdit)
{
    MasterDetail md;
    md.lines.edit();
    md.lines.fieldByName("id")->setAsInteger(11);
    md.master.next();
    EXPECT_EQ(md.lines.state(), TDataSetState::Browse);
    md.master.first();
    EXPECT_EQ(ids(md.lines), QList<int>({11, 3}));
}

TEST(DataSetMasterDetail, DetailsInAttachmentOrderAndLinkCanBeSuspended)
{
    MasterDetail md;
    ASSERT_EQ(md.master.details().size(), 2u);
    EXPECT_EQ(md.master.details()[0], &md.lines);
    EXPECT_EQ(md.master.details()[1], &md.notes);
    md.lines.setMasterLinkActive(false);
    EXPECT_EQ(ids(md.lines), QList<int>({1, 2, 3}));
    md.lines.setMasterLinkActive(true);
    EXPECT_EQ(ids(md.lines), QList<int>({1, 3}));
    EXPECT_THROW(md.master.setMasterSource(&md.lines, "doc_id", "id"), Error);
}

TEST(DataSetMasterDetail, DestroyingTheMasterUnlinksDetails)
{
    TDataSet detail;
    detail.addField("doc_id", TFieldType::Integer);
    {
        TDataSet master;
        master.addField("id", TFieldType::Integer);
        master.open();
        detail.open();
        detail.setMasterSource(&master, "id", "doc_id");
    }
    EXPECT_EQ(detail.masterSource(), nullptr);
}

// ---- Calculated fields --------------------------------------------------------------------------------

TEST(DataSetCalcFields, ComputedOnLoadPostAndWhileEditing)
{
    TDataSet ds;
    ds.addField("qty", TFieldType::Integer);
    ds.addField("price", TFieldType::Float);
    TField* total = ds.addField("total", TFieldType::Float, 0, true);
    int calls = 0;
    ds.OnCalcFields = [&](TDataSet& d) {
        ++calls;
        d.fieldByName("total")->setAsFloat(d.fieldByName("qty")->asFloat() * d.fieldByName("price")->asFloat());
    };
    // a bulk load computes every record once
    ds.beginBulkLoad();
    for (int i = 1; i <= 3; ++i) {
        TWireCell q;
        q.type = TJValueType::Int32;
        q.i = i;
        TWireCell p;
        p.type = TJValueType::Double;
        p.d = 1.5;
        ds.bulkAppendCell(0, q);
        ds.bulkAppendCell(1, p);
        ds.bulkEndRecord();
    }
    ds.endBulkLoad();
    EXPECT_EQ(calls, 3);
    ds.last();
    EXPECT_DOUBLE_EQ(total->asFloat(), 4.5);

    ds.edit();
    ds.fieldByName("qty")->setAsInteger(10);
    EXPECT_DOUBLE_EQ(total->asFloat(), 15.0);
    EXPECT_THROW(total->setAsFloat(1), Error); // only the calculation writes it
    ds.post();
    EXPECT_DOUBLE_EQ(total->asFloat(), 15.0);
    ds.first();
    EXPECT_DOUBLE_EQ(total->asFloat(), 1.5);
}

// ---- Notifications ---------------------------------------------------------------------------------------

namespace {

class RecordingObserver : public TDataSetObserver {
public:
    void rowAboutToBeInserted(int row) override { log << QStringLiteral("aboutToInsert %1").arg(row); }
    void rowInserted(int row) override { log << QStringLiteral("inserted %1").arg(row); }
    void rowAboutToBeRemoved(int row) override { log << QStringLiteral("aboutToRemove %1").arg(row); }
    void rowRemoved(int row) override { log << QStringLiteral("removed %1").arg(row); }
    void rowChanged(int row) override { log << QStringLiteral("changed %1").arg(row); }
    void aboutToReset() override { log << QStringLiteral("aboutToReset"); }
    void reset() override { log << QStringLiteral("reset"); }
    void currentChanged(int row) override { log << QStringLiteral("current %1").arg(row); }
    void stateChanged(TDataSetState s) override { log << QStringLiteral("state %1").arg(int(s)); }
    QStringList log;
};

} // namespace

TEST(DataSetNotifications, RowsInsertedChangedRemoved)
{
    TDataSet ds;
    defineFields(ds);
    ds.open();
    fill(ds, {{1, "a", 0}, {2, "b", 0}});
    RecordingObserver obs;
    ds.addObserver(&obs);
    ds.append();
    EXPECT_EQ(obs.log.join(", "), "aboutToInsert 2, inserted 2, state 3, current 2");
    obs.log.clear();
    ds.fieldByName("id")->setAsInteger(3);
    ds.post();
    EXPECT_EQ(obs.log.join(", "), "changed 2, state 1, changed 2");
    obs.log.clear();
    ds.first();
    ds.deleteRecord();
    EXPECT_EQ(obs.log.join(", "), "current 0, aboutToRemove 0, removed 0, current 0");
    obs.log.clear();
    ds.disableControls();
    ds.next();
    ds.append();
    ds.cancel();
    EXPECT_TRUE(obs.log.isEmpty());
    ds.enableControls();
    EXPECT_EQ(obs.log.join(", "), "aboutToReset, reset, current 1");
    ds.removeObserver(&obs);
}

namespace {

// Records runs of changed rows as they arrive, to see that neighbours come as one run.
class RunObserver : public RecordingObserver {
public:
    void rowsChanged(int first, int last) override { log << QStringLiteral("changed %1-%2").arg(first).arg(last); }
};

} // namespace

// Enabling controls tells a view what really happened, so a find or a few
// edited rows do not re-lay out a whole grid.
TEST(DataSetNotifications, EnablingControlsReportsOnlyWhatChanged)
{
    struct Case {
        const char* name;
        std::function<void(TDataSet&)> work;
        const char* log;
    };
    const std::vector<Case> cases = {
        {"edits of neighbouring rows and a far one",
         [](TDataSet& ds) {
             for (int recNo : {3, 1, 2}) {
                 ds.setRecNo(recNo);
                 ds.edit();
                 ds.fieldByName("amount")->setAsFloat(recNo * 10);
                 ds.post();
             }
             ds.setRecNo(5);
             ds.edit();
             ds.fieldByName("name")->setAsString("x");
             ds.post();
             ds.first();
         },
         "changed 0-2, changed 4-4, current 0"},
        {"an order changed and put back",
         [](TDataSet& ds) {
             ds.setSortFields("name DESC");
             ds.last();
             ds.setSortFields(QString());
         },
         "current 0"},
        {"a filter on and off",
         [](TDataSet& ds) {
             ds.OnFilterRecord = [](TDataSet& d, TDataSet::TFilterArgs& a) { a.accept = d.fieldByName("id")->asInteger() > 3; };
             ds.setFiltered(true);
             ds.setFiltered(false);
         },
         "current 3"},
        {"an order left changed", [](TDataSet& ds) { ds.setSortFields("name DESC"); }, "aboutToReset, reset, current 4"},
        {"a row deleted", [](TDataSet& ds) { ds.last(); ds.deleteRecord(); }, "aboutToReset, reset, current 3"},
        {"the same number of rows reloaded",
         [](TDataSet& ds) {
             ds.emptyTable();
             fill(ds, {{6, "f", 0}, {7, "g", 0}, {8, "h", 0}, {9, "i", 0}, {10, "j", 0}});
         },
         "aboutToReset, reset, current 0"},
        {"left in edit",
         [](TDataSet& ds) {
             ds.next();
             ds.edit();
             ds.fieldByName("name")->setAsString("typed");
         },
         "changed 1-1, state 2, current 1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDataSet ds;
        defineFields(ds);
        ds.open();
        fill(ds, {{1, "a", 0}, {2, "b", 0}, {3, "c", 0}, {4, "d", 0}, {5, "e", 0}});
        RunObserver obs;
        ds.addObserver(&obs);
        ds.disableControls();
        ds.disableControls();
        c.work(ds);
        ds.enableControls();
        EXPECT_TRUE(obs.log.isEmpty()) << obs.log.join(", ").toStdString();
        ds.enableControls();
        EXPECT_EQ(obs.log.join(", "), c.log);
        ds.removeObserver(&obs);
    }
}

TEST(DataSetNotifications, APostMovesTheRowOnlyWhenItsSortedPlaceChanged)
{
    TDataSet ds;
    defineFields(ds);
    ds.open();
    fill(ds, {{1, "a", 0}, {2, "b", 0}, {3, "c", 0}});
    ds.setSortFields("name");
    RecordingObserver obs;
    ds.addObserver(&obs);
    ds.setRecNo(2);
    obs.log.clear();
    ds.edit();
    ds.fieldByName("amount")->setAsFloat(5);
    ds.post();
    EXPECT_FALSE(obs.log.contains("reset"));
    EXPECT_TRUE(obs.log.contains("changed 1"));
    obs.log.clear();
    ds.edit();
    ds.fieldByName("name")->setAsString("z");
    ds.post();
    EXPECT_TRUE(obs.log.contains("reset"));
    EXPECT_EQ(ds.recNo(), 3);
    ds.removeObserver(&obs);
}

// ---- Bulk loading -----------------------------------------------------------------------------------------

TEST(DataSetBulk, AbortDropsTheHalfRecord)
{
    TDataSet ds;
    defineFields(ds);
    ds.beginBulkLoad();
    TWireCell id;
    id.type = TJValueType::Int32;
    id.i = 1;
    for (int c = 0; c < 4; ++c)
        ds.bulkAppendCell(c, c == 0 ? id : TWireCell{});
    ds.bulkEndRecord();
    ds.bulkAppendCell(0, id); // the load fails in the middle of the second record
    ds.abortBulkLoad();
    EXPECT_EQ(ds.recordCount(), 1);
    addRow(ds, {2, "b", 0});
    EXPECT_EQ(ids(ds), QList<int>({1, 2}));
    EXPECT_EQ(ds.fieldByName("name")->asString(), "b");
}

// A value loaded in bulk is stored as setting it in an appended record and
// posting stores it: converted to the field's kind, a null left null.
TEST(DataSetBulk, AValueLoadedInBulkIsStoredAsAPostStoresIt)
{
    const struct {
        const char* what;
        TFieldType kind;
        TJValue value;
    } cases[] = {
        {"a fraction into an integer", TFieldType::Integer, TJValue(2.6)},
        {"a large number", TFieldType::Largeint, TJValue(qint64(1) << 40)},
        {"a number", TFieldType::Float, TJValue(1.25)},
        {"a money amount", TFieldType::Currency, TJValue(3.14159)},
        {"a moment into a date", TFieldType::Date, TJValue::fromDays(46000.75)},
        {"a moment into a time", TFieldType::Time, TJValue::fromDays(46000.75)},
        {"a moment", TFieldType::DateTime, TJValue::fromDays(46000.75)},
        {"a number into a text", TFieldType::String, TJValue(42)},
        {"a text", TFieldType::String, WireTextOf(QStringLiteral("Кофе"), QStringLiteral("name"))},
        {"an empty text", TFieldType::String, WireTextOf(QString(), QStringLiteral("name"))},
        {"a null", TFieldType::Float, TJValue()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TDataSet posted, bulk;
        for (TDataSet* ds : {&posted, &bulk})
            ds->addField(QStringLiteral("v"), c.kind, c.kind == TFieldType::String ? 20 : 0);
        posted.open();
        posted.append();
        posted.field(0)->setValue(c.value);
        posted.post();
        bulk.beginBulkLoad();
        bulk.bulkAppendValue(0, c.value);
        bulk.bulkEndRecord();
        bulk.endBulkLoad();
        ASSERT_EQ(bulk.recordCount(), 1);
        const TField* a = posted.field(0);
        const TField* b = bulk.field(0);
        EXPECT_EQ(b->isNullAt(bulk.recordAt(0)), a->isNullAt(posted.recordAt(0)));
        EXPECT_EQ(b->valueAt(bulk.recordAt(0)).toString(), a->valueAt(posted.recordAt(0)).toString());
        EXPECT_EQ(b->valueAt(bulk.recordAt(0)).type(), a->valueAt(posted.recordAt(0)).type());
    }
    // A value the field cannot take fails the load, and abortBulkLoad leaves
    // the records whole.
    TDataSet ds;
    ds.addField(QStringLiteral("n"), TFieldType::Integer);
    ds.addField(QStringLiteral("t"), TFieldType::String, 10);
    ds.beginBulkLoad();
    ds.bulkAppendValue(0, TJValue(1));
    ds.bulkAppendValue(1, WireTextOf(QStringLiteral("a"), QStringLiteral("t")));
    ds.bulkEndRecord();
    ds.bulkAppendValue(1, TJValue());
    EXPECT_THROW(ds.bulkAppendValue(0, WireTextOf(QStringLiteral("два"), QStringLiteral("t"))), Error);
    ds.abortBulkLoad();
    EXPECT_EQ(ds.recordCount(), 1);
    EXPECT_EQ(ds.fieldByName(QStringLiteral("t"))->asString(), QStringLiteral("a"));
}

// A bulk load's natural order is not stored until a record comes or goes:
// an insert in the middle, a delete, a filter and a sort taken off again must
// each, as the first change after a load, see the order a stored one gives.
TEST(DataSetBulk, TheNaturalOrderOfALoadTakesInsertsDeletesFiltersAndSorts)
{
    TDataSet ds;
    defineFields(ds);
    const auto load = [&] {
        ds.setFiltered(false);
        ds.setSortFields(QString());
        ds.beginBulkLoad();
        for (int id = 1; id <= 6; ++id) {
            TWireCell cell;
            cell.type = TJValueType::Int32;
            cell.i = id;
            TWireCell amount;
            amount.type = TJValueType::Double;
            amount.d = 10 - id;
            ds.bulkAppendCell(0, cell);
            ds.bulkAppendCell(1, TWireCell{});
            ds.bulkAppendCell(2, amount);
            ds.bulkAppendCell(3, TWireCell{});
            ds.bulkEndRecord();
        }
        ds.endBulkLoad();
        EXPECT_EQ(ids(ds), QList<int>({1, 2, 3, 4, 5, 6}));
    };
    const auto natural = [&] {
        ds.setSortFields(QStringLiteral("amount"));
        ds.setSortFields(QString());
        return ids(ds);
    };
    ds.OnFilterRecord = [](TDataSet& d, TDataSet::TFilterArgs& args) {
        args.accept = d.fieldByName("id")->asInteger() % 2 == 1;
    };

    load();
    ds.locate("id", TJValue(3));
    ds.insert();
    ds.fieldByName("id")->setAsInteger(10);
    ds.post();
    EXPECT_EQ(natural(), QList<int>({1, 2, 10, 3, 4, 5, 6}));
    ds.locate("id", TJValue(5));
    ds.deleteRecord();
    EXPECT_EQ(natural(), QList<int>({1, 2, 10, 3, 4, 6}));

    load();
    ds.locate("id", TJValue(2));
    ds.deleteRecord();
    EXPECT_EQ(natural(), QList<int>({1, 3, 4, 5, 6}));
    ds.append();
    ds.fieldByName("id")->setAsInteger(7);
    ds.post();
    EXPECT_EQ(natural(), QList<int>({1, 3, 4, 5, 6, 7}));

    load();
    ds.setFiltered(true);
    EXPECT_EQ(ids(ds), QList<int>({1, 3, 5}));
    ds.setFiltered(false);
    EXPECT_EQ(natural(), QList<int>({1, 2, 3, 4, 5, 6}));

    load();
    ds.setSortFields(QStringLiteral("amount"));
    EXPECT_EQ(ids(ds), QList<int>({6, 5, 4, 3, 2, 1}));
    EXPECT_EQ(natural(), QList<int>({1, 2, 3, 4, 5, 6}));
}

// ---- Display formats ----------------------------------------------------------------------------------------

TEST(DataSetFormat, FormatFloatFollowsTheFormat)
{
    InitFormatSettings(QLocale::c());
    struct {
        const char* format;
        double value;
        const char* expected;
    } cases[] = {
        {"###,###,###,##0.######", 1234567.5, "1,234,567.5"},
        {"###,###,###,##0.######", 0, "0"},
        {"###,###,###,##0.######", -0.0000001, "0"},
        {"###,###,###,##0.######", -12.125, "-12.125"},
        {"0.00", 3, "3.00"},
        {"#.##", 0.5, ".5"},
        {"###########0.######", 1234567.1234567, "1234567.123457"},
        // Blanks among the digits group as commas do.
        {"### ###.##", 12000, "12,000"},
        {"### ##0.###", 1234567.5, "1,234,567.5"},
        {"0", 124533773, "124533773"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(FormatFloat(c.format, c.value), QString::fromLatin1(c.expected));
    }
    InitFormatSettings();
}

// A footer or a card in a Russian interface: a blank (no-break) group
// separator and a decimal comma, whatever the format's own letters.
TEST(DataSetFormat, FormatFloatWritesTheInterfaceLocalesSeparators)
{
    InitFormatSettings(QLocale(QLocale::Russian, QLocale::Russia));
    const auto russian = [](const char* text) {
        return QString::fromLatin1(text).replace(u' ', QLocale(QLocale::Russian).groupSeparator());
    };
    EXPECT_EQ(FormatFloat(QStringLiteral("###,###,###,##0.######"), 18853.945), russian("18 853,945"));
    EXPECT_EQ(FormatFloat(QStringLiteral("### ###.##"), 12000), russian("12 000"));
    EXPECT_EQ(FormatFloat(QStringLiteral("###,###,##0.00"), -1000), russian("-1 000,00"));
    InitFormatSettings();
}

// ---- Fields made from a field-type code ------------------------------------------------------------

TEST(CreateFieldByDataType, EveryListedCodeMakesItsFieldAndOthersFail)
{
    struct Case {
        int code;
        TFieldType kind;
    };
    const Case made[] = {{1, TFieldType::String},      {2, TFieldType::Smallint},   {3, TFieldType::Integer},
                         {4, TFieldType::Word},        {5, TFieldType::Boolean},    {6, TFieldType::Float},
                         {7, TFieldType::Currency},    {8, TFieldType::BCD},        {9, TFieldType::Date},
                         {10, TFieldType::Time},       {11, TFieldType::DateTime},  {12, TFieldType::Bytes},
                         {13, TFieldType::VarBytes},   {14, TFieldType::AutoInc},   {15, TFieldType::Blob},
                         {16, TFieldType::Memo},       {17, TFieldType::Graphic},   {24, TFieldType::WideString},
                         {25, TFieldType::Largeint},   {26, TFieldType::ADT},       {27, TFieldType::Array},
                         {28, TFieldType::Reference},  {32, TFieldType::Variant},   {34, TFieldType::IDispatch},
                         {35, TFieldType::Guid},       {0x80 | 3, TFieldType::Integer},
                         {0x100 | 1, TFieldType::String}};
    TDataSet ds;
    int n = 0;
    for (const Case& c : made) {
        SCOPED_TRACE(c.code);
        const QString name = QStringLiteral("f%1").arg(n++);
        TField* f = CreateFieldByDataType(c.code, ds, name);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->dataType(), c.kind);
        EXPECT_EQ(f->dataSet(), &ds);
        EXPECT_EQ(ds.findField(name), f);
    }
    for (int code : {0, 18, 22, 23, 29, 33, 36, 37, 127, 0x80}) {
        SCOPED_TRACE(code);
        try {
            CreateFieldByDataType(code, ds, QStringLiteral("bad"));
            FAIL();
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), "Unknown DataType (CreateFieldByDataType).");
        }
        EXPECT_EQ(ds.findField(QStringLiteral("bad")), nullptr);
    }
    EXPECT_EQ(ds.fieldCount(), int(std::size(made)));
}

// A grid sorts by its column unless the column holds large or looked-up values:
// then the order is left alone and the views are not disturbed.
TEST(DataSetSort, LargeAndLookedUpFieldsAreNotSorted)
{
    const struct {
        const char* name;
        TFieldType kind;
        bool lookup;
    } cases[] = {
        {"memo", TFieldType::Memo, false},         {"blob", TFieldType::Blob, false},
        {"graphic", TFieldType::Graphic, false},   {"fmtmemo", TFieldType::FmtMemo, false},
        {"lookup", TFieldType::String, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TDataSet ds;
        defineFields(ds);
        ds.addField("extra", c.kind)->setLookup(c.lookup);
        ds.open();
        fill(ds, {{1, "b", 0}, {2, "a", 0}});
        ds.setSortFields("amount");
        RecordingObserver obs;
        ds.addObserver(&obs);
        EXPECT_FALSE(ds.sortOn("extra", true));
        EXPECT_TRUE(obs.log.isEmpty()) << obs.log.join(", ").toStdString();
        EXPECT_EQ(ds.sortFields(), "amount");
        EXPECT_THROW(ds.setSortFields("name;extra"), Error);
        EXPECT_EQ(ds.sortFields(), "amount");
        EXPECT_EQ(ids(ds), QList<int>({1, 2}));
        ds.removeObserver(&obs);
    }
}

TEST(DataSetSort, SortOnOrdersByOneColumnIgnoringCaseAndResetsViewsOnce)
{
    TDataSet ds;
    defineFields(ds);
    ds.open();
    fill(ds, {{1, "b", 0}, {2, "A", 0}, {3, "a", 0}, {4, "B", 0}});
    ds.setRecNo(4);
    RecordingObserver obs;
    ds.addObserver(&obs);
    EXPECT_TRUE(ds.sortOn("NAME", false));
    EXPECT_EQ(ids(ds), QList<int>({2, 3, 1, 4}));
    EXPECT_EQ(obs.log.join(", "), "aboutToReset, reset, current 3");
    EXPECT_EQ(ds.fieldByName("id")->asInteger(), 4);
    EXPECT_TRUE(ds.sortOn("name", true));
    EXPECT_EQ(ids(ds), QList<int>({1, 4, 2, 3}));
    EXPECT_TRUE(ds.sortOn(QString(), false));
    EXPECT_EQ(ids(ds), QList<int>({1, 2, 3, 4}));
    EXPECT_THROW(ds.sortOn("missing", false), Error);
    ds.removeObserver(&obs);
}

// ---- Taking over another dataset's records ---------------------------------------------

namespace {

// A loaded side table shaped unlike the shown one, as a reload with a new
// column list would give it.
void fillSideTable(TDataSet& side, int rows)
{
    side.addField("key", TFieldType::String, 11);
    side.addField("name", TFieldType::String, 50);
    side.addField("n", TFieldType::Integer);
    // Loaded as a result set is, so that a large table costs little to make.
    side.beginBulkLoad(size_t(rows));
    for (int i = 0; i < rows; ++i) {
        const QByteArray key = "v" + QByteArray::number(i);
        const QByteArray name = "m" + QByteArray::number(rows - i);
        TWireCell k, nm, n;
        k.type = nm.type = TJValueType::Text;
        k.text = key;
        nm.text = name;
        n.type = TJValueType::Int32;
        n.i = i;
        side.bulkAppendCell(0, k);
        side.bulkAppendCell(1, nm);
        side.bulkAppendCell(2, n);
        side.bulkEndRecord();
    }
    side.endBulkLoad();
}

QStringList takeKeys(TDataSet& ds)
{
    QStringList out;
    const TField* key = ds.fieldByName("key");
    for (int row = 0; row < ds.recordCount(); ++row)
        out << QString::fromLatin1(key->textAt(ds.recordAt(row)));
    return out;
}

} // namespace

TEST(DataSetTake, StructureAndRecordsChangeOwnerWithoutACopy)
{
    TDataSet shown;
    defineFields(shown);
    shown.open();
    fill(shown, {{1, "a", 0}, {2, "b", 0}});
    TDataSet side;
    fillSideTable(side, 3);
    side.last();
    TField* sideName = side.fieldByName("name");
    const char* storedText = sideName->textAt(side.recordAt(1)).data();

    shown.takeFrom(side);

    ASSERT_EQ(shown.fieldCount(), 3);
    EXPECT_EQ(shown.fieldByName("name"), sideName);
    EXPECT_EQ(sideName->dataSet(), &shown);
    EXPECT_EQ(shown.findField("amount"), nullptr);
    EXPECT_EQ(shown.fieldByName("name")->textAt(shown.recordAt(1)).data(), storedText);
    EXPECT_EQ(takeKeys(shown), QStringList({"v0", "v1", "v2"}));
    EXPECT_EQ(shown.recNo(), 1);
    EXPECT_EQ(shown.fieldByName("name")->asString(), "m3");
    EXPECT_TRUE(shown.locate("key", TJValue(QStringLiteral("v2"))));
    EXPECT_EQ(shown.fieldByName("n")->asInteger(), 2);
    // The taken dataset stays usable: it can be appended to and edited.
    shown.append();
    shown.fieldByName("key")->setAsString("v3");
    shown.post();
    EXPECT_EQ(shown.recordCount(), 4);

    EXPECT_FALSE(side.active());
    EXPECT_EQ(side.fieldCount(), 0);
    EXPECT_EQ(side.recordCount(), 0);
    // The emptied side table loads again, as the next background pass does.
    fillSideTable(side, 2);
    EXPECT_EQ(takeKeys(side), QStringList({"v0", "v1"}));
    EXPECT_EQ(shown.recordCount(), 4);
}

TEST(DataSetTake, ViewsHearOneResetWhateverTheTargetState)
{
    struct Case {
        const char* name;
        bool targetOpen;
        bool controlsDisabled;
        const char* log;
    };
    const std::vector<Case> cases = {
        {"open target", true, false, "aboutToReset, reset"},
        {"closed target", false, false, "aboutToReset, reset, state 1"},
        {"controls disabled", true, true, "aboutToReset, reset, current 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TDataSet shown;
        defineFields(shown);
        if (c.targetOpen) {
            shown.open();
            fill(shown, {{1, "a", 0}});
        }
        TDataSet side;
        fillSideTable(side, 2);
        RecordingObserver obs, sideObs;
        shown.addObserver(&obs);
        side.addObserver(&sideObs);
        if (c.controlsDisabled)
            shown.disableControls();
        shown.takeFrom(side);
        if (c.controlsDisabled) {
            EXPECT_TRUE(obs.log.isEmpty());
            shown.enableControls();
        }
        EXPECT_EQ(obs.log.join(", "), c.log);
        EXPECT_EQ(sideObs.log.join(", "), "aboutToReset, reset, state 0");
        shown.removeObserver(&obs);
        side.removeObserver(&sideObs);
    }
}

TEST(DataSetTake, TheTargetKeepsItsOwnOrderAndFilter)
{
    TDataSet shown;
    defineFields(shown);
    shown.setSortFields("name");
    TDataSet side;
    fillSideTable(side, 3);
    shown.takeFrom(side);
    EXPECT_EQ(takeKeys(shown), QStringList({"v2", "v1", "v0"}));

    // A filter of the target applies to the new records; a sort over a field
    // they lack falls back to their natural order instead of failing.
    TDataSet filtered;
    filtered.addField("extra", TFieldType::Integer);
    filtered.setSortFields("extra");
    filtered.OnFilterRecord = [](TDataSet& ds, TDataSet::TFilterArgs& args) {
        args.accept = ds.fieldByName("n")->asInteger() != 1;
    };
    filtered.setFiltered(true);
    TDataSet side2;
    fillSideTable(side2, 3);
    filtered.takeFrom(side2);
    EXPECT_EQ(takeKeys(filtered), QStringList({"v0", "v2"}));
    EXPECT_TRUE(filtered.sortFields().isEmpty());
}

TEST(DataSetTake, ALargeTableMovesItsStorage)
{
    TDataSet shown;
    defineFields(shown);
    TDataSet side;
    fillSideTable(side, 100000);
    const size_t bytes = side.memoryBytes();
    const char* lastText = side.fieldByName("key")->textAt(side.recordAt(99999)).data();
    shown.takeFrom(side);
    EXPECT_EQ(shown.recordCount(), 100000);
    EXPECT_EQ(shown.fieldByName("key")->textAt(shown.recordAt(99999)).data(), lastText);
    EXPECT_EQ(shown.memoryBytes(), bytes);
    EXPECT_EQ(side.memoryBytes(), 0u);
}
