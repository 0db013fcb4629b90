#pragma once

#include <QString>

#include <memory>

namespace zx {

class TReport;
struct TReportTemplate;

// The printed return of goods from an operator (frDocEmplReturnCard): the
// card's record as "table", the lines of its page "Товары" as "table1", as
// the card binds them when it prints.
class TEmplReturnReport {
public:
    static const QString& reportName(); // "Возврат товаров от сотрудника"
    static TReportTemplate reportTemplate();
    static std::shared_ptr<TReport> report();
};

} // namespace zx
