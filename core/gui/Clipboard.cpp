/*
 * Moves pictures and text between the clipboard and Qt's image types, and builds icons from
 * bitmaps. A paste tries the image data first and the copied file list second, so a clipboard
 * offering both yields the image and no file name. The outputs are written only once a picture has
 * loaded.
 */
#include "core/gui/Clipboard.h"

#include "core/text/Error.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImageReader>
#include <QMimeData>
#include <QPixmap>
#include <QUrl>

namespace zx {

bool PastePictureFromClipboard(QImage& picture, QString& fileName)
{
    const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
    if (!mime)
        return false;

    if (mime->hasImage()) {
        const QImage image = qvariant_cast<QImage>(mime->imageData());
        if (!image.isNull()) {
            picture = image;
            fileName.clear();
            return true;
        }
    }

    if (mime->hasUrls()) {
        const QList<QUrl> urls = mime->urls();
        for (const QUrl& url : urls) {
            if (!url.isLocalFile())
                continue;
            const QString path = url.toLocalFile();
            QImageReader reader(path);
            reader.setAutoTransform(true);
            const QImage image = reader.read();
            // The first local file decides: if it can't be read, the paste fails and later files
            // aren't tried.
            if (image.isNull())
                throw Error(QStringLiteral("Не удалось загрузить изображение из файла \"%1\": %2")
                                .arg(path, reader.errorString()));
            picture = image;
            fileName = path;
            return true;
        }
    }
    return false;
}

void AssignBitmapToIcon(const QImage& bitmap, QIcon& icon)
{
    if (bitmap.isNull()) {
        icon = QIcon();
        return;
    }
    // Gives 32 bits a pixel, which the QRgb cast of each scan line below relies on.
    QImage image = bitmap.convertToFormat(QImage::Format_ARGB32);
    // The mask drops alpha, so with a bottom-left pixel of 0xFFFF00FF a pixel of 0x80FF00FF
    // matches too and becomes 0.
    const QRgb transparent = image.pixel(0, image.height() - 1) & RGB_MASK;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = (line[x] & RGB_MASK) == transparent ? 0 : (line[x] | 0xFF000000u);
    }
    icon = QIcon(QPixmap::fromImage(image));
}

void SetClipboardText(const QString& text)
{
    // Clipboard text is Unicode on Linux, so Cyrillic needs no locale entry
    // beside it for other programs to read it right.
    QGuiApplication::clipboard()->setText(text);
}

} // namespace zx
