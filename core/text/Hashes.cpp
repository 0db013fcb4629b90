#include "core/Hashes.h"

#include "core/text/CodePage.h"

#include <algorithm>
#include <cstring>

namespace zx {

namespace {

// ---- MD5 -------------------------------------------------------------------

struct MD5Context {
    std::uint32_t state[4];
    std::uint32_t count[2]; // message length in bits, low word first
    std::uint8_t buffer[64];
};

// Password digests pass through the context: it must not linger on the stack,
// and a plain memset before the end of its life may be optimised away.
void secureZero(void* p, std::size_t n)
{
    volatile std::uint8_t* v = static_cast<volatile std::uint8_t*>(p);
    while (n--)
        *v++ = 0;
}

constexpr std::uint32_t rotl(std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }
constexpr std::uint32_t F(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & y) | (~x & z); }
constexpr std::uint32_t G(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return (x & z) | (y & ~z); }
constexpr std::uint32_t H(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return x ^ y ^ z; }
constexpr std::uint32_t I(std::uint32_t x, std::uint32_t y, std::uint32_t z) { return y ^ (x | ~z); }

template <std::uint32_t (*Fn)(std::uint32_t, std::uint32_t, std::uint32_t)>
inline void step(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                 std::uint32_t x, int s, std::uint32_t t)
{
    a = b + rotl(a + Fn(b, c, d) + x + t, s);
}

void md5Transform(std::uint32_t state[4], const std::uint8_t block[64])
{
    std::uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = std::uint32_t(block[4 * i]) | (std::uint32_t(block[4 * i + 1]) << 8)
             | (std::uint32_t(block[4 * i + 2]) << 16) | (std::uint32_t(block[4 * i + 3]) << 24);

    std::uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

    step<F>(a, b, c, d, x[0], 7, 0xd76aa478);   step<F>(d, a, b, c, x[1], 12, 0xe8c7b756);
    step<F>(c, d, a, b, x[2], 17, 0x242070db);  step<F>(b, c, d, a, x[3], 22, 0xc1bdceee);
    step<F>(a, b, c, d, x[4], 7, 0xf57c0faf);   step<F>(d, a, b, c, x[5], 12, 0x4787c62a);
    step<F>(c, d, a, b, x[6], 17, 0xa8304613);  step<F>(b, c, d, a, x[7], 22, 0xfd469501);
    step<F>(a, b, c, d, x[8], 7, 0x698098d8);   step<F>(d, a, b, c, x[9], 12, 0x8b44f7af);
    step<F>(c, d, a, b, x[10], 17, 0xffff5bb1); step<F>(b, c, d, a, x[11], 22, 0x895cd7be);
    step<F>(a, b, c, d, x[12], 7, 0x6b901122);  step<F>(d, a, b, c, x[13], 12, 0xfd987193);
    step<F>(c, d, a, b, x[14], 17, 0xa679438e); step<F>(b, c, d, a, x[15], 22, 0x49b40821);

    step<G>(a, b, c, d, x[1], 5, 0xf61e2562);   step<G>(d, a, b, c, x[6], 9, 0xc040b340);
    step<G>(c, d, a, b, x[11], 14, 0x265e5a51); step<G>(b, c, d, a, x[0], 20, 0xe9b6c7aa);
    step<G>(a, b, c, d, x[5], 5, 0xd62f105d);   step<G>(d, a, b, c, x[10], 9, 0x02441453);
    step<G>(c, d, a, b, x[15], 14, 0xd8a1e681); step<G>(b, c, d, a, x[4], 20, 0xe7d3fbc8);
    step<G>(a, b, c, d, x[9], 5, 0x21e1cde6);   step<G>(d, a, b, c, x[14], 9, 0xc33707d6);
    step<G>(c, d, a, b, x[3], 14, 0xf4d50d87);  step<G>(b, c, d, a, x[8], 20, 0x455a14ed);
    step<G>(a, b, c, d, x[13], 5, 0xa9e3e905);  step<G>(d, a, b, c, x[2], 9, 0xfcefa3f8);
    step<G>(c, d, a, b, x[7], 14, 0x676f02d9);  step<G>(b, c, d, a, x[12], 20, 0x8d2a4c8a);

    step<H>(a, b, c, d, x[5], 4, 0xfffa3942);   step<H>(d, a, b, c, x[8], 11, 0x8771f681);
    step<H>(c, d, a, b, x[11], 16, 0x6d9d6122); step<H>(b, c, d, a, x[14], 23, 0xfde5380c);
    step<H>(a, b, c, d, x[1], 4, 0xa4beea44);   step<H>(d, a, b, c, x[4], 11, 0x4bdecfa9);
    step<H>(c, d, a, b, x[7], 16, 0xf6bb4b60);  step<H>(b, c, d, a, x[10], 23, 0xbebfbc70);
    step<H>(a, b, c, d, x[13], 4, 0x289b7ec6);  step<H>(d, a, b, c, x[0], 11, 0xeaa127fa);
    step<H>(c, d, a, b, x[3], 16, 0xd4ef3085);  step<H>(b, c, d, a, x[6], 23, 0x04881d05);
    step<H>(a, b, c, d, x[9], 4, 0xd9d4d039);   step<H>(d, a, b, c, x[12], 11, 0xe6db99e5);
    step<H>(c, d, a, b, x[15], 16, 0x1fa27cf8); step<H>(b, c, d, a, x[2], 23, 0xc4ac5665);

    step<I>(a, b, c, d, x[0], 6, 0xf4292244);   step<I>(d, a, b, c, x[7], 10, 0x432aff97);
    step<I>(c, d, a, b, x[14], 15, 0xab9423a7); step<I>(b, c, d, a, x[5], 21, 0xfc93a039);
    step<I>(a, b, c, d, x[12], 6, 0x655b59c3);  step<I>(d, a, b, c, x[3], 10, 0x8f0ccc92);
    step<I>(c, d, a, b, x[10], 15, 0xffeff47d); step<I>(b, c, d, a, x[1], 21, 0x85845dd1);
    step<I>(a, b, c, d, x[8], 6, 0x6fa87e4f);   step<I>(d, a, b, c, x[15], 10, 0xfe2ce6e0);
    step<I>(c, d, a, b, x[6], 15, 0xa3014314);  step<I>(b, c, d, a, x[13], 21, 0x4e0811a1);
    step<I>(a, b, c, d, x[4], 6, 0xf7537e82);   step<I>(d, a, b, c, x[11], 10, 0xbd3af235);
    step<I>(c, d, a, b, x[2], 15, 0x2ad7d2bb);  step<I>(b, c, d, a, x[9], 21, 0xeb86d391);

    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    secureZero(x, sizeof x);
}

void md5Init(MD5Context& ctx)
{
    ctx.state[0] = 0x67452301;
    ctx.state[1] = 0xefcdab89;
    ctx.state[2] = 0x98badcfe;
    ctx.state[3] = 0x10325476;
    ctx.count[0] = ctx.count[1] = 0;
    std::memset(ctx.buffer, 0, sizeof ctx.buffer);
}

void md5Update(MD5Context& ctx, const std::uint8_t* input, std::size_t length)
{
    std::size_t index = (ctx.count[0] >> 3) & 0x3F;
    const std::uint64_t bits = (std::uint64_t(ctx.count[1]) << 32 | ctx.count[0])
                             + (std::uint64_t(length) << 3);
    ctx.count[0] = std::uint32_t(bits);
    ctx.count[1] = std::uint32_t(bits >> 32);

    const std::size_t partLen = 64 - index;
    std::size_t i = 0;
    if (length >= partLen) {
        std::memcpy(ctx.buffer + index, input, partLen);
        md5Transform(ctx.state, ctx.buffer);
        for (i = partLen; i + 63 < length; i += 64)
            md5Transform(ctx.state, input + i);
        index = 0;
    }
    if (length > i)
        std::memcpy(ctx.buffer + index, input + i, length - i);
}

MD5Digest md5Final(MD5Context& ctx)
{
    std::uint8_t bits[8];
    for (int i = 0; i < 4; ++i) {
        bits[i] = std::uint8_t(ctx.count[0] >> (8 * i));
        bits[i + 4] = std::uint8_t(ctx.count[1] >> (8 * i));
    }
    static const std::uint8_t padding[64] = {0x80};
    const std::size_t index = (ctx.count[0] >> 3) & 0x3F;
    md5Update(ctx, padding, index < 56 ? 56 - index : 120 - index);
    md5Update(ctx, bits, 8);

    MD5Digest digest;
    for (int i = 0; i < 16; ++i)
        digest[i] = std::uint8_t(ctx.state[i / 4] >> (8 * (i % 4)));
    secureZero(&ctx, sizeof ctx);
    return digest;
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
    MD5Context ctx;
    md5Init(ctx);
    if (length > 0)
        md5Update(ctx, static_cast<const std::uint8_t*>(data), std::size_t(length));
    return md5Final(ctx);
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

QByteArray CalcCRC16(QByteArrayView text)
{
    std::uint16_t crc = 0;
    // The step takes a 16-bit count; longer texts go through in slices so that
    // none of their bytes are silently left out.
    const char* p = text.data();
    qsizetype left = text.size();
    while (left > 0) {
        const auto n = std::uint16_t(std::min<qsizetype>(left, 0xFFFF));
        UpdateCRC16(p, n, crc);
        p += n;
        left -= n;
    }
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
