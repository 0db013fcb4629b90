// The filter editor's working filter without its widgets: what each page
// writes and reads back, the operators offered, numbers under any locale, the
// values offered by the list and dictionary pages, clearing, the readable
// text and the statement the check sends.

#include "framework/controls/WhereFilter.h"
#include "framework/controls/tests/WhereFixture.h"

#include "core/query/GridFilter.h"
#include "core/text/XmlElement.h"
#include "core/wire/JValue.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace zx;
using namespace zx::test;

namespace {

QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

// The user's locale for one test.
class LocaleScope {
public:
    // The default locale belongs to the whole process. It is saved before being changed and
    // restored by the destructor, so a failed ASSERT that leaves the test early does not carry it
    // into later tests.
    explicit LocaleScope(const QLocale& locale) : m_saved(QLocale()) { QLocale::setDefault(locale); }
    ~LocaleScope() { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

// Walks from the filter through fields and the column to the body of one page, and gives null as
// soon as a level is missing. The pointer leads into the filter's own tree, so fetch it again
// after writing to the filter.
const TXmlElement* columnBody(const TWhereFilter& f, const QString& alias, const QString& type)
{
    const TXmlElement* fields = f.xml().child(QStringLiteral("fields"));
    const TXmlElement* col = fields ? fields->child(alias) : nullptr;
    return col ? col->child(type) : nullptr;
}

// Skips the settings that stand beside the items, such as dataType or include. A null body gives
// an empty list, so the size check fails instead of the test crashing. The pointers are valid only
// as long as the body.
std::vector<const TXmlElement*> items(const TXmlElement* body)
{
    std::vector<const TXmlElement*> out;
    if (body)
        for (const TXmlElement& e : body->children)
            if (e.name == QStringLiteral("item"))
                out.push_back(&e);
    return out;
}

// Null gets a marker of its own, because its display text could not be told from an empty value.
QStringList displays(const std::vector<TWhereValue>& values)
{
    QStringList out;
    for (const TWhereValue& v : values)
        out << (v.isNull ? QStringLiteral("<null>") : v.display);
    return out;
}

// Starts from an empty filter. The filter is handed the address of the grid's table, so the grid
// must outlive it.
TWhereFilter freshFilter(WhereGrid& grid)
{
    TWhereFilter f(grid.sel, &grid.table);
    f.load(TXmlElement(QStringLiteral("filter")));
    return f;
}

// ---- Condition page -------------------------------------------------------------------

TEST(WhereCondition, ContainsAndNotContainsStoreTwoItemsWithTheirJoiner)
{
    for (const bool andOp : {true, false}) {
        WhereGrid grid;
        TWhereFilter f = freshFilter(grid);
        // An item is the operator's number, its value and a folder id, which stays empty here.
        // Number 7 is "contains" and 8 "does not contain".
        f.writeCondition(QStringLiteral("name"), andOp, {{7, QStringLiteral("abc"), {}}, {8, QStringLiteral("x"), {}}});
        const TXmlElement* body = columnBody(f, QStringLiteral("name"), QStringLiteral("condition"));
        ASSERT_TRUE(body) << f.xmlText().toStdString();
        EXPECT_EQ(f.storedType(QStringLiteral("name")), QStringLiteral("condition"));
        EXPECT_EQ(body->childText(QStringLiteral("operation_and")), andOp ? QStringLiteral("true") : QStringLiteral("false"));
        EXPECT_EQ(body->childText(QStringLiteral("dataType")), QStringLiteral("1"));
        const auto its = items(body);
        ASSERT_EQ(its.size(), 2u);
        EXPECT_EQ(its[0]->childText(QStringLiteral("condition")), QStringLiteral("7"));
        EXPECT_EQ(its[0]->childText(QStringLiteral("value")), QStringLiteral("abc"));
        EXPECT_EQ(its[1]->childText(QStringLiteral("condition")), QStringLiteral("8"));

        // What was written reads back the same, and the SQL reader agrees.
        bool readAnd = !andOp;
        std::vector<TWhereItem> back;
        ASSERT_TRUE(f.readCondition(QStringLiteral("name"), readAnd, back));
        EXPECT_EQ(readAnd, andOp);
        ASSERT_EQ(back.size(), 2u);
        EXPECT_EQ(back[0].condition, 7);
        EXPECT_EQ(back[1].value, QStringLiteral("x"));
        // The stored tree is also given to the selection that builds the SQL, which proves that
        // the writer and this independent reader agree on the format.
        const QString sql = grid.sel.getFilterSQLField(f.xml(), QStringLiteral("name"), false);
        EXPECT_TRUE(sql.contains(QStringLiteral("Main.name like '%abc%'"))) << sql.toStdString();
        EXPECT_TRUE(sql.contains(andOp ? QStringLiteral(" and ") : QStringLiteral(" or "))) << sql.toStdString();
    }
}

TEST(WhereCondition, EmptyOperatorsAreDroppedAndAnAllEmptyColumnLosesItsEntry)
{
    WhereGrid grid;
    TWhereFilter f = freshFilter(grid);
    // Operator 0 means no operator: its item is dropped together with the value typed for it, and
    // one item remains.
    f.writeCondition(QStringLiteral("name"), true, {{0, QStringLiteral("ignored"), {}}, {1, QStringLiteral("a"), {}}});
    EXPECT_EQ(items(columnBody(f, QStringLiteral("name"), QStringLiteral("condition"))).size(), 1u);
    EXPECT_TRUE(f.isFiltered(QStringLiteral("name")));

    // With no item left the column's element goes away entirely; an empty shell would still have
    // to be told apart by each reader.
    f.writeCondition(QStringLiteral("name"), true, {{0, {}, {}}, {0, {}, {}}});
    EXPECT_EQ(f.xml().child(QStringLiteral("fields"))->child(QStringLiteral("name")), nullptr);
    EXPECT_FALSE(f.isFiltered(QStringLiteral("name")));
    EXPECT_TRUE(f.storedType(QStringLiteral("name")).isEmpty());
}

TEST(WhereCondition, AnItemThatGivesNoSqlRemovesTheColumn)
{
    // "начинается с" with nothing typed restricts nothing.
    WhereGrid grid;
    TWhereFilter f = freshFilter(grid);
    // The operator is set but its value is empty, so the item is judged by the SQL it gives and
    // not by having an operator.
    f.writeCondition(QStringLiteral("name"), true, {{3, QString(), {}}});
    EXPECT_EQ(f.xml().child(QStringLiteral("fields"))->child(QStringLiteral("name")), nullptr);
}

TEST(WhereCondition, FolderItemsKeepTheFolderIdAndName)
{
    WhereGrid grid;
    TWhereFilter f = freshFilter(grid);
    // For a folder operator the third part matters: the name is kept for display, while the SQL
    // below uses only the id 7.
    f.writeCondition(QStringLiteral("name"), true, {{13, u8("Напитки"), QStringLiteral("7")}});
    const auto its = items(columnBody(f, QStringLiteral("name"), QStringLiteral("condition")));
    ASSERT_EQ(its.size(), 1u);
    EXPECT_EQ(its[0]->childText(QStringLiteral("id")), QStringLiteral("7"));
    EXPECT_EQ(its[0]->childText(QStringLiteral("value")), u8("Напитки"));
    const QString sql = grid.sel.getFilterSQLField(f.xml(), QStringLiteral("name"), false);
    EXPECT_EQ(sql, QStringLiteral("Main.parent_id in (GET_CHILDREN(7, tbGoods, id, parent_id, 'isFolder=1'))"));
}

// ---- Operators --------------------------------------------------------------------------

TEST(WhereOperators, OfferedPerKindAndForFolderTables)
{
    // The expected vectors are compared in order, since this is the order in which the operators
    // are offered.
    const std::vector<int> text{1, 2, 3, 4, 5, 6, 7, 8};
    const std::vector<int> comparable{1, 2, 9, 10, 11, 12};
    const struct {
        TFieldType type;
        std::vector<int> expected;
    } cases[] = {
        {TFieldType::String, text},     {TFieldType::Memo, text},         {TFieldType::WideString, text},
        {TFieldType::Integer, comparable}, {TFieldType::Float, comparable}, {TFieldType::DateTime, comparable},
        {TFieldType::Time, comparable}, {TFieldType::Largeint, comparable}, {TFieldType::Boolean, {}},
        {TFieldType::Blob, {}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TWhereFilter::operatorsFor(c.type, false), c.expected) << int(c.type);
        std::vector<int> withFolders = c.expected;
        // Folder operators follow the column's own and are not in numeric order: 13, 15, 14, 16.
        // Boolean and Blob columns, which offer nothing themselves, get these four as well.
        withFolders.insert(withFolders.end(), {13, 15, 14, 16});
        EXPECT_EQ(TWhereFilter::operatorsFor(c.type, true), withFolders) << int(c.type);
    }
    EXPECT_EQ(TWhereFilter::operatorText(7), u8("содержит"));
    EXPECT_EQ(TWhereFilter::operatorText(16), u8("папка не равна"));
}

TEST(WhereOperators, FolderTablesComeFromTheSchema)
{
    WhereGrid grid;
    TWhereFilter f(grid.sel, &grid.table);
    // The main table keeps folders; the goods groups (reached by the lookup)
    // and the suppliers do not.
    EXPECT_TRUE(f.hasFolders(QStringLiteral("name")));
    EXPECT_EQ(f.folderTable(QStringLiteral("name")), QStringLiteral("tbGoods"));
    EXPECT_FALSE(f.hasFolders(QStringLiteral("group_name")));
    // The table is named even if it keeps no folders, so a name returned here does not imply
    // hasFolders.
    EXPECT_EQ(f.folderTable(QStringLiteral("group_name")), QStringLiteral("tbGoodsGroup"));
    EXPECT_FALSE(f.hasFolders(QStringLiteral("client_name")));

    // An external table is not ours to walk, folders or not.
    grid.sel.from = QStringLiteral("tbExt Main");
    // A new filter is made after the from clause has changed, so its answer can't rest on anything
    // the first one learned.
    TWhereFilter g(grid.sel, &grid.table);
    EXPECT_FALSE(g.hasFolders(QStringLiteral("name")));
}

// ---- Numbers ----------------------------------------------------------------------------

TEST(WhereNumbers, WrittenWithAPointUnderAnyLocale)
{
    // German writes a decimal comma, so a conversion that follows the default locale would show up
    // in the texts below.
    const LocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(TWhereFilter::numberText(1.5), QStringLiteral("1.5"));
    EXPECT_EQ(TWhereFilter::numberText(-1234567.25), QStringLiteral("-1234567.25"));
    EXPECT_EQ(TWhereFilter::numberText(3), QStringLiteral("3"));

    WhereGrid grid;
    grid.row("a", 2.75);
    // One value has two texts: stored, with a point, for the filter and the SQL, and display, in
    // the user's locale, for the screen.
    const TWhereValue v = TWhereFilter::valueOf(*grid.table.fieldByName(QStringLiteral("price")));
    EXPECT_EQ(v.stored, QStringLiteral("2.75"));
    EXPECT_EQ(v.display, QStringLiteral("2,75"));
}

TEST(WhereNumbers, ReadWithEitherSeparatorAndNeverAsZeroWhenUnreadable)
{
    const struct {
        const char* text;
        double expected;
    } good[] = {{"1.5", 1.5}, {"1,5", 1.5}, {" 42 ", 42}, {"-0.25", -0.25}, {"45000,5", 45000.5}};
    // A comma is read as a decimal separator whatever the locale, and blanks around the number are
    // ignored.
    for (const auto& c : good) {
        const TWhereValue v = TWhereFilter::valueFromStored(QString::fromUtf8(c.text), TFieldType::Float, "price");
        EXPECT_DOUBLE_EQ(v.number, c.expected) << c.text;
        EXPECT_FALSE(v.isNull);
    }
    for (const char* bad : {"abc", "1.2.3", "1,5x", "inf"}) {
        const QString error =
            ErrorOf([&] { TWhereFilter::valueFromStored(QString::fromUtf8(bad), TFieldType::Float, "price"); });
        EXPECT_TRUE(error.contains(QString::fromUtf8(bad))) << bad << " " << error.toStdString();
    }
    // An empty number is no value at all, not 0.
    EXPECT_TRUE(TWhereFilter::valueFromStored(QString(), TFieldType::Integer, "qty").isNull);
}

TEST(WhereNumbers, AConditionOnAFloatColumnRoundTripsThroughTheSqlReader)
{
    const LocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    WhereGrid grid;
    TWhereFilter f = freshFilter(grid);
    // The value goes in as text made by numberText; the raw locale text would put a comma into the
    // SQL. Operator 11 is "greater than".
    f.writeCondition(QStringLiteral("price"), true, {{11, TWhereFilter::numberText(10.5), {}}});
    EXPECT_EQ(grid.sel.getFilterSQLField(f.xml(), QStringLiteral("price"), false), QStringLiteral("Main.price > 10.5"));

    // A filter stored under a comma locale still reads.
    TXmlElement stored = f.xml();
    stored.child(QStringLiteral("fields"))->child(QStringLiteral("price"))->child(QStringLiteral("condition"))
        ->child(QStringLiteral("item"))->child(QStringLiteral("value"))->text = QStringLiteral("10,5");
    EXPECT_EQ(grid.sel.getFilterSQLField(stored, QStringLiteral("price"), false), QStringLiteral("Main.price > 10.5"));
    stored.child(QStringLiteral("fields"))->child(QStringLiteral("price"))->child(QStringLiteral("condition"))
        ->child(QStringLiteral("item"))->child(QStringLiteral("value"))->text = QStringLiteral("ten");
    // An unreadable number has to raise an error; taken as 0 it would silently select other rows.
    EXPECT_NE(ErrorOf([&] { grid.sel.getFilterSQLField(stored, QStringLiteral("price"), false); }),
              QStringLiteral("<no error>"));
}

// ---- List page --------------------------------------------------------------------------

TEST(WhereList, LoadedValuesAreCappedSortedAndSplitByTheStoredList)
{
    WhereGrid grid;
    // Rows are added from v1500 down to v0001, so the order checked below can't come from the
    // table. Padding to four digits makes text order equal to number order.
    for (int i = 1500; i > 0; --i)
        grid.row(QStringLiteral("v%1").arg(i, 4, 10, QLatin1Char('0')).toUtf8().constData());
    // Collecting the values walks through the table, so a row in the middle is chosen to notice if
    // the position is not restored.
    grid.table.setRecNo(700);
    TWhereFilter f = freshFilter(grid);
    std::vector<TWhereValue> left, right;
    int type = 0;
    f.loadList(QStringLiteral("name"), left, right, type);
    EXPECT_EQ(type, 1);
    EXPECT_TRUE(left.empty());
    // Of the 1500 distinct values 1001 are offered.
    EXPECT_EQ(right.size(), 1001u);
    EXPECT_TRUE(std::is_sorted(right.begin(), right.end(), [](const TWhereValue& a, const TWhereValue& b) {
        return a.display.compare(b.display, Qt::CaseInsensitive) < 0;
    }));
    // The grid stays on its row.
    EXPECT_EQ(grid.table.recNo(), 700);

    // A stored exclusion list: its values on the left, the rest on the right.
    f.writeList(QStringLiteral("name"), 2, {TWhereFilter::valueFromStored("v0003", TFieldType::String, "name"),
                                            TWhereFilter::valueFromStored("v0001", TFieldType::String, "name")});
    f.loadList(QStringLiteral("name"), left, right, type);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(displays(left), (QStringList{"v0001", "v0003"}));
    // The chosen values move from one side to the other, so the total stays at 1001.
    EXPECT_EQ(left.size() + right.size(), 1001u);
    EXPECT_TRUE(std::none_of(right.begin(), right.end(), [](const TWhereValue& v) { return v.stored == "v0001"; }));
}

TEST(WhereList, CaseIsIgnoredInOrderAndNullComesFirst)
{
    WhereGrid grid;
    grid.row("b");
    grid.row(nullptr);
    grid.row("A");
    // A second "b", which has to appear only once in the list.
    grid.row("b");
    grid.row("C");
    TWhereFilter f = freshFilter(grid);
    std::vector<TWhereValue> left, right;
    int type = 0;
    f.loadList(QStringLiteral("name"), left, right, type);
    // Ordering by character code would give A, C, b; ignoring case puts b between them.
    EXPECT_EQ(displays(right), (QStringList{"<null>", "A", "b", "C"}));

    // Numbers sort as numbers.
    WhereGrid nums;
    // As texts these would sort 10, 100, 9.
    for (int q : {10, 9, 100})
        nums.row("x", 0, q);
    TWhereFilter g = freshFilter(nums);
    // The vectors still hold the values of the first grid, so the call has to replace them and not
    // append.
    g.loadList(QStringLiteral("qty"), left, right, type);
    EXPECT_EQ(displays(right), (QStringList{"9", "10", "100"}));
}

TEST(WhereList, WritesIncludeDataTypeAndItemsWithNullAsAnEmptyItem)
{
    WhereGrid grid;
    grid.row("a");
    grid.row(nullptr);
    TWhereFilter f = freshFilter(grid);
    std::vector<TWhereValue> left, right;
    int type = 0;
    f.loadList(QStringLiteral("name"), left, right, type);
    // The right side is used as the choice: the Null entry first, then "a".
    f.writeList(QStringLiteral("name"), 2, right);
    const TXmlElement* body = columnBody(f, QStringLiteral("name"), QStringLiteral("list"));
    ASSERT_TRUE(body);
    EXPECT_EQ(body->childText(QStringLiteral("include")), QStringLiteral("false"));
    EXPECT_EQ(body->childText(QStringLiteral("dataType")), QStringLiteral("1"));
    const auto its = items(body);
    ASSERT_EQ(its.size(), 2u);
    // Null is stored as an item without text, the same form as an empty string. That is why the
    // SQL below names both '' and null.
    EXPECT_EQ(its[0]->text, QString());
    EXPECT_EQ(its[1]->text, QStringLiteral("a"));
    EXPECT_EQ(grid.sel.getFilterSQLField(f.xml(), QStringLiteral("name"), false),
              QStringLiteral("(Main.name not in ('', 'a') and Main.name is not null)"));

    // Type 0, or nothing chosen, empties the type: no filter.
    f.writeList(QStringLiteral("name"), 0, right);
    EXPECT_TRUE(f.storedType(QStringLiteral("name")).isEmpty());
    EXPECT_FALSE(f.isFiltered(QStringLiteral("name")));
    f.writeList(QStringLiteral("name"), 1, {});
    EXPECT_TRUE(f.storedType(QStringLiteral("name")).isEmpty());
}

TEST(WhereList, FloatListItemsAreWrittenWithAPoint)
{
    const LocaleScope german(QLocale(QLocale::German, QLocale::Germany));
    WhereGrid grid;
    grid.row("a", 1.25);
    TWhereFilter f = freshFilter(grid);
    std::vector<TWhereValue> left, right;
    int type = 0;
    f.loadList(QStringLiteral("price"), left, right, type);
    f.writeList(QStringLiteral("price"), 1, right);
    const auto its = items(columnBody(f, QStringLiteral("price"), QStringLiteral("list")));
    ASSERT_EQ(its.size(), 1u);
    // Under this locale the display text has a comma, so the item must be written from the stored
    // text.
    EXPECT_EQ(its[0]->text, QStringLiteral("1.25"));
    EXPECT_EQ(grid.sel.getFilterSQLField(f.xml(), QStringLiteral("price"), false), QStringLiteral("Main.price in (1.25)"));
    // And it reads back as the same value.
    EXPECT_DOUBLE_EQ(f.readList(QStringLiteral("price")).at(0).number, 1.25);
}

// ---- Dictionary page --------------------------------------------------------------------

struct DictRow {
    int id;
    const char* name;
};

// Builds a table like the one the dictionary query returns, with the columns id and name. Fields
// have to be added before the table is opened, and each row is posted before the next one starts.
void fillDictionary(TJTable& dict, std::initializer_list<DictRow> rows)
{
    dict.setTrackChanges(false);
    dict.addField(QStringLiteral("id"), TFieldType::Integer);
    dict.addField(QStringLiteral("name"), TFieldType::String, 100);
    dict.open();
    for (const DictRow& r : rows) {
        dict.append();
        dict.fieldByName(QStringLiteral("id"))->setAsInteger(r.id);
        dict.fieldByName(QStringLiteral("name"))->setAsString(QString::fromUtf8(r.name));
        dict.post();
    }
}

TEST(WhereDict, TheQueryReadsTheLookupTableByItsKey)
{
    WhereGrid grid;
    TWhereFilter f(grid.sel, &grid.table);
    // The key is the main table's own column, which the filter restricts, while the query below
    // reads the id of the lookup table. A column that is no lookup has no key.
    EXPECT_EQ(f.dictKeyField(QStringLiteral("group_name")), QStringLiteral("Main.group_id"));
    EXPECT_EQ(f.dictionarySQL(QStringLiteral("group_name")), QStringLiteral("select id as id, name as name from tbGoodsGroup Main "));
    EXPECT_TRUE(f.dictKeyField(QStringLiteral("name")).isEmpty());

    // A lookup pair's condition follows on a line of its own.
    WhereGrid pair;
    // The condition in the braces is written with the alias Main, and the dictionary query gives
    // that alias to the lookup table, so the condition can be used unchanged.
    pair.sel.AddModalColumn(QStringLiteral("Main.client_id tbClient{Main.inn is not null} id name"),
                            QStringLiteral("client_pick"));
    TWhereFilter g(pair.sel, &pair.table);
    EXPECT_EQ(g.dictionarySQL(QStringLiteral("client_pick")),
              QStringLiteral("select id as id, name as name from tbClient Main \r\nwhere Main.inn is not null"));
}

TEST(WhereDict, OffersANullEntryAndMovesStoredEntriesLeft)
{
    WhereGrid grid;
    TJTable dict;
    // Neither sorted by id nor by name, and one name is in lower case: by character code "вода"
    // would come last, ignoring case it comes before "Напитки".
    fillDictionary(dict, {{2, "Снеки"}, {1, "Напитки"}, {3, "вода"}});
    TWhereFilter f = freshFilter(grid);
    std::vector<TWhereValue> left, right;
    int type = 0;
    // Starts as Unknown, so the Integer expected below must have been taken from the dictionary's
    // id field.
    TFieldType idType = TFieldType::Unknown;
    f.splitDictionary(QStringLiteral("group_name"), dict, left, right, type, idType);
    EXPECT_EQ(type, 1);
    EXPECT_EQ(idType, TFieldType::Integer);
    EXPECT_TRUE(left.empty());
    EXPECT_EQ(displays(right), (QStringList{"<null>", u8("вода"), u8("Напитки"), u8("Снеки")}));

    // Choosing "Снеки" and the Null entry, excluding them.
    std::vector<TWhereValue> chosen{right[0], right[3]};
    f.writeDict(QStringLiteral("group_name"), 2, chosen, idType);
    const TXmlElement* body = columnBody(f, QStringLiteral("group_name"), QStringLiteral("dict"));
    ASSERT_TRUE(body);
    EXPECT_EQ(body->childText(QStringLiteral("include")), QStringLiteral("false"));
    EXPECT_EQ(body->childText(QStringLiteral("keyField")), QStringLiteral("Main.group_id"));
    // The type stored is that of the id, an integer, and not that of the name shown; string
    // columns store 1. It decides that 2 is written without quotes in the SQL.
    EXPECT_EQ(body->childText(QStringLiteral("dataType")), QStringLiteral("3"));
    const auto its = items(body);
    ASSERT_EQ(its.size(), 2u);
    EXPECT_EQ(its[0]->childText(QStringLiteral("id")), QString());
    EXPECT_EQ(its[1]->childText(QStringLiteral("id")), QStringLiteral("2"));
    EXPECT_EQ(its[1]->childText(QStringLiteral("value")), u8("Снеки"));
    // The Null entry does not enter the "not in" list. It becomes a separate test, because "not
    // in" with a null inside is never true in SQL.
    EXPECT_EQ(grid.sel.getFilterSQLField(f.xml(), QStringLiteral("group_name"), false),
              QStringLiteral("(Main.group_id not in (2) and Main.group_id is not null)"));

    // Read again, the stored entries (the Null one too) are on the left.
    f.splitDictionary(QStringLiteral("group_name"), dict, left, right, type, idType);
    EXPECT_EQ(type, 2);
    EXPECT_EQ(displays(left), (QStringList{"<null>", u8("Снеки")}));
    // The Null entry is now on the left only and must not be offered a second time.
    EXPECT_EQ(displays(right), (QStringList{u8("вода"), u8("Напитки")}));
}

// ---- Clearing and texts -----------------------------------------------------------------

TEST(WhereClear, PerRootBandAndColumn)
{
    // With this argument the captions carry bands: name and price belong to "Товар", qty to
    // "Учёт".
    WhereGrid grid(true);
    TWhereFilter f = freshFilter(grid);
    f.writeCondition(QStringLiteral("name"), true, {{1, QStringLiteral("a"), {}}});
    f.writeCondition(QStringLiteral("qty"), true, {{9, QStringLiteral("5"), {}}});
    f.writeCondition(QStringLiteral("price"), true, {{9, QStringLiteral("5"), {}}});
    f.setAdditional(QStringLiteral("1 = 1"));

    // Removes the entries of the band's columns, so name and price go together while qty keeps its
    // condition.
    f.clearBand(u8("Товар"));
    EXPECT_FALSE(f.isFiltered(QStringLiteral("name")));
    EXPECT_FALSE(f.isFiltered(QStringLiteral("price")));
    EXPECT_TRUE(f.isFiltered(QStringLiteral("qty")));

    // Written again, so that clearing one column can be seen apart from clearing its band.
    f.writeCondition(QStringLiteral("name"), true, {{1, QStringLiteral("a"), {}}});
    f.clearColumn(QStringLiteral("name"));
    EXPECT_FALSE(f.isFiltered(QStringLiteral("name")));
    EXPECT_TRUE(f.isFiltered(QStringLiteral("qty")));

    f.clearAll();
    EXPECT_FALSE(f.isFiltered(QStringLiteral("qty")));
    // The free text belongs to no column, so clearing everything has to remove it separately.
    EXPECT_TRUE(f.additional().isEmpty());
    EXPECT_TRUE(f.filterText().isEmpty());
}

TEST(WhereText, TheReadableTextOfTheWholeFilterAndOfABand)
{
    WhereGrid grid(true);
    TWhereFilter f = freshFilter(grid);
    f.writeCondition(QStringLiteral("name"), false, {{7, QStringLiteral("abc"), {}}, {8, QStringLiteral("x"), {}}});
    f.writeCondition(QStringLiteral("qty"), true, {{11, QStringLiteral("5"), {}}});
    // The blanks at both ends are trimmed in the readable text, and this part comes after those of
    // the columns.
    f.setAdditional(QStringLiteral(" {Товар.Цена} > 3 "));
    // A column's items are joined by the chosen word, here "или" because the joiner was written as
    // false. The parts are separated by a semicolon and a line break, with no semicolon after the
    // last one.
    EXPECT_EQ(f.filterText(), u8("{Товар.Наименование} содержит 'abc' или {Товар.Наименование} не содержит 'x';\r\n"
                                "{Учёт.Количество} > 5;\r\n"
                                "{Товар.Цена} > 3"));
    // The text of one band leaves out the free part and the other band's columns.
    EXPECT_EQ(f.filterText(u8("Учёт")), u8("{Учёт.Количество} > 5"));
}

// ---- The check's statement --------------------------------------------------------------

TEST(WhereCheck, TheStatementCarriesTheWholeFilterAndLeavesTheGridAlone)
{
    WhereGrid grid;
    // A condition already present on the grid's selection, there to notice if the check overwrites
    // it.
    grid.sel.additionalWhere = QStringLiteral("1 = 1");
    TWhereFilter f = freshFilter(grid);
    f.writeCondition(QStringLiteral("name"), true, {{1, QStringLiteral("a"), {}}});
    // The braces name a column by its caption, here without a band, and become Main.price. The
    // brackets follow a path through lookups and need tables the grid has not joined.
    f.setAdditional(u8("{Цена} > 2 and [Группа -> Вид -> Название вида] = 'x'"));
    // Remembered because the path adds joins to the statement that must not stay behind in the
    // grid's selection.
    const size_t joins = grid.sel.leftJoins().size();
    const QString sql = f.checkStatement();
    EXPECT_TRUE(sql.contains(QStringLiteral("Main.name = 'a'"))) << sql.toStdString();
    EXPECT_TRUE(sql.contains(QStringLiteral("(Main.price > 2 and "))) << sql.toStdString();
    EXPECT_TRUE(sql.contains(QStringLiteral("Left Join tbKind"))) << sql.toStdString();
    EXPECT_EQ(grid.sel.leftJoins().size(), joins);
    EXPECT_EQ(grid.sel.additionalWhere, QStringLiteral("1 = 1"));
}

TEST(WhereCheck, AnUnknownCaptionIsAnError)
{
    WhereGrid grid;
    TWhereFilter f = freshFilter(grid);
    f.setAdditional(u8("{Нет такой} = 1"));
    // The statement is refused while it is being built, and the message repeats the caption as
    // typed, so the user can find it in the text.
    EXPECT_EQ(ErrorOf([&] { f.checkStatement(); }), u8("Не найдена колонка \"Нет такой\"."));
    // Without a connection the check itself says so rather than passing.
    EXPECT_NE(ErrorOf([&] { f.check(); }), QStringLiteral("<no error>"));
}

TEST(WhereColumns, OnlyCaptionedColumnsWithTheirKinds)
{
    WhereGrid grid;
    TWhereFilter f(grid.sel, &grid.table);
    QStringList aliases;
    for (const TWhereColumnInfo& c : f.columns())
        aliases << c.alias;
    // The list is compared in order, so moving a column counts as a change just as adding or
    // losing one does.
    EXPECT_EQ(aliases, (QStringList{"name", "price", "qty", "dt", "active", "note", "group_name", "client_name"}));
    EXPECT_EQ(f.column(QStringLiteral("price")).fieldType, TFieldType::Float);
    EXPECT_EQ(f.column(QStringLiteral("note")).fieldType, TFieldType::Memo);
}

} // namespace
