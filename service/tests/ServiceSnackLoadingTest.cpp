// The snack cell's loading by batches, the amounts the page's loading actions
// fill in, the expiry dates and the rounding of rests, as plain values.

#include "core/data/JTable.h"
#include "core/data/Field.h"
#include "core/text/Error.h"
#include "core/text/Prompt.h"
#include "service/ServiceCardSetup.h"
#include "service/ServiceCarryOver.h"
#include "service/ServiceConsumableQuantities.h"
#include "service/ServiceQuerySource.h"
#include "service/ServiceSnackActions.h"
#include "service/ServiceSnackLoading.h"
#include "testsupport/SuiteLabels.h"

#include <QDate>
#include <QDateTime>

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

// Checks the snack cell functions first as pure calls with literal inputs, then the page's actions
// against in-memory tables. The pure part covers batch text in both directions, capacity
// arithmetic, expiry dates, settings, rounding and unit conversions. The second part checks a
// consumables line by the error message it raises, then runs actions by menu and item caption on a
// SnackPage, whose fake server and settings reader record what was asked. An action changes the
// sales table in place, so a test adds lines, runs the action and reads the cells back by line id.
ZX_SUITE_LABELS(ServiceSnackLoading, "unit");

using namespace zx;

namespace {

// The stored text is one record per batch: quantity, tab, date as ddMMyyyy or nothing, then CR.
// The tab stays even when the date is missing.
const QString kTab = QStringLiteral("\t");
const QString kCr = QStringLiteral("\r");

// The quantity is the sum over the batches (5 + 7 = 12), while the text keeps them apart. An
// undated batch must come back with an invalid QDate, not with some default day.
TEST(ServiceSnackLoading, TwoBatchesRoundTripThroughTheStoredText)
{
    const std::vector<TSnackBatch> rows{{5, QDate()}, {7, QDate(2026, 12, 31)}};
    const TSnackLoading out = writeSnackBatchText(rows);
    EXPECT_EQ(out.quantity, 12);
    EXPECT_EQ(out.text.toString(), QStringLiteral("5") + kTab + kCr + QStringLiteral("7") + kTab
                                       + QStringLiteral("31122026") + kCr);
    const std::vector<TSnackBatch> back = readSnackBatchText(out.text.toString());
    // Stops the test here if the count is wrong, because the indexing below would read past the
    // vector.
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].quantity, 5);
    EXPECT_FALSE(back[0].keepingTime.isValid());
    EXPECT_EQ(back[1].quantity, 7);
    EXPECT_EQ(back[1].keepingTime, QDate(2026, 12, 31));
}

// Text is produced only when it says more than the quantity does: a single undated batch of 4
// gives quantity 4 and null text, but the same batch with a date needs its line. Rows are filtered
// before summing, so 0, 3 and -2 give 3 and not 1, and a single dated row is left.
TEST(ServiceSnackLoading, WhatTheDialogWritesBack)
{
    struct Case {
        const char* what;
        std::vector<TSnackBatch> rows;
        int quantity;
        bool hasText;
        QString text;
    };
    const std::vector<Case> cases{
        {"one undated batch is the quantity alone", {{4, QDate()}}, 4, false, {}},
        {"one dated batch keeps its line", {{4, QDate(2026, 5, 1)}}, 4, true, QStringLiteral("4\t01052026\r")},
        {"rows of 0 or less are dropped", {{0, QDate()}, {3, QDate(2026, 1, 2)}, {-2, QDate()}}, 3, true,
         QStringLiteral("3\t02012026\r")},
        {"no row above 0 gives no text", {{0, QDate()}, {0, QDate(2026, 1, 2)}}, 0, false, {}},
        {"no rows at all", {}, 0, false, {}},
        {"undated batches in order", {{2, QDate()}, {1, QDate()}}, 3, true, QStringLiteral("2\t\r1\t\r")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TSnackLoading out = writeSnackBatchText(c.rows);
        EXPECT_EQ(out.quantity, c.quantity);
        // The absence of batches is a null value and not an empty string, so null itself is
        // compared before the text is.
        EXPECT_EQ(!out.text.isNull(), c.hasText);
        if (c.hasText)
            EXPECT_EQ(out.text.toString(), c.text);
    }
}

// With no stored text the dialog gets one undated row holding the loaded quantity, here 9. With
// stored text the batches win and the loaded quantity is ignored: 5 + 7 stays 12 although 9 was
// passed.
TEST(ServiceSnackLoading, TheDialogStartsFromTheTextOrFromWhatIsLoaded)
{
    const std::vector<TSnackBatch> none = snackDialogRows(QString(), 9);
    ASSERT_EQ(none.size(), 1u);
    EXPECT_EQ(none[0].quantity, 9);
    EXPECT_FALSE(none[0].keepingTime.isValid());
    const std::vector<TSnackBatch> stored = snackDialogRows(QStringLiteral("5\t\r7\t31122026\r"), 9);
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0].quantity + stored[1].quantity, 12);
}

// Each text breaks one part of the record: no tab, a quantity that is not a number, a date of
// seven digits, day 32, a letter within the date, a character after it, a quantity too large for
// int, day and month 00, and an empty quantity. The reader throws on them instead of skipping the
// record, so a damaged text cannot silently lose a batch.
TEST(ServiceSnackLoading, AnUnreadableTextIsAConversionError)
{
    for (const char* text : {"5\r", "x\t\r", "5\t3112202\r", "5\t32122026\r", "5\t3a122026\r", "5\t31122026x\r",
                             "99999999999\t\r", "5\t00002026\r", "\t\r"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(readSnackBatchText(QString::fromLatin1(text)), ConvertError);
    }
    // Line feeds of a memo and a missing last CR are read as well.
    const std::vector<TSnackBatch> crlf = readSnackBatchText(QStringLiteral("5\t\r\n7\t01022027"));
    ASSERT_EQ(crlf.size(), 2u);
    EXPECT_EQ(crlf[1].keepingTime, QDate(2027, 2, 1));
}

// The free room is the volume less the rest less the other quantity, with the rest taken as at
// least 0 and the result as at least 0. So 10 - 3 - 2 gives 5, a rest of -4 gives 10 and not 14,
// and 10 - 3 - 9 gives 0 and not -2. Loading and posting share the rule; only the meaning of the
// third argument changes.
TEST(ServiceSnackLoading, LoadingAndPostingFillUpToTheCapacity)
{
    struct Case {
        int volume, begin, other, load, post;
    };
    const std::vector<Case> cases{
        {10, 3, 2, 5, 5},   // what stays and what is posted (or loaded) take their room
        {10, -4, 0, 10, 10}, // a short rest counts as none
        {10, 12, 0, 0, 0},   // already over the capacity
        {0, 0, 0, 0, 0},     // a drink line has no capacity
        {10, 3, 9, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.volume << "/" << c.begin << "/" << c.other);
        EXPECT_EQ(snackLoadToCapacity(c.volume, c.begin, c.other), c.load);
        EXPECT_EQ(snackPostToCapacity(c.volume, c.begin, c.other), c.post);
    }
}

// Keeping days and shift are added to the calendar day: 10 March plus 30 + 2 days is 11 April. The
// time of day must not count, so 23:59 with 1 - 1 days stays on 10 March, and a negative shift is
// allowed.
TEST(ServiceSnackLoading, ExpiryDateCountsWholeDaysFromTheDocumentsDay)
{
    const QDateTime docDt(QDate(2026, 3, 10), QTime(14, 0));
    EXPECT_EQ(snackKeepingDate(docDt, 30, 2), QDate(2026, 4, 11));
    EXPECT_EQ(snackKeepingDate(docDt, 0, 0), QDate(2026, 3, 10));
    EXPECT_EQ(snackKeepingDate(QDateTime(QDate(2026, 3, 10), QTime(23, 59)), 1, -1), QDate(2026, 3, 10));
}

// Answers single-value queries with a preset value and records their SQL. A table query counts as
// a test failure, since one item's keeping time is expected to need just one value.
class KeepingServer : public TServiceQuerySource {
public:
    TJValue keeping;
    QStringList asked;
    void selectTables(const std::vector<TQuery>&) override { ADD_FAILURE() << "no table expected"; }
    TJValue selectValue(const QString& sql) override
    {
        asked << sql;
        return keeping;
    }
    QVariant currencyRate(qint64, const QDateTime&) override { return {}; }
    int docVmServiceTableId() override { return 1; }
};

// Item 0 means no item, so the result is null and no query is sent. For item 7 the query is sent,
// but a null answer still gives a null date; only with 30 days from the server and the shift of 2
// is there a date.
TEST(ServiceSnackLoading, KeepingTimeAsksTheItemOnlyForAnItem)
{
    KeepingServer server;
    const TJValue docDt = TJValue::fromDateTime(QDateTime(QDate(2026, 3, 10), QTime(14, 0)));
    EXPECT_TRUE(getKeepingTime(server, 0, 2, docDt).isNull());
    EXPECT_TRUE(server.asked.isEmpty());
    EXPECT_TRUE(getKeepingTime(server, 7, 2, docDt).isNull());
    // value(0) gives an empty string when nothing was asked, so a missing query shows up as a
    // failed comparison and not as an out-of-range access.
    EXPECT_EQ(server.asked.value(0), QStringLiteral("select keeping_time from tbNomenclature where id = 7"));
    server.keeping = TJValue(qint64(30));
    EXPECT_EQ(getKeepingTime(server, 7, 2, docDt).toDateTime().date(), QDate(2026, 4, 11));
}

// The first text is the automatic dating switch and the second the shift in days. Empty texts mean
// off and 0, and the shift is read even when the switch is empty. A shift that is not a number
// throws instead of falling back to 0.
TEST(ServiceSnackLoading, KeepingSettings)
{
    EXPECT_TRUE(snackKeepingSettings(QStringLiteral("1"), QStringLiteral("3")).automatic);
    EXPECT_EQ(snackKeepingSettings(QStringLiteral("1"), QStringLiteral("3")).shift, 3);
    EXPECT_FALSE(snackKeepingSettings(QStringLiteral("0"), QString()).automatic);
    EXPECT_EQ(snackKeepingSettings(QString(), QString()).shift, 0);
    EXPECT_EQ(snackKeepingSettings(QString(), QStringLiteral("-2")).shift, -2);
    EXPECT_THROW(snackKeepingSettings(QString(), QStringLiteral("два")), ConvertError);
}

// Ties go to the even fifth digit: 0.000025 becomes 0.00002, 0.000035 becomes 0.00004. Such values
// have no exact binary form, so the tie has to be judged on the decimal value; plain rounding of
// the scaled double could tip either way.
TEST(ServiceSnackLoading, RestsRoundToFivePlacesWithDecimalHalvesToEven)
{
    struct Case {
        double value, rounded;
    };
    const std::vector<Case> cases{
        {0.000025, 0.00002}, {0.000035, 0.00004}, {1.000015, 1.00002}, {2.000005, 2.0},
        {-0.000025, -0.00002}, {0.123456, 0.12346}, {0.123454, 0.12345}, {1100.0, 1100.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_DOUBLE_EQ(serviceRoundRest(c.value), c.rounded);
    }
}

// Arguments are quantity, price, coefficient, whether the unit is grams, and piece weight in kg.
// In grams, 1000 g is 1 kg, or 2 pieces of 0.5 kg, and 2 x 200 / 1 = 400. Otherwise the weight is
// not used: 3 x 50 / 0.5 = 300. The new end quantity adds the loaded amount in the recipe's unit:
// 100 + 2 x 1 x 0.5 x 1000 = 1100 in grams, or 1 + 0.5 + 3 x 2 = 7.5 in pieces.
TEST(ServiceSnackLoading, ConsumablesUnitConversions)
{
    // 1000 g at 200 per piece of 0.5 kg.
    EXPECT_DOUBLE_EQ(serviceFillerPostingAmount(1000, 200, 1, true, 0.5).toDouble(), 400.0);
    // A piece not in grams: quantity x price per unit of the coefficient.
    EXPECT_DOUBLE_EQ(serviceFillerPostingAmount(3, 50, 0.5, false, 0).toDouble(), 300.0);
    // A zero divisor (piece weight in grams mode, or coefficient) gives null, meaning no amount
    // can be stated. A zero quantity gives null as well, not an amount of 0.
    EXPECT_TRUE(serviceFillerPostingAmount(1000, 200, 1, true, 0).isNull());
    EXPECT_TRUE(serviceFillerPostingAmount(1000, 200, 0, true, 0.5).isNull());
    EXPECT_TRUE(serviceFillerPostingAmount(0, 200, 1, false, 0).isNull());
    // Two pieces of 0.5 kg into 100 g.
    EXPECT_DOUBLE_EQ(serviceFillerNewEndQuantity(100, 0, 2, 1, true, 0.5), 1100.0);
    // A pack of two pieces loaded into a piece recipe.
    EXPECT_DOUBLE_EQ(serviceFillerNewEndQuantity(1, 0.5, 3, 2, false, 0.5), 7.5);
}

// The name must begin with the prefix, in either letter case, and go on with a number from 1. So
// container_no and container_0 are refused, as is bev_container_1, where the prefix is not at the
// start.
TEST(ServiceSnackLoading, ContainerFieldsAreTheNumberedOnes)
{
    for (const char* name : {"container_1", "Container_17", "container_9"})
        EXPECT_TRUE(serviceIsContainerField(QLatin1String(name))) << name;
    for (const char* name : {"container_no", "container_0", "container_", "bev_container_1", "containerType"})
        EXPECT_FALSE(serviceIsContainerField(QLatin1String(name))) << name;
}

} // namespace

// ---- The consumables line's checks before it is saved, and the page's
// actions over memory lines.

namespace {

// Leaves one appended row that is not posted, so the check sees a line still being edited. Fields
// not named in the values keep what append gave them.
void ConsumableLine(TJTable& t, const std::vector<std::pair<const char*, TJValue>>& values)
{
    t.addField(QStringLiteral("id"), TFieldType::Largeint);
    for (const char* f : {"container_no", "old_posting_okei_id", "new_posting_okei_id", "in_okei_id"})
        t.addField(QLatin1String(f), TFieldType::Largeint);
    for (const char* f : {"old_posting_quantity", "old_posting_price", "new_posting_quantity", "new_posting_price",
                          "in_quantity"})
        t.addField(QLatin1String(f), TFieldType::Float);
    t.open();
    t.append();
    // A valid container by default, so that cases about units get past the range check. A case
    // that names container_no overwrites it in the loop below.
    t.fieldByName(QStringLiteral("container_no"))->setAsInteger(1);
    for (const auto& [name, value] : values)
        t.fieldByName(QLatin1String(name))->setValue(value);
}

// Turns the outcome into a string: the error's message, or a null string if the line passes. Qt
// compares null and empty strings as equal, so a case with an empty error expects a pass.
QString ConsumableCheck(const std::vector<std::pair<const char*, TJValue>>& values)
{
    TJTable line;
    ConsumableLine(line, values);
    try {
        TServiceCardSetup::checkConsumableLine(line);
    } catch (const Error& e) {
        return e.message();
    }
    return QString();
}

// A unit is needed once a quantity has a price above 0, even 0.01, or once something is loaded; a
// price of 0 needs none. When several rules are broken the first one decides: container range
// before units, new material before loading.
TEST(ServiceSnackLoading, AConsumablesLineNeedsItsContainerAndTheUnitsOfWhatIsPricedOrLoaded)
{
    const QString range = QStringLiteral("Номер контейнера должен находиться в интервале от 1 до 17.");
    const QString oldUnit = QStringLiteral("Не указана единица измерения для цены оприходования материала.");
    const QString newUnit = QStringLiteral("Не указана единица измерения для цены оприходования нового материала.");
    const QString inUnit = QStringLiteral("Не указана единица измерения загруженного материала.");
    struct Case {
        const char* what;
        std::vector<std::pair<const char*, TJValue>> values;
        QString error;
    };
    const std::vector<Case> cases{
        {"container 0", {{"container_no", TJValue(qint64(0))}}, range},
        {"container 1", {{"container_no", TJValue(qint64(1))}}, {}},
        {"container 17", {{"container_no", TJValue(qint64(17))}}, {}},
        {"container 18", {{"container_no", TJValue(qint64(18))}}, range},
        {"no container", {{"container_no", TJValue()}}, range},
        {"posting at 0 needs no unit", {{"old_posting_quantity", TJValue(5.0)}, {"old_posting_price", TJValue(0.0)}}, {}},
        {"posting at 0.01 does", {{"old_posting_quantity", TJValue(5.0)}, {"old_posting_price", TJValue(0.01)}}, oldUnit},
        {"with its unit", {{"old_posting_quantity", TJValue(5.0)}, {"old_posting_price", TJValue(0.01)},
                           {"old_posting_okei_id", TJValue(qint64(1))}}, {}},
        {"new material", {{"new_posting_quantity", TJValue(1.0)}, {"new_posting_price", TJValue(3.0)}}, newUnit},
        {"a loading", {{"in_quantity", TJValue(2.0)}}, inUnit},
        {"the container first", {{"container_no", TJValue(qint64(18))}, {"in_quantity", TJValue(2.0)}}, range},
        {"old before new before loading", {{"in_quantity", TJValue(2.0)}, {"new_posting_quantity", TJValue(1.0)},
                                           {"new_posting_price", TJValue(3.0)}}, newUnit},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ConsumableCheck(c.values), c.error);
    }
}

// Serves keeping times from a map of product id to days, where a product missing from the map has
// none. It handles both the table query and the single-value query, and records the SQL of both in
// one list.
class SnackActionsServer : public TServiceQuerySource {
public:
    std::map<qint64, qint64> keeping;
    QStringList asked;
    void selectTables(const std::vector<TQuery>& queries) override
    {
        // The SQL is recorded but not evaluated: every map entry is returned whatever the where
        // clause says. Tests that care about the filter therefore compare the query text itself.
        for (const TQuery& q : queries) {
            asked << q.sql;
            TJTable& t = *q.into;
            // The target table belongs to the caller and may be open with other fields, so it is
            // closed and emptied before the new fields are defined.
            t.close();
            t.clearFields();
            t.addField(QStringLiteral("id"), TFieldType::Largeint);
            t.addField(QStringLiteral("keeping_time"), TFieldType::Largeint);
            t.open();
            for (const auto& [id, days] : keeping) {
                t.append();
                t.fieldByName(QStringLiteral("id"))->setAsInteger(id);
                t.fieldByName(QStringLiteral("keeping_time"))->setAsInteger(days);
                t.post();
            }
        }
    }
    TJValue selectValue(const QString& sql) override
    {
        asked << sql;
        // Takes the id from the last word of the SQL, so it relies on the query ending in "id = 7"
        // or the like.
        const qint64 id = sql.section(QLatin1Char(' '), -1).toLongLong();
        const auto it = keeping.find(id);
        return it == keeping.end() ? TJValue() : TJValue(it->second);
    }
    QVariant currencyRate(qint64, const QDateTime&) override { return {}; }
    int docVmServiceTableId() override { return 1; }
};

// A service card in memory: one header row with the document date and a sales table that tests
// fill through line(). Members are initialised in declaration order, so the server and tables that
// data refers to must stay declared above it.
class SnackPage {
public:
    SnackActionsServer server;
    TJTable header, sales;
    TServiceCardData data{header, &sales, nullptr, server, nullptr, {}};
    // Automatic dating on and a shift of 2 days, unless a test replaces the list before it runs
    // the action.
    QStringList settings{QStringLiteral("1"), QStringLiteral("2")};
    int settingsRequests = 0;
    // A request for one number is answered with the shift alone, any other with the whole list.
    // Calls are counted so a test can tell one read per run from one read per line. The lambda
    // captures this and so stays tied to the page that created it.
    TServiceSettingsReader reader = [this](const std::vector<int>& numbers) {
        ++settingsRequests;
        return numbers.size() == 1 ? QStringList{settings.value(1)} : settings;
    };

    SnackPage()
    {
        header.addField(QStringLiteral("id"), TFieldType::Largeint);
        header.addField(QStringLiteral("docDt"), TFieldType::DateTime);
        header.open();
        // The header row is left unposted; actions read the document date from this current row.
        header.append();
        header.fieldByName(QStringLiteral("docDt"))
            ->setValue(TJValue::fromDateTime(QDateTime(QDate(2026, 3, 10), QTime(14, 0))));
        sales.addField(QStringLiteral("id"), TFieldType::Largeint);
        for (const char* f : {"isSnack", "new_nomenclature_id", "snack_volume", "snack_new_begin_quantity",
                              "snack_new_posting_quantity", "snack_in_quantity"})
            sales.addField(QLatin1String(f), TFieldType::Largeint);
        sales.addField(QStringLiteral("snack_in_keepingTimes"), TFieldType::String, 2000);
        sales.addField(QStringLiteral("new_keepingTime"), TFieldType::DateTime);
        sales.open();
    }
    // Adds and posts one sales line. Omitted loaded and keepingTime values are stored as null,
    // which differs from 0 and from a date in the checks.
    void line(qint64 id, qint64 product, TJValue volume, qint64 begin, qint64 posted, TJValue loaded = {},
              TJValue keepingTime = {})
    {
        sales.append();
        sales.fieldByName(QStringLiteral("id"))->setAsInteger(id);
        sales.fieldByName(QStringLiteral("new_nomenclature_id"))->setAsInteger(product);
        sales.fieldByName(QStringLiteral("snack_volume"))->setValue(volume);
        sales.fieldByName(QStringLiteral("snack_new_begin_quantity"))->setAsInteger(begin);
        sales.fieldByName(QStringLiteral("snack_new_posting_quantity"))->setAsInteger(posted);
        sales.fieldByName(QStringLiteral("snack_in_quantity"))->setValue(loaded);
        // Each line starts with a batch text, so a test can see whether an action cleared it or
        // left it alone.
        sales.fieldByName(QStringLiteral("snack_in_keepingTimes"))->setValue(TJValue(QStringLiteral("1\t\r")));
        sales.fieldByName(QStringLiteral("new_keepingTime"))->setValue(keepingTime);
        sales.post();
    }
    // Moves the table's cursor to the line it reads. Anything that checks the cursor position must
    // do so before calling this.
    TJValue at(qint64 id, const char* field)
    {
        EXPECT_TRUE(sales.locate(QStringLiteral("id"), TJValue(id)));
        return sales.fieldByName(QLatin1String(field))->value();
    }
};

TJValue Day(int y, int m, int d)
{
    return TJValue::fromDateTime(QDateTime(QDate(y, m, d), QTime(0, 0)));
}

TEST(ServiceSnackLoading, LoadingSnacksFillsEveryCellAndDatesOnlyTheEmptyOnes)
{
    SnackPage page;
    page.server.keeping[7] = 30;
    page.line(1, 7, TJValue(qint64(10)), 3, 2);
    page.line(2, 7, TJValue(qint64(10)), -4, 0, {}, Day(2026, 5, 1));
    page.line(3, 7, TJValue(qint64(10)), 12, 0);
    page.line(4, 8, TJValue(), 0, 0); // a drink line
    page.sales.locate(QStringLiteral("id"), TJValue(qint64(3)));
    TServiceSnackActions::run(page.data, QStringLiteral("Настройка"), QStringLiteral("Загрузить снеки"), page.reader);
    // The settings are read once for the whole run, not once for each line.
    EXPECT_EQ(page.settingsRequests, 1);
    EXPECT_EQ(page.at(1, "snack_in_quantity").toInt(), 5);
    EXPECT_EQ(page.at(2, "snack_in_quantity").toInt(), 10);
    EXPECT_EQ(page.at(3, "snack_in_quantity").toInt(), 0);
    EXPECT_EQ(page.at(4, "snack_in_quantity").toInt(), 0);
    for (qint64 id : {1, 2, 3, 4})
        EXPECT_TRUE(page.at(id, "snack_in_keepingTimes").isNull()) << id;
    EXPECT_EQ(page.at(1, "new_keepingTime").toDateTime().date(), QDate(2026, 4, 11));
    EXPECT_EQ(page.at(2, "new_keepingTime").toDateTime().date(), QDate(2026, 5, 1));
    EXPECT_TRUE(page.at(3, "new_keepingTime").isNull()); // nothing loaded
    EXPECT_TRUE(page.at(4, "new_keepingTime").isNull()); // a product not kept
}

// The posted quantity becomes 10 - 3 - 2 = 5, the 2 being what is already loaded. Posting does not
// change the loading, so its batch text must survive. The menu caption is in lower case here, so
// it has to match regardless of case.
TEST(ServiceSnackLoading, PostingSnacksTakesTheFreeRoomAndKeepsTheSplit)
{
    SnackPage page;
    page.settings = QStringList{QStringLiteral("0"), QString()};
    page.line(1, 7, TJValue(qint64(10)), 3, 0, TJValue(qint64(2)));
    page.sales.locate(QStringLiteral("id"), TJValue(qint64(1)));
    TServiceSnackActions::run(page.data, QStringLiteral("настройка"), QStringLiteral("Оприходовать снеки"), page.reader);
    EXPECT_EQ(page.at(1, "snack_new_posting_quantity").toInt(), 5);
    EXPECT_FALSE(page.at(1, "snack_in_keepingTimes").isNull());
    // With 1021 off nothing is dated and nothing asked.
    EXPECT_TRUE(page.at(1, "new_keepingTime").isNull());
    EXPECT_TRUE(page.server.asked.isEmpty());
    // Controls left disabled would freeze the grid bound to this table, so the action must enable
    // them again when it ends.
    EXPECT_FALSE(page.sales.controlsDisabled());
}

TEST(ServiceSnackLoading, ABrokenSettingLeavesTheLinesControlsAndPosition)
{
    SnackPage page;
    page.settings = QStringList{QStringLiteral("1"), QStringLiteral("x")};
    page.line(1, 7, TJValue(qint64(10)), 0, 0);
    page.line(2, 7, TJValue(qint64(10)), 0, 0);
    page.sales.locate(QStringLiteral("id"), TJValue(qint64(2)));
    EXPECT_THROW(TServiceSnackActions::run(page.data, QStringLiteral("Настройка"), QStringLiteral("Загрузить снеки"),
                                           page.reader),
                 ConvertError);
    EXPECT_FALSE(page.sales.controlsDisabled());
    // Read straight from the current row and before at(), which would move the cursor and hide a
    // lost position.
    EXPECT_EQ(page.sales.fieldByName(QStringLiteral("id"))->asInteger(), 2);
    EXPECT_TRUE(page.at(1, "snack_in_quantity").isNull());
}

TEST(ServiceSnackLoading, ExpiryDatesAreSetOverForWhatIsLoadedOrPosted)
{
    SnackPage page;
    page.settings = QStringList{QStringLiteral("0"), QStringLiteral("2")};
    page.server.keeping[7] = 30;
    page.line(1, 7, TJValue(qint64(10)), 0, 0, TJValue(qint64(3)), Day(2026, 5, 1));
    page.line(2, 7, TJValue(qint64(10)), 0, 1);
    page.line(3, 7, TJValue(qint64(10)), 0, 0, {}, Day(2026, 5, 1)); // nothing loaded nor posted
    page.line(4, 9, TJValue(qint64(10)), 0, 0, TJValue(qint64(1)), Day(2026, 5, 1)); // not kept
    TServiceSnackActions::run(page.data, QStringLiteral("Настройка"), QStringLiteral("Установить сроки годности"),
                              page.reader);
    ASSERT_EQ(page.server.asked.size(), 1);
    EXPECT_EQ(page.server.asked[0], QStringLiteral("select id, keeping_time from tbNomenclature where id in (7, 7, 9) "
                                                   "and keeping_time is not null"));
    EXPECT_EQ(page.at(1, "new_keepingTime").toDateTime().date(), QDate(2026, 4, 11));
    EXPECT_EQ(page.at(2, "new_keepingTime").toDateTime().date(), QDate(2026, 4, 11));
    EXPECT_EQ(page.at(3, "new_keepingTime").toDateTime().date(), QDate(2026, 5, 1));
    EXPECT_EQ(page.at(4, "new_keepingTime").toDateTime().date(), QDate(2026, 5, 1));

    // No qualifying line: nothing is asked.
    SnackPage empty;
    // Loaded is null and posted is 0, so the id list would be empty; "in ()" is not valid SQL,
    // which is why no query may be sent.
    empty.line(1, 7, TJValue(qint64(10)), 0, 0);
    TServiceSnackActions::run(empty.data, QStringLiteral("Настройка"), QStringLiteral("Установить сроки годности"),
                              empty.reader);
    EXPECT_TRUE(empty.server.asked.isEmpty());
}

// Each run asks one question and uses up one scripted answer: the first is cancelled and leaves
// the 3 loaded, the second clears the loading, the third clears the posting.
TEST(ServiceSnackLoading, ClearingAsksFirstAndEmptiesTheColumn)
{
    SnackPage page;
    page.line(1, 7, TJValue(qint64(10)), 0, 4, TJValue(qint64(3)));
    // Declared before the scope that refers to it, so it is destroyed after the scope.
    TScriptedPrompt prompt{idCancel, idOk, idOk};
    TPromptServiceScope scope(&prompt);
    TServiceSnackActions::run(page.data, QStringLiteral("Настройка"), QStringLiteral("Обнулить загрузку снеков"),
                              page.reader);
    EXPECT_EQ(page.at(1, "snack_in_quantity").toInt(), 3);
    TServiceSnackActions::run(page.data, QStringLiteral("Настройка"), QStringLiteral("Обнулить загрузку снеков"),
                              page.reader);
    // Clearing means null and not 0, and the batch text goes with the quantity it splits. The
    // posted 4 is a separate column and stays until its own action runs.
    EXPECT_TRUE(page.at(1, "snack_in_quantity").isNull());
    EXPECT_TRUE(page.at(1, "snack_in_keepingTimes").isNull());
    EXPECT_EQ(page.at(1, "snack_new_posting_quantity").toInt(), 4);
    TServiceSnackActions::run(page.data, QStringLiteral("Настройка"), QStringLiteral("Обнулить оприходование снеков"),
                              page.reader);
    EXPECT_TRUE(page.at(1, "snack_new_posting_quantity").isNull());
    // Three runs, three questions: the cancelled one counts too, so the posting question is at
    // index 2.
    ASSERT_EQ(prompt.questions().size(), 3);
    EXPECT_EQ(prompt.questions()[0].text, QStringLiteral("Загрузка снеков будет обнулена."));
    EXPECT_EQ(prompt.questions()[2].text, QStringLiteral("Оприходование снеков будет обнулено."));
}

} // namespace
