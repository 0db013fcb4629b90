// The Vendista service's answer to a token request reaches the client as the
// application server fetched it, whatever the site sent.
#include "core/services/VendistaApi.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString answer = QString::fromUtf8(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    const QString token = zx::TVendistaApi::tokenFromAnswer(answer);
    // Whatever the token is, it came out of the answer.
    if (token.size() > answer.size())
        __builtin_trap();
    return 0;
}
