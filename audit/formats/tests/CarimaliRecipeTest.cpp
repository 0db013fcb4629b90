#include "audit/formats/CarimaliRecipe.h"

#include <gtest/gtest.h>

using namespace zx;

namespace {

const TCarimaliField& carimaliField(int type, const char* caption)
{
    for (const TCarimaliField& f : CarimaliFields(type))
        if (f.caption == QString::fromUtf8(caption))
            return f;
    ADD_FAILURE() << caption;
    return CarimaliFields(0).front();
}

} // namespace

TEST(CarimaliRecipe, RowsPerTypeSitInsideTheirIngredient)
{
    EXPECT_EQ(CarimaliFields(0).size(), 8u);
    EXPECT_EQ(CarimaliFields(2).size(), 10u);
    EXPECT_EQ(CarimaliFields(4).size(), 3u);
    EXPECT_TRUE(CarimaliFields(5).empty());
    EXPECT_TRUE(CarimaliFields(1).empty());
    for (int type : {0, 2, 4})
        for (const TCarimaliField& f : CarimaliFields(type)) {
            EXPECT_GE(f.offset, 2) << f.caption.toStdString();
            EXPECT_LE(f.offset + f.size, 22) << f.caption.toStdString();
        }
    EXPECT_EQ(carimaliField(2, "Вр. задержк. FB").maximum, 255);
    EXPECT_EQ(carimaliField(0, "Имп. добавл. воды ").minimum, -400);
}

TEST(CarimaliRecipe, NumbersAreLittleEndianAndTheWaterPulsesSigned)
{
    QByteArray r(71, '\0');
    r[4] = 2;
    const int b = CarimaliIngredientBase(1);
    r[b + 1] = 0;
    r[b + 9] = char(0xE8), r[b + 10] = 0x03;            // 1000
    r[b + 13] = char(0x70), r[b + 14] = char(0xFE);     // -400
    EXPECT_EQ(CarimaliFieldValue(r, 1, carimaliField(0, "Импульсы дозы воды")), 1000);
    EXPECT_EQ(CarimaliFieldValue(r, 1, carimaliField(0, "Имп. добавл. воды ")), -400);
    // The same bytes as an instant's mixer delay are not signed.
    EXPECT_EQ(CarimaliFieldValue(r, 1, carimaliField(2, "Mixer start delay time")), 0xFE70);

    const QByteArray out =
        CarimaliWriteIngredient(r, 0, 0, {{&carimaliField(0, "Имп. добавл. воды "), -400}}, 2, true);
    EXPECT_EQ(out.mid(5 + 13, 2), QByteArray("\x70\xFE", 2));
    EXPECT_EQ(CarimaliFieldValue(out, 0, carimaliField(0, "Имп. добавл. воды ")), -400);
}

TEST(CarimaliRecipe, WritingSetsTheHeaderAndKeepsOtherIngredients)
{
    QByteArray r(71, '\0');
    for (int n = 0; n < 71; ++n)
        r[n] = char(n + 1);
    r[4] = 3;
    // No drink: byte 0 is 57; three ingredients down to one keeps 2 and 3.
    QByteArray out = CarimaliWriteIngredient(r, 0, 4, {{&carimaliField(4, "Таймер подачи воды"), 300}}, 1, false);
    EXPECT_EQ(out[0], 57);
    EXPECT_EQ(out[4], 1);
    EXPECT_EQ(out[6], 4);
    EXPECT_EQ(out.mid(5 + 7, 2), QByteArray("\x2C\x01", 2));
    EXPECT_EQ(out.mid(1, 3), r.mid(1, 3));
    EXPECT_EQ(out.mid(27), r.mid(27));
    EXPECT_EQ(CarimaliIngredientCount(out), 1);
    // A drink chosen: 0.
    out = CarimaliWriteIngredient(out, 0, 4, {}, 1, true);
    EXPECT_EQ(out[0], 0);
    // One-byte fields take the low byte.
    out = CarimaliWriteIngredient(out, 2, 2, {{&carimaliField(2, "Вр. задержк. FB"), 0x1FF}}, 3, true);
    EXPECT_EQ(quint8(out[49 + 17]), 0xFF);
    EXPECT_EQ(out[49 + 18], r[49 + 18]);
}

TEST(CarimaliRecipe, AShortRecipeReadsZerosAndIsExtendedWhenWritten)
{
    const QByteArray forty(40, '\x01');
    EXPECT_EQ(CarimaliIngredientCount(forty), 1);
    EXPECT_EQ(CarimaliIngredientType(forty, 1), 1);
    EXPECT_EQ(CarimaliIngredientType(forty, 2), 0);
    EXPECT_EQ(CarimaliFieldValue(forty, 1, carimaliField(0, "Расш. резерв. кофе")), 0); // byte 46
    EXPECT_EQ(CarimaliIngredientCount(QByteArray()), 1);
    EXPECT_EQ(CarimaliIngredientType(QByteArray(), 0), 0);
    const QByteArray out = CarimaliWriteIngredient(forty, 0, 0, {}, 1, true);
    ASSERT_EQ(out.size(), kCarimaliRecipeSize);
    EXPECT_EQ(out.mid(5, 1), QByteArray(1, '\x01'));
    EXPECT_EQ(out.mid(7, 33), forty.mid(7, 33));
    EXPECT_EQ(out.mid(40), QByteArray(31, '\0'));
    // A longer recipe keeps its tail.
    EXPECT_EQ(CarimaliWriteIngredient(QByteArray(90, '\x07'), 0, 5, {}, 1, true).size(), 90);
    // Counts out of range read as the nearest.
    QByteArray r(71, '\0');
    r[4] = 9;
    EXPECT_EQ(CarimaliIngredientCount(r), 3);
}
