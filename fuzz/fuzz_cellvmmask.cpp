// A parcel locker's stored cell mask is whatever the terminal record holds,
// and its audio file whatever the user picks: both are read here.
#include "core/text/Error.h"
#include "fleet/terminal/fmCellVmSettings.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        (void)zx::cellVmAudioVersion(bytes);
    } catch (const zx::Error&) {
    }
    zx::TCellVmCells cells;
    try {
        cells = zx::cellVmMaskCells(QString::fromLatin1(bytes));
    } catch (const zx::Error&) {
        return 0;
    }
    // Written back for ten controllers and read again: the same cells.
    const QString mask = zx::buildChannelMask(cells, zx::kCellVmControllers);
    if (mask.size() != 64 || zx::cellVmMaskCells(mask) != cells)
        __builtin_trap();
    return 0;
}
