/*
 * Checks pasting pictures and copying text through the real application clipboard, turning a
 * bitmap into an icon with a transparent key colour, and the shared glyphs. The paste tests share
 * a fixture that starts with a known picture and file name, so each failing paste can be shown to
 * leave both outputs alone. The clipboard belongs to the whole process, so it is cleared after
 * these tests to keep content from reaching the next one.
 */
#include "core/gui/Clipboard.h"
#include "core/gui/dmCommon.h"

#include "core/text/Error.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QMimeData>
#include <QPixmap>
#include <QTemporaryDir>
#include <QUrl>

using namespace zx;

namespace {

QImage sampleImage(QColor colour)
{
    QImage image(8, 6, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Both output arguments start with recognisable values: picture equals before and fileName is
// "unchanged". A paste that returns false or throws must leave them so, which expectUntouched
// verifies.
class PastePicture : public ::testing::Test {
protected:
    QTemporaryDir tmp;
    const QImage before = sampleImage(Qt::green);
    QImage picture = before;
    QString fileName = QStringLiteral("unchanged");

    void TearDown() override { QGuiApplication::clipboard()->clear(); }

    // The clipboard takes ownership of mime, so the tests allocate it with new and never delete
    // it.
    static void put(QMimeData* mime) { QGuiApplication::clipboard()->setMimeData(mime); }

    // Writes a real file into the temporary directory, which is removed together with the fixture.
    // PNG is lossless, so the pixels can be compared exactly after loading.
    QString savePng(const QString& name, const QImage& image) const
    {
        const QString path = tmp.path() + QLatin1Char('/') + name;
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    void expectUntouched() const
    {
        EXPECT_EQ(picture, before);
        EXPECT_EQ(fileName, QStringLiteral("unchanged"));
    }
};

TEST_F(PastePicture, TextAloneGivesFalseAndLeavesThePicture)
{
    QGuiApplication::clipboard()->setText(QStringLiteral("просто текст"));
    EXPECT_FALSE(PastePictureFromClipboard(picture, fileName));
    expectUntouched();
}

TEST_F(PastePicture, EmptyClipboardGivesFalse)
{
    QGuiApplication::clipboard()->clear();
    EXPECT_FALSE(PastePictureFromClipboard(picture, fileName));
    expectUntouched();
}

TEST_F(PastePicture, AnImageIsTakenWithAnEmptyFileName)
{
    const QImage red = sampleImage(Qt::red);
    auto* mime = new QMimeData;
    mime->setImageData(red);
    // The image wins over a file list copied alongside it.
    mime->setUrls({QUrl::fromLocalFile(savePng(QStringLiteral("other.png"), sampleImage(Qt::blue)))});
    put(mime);

    EXPECT_TRUE(PastePictureFromClipboard(picture, fileName));
    // The image may come back in another pixel format, so it is converted before comparing;
    // otherwise equal pixels could still count as different. The red result also tells it apart
    // from the blue file.
    EXPECT_EQ(picture.convertToFormat(QImage::Format_RGB32), red);
    EXPECT_TRUE(fileName.isEmpty());
}

// The remote link stands first in the list on purpose: it has to be skipped, and the first local
// file taken, not the second one. The Cyrillic name also checks that the path survives the trip
// through a URL.
TEST_F(PastePicture, TheFirstCopiedFileIsLoadedAndNamed)
{
    const QImage blue = sampleImage(Qt::blue);
    const QString first = savePng(QStringLiteral("первый.png"), blue);
    const QString second = savePng(QStringLiteral("second.png"), sampleImage(Qt::red));
    auto* mime = new QMimeData;
    mime->setUrls({QUrl(QStringLiteral("https://example.invalid/remote.png")),
                   QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)});
    put(mime);

    EXPECT_TRUE(PastePictureFromClipboard(picture, fileName));
    EXPECT_EQ(fileName, first);
    EXPECT_EQ(picture.convertToFormat(QImage::Format_RGB32), blue);
}

TEST_F(PastePicture, RemoteLinksAloneAreNotAPicture)
{
    auto* mime = new QMimeData;
    mime->setUrls({QUrl(QStringLiteral("https://example.invalid/remote.png"))});
    put(mime);
    EXPECT_FALSE(PastePictureFromClipboard(picture, fileName));
    expectUntouched();
}

// Unlike a clipboard without any picture, which gives false, a local file that cannot be decoded
// raises Error.
TEST_F(PastePicture, AFileThatIsNoPictureRaisesAndLeavesThePicture)
{
    const QString path = tmp.path() + QStringLiteral("/notes.txt");
    {
        // The inner scope closes the file, so its content is on disk before the paste reads it.
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not an image");
    }
    auto* mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(path)});
    put(mime);

    EXPECT_THROW(PastePictureFromClipboard(picture, fileName), Error);
    expectUntouched();
}

// The tabs and the CR LF pair matter as much as the letters: they separate the cells and rows of
// copied tables.
TEST(ClipboardText, CyrillicTextComesBackUnchanged)
{
    const QString text = QStringLiteral("Наименование\tЦена\r\nКофе\t45,00");
    SetClipboardText(text);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), text);
    QGuiApplication::clipboard()->clear();
}

// ---- AssignBitmapToIcon ------------------------------------------------------------

TEST(BitmapToIcon, TheBottomLeftColourBecomesTransparent)
{
    // nearKey differs from the key by one step of red, so a comparison with any tolerance would
    // wrongly make it transparent.
    const QColor key(200, 0, 0), nearKey(201, 0, 0), other(0, 0, 255);
    QImage bitmap(4, 3, QImage::Format_RGB32);
    bitmap.fill(other);
    bitmap.setPixelColor(0, 2, key);      // bottom-left: the key
    bitmap.setPixelColor(2, 1, key);
    bitmap.setPixelColor(3, 0, nearKey);  // one step off stays opaque
    bitmap.setPixelColor(0, 0, Qt::green);

    QIcon icon;
    AssignBitmapToIcon(bitmap, icon);
    ASSERT_FALSE(icon.isNull());
    // Asking for the bitmap's own size avoids scaling, which would blend neighbouring pixels and
    // spoil the exact comparison.
    const QImage out = icon.pixmap(QSize(4, 3)).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(out.size(), QSize(4, 3));
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 4; ++x) {
            SCOPED_TRACE(testing::Message() << x << "," << y);
            const QColor c = out.pixelColor(x, y);
            const QColor in = bitmap.pixelColor(x, y);
            // The key sits at (0,2) and (2,1), so two of the twelve pixels must be transparent and
            // the other ten keep their colour at full opacity.
            if (in == key) {
                EXPECT_EQ(c.alpha(), 0);
            } else {
                EXPECT_EQ(c.alpha(), 255);
                EXPECT_EQ(c.rgb(), in.rgb());
            }
        }
    }
}

TEST(BitmapToIcon, AnEmptyBitmapGivesAnEmptyIcon)
{
    // The icon starts out filled, so the test proves that it is emptied and not merely left alone.
    QIcon icon(QPixmap::fromImage(QImage(2, 2, QImage::Format_RGB32)));
    AssignBitmapToIcon(QImage(), icon);
    EXPECT_TRUE(icon.isNull());
}

// ---- Shared glyphs -------------------------------------------------------------------

TEST(dmCommon, HoldsTwoDistinctSixteenPixelGlyphs)
{
    TdmCommon* dm = TdmCommon::instance();
    ASSERT_NE(dm, nullptr);
    EXPECT_EQ(TdmCommon::instance(), dm);
    ASSERT_EQ(dm->ImageList().size(), 2);

    QList<QImage> glyphs;
    for (const QIcon& icon : dm->ImageList()) {
        ASSERT_FALSE(icon.isNull());
        const QImage image = icon.pixmap(QSize(16, 16)).toImage().convertToFormat(QImage::Format_ARGB32);
        EXPECT_EQ(image.size(), QSize(16, 16));
        // Counts pixels with any opacity out of 16 x 16 = 256: zero would mean nothing was drawn,
        // 256 that no background shows through.
        int opaque = 0;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                opaque += image.pixelColor(x, y).alpha() > 0;
        EXPECT_GT(opaque, 0) << "the glyph is drawn";
        EXPECT_LT(opaque, 256) << "the glyph has a transparent background";
        glyphs.append(image);
    }
    EXPECT_NE(glyphs[TdmCommon::EllipsisGlyph], glyphs[TdmCommon::FolderGlyph]);
}

} // namespace
