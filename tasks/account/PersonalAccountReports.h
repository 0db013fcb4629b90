#pragma once

#include "core/data/JTable.h"
#include "framework/report/Report.h"

#include <QString>

namespace zx {

class TDataSet;

// The invoice and the act of the customer account: print templates kept with
// the window, laid out by the report kit over the current row of the
// window's tables ("tbInvoice", "tbAct") and, for the act, the tables of its
// machines, micro-markets and phones. The customer, the amount in words and
// the director's signature are the templates' own expressions, so that a
// template edited in the preview changes them too.
class TAccountReports {
public:
    TAccountReports(TDataSet& tbInvoice, TDataSet& tbAct);
    ~TAccountReports();
    TAccountReports(const TAccountReports&) = delete;
    TAccountReports& operator=(const TAccountReports&) = delete;

    TReport invoice;
    TReport act;

    // The act's details (request 1042): machines and micro-markets split by
    // isMicromarket, checks only when above 0; SMS by phone.
    TJTable tbActVm;
    TJTable tbActMicromarket;
    TJTable tbActSms;
    // Raises Error when the answer is not XML; the tables are then empty.
    void loadActDetails(const QString& xml);

    // The templates as the window ships them.
    static QString invoiceTemplate();
    static QString actTemplate();

private:
    TReportDataSource m_invoice;
    TReportDataSource m_act;
    TReportDataSource m_vms;
    TReportDataSource m_micromarkets;
    TReportDataSource m_sms;
};

// The functions the templates call beyond the kit's own: ShortPersonName
// and moneyInWordsRu (the print menu's, where the main window has not
// registered it yet).
void RegisterAccountReportFunctions();

} // namespace zx
