/*
 * Checks how a grid filter kept as XML becomes an SQL condition and a readable text, and how free
 * conditions and user fields written with captions become SQL. FilterXml builds the filter
 * element, a TSelection with a few known columns turns it into text, and the tests compare the
 * result. Free conditions run against a second selection that has a small schema held in a map.
 * The comparisons are exact, so spaces, line breaks and the carriage returns placed after expanded
 * expressions belong to the expected values. Number and date formats are shared settings, which
 * the grid fixture sets before a test and resets after it.
 */
#include "core/query/GridFilter.h"

#include "core/query/Selection.h"
#include "core/text/Error.h"
#include "core/text/FormatSettings.h"
#include "core/text/TextHelpers.h"
#include "core/text/XmlElement.h"

#include <gtest/gtest.h>

#include <QMap>

using namespace zx;

namespace {

// Gives the message of the Error the call raises, or a marker text when it raises none, so a
// missing error shows up as an ordinary mismatch. Exceptions of other types pass through and fail
// the test.
QString filterErrorOf(const std::function<void()>& f)
{
    try {
        f();
    } catch (const Error& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// Numbers the filter XML stores as dataType. The tests also use 9 for a date without time and 10
// for a time without date.
constexpr int kText = 1;
constexpr int kNumber = 6;
constexpr int kDate = 11;

struct Cond {
    int code;
    QString value;
    // A null id writes no id element, while an empty text that is not null writes an empty one.
    // The folder operators depend on the id.
    QString id = QString();
};

// Builders for the filter element as the filter editor writes it.
class FilterXml {
public:
    // The fields element is made at once, so the builder methods can use the result of fields()
    // without a null check.
    FilterXml() : root(QStringLiteral("filter")) { root.addChild(QStringLiteral("fields")); }

    // Adds one column entry of type condition. andOp says how the items are combined, and the
    // builder returns itself so that calls can be chained.
    FilterXml& condition(const QString& alias, int dataType, bool andOp, const std::vector<Cond>& items)
    {
        TXmlElement& col = fields()->addChild(alias);
        col.addChild(QStringLiteral("type"), QStringLiteral("condition"));
        // The body is added to the column's element last and filled afterwards; the column gets no
        // further child while this reference is in use.
        TXmlElement& body = col.addChild(QStringLiteral("condition"));
        body.addChild(QStringLiteral("operation_and"), andOp ? QStringLiteral("true") : QStringLiteral("false"));
        body.addChild(QStringLiteral("dataType"), QString::number(dataType));
        for (const Cond& c : items) {
            TXmlElement& item = body.addChild(QStringLiteral("item"));
            item.addChild(QStringLiteral("condition"), QString::number(c.code));
            item.addChild(QStringLiteral("value"), c.value);
            if (!c.id.isNull())
                item.addChild(QStringLiteral("id"), c.id);
        }
        return *this;
    }

    // Adds an entry that accepts or rejects a set of values. The flag is written as True or as 0,
    // so the reader meets both a word and a number.
    FilterXml& list(const QString& alias, int dataType, bool include, const QStringList& values)
    {
        TXmlElement& col = fields()->addChild(alias);
        col.addChild(QStringLiteral("type"), QStringLiteral("list"));
        TXmlElement& body = col.addChild(QStringLiteral("list"));
        // dataType and include take positions 0 and 1, so the first item stands at 2. Date lists
        // build their parameter names from these positions, and a child added before the items
        // would shift them.
        body.addChild(QStringLiteral("dataType"), QString::number(dataType));
        body.addChild(QStringLiteral("include"), include ? QStringLiteral("True") : QStringLiteral("0"));
        for (const QString& v : values)
            body.addChild(QStringLiteral("item"), v);
        return *this;
    }

    // Adds an entry that picks records of a referenced table. An item pairs the key, which goes
    // into the SQL, with the text shown to the user; keyField is the expression the keys are
    // compared with.
    FilterXml& dict(const QString& alias, int dataType, bool include, const QString& keyField,
                    const QList<std::pair<QString, QString>>& items)
    {
        TXmlElement& col = fields()->addChild(alias);
        col.addChild(QStringLiteral("type"), QStringLiteral("dict"));
        TXmlElement& body = col.addChild(QStringLiteral("dict"));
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

    // The free condition sits beside the fields element and not in it, because it belongs to the
    // whole filter and not to a column.
    FilterXml& additional(const QString& text)
    {
        root.addChild(QStringLiteral("additional"), text);
        return *this;
    }

    TXmlElement* fields() { return root.child(QStringLiteral("fields")); }

    TXmlElement root;
};

// Filter values are stored in the user's locale: the tests read them as a
// Russian user's, with "," decimals.
class GridFilterFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The setting is shared by the whole process, so it has to be made before a filter value
        // is read and undone in TearDown.
        InitFormatSettings(QLocale(QLocale::Russian, QLocale::Russia));
        sel.from = QStringLiteral("tbGoods Main");
        col(QStringLiteral("Main.name"), QStringLiteral("name"), QStringLiteral("Товар"), QStringLiteral("Наименование"));
        col(QStringLiteral("Main.price"), QStringLiteral("price"), QStringLiteral("Товар"), QStringLiteral("Цена"));
        col(QStringLiteral("Main.dt"), QStringLiteral("dt"), QString(), QStringLiteral("Дата"));
        // Reads tbGroup through Main.group_id, with id as the key and name as the displayed field.
        // The joined table gets the alias tbGroup__Dict, which the folder conditions below refer
        // to.
        sel.AddModalColumn(QStringLiteral("Main.group_id tbGroup id name"), QStringLiteral("grp"));
        sel.getColumnByAlias(QStringLiteral("grp"))->caption = QStringLiteral("Группа");
        // An expression and not a plain field, so references to it are put in parentheses when a
        // free condition is expanded.
        col(QStringLiteral("coalesce(Main.qty, 0)"), QStringLiteral("qty"), QString(), QStringLiteral("Остаток"));
    }
    // Without this the Russian separators would stay in force for tests that run later in the same
    // process.
    void TearDown() override { InitFormatSettings(); }

    // The selection owns the column; the pointer serves to set the band and caption that caption
    // references are resolved with.
    void col(const QString& expr, const QString& alias, const QString& band, const QString& caption)
    {
        TSelectionColumn* c = sel.addCol(expr, alias);
        c->band = band;
        c->caption = caption;
    }

    // With withParams set, date lists also add parameters to sel, so a second call with the same
    // filter raises unless they are cleared in between.
    QString sqlOf(const FilterXml& f, const QString& alias, bool withParams = false)
    {
        return sel.getFilterSQLField(f.root, alias, withParams);
    }

    TSelection sel;
};

// ---------------------------------------------------------------------------
// Operators × {text, number, date} × {value, empty}

struct OpCase {
    int code;
    int dataType;
    const char* value;
    const char* sql;
};

// Picks the column that fits the type; anything other than text and number is treated as a date.
const char* aliasFor(int dataType)
{
    return dataType == kText ? "name" : dataType == kNumber ? "price" : "dt";
}

// The stored day number 45000,5 as an SQL literal: the whole part counts days from 30 December
// 1899, and the half is noon. A macro, because it has to join the neighbouring string literals at
// compile time.
#define D "'2023-03-15 12:00:00.000'"

// Codes 1 and 2 test equality, 3 and 4 the beginning, 5 and 6 the end, 7 and 8 the inside; the
// even code negates the odd one before it. Codes 9 to 12 are <, <=, > and >=. Negated and
// less-than conditions add "is null", since SQL drops a null from any comparison, while here an
// empty field counts as different from a value and as less than it.
const OpCase kOperatorCases[] = {
    {1, kText, "ab", "Main.name = 'ab'"},
    {2, kText, "ab", "(Main.name <> 'ab' or Main.name is null)"},
    {3, kText, "ab", "Main.name like 'ab%'"},
    {4, kText, "ab", "(Main.name not like 'ab%' or Main.name is null)"},
    {5, kText, "ab", "Main.name like '%ab'"},
    {6, kText, "ab", "(Main.name not like '%ab' or Main.name is null)"},
    {7, kText, "ab", "Main.name like '%ab%'"},
    {8, kText, "ab", "(Main.name not like '%ab%' or Main.name is null)"},
    {9, kText, "ab", "(Main.name < 'ab' or Main.name is null)"},
    {10, kText, "ab", "(Main.name <= 'ab' or Main.name is null)"},
    {11, kText, "ab", "Main.name > 'ab'"},
    {12, kText, "ab", "Main.name >= 'ab'"},
    {1, kText, "", "(Main.name is null or Main.name = '')"},
    {2, kText, "", "Main.name <> ''"},
    {3, kText, "", ""}, {4, kText, "", ""}, {5, kText, "", ""}, {6, kText, "", ""},
    {7, kText, "", ""}, {8, kText, "", ""},
    {9, kText, "", "Main.name < null"},
    {10, kText, "", "(Main.name is null or Main.name <= '')"},
    {11, kText, "", "Main.name > ''"},
    {12, kText, "", ""},

    {1, kNumber, "12,5", "Main.price = 12.5"},
    {2, kNumber, "12,5", "(Main.price <> 12.5 or Main.price is null)"},
    {3, kNumber, "12,5", "Main.price like '12.5%'"},
    {4, kNumber, "12,5", "(Main.price not like '12.5%' or Main.price is null)"},
    {5, kNumber, "12,5", "Main.price like '%12.5'"},
    {6, kNumber, "12,5", "(Main.price not like '%12.5' or Main.price is null)"},
    {7, kNumber, "12,5", "Main.price like '%12.5%'"},
    {8, kNumber, "12,5", "(Main.price not like '%12.5%' or Main.price is null)"},
    {9, kNumber, "12,5", "(Main.price < 12.5 or Main.price is null)"},
    {10, kNumber, "12,5", "(Main.price <= 12.5 or Main.price is null)"},
    {11, kNumber, "-3", "Main.price > -3"},
    {12, kNumber, "1000000", "Main.price >= 1000000"},
    {1, kNumber, "", "Main.price is null"},
    {2, kNumber, " ", "Main.price is not null"},
    {3, kNumber, "", ""}, {4, kNumber, "", ""}, {5, kNumber, "", ""}, {6, kNumber, "", ""},
    {7, kNumber, "", ""}, {8, kNumber, "", ""},
    {9, kNumber, "", "Main.price < null"},
    {10, kNumber, "", "Main.price is null"},
    {11, kNumber, "", "Main.price is not null"},
    {12, kNumber, "", ""},

    {1, kDate, "45000,5", "Main.dt = " D},
    {2, kDate, "45000,5", "(Main.dt <> " D " or Main.dt is null)"},
    {3, kDate, "45000,5", "Main.dt like '2023-03-15 12:00:00.000%'"},
    {4, kDate, "45000,5", "(Main.dt not like '2023-03-15 12:00:00.000%' or Main.dt is null)"},
    {5, kDate, "45000,5", "Main.dt like '%2023-03-15 12:00:00.000'"},
    {6, kDate, "45000,5", "(Main.dt not like '%2023-03-15 12:00:00.000' or Main.dt is null)"},
    {7, kDate, "45000,5", "Main.dt like '%2023-03-15 12:00:00.000%'"},
    {8, kDate, "45000,5", "(Main.dt not like '%2023-03-15 12:00:00.000%' or Main.dt is null)"},
    {9, kDate, "45000,5", "(Main.dt < " D " or Main.dt is null)"},
    {10, kDate, "45000,5", "(Main.dt <= " D " or Main.dt is null)"},
    {11, kDate, "45000.5", "Main.dt > " D},
    {12, kDate, "45000", "Main.dt >= '2023-03-15 00:00:00.000'"},
    {1, kDate, "", "Main.dt is null"},
    {2, kDate, "", "Main.dt is not null"},
    {3, kDate, "", ""}, {4, kDate, "", ""}, {5, kDate, "", ""}, {6, kDate, "", ""},
    {7, kDate, "", ""}, {8, kDate, "", ""},
    {9, kDate, "", "Main.dt < null"},
    {10, kDate, "", "Main.dt is null"},
    {11, kDate, "", "Main.dt is not null"},
    {12, kDate, "", ""},
};

#undef D

// An empty value stands for an empty field. Equality then becomes a null test, for text also a
// comparison with ''. The pattern codes 3 to 8 give no condition, and neither does >=, which any
// field would meet. Less than empty gives "< null", which is true for no record.
TEST_F(GridFilterFixture, OperatorTable)
{
    for (const OpCase& c : kOperatorCases) {
        const QString alias = QString::fromUtf8(aliasFor(c.dataType));
        SCOPED_TRACE(testing::Message() << "code " << c.code << " type " << c.dataType << " value '" << c.value << "'");
        FilterXml f;
        // With a single item the or operation adds no outer parentheses, so the table can show the
        // bare condition.
        f.condition(alias, c.dataType, false, {{c.code, QString::fromUtf8(c.value)}});
        EXPECT_EQ(sqlOf(f, alias), QString::fromUtf8(c.sql));
    }
}

// Date-only and time-only columns get literals of their own kind, which the
// server's database reads; a date-time literal would be refused there.
TEST_F(GridFilterFixture, DateAndTimeColumnsTakeLiteralsOfTheirKind)
{
    // The form of the literal follows the dataType of the filter entry; the column is dt in every
    // case. Type 9 drops the fraction, so 45000,5 gives 2023-03-15. Type 10 keeps just the
    // fraction: 0,75 of a day is 18:00. 45356 is 356 days after 15 March 2023, which is 5 March
    // 2024.
    const struct {
        int dataType;
        int code;
        const char* value;
        const char* sql;
    } cases[] = {
        {9, 1, "45000,5", "Main.dt = '2023-03-15'"},
        {9, 11, "45000", "Main.dt > '2023-03-15'"},
        {10, 12, "0,75", "Main.dt >= '18:00:00.000'"},
        {11, 1, "45000,5", "Main.dt = '2023-03-15 12:00:00.000'"},
        // The text operators match the column's text form, never the day number.
        {9, 3, "45356,588297", "Main.dt like '2024-03-05%'"},
        {9, 8, "45356", "(Main.dt not like '%2024-03-05%' or Main.dt is null)"},
        {10, 5, "0,75", "Main.dt like '%18:00:00.000'"},
        {11, 7, "45356,25", "Main.dt like '%2024-03-05 06:00:00.000%'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        FilterXml f;
        f.condition(QStringLiteral("dt"), c.dataType, false, {{c.code, QString::fromUtf8(c.value)}});
        EXPECT_EQ(sqlOf(f, QStringLiteral("dt")), QString::fromUtf8(c.sql));
    }
}

// Several items joined with or get parentheses, because getFilterSQL later joins the columns with
// And, which binds more tightly. Items joined with and need none; the parentheses in the price
// condition come from its less-than operator.
TEST_F(GridFilterFixture, ItemsJoinedAndGroupedByTheirOperation)
{
    FilterXml f;
    f.condition(QStringLiteral("name"), kText, false, {{1, QStringLiteral("a")}, {1, QStringLiteral("b")}});
    f.condition(QStringLiteral("price"), kNumber, true, {{11, QStringLiteral("1")}, {9, QStringLiteral("5")}});
    f.condition(QStringLiteral("dt"), kDate, false, {{12, QStringLiteral("45000")}});
    EXPECT_EQ(sqlOf(f, QStringLiteral("name")), QStringLiteral("(Main.name = 'a' or Main.name = 'b')"));
    EXPECT_EQ(sqlOf(f, QStringLiteral("price")), QStringLiteral("Main.price > 1 and (Main.price < 5 or Main.price is null)"));
    EXPECT_EQ(sqlOf(f, QStringLiteral("dt")), QStringLiteral("Main.dt >= '2023-03-15 00:00:00.000'"));

    // An item that gives nothing still counts for the parentheses, but an
    // all-empty OR gives no "()".
    FilterXml g;
    g.condition(QStringLiteral("name"), kText, false, {{3, QString()}, {1, QStringLiteral("x")}});
    g.condition(QStringLiteral("price"), kNumber, false, {{3, QString()}, {12, QString()}});
    EXPECT_EQ(sqlOf(g, QStringLiteral("name")), QStringLiteral("(Main.name = 'x')"));
    EXPECT_EQ(sqlOf(g, QStringLiteral("price")), QString());
}

// In a pattern % and _ are wildcards, so a value that holds one gets a backslash before it and an
// escape clause after the pattern. Backslashes in the value are doubled just in that case: a_b\c
// becomes a\_b\\c, while c:\dir has no wildcard and stays as it is, without the clause.
// Apostrophes are doubled either way.
TEST_F(GridFilterFixture, LikeValuesAreQuotedAndEscaped)
{
    const struct {
        int code;
        const char* value;
        const char* sql;
    } cases[] = {
        {7, "O'Brien", "Main.name like '%O''Brien%'"},
        {3, "50%", "Main.name like '50\\%%' escape '\\'"},
        {5, "a_b\\c", "Main.name like '%a\\_b\\\\c' escape '\\'"},
        {8, "x%'", "(Main.name not like '%x\\%''%' escape '\\' or Main.name is null)"},
        {3, "c:\\dir", "Main.name like 'c:\\dir%'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        FilterXml f;
        f.condition(QStringLiteral("name"), kText, true, {{c.code, QString::fromUtf8(c.value)}});
        EXPECT_EQ(sqlOf(f, QStringLiteral("name")), QString::fromUtf8(c.sql));
    }
}

// A value of one apostrophe turns into four: the doubled character and the two that enclose the
// literal.
TEST_F(GridFilterFixture, TextValuesDoubleApostrophes)
{
    FilterXml f;
    f.condition(QStringLiteral("name"), kText, true, {{1, QStringLiteral("it's")}, {11, QStringLiteral("'")}});
    EXPECT_EQ(sqlOf(f, QStringLiteral("name")), QStringLiteral("Main.name = 'it''s' and Main.name > ''''"));
}

TEST_F(GridFilterFixture, UnreadableNumbersAndUnknownCodesAreReported)
{
    // A number is written into the SQL without quotes, so text that does not read as a number has
    // to raise and must not be copied. 1e999 and nan belong here too, because they have no finite
    // value to write.
    for (const char* bad : {"abc", "1,2,3", "5; drop table x", "1e999", "nan"}) {
        SCOPED_TRACE(bad);
        FilterXml f;
        f.condition(QStringLiteral("price"), kNumber, true, {{1, QString::fromUtf8(bad)}});
        EXPECT_EQ(filterErrorOf([&] { sqlOf(f, QStringLiteral("price")); }),
                  QStringLiteral("Неверное число \"%1\" в фильтре колонки \"price\".").arg(QString::fromUtf8(bad)));
    }
    // Dates are stored as day numbers, so a word in their place gives the same message as for a
    // number column.
    FilterXml d;
    d.condition(QStringLiteral("dt"), kDate, true, {{1, QStringLiteral("завтра")}});
    EXPECT_EQ(filterErrorOf([&] { sqlOf(d, QStringLiteral("dt")); }),
              QStringLiteral("Неверное число \"завтра\" в фильтре колонки \"dt\"."));

    // 0 and 17 lie just outside the codes 1 to 16 that the tests use.
    for (int code : {0, 17}) {
        FilterXml f;
        f.condition(QStringLiteral("name"), kText, true, {{code, QStringLiteral("a")}});
        EXPECT_EQ(filterErrorOf([&] { sqlOf(f, QStringLiteral("name")); }),
                  QStringLiteral("Unknown condition %1 (TdxGridManager.getFilterSQLField).").arg(code));
    }
}

// Filters travel with the user's settings between machines: a value saved
// under one locale reads the same under another.
TEST_F(GridFilterFixture, NumbersReadWithEitherSeparatorUnderAnyLocale)
{
    // Under the US locale the comma separates thousands, so reading "12,5" by that locale alone
    // could give 125. The stored text has to give 12.5 whichever locale is set, with a comma or a
    // dot and with spaces around it.
    for (const QLocale& locale : {QLocale(QLocale::English, QLocale::UnitedStates),
                                  QLocale(QLocale::Russian, QLocale::Russia), QLocale(QLocale::German, QLocale::Germany)}) {
        InitFormatSettings(locale);
        for (const char* stored : {"12,5", "12.5", " 12,5 "}) {
            SCOPED_TRACE(testing::Message() << locale.name().toStdString() << " '" << stored << "'");
            FilterXml f;
            f.condition(QStringLiteral("price"), kNumber, true, {{1, QString::fromUtf8(stored)}});
            f.list(QStringLiteral("qty"), kNumber, true, {QString::fromUtf8(stored)});
            f.condition(QStringLiteral("dt"), kDate, true, {{1, QStringLiteral("45000,5")}});
            // Returns the error text in place of the SQL, so that a value refused under one locale
            // appears in the comparison and the remaining checks still run.
            const auto sqlOrError = [&](const char* alias) {
                try {
                    return sqlOf(f, QString::fromUtf8(alias));
                } catch (const Error& e) {
                    return e.message();
                }
            };
            EXPECT_EQ(sqlOrError("price"), QStringLiteral("Main.price = 12.5"));
            EXPECT_EQ(sqlOrError("qty"), QStringLiteral("coalesce(Main.qty, 0) in (12.5)"));
            EXPECT_EQ(sqlOrError("dt"), QStringLiteral("Main.dt = '2023-03-15 12:00:00.000'"));
        }
    }
}

// Folder conditions test parent_id in the table the column is shown from: tbGoods for name, and
// the joined tbGroup for grp. Code 13 accepts the folders GET_CHILDREN returns, 14 the given
// folder alone, and 15 and 16 negate these two, letting records without a parent through. An empty
// id means no folder, so 14 and 16 become null tests while 13 and 15 give no condition.
TEST_F(GridFilterFixture, FolderOperators)
{
    const struct {
        const char* alias;
        int code;
        const char* id;
        const char* sql;
    } cases[] = {
        {"name", 13, "7", "Main.parent_id in (GET_CHILDREN(7, tbGoods, id, parent_id, 'isFolder=1'))"},
        {"name", 14, "7", "Main.parent_id = 7"},
        {"name", 15, "7",
         "(Main.parent_id not in (GET_CHILDREN(7, tbGoods, id, parent_id, 'isFolder=1')) or Main.parent_id is null)"},
        {"name", 16, "7", "(Main.parent_id <> 7 or Main.parent_id is null)"},
        {"grp", 13, "3", "tbGroup__Dict.parent_id in (GET_CHILDREN(3, tbGroup, id, parent_id, 'isFolder=1'))"},
        {"grp", 15, " 3 ",
         "(tbGroup__Dict.parent_id not in (GET_CHILDREN(3, tbGroup, id, parent_id, 'isFolder=1')) or "
         "tbGroup__Dict.parent_id is null)"},
        {"name", 13, "", ""},
        {"name", 14, "", "Main.parent_id is null"},
        {"name", 15, "", ""},
        {"name", 16, "", "Main.parent_id is not null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.alias << " " << c.code);
        FilterXml f;
        // The value is the folder's name for the readable text; the SQL is built from the id,
        // which is trimmed first.
        f.condition(QString::fromUtf8(c.alias), kText, true, {{c.code, QStringLiteral("Папка"), QString::fromUtf8(c.id)}});
        EXPECT_EQ(sqlOf(f, QString::fromUtf8(c.alias)), QString::fromUtf8(c.sql));
    }
    FilterXml bad;
    // The id is written into the SQL without quotes, so text that is not a number raises.
    bad.condition(QStringLiteral("name"), kText, true, {{13, QStringLiteral("x"), QStringLiteral("1) or (1=1")}});
    EXPECT_THROW(sqlOf(bad, QStringLiteral("name")), Error);
}

// An empty item stands for null, which in and not in cannot match, so it becomes a separate test:
// "or is null" when values are included, "and is not null" when they are excluded. Text also keeps
// '' in the list, while numbers leave the empty item out. With nothing but an empty item the null
// test stands alone, and a list without items gives no condition.
TEST_F(GridFilterFixture, Lists)
{
    const struct {
        const char* alias;
        int dataType;
        bool include;
        QStringList values;
        const char* sql;
    } cases[] = {
        {"name", kText, false, {"a", ""}, "(Main.name not in ('a', '') and Main.name is not null)"},
        {"name", kText, true, {"a", ""}, "(Main.name in ('a', '') or Main.name is null)"},
        {"name", kText, true, {"it's", "b"}, "Main.name in ('it''s', 'b')"},
        {"price", kNumber, false, {"1", "2,5"}, "Main.price not in (1, 2.5)"},
        {"price", kNumber, true, {"1", ""}, "(Main.price in (1) or Main.price is null)"},
        {"price", kNumber, true, {""}, "Main.price is null"},
        {"price", kNumber, false, {""}, "Main.price is not null"},
        {"price", kNumber, true, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        FilterXml f;
        f.list(QString::fromUtf8(c.alias), c.dataType, c.include, c.values);
        EXPECT_EQ(sqlOf(f, QString::fromUtf8(c.alias)), QString::fromUtf8(c.sql));
    }
}

// Date values are passed as parameters and not as literals. The name is made of grid_filter, the
// column alias and the item's position: 45000 is at 2, the empty item at 3 becomes the null test,
// and 45001,5 is at 4.
TEST_F(GridFilterFixture, DateListsTravelAsParameters)
{
    FilterXml f;
    f.list(QStringLiteral("dt"), kDate, true, {QStringLiteral("45000"), QString(), QStringLiteral("45001,5")});
    // dataType and include are the first two children of the list element.
    EXPECT_EQ(sqlOf(f, QStringLiteral("dt")),
              QStringLiteral("(Main.dt in (?grid_filter_dt_2, ?grid_filter_dt_4) or Main.dt is null)"));
    EXPECT_EQ(sel.getParamCount(), 0) << "without withParams nothing is added";

    // The text is the same as without withParams; the difference is that the values are now stored
    // in the selection.
    EXPECT_EQ(sqlOf(f, QStringLiteral("dt"), true),
              QStringLiteral("(Main.dt in (?grid_filter_dt_2, ?grid_filter_dt_4) or Main.dt is null)"));
    ASSERT_EQ(sel.getParamCount(), 2);
    EXPECT_EQ(sel.getParam(QStringLiteral("grid_filter_dt_4")).fieldType, TFieldType::DateTime);
    EXPECT_EQ(sel.getParam(QStringLiteral("grid_filter_dt_4")).value.toDays(), 45001.5);

    // The names depend on alias and position alone, so building the same filter again produces
    // them again, and adding a name that exists raises. The caller has to clear the parameters
    // before it rebuilds a filter.
    EXPECT_EQ(filterErrorOf([&] { sqlOf(f, QStringLiteral("dt"), true); }), QStringLiteral("String list does not allow duplicates"));
    sel.clearParams();
    sel.additionalWhere = sel.getFilterSQL(f.root, true);
    // Preparing the statement blanks the parameter names and lists the values in the order of
    // their markers, so 45000 comes first and no grid_filter name is left in the SQL.
    const std::vector<TPreparedSelect> load = sel.prepareLoad();
    ASSERT_EQ(load[0].params.size(), 2u);
    EXPECT_EQ(load[0].params[0].value.toDays(), 45000.0);
    EXPECT_FALSE(load[0].sql.contains(QStringLiteral("grid_filter")));
}

// The condition is put on the keyField from the XML, Main.group_id, and not on the displayed name;
// the shown texts take no part in it. An empty key stands for null and is handled as in value
// lists, and text keys are quoted with their apostrophes doubled.
TEST_F(GridFilterFixture, Dicts)
{
    using Items = QList<std::pair<QString, QString>>;
    const struct {
        int dataType;
        bool include;
        Items items;
        const char* sql;
    } cases[] = {
        {kNumber, true, Items{{"3", "Напитки"}, {"5", "Снеки"}}, "Main.group_id in (3, 5)"},
        {kNumber, false, Items{{"3", "Напитки"}}, "Main.group_id not in (3)"},
        {kNumber, true, Items{{"3", "Напитки"}, {"", "(пусто)"}}, "(Main.group_id in (3) or Main.group_id is null)"},
        {kNumber, false, Items{{"3", "Напитки"}, {"", "(пусто)"}},
         "(Main.group_id not in (3) and Main.group_id is not null)"},
        {kNumber, true, Items{{"", "(пусто)"}}, "Main.group_id is null"},
        {kNumber, false, Items{{"", "(пусто)"}}, "Main.group_id is not null"},
        {kText, true, Items{{"A'1", "x"}}, "Main.group_id in ('A''1')"},
        {kNumber, true, Items{}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        FilterXml f;
        f.dict(QStringLiteral("grp"), c.dataType, c.include, QStringLiteral("Main.group_id"), c.items);
        EXPECT_EQ(sqlOf(f, QStringLiteral("grp")), QString::fromUtf8(c.sql));
    }
    // A key field of blanks counts as missing. Without the error the condition would have nothing
    // to the left of in.
    FilterXml noKey;
    noKey.dict(QStringLiteral("grp"), kNumber, true, QStringLiteral(" "), {{QStringLiteral("1"), QStringLiteral("x")}});
    EXPECT_EQ(filterErrorOf([&] { sqlOf(noKey, QStringLiteral("grp")); }),
              QStringLiteral("Не указано ключевое поле в фильтре колонки \"grp\"."));
    // keyField is an SQL expression and goes into the statement as such. An apostrophe left open
    // in it would draw the rest of the condition into a literal, so it raises.
    FilterXml openQuote;
    openQuote.dict(QStringLiteral("grp"), kNumber, true, QStringLiteral("Main.x || '"), {{QStringLiteral("1"), QString()}});
    EXPECT_THROW(sqlOf(openQuote, QStringLiteral("grp")), Error);
}

TEST_F(GridFilterFixture, UnknownTypeAndMissingType)
{
    FilterXml f;
    // Built by hand, since the builder methods write just the three types the filter code knows.
    TXmlElement& c = f.fields()->addChild(QStringLiteral("name"));
    c.addChild(QStringLiteral("type"), QStringLiteral("range"));
    EXPECT_EQ(filterErrorOf([&] { sqlOf(f, QStringLiteral("name")); }),
              QStringLiteral("Unknown filter type \"range\"(TdxGridManager.getFilterSQLField)."));
    EXPECT_EQ(filterErrorOf([&] { sel.getFilterTextField(f.root, QStringLiteral("name")); }),
              QStringLiteral("Uknown filter type \"range\"(TdxGridManager.getFilterTextField)."));

    // A type of blanks means that the column has no filter, which is not an error: the column and
    // the whole filter both give an empty text.
    FilterXml g;
    g.fields()->addChild(QStringLiteral("name")).addChild(QStringLiteral("type"), QStringLiteral("  "));
    EXPECT_EQ(sqlOf(g, QStringLiteral("name")), QString());
    EXPECT_EQ(sel.getFilterSQL(g.root, false), QString());
}

TEST_F(GridFilterFixture, WholeFilterInColumnOrderWithAdditional)
{
    // Conditions follow the order of the selection's columns and not of the XML: price is added
    // first, yet name comes first in the SQL. The entry gone has no column and is skipped, NAME
    // finds name without regard to case, and the dt item gives nothing, so no And is written for
    // it.
    FilterXml f;
    f.condition(QStringLiteral("price"), kNumber, true, {{11, QStringLiteral("5")}});
    f.condition(QStringLiteral("gone"), kNumber, true, {{11, QStringLiteral("5")}});
    f.condition(QStringLiteral("NAME"), kText, true, {{7, QStringLiteral("x")}});
    f.condition(QStringLiteral("dt"), kDate, true, {{3, QString()}});
    // The free condition is trimmed, put in parentheses and placed last. Captions are expanded
    // without strictness, so {Нет такой} stays as written, and the braces inside the quoted
    // literal are not touched. Main.price goes in bare, while the coalesce expression gets
    // parentheses.
    f.additional(QStringLiteral("  {Товар . Цена} > {Остаток} and {Нет такой} = 1 and note = '{Цена}' "));
    EXPECT_EQ(sel.getFilterSQL(f.root, false),
              QStringLiteral("Main.name like '%x%'\r\nAnd\r\nMain.price > 5\r\nAnd\r\n"
                             "(Main.price > (coalesce(Main.qty, 0)\r) and {Нет такой} = 1 and note = '{Цена}')"));

    // An open apostrophe is reported, because the literal would run on into whatever follows the
    // condition in the statement.
    FilterXml open;
    open.additional(QStringLiteral("note = 'abc"));
    EXPECT_EQ(filterErrorOf([&] { sel.getFilterSQL(open.root, false); }),
              QStringLiteral("Не закрыт апостроф в дополнительном условии фильтра."));
    EXPECT_EQ(sel.getFilterSQL(FilterXml().root, false), QString());
}

// ---------------------------------------------------------------------------
// Readable text

TEST_F(GridFilterFixture, ReadableText)
{
    // The readable text names columns by their full caption in braces, the form humanTextToSQL
    // accepts, and joins items with the Russian words for and and or. It leaves out the null tests
    // and outer parentheses of the SQL. Numbers are shown with a dot, so 2,5 becomes 2.5, and an
    // empty value is shown as ''.
    FilterXml f;
    f.condition(QStringLiteral("name"), kText, true, {{1, QStringLiteral("it's")}, {8, QStringLiteral("x")}});
    f.condition(QStringLiteral("price"), kNumber, false, {{9, QStringLiteral("2,5")}, {1, QString()}});
    f.condition(QStringLiteral("dt"), kDate, true, {{12, QStringLiteral("45000,5")}, {1, QString()}});
    f.condition(QStringLiteral("grp"), kText, true, {{13, QStringLiteral("Напитки"), QStringLiteral("3")}});
    EXPECT_EQ(sel.getFilterTextField(f.root, QStringLiteral("name")),
              QStringLiteral("{Товар.Наименование} = 'it''s' и {Товар.Наименование} не содержит 'x'"));
    EXPECT_EQ(sel.getFilterTextField(f.root, QStringLiteral("price")),
              QStringLiteral("{Товар.Цена} < 2.5 или {Товар.Цена} = ''"));
    EXPECT_EQ(sel.getFilterTextField(f.root, QStringLiteral("dt")),
              QStringLiteral("{Дата} >= '15.03.2023 12:00:00' и {Дата} = ''"));
    // The folder's name is shown and not its id. Both spaces before the operator words belong to
    // the expected text.
    EXPECT_EQ(sel.getFilterTextField(f.root, QStringLiteral("grp")), QStringLiteral("{Группа}  в папке 'Напитки'"));
    // A column without an entry in the filter gives an empty text, not an error.
    EXPECT_EQ(sel.getFilterTextField(f.root, QStringLiteral("qty")), QString());

    // In lists dates and numbers stand without quotes, and an empty item leaves an empty place
    // after its comma. A whole day is shown without a time, unlike 45000,5 above. A dict shows the
    // texts of its items in quotes even though its keys are numbers.
    FilterXml l;
    l.list(QStringLiteral("dt"), kDate, false, {QStringLiteral("45000"), QString()});
    l.list(QStringLiteral("price"), kNumber, true, {QStringLiteral("1,5")});
    l.dict(QStringLiteral("grp"), kNumber, true, QStringLiteral("Main.group_id"),
           {{QStringLiteral("3"), QStringLiteral("Напитки")}, {QStringLiteral("5"), QStringLiteral("Д'Артаньян")}});
    EXPECT_EQ(sel.getFilterTextField(l.root, QStringLiteral("dt")), QStringLiteral("{Дата} не в списке (15.03.2023, )"));
    EXPECT_EQ(sel.getFilterTextField(l.root, QStringLiteral("price")), QStringLiteral("{Товар.Цена} в списке (1.5)"));
    EXPECT_EQ(sel.getFilterTextField(l.root, QStringLiteral("grp")),
              QStringLiteral("{Группа} в списке ('Напитки', 'Д''Артаньян')"));
}

TEST_F(GridFilterFixture, ReadableTextOfWholeFilterAndBands)
{
    // Entries are added in reverse to show that the text, like the SQL, follows the order of the
    // columns. Parts are separated by a semicolon and a line break, and the free condition comes
    // last, trimmed but not expanded.
    FilterXml f;
    f.condition(QStringLiteral("dt"), kDate, true, {{1, QString()}});
    f.condition(QStringLiteral("price"), kNumber, true, {{11, QStringLiteral("5")}});
    f.condition(QStringLiteral("name"), kText, true, {{1, QStringLiteral("a")}});
    f.additional(QStringLiteral("  {Дата} is null  "));
    EXPECT_EQ(sel.getFilterText(f.root),
              QStringLiteral("{Товар.Наименование} = 'a';\r\n{Товар.Цена} > 5;\r\n{Дата} = '';\r\n{Дата} is null"));
    // With a band given, just the columns of that band are described, matched without regard to
    // case. The dt column has no band and drops out, and so does the free condition.
    EXPECT_EQ(sel.getFilterText(f.root, QStringLiteral("товар")),
              QStringLiteral("{Товар.Наименование} = 'a';\r\n{Товар.Цена} > 5"));
    // With no column conditions the free condition stands alone, without a separator before it.
    FilterXml only;
    only.additional(QStringLiteral(" x = 1 "));
    EXPECT_EQ(sel.getFilterText(only.root), QStringLiteral("x = 1"));
}

// Entries to remove stand on both sides of one to keep, so the removal must not skip an entry or
// take one too many. Price stays because aliases are matched without regard to case, and the
// additional element is left as it was.
TEST_F(GridFilterFixture, CleanFilterDropsEntriesOfMissingColumns)
{
    FilterXml f;
    f.condition(QStringLiteral("gone"), kNumber, true, {{11, QStringLiteral("5")}});
    f.condition(QStringLiteral("Price"), kNumber, true, {{11, QStringLiteral("5")}});
    f.condition(QStringLiteral("old"), kNumber, true, {{11, QStringLiteral("5")}});
    f.additional(QStringLiteral("x"));
    sel.cleanFilter(f.root);
    ASSERT_EQ(f.fields()->children.size(), 1u);
    EXPECT_EQ(f.fields()->children[0].name, QStringLiteral("Price"));
    EXPECT_EQ(f.root.childText(QStringLiteral("additional")), QStringLiteral("x"));

    // A filter without a fields element is accepted, and none is created in it.
    TXmlElement noFields(QStringLiteral("filter"));
    sel.cleanFilter(noFields);
    EXPECT_TRUE(noFields.children.empty());
}

// Element names are matched without regard to case here (Fields, Name, TYPE, Additional), unlike
// the names in the schema XML, which are exact. Entities are decoded on reading, and an item
// without text still counts as an item.
TEST(GridFilterXml, ReadsTheStoredElement)
{
    const TXmlElement root = TXmlElement::parse(QStringLiteral(
        "<grid><Fields><Name><TYPE>list</TYPE><list><dataType>1</dataType><include>1</include>"
        "<item>a &amp; b</item><item/></list></Name></Fields><Additional>x &lt; 1</Additional></grid>"));
    const TGridFilter f = TGridFilter::read(root);
    EXPECT_EQ(f.additional, QStringLiteral("x < 1"));
    ASSERT_EQ(f.columns.size(), 1u);
    const TGridFilterColumn* c = f.findColumn(QStringLiteral("name"));
    ASSERT_NE(c, nullptr);
    EXPECT_TRUE(c->include);
    ASSERT_EQ(c->items.size(), 2u);
    EXPECT_EQ(c->items[0].value, QStringLiteral("a & b"));
    // Positions count the children of the list element from 0: dataType, include, the first item,
    // and then this one at 3.
    EXPECT_EQ(c->items[1].position, 3);
    // Reading the written text and writing it again gives the same text, so a stored filter does
    // not drift when it is saved repeatedly.
    EXPECT_EQ(TXmlElement::parse(root.toXml()).toXml(), root.toXml());
    EXPECT_THROW(TXmlElement::parse(QStringLiteral("<a><b></a>")), Error);
    EXPECT_THROW(TXmlElement::parse(QString()), Error);
    // Builds 500 nested opening tags with no closing one, which has to end in an Error like the
    // other malformed texts.
    EXPECT_THROW(TXmlElement::parse(QString(500, u'x').replace(u'x', QStringLiteral("<a>"))), Error);
}

// The word true in any case and any number other than zero count as true, a fraction included.
// Other words are false, in Russian as well, and none of them raises.
TEST(GridFilterXml, Booleans)
{
    for (const char* t : {"true", "TRUE", " True ", "1", "-2", "0.5"})
        EXPECT_TRUE(ReadFilterBool(QString::fromUtf8(t))) << t;
    for (const char* t : {"false", "0", "", "yes", "истина"})
        EXPECT_FALSE(ReadFilterBool(QString::fromUtf8(t))) << t;
}

// ---------------------------------------------------------------------------
// Free conditions

class MapSchema : public TSelectionSchema {
public:
    struct Table {
        QString caption;
        QList<std::pair<QString, Field>> fields;  // caption, field
    };
    // Looked up by the exact name: unlike TDatabaseStructure, this map does not ignore the case of
    // table names.
    QMap<QString, Table> tables;

    QString tableCaption(const QString& table) const override
    {
        if (!tables.contains(table))
            throw Error(QStringLiteral("Table \"%1\" not found (TDatabaseStructure.getTable).").arg(table));
        // Indexing a const QMap returns a copy of the entry; binding it to a const reference keeps
        // that copy alive until the method returns.
        const Table& t = tables[table];
        return t.caption.isEmpty() ? table : t.caption;
    }
    std::optional<Field> findFieldByCaption(const QString& table, const QString& caption) const override
    {
        // Called for its check alone. A const QMap answers an unknown key with an empty entry, so
        // without this call an unknown table would look like a table that lacks the field.
        tableCaption(table);
        for (const auto& [c, f] : tables[table].fields)
            if (!c.isEmpty() && IsSameText(c, caption.trimmed()))
                return f;
        return std::nullopt;
    }
    std::optional<Field> findField(const QString& table, const QString& name) const override
    {
        tableCaption(table);
        for (const auto& [c, f] : tables[table].fields)
            if (IsSameText(f.name, name))
                return f;
        return std::nullopt;
    }
    // The same key for any table, without a check that the table exists; the joins in the expected
    // SQL use it.
    QString keyField(const QString&) const override { return QStringLiteral("id"); }
};

class FreeTextFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The foreign keys form a chain: a sale refers to a contract, the contract to a client,
        // and the client has the field ИНН. tbContract has no caption, so errors show its table
        // name, while tbSale appears as Продажи.
        schema.tables[QStringLiteral("tbSale")] = {QStringLiteral("Продажи"),
                                                   {{QStringLiteral("Договор"), {QStringLiteral("contract_id"), QStringLiteral("tbContract")}},
                                                    {QStringLiteral("Сумма"), {QStringLiteral("amount"), QString()}}}};
        schema.tables[QStringLiteral("tbContract")] = {QString(),
                                                       {{QStringLiteral("Клиент"), {QStringLiteral("client_id"), QStringLiteral("tbClient")}}}};
        schema.tables[QStringLiteral("tbClient")] = {QStringLiteral("Клиенты"), {{QStringLiteral("ИНН"), {QStringLiteral("inn"), QString()}}}};
        sel.from = QStringLiteral("tbSale Main");
        // No alias is passed, so the column takes client_id from its expression; a user field of
        // that name collides with it in UserFieldErrors.
        sel.addCol(QStringLiteral("Main.client_id"))->caption = QStringLiteral("Клиент");
        TSelectionColumn* sum = sel.addCol(QStringLiteral("Main.amount - Main.discount"), QStringLiteral("net"));
        sum->band = QStringLiteral("Суммы");
        sum->caption = QStringLiteral("К оплате");
        sel.setSchema(&schema);
    }

    // Declared before the selection, which keeps a bare pointer to it, so it is destroyed after
    // the selection.
    MapSchema schema;
    TSelection sel;
};

// The last field of a path is read from the table reached before it, so this path needs one join:
// Main.contract_id leads to tbContract, and client_id is taken from there. The join is marked as a
// user field's and goes away with removeUserFields.
TEST_F(FreeTextFixture, WorkedExample)
{
    EXPECT_EQ(sel.humanTextToSQL(QStringLiteral("{Клиент} = 5 and [Main|Договор->Клиент] is not null"), true, true),
              QStringLiteral("Main.client_id = 5 and tbContract__Dict.client_id is not null"));
    ASSERT_EQ(sel.leftJoins().size(), 1u);
    EXPECT_TRUE(sel.leftJoins()[0].userField);
    EXPECT_TRUE(sel.getSQL().contains(
        QStringLiteral("Left Join tbContract tbContract__Dict On tbContract__Dict.id = Main.contract_id\r\n")));
}

// Captions are compared after their white space is normalised and without regard to case, so a
// line break inside a name does no harm. A simple column replaces the reference as it is; an
// expression is put in parentheses, so that operators around it do not change its meaning.
// Literals, unclosed braces and, when not strict, unknown names stay as they were.
TEST_F(FreeTextFixture, CaptionReferences)
{
    const struct {
        const char* text;
        const char* sql;
    } cases[] = {
        {"{ суммы .  к\r\nоплате } > 0", "(Main.amount - Main.discount\r) > 0"},
        {"'{Клиент}' = {клиент}", "'{Клиент}' = Main.client_id"},
        {"{Нет} = 1", "{Нет} = 1"},
        {"{Клиент", "{Клиент"},
        {"{F coalesce(x, 0)}", "{F coalesce(x, 0)}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(sel.humanTextToSQL(QString::fromUtf8(c.text), false, false), QString::fromUtf8(c.sql));
    }
    EXPECT_EQ(filterErrorOf([&] { sel.humanTextToSQL(QStringLiteral("{Нет} = 1"), true, false); }),
              QStringLiteral("Не найдена колонка \"Нет\"."));
    // Empty braces raise even when not strict, unlike an unknown caption.
    EXPECT_EQ(filterErrorOf([&] { sel.humanTextToSQL(QStringLiteral("{ } = 1"), false, false); }),
              QStringLiteral("Не указано наименование колонки."));
}

// TABLE_ALIAS is replaced by the alias part of its argument, so TABLE_ALIAS(Main.x).a becomes
// Main.a. The word is found in any case and with white space or line breaks around the
// parentheses, but not inside a quoted literal.
TEST_F(FreeTextFixture, TableAliases)
{
    EXPECT_EQ(sel.humanTextToSQL(QStringLiteral("TABLE_ALIAS(Main.x).a = table_alias \r\n ( C . y ).b and 'TABLE_ALIAS(Q.z)'"),
                                 true, false),
              QStringLiteral("Main.a = C.b and 'TABLE_ALIAS(Q.z)'"));
    // The argument has to be a simple column with an alias: a bare name has no alias to give, and
    // a+b is not a column at all.
    const struct {
        const char* text;
        const char* error;
    } bad[] = {
        {"x = TABLE_ALIAS Main.x", "TABLE_ALIAS parameter is not specified."},
        {"x = TABLE_ALIAS(Main.x", "TABLE_ALIAS parameter is not specified."},
        {"x = TABLE_ALIAS( )", "TABLE_ALIAS parameter is not specified."},
        {"x = TABLE_ALIAS(name)", "Incorrect TABLE_ALIAS parameter."},
        {"x = TABLE_ALIAS(a+b)", "Column is not simple (GetColumnTable)."},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(filterErrorOf([&] { sel.humanTextToSQL(QString::fromUtf8(c.text), true, false); }), QString::fromUtf8(c.error));
    }
    // Not strict: the pass stops at the error and leaves the rest alone.
    EXPECT_EQ(sel.humanTextToSQL(QStringLiteral("TABLE_ALIAS(A.x) TABLE_ALIAS(name) TABLE_ALIAS(B.y)"), false, false),
              QStringLiteral("A TABLE_ALIAS(name) TABLE_ALIAS(B.y)"));
}

// Without joins a path cannot be read, so NULL stands in its place and the selection is left
// unchanged. A step may be given by caption or by field name, as client_id and inn are. A path
// without an alias starts at the main table, and brackets inside a literal are left alone.
TEST_F(FreeTextFixture, SchemaPaths)
{
    EXPECT_EQ(sel.humanTextToSQL(QStringLiteral("[Договор -> Клиент -> ИНН] = '1'"), true, false), QStringLiteral("NULL = '1'"));
    EXPECT_TRUE(sel.leftJoins().empty()) << "without joins nothing is added";
    EXPECT_EQ(sel.humanTextToSQL(QStringLiteral("[ Договор->client_id->inn ] = '[x]'"), true, true),
              QStringLiteral("tbClient__Dict.inn = '[x]'"));
    // Three steps need two joins, to tbContract and to tbClient; the last step is a field of
    // tbClient.
    EXPECT_EQ(sel.leftJoins().size(), 2u);
    // A single field of the main table needs no join.
    EXPECT_EQ(sel.humanTextToSQL(QStringLiteral("[Main|Сумма]"), true, true), QStringLiteral("Main.amount"));

    const struct {
        const char* text;
        const char* error;
    } bad[] = {
        {"[Договор->->ИНН]", "Field caption is not specified."},
        {"[Договор->Телефон]", "Field \"Телефон\" not found for table \"tbContract\"."},
        {"[Сумма->ИНН]", "Field \"Сумма\" of table \"Продажи\" does not reference a table."},
        {"[Q|Сумма]", "Alias \"Q\" not found (TSelection.getTableForAlias)."},
    };
    for (const auto& c : bad) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(filterErrorOf([&] { sel.humanTextToSQL(QString::fromUtf8(c.text), true, true); }), QString::fromUtf8(c.error));
        // When not strict, the same error leaves the whole text as it was, path included.
        EXPECT_EQ(sel.humanTextToSQL(QStringLiteral("a = 1 and ") + QString::fromUtf8(c.text), false, true),
                  QStringLiteral("a = 1 and ") + QString::fromUtf8(c.text));
    }

    // This selection has no schema set, so a path cannot be looked up: strict raises, and
    // otherwise the text stays.
    TSelection bare;
    bare.from = QStringLiteral("tbSale Main");
    EXPECT_EQ(filterErrorOf([&] { bare.humanTextToSQL(QStringLiteral("[Сумма]"), true, true); }),
              QStringLiteral("Table = nil (humanTextToSQL)"));
    EXPECT_EQ(bare.humanTextToSQL(QStringLiteral("[Сумма]"), false, true), QStringLiteral("[Сумма]"));
}

// Runs of white space, line breaks included, shrink to one space, and white space at the ends and
// around a dot or an arrow disappears. In "- >" the two characters are apart and do not form an
// arrow, so nothing is removed.
TEST(NormalizeCaptionPath, Cases)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {{"  a   b  ", "a b"}, {"Группа . Поле", "Группа.Поле"}, {"a\r\n->  b", "a->b"}, {"a - > b", "a - > b"}};
    for (const auto& c : cases)
        EXPECT_EQ(TSelection::NormalizeCaptionPath(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// ---------------------------------------------------------------------------
// User fields

TXmlElement userFields(const QList<QStringList>& fields)
{
    TXmlElement root(QStringLiteral("userFields"));
    // A list holds the name, expression, group and caption, in that order, and may have a fifth
    // entry for isFunction, which is 0 when left out. The first four are read without a check and
    // have to be there.
    for (const QStringList& f : fields) {
        TXmlElement& e = root.addChild(QStringLiteral("field"));
        e.addChild(QStringLiteral("name"), f[0]);
        e.addChild(QStringLiteral("isFunction"), f.size() > 4 ? f[4] : QStringLiteral("0"));
        e.addChild(QStringLiteral("expression"), f[1]);
        e.addChild(QStringLiteral("group"), f[2]);
        e.addChild(QStringLiteral("caption"), f[3]);
    }
    return root;
}

// uf_double refers to uf_half, which stands after it, so the later field has to be expanded on the
// spot from the XML. uf_again refers to fields that are already loaded and takes their column
// expressions. Each stored expression ends in a carriage return, and these add up with nesting,
// which explains the doubled ones.
TEST_F(FreeTextFixture, UserFieldsLoadInOrderAndExpandLaterOnes)
{
    const TXmlElement xml = userFields({
        {"uf_double", "{Мои.Половина} + {Мои.Половина}", "Мои", "Двойное"},
        {"uf_half", "{Суммы.К оплате} / 2", "Мои", "Половина"},
        {"uf_inn", "[Договор->Клиент->ИНН]", "", "ИНН клиента"},
        {"uf_again", "{Мои.Двойное} * {ИНН клиента}", "Мои", "Снова"},
    });
    sel.loadUserFields(xml);
    EXPECT_EQ(sel.getColumnExpression(QStringLiteral("uf_half")), QStringLiteral("(Main.amount - Main.discount\r) / 2\r"));
    EXPECT_EQ(sel.getColumnExpression(QStringLiteral("uf_double")),
              QStringLiteral("(Main.amount - Main.discount\r) / 2 + (Main.amount - Main.discount\r) / 2\r"));
    EXPECT_EQ(sel.getColumnExpression(QStringLiteral("uf_again")),
              QStringLiteral("((Main.amount - Main.discount\r) / 2 + (Main.amount - Main.discount\r) / 2\r\r) * tbClient__Dict.inn\r\r"));
    const TSelectionColumn* c = sel.getColumnByAlias(QStringLiteral("uf_half"));
    EXPECT_TRUE(c->userField);
    EXPECT_EQ(c->band, QStringLiteral("Мои"));
    EXPECT_EQ(c->caption, QStringLiteral("Половина"));
    // Both joins come from the path of uf_inn. uf_again uses that field through its column and
    // adds none.
    EXPECT_EQ(sel.leftJoins().size(), 2u);

    // A display chain that shares a join made for a user field keeps it.
    sel.AddLJColumn(QStringLiteral("Main.contract_id tbContract id num"));
    sel.AddLJColumn(QStringLiteral("Main.store_id tbStore id name"));
    sel.removeUserFields();
    // The fixture's two columns and the two just added remain; the four user fields are gone, and
    // loading them again below makes eight.
    EXPECT_EQ(sel.getColumnCount(), 4);
    EXPECT_FALSE(sel.columnExists(QStringLiteral("uf_half")));
    ASSERT_EQ(sel.leftJoins().size(), 1u);
    EXPECT_EQ(sel.leftJoins()[0].table, QStringLiteral("tbStore"));
    sel.loadUserFields(xml);
    EXPECT_EQ(sel.getColumnCount(), 8) << "user fields load again after removal";
}

// A cycle is reported with the captions along the chain, starting from the field where loading
// began; a field that refers to itself has its own wording, also when it is reached through
// another field. A function field raises both when it is loaded and when another field refers to
// it first. References are strict here, so an unknown caption is an error.
TEST_F(FreeTextFixture, UserFieldErrors)
{
    const struct {
        QList<QStringList> fields;
        const char* error;
    } cases[] = {
        {{{"a", "{Мои.A} + 1", "Мои", "A"}}, "Поле \"Мои.A\" ссылается само на себя."},
        {{{"a", "{Мои.B}", "Мои", "A"}, {"b", "{Мои.C}", "Мои", "B"}, {"c", "{Мои.A}", "Мои", "C"}},
         "Поля \"Мои.A\", \"Мои.B\", \"Мои.C\" циклически зависят друг от друга."},
        {{{"a", "{Мои.B}", "Мои", "A"}, {"b", "{Мои.B}", "Мои", "B"}}, "Поле \"Мои.B\" ссылается само на себя."},
        {{{"a", "{Нет такой} + 1", "Мои", "A"}}, "Не найдена колонка \"Нет такой\"."},
        {{{"a", "f(1)", "Мои", "A", "1"}}, "Feature is not implemented (TSelection.loadUserFields)."},
        {{{"a", "{Мои.F}", "Мои", "A"}, {"f", "1", "Мои", "F", "1"}}, "Feature is not implemented (TSelection.humanTextToSQL)."},
        {{{"a", "TABLE_ALIAS(x)", "Мои", "A"}}, "Incorrect TABLE_ALIAS parameter."},
        {{{"a", "[Нет]", "Мои", "A"}}, "Field \"Нет\" not found for table \"Продажи\"."},
        {{{"client_id", "1", "Мои", "A"}}, "Column \"client_id\" already exists (TSelection.addCol)."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        // A fresh copy for each case, so that columns or joins added before the error do not reach
        // the next one.
        TSelection s;
        s.assign(sel);
        s.setSchema(&schema);
        EXPECT_EQ(filterErrorOf([&] { s.loadUserFields(userFields(c.fields)); }), QString::fromUtf8(c.error));
    }
}

} // namespace
