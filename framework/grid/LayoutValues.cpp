/*
 * Converts numbers and flags to and from stored text, and scans blank-separated text from left to
 * right. The scanner's reads share one position: countedText builds on integer, which builds on
 * token. A failed read does not put that position back, while the output argument is written only
 * on success.
 */
#include "framework/grid/LayoutValues.h"

#include <cmath>

namespace zx {

QString StoredFloatText(double value)
{
    // Fifteen significant digits: what the old files held, and enough for a
    // day number with its time of day.
    return QString::number(value, 'g', 15);
}

bool ParseStoredFloat(const QString& text, double& value)
{
    QString t = text.trimmed();
    // A decimal comma is accepted too: "1,5" gives 1.5, but "1,234.5" turns into "1.234.5" and
    // fails.
    t.replace(u',', u'.');
    bool ok = false;
    const double v = t.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

bool ParseStoredInt(const QString& text, int& value)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    if (!ok)
        return false;
    value = v;
    return true;
}

QString StoredBoolText(bool value)
{
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

bool StoredTextToBool(const QString& text, bool def)
{
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    double number = 0;
    // Any nonzero number counts as true, so "-1" is true and "0,0" false.
    if (ParseStoredFloat(t, number))
        return number != 0;
    return def;
}

bool TLayoutScanner::atEnd() const
{
    for (qsizetype i = m_pos; i < m_text.size(); ++i)
        if (m_text[i] != u' ')
            return false;
    return true;
}

void TLayoutScanner::skipBlanks()
{
    while (m_pos < m_text.size() && m_text[m_pos] == u' ')
        ++m_pos;
}

bool TLayoutScanner::token(QString& out)
{
    skipBlanks();
    const qsizetype start = m_pos;
    while (m_pos < m_text.size() && m_text[m_pos] != u' ')
        ++m_pos;
    if (m_pos == start)
        return false;
    out = m_text.mid(start, m_pos - start);
    return true;
}

bool TLayoutScanner::integer(int& out)
{
    QString t;
    return token(t) && ParseStoredInt(t, out);
}

// From "5 ab cd 7" this takes "ab cd" and stops at the blank before 7.
bool TLayoutScanner::countedText(QString& out)
{
    int length = 0;
    if (!integer(length) || length < 0)
        return false;
    // Exactly one blank separates the count from the caption, which may
    // itself begin with blanks.
    if (m_pos >= m_text.size() || m_text[m_pos] != u' ')
        return false;
    ++m_pos;
    // Comparing with what remains keeps mid from silently returning a shorter text.
    if (length > m_text.size() - m_pos)
        return false;
    out = m_text.mid(m_pos, length);
    m_pos += length;
    return true;
}

} // namespace zx
