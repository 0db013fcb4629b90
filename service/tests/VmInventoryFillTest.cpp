// The stock correction's fill over a seeded register, without a server: the
// rests by batch, the machines' stock per cell, their placement and the
// receipts are given as the queries would return them.
//   ТА-1 stands at point 7 (subdivision 3, firm 1):
//     cell 5: 5 by the books from batch 20-100, received 8 within 90 days;
//     container 3, grams: 1.5 kg of a 0.5 kg pack, received 4 packs;
//     cell 6: 10, received 4 lately and 3 long ago: 3 left unexplained;
//     cell 8: 2, received only long ago.
//   ТА-2 was removed: its books still name point 7.

#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/data/JTable.h"
#include "service/VmInventoryFill.h"
#include "testsupport/SuiteLabels.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

ZX_SUITE_LABELS(VmInventoryFill, "unit");

using namespace zx;

namespace {

using TViRow = std::vector<TJValue>;

// A dataset with the columns given as "name:kind" (i integer, s text,
// f number, d date) and the rows in that order.
void ViTable(TDataSet& t, const QStringList& columns, const std::vector<TViRow>& rows)
{
    for (const QString& column : columns) {
        const QString kind = column.section(u':', 1);
        const QString name = column.section(u':', 0, 0);
        t.addField(name,
                   kind == QLatin1String("s")   ? TFieldType::String
                   : kind == QLatin1String("f") ? TFieldType::Float
                   : kind == QLatin1String("d") ? TFieldType::Date
                                                : TFieldType::Largeint,
                   kind == QLatin1String("s") ? 100 : 0);
    }
    t.open();
    for (const TViRow& row : rows) {
        t.append();
        for (int i = 0; i < int(row.size()); ++i)
            if (!row[size_t(i)].isNull())
                t.field(i)->setValue(row[size_t(i)]);
        t.post();
    }
}

const QStringList kViReceiptColumns{
    "vm_id:i",           "productType_id:i", "cell_container:i", "nomenclature_id:i", "nomenclature:s",
    "parent_nomenclature_id:i", "parent_nomenclature:s", "keepingTime:d", "base_okei_id:i", "base_okei:s",
    "posting_docJourn_id:s", "postingDocType:s", "postingDocNo:s", "primecost:f", "quantity_in:f", "base_weight:f"};

TViRow ViReceipt(int vm, int type, int cell, int nomenclature, const char* batch, double quantity, double weight = 0.2)
{
    return {TJValue(vm),          TJValue(type),      TJValue(cell),       TJValue(nomenclature),
            TJValue(QStringLiteral("Товар %1").arg(nomenclature)),       TJValue(),
            TJValue(),            TJValue(),          TJValue(1),          TJValue(QStringLiteral("шт")),
            TJValue(QString::fromLatin1(batch)),      TJValue(QStringLiteral("Загрузка")),
            TJValue(QStringLiteral("З-%1").arg(QString::fromLatin1(batch))), TJValue(30.0),
            TJValue(quantity),    TJValue(weight)};
}

struct TViFixture {
    TDataSet rests, gram, stock, placing, recent, older1, older2;
    QStringList olderAsked;

    TViFixture()
    {
        ViTable(rests,
                {"vm_id:i", "vm:s", "point_id:i", "point:s", "subdivision_id:i", "firm_id:i", "productType_id:i",
                 "cell_container:i", "nomenclature_id:i", "parent_nomenclature_id:i", "okei_id:i", "keepingTime:d",
                 "primecost:f", "posting_docJourn_id:s", "rest:f", "base_weight:f"},
                {
                    {TJValue(1), TJValue(QStringLiteral("ТА-1")), TJValue(7), TJValue(QStringLiteral("Вокзал")), TJValue(3), TJValue(1), TJValue(1),
                     TJValue(5), TJValue(14), TJValue(0), TJValue(1), TJValue(), TJValue(30.0), TJValue(QStringLiteral("20-100")),
                     TJValue(5.0), TJValue(0.2)},
                    {TJValue(1), TJValue(QStringLiteral("ТА-1")), TJValue(7), TJValue(QStringLiteral("Вокзал")), TJValue(3), TJValue(1), TJValue(2),
                     TJValue(3), TJValue(40), TJValue(), TJValue(1), TJValue(), TJValue(30.0), TJValue(QStringLiteral("20-101")),
                     TJValue(3.0), TJValue(0.5)},
                    {TJValue(2), TJValue(QStringLiteral("ТА-2")), TJValue(7), TJValue(QStringLiteral("Вокзал")), TJValue(3), TJValue(1), TJValue(1),
                     TJValue(1), TJValue(14), TJValue(), TJValue(1), TJValue(), TJValue(30.0), TJValue(QStringLiteral("20-200")),
                     TJValue(2.0), TJValue(0.2)},
                });
        ViTable(gram, {"vm_id:i", "container_no:i"}, {{TJValue(1), TJValue(3)}, {TJValue(2), TJValue(9)}});
        ViTable(stock, {"vm_id:i", "vm:s", "productType_id:i", "productType:s", "cell_container:i", "quantity:f",
                        "weight:f"},
                {
                    {TJValue(1), TJValue(QStringLiteral("ТА-1")), TJValue(1), TJValue(QStringLiteral("Снеки")), TJValue(5), TJValue(5.0), TJValue(1.0)},
                    {TJValue(1), TJValue(QStringLiteral("ТА-1")), TJValue(2), TJValue(QStringLiteral("Ингредиенты")), TJValue(3), TJValue(3.0),
                     TJValue(1.5)},
                    {TJValue(1), TJValue(QStringLiteral("ТА-1")), TJValue(1), TJValue(QStringLiteral("Снеки")), TJValue(6), TJValue(10.0), TJValue(2.0)},
                    {TJValue(1), TJValue(QStringLiteral("ТА-1")), TJValue(1), TJValue(QStringLiteral("Снеки")), TJValue(8), TJValue(2.0), TJValue(0.4)},
                    {TJValue(2), TJValue(QStringLiteral("ТА-2")), TJValue(1), TJValue(QStringLiteral("Снеки")), TJValue(1), TJValue(2.0), TJValue(0.4)},
                });
        ViTable(placing, {"vm_id:i", "point_id:i", "point:s", "subdivision_id:i", "subdivision:s", "firm_id:i", "firm:s"},
                {{TJValue(1), TJValue(7), TJValue(QStringLiteral("Вокзал")), TJValue(3), TJValue(QStringLiteral("Север")), TJValue(1), TJValue(QStringLiteral("ООО"))},
                 {TJValue(2), TJValue(), TJValue(), TJValue(), TJValue(), TJValue(), TJValue()}});
        ViTable(recent, kViReceiptColumns,
                {ViReceipt(1, 1, 5, 14, "20-100", 8), ViReceipt(1, 2, 3, 40, "20-101", 4, 0.5),
                 ViReceipt(1, 1, 6, 14, "20-102", 4), ViReceipt(2, 1, 1, 14, "20-200", 6)});
        ViTable(older1, kViReceiptColumns, {ViReceipt(1, 1, 6, 14, "20-050", 3), ViReceipt(1, 1, 8, 14, "20-051", 5)});
        ViTable(older2, kViReceiptColumns, {});
    }

    void run(TVmInventoryFill& fill)
    {
        fill.OlderReceiptsSQL = [](int vm) { return QStringLiteral("older of %1 ").arg(vm); };
        fill.LoadOlderReceipts = [this](const QString& sql) -> TDataSet& {
            olderAsked << sql;
            return sql.contains(QLatin1String("of 1")) ? older1 : older2;
        };
        fill.loadRests(rests, gram);
        fill.buildIndex();
        fill.spread(stock, placing, recent);
    }
};

// "vm cell batch point: reg/real" per line, in the lines' order.
QStringList ViLines(TDataSet& lines)
{
    QStringList out;
    for (int i = 0; i < lines.recordCount(); ++i) {
        const TBookmark rec = lines.recordAt(i);
        const auto text = [&](const char* name) {
            const TField* f = lines.fieldByName(QLatin1String(name));
            return f->isNullAt(rec) ? QStringLiteral("-") : f->valueAt(rec).toString();
        };
        out << text("vm_id") + u' ' + text("cell_container") + u' ' + text("posting_docJourn_id") + u' '
                   + text("point_id") + QStringLiteral(": ") + text("reg_quantity") + u'/' + text("real_quantity");
    }
    return out;
}

} // namespace

TEST(VmInventoryFill, RoundsToAMillionthWithHalvesToTheEvenNeighbour)
{
    const struct {
        double x;
        double expected;
    } cases[] = {
        {0.0000005, 0},         {0.0000015, 0.000002}, {0.0000035, 0.000004},
        {0.1234565, 0.123456},  {-0.1234565, -0.123456}, {3.0000005, 3.0},
        {2.9999996, 3.0},       {12.3456784, 12.345678},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(VmInventoryRoundTo6(c.x), c.expected, 1e-12) << c.x;
}

TEST(VmInventoryFill, TheStockIsSpreadOverTheNewestReceiptsBatchByBatch)
{
    TViFixture f;
    TVmInventoryFill fill;
    f.run(fill);
    EXPECT_EQ(ViLines(fill.lines), (QStringList{
                                       // one receipt of the last 90 days covers the cell
                                       "1 5 20-100 7: 5/5",
                                       // 1.5 kg of a 0.5 kg pack are 3 packs
                                       "1 3 20-101 7: 3/3",
                                       // the removed machine's booked line keeps no real quantity
                                       "2 1 20-200 7: 2/-",
                                       "1 6 20-102 7: -/4",
                                       "1 6 20-050 7: -/3",
                                       "1 8 20-051 7: -/2",
                                       // found at no point: its own line without point
                                       "2 1 20-200 -: -/2",
                                   }));
    fill.lines.first();
    ASSERT_TRUE(fill.lines.locate(QStringLiteral("cell_container"), TJValue(QStringLiteral("3"))));
    EXPECT_EQ(fill.lines.fieldByName(QStringLiteral("gram_receipt"))->asInteger(), 1);
    // ТА-1's older receipts were asked for once although two cells needed them;
    // ТА-2's recent receipt was enough.
    EXPECT_EQ(f.olderAsked, QStringList{QStringLiteral("older of 1")});
    EXPECT_EQ(fill.olderQueries(), 1);
}

TEST(VmInventoryFill, StockThatNoReceiptExplainsIsNamedInOneMessage)
{
    TViFixture f;
    TVmInventoryFill fill;
    f.run(fill);
    ASSERT_EQ(fill.unexplained().size(), 1u);
    EXPECT_EQ(fill.unexplained()[0].cell, QStringLiteral("6"));
    EXPECT_DOUBLE_EQ(fill.unexplained()[0].quantity, 3);
    const QString message = fill.unexplainedMessage();
    EXPECT_TRUE(message.contains(QStringLiteral("ТА-1, ячейка 6: 3"))) << message.toStdString();
    EXPECT_EQ(message.count(u'\n'), 1) << "one line per unexplained cell";

    TViFixture covered;
    covered.stock.first();
    covered.stock.moveBy(2);
    covered.stock.edit();
    covered.stock.fieldByName(QStringLiteral("quantity"))->setAsFloat(7);
    covered.stock.post();
    TVmInventoryFill all;
    covered.run(all);
    EXPECT_TRUE(all.unexplained().empty());
    EXPECT_TRUE(all.unexplainedMessage().isEmpty());
}

TEST(VmInventoryFill, AllocateTakesNoMoreThanTheReceiptAndNothingFromAnEmptyOne)
{
    TViFixture f;
    TVmInventoryFill fill;
    fill.loadRests(f.rests, f.gram);
    fill.buildIndex();
    const TVmInventoryPlacement at{TJValue(7), TJValue(QStringLiteral("Вокзал")), TJValue(3), TJValue(QStringLiteral("Север")), TJValue(1),
                                   TJValue(QStringLiteral("ООО"))};
    const TBookmark cell5 = f.recent.recordAt(0);
    const TBookmark stockRow = f.stock.recordAt(0);
    EXPECT_DOUBLE_EQ(fill.Allocate(f.recent, cell5, f.stock, stockRow, at, false, 2.5), 2.5);
    EXPECT_DOUBLE_EQ(fill.Allocate(f.recent, cell5, f.stock, stockRow, at, false, 20), 8);
    EXPECT_DOUBLE_EQ(fill.Allocate(f.recent, cell5, f.stock, stockRow, at, false, 0.0000004), 0)
        << "less than a millionth is nothing";
    // Both takes went onto the booked line of the batch, none appended.
    EXPECT_EQ(fill.lines.recordCount(), 3);
    EXPECT_EQ(ViLines(fill.lines).first(), QStringLiteral("1 5 20-100 7: 5/10.5"));
}
