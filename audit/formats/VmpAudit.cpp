/*
 * Turns the raw bytes of a parameter audit into line-based text, and such text into a formatted
 * sheet. VmpAuditToText writes a header line and one line of hex fields a record; showVmpAudit
 * splits the text again, takes manufacturer and model from the header and looks the parameters up
 * in the protocol description. The two halves are joined by nothing but the text, so the header's
 * field order and the fixed columns of the record lines must change on both sides together. The
 * decimal point is found in a pass of its own before rows are written.
 */
#include "audit/formats/VmpAudit.h"

#include "audit/formats/AuditSheet.h"
#include "audit/formats/TuningValue.h"
#include "audit/formats/VMProtocol.h"
#include "core/text/Error.h"
#include "core/text/InterfaceLocale.h"
#include "core/text/Translate.h"

#include <QLocale>
#include <QStringList>

#include <algorithm>
#include <cctype>

namespace zx {

QString FormatVmValue(const QString& hex, const QString& editorType)
{
    return FormatTuningValue(hex, editorType);
}

QString DecodeVmText(const QByteArray& bytes)
{
    return TuningDeviceToDisplay(bytes);
}

QString ValuesToStr(const QVariantList& values)
{
    QString line;
    for (const QVariant& v : values) {
        if (v.typeId() == QMetaType::QString) {
            QString text = v.toString();
            // A line break becomes one 0x0B character before the length is taken, so the length
            // counts it once and the text cannot split a line that vmpLines later cuts at CR LF.
            text.replace(QStringLiteral("\r\n"), QString(QChar(0x0B)));
            // Length in hex, blank, text, blank: "ab" gives "2 ab ", and an empty text gives "0"
            // with two blanks. A reader has to go by the length, as the text may hold blanks
            // itself.
            line += QString::number(text.size(), 16).toUpper() + QLatin1Char(' ') + text + QLatin1Char(' ');
        } else {
            line += QString::number(v.toLongLong(), 16).toUpper() + QLatin1Char(' ');
        }
    }
    return line;
}

QString VmpAuditReasonText(int code)
{
    static const char* const reasons[] = {"Запланированный аудит", "Запрос пользователя", "Запуск ТА",
                                          "Инкассация ТА", "Загрузка ТА"};
    // Codes count from 1 and the table from 0, so code 3 takes reasons[2]; the range test keeps
    // other codes from indexing outside it.
    return code >= 1 && code <= 5 ? Translate(QString::fromUtf8(reasons[code - 1])) : QString();
}

QString VmpAuditToText(const QByteArray& audit, const QDateTime& auditDt, int* cutAt)
{
    const auto* b = reinterpret_cast<const unsigned char*>(audit.constData());
    const qsizetype size = audit.size();
    // Bytes past the end read as 0, so a short or empty audit still yields a complete header line.
    const auto byteAt = [&](qsizetype i) { return i < size ? int(b[i]) : 0; };
    const QString crlf = QStringLiteral("\r\n");
    // Seven fields, in the order showVmpAudit reads them back. Bytes 2 to 4 form one number, high
    // byte first: 01 02 03 is 0x010203, or 66051.
    QString out = ValuesToStr({InterfaceLocale().toString(auditDt, QLocale::ShortFormat), QString(), byteAt(0), byteAt(1),
                               (byteAt(2) << 16) | (byteAt(3) << 8) | byteAt(4), QString(),
                               VmpAuditReasonText(byteAt(5))})
                  + crlf;
    qsizetype p = 0;
    // Records start behind the first zero byte found from offset 5 on; whatever stands before it
    // is stepped over.
    for (qsizetype i = 5; i < size; ++i)
        if (b[i] == 0) {
            p = i + 1;
            break;
        }
    if (cutAt)
        *cutAt = -1;
    static const char hex[] = "0123456789ABCDEF";
    const auto hex2 = [&](QString& s, int v) {
        s += QLatin1Char(hex[(v >> 4) & 0xF]);
        s += QLatin1Char(hex[v & 0xF]);
    };
    while (p < size - 1) {
        // A record is number, index, length n and n value bytes. The test for three remaining
        // bytes has to come first, because the second one reads the length at p + 2.
        if (size - p < 3 || size - p - 3 < b[p + 2]) {
            if (cutAt)
                *cutAt = int(p);
            break;
        }
        const int par = b[p], x = b[p + 1], n = b[p + 2];
        int read = x, second = 0;
        // An index of 100 or more goes whole into the second field and, less 100, into the read
        // field: 130 with data gives 1E and 82. Without data the read field is 00.
        if (x >= 100) {
            second = x;
            read = n > 0 ? x - 100 : 0;
        }
        QString line;
        line.reserve(9 + 2 * n);
        line += QLatin1Char('0');
        hex2(line, par);
        hex2(line, read);
        hex2(line, second);
        line += QLatin1String("00");
        for (int i = 0; i < n; ++i)
            hex2(line, b[p + 3 + i]);
        out += line + crlf;
        // The step is at least 3, so the loop moves on even over records with an empty value.
        p += n + 3;
    }
    return out;
}

namespace {

// One record line taken apart. The value stays text, because its length matters to the decimal
// point test and its format depends on the parameter.
struct VmpLine {
    int par = 0;
    int read = 0;
    int error = 0;
    QString value;
};

int vmpHexField(const QString& line, int from, int count)
{
    bool ok = false;
    const QString digits = line.mid(from, count);
    // mid() returns fewer characters when the line ends early, so a lone "1" in a two-digit field
    // is an error and not the number 1.
    const int v = digits.size() == count ? digits.toInt(&ok, 16) : 0;
    if (!ok)
        throw ConvertError(QStringLiteral("'%1' is not a valid integer value").arg(digits));
    return v;
}

// Positions are 1-based in the format: 2-3 number, 4-5 read index, 6-7 second
// index (not used here), 8-9 error code, the value from 10 on.
VmpLine vmpParse(const QString& line)
{
    VmpLine l;
    l.par = vmpHexField(line, 1, 2);
    l.read = vmpHexField(line, 3, 2);
    l.error = vmpHexField(line, 7, 2);
    l.value = line.mid(9);
    return l;
}

bool vmpIsDecimalPointLine(const VmpLine& l)
{
    // Exactly two digits mean one byte, which VmpDecimalPoint relies on when it splits the value
    // into a high and a low digit.
    return l.error == 0 && l.par == 101 && l.read == 30 && l.value.size() == 2;
}

bool vmpIsHex(const QString& s)
{
    // isxdigit needs a value that fits an unsigned char, so anything outside ASCII is swapped for
    // 'x', which is no hex digit. An empty text passes.
    for (const QChar c : s)
        if (!isxdigit(c.unicode() < 128 ? c.unicode() : 'x'))
            return false;
    return true;
}

QStringList vmpLines(const QString& text)
{
    QStringList lines = text.split(QStringLiteral("\r\n"));
    // The CR LF after the last record leaves an empty entry that vmpParse would refuse. Blank
    // lines between records stay.
    while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
        lines.removeLast();
    while (!lines.isEmpty() && lines.first().trimmed().isEmpty())
        lines.removeFirst();
    return lines;
}

bool vmpSkippedSelection(int manufacturer, int model, int par, int read)
{
    if (manufacturer != 1 || read == 0)
        return false;
    if (!((par >= 30 && par <= 33) || (par >= 130 && par <= 135)))
        return false;
    // The index as a whole and its last digit are limited separately: for model 67, 46 is shown,
    // 47 is skipped for its last digit and 50 for its size.
    switch (model) {
    case 67: return read >= 50 || read % 10 > 6;
    case 68: return read >= 60 || read % 10 > 6;
    case 69:
    case 92: return read >= 80 || read % 10 > 8;
    default: return false;
    }
}

} // namespace

int VmpDecimalPoint(const QString& vmpText)
{
    const QStringList lines = vmpLines(vmpText);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        VmpLine l;
        try {
            l = vmpParse(lines[i]);
        } catch (const ConvertError&) {
            // An unreadable line is passed over here; showVmpAudit parses it again and raises the
            // error there.
            continue;
        }
        if (!vmpIsDecimalPointLine(l) || !vmpIsHex(l.value))
            continue;
        const int v = l.value.toInt(nullptr, 16);
        // High digit minus low digit plus 1, or the high digit alone when the low one is 0: 13
        // gives 1 - 3 + 1 = -1, and 20 gives 2.
        return v % 16 != 0 ? v / 16 - v % 16 + 1 : v / 16;
    }
    return 0;
}

QString VmpScaledValue(const QString& integer, int decimalPoint)
{
    QString digits = integer.trimmed();
    bool negative = false;
    if (digits.startsWith(QLatin1Char('-')) || digits.startsWith(QLatin1Char('+'))) {
        negative = digits[0] == QLatin1Char('-');
        digits.remove(0, 1);
    }
    if (digits.isEmpty() || !std::all_of(digits.begin(), digits.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        throw ConvertError(QStringLiteral("'%1' is not a valid integer value").arg(integer));
    QString intPart, fraction;
    if (decimalPoint >= 0) {
        intPart = digits + QString(decimalPoint, QLatin1Char('0'));
    } else {
        const int shift = -decimalPoint;
        // Zeros in front leave one digit for the integer part: "5" by -2 becomes "005", split into
        // "0" and "05".
        if (digits.size() <= shift)
            digits.prepend(QString(shift - digits.size() + 1, QLatin1Char('0')));
        intPart = digits.left(digits.size() - shift);
        fraction = digits.right(shift);
    }
    while (intPart.size() > 1 && intPart[0] == QLatin1Char('0'))
        intPart.remove(0, 1);
    // Trailing zeros go, and the separator with them when nothing is left: "1200" by -2 ends as
    // "12".
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    QString out = intPart;
    if (!fraction.isEmpty())
        out += QLocale().decimalPoint() + fraction;
    // A negative zero such as "-0" is shown without its sign.
    if (negative && out != QLatin1String("0"))
        out.prepend(QLatin1Char('-'));
    return out;
}

void showVmpAudit(TAuditSheet& sheet, const QString& vmpText, const TVMProtocol& protocol,
                  const TAuditRecordTexts& record)
{
    RenderAuditSheet(sheet, [&](TAuditSheet& s) {
        using W = TAuditSheetWriter;
        W w(s);
        const QStringList lines = vmpLines(vmpText);
        TStringStorage header(lines.isEmpty() ? QString() : lines.first());
        QString date, reason;
        int manufacturer = 0, model = 0;
        if (!lines.isEmpty()) {
            date = header.readString();
            // Fields the sheet does not use are read all the same, to get to those behind them.
            header.readString();
            manufacturer = header.readInteger();
            model = header.readInteger();
            header.readInteger();
            header.readString();
            reason = header.readString();
        }
        // Taken from the whole text beforehand, as the 101/30 line may stand below the values it
        // scales.
        const int decimalPoint = VmpDecimalPoint(vmpText);
        w.columnPixels(0, 300);
        w.columnPixels(1, 150);
        w.title(0, 0, protocol.getModelName(manufacturer, model), 10, true, W::kBlue);
        const QString labels[] = {QStringLiteral("Serial number"), QStringLiteral("Shop"),
                                  QStringLiteral("Location"),      QStringLiteral("Date"),
                                  QStringLiteral("Audit program"), QStringLiteral("Audit reason"),
                                  QStringLiteral("Decimal Point Position")};
        const QString values[] = {record.serialNumber, record.point,    record.location,
                                  date,                record.prgName, reason,
                                  QString::number(decimalPoint)};
        for (int i = 0; i < 7; ++i) {
            w.put(0, i + 1, labels[i], "dddd", W::kWhite);
            w.put(1, i + 1, values[i], "dddd", W::kWhite);
        }
        int row = 8;
        int previous = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const VmpLine l = vmpParse(lines[i]);
            // Tested before the two skips below, so a failed read ends the sheet even for a
            // parameter that would not be shown.
            if (l.error != 0)
                throw Error(Translate(QStringLiteral("Параметр считан с ошибкой")));
            if (vmpIsDecimalPointLine(l))
                continue;
            // Skipping comes before the group title, so a group with no line to show gets no
            // heading.
            if (vmpSkippedSelection(manufacturer, model, l.par, l.read))
                continue;
            if (l.par != previous) {
                const TVMParameterGroup* group = protocol.findGroup(l.par);
                if (!group)
                    throw Error(Translate(QStringLiteral("Неизвестный параметр.")));
                w.title(0, row, group->name.trimmed(), 10, true, W::kBlue);
                ++row;
                previous = l.par;
            }
            // Index 0 is looked up as a parameter that has no index.
            const TVMParameter* parameter =
                protocol.findParameter(l.par, l.read == 0 ? std::nullopt : std::optional<int>(l.read));
            if (!parameter)
                throw Error(Translate(QStringLiteral("Неизвестный параметр")));
            w.put(0, row, parameter->name.trimmed(), "dddd", W::kWhite);
            if (!vmpIsHex(l.value))
                throw ConvertError(QStringLiteral("'%1' is not a valid hexadecimal value").arg(l.value));
            QString value = FormatVmValue(l.value, protocol.editorType(*parameter));
            // These parameters are shifted by the decimal point. Their formatted value must be a
            // plain integer, or VmpScaledValue raises.
            const bool scaled =
                (l.par == 125 && (l.read == 1 || l.read == 8 || l.read == 9 || l.read == 10 || l.read == 53))
                || l.par == 99;
            if (scaled)
                value = VmpScaledValue(value, decimalPoint);
            w.put(1, row, value, "dddd", W::kWhite);
            ++row;
        }
    });
}

} // namespace zx
