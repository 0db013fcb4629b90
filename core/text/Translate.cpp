#include "core/text/Translate.h"

#include "core/text/Error.h"
#include "core/text/FormatSettings.h"
#include "core/text/TextHelpers.h"
#include "core/text/Translator.h"

#include <cmath>
#include <mutex>

namespace zx {

// Application title

namespace {

struct TitleHolder {
    std::mutex mutex;
    QString title = QStringLiteral("Zorvix");
};

TitleHolder& titleHolder()
{
    static TitleHolder holder;
    return holder;
}

} // namespace

QString ApplicationTitle()
{
    TitleHolder& h = titleHolder();
    std::lock_guard lock(h.mutex);
    return h.title;
}

void SetApplicationTitle(const QString& title)
{
    TitleHolder& h = titleHolder();
    std::lock_guard lock(h.mutex);
    h.title = title;
}

// ---------------------------------------------------------------------------
// Translation front ends

QString Translate(const QString& text)
{
    const TTranslator* translator = globalTranslator;
    return translator ? translator->translate(text) : text;
}

namespace {

bool isDirectiveDigit(QChar c) { return c.unicode() >= u'0' && c.unicode() <= u'9'; }

// What follows a "%" of an explicit format directive; any other "%" is a bare
// placeholder of a translated text.
bool startsFormatDirective(QChar c)
{
    switch (c.unicode()) {
    case u'*': case u'd': case u'e': case u'f': case u'g': case u'm':
    case u'n': case u'p': case u's': case u'u': case u'x':
        return true;
    default:
        return isDirectiveDigit(c);
    }
}

QChar placeholderLetter(const TFmtArg& arg)
{
    switch (arg.kind()) {
    case TFmtArg::Kind::Int32:
    case TFmtArg::Kind::Int64: return u'd';
    case TFmtArg::Kind::String:
    case TFmtArg::Kind::Char: return u's';
    case TFmtArg::Kind::Double: return u'f';
    default: return QChar();  // booleans and pointers have no letter: formatting then fails
    }
}

} // namespace

QString TranslateFmt(const QString& text, TFmtArgs args)
{
    const QString work = Translate(text);
    QString lettered;
    lettered.reserve(work.size() + 8);
    qsizetype bare = 0;
    for (qsizetype i = 0; i < work.size(); ++i) {
        const QChar c = work[i];
        lettered += c;
        if (c != u'%')
            continue;
        if (i + 1 < work.size()) {
            // "%%" is the escaped per-cent sign: no placeholder, no argument.
            if (work[i + 1] == u'%') {
                lettered += u'%';
                ++i;
                continue;
            }
            if (startsFormatDirective(work[i + 1]))
                continue;
        }
        if (bare < args.size()) {
            const QChar letter = placeholderLetter(args[bare]);
            if (!letter.isNull())
                lettered += letter;
        }
        ++bare;
    }
    try {
        return Format(lettered, args);
    } catch (const ConvertError&) {
        return lettered;
    }
}

void RaiseError(const QString& text)
{
    throw Error(Translate(text));
}

void RaiseErrorFmt(const QString& text, TFmtArgs args)
{
    throw Error(TranslateFmt(text, args));
}

bool SameTranslatedText(const QString& a, const QString& b)
{
    return IsSameText(Translate(a), Translate(b));
}

QString PeriodToText(double days)
{
    if (!(days >= 0) || days > 1460)
        return QStringLiteral("...");
    const QChar decimal = LocaleFormatSettings().decimalSeparator;
    const auto oneDecimal = [decimal](double v) { return GeneralFloatText(std::round(v * 10) / 10, 15, decimal); };
    if (days >= 360)
        return oneDecimal(days / 365) + Translate(QStringLiteral(" г."));
    if (days >= 30)
        return oneDecimal(days / 30) + Translate(QStringLiteral(" мес."));
    if (days < 0.99) {
        const double hours = days * 24;
        if (hours >= 0.99)
            return oneDecimal(hours) + Translate(QStringLiteral(" ч."));
        const double minutes = hours * 60;
        if (minutes < 0.99)
            return QStringLiteral("0") + Translate(QStringLiteral(" мин."));
        return QString::number(qint64(std::trunc(minutes))) + Translate(QStringLiteral(" мин."));
    }
    return oneDecimal(days) + Translate(QStringLiteral(" д."));
}

} // namespace zx
