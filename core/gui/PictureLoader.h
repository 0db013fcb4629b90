#pragma once

#include "core/services/PictureCache.h"

#include <QByteArray>
#include <QImage>
#include <QString>

namespace zx {

class TField;

// A decoded picture and the format it was read from, so that it can be saved
// back in the same format.
struct TPicture {
    QImage image;
    QByteArray format; // "bmp", "jpeg", "gif", "ico" or "png"; empty when nothing was read

    bool isEmpty() const { return image.isNull(); }
    void clear()
    {
        image = QImage();
        format.clear();
    }
};

// Tries bitmap, JPEG, GIF, icon and PNG in this order and keeps the first that
// reads; metafiles are not read on this platform. False, with an empty
// picture, when none does.
bool LoadPictureFromBytes(TPicture& picture, const QByteArray& bytes);
// The same over a file's bytes; a missing file gives an empty picture.
void LoadPictureFromFile(TPicture& picture, const QString& fileName);
// The same over a blob field's bytes of the current record.
bool LoadPictureFromField(TPicture& picture, const TField& field);
// The picture saved in its own format (PNG where Qt cannot write that format);
// empty for an empty picture.
QByteArray PictureToString(const TPicture& picture);
// A cache picture decoded; empty for null or undecodable bytes.
QImage DecodeCachedPicture(const TPictureData& data);

} // namespace zx
