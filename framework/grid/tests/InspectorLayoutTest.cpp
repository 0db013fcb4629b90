/*
 * Checks how an inspector's layout is turned into suffix and text pairs and read back. Each test
 * starts from the same five-row model; save() gives the pairs in a fixed order, and load() asks a
 * reader function for each suffix and writes the results into a model that already has its rows.
 * Heights and hidden rows are tied to row positions and collapsed categories to captions, so the
 * model being loaded must have the same rows as the one saved.
 */
#include "framework/grid/InspectorLayoutCodec.h"

#include <QMap>

#include <gtest/gtest.h>

using namespace zx;

namespace {

// A card inspector: two categories with their rows.
InspectorLayoutModel designedInspector()
{
    InspectorLayoutModel m;
    // Heights are stored as ratios to this value, so with 20 a height of 50 is written as 2.5.
    m.defaultRowHeight = 20;
    m.addRow(QStringLiteral("Основное"), true);
    m.addRow(QStringLiteral("Номер"));
    m.addRow(QStringLiteral("Дата"));
    m.addRow(QStringLiteral("Доп. сведения"), true);
    m.addRow(QStringLiteral("Примечание"));
    return m;
}

// The map is sorted by key and loses the order of writing, so the test of that order goes through
// the saved values directly.
QMap<QString, QString> stored(const InspectorLayoutModel& m)
{
    QMap<QString, QString> out;
    for (const TLayoutValue& v : InspectorLayoutCodec::save(m))
        out.insert(v.suffix, v.text);
    return out;
}

// The map is captured by copy, since most callers pass a temporary. A suffix that is not in it
// reads as a null string, which stands for a value that was not stored.
std::function<QString(const QString&)> inspectorReader(const QMap<QString, QString>& values)
{
    return [values](const QString& suffix) { return values.value(suffix); };
}

TEST(InspectorLayoutCodec, WritesTheLayout)
{
    InspectorLayoutModel m = designedInspector();
    m.autoBandCount = true;
    m.dividerPos = 170;
    m.bandWidth = 320;
    m.rows[3].expanded = false;
    m.rows[4].height = 50;
    m.rows[2].visible = false;
    m.rows[4].visible = false;
    m.rows[1].expanded = false; // not a category: not written

    const TLayoutValues values = InspectorLayoutCodec::save(m);
    QStringList order;
    for (const TLayoutValue& v : values)
        order << v.suffix;
    EXPECT_EQ(order.join(u','),
              QStringLiteral("_AutoBandCount,_DividerPos,_BandWidth,_CollapsedRows,_RowsHeight,_InvisibleRows"));
    const QMap<QString, QString> v = stored(m);
    EXPECT_EQ(v.value("_AutoBandCount"), QStringLiteral("True"));
    EXPECT_EQ(v.value("_DividerPos"), QStringLiteral("170"));
    EXPECT_EQ(v.value("_BandWidth"), QStringLiteral("320"));
    // Each collapsed caption is preceded by its length, here 4 + 1 + 8 = 13 characters, so that
    // blanks inside the caption do not end it.
    EXPECT_EQ(v.value("_CollapsedRows"), QStringLiteral("13 Доп. сведения "));
    EXPECT_EQ(v.value("_RowsHeight"), QStringLiteral("1 1 1 1 2.5 "));
    EXPECT_EQ(v.value("_InvisibleRows"), QStringLiteral("2 4 "));

    InspectorLayoutModel restored = designedInspector();
    InspectorLayoutCodec::load(restored, inspectorReader(v));
    // Saving the restored model must give the same texts, which compares all the stored values at
    // once.
    EXPECT_EQ(stored(restored), v);
    EXPECT_TRUE(restored.autoBandCount);
    EXPECT_EQ(restored.rows[4].height, 50);
    EXPECT_TRUE(restored.rows[1].expanded);
}

TEST(InspectorLayoutCodec, ReadsDefaultsAndEitherDecimalSeparator)
{
    InspectorLayoutModel m = designedInspector();
    m.rows[0].expanded = false;
    m.autoBandCount = true;
    // With a default of 20 the ratios give 30, 15 and 20. Row 3 has no ratio and takes the default
    // height, and the suffixes that are missing put their settings back to defaults.
    InspectorLayoutCodec::load(m, inspectorReader({{"_RowsHeight", "1,5 0.75 1 "}}));
    EXPECT_FALSE(m.autoBandCount);
    EXPECT_EQ(m.bandWidth, 300);
    EXPECT_EQ(m.dividerPos, 150);
    EXPECT_TRUE(m.rows[0].expanded); // everything expands before collapsing
    EXPECT_EQ(m.rows[0].height, 30);
    EXPECT_EQ(m.rows[1].height, 15);
    EXPECT_EQ(m.rows[2].height, 20);
    EXPECT_EQ(m.rows[3].height, 20);
}

TEST(InspectorLayoutCodec, CollapsedCaptionsMatchExactlyAndMayHoldBlanks)
{
    InspectorLayoutModel m = designedInspector();
    m.rows[3].caption = QStringLiteral(" Доп.  сведения ");
    // The length 16 counts the leading and trailing blanks of the caption, so of the two blanks
    // after the number one is the separator and the other belongs to the caption.
    InspectorLayoutCodec::load(m, inspectorReader({{"_CollapsedRows", "16  Доп.  сведения  8 основное "}}));
    EXPECT_FALSE(m.rows[3].expanded);
    EXPECT_TRUE(m.rows[0].expanded); // case matters
}

TEST(InspectorLayoutCodec, MalformedValuesStopWhereTheyGoWrong)
{
    InspectorLayoutModel m = designedInspector();
    // The 2 before the x still applies and gives 40, while the 3 after it does not. Row 1 is
    // hidden but the 4 behind the z has no effect, and a caption length of 99 runs past the end of
    // the text, so nothing is collapsed.
    InspectorLayoutCodec::load(m, inspectorReader({{"_DividerPos", "wide"},
                                          {"_RowsHeight", "2 x 3"},
                                          {"_InvisibleRows", "1 99 -1 z 4"},
                                          {"_CollapsedRows", "99 Основное "}}));
    EXPECT_EQ(m.dividerPos, 150);
    EXPECT_EQ(m.rows[0].height, 40);
    EXPECT_EQ(m.rows[1].height, 20);
    EXPECT_EQ(m.rows[2].height, 20);
    EXPECT_FALSE(m.rows[1].visible);
    EXPECT_TRUE(m.rows[4].visible);
    EXPECT_TRUE(m.rows[0].expanded);

    // A ratio no row could have, such as 1e300, is not applied.
    InspectorLayoutModel huge = designedInspector();
    InspectorLayoutCodec::load(huge, inspectorReader({{"_RowsHeight", "1e300 2"}}));
    EXPECT_EQ(huge.rows[0].height, 20);
    // The 2 that follows would have made this 40, so reading stopped at the impossible ratio.
    EXPECT_EQ(huge.rows[1].height, 20);
}

// Ratios are heights divided by the default height, so with zero there is nothing to divide by.
// The check accepts both a missing pair and an empty text, since both read as an empty string
// here.
TEST(InspectorLayoutCodec, NoDefaultRowHeightWritesNoRatios)
{
    InspectorLayoutModel m = designedInspector();
    m.defaultRowHeight = 0;
    EXPECT_EQ(stored(m).value("_RowsHeight"), QString());
}

} // namespace
