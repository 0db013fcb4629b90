// Saving a discount: it needs a percent of at most 100 and is named after it.

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "core/text/Error.h"
#include "testsupport/SuiteLabels.h"
#include "trade/sales/SalesDirectoryInterfaces.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <optional>

ZX_SUITE_LABELS(ReductionCard, "unit");

using namespace zx;

TEST(ReductionCard, APercentUpTo100NamesTheDiscountAnythingElseIsRefused)
{
    struct Case {
        std::optional<double> percent;
        const char* error; // null: saved
    } const cases[] = {
        {100, nullptr}, {10, nullptr}, {0, nullptr}, {-5, nullptr}, // a negative percent raises the price
        {100.5, "Неверный процент скидки."}, {std::nullopt, "Укажите процент скидки."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.percent ? c.percent.value() : -1000);
        TJTable t;
        t.addField(QStringLiteral("id"), TFieldType::Integer);
        t.addField(QStringLiteral("name"), TFieldType::String, 100);
        t.addField(QStringLiteral("percent"), TFieldType::Float);
        t.open();
        t.append();
        if (c.percent)
            t.fieldByName(QStringLiteral("percent"))->setAsFloat(*c.percent);
        TFmTableArgs a{nullptr, &t};
        QString error;
        try {
            TSalesDirectoryInterfaces::fiReductionCardBeforePost(a);
        } catch (const Error& e) {
            error = e.message();
        }
        if (c.error) {
            EXPECT_EQ(error, QString::fromUtf8(c.error));
            EXPECT_TRUE(t.fieldByName(QStringLiteral("name"))->isNull());
        } else {
            EXPECT_TRUE(error.isEmpty()) << error.toStdString();
            EXPECT_EQ(t.fieldByName(QStringLiteral("name"))->asString(), QLocale().toString(*c.percent) + u'%');
        }
    }
}
