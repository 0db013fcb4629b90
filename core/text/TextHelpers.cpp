#include "core/text/TextHelpers.h"

#include "core/text/CodePage.h"
#include "core/text/Error.h"
#include "core/text/FormatSettings.h"

#include <QDate>
#include <QTime>

#include <algorithm>
#include <cmath>

namespace zx {

namespace {

bool isNumberDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

QString notIntegerHexPair(const QString& text)
{
    return QStringLiteral("'%1' is not a valid integer value").arg(text);
}

} // namespace

bool IsSameText(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

bool IsTextInList(const QString& text, const QStringList& list)
{
    return list.contains(text, Qt::CaseInsensitive);
}

// ---------------------------------------------------------------------------
// Conversions

QString DateTimeToSQL(const QDateTime& dateTime)
{
    // A missing date-time is day zero of the stored date numbers, as the server
    // reads it, rather than an empty literal that breaks the statement.
    const QDateTime dt = dateTime.isValid() ? dateTime : QDateTime(QDate(1899, 12, 30), QTime(0, 0));
    return u'\'' + QLocale::c().toString(dt, QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")) + u'\'';
}

QString TrimBlanks(const QString& text)
{
    qsizetype b = 0, e = text.size();
    while (b < e && text[b].unicode() <= u' ')
        ++b;
    while (e > b && text[e - 1].unicode() <= u' ')
        --e;
    return text.mid(b, e - b);
}

QString CleanFloatText(const QString& text)
{
    QString s = TrimBlanks(text);
    // A unit typed after the number ("12,5 р.") must not lend its "." as the
    // decimal mark, so whatever follows the last digit goes first.
    qsizetype lastDigit = s.size() - 1;
    while (lastDigit >= 0 && !isNumberDigit(s[lastDigit]))
        --lastDigit;
    if (lastDigit >= 0)
        s.truncate(lastDigit + 1);

    const QChar decimal = LocaleFormatSettings().decimalSeparator;
    QString reversed;
    reversed.reserve(s.size());
    bool markUsed = false;
    for (qsizetype i = s.size() - 1; i >= 0; --i) {
        const QChar c = s[i];
        if (isNumberDigit(c) || c == u'e') {
            reversed += c;
        } else if (c == u',' || c == u'.' || (c == u'-' && i > 0)) {
            if (!markUsed) {
                reversed += decimal;
                markUsed = true;
            }
        } else if (c == u'-') {
            reversed += c;
        }
    }
    std::reverse(reversed.begin(), reversed.end());
    return reversed;
}

double TypedNumber(const QString& text, bool* ok)
{
    QString clean = CleanFloatText(text);
    const QChar decimal = LocaleFormatSettings().decimalSeparator;
    if (decimal != u'.')
        clean.replace(decimal, u'.');
    bool parsed = false;
    const double v = clean.isEmpty() ? 0 : clean.toDouble(&parsed);
    const bool good = parsed && std::isfinite(v);
    if (ok)
        *ok = good;
    return good ? v : 0;
}

QString CleanIntText(const QString& text)
{
    QString out;
    for (QChar c : TrimBlanks(text))
        if (isNumberDigit(c) || c == u'-')
            out += c;
    return out;
}

QString StrToHex(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toHex().toUpper());
}

QByteArray HexToStr(const QString& hex)
{
    const QString s = hex.size() % 2 ? u'0' + hex : hex;
    QByteArray out;
    out.reserve(s.size() / 2);
    const auto nibble = [](QChar c) -> int {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9')
            return u - u'0';
        if (u >= u'a' && u <= u'f')
            return u - u'a' + 10;
        if (u >= u'A' && u <= u'F')
            return u - u'A' + 10;
        return -1;
    };
    for (qsizetype i = 0; i < s.size(); i += 2) {
        const int hi = nibble(s[i]);
        const int lo = nibble(s[i + 1]);
        if (hi < 0 || lo < 0)
            throw ConvertError(notIntegerHexPair(s.mid(i, 2)));
        out.append(char(hi * 16 + lo));
    }
    return out;
}

QString EncodeBase64(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64());
}

QString ReplaceLineBreaks(const QString& text)
{
    QString out = text;
    return out.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
}

void ParseModalSD(const QString& text, QStringList* sources, QStringList* destinations)
{
    QStringList items;
    for (const QString& part : QString(text).replace(u';', u',').split(u',')) {
        const QString item = part.trimmed();
        if (!item.isEmpty())
            items += item;
    }
    if (items.size() % 2)
        throw Error(QStringLiteral("Incorrect number of fields in modalSD parameter."));
    if (sources)
        sources->clear();
    if (destinations)
        destinations->clear();
    for (qsizetype i = 0; i < items.size(); i += 2) {
        if (sources)
            *sources += items[i];
        if (destinations)
            *destinations += items[i + 1];
    }
}

QByteArray AnsiToOem(const QByteArray& ansi)
{
    return cp1251ToCp866(ansi);
}

QByteArray AnsiToOem(const QString& text)
{
    return cp1251ToCp866(toCp1251(text));
}

} // namespace zx
