#include "core/text/Hashes.h"

#include "core/text/CodePage.h"

#include <QCryptographicHash>

#include <algorithm>
#include <cstring>

namespace zx {

namespace {

// A password's bytes must not linger in memory, and a plain memset before the
// end of their life may be optimised away.
void secureZero(void* p, std::size_t n)
{
    volatile std::uint8_t* v = static_cast<volatile std::uint8_t*>(p);
    while (n--)
        *v++ = 0;
}

// ---- CRC tables --------------------------------------------------------------

template <typename T>
constexpr std::array<T, 256> reflectedTable(T poly)
{
    std::array<T, 256> table{};
    for (unsigned i = 0; i < 256; ++i) {
        T v = T(i);
        for (int bit = 0; bit < 8; ++bit)
            v = (v & 1) ? T((v >> 1) ^ poly) : T(v >> 1);
        table[i] = v;
    }
    return table;
}

constexpr auto crc16Table = reflectedTable<std::uint16_t>(0xA001);
constexpr auto crc32Table = reflectedTable<std::uint32_t>(0xEDB88320u);

static_assert(crc16Table[1] == 0xC0C1 && crc16Table[255] == 0x4040);
static_assert(crc32Table[1] == 0x77073096u && crc32Table[255] == 0x2D02EF8Du);

} // namespace

MD5Digest MD5Buffer(const void* data, qsizetype length)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    if (length > 0)
        hash.addData(QByteArrayView(static_cast<const char*>(data), length));
    const QByteArrayView result = hash.resultView();
    MD5Digest digest;
    std::memcpy(digest.data(), result.data(), digest.size());
    return digest;
}

MD5Digest MD5Buffer(QByteArrayView bytes)
{
    return MD5Buffer(bytes.data(), bytes.size());
}

MD5Digest MD5String(QByteArrayView text)
{
    return MD5Buffer(text);
}

MD5Digest MD5String(QStringView text)
{
    QByteArray bytes = toCp1251(text);
    const MD5Digest digest = MD5Buffer(bytes);
    secureZero(bytes.data(), std::size_t(bytes.size()));
    return digest;
}

QString MD5DigestToHex(const MD5Digest& digest)
{
    static const char hex[] = "0123456789ABCDEF";
    QString s;
    s.reserve(32);
    for (std::uint8_t b : digest) {
        s.append(QLatin1Char(hex[b >> 4]));
        s.append(QLatin1Char(hex[b & 0x0F]));
    }
    return s;
}

void UpdateCRC16(const void* bytes, std::uint16_t count, std::uint16_t& state)
{
    const auto* p = static_cast<const std::uint8_t*>(bytes);
    for (std::uint16_t i = 0; i < count; ++i)
        state = std::uint16_t(crc16Table[(p[i] ^ state) & 0xFF] ^ (state >> 8));
}

std::uint16_t CRC16Value(QByteArrayView bytes)
{
    std::uint16_t crc = 0;
    // The step takes a 16-bit count; longer texts go through in slices so that
    // none of their bytes are silently left out.
    const char* p = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const auto n = std::uint16_t(std::min<qsizetype>(left, 0xFFFF));
        UpdateCRC16(p, n, crc);
        p += n;
        left -= n;
    }
    return crc;
}

QByteArray CalcCRC16(QByteArrayView text)
{
    const std::uint16_t crc = CRC16Value(text);
    QByteArray out(2, '\0');
    out[0] = char(crc & 0xFF);
    out[1] = char(crc >> 8);
    return out;
}

std::uint32_t CalcCRC32(QByteArrayView text)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char ch : text)
        crc = crc32Table[(std::uint8_t(ch) ^ crc) & 0xFF] ^ (crc >> 8);
    return ~crc;
}

std::uint16_t CalcCRC16CCITT(QByteArrayView bytes)
{
    std::uint16_t crc = 0xFFFF;
    for (char ch : bytes) {
        const auto b = std::uint8_t(ch);
        for (int bit = 7; bit >= 0; --bit) {
            const bool dataBit = (b >> bit) & 1;
            const bool topBit = (crc >> 15) & 1;
            crc = std::uint16_t(crc << 1);
            if (dataBit != topBit)
                crc ^= 0x1021;
        }
    }
    return crc;
}

} // namespace zx
