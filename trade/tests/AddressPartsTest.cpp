// The address in one line built from its parts, and the region lists the
// address dialog offers.

#include "testsupport/SuiteLabels.h"
#include "trade/fiscal/AddressParts.h"
#include "trade/fiscal/AddressRegions.h"

#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

ZX_SUITE_LABELS(AddressOneLine, "unit");
ZX_SUITE_LABELS(AddressRegionLists, "unit");

using namespace zx;

namespace {

QString partsQ(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

TEST(AddressOneLine, ATypeGetsItsDotOnlyWhenItIsAPlainLowerCaseAbbreviation)
{
    const std::pair<const char*, const char*> cases[] = {
        {"ул", "ул."},       {"г", "г."},           {"д", "д."},         {"кв", "кв."},
        {" корп ", "корп."}, {"ул.", "ул."},        {"р-н", "р-н"},      {"пр-кт", "пр-кт"},
        {"с/п", "с/п"},      {"ж д", "ж д"},        {"проезд", "проезд"}, {"ПРОЕЗД", "ПРОЕЗД"},
        {"Проезд", "Проезд"}, {"УЛ", "УЛ"},         {"Ул", "Ул."},       {"стр1", "стр1."},
        {"", ""},            {"   ", ""},
    };
    for (const auto& [type, written] : cases)
        EXPECT_EQ(TAddressParts::typeWithDot(partsQ(type)), partsQ(written)) << type;
}

TEST(AddressOneLine, PartsInTheirOrderEachWithItsTypeAndNothingEmpty)
{
    struct TCase {
        const char* what;
        TAddressParts parts;
        const char* line;
    };
    TAddressParts moscow;
    moscow.postalCode = partsQ("125009");
    moscow.region = partsQ("г. Москва");
    moscow.regionCode = partsQ("77");
    moscow.street = partsQ("Тверская");
    moscow.streetType = partsQ("ул");
    moscow.house = partsQ("7");
    moscow.houseType = partsQ("д");
    moscow.flat = partsQ("15");
    moscow.flatType = partsQ("кв");

    TAddressParts district;
    district.area = partsQ("Раменский");
    district.areaType = partsQ("р-н");
    district.city = partsQ("Москва");
    district.cityType = partsQ("г");

    TAddressParts every;
    every.postalCode = partsQ("140120");
    every.region = partsQ("Московская обл.");
    every.area = partsQ("Раменский");
    every.areaType = partsQ("р-н");
    every.city = partsQ("Раменское");
    every.cityType = partsQ("г");
    every.settlement = partsQ("Ильинский");
    every.settlementType = partsQ("рп");
    every.street = partsQ("Серебрякова");
    every.streetType = partsQ("проезд");
    every.house = partsQ("14");
    every.houseType = partsQ("д");
    every.block = partsQ("2");
    every.blockType = partsQ("корп");
    every.flat = partsQ("3");
    every.flatType = partsQ("кв");

    TAddressParts gaps;
    gaps.postalCode = partsQ("  ");
    gaps.region = partsQ(" ");
    gaps.city = partsQ("Москва");
    gaps.cityType = partsQ("г");
    gaps.street = partsQ("   ");
    gaps.streetType = partsQ("ул");
    gaps.house = partsQ("");
    gaps.houseType = partsQ("д");
    gaps.flat = partsQ("15");
    gaps.flatType = partsQ("кв");

    TAddressParts untyped;
    untyped.city = partsQ("  Мытищи ");
    untyped.street = partsQ(" Олимпийский ");
    untyped.streetType = partsQ(" пр-кт ");
    untyped.house = partsQ("50");

    const TCase cases[] = {
        {"postal code, city, street", moscow, "125009, г. Москва, ул. Тверская, д. 7, кв. 15"},
        {"the district's type after its name", district, "Раменский р-н, г. Москва"},
        {"every part", every,
         "140120, Московская обл., Раменский р-н, г. Раменское, рп. Ильинский, проезд Серебрякова, д. 14, "
         "корп. 2, кв. 3"},
        {"blank parts left out with their types", gaps, "г. Москва, кв. 15"},
        {"names trimmed, no type no dot", untyped, "Мытищи, пр-кт Олимпийский, 50"},
        {"nothing", TAddressParts{}, ""},
    };
    for (const TCase& c : cases) {
        const QString line = c.parts.oneLine();
        EXPECT_EQ(line, partsQ(c.line)) << c.what;
        EXPECT_FALSE(line.contains(QStringLiteral(", ,")) || line.contains(QStringLiteral(",,"))) << c.what;
    }
}

TEST(AddressRegionLists, TwoParallelListsOfEightySixRegionsInTheirOrder)
{
    const QStringList& codes = AddressRegionCodes();
    const QStringList& names = AddressRegionNames();
    ASSERT_EQ(codes.size(), 86);
    ASSERT_EQ(names.size(), 86);
    QStringList expected;
    for (int code = 1; code <= 79; ++code)
        expected << QStringLiteral("%1").arg(code, 2, 10, QLatin1Char('0'));
    expected << QStringLiteral("83") << QStringLiteral("86") << QStringLiteral("87") << QStringLiteral("89")
             << QStringLiteral("91") << QStringLiteral("92") << QStringLiteral("99");
    EXPECT_EQ(codes, expected);
    EXPECT_EQ(QSet<QString>(codes.begin(), codes.end()).size(), 86);
    EXPECT_EQ(QSet<QString>(names.begin(), names.end()).size(), 86);

    const std::pair<const char*, const char*> pairs[] = {
        {"01", "Республика Адыгея"},
        {"14", "Республика Саха (Якутия)"},
        {"50", "Московская область"},
        {"77", "г. Москва"},
        {"78", "г. Санкт-Петербург"},
        {"79", "Еврейская автономная область"},
        {"83", "Ненецкий автономный округ"},
        {"92", "г. Севастополь"},
        {"99", "Иные территории, включая город и космодром Байконур"},
    };
    for (const auto& [code, name] : pairs) {
        const qsizetype at = codes.indexOf(partsQ(code));
        ASSERT_GE(at, 0) << code;
        EXPECT_EQ(names[at], partsQ(name)) << code;
        EXPECT_EQ(names.indexOf(partsQ(name)), at) << name;
    }
}

} // namespace
