#pragma once

#include "appserver/base/FbDatabase.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace zx {

// What the address service made of a typed address (kernel request 1076).
struct TAddressDecoding {
    QString unrecognised; // the pieces of the text found nowhere, joined by ", "
    // 0 every piece found; 1 some not (unrecognised); 2 no street; 3 a
    // street of several towns, none of them named.
    int addressQuality = 2;
    // 0 the house is in the register; 1 no house was looked for (no street,
    // or the text names none); 10 the street has no such house.
    int houseQuality = 1;
    // Where the coordinates come from: 0 the house, 1 the street, 2 the
    // town, 3 nowhere.
    int coordinatesFrom = 3;
    int streetTowns = 0; // how many towns have a street of the name typed
    QString postalCode, region, regionCode, area, areaType, city, cityType, settlement, settlementType, street,
        streetType, house, houseType, block, blockType, flat, flatType;
    double latitude = 0;
    double longitude = 0;
};

// The national address register as the outside address service knows it,
// read from the tbSimAddress* tables: regions, districts, towns and
// settlements, streets and houses. A typed address is split at its commas;
// each piece names a region, district, town or street (its type word, as
// "ул" or "улица", before or after the name, helps to tell which), or holds
// the numbers of the house, its block and the flat ("д 7", "корп 1",
// "кв 15", or bare numbers after the street: house, then flat). Names are
// compared without regard to case, "ё" and dots.
class TAddressRegister {
public:
    // A text longer than this is refused before it is read.
    static constexpr qsizetype kMaxTextLength = 1000;

    struct TRegion {
        int id = 0;
        QString code, name, searchName;
    };
    struct TDistrict {
        int id = 0;
        int regionId = 0;
        QString name, type;
    };
    struct TTown {
        int id = 0;
        int regionId = 0;
        int districtId = 0;
        QString name, type;
        bool isCity = true;
        bool isRegion = false;
        QString postalCode;
        double latitude = 0, longitude = 0;
        bool hasCoordinates = false;
    };
    struct TStreet {
        int id = 0;
        int townId = 0;
        QString name, type, postalCode;
        double latitude = 0, longitude = 0;
        bool hasCoordinates = false;
    };
    struct THouse {
        int streetId = 0;
        QString house, houseType, block, blockType, postalCode;
        double latitude = 0, longitude = 0;
        bool hasCoordinates = false;
    };
    struct TRows {
        std::vector<TRegion> regions;
        std::vector<TDistrict> districts;
        std::vector<TTown> towns;
        std::vector<TStreet> streets;
        std::vector<THouse> houses;
    };

    // The register as the server's tables hold it.
    explicit TAddressRegister(TFbTransaction& tr);
    explicit TAddressRegister(TRows rows);

    // Raises zx::Error for an empty text and one longer than kMaxTextLength.
    TAddressDecoding decode(const QString& text) const;

    // How the register compares names: lower case, "ё" as "е", dots as
    // blanks, runs of blanks as one, trimmed.
    static QString normalized(const QString& text);

private:
    const TRegion* region(int id) const;
    const TDistrict* district(int id) const;
    const TTown* town(int id) const;

    TRows m_rows;
};

} // namespace zx
