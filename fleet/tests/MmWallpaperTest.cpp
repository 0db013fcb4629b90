// The wallpaper dialog's rules that need no server: the list's order, the
// numbers, the names it refuses, the pasted picture's free name, the
// listing it reads, and the progress window's per cent.

#include "core/text/Error.h"
#include "fleet/kit/fmFileProgress.h"
#include "fleet/settings/fmMmWallpaper.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>

using namespace zx;

namespace {

// The expected entries keep the order given here, so comparing the lists checks the order as well
// as the ticks.
QList<TWallpaperEntry> wpEntries(std::initializer_list<std::pair<const char*, bool>> items)
{
    QList<TWallpaperEntry> out;
    for (const auto& [name, checked] : items)
        out.append({QString::fromUtf8(name), checked});
    return out;
}

} // namespace

TEST(MmWallpaperList, TheProfilesNamesComeFirstInItsOrderAndTheRestAlphabetically)
{
    struct Case {
        const char* what;
        QStringList selection;
        QStringList listed;
        QList<TWallpaperEntry> expected;
    };
    // In the first case b.jpg and a.jpg keep the profile's order, ticked, and the rest sort as B2,
    // c, D; a sort by character code would put D.png before c.png. In the third case both profile
    // names match the one listed a.jpg, so a single row comes out, in the profile's first
    // spelling.
    const Case cases[] = {
        {"profile order, then the rest without regard to case",
         {"b.jpg", "a.jpg"},
         {"c.png", "a.jpg", "D.png", "b.jpg", "B2.png"},
         wpEntries({{"b.jpg", true}, {"a.jpg", true}, {"B2.png", false}, {"c.png", false}, {"D.png", false}})},
        {"names the server lost are dropped",
         {"gone.png", "a.jpg"},
         {"a.jpg"},
         wpEntries({{"a.jpg", true}})},
        {"a profile name matches its listed name whatever the case, once",
         {"A.JPG", "a.jpg"},
         {"a.jpg", "z.png"},
         wpEntries({{"A.JPG", true}, {"z.png", false}})},
        {"an empty folder", {"a.jpg"}, {}, {}},
        {"an empty profile", {}, {"b", "a"}, wpEntries({{"a", false}, {"b", false}})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(WallpaperListOrder(c.selection, c.listed), c.expected);
    }
}

TEST(MmWallpaperList, NumbersHaveAtLeastThreeDigits)
{
    // Three is the least width, not a fixed one: 1234 keeps all its digits.
    const std::pair<qint64, const char*> cases[] = {{1, "001"}, {42, "042"}, {999, "999"}, {1234, "1234"}};
    for (const auto& [number, text] : cases)
        EXPECT_EQ(WallpaperNumberText(number), QLatin1String(text)) << number;
}

TEST(MmWallpaperList, NamesThatWouldNotReachTheProfileIntactAreRefused)
{
    // Line breaks, a backslash, Japanese letters and an emoji are refused, while the Cyrillic
    // letters, the comma, the spaces and the № sign below pass.
    for (const QString& bad : {QStringLiteral("a\nb.png"), QStringLiteral("a\rb.png"), QStringLiteral("a\\b.png"),
                               QStringLiteral("日本.png"), QStringLiteral("smile \U0001F600.png"), QString()}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_THROW(CheckWallpaperLocalName(bad), Error);
    }
    for (const QString& good : {QStringLiteral("пляж.jpg"), QStringLiteral("a b, c.png"), QStringLiteral("№1.bmp")}) {
        SCOPED_TRACE(good.toStdString());
        EXPECT_NO_THROW(CheckWallpaperLocalName(good));
    }
}

TEST(MmWallpaperList, APastedPictureSkipsNamesLeftInTheTemporaryFolder)
{
    QTemporaryDir dir;
    EXPECT_EQ(WallpaperBitmapName(dir.path(), QStringLiteral("006")), QStringLiteral("006. image.bmp"));
    // The file is created empty, since only its name matters, and is closed when f goes out of
    // scope.
    const auto touch = [&](const char* name) {
        QFile f(dir.filePath(QLatin1String(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    };
    touch("006. image.bmp");
    EXPECT_EQ(WallpaperBitmapName(dir.path(), QStringLiteral("006")), QStringLiteral("006. image_1.bmp"));
    touch("006. image_1.bmp");
    // Suffixes 1 and 3 are taken and 2 is free, so the expected answer shows that the first gap is
    // used, not the number after the highest.
    touch("006. image_3.bmp");
    EXPECT_EQ(WallpaperBitmapName(dir.path(), QStringLiteral("006")), QStringLiteral("006. image_2.bmp"));
    // Another number's leftovers do not count.
    EXPECT_EQ(WallpaperBitmapName(dir.path(), QStringLiteral("007")), QStringLiteral("007. image.bmp"));
}

TEST(MmWallpaperList, TheListingGivesNamesAndSizesAndRefusesABrokenAnswer)
{
    // A size that is not a number ("x") or is negative ("-7") becomes 0 and the entry stays. The
    // entry without a name is left out, and so is the inner element nested in c.png.
    const std::map<QString, qint64> sizes = WallpaperListing(QStringLiteral(
        "<files><file name=\"001. a.png\" size=\"1200\"/><file name=\"b.mp4\" size=\"x\"/>"
        "<file size=\"5\"/><file name=\"c.png\" size=\"-7\"><inner name=\"deep\" size=\"1\"/></file></files>"));
    EXPECT_EQ(sizes, (std::map<QString, qint64>{{QStringLiteral("001. a.png"), 1200},
                                                 {QStringLiteral("b.mp4"), 0},
                                                 {QStringLiteral("c.png"), 0}}));
    EXPECT_TRUE(WallpaperListing(QStringLiteral("<files/>")).empty());
    // The second text starts with a readable file element and fails only at the closing tag, so
    // entries read before the error must not come back as a result.
    for (const QString& broken : {QStringLiteral("not xml"), QStringLiteral("<files><file name=\"a\"></files>")}) {
        SCOPED_TRACE(broken.toStdString());
        EXPECT_THROW(WallpaperListing(broken), Error);
    }
}

TEST(FileProgressPercent, StaysWithinZeroToHundredAndIsZeroWhileTheSizeIsUnknown)
{
    // Multiplying a count near this limit by 100 would overflow qint64, so the last two cases fail
    // for a plain done * 100 / expected.
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    struct Case {
        qint64 done;
        qint64 expected;
        int percent;
    };
    // The per cent is rounded down: 999 of 1000 is 99.9 and gives 99, 2 of 3 gives 66, so 100
    // appears only when done has reached expected. More than expected stays at 100, a negative
    // count gives 0, and so does an expected size of 0 or -1.
    const Case cases[] = {{0, 100, 0},   {50, 100, 50},   {999, 1000, 99},        {100, 100, 100},
                          {150, 100, 100}, {5, 0, 0},      {-1, 100, 0},           {1, 3, 33},
                          {2, 3, 66},    {5, -1, 0},      {kMax / 2, kMax, 50},   {kMax - 1, kMax, 99}};
    for (const Case& c : cases)
        EXPECT_EQ(TfmFileProgress::percentOf(c.done, c.expected), c.percent) << c.done << " of " << c.expected;
}
