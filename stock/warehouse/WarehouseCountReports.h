#pragma once

#include <QString>

#include <memory>

namespace zx {

class TReport;
struct TReportTemplate;

// The printed inventory of a warehouse (frDocInventoryCard), posting onto it
// (frDocPostingCard) and write-off from it (frDocDiscardingCard): the
// document, the firm and the warehouse, a line per goods item, the totals
// and the storekeeper's and approver's signatures. Each reads the card's
// record as "table" and the lines of its page "Товары" as "table1", as the
// card binds them when it prints.
class TWarehouseCountReports {
public:
    static TReportTemplate inventoryTemplate();
    static TReportTemplate postingTemplate();
    static TReportTemplate writeOffTemplate();
    static std::shared_ptr<TReport> inventory(); // "Инвентаризация товаров"
    static std::shared_ptr<TReport> posting();   // "Оприходование товаров"
    static std::shared_ptr<TReport> writeOff();  // "Списание товаров"
};

} // namespace zx
