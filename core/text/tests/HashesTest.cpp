#include "core/text/Hashes.h"

#include <gtest/gtest.h>

using namespace zx;

namespace {

struct MD5Case {
    const char* text;
    const char* hex;
};

void PrintTo(const MD5Case& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class MD5Suite : public ::testing::TestWithParam<MD5Case> {};

// The test suite of RFC 1321, appendix A.5.
TEST_P(MD5Suite, DigestMatchesTheStandard)
{
    const MD5Case c = GetParam();
    EXPECT_EQ(MD5DigestToHex(MD5String(QByteArrayView(c.text))), QString::fromLatin1(c.hex));
}

INSTANTIATE_TEST_SUITE_P(Rfc1321, MD5Suite, ::testing::Values(
    MD5Case{"", "D41D8CD98F00B204E9800998ECF8427E"},
    MD5Case{"a", "0CC175B9C0F1B6A831C399E269772661"},
    MD5Case{"abc", "900150983CD24FB0D6963F7D28E17F72"},
    MD5Case{"message digest", "F96B697D7CB7938D525A2F31AAF161D0"},
    MD5Case{"abcdefghijklmnopqrstuvwxyz", "C3FCD3D76192E4007DFB496CCA67E13B"},
    MD5Case{"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
            "D174AB98D277D9F5A5611C2C9F419D9F"},
    MD5Case{"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
            "57EDF4A22BE3C955AC49DA2E2107B67A"}));

// Padding changes shape at 56 and 64 bytes: one byte either side of each edge
// must agree with a digest computed through the byte-pointer entry.
TEST(MD5, PaddingBoundaries)
{
    struct { int length; const char* hex; } cases[] = {
        {55, "EF1772B6DFF9A122358552954AD0DF65"},
        {56, "3B0C8AC703F828B04C6C197006D17218"},
        {57, "652B906D60AF96844EBD21B674F35E93"},
        {63, "B06521F39153D618550606BE297466D5"},
        {64, "014842D480B571495A4A0363793F7367"},
        {65, "C743A45E0D2E6A95CB859ADAE0248435"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        const QByteArray a(c.length, 'a');
        EXPECT_EQ(MD5DigestToHex(MD5Buffer(a.constData(), a.size())), QString::fromLatin1(c.hex));
    }
}

TEST(MD5, MillionBytesInOneCall)
{
    const QByteArray a(1000000, 'a');
    EXPECT_EQ(MD5DigestToHex(MD5Buffer(a)), QStringLiteral("7707D6AE4E027C70EEA2A935C2296F21"));
}

TEST(MD5, StringHashesItsWindows1251Bytes)
{
    // "пароль" in Windows-1251 is EF E0 F0 EE EB FC.
    const QByteArray cp1251("\xEF\xE0\xF0\xEE\xEB\xFC");
    EXPECT_EQ(MD5String(QStringLiteral("пароль")), MD5String(cp1251));
    EXPECT_NE(MD5String(QStringLiteral("пароль")), MD5String(QStringLiteral("пароль").toUtf8()));
    EXPECT_EQ(MD5DigestToHex(MD5String(QString())), QStringLiteral("D41D8CD98F00B204E9800998ECF8427E"));
}

TEST(MD5, HexIsUpperCaseFirstByteFirst)
{
    MD5Digest d{};
    d[0] = 0xAB;
    d[15] = 0x0F;
    EXPECT_EQ(MD5DigestToHex(d), QStringLiteral("AB00000000000000000000000000000F"));
}

struct CrcCase {
    const char* text;
    std::uint16_t crc16;
    std::uint32_t crc32;
    std::uint16_t ccitt;
};

void PrintTo(const CrcCase& c, std::ostream* os)
{
    *os << '"' << c.text << '"';
}

class CheckSums : public ::testing::TestWithParam<CrcCase> {};

TEST_P(CheckSums, MatchTheirCatalogueValues)
{
    const CrcCase c = GetParam();
    const QByteArrayView text(c.text);
    const QByteArray crc16 = CalcCRC16(text);
    ASSERT_EQ(crc16.size(), 2);
    EXPECT_EQ(std::uint8_t(crc16[0]), c.crc16 & 0xFF) << "low byte first";
    EXPECT_EQ(std::uint8_t(crc16[1]), c.crc16 >> 8);
    EXPECT_EQ(CRC16Value(text), c.crc16);
    EXPECT_EQ(CalcCRC32(text), c.crc32);
    EXPECT_EQ(CalcCRC16CCITT(text), c.ccitt);
}

INSTANTIATE_TEST_SUITE_P(Catalogue, CheckSums, ::testing::Values(
    CrcCase{"", 0x0000, 0x00000000u, 0xFFFF},
    CrcCase{"abc", 0x9738, 0x352441C2u, 0x514A},
    CrcCase{"123456789", 0xBB3D, 0xCBF43926u, 0x29B1},
    CrcCase{"The quick brown fox jumps over the lazy dog", 0xFCDF, 0x414FA339u, 0x8FDD}));

TEST(CRC16, EmptyTextGivesTwoZeroBytes)
{
    EXPECT_EQ(CalcCRC16(QByteArrayView()), QByteArray(2, '\0'));
}

TEST(CRC16, UpdateContinuesFromItsState)
{
    const QByteArray all("123456789");
    std::uint16_t state = 0;
    UpdateCRC16(all.constData(), 4, state);
    UpdateCRC16(all.constData() + 4, 5, state);
    EXPECT_EQ(state, 0xBB3D);

    std::uint16_t untouched = 0x1234;
    UpdateCRC16(all.constData(), 0, untouched);
    EXPECT_EQ(untouched, 0x1234);
}

// The step counts in 16 bits; a longer text must still have every byte counted.
TEST(CRC16, TextsLongerThanTheCountAreNotCutShort)
{
    QByteArray big(70000, 'x');
    const QByteArray before = CalcCRC16(big);
    big[69999] = 'y';
    EXPECT_NE(CalcCRC16(big), before);

    std::uint16_t state = 0;
    UpdateCRC16(big.constData(), 0xFFFF, state);
    UpdateCRC16(big.constData() + 0xFFFF, std::uint16_t(big.size() - 0xFFFF), state);
    const QByteArray sliced = CalcCRC16(big);
    EXPECT_EQ(std::uint8_t(sliced[0]) | (std::uint8_t(sliced[1]) << 8), state);
}

TEST(CRC, HighBytesAreUnsigned)
{
    const QByteArray bytes("\xFF\x80\x00\x7F", 4);
    // Reference values from the zlib and CCITT-FALSE definitions.
    EXPECT_EQ(CalcCRC32(bytes), 0xDECEAEC0u);
    EXPECT_EQ(CalcCRC16CCITT(bytes), 0x7B41);
    EXPECT_EQ(CalcCRC16(bytes), QByteArray("\x70\x1C", 2));
}

} // namespace
