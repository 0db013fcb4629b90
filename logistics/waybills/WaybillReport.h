#pragma once

#include "framework/report/ReportTemplate.h"

#include <QString>

#include <memory>

namespace zx {

class TReport;

// The waybill's print forms, each reading the waybill of the report variable
// ID.
//
// "Путевой лист" (frDocWaybillCard): the driver's sheet of the round: "tbMain"
// the waybill with its employee, days and car; "tbLines" the lines of its
// trips in trip order, each trip a block with its destination and plan,
// blank fields for what really happened, its details ("Адрес: " ...) only
// where they are filled, then the table of its tasks: the service requests,
// the machines to serve, the loadings and the unloadings, those cancelled
// or without a status left out. The signature line ends it; the page footer carries
// WAYBILL_PACKET when the waybill's packet sets it.
//
// "Путевой лист (форма № 3)" (frDocWaybillForm3): the one-page form the car
// goes out with: firm, number and date, car and its number, driver, the
// planned start and end, and a blank table of trips filled in on the road.
class TWaybillReport {
public:
    static QString cardReportName();  // "Путевой лист"
    static QString form3ReportName(); // "Путевой лист (форма № 3)"
    static QString mainSql();
    static QString linesSql();
    static TReportTemplate cardTemplate();
    static TReportTemplate form3Template();
    static std::shared_ptr<TReport> cardReport();
    static std::shared_ptr<TReport> form3Report();
};

} // namespace zx
