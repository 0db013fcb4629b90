#pragma once

#include "stock/StockServices.h"

#include <QString>

#include <vector>

namespace zx {

class TDataSet;
class TJTable;
class TJTransport;
class TfmCard;

// A request line, the sale line proposed from it and what each item of the
// request still has to ship, in base units: the shared fill of the goods
// documents (StockServices.h), which the receipt's fill from its supplier
// order uses too.
using TRequestFillLine = TBaseFillLine;
using TSaleFillLine = TBaseFilledLine;
using TRequestRemainders = TBaseRemainders;

// The request's lines in their order, each taking at most what its item
// still has to ship: an item spread over several lines is served line by
// line, and a line with nothing to ship, or with no positive base quantity,
// gives nothing.
std::vector<TSaleFillLine> PlanSaleFromRequest(const std::vector<TRequestFillLine>& request,
                                               TRequestRemainders remainders);

// The request's lines, and what its items still have to ship after the
// request's other sales, posted or not; sales marked deleted ship nothing.
QString RequestLinesSql(qint64 requestId);
QString RequestRemaindersSql(qint64 requestId, qint64 saleId);

// fillSaleFromRequest: replaces the sale's lines (page "Товары") by what its
// request (docRequest_id) still has to ship, asking first when there are
// lines. The lines' rules stay out of it: their controls are disabled for
// the whole fill, and enabled again however it ends.
void FillSaleFromRequest(TfmCard& card, TJTransport& connection);
void FillSaleFromRequest(const TDataSet& header, TJTable& lines, TJTransport& connection);

// What each item of the request can still be taken back, in base units:
// what the request's sales shipped less what its other returns took back,
// posted or not; sales and returns marked deleted count for nothing.
QString RequestReturnableSql(qint64 requestId, qint64 returnId);

// fillSaleReturnFromRequest: replaces the return's lines (page "Товары") by
// what its request (docRequest_id) can still take back, asking first when
// there are lines. The lines are spread over the request's lines as a
// sale's are and worked out the same way (amount unrounded, VAT to the
// kopeck), since the lines' rules stay out of the fill.
void FillSaleReturnFromRequest(TfmCard& card, TJTransport& connection);
void FillSaleReturnFromRequest(const TDataSet& header, TJTable& lines, TJTransport& connection);

} // namespace zx
