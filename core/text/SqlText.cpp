#include "core/text/SqlText.h"

namespace zx {

bool IsInsideQuotes(const QString& text, int position)
{
    const qsizetype end = qMin<qsizetype>(qMax(position, 1) - 1, text.size());
    int quotes = 0;
    for (qsizetype i = 0; i < end; ++i)
        if (text[i] == u'\'')
            ++quotes;
    return quotes % 2 != 0;
}

namespace {

} // namespace

bool IsIdentifierChar(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'_';
}

QString CopyIdentifier(const QString& text, int from)
{
    if (from < 1)
        return QString();
    const qsizetype begin = from - 1;
    qsizetype end = begin;
    while (end < text.size() && IsIdentifierChar(text[end]))
        ++end;
    return begin < text.size() ? text.mid(begin, end - begin) : QString();
}

int PosFrom(const QString& sub, const QString& text, int start)
{
    const qsizetype at = text.indexOf(sub, qMax(start, 1) - 1);
    return at < 0 ? 0 : int(at) + 1;
}

int ComparePointers(const void* a, const void* b)
{
    const auto x = reinterpret_cast<quintptr>(a);
    const auto y = reinterpret_cast<quintptr>(b);
    if (x == y)
        return 0;
    return x < y ? 1 : -1;
}

QString BlankParamMarkers(const QString& sql, const std::function<void(const QString& name)>& onMarker)
{
    QString text = sql;
    bool inQuotes = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\'') {
            inQuotes = !inQuotes;
        } else if (c == u'?' && !inQuotes) {
            const QString name = CopyIdentifier(text, int(i) + 2);
            for (qsizetype k = 0; k < name.size(); ++k)
                text[i + 1 + k] = u' ';
            if (onMarker)
                onMarker(name);
            i += name.size();
        }
    }
    return text;
}

QString UnescapeLogText(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        switch (c.unicode()) {
        case 8: c = u'\t'; break;
        case 11: c = u'\n'; break;
        case 12: c = u'\r'; break;
        default: break;
        }
    }
    return out;
}

} // namespace zx
