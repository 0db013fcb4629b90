// Values of new-record templates: written in forms any locale reads back,
// read in those and in the locale's own; columns a template card hides.

#include "framework/forms/CardAutoInfill.h"

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"

#include <QDate>
#include <QDateTime>

#include <gtest/gtest.h>

using namespace zx;

namespace {

class AutoInfillValues : public ::testing::Test {
protected:
    void SetUp() override
    {
        table.addField(QStringLiteral("id"), TFieldType::Integer);
        table.addField(QStringLiteral("n"), TFieldType::Integer);
        table.addField(QStringLiteral("f"), TFieldType::Float);
        table.addField(QStringLiteral("m"), TFieldType::Currency);
        table.addField(QStringLiteral("d"), TFieldType::Date);
        table.addField(QStringLiteral("dt"), TFieldType::DateTime);
        table.addField(QStringLiteral("s"), TFieldType::String, 50);
        table.open();
        table.append();
    }
    TField& field(const char* name) { return *table.fieldByName(QString::fromLatin1(name)); }
    TJTable table;
};

TEST_F(AutoInfillValues, AreWrittenInInvariantFormsAndReadBackExactly)
{
    field("n").setAsInteger(-42);
    field("f").setAsFloat(1234.5);
    field("m").setAsFloat(0.1);
    field("d").setAsDateTime(QDateTime(QDate(2024, 2, 29), QTime(0, 0)));
    field("dt").setAsDateTime(QDateTime(QDate(2024, 1, 15), QTime(9, 5, 7)));
    field("s").setAsString(QStringLiteral("O'Brien; 1,5"));
    const std::vector<std::pair<const char*, QString>> expected = {
        {"n", "-42"}, {"f", "1234.5"}, {"m", "0.1"}, {"d", "2024-02-29"}, {"dt", "2024-01-15T09:05:07"},
        {"s", "O'Brien; 1,5"}};
    for (const auto& [name, text] : expected) {
        EXPECT_EQ(AutoInfillValueText(field(name)), text) << name;
        const QString before = field(name).asString();
        field(name).clear();
        SetAutoInfillValue(field(name), text);
        EXPECT_EQ(field(name).asString(), before) << name;
    }
    field("s").clear();
    EXPECT_TRUE(AutoInfillValueText(field("s")).isEmpty());
}

TEST_F(AutoInfillValues, TheLocalesFormsAreReadToo)
{
    SetAutoInfillValue(field("f"), QStringLiteral("1 234,75"));
    EXPECT_DOUBLE_EQ(field("f").asFloat(), 1234.75);
    SetAutoInfillValue(field("m"), QStringLiteral("12,5"));
    EXPECT_DOUBLE_EQ(field("m").asFloat(), 12.5);
    SetAutoInfillValue(field("dt"), QStringLiteral("15.01.2024 10:30"));
    EXPECT_EQ(field("dt").asDateTime(), QDateTime(QDate(2024, 1, 15), QTime(10, 30)));
    SetAutoInfillValue(field("d"), QStringLiteral("29.02.2024"));
    EXPECT_EQ(field("d").asDateTime().date(), QDate(2024, 2, 29));
}

TEST_F(AutoInfillValues, ATimeOfDayBecomesTodayOnlyWhenAsked)
{
    for (const QString& text : {QStringLiteral("1899-12-30T14:00:00"), QStringLiteral("14:00")}) {
        SetAutoInfillValue(field("dt"), text, true);
        EXPECT_EQ(field("dt").asDateTime(), QDateTime(QDate::currentDate(), QTime(14, 0))) << text.toStdString();
        SetAutoInfillValue(field("dt"), text, false);
        EXPECT_EQ(field("dt").asDateTime(), QDateTime(QDate(1899, 12, 30), QTime(14, 0))) << text.toStdString();
    }
    // a date of its own stays whatever is asked
    SetAutoInfillValue(field("dt"), QStringLiteral("2023-05-01T08:00:00"), true);
    EXPECT_EQ(field("dt").asDateTime(), QDateTime(QDate(2023, 5, 1), QTime(8, 0)));
}

TEST_F(AutoInfillValues, TextAFieldCannotTakeIsRefused)
{
    for (const auto& [name, text] : std::vector<std::pair<const char*, QString>>{
             {"n", "много"}, {"n", "1.5"}, {"f", "1.2.3"}, {"dt", "вчера"}, {"d", "31.02.2024"}}) {
        field(name).setAsString(QString());
        EXPECT_THROW(SetAutoInfillValue(field(name), text), Error) << name << " " << text.toStdString();
    }
}

TEST(AutoInfillColumns, ReadOnlyColumnsAndTheBandsTheyEmptyAreHiddenForGood)
{
    GridLayoutModel layout;
    const int main = layout.addBand(QStringLiteral("Основное"));
    const int calc = layout.addBand(QStringLiteral("Расчёт"));
    const int qty = layout.addColumn(QStringLiteral("qty"), main);
    const int sum = layout.addColumn(QStringLiteral("sum"), main);
    const int total = layout.addColumn(QStringLiteral("total"), calc);
    HideReadOnlyColumns(layout, [](const GridLayoutModel::Column& c) { return c.name != QLatin1String("qty"); });
    EXPECT_TRUE(layout.column(qty).visible);
    EXPECT_TRUE(layout.column(qty).customizable);
    for (int c : {sum, total}) {
        EXPECT_FALSE(layout.column(c).visible);
        EXPECT_FALSE(layout.column(c).customizable);
    }
    EXPECT_TRUE(layout.band(main).visible);
    EXPECT_FALSE(layout.band(calc).visible);
    EXPECT_FALSE(layout.band(calc).customizable);
}

} // namespace
