/*
 * Draws the demo's screen pictures and builds their PNG bytes by hand. WriteDemoWallpapers passes
 * a pixel function to EncodeDemoPng, which collects the rows, deflates them with qCompress and
 * frames header, pixels and end mark through DemoPngChunk. The checksum table, built on first use,
 * is the one thing kept between calls.
 */
#include "appserver/DemoWallpapers.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <array>
#include <functional>

namespace zx {

namespace {

// CRC-32 as PNG wants it, one table look-up per byte. The register starts as all ones and is
// inverted at the end, so empty input gives 0.
quint32 DemoPngCrc(const QByteArray& bytes)
{
    static const std::array<quint32, 256> table = [] {
        std::array<quint32, 256> t{};
        for (quint32 n = 0; n < 256; ++n) {
            quint32 c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (const char b : bytes)
        c = table[(c ^ quint8(b)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

void DemoPngAppend32(QByteArray& out, quint32 v)
{
    out.append(char(v >> 24)).append(char(v >> 16)).append(char(v >> 8)).append(char(v));
}

void DemoPngChunk(QByteArray& out, const char* type, const QByteArray& data)
{
    // The length counts the data alone, while the checksum covers type and data: IEND has length 0
    // but still a checksum over its four letters.
    DemoPngAppend32(out, quint32(data.size()));
    const QByteArray typed = QByteArray(type, 4) + data;
    out.append(typed);
    DemoPngAppend32(out, DemoPngCrc(typed));
}

} // namespace

QByteArray EncodeDemoPng(int width, int height, const std::function<unsigned(int, int)>& pixel)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray header;
    DemoPngAppend32(header, quint32(width));
    DemoPngAppend32(header, quint32(height));
    header.append(char(8)).append(char(2)).append(char(0)).append(char(0)).append(char(0));
    DemoPngChunk(png, "IHDR", header);
    QByteArray raw;
    raw.reserve(qsizetype(height) * (width * 3 + 1));
    for (int y = 0; y < height; ++y) {
        // Each row starts with its filter type; 0 means the bytes follow unfiltered. This is the
        // extra 1 in the reserved size.
        raw.append(char(0));
        for (int x = 0; x < width; ++x) {
            const unsigned rgb = pixel(x, y);
            raw.append(char(rgb >> 16)).append(char(rgb >> 8)).append(char(rgb));
        }
    }
    // qCompress puts the length in front of the zlib stream PNG wants.
    DemoPngChunk(png, "IDAT", qCompress(raw, 9).mid(4));
    DemoPngChunk(png, "IEND", QByteArray());
    return png;
}

void WriteDemoWallpapers(const QString& folder)
{
    struct Picture {
        const char* name;
        unsigned top;
        unsigned bottom;
    };
    const Picture pictures[] = {
        {"001. coffee.png", 0x6F4E37, 0xE8D3B9},
        {"002. snacks.png", 0xE07A1F, 0xFFF1C1},
        {"003. promo.png", 0x1F5FA8, 0xC8E6FF},
    };
    const int w = 320;
    const int h = 180;
    for (const Picture& p : pictures) {
        const QString path = QDir(folder).absoluteFilePath(QString::fromLatin1(p.name));
        if (QFileInfo::exists(path))
            continue;
        const auto mix = [](unsigned a, unsigned b, int i, int n, int shift) {
            const int ca = int((a >> shift) & 0xFF);
            const int cb = int((b >> shift) & 0xFF);
            // Signed ints let a channel fall as well as rise. The red of coffee runs from 111
            // towards 232: row 90 gives 111 + 121 * 90 / 180 = 171, and the last row, 179, gives
            // 231.
            return unsigned(ca + (cb - ca) * i / n) << shift;
        };
        const QByteArray bytes = EncodeDemoPng(w, h, [&](int x, int y) {
            // A gradient with a light band across the middle, where a shop's
            // text would stand.
            if (y > h * 2 / 5 && y < h * 3 / 5 && x > w / 8 && x < w * 7 / 8)
                return 0xFFFFFFu;
            return mix(p.top, p.bottom, y, h, 16) | mix(p.top, p.bottom, y, h, 8) | mix(p.top, p.bottom, y, h, 0);
        });
        QFile f(path);
        if (f.open(QIODevice::WriteOnly))
            f.write(bytes);
    }
}

} // namespace zx
