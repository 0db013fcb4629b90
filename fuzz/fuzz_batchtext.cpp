// A snack cell's split into batches is stored text the server hands back as
// it was saved by whichever client: it is read here.
#include "core/text/Error.h"
#include "service/ServiceSnackLoading.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromLatin1(reinterpret_cast<const char*>(data), qsizetype(size));
    std::vector<zx::TSnackBatch> rows;
    try {
        rows = zx::readSnackBatchText(text);
    } catch (const zx::Error&) {
        return 0;
    }
    // What was read and written back reads the same, rows of nothing
    // aside.
    std::vector<zx::TSnackBatch> kept;
    for (const zx::TSnackBatch& row : rows)
        if (row.quantity > 0)
            kept.push_back(row);
    if (kept.size() < 2)
        return 0;
    const zx::TSnackLoading written = zx::writeSnackBatchText(kept);
    const std::vector<zx::TSnackBatch> again = zx::readSnackBatchText(written.text.toString());
    if (again.size() != kept.size())
        __builtin_trap();
    for (size_t i = 0; i < kept.size(); ++i)
        if (again[i].quantity != kept[i].quantity || again[i].keepingTime != kept[i].keepingTime)
            __builtin_trap();
    return 0;
}
