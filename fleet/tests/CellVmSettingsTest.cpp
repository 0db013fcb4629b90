#include "core/text/Error.h"
#include "fleet/terminal/fmCellVmSettings.h"

#include <gtest/gtest.h>

using namespace zx;

namespace {

// The active cells by their numbers as the user sees them (1 to 220).
QList<int> cvNumbers(const TCellVmCells& cells)
{
    QList<int> numbers;
    for (int n = 0; n < kCellVmControllers; ++n)
        for (int i = 0; i < kCellVmCells; ++i)
            if (cells[size_t(n)][size_t(i)])
                numbers << n * kCellVmCells + i + 1;
    return numbers;
}

QList<int> cvRange(int from, int to)
{
    QList<int> numbers;
    for (int n = from; n <= to; ++n)
        numbers << n;
    return numbers;
}

TCellVmCells cvCells(const QList<int>& numbers)
{
    TCellVmCells cells{};
    for (int number : numbers)
        cells[size_t((number - 1) / kCellVmCells)][size_t((number - 1) % kCellVmCells)] = true;
    return cells;
}

} // namespace

// Each mask read into cells and written back from them for its count.
TEST(CellVmMask, ReadsAndWritesTheCellsOfEachController)
{
    const struct {
        const char* name;
        QString mask;
        int count;
        QList<int> cells;
        QString written; // what the same cells give back for the count
    } cases[] = {
        {"one controller, all cells", QStringLiteral("FFFF3F00"), 1, cvRange(1, 22), QStringLiteral("FFFF3F00")},
        {"two controllers, all cells", QStringLiteral("FFFF3FFEFF7F00"), 2, cvRange(1, 44),
         QStringLiteral("FFFF3FFEFF7F00")},
        {"the second controller's first cell only", QStringLiteral("00000002000000"), 2, {23},
         QStringLiteral("00000002000000")},
        {"an odd length reads with a leading 0", QStringLiteral("F"), 1, {1, 2, 3, 4}, QStringLiteral("0F000000")},
        {"lower case digits", QStringLiteral("ff"), 1, cvRange(1, 8), QStringLiteral("FF000000")},
        {"empty", QString(), 0, {}, QString()},
        {"count 0 writes nothing", QStringLiteral("FFFF3F00"), 0, cvRange(1, 22), QString()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const TCellVmCells cells = cellVmMaskCells(c.mask);
        EXPECT_EQ(cvNumbers(cells), c.cells);
        EXPECT_EQ(buildChannelMask(cells, c.count), c.written);
    }
}

// All 220 cells of ten controllers fill 250 bits: 32 bytes, the last two
// bits of the last byte and every controller's three spare bits clear.
TEST(CellVmMask, TenFullControllersMakeSixtyFourDigitsAndReadBack)
{
    const TCellVmCells all = cvCells(cvRange(1, 220));
    const QString mask = buildChannelMask(all, 10);
    ASSERT_EQ(mask.size(), 64);
    EXPECT_TRUE(mask.startsWith(QLatin1String("FFFF3FFEFF7F")));
    EXPECT_EQ(cvNumbers(cellVmMaskCells(mask)), cvRange(1, 220));
    // A count beyond ten writes ten.
    EXPECT_EQ(buildChannelMask(all, 12), mask);
    // A stored text longer than ten controllers' is read no further.
    EXPECT_EQ(cvNumbers(cellVmMaskCells(mask + QStringLiteral("FFFFFFFF"))), cvRange(1, 220));
    EXPECT_EQ(cvNumbers(cellVmMaskCells(mask + QStringLiteral("ZZ"))), cvRange(1, 220));
    // The spare bits a controller cannot hold are not cells.
    EXPECT_EQ(cvNumbers(cellVmMaskCells(QStringLiteral("0000C001"))), (QList<int>{}));
}

TEST(CellVmMask, ADigitPairThatIsNoNumberIsRefused)
{
    for (const char* mask : {"FG", "0x00", "+1", "F F0", "-1"}) {
        SCOPED_TRACE(mask);
        EXPECT_THROW(cellVmMaskCells(QString::fromLatin1(mask)), Error);
    }
}

TEST(CellVmFirmware, VersionsOfTheLockersFilesInVersionOrder)
{
    EXPECT_EQ(cellVmFirmwareVersions({QStringLiteral("10_0.1_10"), QStringLiteral("10_0.1_2"),
                                      QStringLiteral("10_0.1_0"), QStringLiteral("10_0.x_1"),
                                      QStringLiteral("10_0.1"), QStringLiteral("3_0.1_4"),
                                      QStringLiteral("10_0.2_0"), QStringLiteral("10_0.1_2_3")}),
              (QStringList{QStringLiteral("1.0"), QStringLiteral("1.2"), QStringLiteral("1.10"),
                           QStringLiteral("2.0")}));
    EXPECT_TRUE(cellVmFirmwareVersions({}).isEmpty());
}

TEST(CellVmFirmware, TheStoredChoiceAndItsItem)
{
    const struct {
        QVariant stored;
        QString item;
        QVariant back;
    } cases[] = {
        {QVariant(), QStringLiteral("Обновление отключено"), QVariant()},
        {QStringLiteral(""), QStringLiteral("Обновление отключено"), QVariant()},
        {QStringLiteral("0"), QStringLiteral("Последняя версия"), QStringLiteral("0")},
        {QStringLiteral("1.10"), QStringLiteral("1.10"), QStringLiteral("1.10")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(TfmCellVmSettings::showSwChoice(c.stored), c.item);
        const QVariant back = TfmCellVmSettings::storeSwChoice(c.item);
        EXPECT_EQ(back.isNull(), c.back.isNull()) << qPrintable(c.item);
        if (!c.back.isNull())
            EXPECT_EQ(back.toString(), c.back.toString());
    }
}

TEST(CellVmAudio, TheVersionIsBytesThreeToSixLeastSignificantFirst)
{
    EXPECT_EQ(cellVmAudioVersion(QByteArray("\x52\x49\x78\x56\x34\x12", 6)), 0x12345678);
    EXPECT_EQ(cellVmAudioVersion(QByteArray("\0\0\x01\0\0\0\xFF\xFF", 8)), 1);
    EXPECT_EQ(cellVmAudioVersion(QByteArray("\0\0\xFF\xFF\xFF\xFF", 6)), -1);
    // Too short to hold a version: nothing is read past its end.
    for (int size : {0, 1, 5})
        EXPECT_THROW(cellVmAudioVersion(QByteArray(size, '\x01')), Error) << size;
}
