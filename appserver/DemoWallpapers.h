#pragma once

#include <QByteArray>
#include <QString>

#include <functional>

namespace zx {

// The demo's micro-market screen pictures ("001. coffee.png" to "003.
// promo.png"), drawn into folder when they are missing: plain PNG written
// here, since the server links no image library.
void WriteDemoWallpapers(const QString& folder);

// An RGB picture of width x height as PNG bytes; pixel(x, y) gives 0xRRGGBB.
QByteArray EncodeDemoPng(int width, int height, const std::function<unsigned(int, int)>& pixel);

} // namespace zx
