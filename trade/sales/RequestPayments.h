#pragma once

#include <QString>

namespace zx {

// What a customer request has been paid and shipped, as the request's list
// and the sale's list both show it: the cash and bank incomes name the
// request by its journal key, the sales by docRequest_id. requestKey is the
// list's expression of the request's id ("Main.id", "Main.docRequest_id").

// The left joins CashIncome, BankIncome and Sale, each with its amount in
// the base currency.
QString RequestPaymentJoins(int requestTableId, const QString& requestKey);

// The posted cash and bank incomes of the request, summed in the base
// currency, as one expression.
QString RequestPaidSubselect(int requestTableId, const QString& requestKey);

} // namespace zx
