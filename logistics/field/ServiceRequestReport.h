#pragma once

#include "framework/report/ReportTemplate.h"

#include <QString>

#include <memory>

namespace zx {

class TReport;

// "Сервисная заявка" (frDocServiceRequestCard), the request card's print
// form: a work order the mechanic fills in by hand. "tbMain" reads the
// request of the report variable ID with the names of its type, firm, model,
// executor and point; the departure block shows only for a departure, each
// line only when it has a value; the spare parts and jobs are two blank
// tables of ten rows. DOC_DATE and OPERATOR end the order; the page footer
// carries WAYBILL_PACKET when a waybill's print packet sets it.
class TServiceRequestReport {
public:
    static QString reportName();
    static QString mainSql();
    static TReportTemplate reportTemplate();
    static std::shared_ptr<TReport> report();
};

} // namespace zx
