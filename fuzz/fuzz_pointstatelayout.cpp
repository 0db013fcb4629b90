// The point state board's texts from the user's settings file: the stored
// bounds and colours of the boxes ("id;left;top;width;height", "id;colour"),
// the chosen subdivisions pasted into a statement, and the zoom box's text.
// Bounds read back are whole, sized boxes; the ids are plain numbers; a
// saved line replaces its own line and keeps the rest; nothing crashes.
#include "core/text/CodePage.h"
#include "logistics/board/PointStateRules.h"

#include <QRegularExpression>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 100000)
        return 0;
    const QString text = zx::fromCp1251(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    for (int id : {0, 1, 72, -5, 100001}) {
        zx::TBoxBounds b;
        if (zx::StoredBounds(text, id, b) && (b.width < 1 || b.height < 1))
            std::abort();
        (void)zx::StoredColor(text, id, 0xFFFFFF);
        const QString saved = zx::PutMapLine(text, id, QStringLiteral("1;2;3;4"));
        if (!zx::StoredBounds(saved, id, b) || !(b == zx::TBoxBounds{1, 2, 3, 4}))
            std::abort();
    }
    static const QRegularExpression number(QStringLiteral("^-?[0-9]+$"));
    for (const QString& id : zx::WholeNumberLines(text))
        if (!number.match(id).hasMatch())
            std::abort();
    const int zoom = zx::ZoomFromText(text, 100, 150);
    if (zoom < 10 || zoom > 400)
        std::abort();
    return 0;
}
