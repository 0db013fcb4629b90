/*
 * Builds the text of a terminal's configuration SMS from its settings. encodeConfigSms passes each
 * value through configSmsLine, which checks it and appends it, then closes the bytes with two
 * checks and turns them into Base64 text.
 */
#include "fleet/link/ConfigSms.h"

#include "core/text/CodePage.h"
#include "core/text/Error.h"
#include "core/text/Hashes.h"
#include "core/text/Translate.h"

#include <utility>

namespace zx {

namespace {

void configSmsLine(QByteArray& text, const QString& value, const char* field)
{
    if (value.contains(QLatin1Char('\r')) || value.contains(QLatin1Char('\n')))
        throw Error(TranslateFmt(QStringLiteral("Поле \"%\" содержит перевод строки: терминал не сможет его прочитать."),
                                 {QString::fromUtf8(field)}));
    if (!fitsCp1251(value))
        throw Error(TranslateFmt(QStringLiteral("Поле \"%\" содержит символы, которые нельзя передать в SMS "
                                                "терминалу."),
                                 {QString::fromUtf8(field)}));
    text += toCp1251(value);
    // The CR is added even for a value of no bytes, so the lines after it keep their places.
    text += '\r';
}

} // namespace

QByteArray IntToLEBytes(std::uint32_t value)
{
    // 0x12345678 becomes 78 56 34 12.
    QByteArray bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = char((value >> (8 * i)) & 0xFF);
    return bytes;
}

QString encodeConfigSms(const TConfigSms& sms, std::uint32_t key)
{
    // The order here is the order sent; the second member only names the field in an error.
    const std::pair<const QString*, const char*> lines[] = {
        {&sms.command, "Команда"},
        {&sms.port, "Порт"},
        {&sms.host, "Хост"},
        {&sms.accessPoint, "Точка доступа"},
        {&sms.dns1, "DNS 1"},
        {&sms.dns2, "DNS 2"},
        {&sms.userName, "Пользователь"},
        {&sms.password, "Пароль"},
        {&sms.phone, "Номер"},
        {&sms.profileId, "Профиль соединения"},
    };
    QByteArray text;
    for (const auto& [value, field] : lines)
        configSmsLine(text, *value, field);
    // The CRC-32 is taken over the lines alone, before the word is appended; the CRC-16 below must
    // come after it, as it covers the word too.
    text += IntToLEBytes(CalcCRC32(text) ^ key);
    text += CalcCRC16(text);
    return QString::fromLatin1(text.toBase64());
}

} // namespace zx
