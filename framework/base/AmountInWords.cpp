/*
 * Writes whole numbers and sums of money in Russian words. A sum given as a double first becomes a
 * count of ten-thousandths, is rounded to kopecks and split; SpellNumberRu then words the rubles,
 * while the kopecks stay in digits. SpellNumberRu works through groups of three digits from the
 * highest down, and pluralForm picks the endings of group names, rubles and kopecks alike.
 */
#include "framework/base/AmountInWords.h"

#include "core/text/Format.h"
#include "core/text/FormatSettings.h"
#include "core/text/Translate.h"
#include "core/text/TextHelpers.h"
#include "core/text/Error.h"

#include <QStringList>

#include <cmath>

namespace zx {

namespace {

const char16_t* const kUnitsMasculine[10] = {u"", u"один", u"два", u"три", u"четыре",
                                             u"пять", u"шесть", u"семь", u"восемь", u"девять"};
const char16_t* const kUnitsFeminine[10] = {u"", u"одна", u"две", u"три", u"четыре",
                                            u"пять", u"шесть", u"семь", u"восемь", u"девять"};
const char16_t* const kTeens[10] = {u"десять", u"одиннадцать", u"двенадцать", u"тринадцать",
                                    u"четырнадцать", u"пятнадцать", u"шестнадцать",
                                    u"семнадцать", u"восемнадцать", u"девятнадцать"};
const char16_t* const kTens[10] = {u"", u"десять", u"двадцать", u"тридцать", u"сорок",
                                   u"пятьдесят", u"шестьдесят", u"семьдесят", u"восемьдесят",
                                   u"девяносто"};
const char16_t* const kHundreds[10] = {u"", u"сто", u"двести", u"триста", u"четыреста",
                                       u"пятьсот", u"шестьсот", u"семьсот", u"восемьсот",
                                       u"девятьсот"};

// The endings are indexed by pluralForm: after 1, after 2 to 4, and after the rest, as in тысяча,
// тысячи, тысяч.
struct GroupWord {
    const char16_t* stem;
    const char16_t* endings[3];
};
const GroupWord kGroups[5] = {
    {u"", {u"", u"", u""}},
    {u"тысяч", {u"а", u"и", u""}},
    {u"миллион", {u"", u"а", u"ов"}},
    {u"миллиард", {u"", u"а", u"ов"}},
    {u"триллион", {u"", u"а", u"ов"}},
};
// The highest index in kGroups, so the largest number that can be spelled is one below 10^15.
constexpr int kMaxGroup = 4;

const char16_t* const kRubleEndings[3] = {u"ь", u"я", u"ей"};
const char16_t* const kKopeckEndings[3] = {u"йка", u"йки", u"ек"};

// 0, 1 or 2 for the three plural forms of a count 0-999.
int pluralForm(quint64 n)
{
    // Numbers ending in 11 to 19 take the third form whatever their last digit: for 112, 112 / 10
    // is 11, whose last digit is 1, so it does not follow 2.
    if ((n / 10) % 10 == 1)
        return 2;
    switch (n % 10) {
    case 1:
        return 0;
    case 2:
    case 3:
    case 4:
        return 1;
    default:
        return 2;
    }
}

// The tables hold an empty word for zero digits; skipping it keeps double spaces out of the joined
// text.
void addWord(QStringList& words, const char16_t* word)
{
    if (*word)
        words << QString::fromUtf16(word);
}

QString capitalized(QString text)
{
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

} // namespace

QString SpellNumberRu(quint64 number)
{
    if (number == 0)
        return QStringLiteral("ноль");

    quint64 scale = 1;
    int highest = 0;
    // Dividing the number, instead of multiplying scale until it passes the number, keeps scale
    // from overflowing even for the largest quint64.
    while (number / scale >= 1000) {
        scale *= 1000;
        ++highest;
    }
    if (highest > kMaxGroup)
        RaiseError(QStringLiteral("Слишком большое число для суммы прописью"));

    QStringList words;
    for (int q = highest; q >= 0; --q, scale /= 1000) {
        const quint64 r = number / scale;
        number -= r * scale;
        // An empty group loses its name as well: 2000015 gives "два миллиона", nothing for the
        // thousands, then "пятнадцать".
        if (r == 0)
            continue;
        const int h = int(r / 100), t = int(r / 10 % 10), u = int(r % 10);
        addWord(words, kHundreds[h]);
        if (t == 1) {
            addWord(words, kTeens[u]);
        } else {
            addWord(words, kTens[t]);
            // Only тысяча is feminine, hence "две тысячи" but "два миллиона".
            addWord(words, q == 1 ? kUnitsFeminine[u] : kUnitsMasculine[u]);
        }
        if (q >= 1)
            words << QString::fromUtf16(kGroups[q].stem)
                         + QString::fromUtf16(kGroups[q].endings[pluralForm(r)]);
    }
    return words.join(u' ');
}

QString IntInWordsRu(qint32 value)
{
    const bool negative = value < 0;
    // Widened before the sign is turned, since the lowest qint32 has no positive counterpart in 32
    // bits.
    const quint64 magnitude = negative ? quint64(-qint64(value)) : quint64(value);
    QString words = SpellNumberRu(magnitude);
    if (negative)
        words = QStringLiteral("минус ") + words;
    return capitalized(words);
}

TCurrency TCurrency::fromDouble(double amount)
{
    const double scaled = std::round(amount * 10000.0);
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    constexpr double kLimit = 9223372036854775808.0;
    // Written as a negated range test so that NaN, which fails every comparison, is refused too.
    // The lower bound is inclusive because -2^63 fits a qint64.
    if (!(scaled < kLimit && scaled >= -kLimit))
        RaiseError(QStringLiteral("Слишком большое число для суммы прописью"));
    return TCurrency{qint64(scaled)};
}

QString MoneyInWordsRu(TCurrency amount)
{
    const bool negative = amount.tenThousandths < 0;
    // Unsigned so that the most negative amount has a magnitude too.
    const quint64 magnitude = negative ? 0 - quint64(amount.tenThousandths)
                                       : quint64(amount.tenThousandths);
    // Half up to whole kopecks before splitting, so 1.995 carries into the rubles.
    const quint64 kopecksTotal = magnitude / 100 + (magnitude % 100 >= 50 ? 1 : 0);
    const quint64 rubles = kopecksTotal / 100;
    const int kopecks = int(kopecksTotal % 100);

    // A TCurrency holds at most about 9.2 * 10^14 rubles, which stays below the limit of
    // SpellNumberRu.
    QString words = SpellNumberRu(rubles);
    // The sign depends on the rounded sum: -0.004 becomes 0 kopecks and is written without a
    // minus.
    if (negative && kopecksTotal != 0)
        words = QStringLiteral("минус ") + words;
    // The last three digits of the rubles are enough to choose the ending. Kopecks are padded to
    // two digits, so 5 is written as 05.
    const QString text = Format(QStringLiteral("%s %s%s %.2d %s%s"),
                                {words, QStringLiteral("рубл"),
                                 QString::fromUtf16(kRubleEndings[pluralForm(rubles % 1000)]),
                                 kopecks, QStringLiteral("копе"),
                                 QString::fromUtf16(kKopeckEndings[pluralForm(quint64(kopecks))])});
    return capitalized(text);
}

QString MoneyInWordsRu(double amount)
{
    return MoneyInWordsRu(TCurrency::fromDouble(amount));
}

} // namespace zx
