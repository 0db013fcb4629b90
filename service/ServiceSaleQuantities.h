#pragma once

#include <QStringList>

namespace zx {

class TDataSet;
class TField;
struct TServiceCardData;

// What the counters of a sales line give on that line: each family's
// quantity of the span, the pieces sold and tested, and their money.

// The fields that start each rule.
QStringList serviceFamilyCounterFields();
QStringList serviceTotalQuantityFields();
QStringList serviceTestTotalQuantityFields();
QStringList serviceSaleTotalAmountFields();
QStringList serviceTestTotalAmountFields();

// The quantity of every family the changed field belongs to.
void serviceRuleFamilyQuantities(TServiceCardData& d, TDataSet& lines, TField& changed);
// Pieces sold: the six selling families, test vends not among them.
void serviceRuleTotalQuantity(TServiceCardData& d, TDataSet& lines, TField& changed);
// Test vends counted on the six selling counters, free ones too.
void serviceRuleTestTotalQuantity(TServiceCardData& d, TDataSet& lines, TField& changed);
// Money of the six selling families at their old prices.
void serviceRuleSaleTotalAmount(TServiceCardData& d, TDataSet& lines, TField& changed);
// Money of the test vends on the five paid counters (a free test vend is
// worth nothing).
void serviceRuleTestTotalAmount(TServiceCardData& d, TDataSet& lines, TField& changed);

// Every line's quantities again, after the kind of visit or the free-sales
// flag changed: each old counter is assigned its own value in the lines'
// stored order; then the consumption of the consumables lines follows the
// sales. The current line, the sort order and the redrawing come back, also
// when a line breaks off with an error.
void recalcAllQuantities(TServiceCardData& d);

} // namespace zx
