#pragma once

#include <QString>

#include <memory>

namespace zx {

class TReport;
struct TReportTemplate;

// The printed receipt of goods from the receipt card: who delivered what to
// which warehouse, a line per goods item with its unit, quantity, price,
// amount, VAT and expiry date, and the totals. It reads the card's record
// as "table" and the lines of its page "Товары" as "table1", as the card
// binds them when it prints.
class TEntranceReport {
public:
    static const QString& reportName(); // "Поступление товаров"
    static TReportTemplate reportTemplate();
    static std::shared_ptr<TReport> report();
};

} // namespace zx
