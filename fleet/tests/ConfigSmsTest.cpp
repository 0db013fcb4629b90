// The configuration SMS text, against vectors worked out by hand from the
// wire format, and the values that would corrupt it.

#include "core/text/Error.h"
#include "fleet/link/ConfigSms.h"

#include <gtest/gtest.h>

using namespace zx;

namespace {

TConfigSms ConfigSmsFixture(const char* command)
{
    // dns1 and dns2 stay unset and become two empty lines. The Cyrillic userName ties the result
    // to the encoding: five bytes in Windows-1251 (E3 EE F1 F2 FC), but ten in UTF-8.
    TConfigSms s;
    s.command = QLatin1String(command);
    s.port = QStringLiteral("8001");
    s.host = QStringLiteral("zx.example.org");
    s.accessPoint = QStringLiteral("internet.mts.ru");
    s.userName = QStringLiteral("гость");
    s.password = QStringLiteral("mts");
    s.phone = QStringLiteral("+79001110301");
    s.profileId = QStringLiteral("3");
    return s;
}

} // namespace

TEST(ConfigSms, GoldenVectors)
{
    struct Case {
        const char* command;
        // The CRC-32 of the lines is XORed with this key. Key 0 leaves it as it is, and 0xFFFFFFFF
        // inverts it: 12DFFB63 becomes ED20049C, sent as 9C 04 20 ED. The first and last cases
        // have the same lines but different CRC-16 bytes, so that sum depends on the key too.
        std::uint32_t key;
        const char* text;
    } const cases[] = {
        // CRC-32 of the lines 12DFFB63, word bytes 5A CB DF 12, CRC-16 bytes 6F 64.
        {"CP", 12345u, "Q1ANODAwMQ16eC5leGFtcGxlLm9yZw1pbnRlcm5ldC5tdHMucnUNDQ3j7vHy/A1tdHMNKzc5MDAxMTEwMzAxDTMNWsvfEm9k"},
        // CRC-32 0014A52A, CRC-16 bytes E4 37.
        {"C1", 0u, "QzENODAwMQ16eC5leGFtcGxlLm9yZw1pbnRlcm5ldC5tdHMucnUNDQ3j7vHy/A1tdHMNKzc5MDAxMTEwMzAxDTMNKqUUAOQ3"},
        {"CP", 0xFFFFFFFFu, "Q1ANODAwMQ16eC5leGFtcGxlLm9yZw1pbnRlcm5ldC5tdHMucnUNDQ3j7vHy/A1tdHMNKzc5MDAxMTEwMzAxDTMNnAQg7WJj"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(encodeConfigSms(ConfigSmsFixture(c.command), c.key), QLatin1String(c.text));
    }
}

TEST(ConfigSms, TheWordAndSumsSitAtTheEndLowByteFirst)
{
    EXPECT_EQ(IntToLEBytes(0x12DFFB63u), QByteArray("\x63\xFB\xDF\x12", 4));
    EXPECT_EQ(IntToLEBytes(0u), QByteArray(4, '\0'));
    // None of the six bytes after the text is 0D, so the CRs counted over the whole message are
    // exactly its ten line ends.
    const QByteArray bytes = QByteArray::fromBase64(encodeConfigSms(ConfigSmsFixture("CP"), 12345u).toLatin1());
    // 0x12DFFB63 XOR 12345 = 0x12DFCB5A.
    EXPECT_EQ(bytes.right(6), QByteArray("\x5A\xCB\xDF\x12\x6F\x64", 6));
    // Empty values are lines of a CR alone.
    EXPECT_EQ(bytes.count('\r'), 10);
    EXPECT_TRUE(bytes.contains("internet.mts.ru\r\r\r"));
}

TEST(ConfigSms, AValueThatWouldShiftOrLoseALineIsRefusedByName)
{
    struct Case {
        QString TConfigSms::*field;
        const char* name;
    } const fields[] = {
        {&TConfigSms::port, "Порт"},
        {&TConfigSms::host, "Хост"},
        {&TConfigSms::accessPoint, "Точка доступа"},
        {&TConfigSms::dns1, "DNS 1"},
        {&TConfigSms::dns2, "DNS 2"},
        {&TConfigSms::userName, "Пользователь"},
        {&TConfigSms::password, "Пароль"},
        {&TConfigSms::phone, "Номер"},
    };
    // CR and LF would break the line structure; é and the emoji have no Windows-1251 byte. The
    // euro sign does have one, so the last value must be refused for the emoji after it.
    for (const Case& f : fields)
        for (const char* bad : {"a\rb", "a\nb", "\r", "caf\xC3\xA9", "\xE2\x82\xAC\xF0\x9F\x98\x80"}) {
            SCOPED_TRACE(std::string(f.name) + " " + bad);
            TConfigSms s = ConfigSmsFixture("CP");
            // Each round starts from a fresh fixture, so the error can only come from this one
            // field.
            s.*f.field = QString::fromUtf8(bad);
            try {
                encodeConfigSms(s, 1u);
                ADD_FAILURE() << "no error";
            } catch (const Error& e) {
                EXPECT_TRUE(e.message().contains(QString::fromUtf8(f.name))) << e.message().toStdString();
            }
        }
    // Cyrillic is what Windows-1251 is for.
    TConfigSms s = ConfigSmsFixture("CP");
    // Ё and № lie outside the code page's unbroken run from А to я, at A8 and B9.
    s.userName = QStringLiteral("Ёлка №1");
    EXPECT_NO_THROW(encodeConfigSms(s, 1u));
}
