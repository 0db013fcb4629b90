#include "trade/sales/RequestPayments.h"

namespace zx {

QString RequestPaymentJoins(int requestTableId, const QString& requestKey)
{
    const QString r = QString::number(requestTableId);
    const QString key = QStringLiteral("-' || cast(") + requestKey + QStringLiteral(" as varchar(10)) ");
    return QStringLiteral("left join (select base_docJourn_id, sum(amount*currencyRate) as amount from "
                          "tbDocCashIncome where isActual = 1 and base_docJourn_id like '")
           + r + QStringLiteral("-%' ")
           + QStringLiteral("group by base_docJourn_id) CashIncome on CashIncome.base_docJourn_id = '") + r + key
           + QStringLiteral("left join (select base_docJourn_id, sum(amount*currencyRate) as amount ")
           + QStringLiteral("from tbDocBankIncome ") + QStringLiteral("where isActual = 1 and base_docJourn_id like '") + r
           + QStringLiteral("-%' ")
           + QStringLiteral("group by base_docJourn_id) BankIncome on BankIncome.base_docJourn_id = '") + r + key
           + QStringLiteral("left join (select docRequest_id, sum(amount*currencyRate) as amount ")
           + QStringLiteral("from tbDocSale ") + QStringLiteral("where isActual = 1 ")
           + QStringLiteral("group by docRequest_id) Sale on Sale.docRequest_id = ") + requestKey + u' ';
}

QString RequestPaidSubselect(int requestTableId, const QString& requestKey)
{
    const QString r = QString::number(requestTableId);
    const QString key = QStringLiteral("-' || cast(") + requestKey + QStringLiteral(" as varchar(10))),0)");
    return QStringLiteral("coalesce((select sum(amount*currencyRate) from tbDocCashIncome where isActual = 1 and "
                          "base_docJourn_id = '")
           + r + key + QStringLiteral(" + ")
           + QStringLiteral("coalesce((select sum(amount*currencyRate) from tbDocBankIncome where isActual = 1 and "
                            "base_docJourn_id = '")
           + r + key;
}

} // namespace zx
