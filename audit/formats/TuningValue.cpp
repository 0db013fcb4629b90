/*
 * Converts a parameter value between hexadecimal text and the form a person reads, choosing the
 * rule by the name of the representation. Formatting decodes the hex to bytes once; numbers,
 * sequences and times then work from the last four of them, while strings and bit fields use them
 * all. Parsing goes the other way and pads its result to the field's full length, because a script
 * line states that length separately. The two character-set functions share one table, searched by
 * its second column for display and by its first for sending.
 */
#include "audit/formats/TuningValue.h"

#include "core/text/CodePage.h"
#include "core/text/Error.h"
#include "core/text/Format.h"

#include <QStringList>

#include <array>
#include <cctype>
#include <utility>

namespace zx {

namespace {

// Display character (Windows-1251) and the byte the machine shows it by.
constexpr std::array<std::pair<unsigned char, unsigned char>, 66> kTuningDeviceMap = {{
    {0xC0, 0x41}, {0xE0, 0x61}, {0xC1, 0x80}, {0xE1, 0x92}, {0xC2, 0x42}, {0xE2, 0x93}, {0xC3, 0x81},
    {0xE3, 0x94}, {0xC4, 0xA8}, {0xE4, 0xAB}, {0xC5, 0x45}, {0xE5, 0x65}, {0xA8, 0x82}, {0xB8, 0x95},
    {0xC6, 0x83}, {0xE6, 0x96}, {0xC7, 0x84}, {0xE7, 0x97}, {0xC8, 0x85}, {0xE8, 0x98}, {0xC9, 0x86},
    {0xE9, 0x99}, {0xCA, 0x4B}, {0xEA, 0x9A}, {0xCB, 0x87}, {0xEB, 0x9B}, {0xCC, 0x4D}, {0xEC, 0x9C},
    {0xCD, 0x48}, {0xED, 0x9D}, {0xCE, 0x4F}, {0xEE, 0x6F}, {0xCF, 0x88}, {0xEF, 0x9E}, {0xD0, 0x50},
    {0xF0, 0x70}, {0xD1, 0x43}, {0xF1, 0x63}, {0xD2, 0x54}, {0xF2, 0x9F}, {0xD3, 0x89}, {0xF3, 0x79},
    {0xD4, 0x8A}, {0xF4, 0xAC}, {0xD5, 0x58}, {0xF5, 0x78}, {0xD6, 0xA9}, {0xF6, 0xAD}, {0xD7, 0x8B},
    {0xF7, 0xA0}, {0xD8, 0x8C}, {0xF8, 0xA1}, {0xD9, 0xAA}, {0xF9, 0xAE}, {0xDA, 0x8D}, {0xFA, 0xA2},
    {0xDB, 0x8E}, {0xFB, 0xA3}, {0xDC, 0x62}, {0xFC, 0xA4}, {0xDD, 0x8F}, {0xFD, 0xA5}, {0xDE, 0x90},
    {0xFE, 0xA6}, {0xDF, 0x91}, {0xFF, 0xA7},
}};

QString TuningUnknownRepresentation(const QString& editorType)
{
    return QStringLiteral("Unknown data representation (%1).").arg(editorType);
}

// 256^bytes - 1 in decimal, for any length the protocol allows.
QString TuningMaximumText(int bytes)
{
    // The number is kept as decimal digits because 256^bytes soon outgrows any integer type. Each
    // round multiplies by 256: for one byte, 1 becomes the digits 6, 5, 2, and taking 1 away
    // leaves "255".
    std::vector<int> digits{1}; // least significant first
    for (int n = 0; n < bytes; ++n) {
        int carry = 0;
        for (int& d : digits) {
            const int v = d * 256 + carry;
            d = v % 10;
            carry = v / 10;
        }
        for (; carry > 0; carry /= 10)
            digits.push_back(carry % 10);
    }
    digits[0] -= 1; // 256^n ends in 6 or is 1: never borrows
    while (digits.size() > 1 && digits.back() == 0)
        digits.pop_back();
    QString text;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it)
        text += QChar(u'0' + *it);
    return text;
}

// The value as bytes bytes, most significant first; raises the maximum error
// when it does not fit.
QString TuningNumberHex(quint64 value, int bytes)
{
    // Shifting a 64-bit value by 64 or more is undefined, hence the test of bytes first; a field
    // of eight bytes or more holds any value anyway. For one byte, 256 >> 8 is 1, so 256 is
    // refused with a maximum of 255.
    if (bytes < 8 && value >> (8 * bytes) != 0)
        throw Error(QStringLiteral("Number exceeds maximum value (%1).").arg(TuningMaximumText(bytes)));
    // Filled from the last byte backwards, so the bytes not reached stay zero: 258 in three bytes
    // gives "000102".
    QByteArray out(bytes, '\0');
    for (int n = bytes - 1; n >= 0 && value != 0; --n) {
        out[n] = char(value & 0xFF);
        value >>= 8;
    }
    return QString::fromLatin1(out.toHex().toUpper());
}

QString TuningQuoted(const QString& text)
{
    return QLatin1Char('"') + text + QLatin1Char('"');
}

} // namespace

QString TuningDeviceToDisplay(const QByteArray& bytes)
{
    // Bytes without a pair stay as they are. Some Cyrillic letters share a Latin letter's code on
    // the machine, so 0x41 is shown as the Cyrillic letter 0xC0.
    QByteArray display = bytes;
    for (char& c : display) {
        for (const auto& [shown, device] : kTuningDeviceMap)
            if (static_cast<unsigned char>(c) == device) {
                c = char(shown);
                break;
            }
    }
    return fromCp1251(display);
}

QByteArray TuningDisplayToDevice(const QString& text)
{
    QByteArray bytes = toCp1251(text);
    for (char& c : bytes) {
        for (const auto& [shown, device] : kTuningDeviceMap)
            if (static_cast<unsigned char>(c) == shown) {
                c = char(device);
                // Stopping at the first match matters: 0xC4 becomes 0xA8, which is itself the
                // display side of a later pair and would be turned again into 0x82.
                break;
            }
    }
    return bytes;
}

QString FormatTuningValue(const QString& hex, const QString& editorType)
{
    // An odd number of digits lacks its leading zero: "1F5" is read as "01F5".
    QString digits = hex;
    if (digits.size() % 2 != 0)
        digits.prepend(QLatin1Char('0'));
    // A value that is no hexadecimal text is a damaged reading, not an empty one.
    for (const QChar c : digits)
        if (!isxdigit(c.unicode() < 128 ? c.unicode() : 'x'))
            throw ConvertError(QStringLiteral("'%1' is not a valid integer value").arg(hex));
    // QByteArray::fromHex skips characters that are not hex digits, so the check above has to come
    // first.
    const QByteArray bytes = QByteArray::fromHex(digits.toLatin1());
    // No bytes means no value, whatever the representation; an unknown one is not reported in this
    // case.
    if (bytes.isEmpty())
        return {};
    // The last four bytes; numbers read them as a signed 32-bit value.
    quint64 n = 0;
    // Longer values lose their leading bytes here: "0100000002" gives 2.
    for (qsizetype i = std::max<qsizetype>(0, bytes.size() - 4); i < bytes.size(); ++i)
        n = (n << 8) | static_cast<unsigned char>(bytes[i]);
    // Narrowing to 32 bits before widening carries the sign over: FFFFFFFF becomes -1. The 64-bit
    // result leaves room for the doubling below.
    const qint64 signedN = qint32(quint32(n));
    const QString kind = editorType.trimmed().toLower();
    if (kind == QLatin1String("number"))
        return QString::number(signedN);
    if (kind == QLatin1String("number x 2"))
        return QString::number(signedN * 2);
    // Bit 23 is masked out before display: 800005 is shown as 5.
    if (kind == QLatin1String("vmcode"))
        return QString::number(n & 0xFF7FFFFFu);
    if (kind == QLatin1String("string"))
        return TuningDeviceToDisplay(bytes);
    // Eight digits a byte with leading zeros kept, so "05" is shown as "00000101".
    if (kind == QLatin1String("binary")) {
        QString text;
        for (char c : bytes)
            for (int bit = 7; bit >= 0; --bit)
                text += (static_cast<unsigned char>(c) >> bit) & 1 ? QLatin1Char('1') : QLatin1Char('0');
        return text;
    }
    // The low 16 bits hold four places of four bits, highest first; 8 is shown as "c" and anything
    // above it as "?". So 1280 is shown as "12c0".
    if (kind == QLatin1String("bev. seq.")) {
        QString text;
        for (int shift = 12; shift >= 0; shift -= 4) {
            const int d = int((n >> shift) & 0xF);
            text += d <= 7 ? QChar(u'0' + d) : d == 8 ? QLatin1Char('c') : QLatin1Char('?');
        }
        return text;
    }
    // From the lowest byte up: day mask, hours, minutes. 1E0801 has minutes 30, hours 8 and mask
    // 1, which gives "08:30 Mtwtfss". An upper-case letter marks a day that is set, and bit 0 is
    // the first letter.
    if (kind == QLatin1String("mhd")) {
        const int hours = int((n >> 8) & 0xFF);
        const int minutes = int((n >> 16) & 0xFF);
        const int mask = int(n & 0xFF);
        QString days = QStringLiteral("mtwtfss");
        for (int k = 0; k < 7; ++k)
            if (mask & (1 << k))
                days[k] = days[k].toUpper();
        return QStringLiteral("%1:%2 %3")
            .arg(hours, 2, 10, QLatin1Char('0'))
            .arg(minutes, 2, 10, QLatin1Char('0'))
            .arg(days);
    }
    throw Error(TuningUnknownRepresentation(editorType));
}

QString ParseTuningValue(const QString& text, const QString& editorType, int bytes)
{
    // A parameter without length is a command: it takes no value, and the representation is not
    // looked at.
    if (bytes <= 0) {
        if (!text.isEmpty())
            throw Error(QStringLiteral("Value can not be specified for this command."));
        return {};
    }
    // No line of a script carries a longer value.
    if (bytes > kMaxTuningValueBytes)
        throw Error(QStringLiteral("Value can not be longer than %1 bytes.").arg(kMaxTuningValueBytes));
    const QString kind = editorType.trimmed().toLower();
    if (kind == QLatin1String("number") || kind == QLatin1String("number x 2") || kind == QLatin1String("vmcode")) {
        const QString trimmed = text.trimmed();
        // A blank number means no value, unlike a blank binary field, which becomes zero bytes.
        if (trimmed.isEmpty())
            return {};
        qint64 n = StrToInt64(trimmed);
        if (kind == QLatin1String("number x 2")) {
            // The machine keeps half of what is shown, so 10 is stored as 5 and an odd number has
            // no stored form.
            if (n % 2 != 0)
                throw Error(QStringLiteral("Number must be even."));
            n /= 2;
        }
        if (n < 0)
            throw Error(QStringLiteral("Number must be nonnegative."));
        return TuningNumberHex(quint64(n), bytes);
    }
    if (kind == QLatin1String("string")) {
        if (text.size() > bytes)
            throw Error(QStringLiteral("Maximum string length is %1 characters.").arg(bytes));
        // Padding with blanks fills the field: "AB" in four bytes becomes "41422020". It is done
        // before the conversion, while a character still counts as one byte of the limit checked
        // above.
        const QByteArray device = TuningDisplayToDevice(text.leftJustified(bytes, QLatin1Char(' ')));
        return QString::fromLatin1(device.toHex().toUpper());
    }
    if (kind == QLatin1String("binary")) {
        QString digits = text.trimmed();
        // Leading zeros must not count against the width: "000000101" fits one byte and gives
        // "05". Text of zeros alone leaves no digits and so gives zero bytes.
        while (digits.startsWith(QLatin1Char('0')))
            digits.remove(0, 1);
        for (QChar c : digits)
            if (c != QLatin1Char('0') && c != QLatin1Char('1'))
                throw Error(QStringLiteral("Value %1 is not binary number.").arg(TuningQuoted(text)));
        // Written from the digits themselves: a flag field may be wider than any integer.
        if (digits.size() > qsizetype(bytes) * 8)
            throw Error(QStringLiteral("Number exceeds maximum value (%1).").arg(TuningMaximumText(bytes)));
        QByteArray out(bytes, '\0');
        // Counts bits from the right end of the text, which is the low bit of the last byte. With
        // "100000001" in two bytes, i = 0 sets bit 0 of the second byte and i = 8 sets bit 0 of
        // the first, giving "0101".
        for (qsizetype i = 0; i < digits.size(); ++i) {
            if (digits[digits.size() - 1 - i] == QLatin1Char('1')) {
                const qsizetype byte = bytes - 1 - i / 8;
                out[byte] = char(static_cast<unsigned char>(out[byte]) | (1 << (i % 8)));
            }
        }
        return QString::fromLatin1(out.toHex().toUpper());
    }
    if (kind == QLatin1String("bev. seq.")) {
        // The text is not trimmed for this representation, so surrounding blanks count as
        // characters.
        if (text.size() != 4)
            throw Error(QStringLiteral("String %1 must contain 4 characters.").arg(TuningQuoted(text)));
        quint64 n = 0;
        for (QChar c : text) {
            int d = -1;
            // The letter for 8 is taken in both cases and in both alphabets, since the Latin and
            // Cyrillic forms look alike.
            if (c >= QLatin1Char('0') && c <= QLatin1Char('7'))
                d = c.unicode() - '0';
            else if (c == QLatin1Char('C') || c == QLatin1Char('c') || c == QChar(0x0421) || c == QChar(0x0441))
                d = 8;
            if (d < 0)
                throw Error(QStringLiteral("Incorrect symbol in beverage sequence string (%1)").arg(c));
            // Each place takes four bits: "12c0" builds up as 1, 18, 296, 4736, which is 1280 in
            // hex.
            n = n * 16 + quint64(d);
        }
        return TuningNumberHex(n, bytes);
    }
    if (kind == QLatin1String("mhd")) {
        const QString t = text.trimmed();
        // Five characters of time, a blank and seven days; the fixed positions below rely on this
        // length.
        if (t.size() != 13)
            throw Error(QStringLiteral("String %1 must contain 13 characters in HH:MM mtwtfss format.")
                            .arg(TuningQuoted(text)));
        if (t[2] != QLatin1Char(':'))
            throw Error(QStringLiteral("Third character of %1 string must be a colon.").arg(TuningQuoted(text)));
        if (t[5] != QLatin1Char(' '))
            throw Error(QStringLiteral("Sixth character of  %1 string must be a space.").arg(TuningQuoted(text)));
        const QString days = t.mid(6, 7);
        const QString lower = days.toLower();
        // Comparing in lower case proves that all seven are letters in the right order, which lets
        // the case alone tell below whether a day is set.
        if (lower != QLatin1String("mtwtfss") && lower != QStringLiteral("пвсчпсв"))
            throw Error(QStringLiteral("Incorrect days of week sequence."));
        const qint64 hours = StrToInt64(t.mid(0, 2));
        const qint64 minutes = StrToInt64(t.mid(3, 2));
        if (hours < 0 || minutes < 0)
            throw Error(QStringLiteral("Number must be nonnegative."));
        int mask = 0;
        for (int k = 0; k < 7; ++k)
            if (days[k] == days[k].toUpper())
                mask |= 1 << k;
        // "08:30 Mtwtfss" gives 30 * 65536 + 8 * 256 + 1, or "1E0801" in three bytes, the layout
        // the formatter takes apart.
        return TuningNumberHex(quint64(minutes) * 65536 + quint64(hours) * 256 + quint64(mask), bytes);
    }
    throw Error(TuningUnknownRepresentation(editorType));
}

} // namespace zx
