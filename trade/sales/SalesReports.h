#pragma once

#include "framework/report/ReportTemplate.h"

#include <QString>

#include <memory>

namespace zx {

class TReport;

// The built-in print forms of the sales documents. Each reads its record
// by the report variable ID (the card's record): "tbInfo", the document with
// the firm's and the client's requisites (the full name where there is one,
// INN and KPP, addresses, the firm's manager and chief accountant) and its
// totals worked out from the lines, so that an unposted document prints
// what it holds; "tbLines", its goods lines with unit, quantity, price,
// amount, VAT rate and VAT sum. The amount is printed in words.
enum class TSalesPrintForm {
    Torg12,         // frTORG12, on the sale
    SchetFactura,   // frSchetFactura, on the sale
    SaleCard,       // frDocSaleCard, on the sale
    Invoice,        // frInvoice, on the request: a bill with the firm's bank account
    RequestCard,    // frDocRequestCard, on the request
    SaleReturnCard, // frDocSaleReturnCard, on the return
};

class TSalesReports {
public:
    // The form's component name ("frTORG12"...).
    static QString formName(TSalesPrintForm form);
    // The name the print menu shows (untranslated).
    static QString reportName(TSalesPrintForm form);
    static QString infoSql(TSalesPrintForm form);
    static QString linesSql(TSalesPrintForm form);
    static TReportTemplate reportTemplate(TSalesPrintForm form);
    static std::shared_ptr<TReport> report(TSalesPrintForm form);
};

} // namespace zx
