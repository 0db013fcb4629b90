#pragma once

#include <QString>

#include <memory>

namespace zx {

class TReport;
struct TReportTemplate;

// The consignment note of an issue to an operator (frTTN), in the layout of
// the inter-industry form No. 1-T: the firm as consignor, the warehouse as
// loading point, the point as unloading point, the operator as driver with
// his licence, the car of the waybill, the goods with their article
// and quantity, their count and total. It reads the issue named by the
// report variable ID and prints WAYBILL_PACKET before the page counter.
class TTtnReport {
public:
    static const QString& reportName(); // "Товарно-транспортная накладная"
    static TReportTemplate reportTemplate();
    static std::shared_ptr<TReport> report();
};

} // namespace zx
