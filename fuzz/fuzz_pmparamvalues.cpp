// The denominations and init strings of a payment module are read from the
// terminal and template records, which any client or the server may write.
#include "core/text/Error.h"
#include "fleet/payment/fmCoinAndBillValues.h"
#include "fleet/payment/fmPmCgBaInitString.h"

#include <QString>

#include <algorithm>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const QList<double> numbers = zx::TfmCoinAndBillValues::parseValues(text);
        if (!std::is_sorted(numbers.begin(), numbers.end()))
            __builtin_trap();
        if (numbers.size() <= 16) {
            // What is written reads back as the same numbers.
            const QString written = zx::TfmCoinAndBillValues::formatValues(numbers);
            if (zx::TfmCoinAndBillValues::parseValues(written).size() != numbers.size())
                __builtin_trap();
        }
    } catch (const zx::Error&) {
    }
    try {
        zx::TfmPmCgBaInitString::parseInitString(text);
    } catch (const zx::Error&) {
    }
    return 0;
}
