#pragma once

#include <QIcon>
#include <QImage>
#include <QString>

namespace zx {

// A picture from the clipboard: an image is taken as it is (fileName empty);
// else the first local file of a copied file list is read (any format Qt's
// image readers know) and its name given back. Returns false, with picture and
// fileName untouched, when the clipboard holds neither. Raises zx::Error when
// the copied file is not a readable picture.
bool PastePictureFromClipboard(QImage& picture, QString& fileName);

// The icon of a bitmap whose bottom-left pixel gives the transparent colour:
// every pixel of that colour becomes transparent, every other one opaque.
void AssignBitmapToIcon(const QImage& bitmap, QIcon& icon);

// Puts a text on the clipboard.
void SetClipboardText(const QString& text);

} // namespace zx
