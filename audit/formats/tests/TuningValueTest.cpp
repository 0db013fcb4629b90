/*
 * Checks the conversion between the text a user types for a tuning value and the hexadecimal bytes
 * of the machine, for each representation named by an editor type. ParseTuningValue goes from text
 * to bytes and also needs the byte count; FormatTuningValue goes back from the hexadecimal text
 * alone. Tables cover both directions, values that are only shown, and refusals with their exact
 * messages. The last test takes the letter mapping beneath the String type through both of its
 * directions.
 */
#include "audit/formats/TuningValue.h"

#include "core/text/Error.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace zx;

namespace {

// One vector for both directions. The byte count is used for parsing only, where it sets the width
// of the result and the largest number accepted.
struct TTvCase {
    const char* editorType;
    int bytes;
    const char* shown;   // the text typed (and, when roundTrip, shown back)
    const char* hex;     // what is sent
    // False where the text shown back differs from the typed one: "  42 " loses its blanks, and
    // "101" in one binary byte would come back as 00000101.
    bool roundTrip;
};

QString tvU(const char* text)
{
    return QString::fromUtf8(text);
}

} // namespace

// Typed text to the machine's bytes and, where the representation keeps every
// detail, back to the same text.
TEST(TuningValueCodec, VectorsBothWays)
{
    // MHD packs minute, hour and a day mask with Monday in bit 0: 12:05 MtWtfsS is 05, 0C and 45,
    // since bits 0, 2 and 6 are set. "Number x 2" sends half of the typed number, so 65534 still
    // fits two bytes as 7FFF. In a beverage sequence the letter c, Latin or Cyrillic, stands for
    // digit 8. Strings are filled up with blanks (20) to the byte count.
    const TTvCase cases[] = {
        {"MHD", 3, "12:05 MtWtfsS", "050C45", true},
        {" mhd ", 3, "00:00 mtwtfss", "000000", true},
        {"MHD", 3, "12:05 пвсчпсв", "050C00", false},
        {"MHD", 4, "23:59 MTWTFSS", "003B177F", true},
        {"Number x 2", 1, "8", "04", true},
        {"Number x 2", 2, "65534", "7FFF", true},
        {"Number", 2, "65535", "FFFF", true},
        {"Number", 4, "4294967295", "FFFFFFFF", false}, // shown signed, as -1
        {"Number", 3, "  42 ", "00002A", false},
        {"Number", 2, "", "", true},
        {"Bev. Seq.", 2, "01c7", "0187", true},
        {"Bev. Seq.", 2, "C0с7", "8087", false},
        {"String", 6, "Кофе", "4B6FAC652020", false},
        {"String", 6, "Кофе  ", "4B6FAC652020", true},
        {"String", 3, "Aa1", "416131", false},
        {"Binary", 1, "10100001", "A1", true},
        {"Binary", 2, "0000000000000001", "0001", true},
        {"Binary", 1, "101", "05", false},
        {"Binary", 1, "", "00", false},
        {"VMCode", 4, "1234567", "0012D687", true},
        {"VMCode", 4, "9000000", "00895440", false},
        {"Number", 0, "", "", false},
        {"whatever", 0, "", "", false},
    };
    for (const TTvCase& c : cases) {
        SCOPED_TRACE(std::string(c.editorType) + " / " + c.shown);
        // The comparison is exact, so the result must be upper case with leading zeros up to the
        // full width, as in 00002A for 42 in three bytes.
        EXPECT_EQ(ParseTuningValue(tvU(c.shown), tvU(c.editorType), c.bytes), tvU(c.hex));
        if (c.roundTrip) {
            EXPECT_EQ(FormatTuningValue(tvU(c.hex), tvU(c.editorType)), tvU(c.shown));
        }
    }
}

// Only the shown side: what the machine reports and how it reads.
TEST(TuningValueCodec, MachineValuesAsShown)
{
    // For VMCode, 0x895440 without bit 23 is 0x095440, which is 611392. A reading wider than 32
    // bits keeps its low part, so 0100000001 shows as 1. Beverage digits above 8 have no symbol
    // and show as question marks.
    const struct {
        const char* editorType;
        const char* hex;
        const char* shown;
    } cases[] = {
        // Bit 23 marks the machine's service mode and is no part of the code;
        // typing the shown number back writes it without the bit.
        {"VMCode", "00895440", "611392"},
        // Numbers are signed 32-bit values.
        {"Number", "FFFFFFFF", "-1"},
        {"Number", "7FFFFFFF", "2147483647"},
        {"Number", "80000000", "-2147483648"},
        {"Number x 2", "FFFFFFFF", "-2"},
        {"Number", "0100000001", "1"},
        {"Number", "ABC", "2748"},
        {"Number", "", ""},
        {"Bev. Seq.", "9ABF", "????"},
        {"Bev. Seq.", "0008", "000c"},
        // Bytes of no pair pass as Windows-1251; Latin capitals of a pair
        // show as their Cyrillic twins.
        {"String", "4B6FAC653F31", "Кофе?1"},
        {"String", "", ""},
        {"Binary", "8001", "1000000000000001"},
        {"MHD", "1E0800", "08:30 mtwtfss"},
        // No bytes: nothing to represent, whatever the representation.
        {"nonsense", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.editorType) + " / " + c.hex);
        EXPECT_EQ(FormatTuningValue(tvU(c.hex), tvU(c.editorType)), tvU(c.shown));
    }
}

TEST(TuningValueCodec, AReadingThatIsNoHexadecimalTextIsAConversionError)
{
    // A 0x prefix and an inner blank are refused as well as foreign letters, and the message
    // quotes the whole reading rather than the offending character.
    for (const char* hex : {"12G4", "0x12", "1 2", "ЖЖ"}) {
        SCOPED_TRACE(hex);
        try {
            FormatTuningValue(tvU(hex), QStringLiteral("Number"));
            ADD_FAILURE() << "no error";
        } catch (const ConvertError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("'%1' is not a valid integer value").arg(tvU(hex)));
        }
    }
}

TEST(TuningValueCodec, TypedTextsRefusedWithTheirReason)
{
    // The limit comes from the byte count: one byte allows 255, two 65535, three 16777215. It also
    // applies to packed values, so 12:05 mtwtfss, being 050C00, is too large for two bytes. A
    // count of zero refuses any non-empty text here, and 256 is refused even for the small number
    // 1.
    const struct {
        const char* editorType;
        int bytes;
        const char* text;
        const char* error;
    } cases[] = {
        {"Number x 2", 1, "7", "Number must be even."},
        {"Number", 2, "65536", "Number exceeds maximum value (65535)."},
        {"Number", 1, "-1", "Number must be nonnegative."},
        {"Number", 1, "12a", "'12a' is not a valid integer value"},
        {"VMCode", 3, "16777216", "Number exceeds maximum value (16777215)."},
        {"Bev. Seq.", 2, "01c9", "Incorrect symbol in beverage sequence string (9)"},
        {"Bev. Seq.", 2, "01c", "String \"01c\" must contain 4 characters."},
        // Four digits of 0-8 reach 0x8888: more than a byte holds.
        {"Bev. Seq.", 1, "0100", "Number exceeds maximum value (255)."},
        {"String", 3, "Кофе", "Maximum string length is 3 characters."},
        {"Binary", 1, "102", "Value \"102\" is not binary number."},
        {"Binary", 1, "100000000", "Number exceeds maximum value (255)."},
        {"MHD", 3, "12:05 MtWtfs", "String \"12:05 MtWtfs\" must contain 13 characters in HH:MM mtwtfss format."},
        {"MHD", 3, "12-05 MtWtfsS", "Third character of \"12-05 MtWtfsS\" string must be a colon."},
        {"MHD", 3, "12:05_MtWtfsS", "Sixth character of  \"12:05_MtWtfsS\" string must be a space."},
        {"MHD", 3, "12:05 smtwtfs", "Incorrect days of week sequence."},
        {"MHD", 2, "12:05 mtwtfss", "Number exceeds maximum value (65535)."},
        {"Number", 0, "1", "Value can not be specified for this command."},
        {"Float", 2, "1", "Unknown data representation (Float)."},
        {"Number", 256, "1", "Value can not be longer than 255 bytes."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.editorType) + " / " + c.text);
        try {
            ParseTuningValue(tvU(c.text), tvU(c.editorType), c.bytes);
            ADD_FAILURE() << "accepted";
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), tvU(c.error));
        }
    }
}

TEST(TuningValueCodec, UnknownRepresentationOfAReadValueIsAnError)
{
    try {
        // Blanks around a known type are ignored, but the message repeats an unknown one with its
        // blanks. The value must not be empty, because an empty one formats to empty text under
        // any type name.
        FormatTuningValue(QStringLiteral("01"), QStringLiteral(" Float "));
        ADD_FAILURE() << "formatted";
    } catch (const Error& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Unknown data representation ( Float )."));
    }
}

TEST(TuningValueCodec, EveryPairOfTheDeviceMapGoesBothWays)
{
    const QString letters = QStringLiteral("АаБбВвГгДдЕеЁёЖжЗзИиЙйКкЛлМмНнОоПпРрСсТтУуФфХхЦцЧчШшЩщЪъЫыЬьЭэЮюЯя");
    // The 33 letters in both cases. The test stops here if the literal was read in a wrong
    // encoding, since the later checks rely on this count.
    ASSERT_EQ(letters.size(), 66);
    const QByteArray device = TuningDisplayToDevice(letters);
    ASSERT_EQ(device.size(), 66);
    EXPECT_EQ(TuningDeviceToDisplay(device), letters);
    // Every letter gets a byte of its own.
    EXPECT_EQ(QSet<char>(device.begin(), device.end()).size(), 66);
    // Eight hexadecimal digits are the first four letters: А is 41 and а is 61, the codes of Latin
    // A and a, while Б is 80 and б is 92.
    EXPECT_EQ(device.toHex().toUpper().left(8), QByteArray("41618092"));
    EXPECT_EQ(device.toHex().toUpper().right(4), QByteArray("91A7"));
}
