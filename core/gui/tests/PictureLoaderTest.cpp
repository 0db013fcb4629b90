/*
 * Checks that pictures survive the trip between bytes, files and TPicture. A small generated image
 * is encoded by Qt, or a fixed GIF is taken, then loaded, and the tests compare the format, size
 * or pixels found. Loads into a TPicture that are meant to fail run on one that already holds an
 * image, so leftovers would show.
 */
#include "core/gui/PictureLoader.h"

#include <QBuffer>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace zx;

namespace {

// Unequal sides expose swapped dimensions, and the odd pixel at (1, 1) exposes a mirrored row,
// where it would land at x = 2.
QImage sample()
{
    QImage image(4, 3, QImage::Format_RGB32);
    image.fill(QColor(200, 30, 40));
    image.setPixelColor(1, 1, QColor(10, 220, 30));
    return image;
}

// The result of save is dropped, so a format Qt cannot write gives empty bytes, which the caller
// has to check.
QByteArray encode(const QImage& image, const char* format)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A 1x1 GIF; Qt reads GIF but does not write it.
const QByteArray kGif("GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\xff\xff\x00\x00\x00"
                      "!\xf9\x04\x01\x00\x00\x00\x00,\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02" "D\x01\x00;",
                      43);

class PictureFormat : public ::testing::TestWithParam<const char*> {};

TEST_P(PictureFormat, IsReadAndRemembered)
{
    const QByteArray format = GetParam();
    if (!QImageReader::supportedImageFormats().contains(format))
        GTEST_SKIP() << "no reader for " << format.constData();
    const QByteArray bytes = format == "gif" ? kGif : encode(sample(), format.constData());
    ASSERT_FALSE(bytes.isEmpty());
    TPicture picture;
    ASSERT_TRUE(LoadPictureFromBytes(picture, bytes));
    EXPECT_EQ(picture.format, format);
    EXPECT_FALSE(picture.isEmpty());
    // The GIF is 1x1, so the 4x3 check is not for it. Pixels are not compared because JPEG is
    // lossy.
    if (format != "gif") {
        EXPECT_EQ(picture.image.size(), QSize(4, 3));
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, PictureFormat, ::testing::Values("bmp", "jpeg", "gif", "ico", "png"));

TEST(PictureLoader, UnreadableBytesLeaveAnEmptyPicture)
{
    TPicture picture;
    ASSERT_TRUE(LoadPictureFromBytes(picture, encode(sample(), "png")));
    // The explicit length keeps the zero bytes; a plain C string would end after the first byte.
    for (const QByteArray& bytes : {QByteArray(), QByteArray("not a picture"), QByteArray("\x01\x00\x09\x00", 4)}) {
        SCOPED_TRACE(bytes.toHex().toStdString());
        EXPECT_FALSE(LoadPictureFromBytes(picture, bytes));
        EXPECT_TRUE(picture.isEmpty());
        EXPECT_TRUE(picture.format.isEmpty());
    }
}

TEST(PictureLoader, LoadsFilesAndEmptiesOnAMissingOne)
{
    QTemporaryDir dir;
    // The suffix names no image format, so the format has to be found from the content.
    const QString path = dir.filePath(QStringLiteral("1375.4"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(encode(sample(), "png"));
    file.close();

    TPicture picture;
    LoadPictureFromFile(picture, path);
    EXPECT_EQ(picture.format, QByteArray("png"));
    LoadPictureFromFile(picture, dir.filePath(QStringLiteral("missing")));
    EXPECT_TRUE(picture.isEmpty());
}

TEST(PictureLoader, SavesInItsOwnFormatAndReadsBack)
{
    for (const char* format : {"bmp", "png"}) {
        SCOPED_TRACE(format);
        TPicture picture;
        ASSERT_TRUE(LoadPictureFromBytes(picture, encode(sample(), format)));
        const QByteArray saved = PictureToString(picture);
        TPicture again;
        ASSERT_TRUE(LoadPictureFromBytes(again, saved));
        EXPECT_EQ(again.format, QByteArray(format));
        // QImage equality includes the pixel format, hence the conversion to that of sample(). BMP
        // and PNG are lossless, so exact pixels can be expected.
        EXPECT_EQ(again.image.convertToFormat(QImage::Format_RGB32), sample());
    }
    EXPECT_TRUE(PictureToString(TPicture()).isEmpty());
}

TEST(PictureLoader, AGifIsSavedAsPngWhereGifCannotBeWritten)
{
    TPicture picture;
    if (!LoadPictureFromBytes(picture, kGif))
        GTEST_SKIP() << "no GIF reader";
    TPicture again;
    ASSERT_TRUE(LoadPictureFromBytes(again, PictureToString(picture)));
    EXPECT_FALSE(again.isEmpty());
}

TEST(PictureLoader, DecodesCachePictures)
{
    EXPECT_TRUE(DecodeCachedPicture(nullptr).isNull());
    EXPECT_TRUE(DecodeCachedPicture(std::make_shared<const QByteArray>("junk")).isNull());
    EXPECT_EQ(DecodeCachedPicture(std::make_shared<const QByteArray>(encode(sample(), "png"))).size(), QSize(4, 3));
}

} // namespace
