#pragma once

#include "framework/report/ReportTemplate.h"

#include <QString>

#include <memory>

namespace zx {

class TReport;

// "Приходный кассовый ордер" (frDocCashIncome), the cash income card's
// print form: the unified KO-1 order with its tear-off receipt, both from
// the card's record ("table") and from "tbInfo", the order read again by
// the report variable ID with its firm, payer and chief accountant. The
// date is written with the month in the genitive, amounts as roubles and
// kopecks (report function "rublesAndKopecksRu") and in words
// ("moneyInWordsRu").
class TCashIncomeReport {
public:
    static const QString& reportName();
    static QString infoSql();
    static TReportTemplate reportTemplate();
    static std::shared_ptr<TReport> report();
    // Registers "rublesAndKopecksRu" with the report functions; once is
    // enough, again does no harm.
    static void registerFunctions();
};

} // namespace zx
