#pragma once

#include "framework/report/ReportTemplate.h"

#include <QString>

#include <memory>

namespace zx {

class TReport;

// "Наряд на доставку" (frDocDeliveryOrderCard), the delivery order card's
// print form, read by the report variable ID: "tbMain", the order with its
// type, firm, delivery interval, base document (its table's caption, number
// and date through the journal), the sender and the recipient (type caption,
// name as the list names them, details) and the operators of the loading and
// the unloading waybill; "tbDetail", its goods lines. Every line that has
// nothing to say is left out: an empty side, a base document that is not
// there, no machines, no weight, no note. The page footer carries
// WAYBILL_PACKET when a waybill's print packet sets it.
class TDeliveryOrderReport {
public:
    static QString reportName();
    static QString mainSql();
    static QString detailSql();
    static TReportTemplate reportTemplate();
    static std::shared_ptr<TReport> report();
};

} // namespace zx
