#pragma once

#include <QString>

#include <memory>

namespace zx {

class TReport;
struct TReportTemplate;

// The printed count of an operator's goods (frDocEmplInvCard), posting onto
// an operator (frDocEmplPostingCard) and write-off from one
// (frDocEmplDiscCard): the card's record as "table", the lines of its page
// "Товары" as "table1", as the card binds them when it prints.
class TEmplOwnReports {
public:
    static TReportTemplate inventoryTemplate();
    static TReportTemplate postingTemplate();
    static TReportTemplate writeOffTemplate();
    static std::shared_ptr<TReport> inventory(); // "Инвентаризация товаров"
    static std::shared_ptr<TReport> posting();   // "Оприходование товаров"
    static std::shared_ptr<TReport> writeOff();  // "Списание товаров"
};

} // namespace zx
