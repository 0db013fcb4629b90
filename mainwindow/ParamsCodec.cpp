#include "mainwindow/ParamsCodec.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace zx {

namespace {

// Digits only: no sign, no blanks, no exponent, so the text is safe in SQL.
bool paramsCodecDigits(const QString& text)
{
    if (text.isEmpty() || text.size() > 18)
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

constexpr int kSnackItems = 4;

} // namespace

int TParamsCodec::snackIndex(const QString& stored)
{
    const QString text = stored.trimmed();
    if (text.isEmpty())
        return 1;
    if (!paramsCodecDigits(text))
        return 0;
    const int value = text.toInt();
    if (value == 3)
        return 0;
    return value + 1 < kSnackItems ? value + 1 : 0;
}

QString TParamsCodec::snackStored(int index)
{
    if (index <= 0 || index >= kSnackItems)
        return QStringLiteral("3");
    return QString::number(index - 1);
}

int TParamsCodec::fillerIndex(const QString& stored)
{
    const QString text = stored.trimmed();
    if (!paramsCodecDigits(text))
        return 0;
    const int value = text.toInt();
    return value < kFillerItems ? value : 0;
}

QString TParamsCodec::fillerStored(int index)
{
    return QString::number(index > 0 && index < kFillerItems ? index : 0);
}

qint64 TParamsCodec::id(const QString& stored)
{
    const QString text = stored.trimmed();
    if (!paramsCodecDigits(text))
        return 0;
    const qint64 value = text.toLongLong();
    return value > 0 && value <= 0x7fffffff ? value : 0;
}

QString TParamsCodec::idStored(qint64 id)
{
    return id > 0 ? QString::number(id) : QString();
}

QString TParamsCodec::idList(const QStringList& stored)
{
    QStringList ids;
    for (const QString& text : stored)
        if (const qint64 value = id(text))
            ids << QString::number(value);
    return ids.join(u',');
}

bool TParamsCodec::flag(const QString& stored, bool absentTicked)
{
    return absentTicked ? stored != QLatin1String("0") : stored == QLatin1String("1");
}

int TParamsCodec::whole(const QString& stored, int min, int max)
{
    bool ok = false;
    const int value = stored.trimmed().toInt(&ok);
    return ok ? std::clamp(value, min, max) : std::clamp(0, min, max);
}

double TParamsCodec::decimal(const QString& stored)
{
    bool ok = false;
    const double value = typedDecimal(stored, &ok);
    return ok ? value : 0;
}

QString TParamsCodec::decimalStored(double value)
{
    QString text = QLocale::c().toString(value, 'f', 2);
    text.remove(u',');
    if (text.contains(u'.')) {
        while (text.endsWith(u'0'))
            text.chop(1);
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    return text == QLatin1String("-0") ? QStringLiteral("0") : text;
}

double TParamsCodec::typedDecimal(const QString& text, bool* ok)
{
    QString clean;
    for (QChar c : text) {
        if (c.isSpace() || c == QChar(0x00a0) || c == QChar(0x202f))
            continue;
        clean += c == u',' ? u'.' : c;
    }
    bool parsed = false;
    double value = clean.isEmpty() ? 0 : QLocale::c().toDouble(clean, &parsed);
    if (!std::isfinite(value))
        parsed = false;
    if (ok)
        *ok = parsed;
    return parsed ? value : 0;
}

} // namespace zx
