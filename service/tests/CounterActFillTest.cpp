// The counter act's small rules: the service kinds of the counter options,
// a point's tick from its machines', the contract prices per product.

#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "service/CounterActFill.h"
#include "service/fmDocCounterActPrice.h"
#include "testsupport/SuiteLabels.h"

#include <gtest/gtest.h>

#include <optional>

ZX_SUITE_LABELS(CounterActFill, "unit");

using namespace zx;

TEST(CounterActFill, ThePickListGivesTheServiceKindsAndTheirCondition)
{
    const struct {
        int item;
        const char* filter;
        const char* condition;
    } cases[] = {
        {0, "", ""},
        {1, "3", " and Main.vmServiceKind_id = 3 "},
        {2, "2", " and Main.vmServiceKind_id = 2 "},
        {3, "3,2,4", " and Main.vmServiceKind_id in (3,2,4) "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CounterActKindFilter(c.item), QLatin1String(c.filter)) << c.item;
        EXPECT_EQ(CounterActKindCondition(CounterActKindFilter(c.item)), QLatin1String(c.condition)) << c.item;
    }
    EXPECT_TRUE(CounterActSalesSQL(7, CounterActKindCondition(QStringLiteral("3,2,4")))
                    .contains(QLatin1String("and Main.isActual = 1  and Main.vmServiceKind_id in (3,2,4)")));
}

TEST(CounterActFill, APointIsTickedPartlyTickedOrClearByItsMachines)
{
    const struct {
        std::vector<int> machines;
        int point;
    } cases[] = {
        {{1, 0, 0}, 2}, {{1, 1, 1}, 1}, {{0, 0, 0}, 0}, {{1, 2}, 2}, {{2, 2}, 0}, {{}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CounterActParentChecked(c.machines), c.point) << c.machines.size();
}

namespace {

void CounterLines(TJTable& lines, const std::vector<std::pair<const char*, std::optional<double>>>& rows)
{
    lines.addField(QStringLiteral("id"), TFieldType::Integer);
    lines.addField(QStringLiteral("nomenclature"), TFieldType::String, 100);
    lines.addField(QStringLiteral("contractPrice"), TFieldType::Float);
    lines.open();
    int id = 0;
    for (const auto& [name, price] : rows) {
        lines.append();
        lines.fieldByName(QStringLiteral("id"))->setAsInteger(++id);
        lines.fieldByName(QStringLiteral("nomenclature"))->setAsString(QString::fromUtf8(name));
        if (price)
            lines.fieldByName(QStringLiteral("contractPrice"))->setAsFloat(*price);
        lines.post();
    }
}

QStringList CounterPrices(TDataSet& t, const char* nameField, const char* priceField)
{
    QStringList out;
    for (int i = 0; i < t.recordCount(); ++i) {
        const TBookmark rec = t.recordAt(i);
        const TField* price = t.fieldByName(QLatin1String(priceField));
        out << t.fieldByName(QLatin1String(nameField))->valueAt(rec).toString() + u'='
                   + (price->isNullAt(rec) ? QStringLiteral("-") : price->valueAt(rec).toString());
    }
    return out;
}

} // namespace

TEST(CounterActFill, ThePriceOfAProductIsItsFirstContractPriceAndApplyingWritesItToEveryLine)
{
    TJTable lines;
    CounterLines(lines, {{"Чипсы", std::nullopt}, {"Чипсы", 40}, {"Вафли", 55}, {"Чипсы", 45}, {"Вода", std::nullopt}});
    TfmDocCounterActPrice window(&lines);
    window.fillPrices();
    EXPECT_EQ(CounterPrices(window.tbPrice, "name", "price"), (QStringList{"Чипсы=40", "Вафли=55", "Вода=-"}));
    EXPECT_FALSE(window.modified);

    ASSERT_TRUE(window.tbPrice.locate(QStringLiteral("name"), TJValue(QStringLiteral("Чипсы"))));
    window.tbPrice.edit();
    window.tbPrice.fieldByName(QStringLiteral("price"))->setAsFloat(42);
    window.tbPrice.post();
    ASSERT_TRUE(window.tbPrice.locate(QStringLiteral("name"), TJValue(QStringLiteral("Вафли"))));
    window.tbPrice.edit();
    window.tbPrice.fieldByName(QStringLiteral("price"))->clear();
    window.tbPrice.post();
    lines.setRecNo(3);
    EXPECT_EQ(TfmDocCounterActPrice::applyPrices(window.tbPrice, lines), 4) << "the unchanged line is left alone";
    EXPECT_EQ(CounterPrices(lines, "nomenclature", "contractPrice"),
              (QStringList{"Чипсы=42", "Чипсы=42", "Вафли=-", "Чипсы=42", "Вода=-"}));
    EXPECT_EQ(lines.recNo(), 3) << "the lines keep their row";
}
