/*
 * Reads pictures from bytes, files or blob fields and writes them back in the format they came in.
 * The loading functions all end in LoadPictureFromBytes, which clears the target first, so a
 * failed load leaves an empty picture and not the previous one.
 */
#include "core/gui/PictureLoader.h"

#include "core/data/Field.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QImageWriter>

namespace zx {

namespace {

const char* const kFormats[] = {"bmp", "jpeg", "gif", "ico", "png"};

} // namespace

bool LoadPictureFromBytes(TPicture& picture, const QByteArray& bytes)
{
    picture.clear();
    if (bytes.isEmpty())
        return false;
    for (const char* format : kFormats) {
        // Each attempt gets a fresh buffer, so a failed read cannot leave the next format starting
        // in the middle of the data.
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        // Only the format asked for: Qt would otherwise read any format under
        // the first name tried, and the picture would be saved back wrongly.
        QImageReader reader(&buffer, format);
        reader.setAutoDetectImageFormat(false);
        QImage image = reader.read();
        if (!image.isNull()) {
            picture.image = std::move(image);
            picture.format = format;
            return true;
        }
    }
    return false;
}

void LoadPictureFromFile(TPicture& picture, const QString& fileName)
{
    picture.clear();
    QFile file(fileName);
    if (file.open(QIODevice::ReadOnly))
        LoadPictureFromBytes(picture, file.readAll());
}

bool LoadPictureFromField(TPicture& picture, const TField& field)
{
    // A null field becomes empty bytes, which clears the picture and returns false.
    return LoadPictureFromBytes(picture, field.isNull() ? QByteArray() : field.asBytes());
}

QByteArray PictureToString(const TPicture& picture)
{
    if (picture.isEmpty())
        return QByteArray();
    QByteArray format = picture.format;
    // Qt reads GIF but does not write it, so a picture loaded as "gif" is saved as PNG.
    if (format.isEmpty() || !QImageWriter::supportedImageFormats().contains(format))
        format = "png";
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!picture.image.save(&buffer, format.constData())) {
        // The failed save may have left partial output and moved the position, so both are reset
        // before PNG is written from the start.
        bytes.clear();
        buffer.seek(0);
        picture.image.save(&buffer, "png");
    }
    return bytes;
}

QImage DecodeCachedPicture(const TPictureData& data)
{
    TPicture picture;
    if (data)
        LoadPictureFromBytes(picture, *data);
    return picture.image;
}

} // namespace zx
