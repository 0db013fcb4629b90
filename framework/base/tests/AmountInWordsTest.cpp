/*
 * Checks the Russian wording of whole numbers and rouble amounts against expected texts. Two
 * tables pair a value with its full sentence, and a loop per table runs each pair through the
 * speller and names the value on a mismatch. Separate tests cover amounts given as double, which
 * become a fixed four-decimal currency value before they are spelled, and the sizes at which
 * spelling is refused with an Error. The cases share no state, so a new one is just another table
 * row.
 */
#include "framework/base/AmountInWords.h"

#include "core/text/Error.h"

#include <gtest/gtest.h>

#include <limits>

using namespace zx;

namespace {

struct IntCase {
    qint32 value;
    const char* words;
};

// The rows cover gender and number agreement. Thousands are feminine and millions masculine, so 2
// gives "Две тысячи" but "Два миллиона". The teens override the last digit: 111000 ends its group
// in 11 and takes "тысяч", while 22000 takes "тысячи". The minimum is listed because its
// magnitude, 2147483648, does not fit a qint32, so negating the value in its own type would
// overflow.
const IntCase kIntCases[] = {
    {0, "Ноль"},
    {7, "Семь"},
    {11, "Одиннадцать"},
    {19, "Девятнадцать"},
    {20, "Двадцать"},
    {112, "Сто двенадцать"},
    {1001, "Одна тысяча один"},
    {2001, "Две тысячи один"},
    {5000, "Пять тысяч"},
    {11000, "Одиннадцать тысяч"},
    {22000, "Двадцать две тысячи"},
    {111000, "Сто одиннадцать тысяч"},
    {1000005, "Один миллион пять"},
    {3000000, "Три миллиона"},
    {21000000, "Двадцать один миллион"},
    {22000000, "Двадцать два миллиона"},
    {1000000000, "Один миллиард"},
    {std::numeric_limits<qint32>::max(),
     "Два миллиарда сто сорок семь миллионов четыреста восемьдесят три тысячи шестьсот сорок семь"},
    {-5, "Минус пять"},
    {-2001, "Минус две тысячи один"},
    {std::numeric_limits<qint32>::min(),
     "Минус два миллиарда сто сорок семь миллионов четыреста восемьдесят три тысячи шестьсот сорок восемь"},
};

TEST(IntInWordsRu, SpellsTheTable)
{
    // EXPECT rather than ASSERT, so one wrong row does not hide the rows after it.
    for (const IntCase& c : kIntCases)
        EXPECT_EQ(IntInWordsRu(c.value), QString::fromUtf8(c.words)) << c.value;
}

struct MoneyCase {
    // The amount in units of 1/10000 rouble: 12345670 is 1234.5670, which rounds to 1234 roubles
    // 57 kopecks.
    qint64 tenThousandths;
    const char* words;
};

const MoneyCase kMoneyCases[] = {
    {0, "Ноль рублей 00 копеек"},
    {10100, "Один рубль 01 копейка"},
    {10200, "Один рубль 02 копейки"},
    {10500, "Один рубль 05 копеек"},
    {11100, "Один рубль 11 копеек"},
    {11400, "Один рубль 14 копеек"},
    {12000, "Один рубль 20 копеек"},
    {12100, "Один рубль 21 копейка"},
    {12200, "Один рубль 22 копейки"},
    {210000, "Двадцать один рубль 00 копеек"},
    {120000, "Двенадцать рублей 00 копеек"},
    {1010000, "Сто один рубль 00 копеек"},
    {1030000, "Сто три рубля 00 копеек"},
    {1110000, "Сто одиннадцать рублей 00 копеек"},
    {10000000, "Одна тысяча рублей 00 копеек"},
    {12345670, "Одна тысяча двести тридцать четыре рубля 57 копеек"},
    {30000000200, "Три миллиона рублей 02 копейки"},
    // Half up on the fourth decimal.
    {12350, "Один рубль 24 копейки"},
    {12349, "Один рубль 23 копейки"},
    // Rounding to kopecks carries into the rubles.
    {19950, "Два рубля 00 копеек"},
    {9999950, "Одна тысяча рублей 00 копеек"},
    {-15000, "Минус один рубль 50 копеек"},
    {-19950, "Минус два рубля 00 копеек"},
    // Rounds to nothing: no sign on zero.
    {-40, "Ноль рублей 00 копеек"},
    {std::numeric_limits<qint64>::max(),
     "Девятьсот двадцать два триллиона триста тридцать семь миллиардов двести три миллиона "
     "шестьсот восемьдесят пять тысяч четыреста семьдесят семь рублей 58 копеек"},
    {std::numeric_limits<qint64>::min(),
     "Минус девятьсот двадцать два триллиона триста тридцать семь миллиардов двести три миллиона "
     "шестьсот восемьдесят пять тысяч четыреста семьдесят семь рублей 58 копеек"},
};

TEST(MoneyInWordsRu, SpellsTheTable)
{
    for (const MoneyCase& c : kMoneyCases)
        EXPECT_EQ(MoneyInWordsRu(TCurrency{c.tenThousandths}), QString::fromUtf8(c.words))
            << c.tenThousandths;
}

TEST(MoneyInWordsRu, DoubleAmountsRoundToFourDecimalsFirst)
{
    // 1.995 and 1.2349 are not exact in binary; the currency step must not
    // turn them into 1.99499... or 1.23489...
    EXPECT_EQ(MoneyInWordsRu(1.995), QStringLiteral("Два рубля 00 копеек"));
    EXPECT_EQ(MoneyInWordsRu(1.2349), QStringLiteral("Один рубль 23 копейки"));
    EXPECT_EQ(MoneyInWordsRu(1.01), QStringLiteral("Один рубль 01 копейка"));
    // 30000000200 ten-thousandths, more than 32 bits hold, and the two kopecks must still survive.
    EXPECT_EQ(MoneyInWordsRu(3000000.02), QStringLiteral("Три миллиона рублей 02 копейки"));
}

TEST(MoneyInWordsRu, AmountsOutsideTheCurrencyRangeAreRefused)
{
    // 1e15 roubles would be 1e19 ten-thousandths, above the qint64 maximum of about 9.22e18. NaN
    // needs its own case because it compares false with both bounds.
    for (double amount : {1e15, -1e15, std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN()}) {
        try {
            MoneyInWordsRu(amount);
            // Reached only when nothing was thrown; the loop then goes on to the next amount.
            ADD_FAILURE() << amount;
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Слишком большое число для суммы прописью"));
        }
    }
}

// Five groups of three digits run from units to trillions, so fifteen nines is the largest number
// accepted. The text starts in lower case here, unlike the finished sentences of the other two
// functions.
TEST(SpellNumberRu, LimitIsFiveGroups)
{
    EXPECT_EQ(SpellNumberRu(999'999'999'999'999ULL),
              QStringLiteral("девятьсот девяносто девять триллионов девятьсот девяносто девять "
                             "миллиардов девятьсот девяносто девять миллионов девятьсот девяносто "
                             "девять тысяч девятьсот девяносто девять"));
    // The first value is exactly one above the limit, the second the largest the type can hold.
    for (quint64 n : {1'000'000'000'000'000ULL, std::numeric_limits<quint64>::max()}) {
        try {
            SpellNumberRu(n);
            ADD_FAILURE() << n;
        } catch (const Error& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Слишком большое число для суммы прописью"));
        }
    }
}

} // namespace
