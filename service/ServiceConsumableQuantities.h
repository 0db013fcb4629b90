#pragma once

#include "service/ServiceCarryOver.h"

#include <QStringList>

#include <functional>

namespace zx {

class TDataSet;
class TField;

// What an ingredient container holds and what it is worth, worked out on its
// consumables line: units and their coefficients, the surplus by count, the
// closing rests (loaded pieces of a recipe in grams count as grams), the
// catalogue price per unit of the posting and the posting amounts. The rules
// of the consumables lines' table call these.
void serviceFillerUnits(TServiceCardData& d, TDataSet& lines, TField& changed);
void serviceFillerSurplusByCount(TServiceCardData& d, TDataSet& lines, TField& changed);
void serviceFillerClosingRest(TServiceCardData& d, TDataSet& lines, TField& changed);
void serviceFillerOldPostingPrice(TServiceCardData& d, TDataSet& lines, TField& changed);
void serviceFillerNewPostingPrice(TServiceCardData& d, TDataSet& lines, TField& changed);
void serviceFillerOldPostingAmount(TServiceCardData& d, TDataSet& lines, TField& changed);
void serviceFillerNewBegin(TServiceCardData& d, TDataSet& lines, TField& changed);
void serviceFillerNewEnd(TServiceCardData& d, TDataSet& lines, TField& changed);
void serviceFillerNewPostingAmount(TServiceCardData& d, TDataSet& lines, TField& changed);

// A field named "container_" and a number from 1 (a container's recipe
// consumption), not "container_no".
bool serviceIsContainerField(const QString& name);
// The fields given and the seventeen containers' fields.
QStringList serviceContainerFields(QStringList fields);

// The amount of a posting of quantity at price per unit of coefficient: in
// grams for a recipe in grams (over the piece's weight in kg); null when the
// quantity or the coefficient is not above 0, or a gram recipe's weight is.
TJValue serviceFillerPostingAmount(double quantity, double price, double coeff, bool grams, double baseWeight);
// What a container holds after the visit: loaded pieces of a recipe in grams
// count as grams by the piece's weight in kg.
double serviceFillerNewEndQuantity(double begin, double posting, double loaded, double inCoeff, bool grams,
                                   double baseWeight);
// The catalogue's price statement of the posting of a material, as dated
// "?" three times (the two rates and the price's validity).
QString serviceFillerPriceSQL(qint64 nomenclatureId, qint64 priceTypeId, const QString& currency);

// The unit steps of the goods lines, over the consumables lines: the base
// unit of a new material, then the coefficient of a new unit. The stock's own
// unless others are set (the tests').
using TServiceUnitStep = std::function<void(TDataSet& lines, const TField& changed, const QString& nomenclatureField,
                                            const QString& unitIdField, const QString& otherField)>;
void setServiceUnitSteps(TServiceUnitStep baseUnit, TServiceUnitStep unitCoeff);

} // namespace zx
