#pragma once

#include <QString>

#include <memory>

namespace zx {

class TReport;
struct TReportTemplate;

// The printed issue of goods to an operator (frDocEmplDistrCard) and its
// spread over the machines, a page per machine (frDocEmplDistrCardVM). Both
// read the issue named by the report variable ID, so that the waybill's
// document packet prints them for each of its issues, and print the
// variable WAYBILL_PACKET (empty outside a packet) before the page counter.
class TEmplDistrReport {
public:
    static const QString& cardReportName(); // "Выдача товаров сотруднику"
    static const QString& vmReportName();   // "Распределение товаров по автоматам"
    static TReportTemplate cardTemplate();
    static TReportTemplate vmTemplate();
    static std::shared_ptr<TReport> cardReport();
    static std::shared_ptr<TReport> vmReport();
};

} // namespace zx
