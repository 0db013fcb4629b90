/*
 * Decodes an address typed as free text against a register of regions, districts, towns, streets
 * and houses held in memory. The text is cut at commas and each piece is read into name words, a
 * type word and numbers. A first pass over the pieces settles region, district and town; a second
 * finds the street among the places left and hands the numbers to house, block and flat. The
 * result is then filled with the register's spelling, a quality grade, and the postal code and
 * coordinates of the most exact row that has them. Names are compared in normalized form on both
 * sides.
 */
#include "appserver/simulator/documents/AddressRegister.h"

#include "core/text/Error.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <utility>

namespace zx {

namespace {

// Name is what a word counts as when nothing else fits. Number also serves as a marker, where it
// means that no house, block or flat word came before.
enum class TWordKind { Name, Number, RegionType, DistrictType, TownType, StreetType, HouseType, BlockType, FlatType };

// The type words people type, each with the register's own spelling where
// it keeps one (a street's type narrows the streets of a name).
struct TTypeWord {
    // Must be written as normalized() would leave it, in lower case and with "е" for "ё", or the
    // lookup misses it.
    const char* word;
    TWordKind kind;
    // Empty for words that are not street types.
    const char* registerType;
};

const TTypeWord kTypeWords[] = {
    {"обл", TWordKind::RegionType, ""},          {"область", TWordKind::RegionType, ""},
    {"край", TWordKind::RegionType, ""},         {"респ", TWordKind::RegionType, ""},
    {"республика", TWordKind::RegionType, ""},   {"р-н", TWordKind::DistrictType, ""},
    {"район", TWordKind::DistrictType, ""},      {"г", TWordKind::TownType, ""},
    {"город", TWordKind::TownType, ""},          {"пгт", TWordKind::TownType, ""},
    {"рп", TWordKind::TownType, ""},             {"п", TWordKind::TownType, ""},
    {"пос", TWordKind::TownType, ""},            {"поселок", TWordKind::TownType, ""},
    {"с", TWordKind::TownType, ""},              {"село", TWordKind::TownType, ""},
    {"ул", TWordKind::StreetType, "ул"},         {"улица", TWordKind::StreetType, "ул"},
    {"пр-кт", TWordKind::StreetType, "пр-кт"},   {"пр", TWordKind::StreetType, "пр-кт"},
    {"проспект", TWordKind::StreetType, "пр-кт"}, {"пл", TWordKind::StreetType, "пл"},
    {"площадь", TWordKind::StreetType, "пл"},    {"ш", TWordKind::StreetType, "ш"},
    {"шоссе", TWordKind::StreetType, "ш"},       {"пер", TWordKind::StreetType, "пер"},
    {"переулок", TWordKind::StreetType, "пер"},  {"б-р", TWordKind::StreetType, "б-р"},
    {"бульвар", TWordKind::StreetType, "б-р"},   {"наб", TWordKind::StreetType, "наб"},
    {"набережная", TWordKind::StreetType, "наб"}, {"проезд", TWordKind::StreetType, "проезд"},
    {"д", TWordKind::HouseType, ""},             {"дом", TWordKind::HouseType, ""},
    {"к", TWordKind::BlockType, ""},             {"корп", TWordKind::BlockType, ""},
    {"корпус", TWordKind::BlockType, ""},        {"кв", TWordKind::FlatType, ""},
    {"квартира", TWordKind::FlatType, ""},       {"оф", TWordKind::FlatType, ""},
    {"офис", TWordKind::FlatType, ""},
};

// The index is built on first use and points into the static table, so the returned pointers stay
// valid and can be kept in pieces. Returns null for a word that is no type word.
const TTypeWord* typeWord(const QString& normalizedWord)
{
    static const QHash<QString, const TTypeWord*> byWord = [] {
        QHash<QString, const TTypeWord*> out;
        for (const TTypeWord& t : kTypeWords)
            out.insert(QString::fromUtf8(t.word), &t);
        return out;
    }();
    return byWord.value(normalizedWord, nullptr);
}

// One leading digit is enough, so "7а" and "12/3" are numbers too.
bool isNumberWord(const QString& w)
{
    return !w.isEmpty() && w.front().isDigit();
}

bool isPostalCode(const QString& w)
{
    static const QRegularExpression sixDigits(QStringLiteral("^\\d{6}$"));
    return sixDigits.match(w).hasMatch();
}

// One word of a piece as typed and as compared.
struct TWord {
    QString typed;
    QString norm;
    TWordKind kind = TWordKind::Name;
    // Stays null for names and numbers.
    const TTypeWord* type = nullptr;
};

// A piece of the text between commas.
struct TPiece {
    QString typed;
    QString name; // the name words, normalized, joined by a blank
    // Region, district, town and street words land here; house, block and flat words become
    // markers of numbers instead.
    const TTypeWord* hint = nullptr; // the place type word it holds, if any
    // The numbers it holds, each with the kind of the word before it
    // (Number: none).
    struct TNumber {
        TWordKind marker;
        QString typed;
    };
    std::vector<TNumber> numbers;
    // Set by the first pass of decode() once the name is taken as a region, district or town, so
    // that the second pass does not look for a street of that name.
    bool placed = false;
};

// Works in two steps: the text is split into words with a kind each, then the words are sorted
// into name, hint and numbers. "ул. Мира д7 к 2" gives the name "мира", the hint of "ул", and the
// numbers 7 (house) and 2 (block).
TPiece readPiece(const QString& typed)
{
    TPiece piece;
    piece.typed = typed.trimmed();
    // A marker glued to its number ("д7", "кв15", "к1") counts as both.
    static const QRegularExpression glued(QStringLiteral("^(д|дом|к|корп|кв)(\\d.*)$"),
                                          QRegularExpression::CaseInsensitiveOption);
    QList<TWord> words;
    // Dots separate as blanks do, so "ул.Мира" is two words. A hyphen does not, which keeps
    // "пр-кт" and "р-н" whole for the table.
    static const QRegularExpression separators(QStringLiteral("[\\s.]+"));
    for (const QString& w : piece.typed.split(separators, Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = glued.match(w);
        const QStringList parts = m.hasMatch() ? QStringList{m.captured(1), m.captured(2)} : QStringList{w};
        for (const QString& part : parts) {
            TWord word;
            word.typed = part;
            word.norm = TAddressRegister::normalized(part);
            if (isNumberWord(word.norm))
                word.kind = TWordKind::Number;
            else if ((word.type = typeWord(word.norm)))
                word.kind = word.type->kind;
            words << word;
        }
    }
    QStringList name;
    // Holds the last house, block or flat word until a number uses it up; name words in between do
    // not clear it.
    TWordKind marker = TWordKind::Number;
    for (const TWord& w : words) {
        switch (w.kind) {
        case TWordKind::Number:
            piece.numbers.push_back({marker, w.typed});
            // Without this reset the 15 in "д 7 15" would be a second house number; with it 15 has
            // no marker and can become the flat.
            marker = TWordKind::Number;
            break;
        case TWordKind::HouseType:
        case TWordKind::BlockType:
        case TWordKind::FlatType:
            marker = w.kind;
            break;
        case TWordKind::Name:
            name << w.norm;
            break;
        default:
            // A second place type is a name word: "Кабардино-Балкарская
            // Республика" has one, "город Республика" would be odd anyway.
            if (piece.hint)
                name << w.norm;
            else
                piece.hint = w.type;
            break;
        }
    }
    piece.name = name.join(u' ');
    return piece;
}

// A piece without a type word may be any kind of place, while a typed one is tried only as its own
// kind.
bool hintAllows(const TPiece& p, TWordKind kind)
{
    return !p.hint || p.hint->kind == kind;
}

} // namespace

TAddressRegister::TAddressRegister(TFbTransaction& tr)
{
    TFbDatabase& db = tr.database();
    // A row has coordinates only when both columns are filled; otherwise the two outputs are left
    // untouched.
    const auto coordinates = [](const TFbRow& r, size_t at, double& lat, double& lon) {
        if (r[at].isNull() || r[at + 1].isNull())
            return false;
        lat = r[at].toDouble();
        lon = r[at + 1].toDouble();
        return true;
    };
    for (const TFbRow& r : db.select(tr, "select id, code, name, searchName from tbSimAddressRegion"))
        m_rows.regions.push_back({r[0].toInt(), r[1].toString(), r[2].toString(), r[3].toString()});
    for (const TFbRow& r : db.select(tr, "select id, region_id, name, type from tbSimAddressDistrict"))
        m_rows.districts.push_back({r[0].toInt(), r[1].toInt(), r[2].toString(), r[3].toString()});
    for (const TFbRow& r : db.select(tr, "select id, region_id, district_id, name, type, isCity, isRegion, postalCode, "
                                         "latitude, longitude from tbSimAddressTown")) {
        // A town outside any district gets district 0, the value decode() uses for "not known".
        // The fields are filled by position, so the select list and this list must keep the same
        // order.
        TTown t{r[0].toInt(), r[1].toInt(), r[2].isNull() ? 0 : r[2].toInt(), r[3].toString(), r[4].toString(),
                r[5].toInt() != 0, r[6].toInt() != 0, r[7].toString()};
        t.hasCoordinates = coordinates(r, 8, t.latitude, t.longitude);
        m_rows.towns.push_back(t);
    }
    for (const TFbRow& r :
         db.select(tr, "select id, town_id, name, type, postalCode, latitude, longitude from tbSimAddressStreet")) {
        TStreet s{r[0].toInt(), r[1].toInt(), r[2].toString(), r[3].toString(), r[4].toString()};
        s.hasCoordinates = coordinates(r, 5, s.latitude, s.longitude);
        m_rows.streets.push_back(s);
    }
    for (const TFbRow& r : db.select(tr, "select street_id, house, houseType, block, blockType, postalCode, latitude, "
                                         "longitude from tbSimAddressHouse")) {
        THouse h{r[0].toInt(), r[1].toString(), r[2].toString(), r[3].toString(), r[4].toString(), r[5].toString()};
        h.hasCoordinates = coordinates(r, 6, h.latitude, h.longitude);
        m_rows.houses.push_back(h);
    }
}

// Takes ready rows instead of reading the tables; decode() works the same on either.
TAddressRegister::TAddressRegister(TRows rows) : m_rows(std::move(rows)) {}

// Lower case comes first so that one replacement handles "Ё" as well. Dots become blanks before
// the blanks are collapsed: "Г. Королёв" gives "г королев".
QString TAddressRegister::normalized(const QString& text)
{
    QString s = text.toLower();
    s.replace(u'ё', u'е');
    s.replace(u'.', u' ');
    return s.simplified();
}

// The pointer leads into m_rows, so it is good as long as the register is. An id that no row has
// gives null.
const TAddressRegister::TRegion* TAddressRegister::region(int id) const
{
    for (const TRegion& r : m_rows.regions)
        if (r.id == id)
            return &r;
    return nullptr;
}

const TAddressRegister::TDistrict* TAddressRegister::district(int id) const
{
    for (const TDistrict& d : m_rows.districts)
        if (d.id == id)
            return &d;
    return nullptr;
}

const TAddressRegister::TTown* TAddressRegister::town(int id) const
{
    for (const TTown& t : m_rows.towns)
        if (t.id == id)
            return &t;
    return nullptr;
}

// Throws for a blank or too long text. Anything else gets a result, with what could not be used
// listed in it and the quality lowered.
TAddressDecoding TAddressRegister::decode(const QString& text) const
{
    if (text.trimmed().isEmpty())
        throw Error(QStringLiteral("Адрес не указан."));
    if (text.size() > kMaxTextLength)
        throw Error(QStringLiteral("Адрес длиннее %1 знаков.").arg(kMaxTextLength));
    std::vector<TPiece> pieces;
    // Blank pieces, as between two commas in a row, are dropped here.
    for (const QString& typed : text.split(u',', Qt::SkipEmptyParts))
        if (!typed.trimmed().isEmpty())
            pieces.push_back(readPiece(typed));

    QStringList unrecognised;
    // 0 means not known yet. Once set, each id narrows the searches after it, so an earlier place
    // decides among later ones of the same name.
    int regionId = 0, districtId = 0, townId = 0;
    const TStreet* street = nullptr;
    bool ambiguous = false;
    int streetTowns = 0;
    QString house, block, flat;

    // Places first, wherever they stand, so that a street is looked for in
    // the town named after it too.
    for (TPiece& p : pieces) {
        // Pieces of numbers alone and those typed as a street are left to the second pass.
        if (p.name.isEmpty() || (p.hint && p.hint->kind == TWordKind::StreetType))
            continue;
        // A piece without a type word is tried as region, then district, then town, and the first
        // match ends the search. "Москва" is thus taken as the region when the register has one,
        // while "г Москва" goes straight to the towns.
        if (!regionId && hintAllows(p, TWordKind::RegionType)) {
            for (const TRegion& r : m_rows.regions)
                if (normalized(r.searchName) == p.name || normalized(r.name) == p.name) {
                    regionId = r.id;
                    p.placed = true;
                    // A federal city is its region: its streets are the region's.
                    for (const TTown& t : m_rows.towns)
                        if (t.regionId == r.id && t.isRegion)
                            townId = t.id;
                    break;
                }
        }
        if (!p.placed && !districtId && hintAllows(p, TWordKind::DistrictType)) {
            for (const TDistrict& d : m_rows.districts)
                if (normalized(d.name) == p.name && (!regionId || d.regionId == regionId)) {
                    districtId = d.id;
                    // The district brings its region along, so towns and streets are narrowed by
                    // both.
                    regionId = d.regionId;
                    p.placed = true;
                    break;
                }
        }
        if (!p.placed && hintAllows(p, TWordKind::TownType)) {
            // A town already known still matches itself, so "Москва, г Москва" places both pieces
            // rather than leaving the second to be searched as a street. When no place narrows the
            // choice, the first town of the name in register order is taken.
            for (const TTown& t : m_rows.towns)
                if (normalized(t.name) == p.name && (!regionId || t.regionId == regionId) &&
                    (!districtId || t.districtId == districtId) && (!townId || t.id == townId)) {
                    townId = t.id;
                    regionId = t.regionId;
                    districtId = t.districtId;
                    p.placed = true;
                    break;
                }
        }
    }

    // Each slot takes one number and a second one for it goes to the unrecognised. Numbers without
    // a marker fill the house, then the flat: "7, 15" is house 7, flat 15, and a third is left
    // over. A block needs its marker.
    const auto assignNumber = [&](const TPiece::TNumber& n) {
        QString* slot = nullptr;
        switch (n.marker) {
        case TWordKind::HouseType:
            slot = &house;
            break;
        case TWordKind::BlockType:
            slot = &block;
            break;
        case TWordKind::FlatType:
            slot = &flat;
            break;
        default:
            slot = house.isEmpty() ? &house : flat.isEmpty() ? &flat : nullptr;
            break;
        }
        if (slot && slot->isEmpty())
            *slot = n.typed;
        else
            unrecognised << n.typed;
    };

    for (TPiece& p : pieces) {
        if (p.placed) {
            // A place has no house number, so a number beside it is left over, except for a postal
            // code, which is passed over.
            for (const TPiece::TNumber& n : p.numbers)
                if (!isPostalCode(n.typed))
                    unrecognised << n.typed;
            continue;
        }
        if (p.name.isEmpty()) {
            for (const TPiece::TNumber& n : p.numbers) {
                if (n.marker == TWordKind::Number && p.numbers.size() == 1 && isPostalCode(n.typed))
                    continue; // the postal code typed: the register gives its own
                assignNumber(n);
            }
            continue;
        }
        // One street is enough: a named piece after it, or after an ambiguous one, is left over
        // whole, with its numbers.
        if (street || ambiguous) {
            unrecognised << p.typed;
            continue;
        }
        std::vector<const TStreet*> found;
        for (const TStreet& s : m_rows.streets) {
            if (normalized(s.name) != p.name)
                continue;
            // A street counts only if its town is in the register and fits the places known so
            // far. With none known, streets of the name in all towns are collected.
            const TTown* t = town(s.townId);
            if (!t || (townId && t->id != townId) || (districtId && t->districtId != districtId) ||
                (regionId && t->regionId != regionId))
                continue;
            found.push_back(&s);
        }
        // "ул Мира" and "пр-кт Мира" are two streets: a type typed picks one.
        if (p.hint && found.size() > 1) {
            std::vector<const TStreet*> ofType;
            for (const TStreet* s : found)
                if (s->type == QString::fromUtf8(p.hint->registerType))
                    ofType.push_back(s);
            // The typed type is a preference and not a condition: if no street of the name has it,
            // all of them stay in the running.
            if (!ofType.empty())
                found = ofType;
        }
        // Towns are counted, not streets. "Мира" typed without a type, with an "ул" and a "пр-кт"
        // in one town, is not ambiguous, and the first of them is taken.
        QSet<int> towns;
        for (const TStreet* s : found)
            towns.insert(s->townId);
        streetTowns = int(towns.size());
        if (found.empty()) {
            unrecognised << p.typed;
            continue;
        }
        if (towns.size() > 1) {
            // The piece is not added to the unrecognised; the ambiguity shows in the quality and
            // in the number of towns instead.
            ambiguous = true;
            continue;
        }
        street = found.front();
        // Cannot be null, since only streets whose town was found were collected. The street then
        // supplies town, region and district even where the text named none of them.
        const TTown* t = town(street->townId);
        townId = t->id;
        regionId = t->regionId;
        districtId = t->districtId;
        for (const TPiece::TNumber& n : p.numbers)
            assignNumber(n);
    }

    TAddressDecoding out;
    out.unrecognised = unrecognised.join(QStringLiteral(", "));
    out.streetTowns = streetTowns;
    // 3 is a street found in several towns, 2 no street at all, 1 a street with words or numbers
    // left over, 0 a text used up completely.
    if (ambiguous && !street)
        out.addressQuality = 3;
    else if (!street)
        out.addressQuality = 2;
    else
        out.addressQuality = unrecognised.isEmpty() ? 0 : 1;

    // Places are reported even without a street, so "Москва" alone still gives its region.
    const TTown* t = town(townId);
    if (const TRegion* r = region(regionId)) {
        out.region = r->name;
        out.regionCode = r->code;
    }
    if (const TDistrict* d = district(districtId)) {
        out.area = d->name;
        out.areaType = d->type;
    }
    // A federal city appears as the region only, with city and settlement left unfilled.
    if (t && !t->isRegion) {
        (t->isCity ? out.city : out.settlement) = t->name;
        (t->isCity ? out.cityType : out.settlementType) = t->type;
    }
    const THouse* inRegister = nullptr;
    if (street) {
        out.street = street->name;
        out.streetType = street->type;
        if (!house.isEmpty()) {
            // House and block must both match, and an empty block matches only an empty one: house
            // 7 typed without a block does not find 7 корп 2. The comparison is normalized, so
            // "7А" finds "7а".
            for (const THouse& h : m_rows.houses)
                if (h.streetId == street->id && normalized(h.house) == normalized(house) &&
                    normalized(h.block) == normalized(block)) {
                    inRegister = &h;
                    break;
                }
            out.houseQuality = inRegister ? 0 : 10;
        }
        // A house the register lacks is kept as typed, with "д" and "корп" as its types, and is
        // marked by quality 10 above.
        out.house = inRegister ? inRegister->house : house;
        out.houseType = house.isEmpty() ? QString() : inRegister ? inRegister->houseType : QStringLiteral("д");
        out.block = inRegister ? inRegister->block : block;
        out.blockType = block.isEmpty() ? QString()
                        : inRegister && !inRegister->blockType.isEmpty() ? inRegister->blockType
                                                                          : QStringLiteral("корп");
        out.flat = flat;
        out.flatType = flat.isEmpty() ? QString() : QStringLiteral("кв");
    }

    // The most exact row with a code gives it: the house, else the street, else the town. An empty
    // code falls through to the next.
    if (inRegister && !inRegister->postalCode.isEmpty())
        out.postalCode = inRegister->postalCode;
    else if (street && !street->postalCode.isEmpty())
        out.postalCode = street->postalCode;
    else if (t)
        out.postalCode = t->postalCode;

    // Chosen apart from the postal code, so the two may come from different rows. The source is 0
    // for the house, 1 for the street and 2 for the town; with none of them the fields keep their
    // defaults.
    if (inRegister && inRegister->hasCoordinates) {
        out.coordinatesFrom = 0;
        out.latitude = inRegister->latitude;
        out.longitude = inRegister->longitude;
    } else if (street && street->hasCoordinates) {
        out.coordinatesFrom = 1;
        out.latitude = street->latitude;
        out.longitude = street->longitude;
    } else if (t && t->hasCoordinates) {
        out.coordinatesFrom = 2;
        out.latitude = t->latitude;
        out.longitude = t->longitude;
    }
    return out;
}

} // namespace zx
