#pragma once

#include "framework/report/Report.h"
#include "tasks/PersonalAccountRules.h"

#include <QString>

#include <vector>

namespace zx {

// The invoice and the act of the customer account as laid-out pages: the
// provider's requisites, the customer as the document carries it, the lines
// and the signatures. The fields are those of the account document's rows.

// The provider of the hosted service, as its invoices and acts name it.
struct TProviderRequisites {
    QString firm;
    QString inn;
    QString kpp;
    QString address;
    QString phone;
    QString bank;
    QString bik;
    QString account;
    QString correspondentAccount;
    QString director;
};
const TProviderRequisites& ProviderRequisites();

// One machine (or micro-market) and one phone of an act.
struct TActVm {
    QString model;
    QString serialNumber;
    QString auditCount;
    QString serviceDocCount;
    QString checkCount;
};
struct TActSms {
    QString phone;
    QString smsCount;
    QString partsCount;
    QString amount;
};
struct TActDetails {
    std::vector<TActVm> vms;
    std::vector<TActVm> micromarkets;
    std::vector<TActSms> sms;
};
// The answer of request 1042: "vms" split by isMicromarket (the checks only
// when above 0) and "sms".
TActDetails ParseActDetails(const QString& xml);

TPreparedReport InvoiceReport(const TAccountFields& invoice);
// total and result are the act's calculated amounts.
TPreparedReport ActReport(const TAccountFields& act, const TActDetails& details);

// The act's caption under the director's signature line and the name over it.
QString ActSignatureCaption(const TAccountFields& act);
QString ActDirectorName(const TAccountFields& act);

} // namespace zx
