// A request-batch frame as zx-server reads it from a client, after its "Q":
// whatever the bytes, the reader ends with a batch or an error, within its
// byte budget.
#include "appserver/RequestFrame.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Small enough that the fuzzer reaches the refusal of an oversized frame.
    constexpr qint64 kBudget = qint64(64) << 10;
    zx::TMemorySource source(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    uint8_t requestNo = 0;
    std::vector<zx::TServerRequest> batch;
    try {
        zx::ReadRequestFrame(source, kBudget, requestNo, batch);
    } catch (const zx::Error&) {
        return 0;
    }
    size_t values = 0;
    qint64 bytes = 0;
    for (const zx::TServerRequest& r : batch) {
        values += r.params.size();
        for (const zx::TJValue& v : r.params)
            bytes += v.bytes().size();
    }
    if (bytes > kBudget || values > size_t(kBudget))
        std::abort();
    return 0;
}
