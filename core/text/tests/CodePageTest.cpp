/*
 * Checks the conversions between QString and two single-byte Cyrillic code pages, 1251 and 866.
 * Tables of byte and character pairs run in both directions, then whole-range round trips and edge
 * cases cover what the tables leave out.
 */
#include "core/text/CodePage.h"

#include <gtest/gtest.h>

#include <QSet>

using namespace zx;

namespace {

struct ByteCase {
    unsigned char byte;
    char16_t ch;
};

// GoogleTest finds this by argument lookup when it prints a parameter. The casts print numbers
// instead of raw characters, and std::dec undoes the sticky std::hex.
void PrintTo(const ByteCase& c, std::ostream* os)
{
    *os << "byte " << int(c.byte) << " U+" << std::hex << int(c.ch) << std::dec;
}

class Cp1251Bytes : public ::testing::TestWithParam<ByteCase> {};

TEST_P(Cp1251Bytes, DecodesAndEncodesBack)
{
    const ByteCase c = GetParam();
    const char b = char(c.byte);
    EXPECT_EQ(fromCp1251(QByteArrayView(&b, 1)), QString(QChar(c.ch)));
    EXPECT_EQ(toCp1251(QString(QChar(c.ch))), QByteArray(1, b));
}

// Byte 0x98 has no printable character in code page 1251; it must still map to U+0098 so that it
// survives a round trip.
INSTANTIATE_TEST_SUITE_P(Table, Cp1251Bytes, ::testing::Values(
    ByteCase{0x41, u'A'}, ByteCase{0x80, u'\u0402'}, ByteCase{0x88, u'\u20AC'},
    ByteCase{0x96, u'\u2013'}, ByteCase{0x97, u'\u2014'}, ByteCase{0x98, u'\u0098'},
    ByteCase{0xA0, u'\u00A0'}, ByteCase{0xA8, u'Ё'}, ByteCase{0xB8, u'ё'},
    ByteCase{0xB9, u'№'}, ByteCase{0xC0, u'А'}, ByteCase{0xDF, u'Я'},
    ByteCase{0xE0, u'а'}, ByteCase{0xFF, u'я'}));

class Cp866Bytes : public ::testing::TestWithParam<ByteCase> {};

TEST_P(Cp866Bytes, DecodesAndEncodesBack)
{
    const ByteCase c = GetParam();
    const char b = char(c.byte);
    EXPECT_EQ(fromCp866(QByteArrayView(&b, 1)), QString(QChar(c.ch)));
    EXPECT_EQ(toCp866(QString(QChar(c.ch))), QByteArray(1, b));
}

// The lower-case letters lie in two runs, а-п at 0xA0-0xAF and р-я at 0xE0-0xEF, so both ends of
// each are tested.
INSTANTIATE_TEST_SUITE_P(Table, Cp866Bytes, ::testing::Values(
    ByteCase{0x80, u'А'}, ByteCase{0x9F, u'Я'}, ByteCase{0xA0, u'а'}, ByteCase{0xAF, u'п'},
    ByteCase{0xE0, u'р'}, ByteCase{0xEF, u'я'}, ByteCase{0xF0, u'Ё'}, ByteCase{0xF1, u'ё'},
    ByteCase{0xFC, u'№'}, ByteCase{0xB3, u'\u2502'}));

TEST(CodePage, EveryByteRoundTrips)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    EXPECT_EQ(toCp1251(fromCp1251(all)), all);
    EXPECT_EQ(toCp866(fromCp866(all)), all);
    // Every high byte is its own character: no two bytes decode alike.
    QString d = fromCp1251(all);
    EXPECT_EQ(QSet<QChar>(d.begin(), d.end()).size(), 256);
}

TEST(CodePage, UnrepresentableCharactersBecomeOneQuestionMarkEach)
{
    EXPECT_EQ(toCp1251(u"a\u4E2Db"), QByteArray("a?b"));
    EXPECT_EQ(toCp1251(QString::fromUtf8("x\xF0\x9F\x98\x80y")), QByteArray("x?y")); // surrogate pair
    EXPECT_EQ(toCp866(u"\u20AC"), QByteArray("?"));
    EXPECT_FALSE(fitsCp1251(u"\u4E2D"));
    EXPECT_TRUE(fitsCp1251(u"Привет — №1"));
}

TEST(CodePage, NulSurvives)
{
    // The explicit length keeps the bytes after the NUL.
    const QByteArray withNul("a\0b", 3);
    EXPECT_EQ(toCp1251(fromCp1251(withNul)), withNul);
}

TEST(CodePage, AnsiToOemKeepsLength)
{
    const QByteArray ansi = toCp1251(u"Чек №5 — итог");
    const QByteArray oem = cp1251ToCp866(ansi);
    EXPECT_EQ(oem.size(), ansi.size());
    // Code page 866 has № but no long dash, so just the dash turns into "?".
    EXPECT_EQ(fromCp866(oem), QString::fromUtf16(u"Чек №5 ? итог"));
}

} // namespace
