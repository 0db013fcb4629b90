/*
 * Splits a report into lines and fields, finds elements by segment name and judges whether the
 * report's end is intact. TDtsReport keeps the lines and an index of each segment's first line,
 * which getDtsElement uses before it splits that one line. The trailer check scans for its lines
 * by prefix, recomputes the check value over the lines before G85 and compares it with the one
 * carried there. Segment names and prefixes are matched without regard to case throughout.
 */
#include "audit/formats/DtsReport.h"

#include "core/text/CodePage.h"
#include "core/text/Error.h"
#include "core/text/Hashes.h"
#include "core/text/Translate.h"

#include <limits>

namespace zx {

// Empty fields are kept so that the numbering holds: "CA2*5**7" gives "5", "" and "7", and "CA2*"
// gives one empty field.
TDtsLine SplitDtsLine(QStringView line)
{
    TDtsLine out;
    const qsizetype star = line.indexOf(QLatin1Char('*'));
    if (star < 0)
        return out; // no segment name, no fields
    out.segment = line.left(star).toString();
    qsizetype from = star + 1;
    for (;;) {
        const qsizetype next = line.indexOf(QLatin1Char('*'), from);
        if (next < 0) {
            out.fields.append(line.mid(from).toString());
            break;
        }
        out.fields.append(line.mid(from, next - from).toString());
        from = next + 1;
    }
    return out;
}

std::optional<int> DtsToInt(QStringView text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    if (i == text.size())
        return std::nullopt;
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t ch = text[i].unicode();
        if (ch < u'0' || ch > u'9')
            return std::nullopt;
        value = value * 10 + (ch - u'0');
        // Lets 2147483648 pass for now, because with a minus sign it is the smallest int; the test
        // after the loop refuses it without one. Stopping here also keeps a long run of digits
        // from overflowing value.
        if (value > qint64(std::numeric_limits<int>::max()) + 1)
            return std::nullopt;
    }
    if (negative)
        value = -value;
    if (value > std::numeric_limits<int>::max() || value < std::numeric_limits<int>::min())
        return std::nullopt;
    return int(value);
}

int DtsToIntOrThrow(QStringView text)
{
    if (const auto v = DtsToInt(text))
        return *v;
    throw ConvertError(QStringLiteral("\"%1\" не является целым числом.").arg(text.left(40)));
}

TDtsReport::TDtsReport(const QString& text)
{
    const qsizetype n = text.size();
    qsizetype begin = 0;
    // Empty lines are kept, so an index matches the line's place in the source: "A", CR LF, LF,
    // "B" gives "A", "" and "B". The LF of a CR LF pair is stepped over, or it would add an empty
    // line.
    for (qsizetype i = 0; i < n; ++i) {
        const QChar ch = text[i];
        if (ch != QLatin1Char('\r') && ch != QLatin1Char('\n'))
            continue;
        m_lines.append(text.mid(begin, i - begin));
        if (ch == QLatin1Char('\r') && i + 1 < n && text[i + 1] == QLatin1Char('\n'))
            ++i;
        begin = i + 1;
    }
    if (begin < n)
        m_lines.append(text.mid(begin));

    // Lines without an asterisk have no segment name and stay out of the index.
    for (int i = 0; i < m_lines.size(); ++i) {
        const QString& l = m_lines[i];
        const qsizetype star = l.indexOf(QLatin1Char('*'));
        if (star < 0)
            continue;
        const QString segment = l.left(star).toUpper();
        if (!m_first.contains(segment))
            m_first.insert(segment, i);
    }
}

int TDtsReport::firstLineOf(QStringView segment) const
{
    // Index keys end before the first asterisk, so such a name needs a scan: "CA2*1" finds the
    // first line that begins with "CA2*1*".
    if (segment.contains(QLatin1Char('*'))) {
        // Never a segment name of the index; the prefix rule still applies.
        const QString prefix = segment.toString() + QLatin1Char('*');
        for (int i = 0; i < m_lines.size(); ++i)
            if (DtsLineStartsWith(m_lines[i], prefix))
                return i;
        return -1;
    }
    return m_first.value(segment.toString().toUpper(), -1);
}

// For "CA201" the last two characters give field 1 and the rest gives segment "CA2"; a name under
// three characters would leave no segment.
QString getDtsElement(const TDtsReport& report, QStringView elementName)
{
    if (elementName.size() < 3)
        return QString();
    const QStringView digits = elementName.right(2);
    const auto number = DtsToInt(digits);
    // DtsToInt accepts a sign, so the test of the first character is what refuses "+5" as a field
    // number. "00" is refused too, as fields count from 1.
    if (!number || *number < 1 || digits[0] < QLatin1Char('0') || digits[0] > QLatin1Char('9'))
        return QString();
    const int i = report.firstLineOf(elementName.chopped(2));
    if (i < 0)
        return QString();
    return SplitDtsLine(report.line(i)).field(*number);
}

bool DtsLineStartsWith(QStringView line, QStringView prefix)
{
    return line.startsWith(prefix, Qt::CaseInsensitive);
}

bool DtsLineStartsWith(QStringView line, QLatin1StringView prefix)
{
    return line.startsWith(prefix, Qt::CaseInsensitive);
}

QString FindProductLine(QStringView prefix, const TDtsReport& report, int start)
{
    // The "PA1*" test comes first and also applies to the line at start, so a caller has to start
    // after the product's own PA1 line.
    for (int i = qMax(0, start); i < report.count(); ++i) {
        const QString& l = report.line(i);
        if (DtsLineStartsWith(l, QLatin1StringView("PA1*")))
            return QString();
        if (DtsLineStartsWith(l, prefix))
            return l;
    }
    return QString();
}

namespace {

// The prefixes passed in end with the asterisk, so "ST*" does not match a longer segment name that
// merely begins with ST.
int dtsReportFirstOf(const TDtsReport& report, QLatin1StringView prefix, int from = 0)
{
    for (int i = qMax(0, from); i < report.count(); ++i)
        if (DtsLineStartsWith(report.line(i), prefix))
            return i;
    return -1;
}

} // namespace

int DtsCheckValue(const TDtsReport& report)
{
    const int g85 = dtsReportFirstOf(report, QLatin1StringView("G85*"));
    if (g85 < 0)
        return -1;
    int st = dtsReportFirstOf(report, QLatin1StringView("ST*"));
    // An ST that comes only after G85 cannot open the checked range, so the range then starts at
    // the first line.
    if (st < 0 || st > g85)
        st = 0;
    QByteArray checked;
    for (int i = st; i < g85; ++i)
        checked += toCp1251(report.line(i)) + "\r\n";
    return CRC16Value(checked);
}

TDtsTrailer CheckDtsTrailer(const TDtsReport& report)
{
    const int check = DtsCheckValue(report);
    // A value of 0 or more means that a G85 line was found, so the index looked up next is valid.
    if (check >= 0) {
        const int g85 = dtsReportFirstOf(report, QLatin1StringView("G85*"));
        bool ok = false;
        const QString carried = SplitDtsLine(report.line(g85)).field(1).trimmed();
        const uint value = carried.toUInt(&ok, 16);
        // The carried value is hexadecimal: "1A" and "001A" both stand for 26. An empty field,
        // other characters or more than four characters count as a mismatch.
        return ok && carried.size() <= 4 && value == uint(check) ? TDtsTrailer::Verified : TDtsTrailer::Mismatch;
    }
    if (dtsReportFirstOf(report, QLatin1StringView("SE*")) >= 0 || dtsReportFirstOf(report, QLatin1StringView("DXE*")) >= 0)
        return TDtsTrailer::NoCheck;
    return TDtsTrailer::Missing;
}

QString DtsChecksumMismatchText()
{
    return Translate(QStringLiteral("Контрольная сумма аудита не совпадает"));
}

QString DtsTrailerMissingText()
{
    return Translate(QStringLiteral("Отчёт аудита без завершения (нет G85, SE и DXE): файл может быть обрезан"));
}

QString DtsTrailerMissingQuestion()
{
    return Translate(QStringLiteral("Отчёт аудита без завершения (нет G85, SE и DXE): файл может быть обрезан, "
                                    "и его счётчики могут быть неполными. Загрузить аудит в документ?"));
}

namespace {

// Accepts the 26 Latin letters only, so a Cyrillic capital that looks the same does not count as
// part of a prefix.
bool dtsReportIsUpperLatin(QChar ch)
{
    return ch >= QLatin1Char('A') && ch <= QLatin1Char('Z');
}

QString dtsReportWithoutLeadingZeros(const QString& s)
{
    qsizetype i = 0;
    while (i < s.size() && s[i] == QLatin1Char('0'))
        ++i;
    return s.mid(i);
}

} // namespace

// "ABC00123" becomes "123". "ABC" alone stays, since the letters go only when something follows
// them, and "ABC000" ends up empty and gives way to the fallback. The fallback loses its zeros but
// not its letters, and the result is empty when it has nothing else.
QString NormaliseMachineCode(const QString& fallback, const QString& id)
{
    QString r = id;
    if (r.size() > 3 && dtsReportIsUpperLatin(r[0]) && dtsReportIsUpperLatin(r[1]) && dtsReportIsUpperLatin(r[2]))
        r.remove(0, 3);
    r = dtsReportWithoutLeadingZeros(r);
    if (r.isEmpty())
        r = dtsReportWithoutLeadingZeros(fallback);
    return r;
}

} // namespace zx
