// The four values a client sends in zx-server's handshake: none may pass the
// length the handshake needs, and the key handed on is the challenge and the
// client's salt.
#include "appserver/RequestFrame.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray challenge("0123456789ab");
    zx::TMemorySource source(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    int keys = 0;
    QByteArray lastKey;
    try {
        const zx::THandshakeValues v =
            zx::ReadHandshake(source, challenge, 1, [&](const QByteArray& key, bool bothWays) {
                if (bothWays != (keys == 1))
                    std::abort();
                ++keys;
                lastKey = key;
            });
        for (const QByteArray* b : {&v.clientText, &v.salt, &v.login, &v.password})
            if (b->size() > zx::kMaxHandshakeValue)
                std::abort();
        if (keys != 2 || lastKey != challenge + v.salt)
            std::abort();
    } catch (const zx::Error&) {
    }
    return 0;
}
