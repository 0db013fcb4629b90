// The texts and checks the reference directories lend to other subsystems:
// weekday runs, operators and service times by weekday, the Bianchi Control
// board test and the map address built from typed coordinates.

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/text/Error.h"
#include "framework/base/Availability.h"
#include "reference/ReferenceServices.h"
#include "testsupport/SuiteLabels.h"

#include <QUrl>

#include <gtest/gtest.h>

#include <map>

// Feeds weekday bit masks, one-row in-memory datasets and typed coordinates to the reference
// helpers and compares the texts and addresses they return literally, so spacing and letter case
// count. No server or window takes part: PointRow builds the row that the operator and time texts
// are read from. The map opener and the address dialog are process-wide hooks, so a test that sets
// one puts it back to nullptr at its end, and the tests that follow find the hook empty.
ZX_SUITE_LABELS(WeekdaysTextTest, "unit");
ZX_SUITE_LABELS(PointOperatorsTextTest, "unit");
ZX_SUITE_LABELS(BcHardwareVersionTest, "unit");
ZX_SUITE_LABELS(MapLocationTest, "unit");
ZX_SUITE_LABELS(ReferenceHooksTest, "unit");

using namespace zx;

namespace {

// Day 1 sits in bit 0, so {1, 2, 5} becomes 1 + 2 + 16 = 19 and an empty list becomes 0. Days
// start at 1: a 0 would shift by a negative count, which is undefined.
int daysMask(std::initializer_list<int> days)
{
    int mask = 0;
    for (int d : days)
        mask |= 1 << (d - 1);
    return mask;
}

// An initializer_list only refers to its numbers, so rows have to be written in place in the local
// array and not returned from a function.
struct TWeekdaysCase {
    std::initializer_list<int> days;
    const char* text;
};

// One row of a point with its operators (by field name) set.
class PointRow {
public:
    explicit PointRow(const std::map<QString, QString>& values)
    {
        // Both prefixes get a default field and seven day fields, such as operator1_employee and
        // operator1_6_employee. The operator2_ set exists so that asking for deputies finds fields
        // that are merely unfilled.
        for (const QString& prefix : {QStringLiteral("operator1_"), QStringLiteral("operator2_")}) {
            m_table.addField(prefix + QStringLiteral("employee"), TFieldType::String, 200);
            for (int day = 1; day <= 7; ++day)
                m_table.addField(prefix + QString::number(day) + QStringLiteral("_employee"), TFieldType::String, 200);
        }
        m_table.addField(QStringLiteral("shedule_time"), TFieldType::String, 20);
        for (int day = 1; day <= 7; ++day)
            m_table.addField(QStringLiteral("shedule_time_") + QString::number(day), TFieldType::String, 20);
        // The fields have to be declared before the dataset is opened, and the values go in
        // between append and post, which leaves one finished current row for the text functions.
        m_table.open();
        m_table.append();
        for (const auto& [name, text] : values)
            m_table.fieldByName(name)->setAsString(text);
        m_table.post();
    }
    // The reference points into this object, so the PointRow must outlive its use.
    TDataSet& table() { return m_table; }

private:
    TDataSet m_table;
};

} // namespace

// Two neighbouring days stay a comma list and three become a range, so {1, 2, 3, 5} gives one
// range and a single day. The leading space and the brackets belong to the result, ready to follow
// a name; an empty mask gives neither.
TEST(WeekdaysTextTest, RunsOfThreeOrMoreDaysAreWrittenFirstToLast)
{
    const TWeekdaysCase cases[] = {
        {{1, 2, 3, 4, 5}, " (Пн - Пт)"},
        {{1, 2}, " (Пн, Вт)"},
        {{1, 2, 3, 5}, " (Пн - Ср, Пт)"},
        {{6, 7}, " (Сб, Вс)"},
        {{1, 3, 4, 5, 7}, " (Пн, Ср - Пт, Вс)"},
        {{1, 2, 3, 4, 5, 6, 7}, " (Пн - Вс)"},
        {{4}, " (Чт)"},
        {{1, 2, 3, 5, 6, 7}, " (Пн - Ср, Пт - Вс)"},
        {{}, ""},
    };
    for (const TWeekdaysCase& c : cases)
        EXPECT_EQ(WeekdaysText(daysMask(c.days)), QString::fromUtf8(c.text)) << c.text;
}

TEST(PointOperatorsTextTest, OperatorsAreListedWithTheDaysTheyServe)
{
    struct TCase {
        std::map<QString, QString> values;
        const char* text;
    };
    const TCase cases[] = {
        // Nobody named.
        {{}, ""},
        // The operator of every day alone.
        {{{"operator1_employee", "Иванов"}}, "Иванов"},
        // A weekend operator takes those days off the default one.
        {{{"operator1_employee", "A"}, {"operator1_6_employee", "B"}, {"operator1_7_employee", "B"}},
         "A (Пн - Пт), B (Сб, Вс)"},
        // No default, only Monday.
        {{{"operator1_1_employee", "B"}}, "B (Пн)"},
        // Every weekday someone else: the default's days are gone, so is he.
        {{{"operator1_employee", "A"},
          {"operator1_1_employee", "B"},
          {"operator1_2_employee", "B"},
          {"operator1_3_employee", "B"},
          {"operator1_4_employee", "B"},
          {"operator1_5_employee", "B"},
          {"operator1_6_employee", "B"},
          {"operator1_7_employee", "B"}},
         "B (Пн - Вс)"},
        // The default named again on a weekday changes nothing.
        {{{"operator1_employee", "A"}, {"operator1_3_employee", "A"}}, "A"},
        // Names that differ only in case are one operator, shown as first met.
        {{{"operator1_employee", "Петров"}, {"operator1_2_employee", "ПЕТРОВ"}, {"operator1_6_employee", "Сидоров"}},
         "Петров (Пн - Пт, Вс), Сидоров (Сб)"},
        {{{"operator1_1_employee", "Сидоров"}, {"operator1_2_employee", "Петров"}, {"operator1_3_employee", "сидоров"}},
         "Сидоров (Пн, Ср), Петров (Вт)"},
    };
    for (const TCase& c : cases) {
        // A new row for each case keeps the names of one case from showing up in the next.
        PointRow row(c.values);
        EXPECT_EQ(getPointOperatorsText(row.table(), QStringLiteral("operator1_")), QString::fromUtf8(c.text))
            << c.text;
        // The deputies are other fields.
        EXPECT_EQ(getPointOperatorsText(row.table(), QStringLiteral("operator2_")), QString()) << c.text;
    }
}

TEST(PointOperatorsTextTest, ServiceTimesFollowTheSameRules)
{
    // Saturday and Sunday have a time of their own, so the default 10:00 keeps days 1 to 5, a run
    // long enough for a range, while the two weekend days are listed with a comma.
    PointRow row({{"shedule_time", "10:00"}, {"shedule_time_6", "12:00"}, {"shedule_time_7", "12:00"}});
    EXPECT_EQ(getPointSheduleTimesText(row.table()), QStringLiteral("10:00 (Пн - Пт), 12:00 (Сб, Вс)"));
    // Without day times the default covers the whole week and is written without any days.
    PointRow one(std::map<QString, QString>{{"shedule_time", "09:30"}});
    EXPECT_EQ(getPointSheduleTimesText(one.table()), QStringLiteral("09:30"));
}

TEST(BcHardwareVersionTest, OnlyTheExactTextCounts)
{
    EXPECT_TRUE(isBcHardwareVersion3(QStringLiteral("3.0")));
    // Trimming the text or comparing it as a number would let "3.00" or " 3.0" through; both must
    // fail. The quotes in the message make stray spaces visible.
    for (const char* other : {"3.00", " 3.0", "3.0 ", "", "3", "2.0"})
        EXPECT_FALSE(isBcHardwareVersion3(QString::fromUtf8(other))) << '"' << other << '"';
}

TEST(MapLocationTest, TheAddressPutsLongitudeFirstAndReadsCommasAsPoints)
{
    // Latitude is the first argument, yet it comes second in both ll and pt. The blanks around it
    // are dropped and its decimal comma becomes a point, so the one comma left in a pair, encoded
    // as %2C, separates the numbers.
    const QUrl url = MapLocationUrl(QStringLiteral(" 55,7558 "), QStringLiteral("37.6173"));
    ASSERT_FALSE(url.isEmpty());
    EXPECT_EQ(url.scheme(), "https");
    EXPECT_EQ(url.query(QUrl::FullyEncoded), "ll=37.6173%2C55.7558&z=15&l=map&pt=37.6173%2C55.7558");
    // A leading minus or plus is accepted as part of a number.
    EXPECT_FALSE(MapLocationUrl(QStringLiteral("-33.86"), QStringLiteral("+151.2")).isEmpty());
}

TEST(MapLocationTest, AnythingButTwoNumbersOpensNothing)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", "37.6"}, {"55.7", ""}, {"  ", "37.6"}, {"1&x=2", "37.6"}, {"55.7", "37.6#top"},
        {"55.7.1", "37.6"}, {"55.7", "javascript:1"}, {"5 5", "37"}, {".", "37"},
    };
    std::vector<QUrl> opened;
    // The lambda holds a reference to the local vector, so the hook has to be cleared before the
    // vector goes out of scope.
    setMapOpener([&](const QUrl& url) { opened.push_back(url); });
    for (const auto& [lat, lon] : cases) {
        EXPECT_TRUE(MapLocationUrl(QString::fromUtf8(lat), QString::fromUtf8(lon)).isEmpty()) << lat << " " << lon;
        openMapLocation(QString::fromUtf8(lat), QString::fromUtf8(lon));
    }
    EXPECT_TRUE(opened.empty());
    // A good pair after the refused ones proves that the opener was in place, so the empty list
    // above comes from the refusals.
    openMapLocation(QStringLiteral("55.75"), QStringLiteral("37.61"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].query(QUrl::FullyEncoded), "ll=37.61%2C55.75&z=15&l=map&pt=37.61%2C55.75");
    setMapOpener(nullptr);
}

TEST(ReferenceHooksTest, AWindowOfALaterSubsystemIsAvailableOnlyOnceGiven)
{
    PointRow row(std::map<QString, QString>{});
    EXPECT_FALSE(TAvailability::dialogAvailable(QLatin1String(kAddressDialog)));
    // With no dialog set the call must raise an Error carrying the common tip; returning quietly
    // would run into FAIL.
    try {
        editAddress(row.table(), QStringLiteral("address"), QStringLiteral("Адрес"));
        FAIL() << "no address dialog yet";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), TAvailability::notImplementedTip());
    }
    QString seen;
    // The lambda ignores the dataset, which has no address field here, and records only the field
    // name and caption passed through.
    setAddressDialog([&](TDataSet&, const QString& field, const QString& caption) { seen = field + '|' + caption; });
    EXPECT_TRUE(TAvailability::dialogAvailable(QLatin1String(kAddressDialog)));
    editAddress(row.table(), QStringLiteral("address"), QStringLiteral("Адрес"));
    EXPECT_EQ(seen, QStringLiteral("address|Адрес"));
    // Clearing the hook makes the dialog unavailable again, so availability follows the hook's
    // present state and is not remembered.
    setAddressDialog(nullptr);
    EXPECT_FALSE(TAvailability::dialogAvailable(QLatin1String(kAddressDialog)));
}
