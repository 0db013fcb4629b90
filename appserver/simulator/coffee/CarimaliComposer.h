#pragma once

#include <QByteArray>

#include <vector>

namespace zx {

class TFbDatabase;

// The Carimali recipe record of a drink cell made of its ingredients, each
// "espresso" (0), "instant" (2), "hot water" (4) or "empty" (5), at most three.
QByteArray ComposeCarimaliRecipe(const std::vector<int>& ingredientTypes, bool hasDrink);

// The demo's Carimali machines: the Kikko Max (ТА-31) and the BVM 972 (ТА-37)
// are built on Carimali brewers. ТА-31's cells get recipes made of the
// containers its last document mixes them from, plus a cell of an old
// 40-byte recipe and one of an empty recipe that its document has no line
// for; ТА-37, with no document, two cells.
void InsertDemoCarimaliRecipes(TFbDatabase& db);

} // namespace zx
