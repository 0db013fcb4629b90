#pragma once

#include "framework/report/ReportTemplate.h"

#include <QString>

#include <memory>

namespace zx {

class TReport;

// "Акт фиксации счётчиков продаж" (frDocCounterActCard), the counter act
// card's print form, read by the report variable ID (the card's record):
// tbInfo, the act with its client's and firm's full names and legal
// addresses; tbLines, the counter lines machine by machine with the
// machine's model, serial number (when the act prints it), location (the
// same) and its number of lines; tbTotals, one row per product. Contract
// prices and amounts stand in for the machine's where a line has them.
class TCounterActReport {
public:
    static const QString& reportName();
    static QString infoSql();
    static QString linesSql();
    // Per product name: the sum of the quantities, the sum of the contract
    // amounts where set and else of the amounts, and the price that makes,
    // Null when the quantity is 0.
    static QString totalsSql();
    static TReportTemplate reportTemplate();
    static std::shared_ptr<TReport> report();
};

} // namespace zx
