#pragma once

#include "service/ServiceCarryOver.h"

#include <functional>

namespace zx {

class TDataSet;
class TField;

// What a snack cell holds and what it is worth, worked out on its sales
// line: the opening rest by the register, the closing rest, the surplus or
// shortage by count, the empty places, the loading and its split by batches,
// the prices of what is taken into stock, and the special prices that follow
// the standard one. The rules of the sales lines' table call these.
void serviceSaleCellLoadingCheck(TServiceCardData& d, TDataSet& lines, TField& changed);
void serviceSaleOpeningRest(TServiceCardData& d, TDataSet& lines, TField& changed);
void serviceSaleClosingRest(TServiceCardData& d, TDataSet& lines, TField& changed);
void serviceSaleSurplusByCount(TServiceCardData& d, TDataSet& lines, TField& changed);
void serviceSaleOldPostingAmount(TServiceCardData& d, TDataSet& lines, TField& changed);
void serviceSaleNewBegin(TServiceCardData& d, TDataSet& lines, TField& changed);
void serviceSaleNewEnd(TServiceCardData& d, TDataSet& lines, TField& changed);
void serviceSaleEmptyPlaces(TServiceCardData& d, TDataSet& lines, TField& changed);
void serviceSaleTypedEmptyPlaces(TServiceCardData& d, TDataSet& lines, TField& changed);
void serviceSaleOldPostingPrice(TServiceCardData& d, TDataSet& lines, TField& changed);
void serviceSaleNewPostingPrice(TServiceCardData& d, TDataSet& lines, TField& changed);
void serviceSaleNewPostingAmount(TServiceCardData& d, TDataSet& lines, TField& changed);
void serviceSaleNothingLoaded(TServiceCardData& d, TDataSet& lines, TField& changed);
void serviceSalePricesFollow(TServiceCardData& d, TDataSet& lines, TField& changed);

// The cell loading dialog the loading check opens: true when the user
// confirmed. The card's own dialog unless another is set (the tests').
using TServiceCellLoadingEditor = std::function<bool(TDataSet& header, TDataSet& line)>;
void setServiceCellLoadingEditor(TServiceCellLoadingEditor editor);

} // namespace zx
