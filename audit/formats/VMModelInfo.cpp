/*
 * Maps product ids of an audit to the cells of a machine model, and price list numbers to
 * captions. The model description is filled from a database record and then handed to the two
 * lookups, which change nothing in it. A product id is tried against the drink numbering and then
 * the snack numbering, with the plain number inside the id as the fallback.
 */
#include "audit/formats/VMModelInfo.h"

#include "audit/formats/DtsReport.h"
#include "core/data/DataSet.h"
#include "core/data/Field.h"
#include "core/text/Translate.h"

#include <limits>
#include <optional>

namespace zx {

namespace {

// Restricted to ASCII, whereas QChar::isDigit also accepts the digits of other scripts.
bool vmModelInfoIsDigit(QChar ch)
{
    return ch >= QLatin1Char('0') && ch <= QLatin1Char('9');
}

// The rest of the id after the prefix, or nothing when the id does not begin
// with it (an empty prefix fits every id).
std::optional<QString> vmModelInfoAfterPrefix(const QString& id, const QString& prefix)
{
    if (prefix.isEmpty())
        return id;
    if (!id.startsWith(prefix, Qt::CaseInsensitive))
        return std::nullopt;
    return id.mid(prefix.size());
}

} // namespace

TCellRef productToCell(const QString& productId, const TVMModelInfo& model)
{
    TCellRef out;
    // Cuts the id down to the span from its first to its last digit: "A12B" leaves "12". Without
    // digits the span is empty.
    qsizetype b = 0, e = productId.size();
    while (b < e && !vmModelInfoIsDigit(productId[b]))
        ++b;
    while (e > b && !vmModelInfoIsDigit(productId[e - 1]))
        --e;
    out.number = DtsToInt(QStringView(productId).mid(b, e - b)).value_or(0);

    // Snacks need both a shelf and a spiral count to be numbered. A model with neither numbering
    // gets the plain number back.
    const bool numbered = model.drink_count != 0 || (model.snack_shelf != 0 && model.snack_spiral != 0);
    if (!numbered)
        return out;

    if (const auto rest = vmModelInfoAfterPrefix(productId, model.drink_prefix)) {
        if (const auto d = DtsToInt(*rest)) {
            // Held in 64 bits so that adding the count cannot overflow. A first cell of 1 and a
            // count of 8 accept 1 to 8.
            const qint64 lo = model.min_drink_cell;
            if (lo <= *d && *d < lo + model.drink_count)
                return {TCellKind::Drink, *d};
        }
    }

    if (auto rest = vmModelInfoAfterPrefix(productId, model.snack_prefix)) {
        QString r = *rest;
        // Shelves lettered A, B, C stand for 1, 2, 3; only upper case is meant.
        if (!r.isEmpty() && r[0] >= QLatin1Char('A') && r[0] <= QLatin1Char('C'))
            r[0] = QChar(u'1' + (r[0].unicode() - u'A'));
        if (const auto v = DtsToInt(r); v && *v >= model.min_snack_cell) {
            // Shifts the numbering so that the first snack cell becomes 11, shelf 1 spiral 1. With
            // a first cell of 11, "B3" is read as 23 and stays 23: shelf 2, spiral 3.
            const qint64 m = qint64(*v) - model.min_snack_cell + 11;
            const qint64 shelf = m / 10, spiral = m % 10;
            // A tenth spiral carries into the tens: with 6 shelves of 10, the last cell is 70,
            // which looks like shelf 7. The second test lets it in.
            const bool shelfFits =
                shelf <= model.snack_shelf || m <= qint64(model.snack_shelf) * 10 + model.snack_spiral;
            // A last digit of 0 stands for spiral 10, so it needs a model with at least ten
            // spirals.
            if (shelfFits && spiral <= model.snack_spiral && (spiral != 0 || model.snack_spiral >= 10)
                && m <= std::numeric_limits<int>::max())
                return {TCellKind::Snack, int(m)};
        }
    }
    // Neither numbering took the id; the plain number is still passed on for display or lookup by
    // the caller.
    return {TCellKind::None, out.number};
}

QString priceListName(int number, const TVMModelInfo& model)
{
    // The order of the tests decides when lists share a number: if normal and card sales are both
    // 1, then 1 is captioned as normal sales.
    if (number == model.eva_pricelist_normal)
        return Translate(QStringLiteral("Нормальные продажи"));
    if (number == model.eva_pricelist_price1)
        return Translate(QStringLiteral("Продажи по ценам 1"));
    if (number == model.eva_pricelist_price2)
        return Translate(QStringLiteral("Продажи по ценам 2"));
    if (number == model.eva_pricelist_card)
        return Translate(QStringLiteral("Продажи по картам"));
    if (number == model.eva_pricelist_free)
        return Translate(QStringLiteral("Бесплатные продажи"));
    if (number == model.eva_pricelist_test)
        return Translate(QStringLiteral("Тестовые продажи"));
    return Translate(QStringLiteral("Прайс-лист ")) + QString::number(number);
}

TVMModelInfo VMModelInfoFromRecord(const TDataSet& record)
{
    // The names passed to these two helpers have to match the record's field names, because a
    // misspelt one would quietly read as 0 or as empty text.
    const auto integer = [&](const char* name) {
        const TField* f = record.findField(QString::fromLatin1(name));
        return f && !f->isNull() ? f->asInteger() : 0;
    };
    const auto text = [&](const char* name) {
        const TField* f = record.findField(QString::fromLatin1(name));
        return f && !f->isNull() ? f->asString() : QString();
    };
    TVMModelInfo m;
    m.drink_count = integer("drink_count");
    m.drink_prefix = text("drink_prefix");
    m.min_drink_cell = integer("min_drink_cell");
    m.snack_shelf = integer("snack_shelf");
    m.snack_spiral = integer("snack_spiral");
    m.snack_prefix = text("snack_prefix");
    m.min_snack_cell = integer("min_snack_cell");
    m.ignore_LA1 = integer("ignore_LA1") == 1;
    m.eva_pricelist_normal = integer("eva_pricelist_normal");
    m.eva_pricelist_price1 = integer("eva_pricelist_price1");
    m.eva_pricelist_price2 = integer("eva_pricelist_price2");
    m.eva_pricelist_card = integer("eva_pricelist_card");
    m.eva_pricelist_free = integer("eva_pricelist_free");
    m.eva_pricelist_test = integer("eva_pricelist_test");
    return m;
}

} // namespace zx
