#pragma once

#include <QString>

namespace zx {

// A Russian address in its parts, as the address dialog edits them: postal
// code, region and its code, then the district, city, settlement, street,
// house, block and flat, each with its type ("р-н", "г", "ул", "д"...).
struct TAddressParts {
    QString postalCode;
    QString region;
    QString regionCode;
    QString area, areaType;
    QString city, cityType;
    QString settlement, settlementType;
    QString street, streetType;
    QString house, houseType;
    QString block, blockType;
    QString flat, flatType;

    // The address in one line: the postal code, the region, then each named
    // part with its type, joined by ", "; a part whose name is empty is left
    // out whole. The district reads "name type" ("Раменский р-н"), the rest
    // "type name" ("г. Москва"). The region code is not written.
    QString oneLine() const;

    // A type as the one line writes it: trimmed, and an abbreviation gets its
    // dot ("ул" → "ул."). A type that ends with a dot already, holds "-",
    // "/" or a blank ("р-н", "пр-кт"), ends with a capital ("УЛ" is not
    // ours to touch) or is "проезд" stays as it is.
    static QString typeWithDot(const QString& type);
};

} // namespace zx
