#pragma once

#include <QString>

#include <cstdint>

namespace zx {

// A money amount as print templates pass it: a signed count of ten-thousandths.
struct TCurrency {
    qint64 tenThousandths = 0;

    // Rounded to four decimals; an amount outside the range (or not a number)
    // raises zx::Error.
    static TCurrency fromDouble(double amount);
};

// The whole number in Russian words, first letter upper case ("Сто двенадцать").
QString IntInWordsRu(qint32 value);

// Rubles in words and kopecks in two digits: "Один рубль 01 копейка". The
// amount is rounded to whole kopecks half up, carrying into the rubles.
QString MoneyInWordsRu(TCurrency amount);
QString MoneyInWordsRu(double amount);

// The speller behind both: lower case words of a number below 10^15, "ноль"
// for 0; larger numbers raise "Слишком большое число для суммы прописью".
QString SpellNumberRu(quint64 number);

} // namespace zx
