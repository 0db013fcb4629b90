/*
 * Decodes a configuration SMS and turns the outcome into the terminal's reply. check peels the
 * message from the outside in: Base64, the trailing check sum, the keyed word before it, then the
 * lines themselves, stopping at the first failure. answer words that result, using the first line
 * that check returned.
 */
#include "appserver/simulator/modem/TerminalConfigSms.h"

#include "core/text/CodePage.h"
#include "core/text/Hashes.h"

#include <QByteArray>

namespace zx {

namespace {

// Goes from the last byte to the first, so bytes 34 12 (hex) give 0x1234.
std::uint32_t tcsLittleEndian(const QByteArray& bytes, qsizetype at, int count)
{
    std::uint32_t v = 0;
    for (int i = count - 1; i >= 0; --i)
        v = (v << 8) | std::uint8_t(bytes[at + i]);
    return v;
}

} // namespace

TTerminalConfigSms::TResult TTerminalConfigSms::check(const QString& text, std::uint32_t key, QStringList* lines)
{
    if (text.isEmpty() || text.size() > kMaxText)
        return TResult::Malformed;
    for (const QChar ch : text)
        if (ch.unicode() > 0x7F)
            return TResult::Malformed;
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return TResult::Malformed;
    const QByteArray& bytes = decoded.decoded;
    // Ten empty lines, the word and the check sum at the least.
    if (bytes.size() < kLines + 6)
        return TResult::Malformed;
    const qsizetype crcAt = bytes.size() - 2;
    // The sum covers the lines and the keyed word. It is compared before the key, so damaged bytes
    // report BadCrc rather than BadAuth.
    if (tcsLittleEndian(bytes, crcAt, 2) != tcsLittleEndian(CalcCRC16(QByteArrayView(bytes).first(crcAt)), 0, 2))
        return TResult::BadCrc;
    const qsizetype wordAt = crcAt - 4;
    const QByteArrayView body = QByteArrayView(bytes).first(wordAt);
    if (tcsLittleEndian(bytes, wordAt, 4) != (CalcCRC32(body) ^ key))
        return TResult::BadAuth;
    if (!body.endsWith('\r'))
        return TResult::Malformed;
    // The last CR is cut off first: ten ended lines then hold nine separators and split into ten,
    // where keeping it would give an eleventh, empty one.
    QStringList read = fromCp1251(body.chopped(1)).split(QLatin1Char('\r'));
    if (read.size() != kLines)
        return TResult::Malformed;
    if (read[0] != QLatin1String("CP") && read[0] != QLatin1String("C1"))
        return TResult::Malformed;
    // The caller's list changes only on Ok.
    if (lines)
        *lines = std::move(read);
    return TResult::Ok;
}

QString TTerminalConfigSms::answer(TResult result, const QStringList& lines)
{
    switch (result) {
    case TResult::Ok:
        return QStringLiteral("OK ") + lines.value(0);
    case TResult::BadCrc:
        return QStringLiteral("ERR CRC");
    case TResult::BadAuth:
        return QStringLiteral("ERR AUTH");
    case TResult::Malformed:
        break;
    }
    return QStringLiteral("ERR FORMAT");
}

} // namespace zx
