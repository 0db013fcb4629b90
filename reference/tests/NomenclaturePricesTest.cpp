// The "Цены" page of a goods card refilled from the hidden price table: the
// price of each type valid at the page's date, whatever the order the hidden
// rows stand in, the current price type kept, and the page's controls off
// while it is filled.

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/text/Error.h"
#include "reference/ReferenceServices.h"
#include "testsupport/SuiteLabels.h"

#include <QDate>
#include <QDateTime>
#include <QStringList>

#include <gtest/gtest.h>

#include <stdexcept>

// Each test builds a small hidden table in memory, runs loadNomenclaturePricesAtDate() from it
// into a page dataset and compares the page with results worked out by hand. The same four rows
// from teaPrices() serve all the tests, so a change to them shifts the expected texts, ids and
// counts together. Where a test loads one page several times, the order of the calls matters: the
// page's fields, handlers and current row carry over from one refill to the next.
ZX_SUITE_LABELS(NomenclaturePricesAtDateTest, "unit");

using namespace zx;

namespace {

// Holds only the columns that vary between rows; HiddenPrices fills in the goods id and the unit.
// Rows are written as brace lists, so the order of the members matters, and the names are UTF-8
// literals.
struct TPriceRow {
    int id;
    int type;
    const char* typeName;
    QDateTime dt;
    double price;
    int currency;
    const char* currencyName;
};

QDateTime pricesDay(int year, int month, int day, int hour = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, 0));
}

// The hidden table of a goods card in its field order: each lookup pair
// gives the name column, then the id column.
class HiddenPrices {
public:
    // Appends the rows in the order given, without sorting, because the tests depend on how the
    // types and dates interleave.
    explicit HiddenPrices(std::initializer_list<TPriceRow> rows)
    {
        t.addField(QStringLiteral("id"), TFieldType::Integer);
        t.addField(QStringLiteral("nomenclature_id"), TFieldType::Integer);
        t.addField(QStringLiteral("priceType"), TFieldType::String, 100);
        t.addField(QStringLiteral("priceType_id"), TFieldType::Integer);
        t.addField(QStringLiteral("okei"), TFieldType::String, 50);
        t.addField(QStringLiteral("okei_id"), TFieldType::Integer);
        t.addField(QStringLiteral("dt"), TFieldType::DateTime);
        t.addField(QStringLiteral("currency"), TFieldType::String, 50);
        t.addField(QStringLiteral("currency_id"), TFieldType::Integer);
        t.addField(QStringLiteral("price"), TFieldType::Float);
        t.open();
        for (const TPriceRow& r : rows) {
            t.append();
            t.fieldByName(QStringLiteral("id"))->setAsInteger(r.id);
            t.fieldByName(QStringLiteral("nomenclature_id"))->setAsInteger(11);
            t.fieldByName(QStringLiteral("priceType"))->setAsString(QString::fromUtf8(r.typeName));
            t.fieldByName(QStringLiteral("priceType_id"))->setAsInteger(r.type);
            t.fieldByName(QStringLiteral("okei"))->setAsString(QStringLiteral("шт"));
            t.fieldByName(QStringLiteral("okei_id"))->setAsInteger(1);
            t.fieldByName(QStringLiteral("dt"))->setAsDateTime(r.dt);
            t.fieldByName(QStringLiteral("currency"))->setAsString(QString::fromUtf8(r.currencyName));
            t.fieldByName(QStringLiteral("currency_id"))->setAsInteger(r.currency);
            t.fieldByName(QStringLiteral("price"))->setAsFloat(r.price);
            t.post();
        }
    }
    TDataSet t;
};

// Retail at 01.03 and 01.05, the later one first; wholesale in dollars at
// 10.01 and at noon on 01.04, the earlier one first; the two interleaved.
HiddenPrices teaPrices()
{
    // Returned as a temporary, so the object is built straight in the caller's variable and the
    // dataset is not copied.
    return HiddenPrices{
        {1, 1, "Розничная", pricesDay(2025, 5, 1), 55, 1, "руб."},
        {2, 2, "Оптовая", pricesDay(2025, 1, 10), 0.4, 2, "USD"},
        {3, 1, "Розничная", pricesDay(2025, 3, 1), 50, 1, "руб."},
        {4, 2, "Оптовая", pricesDay(2025, 4, 1, 12), 0.45, 2, "USD"},
    };
}

// "type:price:currency@dd.MM;hh" per page row, by price type: rows come in
// the order their types are first met.
QString pageText(TDataSet& page)
{
    QStringList rows;
    for (page.first(); !page.eof(); page.next())
        rows << page.fieldByName(QStringLiteral("priceType_id"))->asString() + u':' +
                    page.fieldByName(QStringLiteral("price"))->asString() + u':' +
                    page.fieldByName(QStringLiteral("currency"))->asString() + u'@' +
                    page.fieldByName(QStringLiteral("dt"))->asDateTime().toString(QStringLiteral("dd.MM;hh"));
    // Sorting makes the text independent of the page's row order. At 15.04, for example, row 1 is
    // still in the future, so type 2 is met first and stands first on the page, yet the text
    // begins with type 1. An empty page gives an empty string.
    rows.sort();
    return rows.join(QStringLiteral(" "));
}

QStringList fieldNames(const TDataSet& t)
{
    QStringList names;
    for (int i = 0; i < t.fieldCount(); ++i)
        names << t.field(i)->fieldName();
    return names;
}

} // namespace

TEST(NomenclaturePricesAtDateTest, EachTypeShowsItsLatestPriceOnOrBeforeTheDate)
{
    struct TCase {
        QDate date;
        const char* expected;
        const char* why;
    };
    // The cut-off compares days, not moments: row 4 is dated noon on 01.04 and already counts for
    // the date 01.04, where a comparison with midnight would leave type 2 at 0.4.
    const TCase cases[] = {
        {QDate(2025, 4, 15), "1:50:руб.@01.03;00 2:0.45:USD@01.04;12", "between the two retail prices"},
        {QDate(2025, 6, 1), "1:55:руб.@01.05;00 2:0.45:USD@01.04;12", "after every price"},
        {QDate(2025, 2, 28), "2:0.4:USD@10.01;00", "before the first retail price"},
        {QDate(2025, 3, 1), "1:50:руб.@01.03;00 2:0.4:USD@10.01;00", "a price holds from its own day"},
        {QDate(2025, 4, 1), "1:50:руб.@01.03;00 2:0.45:USD@01.04;12", "its time of day does not push it to the next"},
        {QDate(2025, 1, 9), "", "before any price"},
        {QDate(), "", "no date"},
    };
    // A new hidden table and a new page for each case, so no result leans on the rows or current
    // type of the one before.
    for (const TCase& c : cases) {
        HiddenPrices hidden = teaPrices();
        TDataSet page;
        loadNomenclaturePricesAtDate(hidden.t, page, c.date);
        EXPECT_EQ(pageText(page), QString::fromUtf8(c.expected)) << c.why;
    }
}

TEST(NomenclaturePricesAtDateTest, ThePageTakesTheHiddenFieldsAndEveryValueOfTheRow)
{
    HiddenPrices hidden = teaPrices();
    TDataSet page;
    loadNomenclaturePricesAtDate(hidden.t, page, QDate(2025, 6, 1));
    // The page starts with no fields at all; the first load creates them, in the hidden table's
    // order.
    EXPECT_EQ(fieldNames(page), fieldNames(hidden.t));
    ASSERT_TRUE(page.locate(QStringLiteral("priceType_id"), TJValue(2)));
    // Rows 2 and 4 are both of type 2. Id 4 shows that the later row replaced the whole record,
    // not just its price.
    EXPECT_EQ(page.fieldByName(QStringLiteral("id"))->asInteger(), 4);
    EXPECT_EQ(page.fieldByName(QStringLiteral("nomenclature_id"))->asInteger(), 11);
    EXPECT_EQ(page.fieldByName(QStringLiteral("priceType"))->asString(), "Оптовая");
    EXPECT_EQ(page.fieldByName(QStringLiteral("okei"))->asString(), "шт");
    EXPECT_EQ(page.fieldByName(QStringLiteral("okei_id"))->asInteger(), 1);
    EXPECT_EQ(page.fieldByName(QStringLiteral("currency_id"))->asInteger(), 2);

    // A refill keeps the page's own fields, and what the card hung on them.
    TField* price = page.fieldByName(QStringLiteral("price"));
    int changes = 0;
    // The handler hangs on the field object, so it survives only if the refill reuses that object.
    // At 15.04 row 1 is skipped, row 2 writes 0.4, row 3 writes 50 and row 4 writes 0.45 over 0.4:
    // three changes.
    price->OnChange = [&](TField&) { ++changes; };
    loadNomenclaturePricesAtDate(hidden.t, page, QDate(2025, 4, 15));
    EXPECT_EQ(page.fieldByName(QStringLiteral("price")), price);
    EXPECT_EQ(changes, 3) << "two rows appended, one overwritten by a later price of its type";
    EXPECT_EQ(page.recordCount(), 2);
}

TEST(NomenclaturePricesAtDateTest, TheCurrentPriceTypeStaysCurrentWhileItIsThere)
{
    HiddenPrices hidden = teaPrices();
    TDataSet page;
    loadNomenclaturePricesAtDate(hidden.t, page, QDate(2025, 6, 1));
    ASSERT_TRUE(page.locate(QStringLiteral("priceType_id"), TJValue(2)));
    // At 01.06 row 1 brings type 1 in first and row 2 brings type 2 in second, so type 2 is record
    // 2, counting from 1.
    ASSERT_EQ(page.recNo(), 2);

    // The hidden table's cursor is the card's: the refill leaves it alone.
    hidden.t.setRecNo(3);
    loadNomenclaturePricesAtDate(hidden.t, page, QDate(2025, 4, 15));
    // The current row is kept by price type, not by position: at 15.04 type 2 moves up to record
    // 1, and holding on to record 2 would land on type 1.
    EXPECT_EQ(page.fieldByName(QStringLiteral("priceType_id"))->asInteger(), 2);
    // Exact comparison works because the value is carried over from the same literal without
    // arithmetic.
    EXPECT_EQ(page.fieldByName(QStringLiteral("price"))->asFloat(), 0.45);
    EXPECT_EQ(hidden.t.recNo(), 3);

    // Gone at the new date: the first row instead.
    loadNomenclaturePricesAtDate(hidden.t, page, QDate(2025, 3, 15));
    // At 15.03 both types have a price. Making type 1 current sets up the next refill, at 28.02,
    // where only type 2 is left.
    ASSERT_TRUE(page.locate(QStringLiteral("priceType_id"), TJValue(1)));
    loadNomenclaturePricesAtDate(hidden.t, page, QDate(2025, 2, 28));
    EXPECT_EQ(page.recNo(), 1);
    EXPECT_EQ(page.fieldByName(QStringLiteral("priceType_id"))->asInteger(), 2);
}

TEST(NomenclaturePricesAtDateTest, ThePageControlsAreOffWhileItFillsAndOnAgainAfterAFailure)
{
    HiddenPrices hidden = teaPrices();
    TDataSet page;
    loadNomenclaturePricesAtDate(hidden.t, page, QDate(2025, 6, 1));
    int posts = 0;
    int postsWithControls = 0;
    // Installed after the first load, so it counts only the posts of the refill below.
    page.BeforePost = [&](TDataSet& t) {
        ++posts;
        if (!t.controlsDisabled())
            ++postsWithControls;
    };
    loadNomenclaturePricesAtDate(hidden.t, page, QDate(2025, 6, 1));
    // Row 1 and row 2 are appended, row 3 is passed over because the page already shows the later
    // 55, and row 4 overwrites row 2: three posts.
    EXPECT_EQ(posts, 3);
    EXPECT_EQ(postsWithControls, 0) << "the card's handlers must see a refill, not a user's entry";
    EXPECT_FALSE(page.controlsDisabled());

    // Replaces the counting handler and fails at the first post, when the controls are already
    // off. The error must reach the caller, and the controls must still be switched on again on
    // the way out, or the page would stay dead to the user.
    page.BeforePost = [](TDataSet&) { throw Error(QStringLiteral("отказ")); };
    EXPECT_THROW(loadNomenclaturePricesAtDate(hidden.t, page, QDate(2025, 6, 1)), Error);
    EXPECT_FALSE(page.controlsDisabled());
}
