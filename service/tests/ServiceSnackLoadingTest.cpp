// The snack cell's loading by batches, the amounts the page's loading actions
// fill in, the expiry dates and the rounding of rests, as plain values.

#include "core/data/JTable.h"
#include "core/text/Error.h"
#include "service/ServiceCarryOver.h"
#include "service/ServiceConsumableQuantities.h"
#include "service/ServiceQuerySource.h"
#include "service/ServiceSnackLoading.h"
#include "testsupport/SuiteLabels.h"

#include <QDate>
#include <QDateTime>

#include <gtest/gtest.h>

#include <vector>

ZX_SUITE_LABELS(ServiceSnackLoading, "unit");

using namespace zx;

namespace {

const QString kTab = QStringLiteral("\t");
const QString kCr = QStringLiteral("\r");

TEST(ServiceSnackLoading, TwoBatchesRoundTripThroughTheStoredText)
{
    const std::vector<TSnackBatch> rows{{5, QDate()}, {7, QDate(2026, 12, 31)}};
    const TSnackLoading out = writeSnackBatchText(rows);
    EXPECT_EQ(out.quantity, 12);
    EXPECT_EQ(out.text.toString(), QStringLiteral("5") + kTab + kCr + QStringLiteral("7") + kTab
                                       + QStringLiteral("31122026") + kCr);
    const std::vector<TSnackBatch> back = readSnackBatchText(out.text.toString());
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0].quantity, 5);
    EXPECT_FALSE(back[0].keepingTime.isValid());
    EXPECT_EQ(back[1].quantity, 7);
    EXPECT_EQ(back[1].keepingTime, QDate(2026, 12, 31));
}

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
        EXPECT_EQ(!out.text.isNull(), c.hasText);
        if (c.hasText)
            EXPECT_EQ(out.text.toString(), c.text);
    }
}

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

TEST(ServiceSnackLoading, ExpiryDateCountsWholeDaysFromTheDocumentsDay)
{
    const QDateTime docDt(QDate(2026, 3, 10), QTime(14, 0));
    EXPECT_EQ(snackKeepingDate(docDt, 30, 2), QDate(2026, 4, 11));
    EXPECT_EQ(snackKeepingDate(docDt, 0, 0), QDate(2026, 3, 10));
    EXPECT_EQ(snackKeepingDate(QDateTime(QDate(2026, 3, 10), QTime(23, 59)), 1, -1), QDate(2026, 3, 10));
}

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

TEST(ServiceSnackLoading, KeepingTimeAsksTheItemOnlyForAnItem)
{
    KeepingServer server;
    const TJValue docDt = TJValue::fromDateTime(QDateTime(QDate(2026, 3, 10), QTime(14, 0)));
    EXPECT_TRUE(getKeepingTime(server, 0, 2, docDt).isNull());
    EXPECT_TRUE(server.asked.isEmpty());
    EXPECT_TRUE(getKeepingTime(server, 7, 2, docDt).isNull());
    EXPECT_EQ(server.asked.value(0), QStringLiteral("select keeping_time from tbNomenclature where id = 7"));
    server.keeping = TJValue(qint64(30));
    EXPECT_EQ(getKeepingTime(server, 7, 2, docDt).toDateTime().date(), QDate(2026, 4, 11));
}

TEST(ServiceSnackLoading, KeepingSettings)
{
    EXPECT_TRUE(snackKeepingSettings(QStringLiteral("1"), QStringLiteral("3")).automatic);
    EXPECT_EQ(snackKeepingSettings(QStringLiteral("1"), QStringLiteral("3")).shift, 3);
    EXPECT_FALSE(snackKeepingSettings(QStringLiteral("0"), QString()).automatic);
    EXPECT_EQ(snackKeepingSettings(QString(), QString()).shift, 0);
    EXPECT_EQ(snackKeepingSettings(QString(), QStringLiteral("-2")).shift, -2);
    EXPECT_THROW(snackKeepingSettings(QString(), QStringLiteral("два")), ConvertError);
}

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

TEST(ServiceSnackLoading, ConsumablesUnitConversions)
{
    // 1000 g at 200 per piece of 0.5 kg.
    EXPECT_DOUBLE_EQ(serviceFillerPostingAmount(1000, 200, 1, true, 0.5).toDouble(), 400.0);
    // A piece not in grams: quantity x price per unit of the coefficient.
    EXPECT_DOUBLE_EQ(serviceFillerPostingAmount(3, 50, 0.5, false, 0).toDouble(), 300.0);
    EXPECT_TRUE(serviceFillerPostingAmount(1000, 200, 1, true, 0).isNull());
    EXPECT_TRUE(serviceFillerPostingAmount(1000, 200, 0, true, 0.5).isNull());
    EXPECT_TRUE(serviceFillerPostingAmount(0, 200, 1, false, 0).isNull());
    // Two pieces of 0.5 kg into 100 g.
    EXPECT_DOUBLE_EQ(serviceFillerNewEndQuantity(100, 0, 2, 1, true, 0.5), 1100.0);
    // A pack of two pieces loaded into a piece recipe.
    EXPECT_DOUBLE_EQ(serviceFillerNewEndQuantity(1, 0.5, 3, 2, false, 0.5), 7.5);
}

TEST(ServiceSnackLoading, ContainerFieldsAreTheNumberedOnes)
{
    for (const char* name : {"container_1", "Container_17", "container_9"})
        EXPECT_TRUE(serviceIsContainerField(QLatin1String(name))) << name;
    for (const char* name : {"container_no", "container_0", "container_", "bev_container_1", "containerType"})
        EXPECT_FALSE(serviceIsContainerField(QLatin1String(name))) << name;
}

} // namespace
