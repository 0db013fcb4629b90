#pragma once

#include <QStringList>

namespace zx {

// The regions of Russia the address dialog offers, two parallel lists of
// 86 entries: the codes 01 to 79, 83, 86, 87, 89, 91, 92 and 99, and the
// names at the same positions ("77" and "г. Москва").
const QStringList& AddressRegionCodes();
const QStringList& AddressRegionNames();

} // namespace zx
